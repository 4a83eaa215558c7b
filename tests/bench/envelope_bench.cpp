// EvaluateEnvelope's cost per call for curves of 2, 20 and 60 keys of each shape.
#include <benchmark/benchmark.h>

#include <cmath>

#include "assets/envelope.h"

namespace {

// A wavy curve over `keys` seconds, one shape throughout, with tangents and handles that are used.
Envelope MakeCurve (int keys, int shape)
{
    Envelope envelope{};
    AllocateEnvelopeKeys (&envelope, keys);
    for (int i = 0; i < keys; ++i) {
        Key& key = envelope.keys[i];
        key.time = float (i);
        key.value = std::sin (float (i) * 0.7f);
        key.shape = shape;
        key.tension = 0.1f;
        key.continuity = -0.2f;
        key.bias = 0.3f;
        if (shape == kShapeBezier2D) {
            key.param[0] = -0.3f;
            key.param[1] = 0.2f;
            key.param[2] = 0.3f;
            key.param[3] = -0.2f;
        } else {
            key.param[0] = 0.5f;
            key.param[1] = -0.5f;
        }
    }
    envelope.preBehavior = kBehaviorRepeat;
    envelope.postBehavior = kBehaviorOffsetRepeat;
    return envelope;
}

// Times spread over the whole curve and a little past both ends, as a playing demo meets them.
void EvaluateCurve (benchmark::State& state)
{
    const int keys = int (state.range (0));
    Envelope envelope = MakeCurve (keys, int (state.range (1)));
    constexpr int kSamples = 256;
    float times[kSamples];
    for (int i = 0; i < kSamples; ++i)
        times[i] = -0.5f + float (keys) * float (i) / float (kSamples);
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize (EvaluateEnvelope (&envelope, times[i]));
        i = (i + 1) & (kSamples - 1);
    }
    FreeEnvelope (&envelope);
}

// Times in random order over the curve and a little past its ends, as many channels evaluated at
// unrelated times meet them: no span is the one of the call before.
void EvaluateCurveAtRandomTimes (benchmark::State& state)
{
    const int keys = int (state.range (0));
    Envelope envelope = MakeCurve (keys, int (state.range (1)));
    constexpr int kSamples = 1024;
    float times[kSamples];
    uint32_t seed = 2024;
    for (float& time : times) {
        seed = seed * 1664525u + 1013904223u;
        time = -0.5f + (float (keys) + 0.5f) * float (seed >> 8) / float (1 << 24);
    }
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize (EvaluateEnvelope (&envelope, times[i]));
        i = (i + 1) & (kSamples - 1);
    }
    FreeEnvelope (&envelope);
}

}  // namespace

// Arguments: key count, shape (0 TCB, 1 Hermite, 2 Bezier, 3 Linear, 4 Stepped, 5 Bezier2D).
BENCHMARK (EvaluateCurve)->ArgsProduct ({{2, 20, 60}, {0, 1, 2, 3, 4, 5}})->ArgNames ({"keys", "shape"});
BENCHMARK (EvaluateCurveAtRandomTimes)->ArgsProduct ({{2, 20, 60}, {0, 3, 5}})->ArgNames ({"keys", "shape"});
