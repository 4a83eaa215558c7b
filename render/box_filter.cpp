// The box filter of a supersampled capture: the mean of each N x N block of the large picture.
#include "render/box_filter.h"

#include <cstddef>
#include <cstring>

void BoxFilterDown (const uint8_t* large, int width, int height, int factor, uint8_t* small)
{
    if (factor <= 1) {
        std::memcpy (small, large, size_t (width) * size_t (height) * 4);
        return;
    }
    const unsigned area = unsigned (factor * factor);
    const size_t largeRow = size_t (width) * size_t (factor) * 4;
    // Sums of one block row, four channels a pixel: at most 16 x 255 each, so 32 bits are plenty.
    uint32_t sums[4];
    for (int y = 0; y < height; ++y) {
        const uint8_t* top = large + size_t (y) * size_t (factor) * largeRow;
        uint8_t* out = small + size_t (y) * size_t (width) * 4;
        for (int x = 0; x < width; ++x) {
            sums[0] = sums[1] = sums[2] = sums[3] = area / 2;
            for (int j = 0; j < factor; ++j) {
                const uint8_t* p = top + size_t (j) * largeRow + size_t (x) * size_t (factor) * 4;
                for (int i = 0; i < factor; ++i, p += 4) {
                    sums[0] += p[0];
                    sums[1] += p[1];
                    sums[2] += p[2];
                    sums[3] += p[3];
                }
            }
            for (int c = 0; c < 4; ++c)
                out[size_t (x) * 4 + size_t (c)] = uint8_t (sums[c] / area);
        }
    }
}
