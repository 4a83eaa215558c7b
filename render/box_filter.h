// The box filter of a supersampled capture: a picture drawn at N times the size, brought down to
// the size by the mean of each N x N block.
#pragma once

#include <cstdint>

constexpr int kMaxSupersample = 4;        // --supersample: at most 4 x 4 pixels drawn for one

// Writes width x height RGBA pixels into small, each the mean of the factor x factor block of
// large (factor * width x factor * height RGBA pixels, rows tightly packed) it covers, channel by
// channel, rounded to the nearest (halves up). Row order is kept: block row j of large gives row j
// of small, so pictures bottom row first stay bottom row first. factor 1 copies; factor is at most
// kMaxSupersample.
void BoxFilterDown (const uint8_t* large, int width, int height, int factor, uint8_t* small);
