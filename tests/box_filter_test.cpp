// The box filter of a supersampled capture: each pixel the rounded mean of its N x N block, across
// the whole width of any picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "render/box_filter.h"

namespace {

// One block of factor x factor pixels, all four channels alike, brought down to one pixel.
TEST (BoxFilterTest, APixelIsItsBlocksMeanRoundedHalvesUp)
{
    const struct {
        int factor;
        std::vector<uint8_t> block;       // the block's values, row by row
        uint8_t mean;
    } cases[] = {
        {2, {0, 0, 0, 1}, 0},             // 0.25
        {2, {0, 0, 1, 1}, 1},             // 0.5 rounds up
        {2, {255, 255, 255, 254}, 255},   // 254.75
        {2, {10, 20, 30, 40}, 25},
        {3, {0, 0, 0, 0, 0, 0, 0, 0, 4}, 0},   // 4/9
        {3, {0, 0, 0, 0, 0, 0, 0, 0, 5}, 1},   // 5/9
        {3, {255, 255, 255, 255, 255, 255, 255, 255, 255}, 255},
        {4, {8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1},   // 0.5
        {4, {7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
        {1, {77}, 77},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> large;
        for (const uint8_t value : c.block)
            large.insert (large.end (), {value, value, value, value});
        uint8_t small[4] = {1, 2, 3, 4};
        BoxFilterDown (large.data (), 1, 1, c.factor, small);
        for (int channel = 0; channel < 4; ++channel)
            EXPECT_EQ (int (small[channel]), int (c.mean)) << c.factor << "x, first value " << int (c.block[0]);
    }
}

// Pictures of several widths, some wider than the filter takes in one pass, against the mean taken
// pixel by pixel; every channel of every pixel of the picture is different.
TEST (BoxFilterTest, EveryPixelOfAWidePictureIsItsOwnBlocksMean)
{
    const struct {
        int width, height, factor;
    } cases[] = {{3, 2, 2}, {480, 3, 2}, {481, 2, 2}, {641, 3, 3}, {250, 2, 4}, {1003, 2, 4}};
    for (const auto& c : cases) {
        const int largeWidth = c.width * c.factor;
        std::vector<uint8_t> large (size_t (largeWidth) * size_t (c.height * c.factor) * 4);
        for (size_t i = 0; i < large.size (); ++i)
            large[i] = uint8_t ((i * 2654435761u) >> 24);
        std::vector<uint8_t> small (size_t (c.width) * size_t (c.height) * 4);
        BoxFilterDown (large.data (), c.width, c.height, c.factor, small.data ());
        int wrong = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                for (int channel = 0; channel < 4; ++channel) {
                    int sum = c.factor * c.factor / 2;
                    for (int j = 0; j < c.factor; ++j)
                        for (int i = 0; i < c.factor; ++i)
                            sum += large[((size_t (y * c.factor + j) * size_t (largeWidth)) + size_t (x * c.factor + i)) * 4 +
                                         size_t (channel)];
                    const int got = small[(size_t (y) * size_t (c.width) + size_t (x)) * 4 + size_t (channel)];
                    if (got != sum / (c.factor * c.factor) && wrong++ < 3)
                        ADD_FAILURE () << c.width << " x " << c.height << " by " << c.factor << ": pixel (" << x << ", "
                                       << y << ") channel " << channel << " is " << got << ", not "
                                       << sum / (c.factor * c.factor);
                }
        EXPECT_EQ (wrong, 0) << c.width << " x " << c.height << " by " << c.factor;
    }
}

}  // namespace
