// The display gamma: first value and ramp.
#include "shell/gamma.h"

#include <cmath>

float FirstGamma (const uint16_t ramp[768])
{
    const double r = ramp[128];
    // A ramp at zero or full brightness has no finite gamma: the clamps take those ends.
    if (r <= 0.0)
        return kMinGamma;
    if (r >= 65536.0)
        return kMaxGamma;
    const double g = std::log (0.5) / std::log (r / 65536.0);
    if (g < kMinGamma)
        return kMinGamma;
    return g > kMaxGamma ? kMaxGamma : float (g);
}

void BuildGammaRamp (const float gamma[3], uint16_t ramp[768])
{
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i) {
            const double value = 65536.0 * std::pow (i / 256.0, 1.0 / gamma[c]);
            ramp[256 * c + i] = value >= 65535.0 ? 65535 : uint16_t (value);
        }
}
