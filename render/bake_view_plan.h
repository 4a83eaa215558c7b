// Views settled on the CPU: which pixels of a bake view its occluders surely cover or leave open,
// the direction code of every open one, and what is left for the driver to draw.
#pragma once

#include <bitset>
#include <cstdint>
#include <vector>

#include "render/bake_occluders.h"
#include "render/radiance_transfer.h"

struct QuarnRenderState;

// ---- Views settled on the CPU ----------------------------------------------------------------
//
// Most pixels of a view are settled without the driver: a pixel whose centre lies well inside an
// occluder triangle is covered, one that no occluder comes near is open, and the direction code
// of an open pixel is the sphere's colour interpolated at the point its ray meets the sphere
// (what perspective-correct interpolation gives), which rounds to one 8-bit value far from the
// rounding edge. Only the pixels left in doubt are drawn by the driver, with every triangle and
// quad that may reach them, and read back: those pixels come out exactly as in a view drawn
// whole, and the others are the same up to the summing order.

constexpr uint8_t kPixelOpen = 0;
constexpr uint8_t kPixelCovered = 1;
constexpr uint8_t kPixelAsk = 2;                 // the driver's pixel decides
constexpr uint16_t kCodeAsk = 0xffff;
constexpr int kTilePixels = kBakeTile * kBakeTile;

// The sphere as the views draw it: per quad its two triangles as the driver splits a quad, each
// with the three corner products that give a ray's barycentric weights, and the corners' codes.
struct SphereTriangle {
    double cross[3][3];                           // corner i's weight is ray . cross[i]
    double code[3][2];                            // red and green at the corners
    bool drawn;                                   // false for the zero-area triangles at the poles
};

// Quarter cells: a ray's cell and whether it runs within a quarter cell of a side follow from
// which quarter of a column (of azimuth) and of a ring (of polar angle) it lies in.
constexpr int kQuarterColumns = 4 * (kSphereColumns - 1);
constexpr int kQuarterRings = 4 * (kSphereRings - 1);

struct BakeSphere {
    SphereTriangle triangles[kSphereQuads][2];
    double columnSides[kQuarterColumns + 1][2];   // cos and sin of each quarter column's first azimuth
    double ringSides[kQuarterRings + 1][2];       // cos and sin of each quarter ring's first polar angle
};

struct ViewPlan {
    uint8_t pixels[kTilePixels];                  // kPixelOpen, kPixelCovered or kPixelAsk
    uint16_t codes[kTilePixels];                  // basis texel (row 64 + column), or kCodeAsk
    std::vector<uint32_t> candidates;             // scratch: triangle starts in the occluder indices
    std::vector<uint8_t> boxes;                   // scratch: their pixel boxes, x0 y0 x1 y1
    std::bitset<kSphereQuads> quads;              // scratch: sphere quads the driver draws
};

// The direction sphere as the views draw it, from its vertex buffer.
void BuildBakeSphere (QuarnRenderState* state, BakeSphere* sphere);

// The rotation the view's projection applies (LoadViewProjection), row-major: eye = R (x - p).
void ViewRotation (float theta, float phi, double rotation[3][3]);

// Basis texel of an 8-bit code, as the weighting's nearest lookup picks it.
int CodeTexel (int red, int green);

// Settles the occluders of a view from eye (turned by rotation, looking along axis) and lists the
// triangles the driver must draw.
void PlanOccluders (const BakeOccluders& occluders, const std::vector<float>& positions, const float* eye,
                    const double rotation[3][3], const double axis[3], ViewPlan* plan, ViewDraws* draws);

// Settles the direction codes of the view's pixels that are not covered, and lists the sphere
// quads the driver must draw for the rest.
void PlanCodes (const BakeSphere& sphere, const double rotation[3][3], ViewPlan* plan, ViewDraws* draws);

// The sum of one view settled on the CPU: every open pixel's tile weight times the basis texel
// of its code, as the weighting pass and the summing chain would add them. picture is the view
// target read back (kBakeSize x kBakeSize RGBA), for the pixels in doubt; tile is the view's.
void SumView (const QuarnRadianceTransfer& transfer, const ViewPlan& plan, const float (*weights)[kBakeTile][4],
              const uint8_t* picture, int tile, float* coefficients);
