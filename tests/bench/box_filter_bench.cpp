// The box filter of a supersampled capture: one frame of the mode's size brought down from N times
// its width and height (640 x 480 and 1920 x 1440, N = 2, 3, 4), the time it adds to every frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "render/box_filter.h"

namespace {

void BM_BoxFilterDown (benchmark::State& state)
{
    const int width = int (state.range (0)), height = width * 3 / 4, factor = int (state.range (1));
    std::vector<uint8_t> large (size_t (width) * size_t (height) * size_t (factor * factor) * 4);
    for (size_t i = 0; i < large.size (); ++i)
        large[i] = uint8_t (i * 2654435761u >> 24);
    std::vector<uint8_t> small (size_t (width) * size_t (height) * 4);
    for (auto _ : state) {
        BoxFilterDown (large.data (), width, height, factor, small.data ());
        benchmark::DoNotOptimize (small.data ());
    }
    state.SetItemsProcessed (state.iterations ());
}

BENCHMARK (BM_BoxFilterDown)->ArgsProduct ({{640, 1920}, {2, 3, 4}})->Unit (benchmark::kMillisecond);

}  // namespace
