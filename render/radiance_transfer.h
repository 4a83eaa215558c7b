// Precomputed radiance transfer: the spherical-harmonic tables and buffers the bake uses
// (render/radiance_transfer_bake.h bakes the transfer vectors through render targets 2 to 7), and
// the per-frame projection of the lights onto the same basis.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/bake_cache.h"

struct QuarnRenderState;
struct QuarnScene;
struct QuarnObject;
struct QuarnSurfaceData;
struct QuarnError;

// Real spherical harmonics of bands 0 to 3: coefficient n = l (l + 1) + m.
constexpr int kShBands = 4;
constexpr int kShCoefficients = kShBands * kShBands;
constexpr int kShGroups = kShCoefficients / 4;      // four coefficients per texture, attribute and pass
constexpr int kFactorialCount = 33;

constexpr int kDirectionStrata = 64;                 // 64 x 64 jittered strata
constexpr int kDirectionSamples = kDirectionStrata * kDirectionStrata;

// Basis tables: texel (column c, row r) at the centre of its bin, phi = (c + 1/2) 2pi / 64 and
// theta = (r + 1/2) pi / 32.
constexpr int kBasisColumns = 64;
constexpr int kBasisRows = 32;
constexpr int kWeightTableSize = 32;

// The bake: one 32 x 32 view per vertex, 32 x 32 views side by side in render target 2.
constexpr int kBakeTile = 32;
constexpr int kBakeTilesPerRow = 32;
constexpr int kBakeBatch = kBakeTilesPerRow * kBakeTilesPerRow;  // vertices per batch
constexpr int kBakeSize = kBakeTile * kBakeTilesPerRow;          // 1024 pixels
constexpr float kBakeViewHalfAngle = 55.7f;          // degrees: a 111.4 degree square view along the normal
constexpr double kBakeViewNear = 0.00001;            // the views' near and far planes, scene units
constexpr double kBakeViewFar = 29.0;
constexpr int kBakeSumPasses = 4;

constexpr int kReductionGridSide = 33;               // vertices per side of the 32 x 32 tile grid
constexpr int kSphereRings = 33;                     // theta = r pi / 32
constexpr int kSphereColumns = 65;                   // phi = c 2pi / 64, the seam doubled
constexpr int kSphereQuads = (kSphereRings - 1) * (kSphereColumns - 1);

// A bake kept for the rest of the load, so that an object with the same geometry as one baked
// before is not baked again.
constexpr int kBakeMemoryEntries = 64;
struct QuarnBakeMemoryEntry {
    QuarnBakeKey key;
    size_t floatCount;                                // 16 per vertex
    float* floats;                                    // malloc'd; freed by ReleaseBakeTargets
};

// The radiance-transfer block of the engine record. Made by InitRadianceTransfer and never released.
struct QuarnRadianceTransfer {
    float directions[kDirectionSamples][2];           // (phi, theta) radians, sample 64 i + j
    float sampleVectors[kDirectionSamples][3];        // the same directions as unit vectors
    uint16_t sampleTexels[kDirectionSamples];         // basis texel of each sample: row x 64 + column
    float basis[kBasisRows][kBasisColumns][kShCoefficients];  // the basis tables in memory, 16 per texel
    uint32_t weightTexture;                           // 32 x 32 RGBA float: cosine and solid angle per tile pixel
    uint32_t basisTextures[kShGroups];                // 64 x 32 RGBA float: coefficients 4q .. 4q + 3
    uint32_t readBackTexture;                         // 128 x 32 RGBA float: group q's result at columns 32 q ..
    uint32_t gridVertexBuffer;                        // 33 x 33 x (x, y, u, v), 16 bytes each
    uint32_t gridIndexBuffer;                         // 32 x 32 quads, 16-bit
    uint32_t sphereVertexBuffer;                      // 33 x 65 x (position, direction code), 24 bytes each
    uint32_t sphereIndexBuffer;                       // 32 x 64 quads, 16-bit
    uint32_t weightingProgram;                        // ARB fragment programs of the reduction chain
    uint32_t sumPrograms[kBakeSumPasses];             // horizontal 8, horizontal 4, vertical 8, vertical 4
    // Each quad of the direction sphere as a cap that holds it: the unit direction of its centre
    // and the cosine of the largest angle between that direction and any view that can see a
    // point of the quad. A view whose axis is farther off draws nothing of it.
    float sphereQuadCentres[kSphereQuads][3];
    float sphereQuadLimits[kSphereQuads];
    QuarnBakeMemoryEntry bakeMemory[kBakeMemoryEntries];
    int32_t bakeMemoryCount;
    uint8_t bakeSkipped;                              // 1 where no picture is ever seen (a helper of the
                                                      // warm-up): transfer vectors stay as prepared,
                                                      // nothing is baked, kept or cached
};

// Associated Legendre polynomial P(l, m, x) for 0 <= m <= l, with the (-1)^m phase.
double LegendreP (int l, int m, double x);

// sqrt ((2l + 1) (l - m)! / (4 pi (l + m)!)).
double ShNormalisation (int l, int m);

// Real spherical harmonic Y(l, m) at the direction (sin t cos p, sin t sin p, cos t), |m| <= l.
double ShBasis (int l, int m, double theta, double phi);

// The block's in-memory tables: the direction strata and the basis tables. No OpenGL needed.
void FillRadianceTransferTables (QuarnRadianceTransfer* transfer);

// Fills the tables, then builds the textures, buffers and fragment programs of the block, with the
// main context current and render targets 2 to 7 made.
void InitRadianceTransfer (QuarnRenderState* state);

// The three 16-vectors (red, green, blue) of the scene's lights of this frame, projected onto the
// basis over the direction table.
void ComputeLightCoefficients (const QuarnRadianceTransfer* transfer, const QuarnScene* scene,
                               float coefficients[3][kShCoefficients]);

// The same in an object's frame: the transfer vectors are baked in the object's own coordinates,
// so the lights' directions are turned by the inverse of the rotation in the object's placement
// (its scene matrix, column-major, parent chain included; a scale in it does not count).
void ComputeObjectLightCoefficients (const QuarnRadianceTransfer* transfer, const QuarnScene* scene,
                                     const float placement[16], float coefficients[3][kShCoefficients]);

// Sets vertex environment parameters 10 to 21 from the current scene's lights (all zero without
// a scene or lights). Called every frame at the end of the scene set-up.
void ProjectLightsToSH (QuarnRenderState* state);

// Sets them again in the frame of one object (ComputeObjectLightCoefficients), before the object
// pass draws an object with radiance-transfer surfaces.
void ProjectLightsToObjectSH (QuarnRenderState* state, const float placement[16]);
