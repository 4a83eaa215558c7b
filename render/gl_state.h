// The GL state module: the overlay set-up and its undo that every pass over the picture and every
// pass into a small target uses, the one textured quad they draw, and the scene pass's surface
// state applied as a difference against what is current, unit by unit.
#pragma once

#include <cstdint>

#include "shaders/object_data.h"

// ---- Overlays -----------------------------------------------------------------------------------

// The squares overlays draw in, in x and y; z runs from -1 to 1 in both.
enum QuarnOverlaySquare {
    kUnitSquare,                          // 0 to 1: the clips, the letterbox bars, the bake's sums
    kCentredSquare,                       // -1 to 1: the screen passes, the loading screen, texture unpacking
};

// What an overlay found and puts back beyond its attribute groups: the fragment program bound on
// the target the overlay binds its own programs on.
struct QuarnOverlay {
    uint32_t programTarget;               // GL_FRAGMENT_PROGRAM_ARB or _NV; 0 when it binds none
    uint32_t program;                     // bound there when the overlay began
};

// Saves the attribute groups given (glPushAttrib bits; the matrix mode always), and the program
// bound on programTarget; pushes both matrices and loads the square's orthographic projection and
// an identity model-view, which is the current matrix afterwards.
void BeginOverlay (QuarnOverlay* overlay, QuarnOverlaySquare square, uint32_t attributes, uint32_t programTarget);

// Undoes BeginOverlay: both matrices popped, the saved groups, the matrix mode and the program
// put back as they were found.
void EndOverlay (const QuarnOverlay& overlay);

// Binds program on a fragment-program target of either dialect (0 unbinds).
void BindFragmentProgram (uint32_t target, uint32_t program);

// ---- Quads --------------------------------------------------------------------------------------

// One quad through the fixed vertex path, its corners in drawing order (the order decides how the
// driver splits it): texture coordinate set 0 and position of each.
void DrawTexturedQuad (const float (&uv)[4][2], const float (&xy)[4][2]);

// The same without texture coordinates.
void DrawUntexturedQuad (const float (&xy)[4][2]);

// ---- Surface state ------------------------------------------------------------------------------
//
// The scene pass begins from the engine's resting state (no blending, depth writes on, every
// texture unit off), applies each surface's state against what it applied last, and ends back in
// the resting state. What it tracks is only what it set itself, so nothing else may change those
// parts of the state between BeginSurfaceStates and EndSurfaceStates.

constexpr int kMaxStateUnits = kMaxLayers + 1;  // texture units tracked: the layers and the shadow map after them
constexpr int kSamplingMemory = 64;       // textures whose last applied sampling the pass remembers

struct QuarnGLState {
    uint32_t bits;                        // kState* bits in effect
    uint32_t enabledUnits;                // bit u: 2D texturing on at unit u
    uint32_t textures[kMaxStateUnits];    // bound on each unit's 2D target by the pass; 0 = not known
    int32_t activeUnit;                   // -1 = not known
    int32_t units;                        // units the driver has, at most kMaxStateUnits: the ones forced off
    int32_t anisotropy;                   // applied with every layer sampling; 0 = off
    float diffuse[4];                     // material in effect (front)
    float specular[4];
    int32_t shininess;                    // -1 = not known
    struct {
        uint32_t texture;
        QuarnLayerSampling sampling;
    } applied[kSamplingMemory];           // the sampling each texture was last given in this pass
};

// Starts tracking from the resting state, over the driver's first units (at most kMaxStateUnits).
// anisotropy goes with every layer's sampling.
void BeginSurfaceStates (QuarnGLState* current, int units, int anisotropy);

// Blending and depth writes as the bits say.
void ApplyStateBits (QuarnGLState* current, uint32_t bits);

// The material the programs read (state.material): diffuse, specular and shininess of the front.
void ApplyMaterial (QuarnGLState* current, const QuarnSurfaceState& surface);

// 2D texturing on at unit with texture bound; with sampling given, the texture samples that way
// (with the pass's anisotropy). A texture without a picture (0) still turns the unit on.
void BindUnitTexture (QuarnGLState* current, int unit, uint32_t texture, const QuarnLayerSampling* sampling);

// Turns 2D texturing off on every unit the pass turned on outside keep (bit u = unit u).
void DisableUnitsBut (QuarnGLState* current, uint32_t keep);

// Back to the resting state: blending off, depth writes on, every unit the pass turned on off,
// unit 0 active. The textures stay bound.
void EndSurfaceStates (QuarnGLState* current);

// Debugging: with on, every change is made whatever the tracker believes is current.
void SetGLStateForceAll (bool on);
