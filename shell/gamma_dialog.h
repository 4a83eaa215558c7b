// The gamma dialog: a scroll bar and a live curve per colour channel, applied to the display while open.
#pragma once

#include <cstdint>

#include "platform/platform.h"

struct QuarnShell;

constexpr int kGammaBarRange = 90;        // scroll-bar positions 0 (gamma 3.5) … 90 (gamma 0.5)
constexpr int kGammaCurvePoints = 64;     // points of a channel's curve, and the curve square's edge in pixels
constexpr int kGammaDialogWidth = 180;    // pixels
constexpr int kGammaDialogHeight = 400;
constexpr char kGammaCaption[] = "           Gamma Correction";

struct QuarnGammaDialog {
    PlatformDialog* window;               // null while the dialog is closed
    int32_t position[3];                  // red, green, blue scroll bars
    float savedGamma[3];                  // the gammas as the dialog opened, put back by Cancel
};

// The bar position of a gamma: the integer part of 90 × (1 − (gamma − 0.5) / 3), within 0 … 90.
int32_t GammaBarPosition (float gamma);
// The gamma a bar position stands for: (90 − position) / 30 + 0.5.
float GammaOfBarPosition (int32_t position);

// The heights of a channel's curve above the square's bottom edge: 1 + ramp[4i] / 1024 for the
// 64 points, 1 … 64.
void GammaCurve (const uint16_t ramp[768], int channel, uint8_t heights[kGammaCurvePoints]);

// The bars as the dialog opens, and the copy for Cancel.
void InitGammaDialog (QuarnGammaDialog* dialog, const float gamma[3]);
// The gammas from the bars and the ramp rebuilt from them (what each repaint of the dialog does).
void ApplyGammaBars (const QuarnGammaDialog* dialog, float gamma[3], uint16_t ramp[768]);
// Cancel: the gammas as the dialog opened and the ramp rebuilt from them.
void CancelGammaDialog (const QuarnGammaDialog* dialog, float gamma[3], uint16_t ramp[768]);

// Opens the dialog's window over the settings dialog; false, with a warning, when it cannot open.
// From now until it closes, the shell's ramp is on the display.
bool OpenGammaDialog (QuarnGammaDialog* dialog, QuarnShell* shell);
// One pass of the open dialog; false once OK, Cancel, Escape or its close box ended it: the window
// is closed, the shell's gammas and ramp hold the choice and the display has the desktop ramp back.
bool GammaDialogPass (QuarnGammaDialog* dialog, QuarnShell* shell);
