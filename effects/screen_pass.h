// The screen-pass toolkit: the picture rectangle, the full-screen passes over the screen copy
// (over the overlays of render/gl_state.h), and the blur kernel the glow and the blur share.
#pragma once

#include <cstdint>

#include "effects/screen_state.h"
#include "render/gl_state.h"

struct QuarnRenderState;
struct QuarnWindowGeometry;

// A rectangle in client pixels, origin at the bottom left.
struct QuarnRect {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

// The picture viewport: renderWidth x renderHeight centred in the client area. A client area
// smaller than the picture (which the shell prevents) pins it to the lower-left corner instead of
// pushing it off the window.
QuarnRect PictureViewport (const QuarnWindowGeometry* geometry);

// The 13-tap kernel of the glow and the blur: the centre's weight and the first to sixth tap's on
// each side. They add up to 1.12, so every blur pass brightens the frame by 12 %.
constexpr int kBlurTaps = 12;             // six on each side of the centre
constexpr float kBlurCentreWeight = 0.22f;
constexpr float kBlurTapWeights[kBlurTaps / 2] = {0.17f, 0.12f, 0.08f, 0.05f, 0.02f, 0.01f};

// The picture drawn this frame and the screen-copy texture that holds it.
struct QuarnScreenCopy {
    int32_t x;                            // the picture's lower-left corner in the client area, pixels
    int32_t y;
    int32_t width;                        // the picture, pixels: what each copy takes
    int32_t height;
    float textureWidth;                   // the screen-copy texture, texels
    float textureHeight;
    QuarnOverlay overlay;                 // what the pass found
    uint32_t leftTarget;                  // the picture target the pass began in, when it ends in the window
};

// Creates the screen-copy texture at width x height texels (RGBA8, clamp to edge, linear, no
// initial data) and records its size.
void CreateScreenCopyTexture (QuarnScreenState* screen, int width, int height);

// Begins a full-screen pass whose programs are bound on programTarget: the overlay over the
// centred square (the scissor box saved with it), depth test and depth writes off, unit 0 active and textured with the screen
// copy. A picture larger than the texture (the window grew) grows the texture first to the power
// of two that holds it, so every copy takes the whole picture. Fills copy.
void BeginScreenPass (QuarnScreenState* screen, const QuarnWindowGeometry* geometry, uint32_t programTarget,
                      QuarnScreenCopy* copy);

// The largest texture coordinates that still sample inside the lower-left width x height texels
// of the screen copy: the centres of the last copied column and row. Taps are clamped to them so
// that no pass reads texels that no copy wrote. (s, t, 0, 0).
void ScreenCopyEdge (const QuarnScreenCopy& copy, int width, int height, float edge[4]);

// Inside a screen pass: what has been drawn of the picture so far, its lower-left width x height
// pixels, becomes the texture on unit 0. In the window that is a copy into the screen copy; with
// the picture targets no copy is made: the target holding the picture is bound and drawing goes on
// in the other target, which holds the picture as it was at the last take (or at the pass's
// begin). A pass therefore draws every pixel it later reads, as each pass here does.
void TakePicture (QuarnScreenState* screen, const QuarnScreenCopy& copy, int width, int height);

// Undoes BeginScreenPass: everything it and the pass changed is back as the pass found it, except
// the picture target drawn into, which holds the picture from now on.
void EndScreenPass (const QuarnScreenCopy& copy);

// Begins the frame's picture (state's current scene, settings and context): when a pass of the current scene reads it (the glow, an effect), into
// the picture targets (made here, or remade when the picture grew or the context changed) unless
// the window is multisampled or the driver has no framebuffer objects; else into the window. Returns the viewport the picture is drawn in.
QuarnRect BeginPicture (QuarnScreenState* screen, const QuarnRenderState* state);

// The last pass that reads the picture draws its result straight into the window's picture
// rectangle (the rest of a larger window cleared to black) when no effect reads it after the
// clips: the clips draw there too and EndPicture has nothing left to copy. The pass's texture stays
// bound; copy gets the window's corner. False, with nothing changed, when the picture is not in the
// targets or an effect still reads it.
bool FinishPictureInWindow (QuarnScreenState* screen, const QuarnRenderState* state, QuarnScreenCopy* copy);

// Ends the picture: the target holding it is copied into the window's picture rectangle (the rest
// of a larger window cleared to black, under the letterbox bars), and the window is drawn into
// again. Nothing to do when the window drew the picture.
void EndPicture (QuarnScreenState* screen, const QuarnWindowGeometry* geometry);
