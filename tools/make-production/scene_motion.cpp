// Envelope helpers for the scenes.
#include "tools/make-production/scene_motion.h"

#include <cmath>

EnvelopeData Constant (float value)
{
    return MakeEnvelopeData ({{0.0f, value}}, shape::kTcb);
}

EnvelopeData Curve (const Keys& keys, int shape, int pre, int post)
{
    return MakeEnvelopeData (keys, shape, pre, post);
}

// The one scale envelope fills all three scale channels, so scaling is uniform.
std::vector<EnvelopeData> Motion (EnvelopeData x, EnvelopeData y, EnvelopeData z, EnvelopeData heading,
                                  EnvelopeData pitch, EnvelopeData bank, EnvelopeData scale)
{
    return {x, y, z, heading, pitch, bank, scale, scale, scale};
}

std::vector<EnvelopeData> Still (Vec3 position, float heading, float pitch, float bank, float scale)
{
    return Motion (Constant (position.x), Constant (position.y), Constant (position.z), Constant (heading),
                   Constant (pitch), Constant (bank), Constant (scale));
}

EnvelopeData Periodic (const std::function<float (float phase)>& value, float period, int steps, float offset)
{
    // The keys span [0, period] and the delay goes into the phase sampled at each key: the engine
    // counts repeats from time 0 (the floor of t / period), so a first key anywhere else would make
    // the curve jump where one period meets the next. Hermite keys carry the curve's own slope, so
    // the pace runs on across the period's end too (a spline's end keys have no neighbour there).
    const float shift = offset / period;
    const auto phaseOf = [&] (float p) { return p - shift - std::floor (p - shift); };
    constexpr float kH = 1e-3f;
    EnvelopeData envelope;
    envelope.preBehavior = envelope.postBehavior = behavior::kRepeat;
    for (int i = 0; i <= steps; ++i) {
        const float p = float (i % steps) / float (steps);
        EnvelopeKeyData key;
        key.time = period * float (i) / float (steps);
        key.value = value (phaseOf (p));
        key.shape = shape::kHermite;
        // The slope in value per span; an inner key's tangents are halved by the engine (the span
        // over the span to the key beyond), the end keys' are taken as they stand.
        const float perSpan = (value (phaseOf (p + kH)) - value (phaseOf (p - kH))) / (2 * kH) / float (steps);
        key.param[0] = key.param[1] = (i == 0 || i == steps) ? perSpan : 2 * perSpan;
        envelope.keys.push_back (key);
    }
    return envelope;
}

float HeadingTowards (Vec3 d)
{
    return std::atan2 (d.x, d.z);
}

float PitchTowards (Vec3 d)
{
    // The minus makes downward positive: d = (0, -1, 1) gives π/4.
    return std::atan2 (-d.y, std::sqrt (d.x * d.x + d.z * d.z));
}

std::vector<EnvelopeData> LookingCamera (const std::function<Vec3 (float t)>& position,
                                         const std::function<Vec3 (float t)>& target, float t0, float t1, float step,
                                         const std::function<float (float t)>& bank)
{
    Keys x, y, z, h, p, b;
    float previousHeading = 0;
    // Rounded to whole intervals, so the last key falls on t1 and the spacing may differ from
    // step: 10 s at step 3 gives 3 intervals of 3.33 s. The range must hold at least one interval,
    // as count is a divisor below.
    const int count = int (std::lround ((t1 - t0) / step));
    for (int i = 0; i <= count; ++i) {
        const float t = t0 + (t1 - t0) * float (i) / float (count);
        const Vec3 at = position (t), d = target (t) - at;
        float heading = HeadingTowards (d);
        // Keep the heading continuous across ±π so the camera never spins the long way round.
        if (i > 0) {
            while (heading - previousHeading > 3.14159265f)
                heading -= 6.2831853f;
            // After 3.1, a raw heading of -3.1 differs by -6.2, so one turn is added and about
            // 3.183 is keyed.
            while (heading - previousHeading < -3.14159265f)
                heading += 6.2831853f;
        }
        // Keeps the unwrapped value, so headings can run on past π over several turns.
        previousHeading = heading;
        x.push_back ({t, at.x});
        y.push_back ({t, at.y});
        z.push_back ({t, at.z});
        h.push_back ({t, heading});
        p.push_back ({t, PitchTowards (d)});
        b.push_back ({t, bank ? bank (t) : 0.0f});
    }
    return {Curve (x), Curve (y), Curve (z), Curve (h), Curve (p), Curve (b)};
}
