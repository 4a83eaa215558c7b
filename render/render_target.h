// Off-screen render targets: pixel buffers with their own contexts, readable as textures.
#pragma once

#include <cstdint>

struct QuarnRenderState;
struct PlatformWindow;
struct PlatformGLContext;
struct PlatformPbuffer;
struct QuarnError;

constexpr int kMaxRenderTargets = 8;
constexpr int kShadowMapTarget = 0;       // the shadow map; targets 2 to 7 are the radiance-transfer bake chain

struct QuarnRenderTarget {
    PlatformPbuffer* pbuffer;             // null = not created (entry 1 never is)
    PlatformWindow* deviceContext;        // the pixel buffer's device context
    PlatformGLContext* glContext;         // shares lists, textures, buffers and programs with the main context
};

// The size and pixel type of a target number (0, 2 … 7); false for any other number.
struct QuarnRenderTargetLayout {
    int32_t width;                        // pixels
    int32_t height;
    bool floatPixels;                     // RGBA 32-bit float, no depth; else RGBA 8-bit with depth
};
bool RenderTargetLayout (const QuarnRenderState* state, int target, QuarnRenderTargetLayout* layout);

// Creates target n with the main context current, through the WGL pixel-format and pixel-buffer
// calls of the entry-point table. A target that cannot be made fails with a message saying which
// and why (exit code 100 when the driver has no pixel buffers or no pixel format fits), leaving
// nothing behind.
bool CreateRenderTarget (QuarnRenderState* state, PlatformWindow* deviceContext, int target, QuarnError* error);

// Gives back target n (its context, device context and pixel buffer) with the main context current;
// nothing happens to a target that does not exist.
void ReleaseRenderTarget (QuarnRenderState* state, int target);

// Draws into target n from now on: its context is made current. Starts from GL's default state
// the first time, with the viewport covering the target.
void MakeRenderTargetCurrent (QuarnRenderState* state, int target);

// Back to the main context on the demo window.
void MakeMainContextCurrent (QuarnRenderState* state);

// Binds target n's picture on the active texture unit of the current context, in place of the
// texture object bound there, which lends it all its sampling parameters (filters, wraps, border
// colour, anisotropy); no copy is made.
void BindRenderTargetTexture (QuarnRenderState* state, int target);
// Puts the texture object back.
void ReleaseRenderTargetTexture (QuarnRenderState* state, int target);
