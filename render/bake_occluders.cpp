// The bake's occluders: an object's own triangles read back, sorted into small spatial chunks, and
// what one view draws of them and of the direction sphere.
#include "render/bake_occluders.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/gl_extensions.h"
#include "render/transforms.h"
#include "shaders/object_data.h"

namespace {

// Morton order of a point in the unit cube, 10 bits per axis.
uint32_t SpreadBits (uint32_t v)
{
    // Each step doubles the number of groups and moves them apart, until two zero bits lie between
    // neighbouring bits. For example 5 (binary 101) becomes 65, with bits 0 and 6 set. Bits above
    // the tenth are dropped first.
    v &= 0x3ff;
    v = (v | (v << 16)) & 0x030000ff;
    v = (v | (v << 8)) & 0x0300f00f;
    v = (v | (v << 4)) & 0x030c30c3;
    v = (v | (v << 2)) & 0x09249249;
    return v;
}

// Every surface's positions and triangles read back from its buffers, the triangles as indices
// into all the positions; false when one points past its surface's vertices.
bool ReadObjectTriangles (const QuarnObjectData& object, std::vector<float>* positions, std::vector<uint32_t>* triangles)
{
    positions->clear ();
    triangles->clear ();
    std::vector<uint8_t> vertexBytes;
    std::vector<uint16_t> surfaceIndices;
    for (int s = 0; s < object.surfaceCount; ++s) {
        const QuarnSurfaceData& surface = object.surfaces[s];
        if (surface.triangleCount <= 0)
            continue;
        // Indices count from 0 within each surface; adding the vertices gathered so far makes them
        // count through the whole object. After a first surface of 100 vertices, index 5 of the
        // second becomes 105.
        const uint32_t base = static_cast<uint32_t> (positions->size () / 3);
        vertexBytes.resize (static_cast<size_t> (surface.vertexCount) * surface.vertexStride);
        glExt.glBindBufferARB (GL_ARRAY_BUFFER_ARB, surface.vertexBuffer);
        glExt.glGetBufferSubDataARB (GL_ARRAY_BUFFER_ARB, 0, static_cast<GLsizeiptrARB> (vertexBytes.size ()),
                                     vertexBytes.data ());
        surfaceIndices.resize (static_cast<size_t> (surface.triangleCount) * 3);
        glExt.glBindBufferARB (GL_ELEMENT_ARRAY_BUFFER_ARB, surface.indexBuffer);
        glExt.glGetBufferSubDataARB (GL_ELEMENT_ARRAY_BUFFER_ARB, 0,
                                     static_cast<GLsizeiptrARB> (surfaceIndices.size () * sizeof (uint16_t)),
                                     surfaceIndices.data ());
        for (int v = 0; v < surface.vertexCount; ++v) {
            // The position is taken as the first three floats of each vertex; the rest of the
            // stride is skipped.
            const float* p = reinterpret_cast<const float*> (&vertexBytes[static_cast<size_t> (v) * surface.vertexStride]);
            positions->insert (positions->end (), p, p + 3);
        }
        for (uint16_t index : surfaceIndices) {
            if (index >= surface.vertexCount)
                return false;
            triangles->push_back (base + index);
        }
    }
    // Unbound because, while a buffer is bound, GL reads array and index pointers as offsets into
    // it.
    glExt.glBindBufferARB (GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    glExt.glBindBufferARB (GL_ARRAY_BUFFER_ARB, 0);
    return true;
}

// The triangles in the Morton order of their centroids within the points' bounding box: pairs of
// (code, triangle), sorted.
std::vector<std::pair<uint32_t, uint32_t>> MortonOrder (const std::vector<float>& points,
                                                        const std::vector<uint32_t>& triangles)
{
    const size_t triangleCount = triangles.size () / 3;
    float low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
    for (size_t i = 0; i < points.size (); i += 3)
        for (int a = 0; a < 3; ++a) {
            // The first point sets both ends of the box; starting from zero would stretch it to
            // the origin.
            low[a] = i == 0 ? points[a] : std::min (low[a], points[i + a]);
            high[a] = i == 0 ? points[a] : std::max (high[a], points[i + a]);
        }
    std::vector<std::pair<uint32_t, uint32_t>> order (triangleCount);
    for (size_t t = 0; t < triangleCount; ++t) {
        uint32_t code = 0;
        for (int a = 0; a < 3; ++a) {
            float centroid = 0;
            for (int k = 0; k < 3; ++k)
                centroid += points[triangles[3 * t + k] * 3 + a] / 3.0f;
            const float extent = high[a] - low[a];
            // On a flat axis, where the extent is 0, every centroid gets 0 instead of a division
            // by zero. The clamp catches rounding just past the box.
            const float unit = extent > 0 ? std::clamp ((centroid - low[a]) / extent, 0.0f, 1.0f) : 0.0f;
            // X takes bits 0, 3, 6 and so on, Y the bits after them and Z the next, so triangles
            // close in space tend to have close codes. Cells (1, 0, 0), (0, 1, 0) and (0, 0, 1)
            // give the codes 1, 2 and 4.
            code |= SpreadBits (static_cast<uint32_t> (unit * 1023.0f)) << a;
        }
        order[t] = {code, static_cast<uint32_t> (t)};
    }
    // Equal codes fall back to the triangle number, so the same mesh gives the same order each
    // time.
    std::sort (order.begin (), order.end ());
    return order;
}

// The chunk of the ordered triangles first .. last - 1: its indices, its bounding sphere and its
// distinct vertices, so that a view turns each of them once.
void AddChunk (const std::vector<float>& points, const std::vector<uint32_t>& triangles,
               const std::vector<std::pair<uint32_t, uint32_t>>& order, size_t first, size_t last,
               BakeOccluders* occluders)
{
    OccluderChunk chunk {};
    chunk.first = static_cast<int32_t> (occluders->indices.size ());
    // The box starts from a real corner of the first triangle, so the range must hold at least one
    // triangle.
    const float* start = &points[triangles[3 * order[first].second] * 3];
    float box[2][3] = {{start[0], start[1], start[2]}, {start[0], start[1], start[2]}};
    for (size_t t = first; t < last; ++t)
        for (int k = 0; k < 3; ++k) {
            const uint32_t index = triangles[3 * order[t].second + k];
            occluders->indices.push_back (index);
            for (int a = 0; a < 3; ++a) {
                const float value = points[index * 3 + a];
                box[0][a] = std::min (box[0][a], value);
                box[1][a] = std::max (box[1][a], value);
            }
        }
    chunk.count = static_cast<int32_t> (occluders->indices.size ()) - chunk.first;
    for (int a = 0; a < 3; ++a)
        chunk.centre[a] = 0.5f * (box[0][a] + box[1][a]);
    // The centre is the middle of the box, and the radius is measured to the farthest vertex,
    // which gives a tighter sphere than half the box's diagonal when no vertex sits in a box
    // corner.
    float radius = 0;
    for (int i = chunk.first; i < chunk.first + chunk.count; ++i) {
        const float* p = &points[occluders->indices[i] * 3];
        const float dx = p[0] - chunk.centre[0], dy = p[1] - chunk.centre[1], dz = p[2] - chunk.centre[2];
        radius = std::max (radius, std::sqrt (dx * dx + dy * dy + dz * dz));
    }
    // Made slightly larger so that rounding can't leave a vertex outside, and never zero, even
    // when all the vertices coincide.
    chunk.radius = radius * 1.001f + 1e-6f;
    chunk.firstCorner = static_cast<int32_t> (occluders->chunkVertices.size ());
    // Searches this chunk's own vertices only, so a vertex shared by two chunks is listed in both.
    // Triangles 10, 11, 12 and 12, 11, 13 give the vertices 10, 11, 12, 13 and the corners 0, 1,
    // 2, 2, 1, 3.
    for (int i = chunk.first; i < chunk.first + chunk.count; ++i) {
        const uint32_t index = occluders->indices[i];
        int corner = 0;
        while (chunk.firstCorner + corner < static_cast<int> (occluders->chunkVertices.size ()) &&
               occluders->chunkVertices[chunk.firstCorner + corner] != index)
            ++corner;
        if (chunk.firstCorner + corner == static_cast<int> (occluders->chunkVertices.size ())) {
            occluders->chunkVertices.push_back (index);
            const float* p = &points[index * 3];
            // Pushed together with the vertex, so both lists share one numbering. The size is the
            // largest absolute coordinate.
            occluders->vertexSizes.push_back (std::max ({std::fabs (p[0]), std::fabs (p[1]), std::fabs (p[2])}));
        }
        // Eight bits hold 256 distinct vertices per chunk. With up to three new ones per triangle,
        // 85 triangles (255 vertices) are sure to fit; keep that in mind when changing
        // kTrianglesPerChunk.
        occluders->corners.push_back (static_cast<uint8_t> (corner));
    }
    chunk.cornerCount = static_cast<int32_t> (occluders->chunkVertices.size ()) - chunk.firstCorner;
    occluders->chunks.push_back (chunk);
}

// A view sees up to its corner's angle off the axis and from the eye to the far plane; the
// angle gets a degree to spare for the rounding of the projection.
const double kViewReachCosine =
    std::cos (std::atan (std::sqrt (2.0) * std::tan (kBakeViewHalfAngle / kRadiansToDegrees)) + 1.0 / kRadiansToDegrees);
// The corner of a square view lies farther off the axis than its sides: with a half angle of 45
// degrees it would be atan (1.414), about 54.7 degrees, and 55.7 with the spare degree.
const double kViewReachAngle = std::acos (kViewReachCosine);

}  // namespace

// Reads the mesh back from GL, so a context must be current. The positions and triangles stay with
// the caller in their original order; only the occluders' indices are sorted.
bool BuildOccluders (const QuarnObjectData& object, BakeOccluders* occluders, std::vector<float>* positions,
                     std::vector<uint32_t>* triangles)
{
    // Fails before the occluders are touched.
    if (!ReadObjectTriangles (object, positions, triangles))
        return false;
    const std::vector<float>& points = *positions;
    const std::vector<std::pair<uint32_t, uint32_t>> order = MortonOrder (points, *triangles);
    const size_t triangleCount = triangles->size () / 3;
    occluders->indices.clear ();
    occluders->indices.reserve (triangles->size ());
    occluders->chunks.clear ();
    // The last chunk takes what is left: 150 triangles at 64 a chunk would make 64, 64 and 22.
    for (size_t first = 0; first < triangleCount; first += kTrianglesPerChunk)
        AddChunk (points, *triangles, order, first, std::min (triangleCount, first + kTrianglesPerChunk), occluders);

    // Holds the positions in the order they were read, so the sorted indices can be used with it
    // directly. The occluders own the buffer until ReleaseOccluders.
    glExt.glGenBuffersARB (1, &occluders->positionBuffer);
    glExt.glBindBufferARB (GL_ARRAY_BUFFER_ARB, occluders->positionBuffer);
    glExt.glBufferDataARB (GL_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB> (points.size () * sizeof (float)),
                           points.data (), GL_STATIC_DRAW_ARB);
    glExt.glBindBufferARB (GL_ARRAY_BUFFER_ARB, 0);
    return true;
}

void ReleaseOccluders (BakeOccluders* occluders)
{
    if (occluders->positionBuffer != 0)
        glExt.glDeleteBuffersARB (1, &occluders->positionBuffer);
    // With the name back at 0, a second release does nothing. The lists in memory are kept.
    occluders->positionBuffer = 0;
}

// The view's axis in the object's frame: the direction of (theta, phi), which the projection
// turns onto the view's -Z.
void ViewAxis (float theta, float phi, double axis[3])
{
    // Theta is measured from +Z and phi around Z from +X: theta 0 gives (0, 0, 1), a right angle
    // with phi 0 gives (1, 0, 0). The result has length 1, which ChunkInView relies on when it
    // reads dot products as distances.
    axis[0] = std::sin (static_cast<double> (theta)) * std::cos (static_cast<double> (phi));
    axis[1] = std::sin (static_cast<double> (theta)) * std::sin (static_cast<double> (phi));
    axis[2] = std::cos (static_cast<double> (theta));
}

// Tests the chunk's sphere against a cone round the whole square view, so it may keep a chunk that
// lies just beyond a side.
bool ChunkInView (const OccluderChunk& chunk, const float* eye, const double axis[3])
{
    const double d[3] = {chunk.centre[0] - static_cast<double> (eye[0]), chunk.centre[1] - static_cast<double> (eye[1]),
                         chunk.centre[2] - static_cast<double> (eye[2])};
    const double distance = std::sqrt (d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const double radius = chunk.radius;
    // With the eye inside the sphere the chunk may lie in any direction. Returning here also keeps
    // the divisions below from zero and the asin's argument under 1.
    if (distance <= radius)
        return true;
    const double along = d[0] * axis[0] + d[1] * axis[1] + d[2] * axis[2];
    // Drops spheres wholly behind the eye or wholly past the far plane, with a little slack for
    // rounding.
    if (along + radius < 0.0 || along - radius > kBakeViewFar * 1.001)
        return false;
    // The angle from the axis to the sphere's nearest edge. A sphere of radius 5 at distance 10,
    // centred 80 degrees off, covers 30 degrees to each side and so starts at 50. The clamp keeps
    // rounding from handing acos a value past 1.
    const double off = std::acos (std::clamp (along / distance, -1.0, 1.0)) - std::asin (radius / distance);
    return off <= kViewReachAngle;
}

void VisibleSphereQuads (const QuarnRadianceTransfer& transfer, const double axis[3], SphereQuads* quads)
{
    quads->count = 0;
    for (int r = 0; r < kSphereRings - 1; ++r)
        for (int c = 0; c < kSphereColumns - 1; ++c) {
            // Quads and vertices are numbered differently, as a row has one quad fewer than
            // vertices. With 5 columns, row 1 and column 2 give quad 6 but first vertex 7, and the
            // corners 7, 12, 13, 8.
            const int quad = r * (kSphereColumns - 1) + c;
            const float* centre = transfer.sphereQuadCentres[quad];
            // The dot product falls as the quad turns away from the axis; each quad has its own
            // limit.
            if (centre[0] * axis[0] + centre[1] * axis[1] + centre[2] * axis[2] < transfer.sphereQuadLimits[quad])
                continue;
            const int m = c + kSphereColumns * r;
            uint16_t* at = &quads->indices[quads->count];
            at[0] = static_cast<uint16_t> (m);
            at[1] = static_cast<uint16_t> (m + kSphereColumns);
            at[2] = static_cast<uint16_t> (m + kSphereColumns + 1);
            at[3] = static_cast<uint16_t> (m + 1);
            // Counts indices, not quads, so the next quad is written right after this one.
            quads->count += 4;
        }
}

// Every chunk that can reach the view and every sphere quad in sight: the whole view.
void WholeView (const QuarnRadianceTransfer& transfer, const BakeOccluders& occluders, SphereQuads* quads,
                const float* position, const double axis[3], ViewDraws* draws)
{
    // The chunks' indices are joined into one list, so a single draw can cover them.
    draws->occluders.clear ();
    for (const OccluderChunk& chunk : occluders.chunks)
        if (ChunkInView (chunk, position, axis))
            draws->occluders.insert (draws->occluders.end (), occluders.indices.begin () + chunk.first,
                                     occluders.indices.begin () + chunk.first + chunk.count);
    VisibleSphereQuads (transfer, axis, quads);
    // Copied out, so the caller can use the same quads again for the next view.
    draws->sphere.assign (quads->indices, quads->indices + quads->count);
}
