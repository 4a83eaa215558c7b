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
    // Makes steps + 1 keys; i % steps gives the last one phase 0 again, so it equals the first and
    // the repeat has no jump. A period of 2 with 4 steps puts keys at offset + 0, 0.5, 1, 1.5 and
    // 2, sampling phases 0, 0.25, 0.5, 0.75 and 0.
    Keys keys;
    for (int i = 0; i <= steps; ++i)
        keys.push_back ({offset + period * float (i) / float (steps), value (float (i % steps) / float (steps))});
    return Curve (keys, shape::kTcb, behavior::kRepeat, behavior::kRepeat);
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
