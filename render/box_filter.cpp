// The box filter of a supersampled capture: the mean of each N x N block of the large picture.
#include "render/box_filter.h"

#include <cstddef>
#include <cstring>

namespace {

// Large pixels summed down the block rows in one pass: a multiple of every factor, small enough
// for the sums to stay in the nearest cache.
constexpr int kChunkPixels = 960;

// The factor is known when compiled, so the sums unroll and the division is a multiplication.
template <int kFactor>
void FilterBlocks (const uint8_t* large, int width, int height, uint8_t* small)
{
    static_assert (kChunkPixels % kFactor == 0 && kFactor * kFactor * 255 <= 65535);
    constexpr unsigned kArea = unsigned (kFactor * kFactor);
    const size_t largeRow = size_t (width) * kFactor * 4;
    // Each channel of a chunk summed down the block's rows first (one pass over each large row,
    // in the order memory holds it), then across the block.
    uint16_t column[kChunkPixels * 4];
    for (int y = 0; y < height; ++y) {
        const uint8_t* top = large + size_t (y) * kFactor * largeRow;
        uint8_t* out = small + size_t (y) * size_t (width) * 4;
        for (size_t from = 0; from < largeRow; from += kChunkPixels * 4) {
            const size_t bytes = largeRow - from < kChunkPixels * 4 ? largeRow - from : size_t (kChunkPixels) * 4;
            for (size_t i = 0; i < bytes; ++i)
                column[i] = top[from + i];
            for (int j = 1; j < kFactor; ++j) {
                const uint8_t* row = top + size_t (j) * largeRow + from;
                for (size_t i = 0; i < bytes; ++i)
                    column[i] = uint16_t (column[i] + row[i]);
            }
            for (size_t p = 0; p < bytes / 4; p += kFactor, out += 4)
                for (int c = 0; c < 4; ++c) {
                    unsigned sum = kArea / 2;
                    for (int i = 0; i < kFactor; ++i)
                        sum += column[(p + size_t (i)) * 4 + size_t (c)];
                    out[c] = uint8_t (sum / kArea);
                }
        }
    }
}

}  // namespace

void BoxFilterDown (const uint8_t* large, int width, int height, int factor, uint8_t* small)
{
    switch (factor) {
    case 2: FilterBlocks<2> (large, width, height, small); break;
    case 3: FilterBlocks<3> (large, width, height, small); break;
    case 4: FilterBlocks<4> (large, width, height, small); break;
    default: std::memcpy (small, large, size_t (width) * size_t (height) * 4); break;
    }
}
