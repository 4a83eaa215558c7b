// Shadow mapping: the heights of the topmost casters, seen straight down the scene's Y axis, packed
// into render target 0.
#pragma once

#include <cstdint>

struct QuarnRenderState;
struct QuarnSceneDescription;
struct QuarnSurfaceData;

constexpr int kShadowModeDepth = 1;   // the only mode: depth programs into the packed map

// The shadow box of the description at t seconds: centre (X, Y, Z) and half-size W, from the
// envelopes shadowX, shadowY, shadowZ and shadowW.
void EvaluateShadowBox (const QuarnSceneDescription& description, float t, float box[4]);

// The depth programs' and the surface programs' vertex slots for the box: the shadow distance
// scale (shadowDepthScale in all four) and the box itself.
void SetShadowVertexParameters (const QuarnSceneDescription& description, const float box[4]);

// How far the fragment programs' lookup may lie from the texel centres it blends, in shadow
// distance units (the depth scale times scene units): a texel and a half of a map of mapSize
// texels over the box's width 2W. A receiver's slope times this is its bias.
float ShadowLookupReach (const QuarnSceneDescription& description, const float box[4], int mapSize);

// Evaluates the shadow box at time ms, gives the pass the engine's fixed state with the fastest
// hints, clears the map to white and sets the orthographic projection looking down -Y. Needs render
// target 0 drawn into (BeginRenderTarget).
void SetupShadowPass (QuarnRenderState* state, int time, int mode);

// Draws every caster of the current scene with the depth programs, but for rigid casters' surfaces
// whose bounds lie outside the box (state->castersDrawn counts the drawn). Needs target 0 drawn into.
void DrawShadowCasters (QuarnRenderState* state, int time, int mode);

// True when a surface casts a shadow: none of its layers is luminous, alpha-blended or additive.
bool SurfaceCastsShadow (const QuarnSurfaceData& surface);

// A fingerprint of everything the shadow map of the current scene at time (ms) is drawn from: the
// scene, the map's size, the shadow box and depth scale, every matrix a caster's placement and its
// bones' are multiplied from (parents and nulls included), its buffers and programs. Equal
// fingerprints draw equal maps; never 0.
uint64_t ShadowMapInputs (const QuarnRenderState* state, int time);
