// Tileable value noise, fractal sums and cellular distances.
#include "tools/make-production/noise.h"

#include <cmath>

namespace {

// Mixes integer lattice coordinates and a seed into 32 bits, and builds smooth noise and cell
// distances on them. Lattice wraps the coordinates before hashing, and PeriodicCells does the same
// itself, so opposite edges of a tile hash alike. No state is kept.
uint32_t Hash (int x, int y, uint32_t seed)
{
    uint32_t h = uint32_t (x) * 0x8da6b343u ^ uint32_t (y) * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
}

float Lattice (int x, int y, int period, uint32_t seed)
{
    // C++ remainders keep the sign, hence the second step: with period 8, −1 gives −1, then 7.
    // period must not be 0.
    x = ((x % period) + period) % period;
    y = ((y % period) + period) % period;
    return float (Hash (x, y, seed) & 0xffffff) / float (0xffffff);
}

float Smooth (float t)
{
    return t * t * t * (t * (t * 6 - 15) + 10);
}

}  // namespace

float PeriodicNoise (float x, float y, int period, uint32_t seed)
{
    const int x0 = int (std::floor (x)), y0 = int (std::floor (y));
    const float fx = Smooth (x - float (x0)), fy = Smooth (y - float (y0));
    const float a = Lattice (x0, y0, period, seed), b = Lattice (x0 + 1, y0, period, seed);
    const float c = Lattice (x0, y0 + 1, period, seed), d = Lattice (x0 + 1, y0 + 1, period, seed);
    return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

float PeriodicFbm (float x, float y, int period, int octaves, uint32_t seed)
{
    float sum = 0, amplitude = 1, total = 0;
    for (int o = 0; o < octaves; ++o) {
        // A new seed per octave keeps the layers from repeating one pattern.
        sum += amplitude * PeriodicNoise (x, y, period, seed + uint32_t (o) * 101u);
        total += amplitude;
        amplitude *= 0.5f;
        x *= 2;
        y *= 2;
        // Doubling period with x and y keeps the repeat in place. octaves must be at least 1, or
        // total stays 0.
        period *= 2;
    }
    return sum / total;
}

void PeriodicCells (float x, float y, int period, uint32_t seed, float* nearest, float* second)
{
    const int cx = int (std::floor (x)), cy = int (std::floor (y));
    float d1 = 1e9f, d2 = 1e9f;
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) {
            const int gx = cx + i, gy = cy + j;
            const int wx = ((gx % period) + period) % period, wy = ((gy % period) + period) % period;
            const uint32_t h = Hash (wx, wy, seed);
            // The offset uses the unwrapped gx, so distances stay continuous across the tile's
            // edge.
            const float px = float (gx) + float (h & 0xffff) / 65535.0f;
            const float py = float (gy) + float (h >> 16) / 65535.0f;
            const float d = std::sqrt ((px - x) * (px - x) + (py - y) * (py - y));
            if (d < d1) {
                d2 = d1;
                d1 = d;
            } else if (d < d2)
                d2 = d;
        }
    *nearest = d1;
    *second = d2;
}
