// The display gamma: the first value read from the desktop ramp and the ramp built from gammas.
#pragma once

#include <cstdint>

constexpr float kMinGamma = 0.5f;
constexpr float kMaxGamma = 3.5f;

// g = ln 0.5 / ln (r / 65536) with r the red entry 128, clamped to 0.5 … 3.5 (1 for an identity ramp).
float FirstGamma (const uint16_t ramp[768]);

// ramp[c][i] = integer part of 65536 × (i / 256) ^ (1 / gamma[c]), red, green, blue.
void BuildGammaRamp (const float gamma[3], uint16_t ramp[768]);
