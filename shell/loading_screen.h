// The loading screen: the loading picture filling the picture area, a framed progress bar over it.
#pragma once

struct QuarnRenderBuffer;
struct QuarnError;

constexpr char kLoadingPicture[] = "Demo/VodidAvore.jpg";
constexpr double kLoadingRepaintMs = 33.0; // the loaders' steps repaint the screen at most this often

// Loads the picture as a single still image (the settings' texture storage applies) with
// clamp-to-edge wrapping, trilinear minification and the chosen anisotropy. Needs the main
// context current. A picture that cannot be loaded fails with a message naming it.
bool LoadLoadingPicture (QuarnRenderBuffer* state, const char* imageName, QuarnError* error);

// Draws one loading frame on the main context and presents it: the upper three quarters of the
// picture over the whole picture area (black until the picture is loaded), the frame of the bar
// and the bar for loadingDone / loadingTotal. Runs nested inside the loaders, so it leaves the GL
// state as it found it.
void DrawLoadingScreen (QuarnRenderBuffer* state);

// The drawing half of DrawLoadingScreen, into the current context's back buffer, nothing presented.
void DrawLoadingFrame (QuarnRenderBuffer* state);

// Where the bar ends, in the picture area's -1..1 units: -0.51 with no step done, 0.49 with all of
// them; more steps than expected keep it at 0.49, inside its frame.
float LoadingBarEnd (int loadingDone, int loadingTotal);

// Whether a loading step at nowMs repaints the screen last painted at lastPaintMs (negative: never
// painted): only when kLoadingRepaintMs have passed, so a burst of steps costs one repaint, not one
// each. The first paint and the last step's paint are always drawn, whatever this says.
bool LoadingRepaintDue (double lastPaintMs, double nowMs);
