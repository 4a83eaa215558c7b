// Motion for the scenes: envelopes from keys, still and sampled motions, and cameras that look at
// a target. Times in seconds, angles in radians, LightWave's axes (y up, heading about y).
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "tools/make-production/mesh.h"
#include "tools/writers/envelope_writer.h"

namespace shape {
constexpr int kTcb = 0, kHermite = 1, kBezier = 2, kLinear = 3, kStepped = 4, kBezier2D = 5;
}
namespace behavior {
constexpr int kReset = 0, kConstant = 1, kRepeat = 2, kOscillate = 3, kOffsetRepeat = 4, kLinear = 5;
}

using Keys = std::vector<std::pair<float, float>>;

EnvelopeData Constant (float value);
EnvelopeData Curve (const Keys& keys, int shape = shape::kTcb, int pre = behavior::kConstant,
                    int post = behavior::kConstant);

// Nine channels: position, heading/pitch/bank, scale.
std::vector<EnvelopeData> Motion (EnvelopeData x, EnvelopeData y, EnvelopeData z, EnvelopeData heading = Constant (0),
                                  EnvelopeData pitch = Constant (0), EnvelopeData bank = Constant (0),
                                  EnvelopeData scale = Constant (1));
std::vector<EnvelopeData> Still (Vec3 position, float heading = 0, float pitch = 0, float bank = 0, float scale = 1);

// A periodic value sampled into keys over one period and repeated: value(phase) for phase in
// [0, 1), keys every period / steps from time 0, the curve delayed by offset seconds.
EnvelopeData Periodic (const std::function<float (float phase)>& value, float period, int steps, float offset = 0);

// Heading and pitch that turn the +z axis towards a direction.
float HeadingTowards (Vec3 direction);
float PitchTowards (Vec3 direction);

// Six camera channels sampled every step seconds from t0 to t1 from a path and a target; heading
// kept continuous. bank(t) rolls the camera.
std::vector<EnvelopeData> LookingCamera (const std::function<Vec3 (float t)>& position,
                                         const std::function<Vec3 (float t)>& target, float t0, float t1, float step,
                                         const std::function<float (float t)>& bank = nullptr);
