// The bake's occluders: an object's own triangles in small spatial chunks, and what one view draws
// of them and of the direction sphere.
#pragma once

#include <cstdint>
#include <vector>

#include "render/radiance_transfer.h"

struct QuarnObjectData;

// The object's own surfaces as the bake's occluders: their positions in one buffer and their
// triangles sorted into small spatial chunks, so that each view draws only the chunks that can
// reach it. A chunk wholly outside a view's frustum covers no pixel of it, and every occluder
// writes the same blue 0, so the views are the same as with every triangle of every surface drawn.
struct OccluderChunk {
    float centre[3];
    float radius;                                 // holds every vertex of its triangles
    int32_t first;                                // first index of its triangles in indices
    int32_t count;                                // indices
    int32_t firstCorner;                          // its distinct vertices: chunkVertices[firstCorner ..]
    int32_t cornerCount;
};

constexpr int kTrianglesPerChunk = 32;

struct BakeOccluders {
    uint32_t positionBuffer = 0;                  // float x, y, z per vertex of every surface
    std::vector<uint32_t> indices;                // three per triangle, chunk by chunk
    std::vector<OccluderChunk> chunks;
    std::vector<uint32_t> chunkVertices;          // each chunk's distinct vertices, chunk by chunk
    std::vector<uint8_t> corners;                 // per index, its vertex among the chunk's
    std::vector<float> vertexSizes;               // per chunk vertex, its largest absolute coordinate
};

// The sphere's quads that one view can see, as 16-bit indices into the sphere's vertices.
struct SphereQuads {
    uint16_t indices[kSphereQuads * 4];
    int count;
};

// What one view draws: the occluder triangles and the sphere quads, as indices.
struct ViewDraws {
    std::vector<uint32_t> occluders;              // into the occluder positions, three per triangle
    std::vector<uint16_t> sphere;                 // into the sphere's vertices, four per quad
};

// Reads every surface's positions and triangles back and builds the occluder buffer and chunks.
// positions and triangles also feed the bake's key. False when a triangle points past its
// surface's vertices.
bool BuildOccluders (const QuarnObjectData& object, BakeOccluders* occluders, std::vector<float>* positions,
                     std::vector<uint32_t>* triangles);
void ReleaseOccluders (BakeOccluders* occluders);

// The view's axis in the object's frame: the direction of (theta, phi), which the projection
// turns onto the view's -Z.
void ViewAxis (float theta, float phi, double axis[3]);

// False when nothing of the chunk can reach the view from eye along axis.
bool ChunkInView (const OccluderChunk& chunk, const float* eye, const double axis[3]);

// The sphere's quads a view along axis can see.
void VisibleSphereQuads (const QuarnRadianceTransfer& transfer, const double axis[3], SphereQuads* quads);

// Every chunk that can reach the view and every sphere quad in sight: the whole view.
void WholeView (const QuarnRadianceTransfer& transfer, const BakeOccluders& occluders, SphereQuads* quads,
                const float* position, const double axis[3], ViewDraws* draws);
