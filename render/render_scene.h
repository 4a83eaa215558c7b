// The scene passes: the set-up for one scene through the current camera, and its objects.
#pragma once

#include <cstdint>

struct QuarnRenderState;

// The engine's fixed depth range of the view, scene units.
constexpr double kNearPlane = 0.1;
constexpr double kFarPlane = 1000.0;

// The six values of the mirrored frustum: left = +w and right = -w flip x, which together with the
// base rotation of 180 degrees about Y turns the scene's left-handed coordinates into OpenGL's.
struct SceneFrustum {
    double left, right, bottom, top, zNear, zFar;
};

// The frustum for a camera zoom and the picture's size: top = 0.1 / zoom; the half-width is
// 0.1 tan(atan(1 / zoom) x aspect), the vertical half-angle stretched by the aspect, while that
// angle stays below 90 degrees, and the exact top x aspect for wider lenses.
// In LightWave's meaning of a scene's surfaces (meaning kSurfacesLightWave), the half-width is
// the exact top x aspect, as LightWave's horizontal field of view is, and the depth range reaches
// past the farthest surface the cameras see (reach, scene units; the fixed range when that lies
// nearer), the near plane 1/10000 of the far one.
SceneFrustum ComputeSceneFrustum (float zoom, int renderWidth, int renderHeight, uint8_t meaning = 0,
                                  double reach = 0);

// The frame of a texture animation at time ms: ((t mod period) x frames) / period in unsigned
// arithmetic; frame 0 for a period of 0 or a single frame.
int TextureAnimationFrame (uint32_t time, uint32_t period, int frameCount);

// The six clip planes of the current projection and model-view matrices, in the coordinates the
// vertices are given in, each scaled to a unit normal: a point p is in view when plane . (p, 1) >= 0
// for all six. A plane the matrices leave without a normal is (0, 0, 0, 1): nothing lies outside it.
struct ViewPlanes {
    float plane[6][4];
};
void CurrentViewPlanes (ViewPlanes* planes);

// True when the sphere (centre x, y, z, radius) lies wholly outside one of the planes (with a
// margin for rounding): no vertex of what it holds can reach the picture.
bool SphereOutsideView (const ViewPlanes& planes, const float sphere[4]);

// Clear, fog, projection and camera, program parameters and lights for the frame.
void SetupScenePass (QuarnRenderState* state, int time);

// Draws every object of the current scene. noShadow = 1 neither sets up nor samples the shadow map.
// A rigid object's surfaces whose bounds lie outside the view are left out (skinned ones move
// their vertices with the bones and are always drawn); state->surfacesDrawn counts the others.
void DrawObjects (QuarnRenderState* state, int time, int noShadow);

// Every texture unit below maxTextureUnits: identity texture matrix, all texturing and coordinate
// generation off, modulate. Unit 0 is active afterwards.
void ResetTextureUnits (QuarnRenderState* state);
