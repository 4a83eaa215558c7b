// Off-screen render targets of the main context: the shadow map and the radiance-transfer bake
// chain, each a texture drawn into through a framebuffer object and read back as a texture.
#pragma once

#include <cstdint>

struct QuarnSettings;
struct QuarnError;

constexpr int kMaxRenderTargets = 8;
constexpr int kShadowMapTarget = 0;       // the shadow map; targets 2 to 7 are the radiance-transfer bake chain

struct QuarnRenderTarget {
    uint32_t texture;                     // 0 = not created (entry 1 never is); sampled as its readers want it
    uint32_t depthBuffer;                 // settings' depth bits, no stencil; 0 for the float targets
    uint32_t framebuffer;                 // draws into texture and depthBuffer
};

// The render targets by number, zero-filled until each is made: the shadow map's at the engine's
// initialisation, the bake chain's when something is first baked.
struct QuarnRenderTargets {
    QuarnRenderTarget target[kMaxRenderTargets];  // entry 1 is never created
};

// The size and pixel type of a target number (0, 2 … 7); false for any other number.
struct QuarnRenderTargetLayout {
    int32_t width;                        // pixels
    int32_t height;
    bool floatPixels;                     // RGBA 32-bit float, no depth; else RGBA 8-bit with depth
};
bool RenderTargetLayout (const QuarnSettings* settings, int target, QuarnRenderTargetLayout* layout);

// Creates target n in the current (main) context, sized and sampled as the settings say. The shadow map's texture samples as the scene
// pass reads it (clamped to a white border, linear, the settings' anisotropy), the bake's at
// texel centres (nearest, clamped to the edge). A target that cannot be made fails with a message
// saying which and why (exit code 100 when the driver has no framebuffer objects or no texture of
// the target's pixel type), leaving nothing behind.
bool CreateRenderTarget (QuarnRenderTargets* targets, const QuarnSettings* settings, int target, QuarnError* error);

// Gives back target n; nothing happens to a target that does not exist.
void ReleaseRenderTarget (QuarnRenderTargets* targets, int target);

// Gives back every target made; the record is zero-filled afterwards.
void ReleaseRenderTargets (QuarnRenderTargets* targets);

// What BeginRenderTarget found beyond the attribute groups: the framebuffer drawn into before, and
// the current colour, which a draw from a colour array leaves undefined whatever is popped after it.
struct QuarnTargetPass {
    uint32_t framebuffer;
    float colour[4];
};

// Draws into target n until EndRenderTarget. The GL state is saved (every attribute group, the
// client's, both matrices), so what a pass sets for the target stays with it; the viewport covers
// the target. The pass sets everything its draws depend on.
QuarnTargetPass BeginRenderTarget (const QuarnRenderTargets* targets, const QuarnSettings* settings, int target);

// Undoes BeginRenderTarget: the state and the framebuffer drawn into are back as they were found.
// Work drawn into the target is ordered before every later read of its texture by the driver.
void EndRenderTarget (const QuarnTargetPass& pass);

// Binds target n's texture on the active texture unit.
void BindRenderTargetTexture (const QuarnRenderTargets* targets, int target);
