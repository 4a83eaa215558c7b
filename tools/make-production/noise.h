// Tileable noise for the procedural pictures and the terrain: value noise on a periodic lattice,
// its fractal sum, and cellular (Worley) distances. Pure functions of their arguments.
#pragma once

#include <cstdint>

// Value noise in [0, 1] at (x, y) on a lattice that repeats every period cells in both directions.
float PeriodicNoise (float x, float y, int period, uint32_t seed);

// Sum of octaves of PeriodicNoise, each twice the frequency and half the amplitude of the last,
// normalised to [0, 1]. The first octave has period cells across the repeat.
float PeriodicFbm (float x, float y, int period, int octaves, uint32_t seed);

// Distances to the nearest and second nearest feature point of a periodic cell grid (one jittered
// point per cell, period cells across the repeat), in cell units.
void PeriodicCells (float x, float y, int period, uint32_t seed, float* nearest, float* second);
