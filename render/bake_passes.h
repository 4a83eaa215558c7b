// The bake's passes in its render targets: the views of a batch in target 2, read back, and the
// chain of summing passes through targets 3 to 7 that integrates them against the basis. Each pass
// draws in its target's saved state (BeginRenderTarget) and leaves the GL state as it found it.
#pragma once

#include <cstdint>

#include "render/bake_occluders.h"
#include "render/radiance_transfer.h"

struct QuarnRenderState;

constexpr int kViewTarget = 2;            // the views, 8-bit
constexpr int kWeightTarget = 3;          // the weighted basis products, then the sums up to
constexpr int kResultTarget = 7;          // one texel per vertex

// The views of vertices first .. first + count - 1 that have something to draw (positions and
// normals from vertices, stride bytes apart), view v in tile ((v mod 32) 32, (v div 32) 32) of
// target 2: blue 0 where the object covers the view, red and green the code of the direction
// each pixel looks along.
void RenderViews (QuarnRenderState* state, const BakeOccluders& occluders, const uint8_t* vertices, int stride,
                  int first, int count, const ViewDraws* draws);

// Target 2's views as 8-bit RGBA, kBakeSize x kBakeSize pixels from the bottom row.
void ReadViews (QuarnRenderState* state, uint8_t* picture);

// Weighting of group q: every tile pixel of target 2 times its weight and four basis functions,
// into target 3.
void WeightViews (QuarnRenderState* state, int group);

// Sum pass into target (4 to 7) from the one before it.
void SumPass (QuarnRenderState* state, int target);

// Target 7's 32 x 32 texels of group q into columns 32 q .. 32 q + 31 of the read-back texture.
void KeepResult (QuarnRenderState* state, int group);

// The batch's four groups at once: row r, column 32 q + c holds coefficients 4q .. 4q + 3 of
// batch vertex 32 r + c.
void ReadResults (QuarnRenderState* state, float (*results)[kShGroups * kBakeTilesPerRow][4]);
