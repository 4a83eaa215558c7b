// The gamma dialog: bar positions and gammas, the curves, Cancel, and the dialog's passes.
#include "shell/gamma_dialog.h"

#include <cmath>

#include "base/report.h"
#include "shell/gamma.h"
#include "shell/window.h"

namespace {

constexpr int kGammaBarsPerUnit = 30;     // bar positions per unit of gamma
constexpr char kBarIds[3][8] = {"##red", "##green", "##blue"};
constexpr char kChannelTitles[3][8] = {"Red", "Green", "Blue"};
constexpr uint32_t kChannelColours[3] = {0xFF0000, 0x00FF00, 0x0000FF};
constexpr int kGroupWidth = 100;          // pixels: a channel's group box around its curve
constexpr int kGroupSpacing = 16;         // pixels between two channels

// The display shows the ramp while the dialog is open, when the display has a ramp at all.
void ShowRamp (const QuarnGammaDialog* dialog, const QuarnShell* shell, const uint16_t ramp[768])
{
    if (shell->savedRampValid)
        PlatformSetGammaRamp (PlatformDialogWindow (dialog->window), ramp);
}

}  // namespace

int32_t GammaBarPosition (float gamma)
{
    // 90 − 30 (gamma − 0.5) is 90 × (1 − (gamma − 0.5) / 3); the small margin keeps a gamma that a
    // bar position made on that position when the float arithmetic lands just below it.
    const double exact = kGammaBarRange - kGammaBarsPerUnit * (double (gamma) - kMinGamma);
    const int32_t position = int32_t (std::floor (exact + 1e-4));
    return position < 0 ? 0 : position > kGammaBarRange ? kGammaBarRange : position;
}

float GammaOfBarPosition (int32_t position)
{
    return float (kGammaBarRange - position) / float (kGammaBarsPerUnit) + kMinGamma;
}

void GammaCurve (const uint16_t ramp[768], int channel, uint8_t heights[kGammaCurvePoints])
{
    for (int i = 0; i < kGammaCurvePoints; ++i)
        heights[i] = uint8_t (1 + ramp[256 * channel + 4 * i] / 1024);
}

void InitGammaDialog (QuarnGammaDialog* dialog, const float gamma[3])
{
    for (int c = 0; c < 3; ++c) {
        dialog->savedGamma[c] = gamma[c];
        dialog->position[c] = GammaBarPosition (gamma[c]);
    }
}

void ApplyGammaBars (const QuarnGammaDialog* dialog, float gamma[3], uint16_t ramp[768])
{
    for (int c = 0; c < 3; ++c)
        gamma[c] = GammaOfBarPosition (dialog->position[c]);
    BuildGammaRamp (gamma, ramp);
}

void CancelGammaDialog (const QuarnGammaDialog* dialog, float gamma[3], uint16_t ramp[768])
{
    for (int c = 0; c < 3; ++c)
        gamma[c] = dialog->savedGamma[c];
    BuildGammaRamp (gamma, ramp);
}

bool OpenGammaDialog (QuarnGammaDialog* dialog, QuarnShell* shell)
{
    int screenWidth = 0, screenHeight = 0;
    PlatformGetScreenSize (&screenWidth, &screenHeight);
    dialog->window = PlatformDialogOpen (kGammaCaption, (screenWidth - kGammaDialogWidth) / 2,
                                         (screenHeight - kGammaDialogHeight) / 2, kGammaDialogWidth,
                                         kGammaDialogHeight);
    if (dialog->window == nullptr) {
        Warning ("the gamma dialog cannot open its window");
        return false;
    }
    InitGammaDialog (dialog, shell->gamma);
    // The first paint takes the gammas from the bars.
    ApplyGammaBars (dialog, shell->gamma, shell->gammaRamp);
    ShowRamp (dialog, shell, shell->gammaRamp);
    return true;
}

bool GammaDialogPass (QuarnGammaDialog* dialog, QuarnShell* shell)
{
    const PlatformDialogKey key = PlatformDialogBegin (dialog->window, true);
    bool moved = false;
    uint8_t heights[kGammaCurvePoints];
    for (int c = 0; c < 3; ++c) {
        if (c > 0)
            PlatformDialogSpace (kGroupSpacing);
        PlatformDialogGroupBegin (kChannelTitles[c], kGroupWidth);
        GammaCurve (shell->gammaRamp, c, heights);
        PlatformDialogCurve (heights, kGammaCurvePoints, kChannelColours[c]);
        PlatformDialogGroupEnd ();
        PlatformDialogSameLine ();
        moved |= PlatformDialogScrollBar (kBarIds[c], &dialog->position[c], kGammaBarRange);
    }
    PlatformDialogButtonRow (2);
    const bool ok = PlatformDialogButton ("OK", true);
    const bool cancel = PlatformDialogButton ("Cancel", false) || key != kDialogKeyNone;
    PlatformDialogEnd (dialog->window);

    if (moved) {
        ApplyGammaBars (dialog, shell->gamma, shell->gammaRamp);
        ShowRamp (dialog, shell, shell->gammaRamp);
    }
    if (!ok && !cancel)
        return true;
    if (cancel && !ok)
        CancelGammaDialog (dialog, shell->gamma, shell->gammaRamp);
    // The chosen ramp goes on the display with the demo window; until then the desktop's is shown.
    ShowRamp (dialog, shell, shell->savedRamp);
    PlatformDialogClose (dialog->window);
    dialog->window = nullptr;
    return false;
}
