// The scene passes: the set-up for one scene through the current camera, and its objects.
#pragma once

#include <cstdint>

struct QuarnRenderState;

// The six values of the mirrored frustum: left = +w and right = -w flip x, which together with the
// base rotation of 180 degrees about Y turns the scene's left-handed coordinates into OpenGL's.
struct SceneFrustum {
    double left, right, bottom, top, zNear, zFar;
};

// The frustum for a camera zoom and the picture's size: top = 0.1 / zoom; the half-width is
// 0.1 tan(atan(1 / zoom) x aspect), the vertical half-angle stretched by the aspect, while that
// angle stays below 90 degrees, and the exact top x aspect for wider lenses.
SceneFrustum ComputeSceneFrustum (float zoom, int renderWidth, int renderHeight);

// The frame of a texture animation at time ms: ((t mod period) x frames) / period in unsigned
// arithmetic; frame 0 for a period of 0 or a single frame.
int TextureAnimationFrame (uint32_t time, uint32_t period, int frameCount);

// Clear, fog, projection and camera, program parameters and lights for the frame.
void SetupScenePass (QuarnRenderState* state, int time);

// Draws every object of the current scene. noShadow = 1 neither sets up nor samples the shadow map.
void DrawObjects (QuarnRenderState* state, int time, int noShadow);

// Every texture unit below maxTextureUnits: identity texture matrix, all texturing and coordinate
// generation off, modulate. Unit 0 is active afterwards.
void ResetTextureUnits (QuarnRenderState* state);
