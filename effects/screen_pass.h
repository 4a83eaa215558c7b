// Full-screen passes over the screen copy: the set-up the glow and the blur share, and its undo.
#pragma once

#include <cstdint>

struct QuarnRenderState;

// The picture drawn this frame and the screen-copy texture that holds it.
struct QuarnScreenCopy {
    int32_t x;                            // the picture's lower-left corner in the client area, pixels
    int32_t y;
    int32_t width;                        // the picture, pixels: what each copy takes
    int32_t height;
    float textureWidth;                   // the screen-copy texture, texels
    float textureHeight;
};

// Creates the screen-copy texture at width x height texels (RGBA8, clamp to edge, linear, no
// initial data) and records its size.
void CreateScreenCopyTexture (QuarnRenderState* state, int width, int height);

// Pushes the projection and model-view matrices and sets both to the unit square, turns depth
// test and depth writes off, and textures unit 0 with the screen copy. A picture larger than the
// texture (the window grew) grows the texture first to the power of two that holds it, so every
// copy takes the whole picture. Fills copy.
void BeginScreenPass (QuarnRenderState* state, QuarnScreenCopy* copy);

// The largest texture coordinates that still sample inside the lower-left width x height texels
// of the screen copy: the centres of the last copied column and row. Taps are clamped to them so
// that no pass reads texels that no copy wrote. (s, t, 0, 0).
void ScreenCopyEdge (const QuarnScreenCopy& copy, int width, int height, float edge[4]);

// Undoes BeginScreenPass: texturing off and unbound, depth test and writes back on, matrices
// popped (the model-view stack is current afterwards).
void EndScreenPass ();
