// The loading screen: the loading picture filling the picture area, a framed progress bar over it.
#pragma once

#include <cstdint>

#include "assets/image.h"
#include "base/loading.h"

struct QuarnRenderBuffer;
struct QuarnSettings;
struct QuarnWindowGeometry;
struct QuarnError;

constexpr char kLoadingPicture[] = "Demo/VodidAvore.jpg";
constexpr double kLoadingRepaintMs = 33.0; // the loaders' steps repaint the screen at most this often
constexpr int kLoadingTotal = 216;        // loading steps the loading screen expects

// The load as the shell shows and reports it: the loading picture, the steps counted and where the
// load's time went. The shell's own; the loaders reach it through the shell's loading handlers.
struct QuarnLoadProgress {
    QuarnSimpleImage loadingPicture;      // picture of the loading screen
    int32_t loadingDone;                  // loading steps done so far
    int32_t loadingTotal;                 // loading steps expected
    double loadMs[kLoadPhaseCount];       // ms spent in each phase of the load (base/loading.h)
    int32_t loading;                      // 1 while the window-creation load or a load again runs
};

// Gives back the loading picture's textures (needs the main context current).
void ReleaseLoadProgress (QuarnLoadProgress* progress);

// Loads the picture as a single still image (the settings' texture storage applies) with
// clamp-to-edge wrapping, trilinear minification and the chosen anisotropy. Needs the main
// context current. A picture that cannot be loaded fails with a message naming it.
bool LoadLoadingPicture (QuarnLoadProgress* progress, QuarnSettings* settings, const char* imageName,
                         QuarnError* error);

// Draws one loading frame on the main context and presents it: the upper three quarters of the
// picture over the whole picture area (black until the picture is loaded), the frame of the bar
// and the bar for loadingDone / loadingTotal. Runs nested inside the loaders, so it leaves the GL
// state as it found it.
void DrawLoadingScreen (const QuarnLoadProgress* progress, const QuarnRenderBuffer* state);

// The drawing half of DrawLoadingScreen, into the current context's back buffer of the picture
// viewport of the geometry, nothing presented.
void DrawLoadingFrame (const QuarnLoadProgress* progress, const QuarnWindowGeometry* geometry);

// Where the bar ends, in the picture area's -1..1 units: -0.51 with no step done, 0.49 with all of
// them; more steps than expected keep it at 0.49, inside its frame.
float LoadingBarEnd (int loadingDone, int loadingTotal);

// Whether a loading step at nowMs repaints the screen last painted at lastPaintMs (negative: never
// painted): only when kLoadingRepaintMs have passed, so a burst of steps costs one repaint, not one
// each. The first paint and the last step's paint are always drawn, whatever this says.
bool LoadingRepaintDue (double lastPaintMs, double nowMs);
