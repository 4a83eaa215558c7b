// The radiance-transfer bake: per vertex a wide view of its own object, integrated against the
// basis, into the surface's transfer vectors; the bakes kept for the load and on disk.
#pragma once

struct QuarnRenderState;
struct QuarnObject;
struct QuarnSurfaceData;
struct QuarnError;

// Polar angle and azimuth of a vertex normal as the bake turns its view: the azimuth is 0 for a
// normal along +Z or -Z, or with no xy part at all.
void NormalAngles (const float normal[3], float* theta, float* phi);

// How the bake sums its views: settled on the CPU, with only the pixels in doubt drawn by the
// driver (what loading uses), or every view drawn whole and summed by the chain of passes.
enum class QuarnBakeWay { kSettledOnCpu, kEveryViewDrawn };

// Fills the transfer vectors of one radiance-transfer surface of the object inside its vertex
// buffer: every vertex sees the object's own surfaces (both sides occlude) in a 111.4 degree view
// along its normal. Vertices with the same position and normal are baked once. The vectors come
// from an earlier bake of the same inputs when there is one: kept from this load, or from the
// bake cache on disk (base/bake_cache.h), keyed by the bake's parameters, the driver, the
// surface's positions and normals and every occluder; a fresh bake is written to both. Four
// loading steps per batch of 1024 vertices and one more batch, whichever way. Returns with the
// main context current. A surface the bake cannot serve (no render targets, vertices without room)
// fails with a message naming the object and the surface. With bakeSkipped set, the vectors stay
// as they are.
bool BakeRadianceTransfer (QuarnRenderState* state, const QuarnObject* object, QuarnSurfaceData* surface,
                           QuarnError* error);

// The transfer vectors of one surface (16 floats per vertex, in vertex order) baked the given
// way, without the bakes kept or cached; for comparing the ways. Returns with the main context current.
bool BakeTransferVectors (QuarnRenderState* state, const QuarnObject* object, const QuarnSurfaceData* surface,
                          QuarnBakeWay way, float* coefficients, QuarnError* error);

// Gives back the bake's render targets (2 to 7, about 27 MiB) and the bakes kept for the load,
// once loading is done. A later bake makes the targets again.
void ReleaseBakeTargets (QuarnRenderState* state);

// Forgets the bakes kept for the load (ReleaseBakeTargets does it too).
void ForgetBakes (QuarnRenderState* state);
