// The radiance-transfer bake: per vertex a wide view of its own object in render target 2, then a
// chain of summing passes through targets 3 to 7 that integrates the views against the basis.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <atomic>
#include <bitset>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unordered_map>
#include <vector>

#include "assets/scene.h"
#include "base/bake_cache.h"
#include "base/gl_extensions.h"
#include "base/loading.h"
#include "base/status.h"
#include "render/gl_state.h"
#include "render/object_prepare.h"
#include "render/radiance_transfer.h"
#include "render/render_scene.h"
#include "render/render_state.h"
#include "render/render_target.h"
#include "render/transforms.h"
#include "shaders/object_data.h"

namespace {

constexpr float kPolarEpsilon = 0.00001f;        // radians: a normal this close to +Z or -Z has azimuth 0
constexpr double kViewNear = 0.00001;
constexpr double kViewFar = 29.0;

constexpr int kViewTarget = 2;
constexpr int kWeightTarget = 3;
constexpr int kResultTarget = 7;

const void* At (int offset)
{
    return reinterpret_cast<const void*> (static_cast<uintptr_t> (offset));
}

// The bake's passes draw in state of their own: what a context fresh from the driver has, as far
// as their draws read it (the engine's hints, culling, front faces and the textures and programs of
// the scene passes set aside), inside the target's saved state.
QuarnTargetPass BeginBakePass (QuarnRenderState* state, int target)
{
    const QuarnTargetPass pass = BeginRenderTarget (state, target);
    ResetTextureUnits (state);
    for (GLenum cap : {GLenum (GL_BLEND), GLenum (GL_ALPHA_TEST), GLenum (GL_STENCIL_TEST), GLenum (GL_SCISSOR_TEST),
                       GLenum (GL_FOG), GLenum (GL_DEPTH_TEST), GLenum (GL_LIGHTING), GLenum (GL_CULL_FACE),
                       GLenum (GL_VERTEX_PROGRAM_ARB), GLenum (GL_FRAGMENT_PROGRAM_ARB)})
        glDisable (cap);
    for (GLenum hint : {GLenum (GL_PERSPECTIVE_CORRECTION_HINT), GLenum (GL_TEXTURE_COMPRESSION_HINT_ARB),
                        GLenum (GL_GENERATE_MIPMAP_HINT_SGIS)})
        glHint (hint, GL_DONT_CARE);
    glFrontFace (GL_CCW);
    glColorMask (GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask (GL_TRUE);
    glExt.glActiveTextureARB (GL_TEXTURE0_ARB);
    glExt.glClientActiveTextureARB (GL_TEXTURE0_ARB);
    return pass;
}

// Projection of vertex v's view: along the normal from the position, or from the origin for the
// direction sphere (translate = false).
void LoadViewProjection (const float* position, float theta, float phi, bool translate)
{
    const double e = kViewNear * std::tan (kBakeViewHalfAngle / kRadiansToDegrees);
    glMatrixMode (GL_PROJECTION);
    glLoadIdentity ();
    glFrustum (-e, e, -e, e, kViewNear, kViewFar);
    glRotatef (180.0f, 0.0f, 1.0f, 0.0f);
    glRotatef (-theta * kRadiansToDegrees, 0.0f, 1.0f, 0.0f);
    glRotatef (-phi * kRadiansToDegrees, 0.0f, 0.0f, 1.0f);
    if (translate)
        glTranslatef (-position[0], -position[1], -position[2]);
    glMatrixMode (GL_MODELVIEW);
}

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

// Morton order of a point in the unit cube, 10 bits per axis.
uint32_t SpreadBits (uint32_t v)
{
    v &= 0x3ff;
    v = (v | (v << 16)) & 0x030000ff;
    v = (v | (v << 8)) & 0x0300f00f;
    v = (v | (v << 4)) & 0x030c30c3;
    v = (v | (v << 2)) & 0x09249249;
    return v;
}

// Reads every surface's positions and triangles back and builds the occluder buffer and chunks.
// positions and triangles also feed the bake's key.
bool BuildOccluders (const QuarnObjectData& object, BakeOccluders* occluders, std::vector<float>* positions,
                     std::vector<uint32_t>* triangles)
{
    positions->clear ();
    triangles->clear ();
    std::vector<uint8_t> vertexBytes;
    std::vector<uint16_t> surfaceIndices;
    for (int s = 0; s < object.surfaceCount; ++s) {
        const QuarnSurfaceData& surface = object.surfaces[s];
        if (surface.triangleCount <= 0)
            continue;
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
            const float* p = reinterpret_cast<const float*> (&vertexBytes[static_cast<size_t> (v) * surface.vertexStride]);
            positions->insert (positions->end (), p, p + 3);
        }
        for (uint16_t index : surfaceIndices) {
            if (index >= surface.vertexCount)
                return false;
            triangles->push_back (base + index);
        }
    }
    glExt.glBindBufferARB (GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    glExt.glBindBufferARB (GL_ARRAY_BUFFER_ARB, 0);

    // Triangles in the Morton order of their centroids, then cut into chunks.
    const std::vector<float>& points = *positions;
    const size_t triangleCount = triangles->size () / 3;
    float low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
    for (size_t i = 0; i < points.size (); i += 3)
        for (int a = 0; a < 3; ++a) {
            low[a] = i == 0 ? points[a] : std::min (low[a], points[i + a]);
            high[a] = i == 0 ? points[a] : std::max (high[a], points[i + a]);
        }
    std::vector<std::pair<uint32_t, uint32_t>> order (triangleCount);
    for (size_t t = 0; t < triangleCount; ++t) {
        uint32_t code = 0;
        for (int a = 0; a < 3; ++a) {
            float centroid = 0;
            for (int k = 0; k < 3; ++k)
                centroid += points[(*triangles)[3 * t + k] * 3 + a] / 3.0f;
            const float extent = high[a] - low[a];
            const float unit = extent > 0 ? std::clamp ((centroid - low[a]) / extent, 0.0f, 1.0f) : 0.0f;
            code |= SpreadBits (static_cast<uint32_t> (unit * 1023.0f)) << a;
        }
        order[t] = {code, static_cast<uint32_t> (t)};
    }
    std::sort (order.begin (), order.end ());

    occluders->indices.clear ();
    occluders->indices.reserve (triangles->size ());
    occluders->chunks.clear ();
    for (size_t first = 0; first < triangleCount; first += kTrianglesPerChunk) {
        const size_t last = std::min (triangleCount, first + kTrianglesPerChunk);
        OccluderChunk chunk {};
        chunk.first = static_cast<int32_t> (occluders->indices.size ());
        const float* start = &points[(*triangles)[3 * order[first].second] * 3];
        float box[2][3] = {{start[0], start[1], start[2]}, {start[0], start[1], start[2]}};
        for (size_t t = first; t < last; ++t)
            for (int k = 0; k < 3; ++k) {
                const uint32_t index = (*triangles)[3 * order[t].second + k];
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
        float radius = 0;
        for (int i = chunk.first; i < chunk.first + chunk.count; ++i) {
            const float* p = &points[occluders->indices[i] * 3];
            const float dx = p[0] - chunk.centre[0], dy = p[1] - chunk.centre[1], dz = p[2] - chunk.centre[2];
            radius = std::max (radius, std::sqrt (dx * dx + dy * dy + dz * dz));
        }
        chunk.radius = radius * 1.001f + 1e-6f;
        // The chunk's distinct vertices, so that a view turns each of them once.
        chunk.firstCorner = static_cast<int32_t> (occluders->chunkVertices.size ());
        for (int i = chunk.first; i < chunk.first + chunk.count; ++i) {
            const uint32_t index = occluders->indices[i];
            int corner = 0;
            while (chunk.firstCorner + corner < static_cast<int> (occluders->chunkVertices.size ()) &&
                   occluders->chunkVertices[chunk.firstCorner + corner] != index)
                ++corner;
            if (chunk.firstCorner + corner == static_cast<int> (occluders->chunkVertices.size ())) {
                occluders->chunkVertices.push_back (index);
                const float* p = &points[index * 3];
                occluders->vertexSizes.push_back (std::max ({std::fabs (p[0]), std::fabs (p[1]), std::fabs (p[2])}));
            }
            occluders->corners.push_back (static_cast<uint8_t> (corner));
        }
        chunk.cornerCount = static_cast<int32_t> (occluders->chunkVertices.size ()) - chunk.firstCorner;
        occluders->chunks.push_back (chunk);
    }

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
    occluders->positionBuffer = 0;
}

// The view's axis in the object's frame: the direction of (theta, phi), which the projection
// turns onto the view's -Z.
void ViewAxis (float theta, float phi, double axis[3])
{
    axis[0] = std::sin (static_cast<double> (theta)) * std::cos (static_cast<double> (phi));
    axis[1] = std::sin (static_cast<double> (theta)) * std::sin (static_cast<double> (phi));
    axis[2] = std::cos (static_cast<double> (theta));
}

// A view sees up to its corner's angle off the axis and from the eye to the far plane; the
// angle gets a degree to spare for the rounding of the projection.
const double kViewReachCosine =
    std::cos (std::atan (std::sqrt (2.0) * std::tan (kBakeViewHalfAngle / kRadiansToDegrees)) + 1.0 / kRadiansToDegrees);
const double kViewReachAngle = std::acos (kViewReachCosine);

bool ChunkInView (const OccluderChunk& chunk, const float* eye, const double axis[3])
{
    const double d[3] = {chunk.centre[0] - static_cast<double> (eye[0]), chunk.centre[1] - static_cast<double> (eye[1]),
                         chunk.centre[2] - static_cast<double> (eye[2])};
    const double distance = std::sqrt (d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const double radius = chunk.radius;
    if (distance <= radius)
        return true;
    const double along = d[0] * axis[0] + d[1] * axis[1] + d[2] * axis[2];
    if (along + radius < 0.0 || along - radius > kViewFar * 1.001)
        return false;
    const double off = std::acos (std::clamp (along / distance, -1.0, 1.0)) - std::asin (radius / distance);
    return off <= kViewReachAngle;
}

void VisibleSphereQuads (const QuarnRadianceTransfer& transfer, const double axis[3], SphereQuads* quads)
{
    quads->count = 0;
    for (int r = 0; r < kSphereRings - 1; ++r)
        for (int c = 0; c < kSphereColumns - 1; ++c) {
            const int quad = r * (kSphereColumns - 1) + c;
            const float* centre = transfer.sphereQuadCentres[quad];
            if (centre[0] * axis[0] + centre[1] * axis[1] + centre[2] * axis[2] < transfer.sphereQuadLimits[quad])
                continue;
            const int m = c + kSphereColumns * r;
            uint16_t* at = &quads->indices[quads->count];
            at[0] = static_cast<uint16_t> (m);
            at[1] = static_cast<uint16_t> (m + kSphereColumns);
            at[2] = static_cast<uint16_t> (m + kSphereColumns + 1);
            at[3] = static_cast<uint16_t> (m + 1);
            quads->count += 4;
        }
}

// What one view draws: the occluder triangles and the sphere quads, as indices.
struct ViewDraws {
    std::vector<uint32_t> occluders;              // into the occluder positions, three per triangle
    std::vector<uint16_t> sphere;                 // into the sphere's vertices, four per quad
};

// Every chunk that can reach the view and every sphere quad in sight: the whole view.
void WholeView (const QuarnRadianceTransfer& transfer, const BakeOccluders& occluders, SphereQuads* quads,
                const float* position, const double axis[3], ViewDraws* draws)
{
    draws->occluders.clear ();
    for (const OccluderChunk& chunk : occluders.chunks)
        if (ChunkInView (chunk, position, axis))
            draws->occluders.insert (draws->occluders.end (), occluders.indices.begin () + chunk.first,
                                     occluders.indices.begin () + chunk.first + chunk.count);
    VisibleSphereQuads (transfer, axis, quads);
    draws->sphere.assign (quads->indices, quads->indices + quads->count);
}

// View v of a batch: its tile of the view target, and the projection of the vertex at `vertex`
// (position, then normal) — from the vertex for its occluders, from the origin for the sphere.
void LoadViewTile (const uint8_t* vertex, int v, bool translate)
{
    const float* p = reinterpret_cast<const float*> (vertex);
    float theta = 0.0f, phi = 0.0f;
    NormalAngles (p + 3, &theta, &phi);
    glViewport ((v % kBakeTilesPerRow) * kBakeTile, (v / kBakeTilesPerRow) * kBakeTile, kBakeTile, kBakeTile);
    LoadViewProjection (p, theta, phi, translate);
}

// The views of vertices first .. first + count - 1 that have something to draw (positions and
// normals from the working copy), tile v at ((v mod 32) 32, (v div 32) 32) of target 2: blue 0
// where the object covers the view, red and green the code of the direction each pixel looks
// along. A vertex keeps its tile whatever else is drawn: the same triangle lands on other
// subpixels in another tile.
void RenderViews (QuarnRenderState* state, const BakeOccluders& occluders, const uint8_t* vertices, int stride,
                  int first, int count, const ViewDraws* draws)
{
    const QuarnRadianceTransfer& transfer = state->radianceTransfer;
    const QuarnTargetPass pass = BeginBakePass (state, kViewTarget);
    glClearColor (0.0f, 0.0f, 1.0f, 1.0f);
    glClearDepth (1.0);
    glClear (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Depth testing and culling stay off: both sides of the object occlude.
    glMatrixMode (GL_MODELVIEW);
    glLoadIdentity ();
    glEnableClientState (GL_VERTEX_ARRAY);
    glExt.glBindBufferARB (GL_ELEMENT_ARRAY_BUFFER_ARB, 0);  // both draws take their indices from memory

    // Occluders write only blue and the sphere only red and green, and each view stays inside its
    // own tile: all occluders of the batch first, then all sphere quads, give the same pixels as
    // the two drawn view by view, with the state changed twice instead of at every view.
    glColorMask (GL_FALSE, GL_FALSE, GL_TRUE, GL_FALSE);
    glColor3f (0.0f, 0.0f, 0.0f);
    glExt.glBindBufferARB (GL_ARRAY_BUFFER_ARB, occluders.positionBuffer);
    glVertexPointer (3, GL_FLOAT, 12, At (0));
    for (int v = 0; v < count; ++v) {
        const ViewDraws& view = draws[v];
        if (view.occluders.empty ())
            continue;
        LoadViewTile (vertices + static_cast<size_t> (first + v) * stride, v, true);
        glDrawElements (GL_TRIANGLES, static_cast<GLsizei> (view.occluders.size ()), GL_UNSIGNED_INT,
                        view.occluders.data ());
    }
    glColorMask (GL_TRUE, GL_TRUE, GL_FALSE, GL_FALSE);
    glEnableClientState (GL_COLOR_ARRAY);
    glExt.glBindBufferARB (GL_ARRAY_BUFFER_ARB, transfer.sphereVertexBuffer);
    glVertexPointer (3, GL_FLOAT, 24, At (0));
    glColorPointer (3, GL_FLOAT, 24, At (12));
    for (int v = 0; v < count; ++v) {
        const ViewDraws& view = draws[v];
        if (view.sphere.empty ())
            continue;
        LoadViewTile (vertices + static_cast<size_t> (first + v) * stride, v, false);
        glDrawElements (GL_QUADS, static_cast<GLsizei> (view.sphere.size ()), GL_UNSIGNED_SHORT, view.sphere.data ());
    }
    glDisableClientState (GL_COLOR_ARRAY);

    glDisableClientState (GL_VERTEX_ARRAY);
    glExt.glBindBufferARB (GL_ARRAY_BUFFER_ARB, 0);
    EndRenderTarget (pass);
}

// Target 2's views as 8-bit RGBA, kBakeSize x kBakeSize pixels from the bottom row.
void ReadViews (QuarnRenderState* state, uint8_t* picture)
{
    const QuarnTargetPass pass = BeginRenderTarget (state, kViewTarget);
    glPixelStorei (GL_PACK_ALIGNMENT, 4);
    glPixelStorei (GL_PACK_ROW_LENGTH, 0);
    glPixelStorei (GL_PACK_SKIP_ROWS, 0);
    glPixelStorei (GL_PACK_SKIP_PIXELS, 0);
    glReadPixels (0, 0, kBakeSize, kBakeSize, GL_RGBA, GL_UNSIGNED_BYTE, picture);
    EndRenderTarget (pass);
}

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
constexpr double kEdgeMargin = 0.01;             // pixels: how far the driver's edges may lie from ours
constexpr double kCodeRounding = 0.01;           // 8-bit steps: how far its colour may lie from ours (seen: 0.002)
constexpr double kBarycentricMargin = 0.02;      // how near a sphere triangle's edge a ray is in doubt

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

void BuildBakeSphere (QuarnRenderState* state, BakeSphere* sphere)
{
    const QuarnRadianceTransfer& transfer = state->radianceTransfer;
    std::vector<float> vertices (static_cast<size_t> (kSphereRings) * kSphereColumns * 6);
    glExt.glBindBufferARB (GL_ARRAY_BUFFER_ARB, transfer.sphereVertexBuffer);
    glExt.glGetBufferSubDataARB (GL_ARRAY_BUFFER_ARB, 0, static_cast<GLsizeiptrARB> (vertices.size () * sizeof (float)),
                                 vertices.data ());
    glExt.glBindBufferARB (GL_ARRAY_BUFFER_ARB, 0);
    auto make = [&] (SphereTriangle* triangle, int a, int b, int c) {
        const int corners[3] = {a, b, c};
        double p[3][3];
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k)
                p[i][k] = vertices[static_cast<size_t> (corners[i]) * 6 + k];
        for (int i = 0; i < 3; ++i) {
            const double* u = p[(i + 1) % 3];
            const double* w = p[(i + 2) % 3];
            triangle->cross[i][0] = u[1] * w[2] - u[2] * w[1];
            triangle->cross[i][1] = u[2] * w[0] - u[0] * w[2];
            triangle->cross[i][2] = u[0] * w[1] - u[1] * w[0];
            triangle->code[i][0] = vertices[static_cast<size_t> (corners[i]) * 6 + 3];
            triangle->code[i][1] = vertices[static_cast<size_t> (corners[i]) * 6 + 4];
        }
        const double volume = p[0][0] * triangle->cross[0][0] + p[0][1] * triangle->cross[0][1] +
                              p[0][2] * triangle->cross[0][2];
        triangle->drawn = std::fabs (volume) > 1e-9;
        if (volume < 0)
            for (auto& row : triangle->cross)
                for (double& value : row)
                    value = -value;
    };
    for (int r = 0; r < kSphereRings - 1; ++r)
        for (int c = 0; c < kSphereColumns - 1; ++c) {
            const int m = c + kSphereColumns * r;
            const int quad = r * (kSphereColumns - 1) + c;
            // A quad a b c d is drawn as the triangles a b d and b c d.
            make (&sphere->triangles[quad][0], m, m + kSphereColumns, m + 1);
            make (&sphere->triangles[quad][1], m + kSphereColumns, m + kSphereColumns + 1, m + 1);
        }
    const double pi = 3.14159265358979323846;
    for (int k = 0; k <= kQuarterColumns; ++k) {
        const double angle = 2.0 * pi * k / kQuarterColumns;
        sphere->columnSides[k][0] = std::cos (angle);
        sphere->columnSides[k][1] = std::sin (angle);
    }
    for (int k = 0; k <= kQuarterRings; ++k) {
        const double angle = pi * k / kQuarterRings;
        sphere->ringSides[k][0] = std::cos (angle);
        sphere->ringSides[k][1] = std::sin (angle);
    }
}

// The quarter column the ray's azimuth lies in, stepped from the last pixel's (a pixel's
// neighbour mostly lies in the same or the next one).
int QuarterColumn (const BakeSphere& sphere, const double* ray, int from)
{
    if (ray[0] == 0.0 && ray[1] == 0.0)
        return 0;  // straight up or down: azimuth 0
    auto past = [&] (int k) {  // the ray lies at or after side k, within half a turn
        return ray[1] * sphere.columnSides[k][0] - ray[0] * sphere.columnSides[k][1] >= 0.0;
    };
    int q = from;
    for (int step = 0; step < kQuarterColumns; ++step) {
        if (!past (q))
            q = (q + kQuarterColumns - 1) % kQuarterColumns;
        else if (past (q + 1))
            q = (q + 1) % kQuarterColumns;
        else
            break;
    }
    return q;
}

// The quarter ring the ray's polar angle lies in, stepped from the last pixel's.
int QuarterRing (const BakeSphere& sphere, const double* ray, double offAxis, int from)
{
    auto past = [&] (int k) { return offAxis * sphere.ringSides[k][0] - ray[2] * sphere.ringSides[k][1] >= 0.0; };
    int q = from;
    while (q + 1 < kQuarterRings && past (q + 1))
        ++q;
    while (q > 0 && !past (q))
        --q;
    return q;
}

// The rotation the view's projection applies (LoadViewProjection), row-major: eye = R (x - p).
void ViewRotation (float theta, float phi, double rotation[3][3])
{
    const double toRadians = 3.14159265358979323846 / 180.0;
    const double a = static_cast<double> (-theta * kRadiansToDegrees) * toRadians;
    const double b = static_cast<double> (-phi * kRadiansToDegrees) * toRadians;
    const double ca = std::cos (a), sa = std::sin (a), cb = std::cos (b), sb = std::sin (b);
    // Ry (180) Ry (a) Rz (b).
    const double ry[3][3] = {{-ca, 0, -sa}, {0, 1, 0}, {sa, 0, -ca}};
    const double rz[3][3] = {{cb, -sb, 0}, {sb, cb, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            rotation[i][j] = ry[i][0] * rz[0][j] + ry[i][1] * rz[1][j] + ry[i][2] * rz[2][j];
}

// Basis texel of an 8-bit code, as the weighting's nearest lookup picks it.
int CodeTexel (int red, int green)
{
    return std::min (kBasisRows - 1, green * kBasisRows / 255) * kBasisColumns +
           std::min (kBasisColumns - 1, red * kBasisColumns / 255);
}

// The texels an interpolated code may round to; false when there are two.
bool SettledTexel (double red, double green, int* texel)
{
    int reds[2], greens[2], redCount = 0, greenCount = 0;
    auto candidates = [] (double value, int* out, int* count) {
        const double scaled = std::clamp (value, 0.0, 1.0) * 255.0;
        const double low = std::floor (scaled);
        if (scaled - low > 0.5 - kCodeRounding && scaled - low < 0.5 + kCodeRounding && low < 255) {
            out[(*count)++] = static_cast<int> (low);
            out[(*count)++] = static_cast<int> (low) + 1;
        } else
            out[(*count)++] = static_cast<int> (std::lround (scaled));
    };
    candidates (red, reds, &redCount);
    candidates (green, greens, &greenCount);
    *texel = CodeTexel (reds[0], greens[0]);
    for (int i = 0; i < redCount; ++i)
        for (int j = 0; j < greenCount; ++j)
            if (CodeTexel (reds[i], greens[j]) != *texel)
                return false;
    return true;
}

// How far the driver's clipped corners of a triangle may lie from the true ones, per unit of
// the coordinates' size (several float steps of the projection and of the clipping), and how
// many times that a triangle keeps from the eye for its pixels to be settled one by one.
constexpr double kNearTriangleError = 1e-6;
constexpr double kNearTriangleReach = 100.0;
constexpr double kConeMargin = 0.005;            // of a ray's length: about 0.05 pixels of snapping

double Dot (const double* a, const double* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void Cross (const double* a, const double* b, double* out)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// The distance from the eye (the origin) to the nearest point of the triangle.
double DistanceFromEye (const double (*corner)[3])
{
    const double* a = corner[0];
    const double* b = corner[1];
    const double* c = corner[2];
    double ab[3], ac[3], ap[3], bp[3], cp[3], point[3];
    for (int k = 0; k < 3; ++k) {
        ab[k] = b[k] - a[k];
        ac[k] = c[k] - a[k];
        ap[k] = -a[k];
        bp[k] = -b[k];
        cp[k] = -c[k];
    }
    auto at = [&] (const double* from, const double* along, double s) {
        for (int k = 0; k < 3; ++k)
            point[k] = from[k] + s * along[k];
        return std::sqrt (Dot (point, point));
    };
    const double d1 = Dot (ab, ap), d2 = Dot (ac, ap);
    if (d1 <= 0 && d2 <= 0)
        return std::sqrt (Dot (a, a));
    const double d3 = Dot (ab, bp), d4 = Dot (ac, bp);
    if (d3 >= 0 && d4 <= d3)
        return std::sqrt (Dot (b, b));
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return at (a, ab, d1 / (d1 - d3));
    const double d5 = Dot (ab, cp), d6 = Dot (ac, cp);
    if (d6 >= 0 && d5 <= d6)
        return std::sqrt (Dot (c, c));
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return at (a, ac, d2 / (d2 - d6));
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0) {
        double bc[3];
        for (int k = 0; k < 3; ++k)
            bc[k] = c[k] - b[k];
        return at (b, bc, (d4 - d3) / ((d4 - d3) + (d5 - d6)));
    }
    const double denominator = 1.0 / (va + vb + vc);
    const double v = vb * denominator, w = vc * denominator;
    for (int k = 0; k < 3; ++k)
        point[k] = a[k] + ab[k] * v + ac[k] * w;
    return std::sqrt (Dot (point, point));
}

// Pixels x0 .. x1, y0 .. y1 of a triangle that crosses the eye's plane at reach from the eye:
// a pixel whose ray from the eye passes outside an edge plane (through the eye and an edge) by
// more than the error seen from reach away cannot be reached; one inside all three by the
// error of the edge planes themselves, meeting the triangle beyond the near plane, is covered,
// unless the triangle reaches the far plane (where the driver may clip or not).
void SettleAcrossTheEye (const double (*corner)[3], double error, double reach, double slack, bool beyond, int x0,
                         int y0, int x1, int y1, uint8_t* pixels, uint8_t* maybe)
{
    const double spread = std::tan (kBakeViewHalfAngle / kRadiansToDegrees);
    double edges[3][3], lengths[3], shifts[3];
    for (int i = 0; i < 3; ++i) {
        Cross (corner[(i + 1) % 3], corner[(i + 2) % 3], edges[i]);
        lengths[i] = std::sqrt (Dot (edges[i], edges[i]));
        shifts[i] = 2.0 * error * (std::sqrt (Dot (corner[(i + 1) % 3], corner[(i + 1) % 3])) +
                                   std::sqrt (Dot (corner[(i + 2) % 3], corner[(i + 2) % 3])) + error);
    }
    double volume = Dot (corner[0], edges[0]);
    if (volume < 0) {
        volume = -volume;
        for (auto& edge : edges)
            for (double& value : edge)
                value = -value;
    }
    const double outside = error / (reach - error) + kConeMargin;
    const double nearest = 2.0 * kViewNear + 4.0 * slack;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const double ray[3] = {((x + 0.5) / (0.5 * kBakeTile) - 1.0) * spread,
                                   ((y + 0.5) / (0.5 * kBakeTile) - 1.0) * spread, -1.0};
            const double length = std::sqrt (Dot (ray, ray));
            bool reached = true, covered = true;
            double sum = 0;
            for (int i = 0; i < 3; ++i) {
                const double along = Dot (ray, edges[i]);
                sum += along;
                if (along < -length * lengths[i] * outside)
                    reached = false;
                if (along < length * (shifts[i] + lengths[i] * kConeMargin))
                    covered = false;
            }
            if (!reached)
                continue;
            const int pixel = y * kBakeTile + x;
            maybe[pixel] = 1;
            if (covered && sum > 0) {
                const double depth = volume / sum;
                if (depth >= nearest && !beyond)
                    pixels[pixel] = kPixelCovered;
            }
        }
}

// Settles the occluders of a view and lists the triangles the driver must draw.
void PlanOccluders (const BakeOccluders& occluders, const std::vector<float>& positions, const float* eye,
                    const double rotation[3][3], const double axis[3], ViewPlan* plan, ViewDraws* draws)
{
    const double e = kViewNear * std::tan (kBakeViewHalfAngle / kRadiansToDegrees);
    const double focal = kViewNear / e;
    const double half = 0.5 * kBakeTile;
    uint8_t maybe[kTilePixels] = {};
    std::fill_n (plan->pixels, kTilePixels, kPixelOpen);
    plan->candidates.clear ();
    plan->boxes.clear ();
    double eyeSize = 0;
    for (int a = 0; a < 3; ++a)
        eyeSize = std::max (eyeSize, std::fabs (static_cast<double> (eye[a])));

    auto markBox = [&] (uint32_t start, int x0, int y0, int x1, int y1) {
        if (x0 > x1 || y0 > y1)
            return false;
        plan->candidates.push_back (start);
        plan->boxes.insert (plan->boxes.end (), {static_cast<uint8_t> (x0), static_cast<uint8_t> (y0),
                                                 static_cast<uint8_t> (x1), static_cast<uint8_t> (y1)});
        return true;
    };
    auto clampPixel = [] (double value) { return static_cast<int> (std::clamp (value, -1.0, 32.0)); };

    // The chunk's vertices in the view: position, and where in front of the eye, the pixel.
    struct ViewVertex {
        double view[3];
        double sx, sy;
        double size;
    };
    ViewVertex turned[kTrianglesPerChunk * 3];
    for (const OccluderChunk& chunk : occluders.chunks) {
        if (!ChunkInView (chunk, eye, axis))
            continue;
        for (int c = 0; c < chunk.cornerCount; ++c) {
            const float* v = &positions[static_cast<size_t> (occluders.chunkVertices[chunk.firstCorner + c]) * 3];
            const double d[3] = {v[0] - static_cast<double> (eye[0]), v[1] - static_cast<double> (eye[1]),
                                 v[2] - static_cast<double> (eye[2])};
            ViewVertex& out = turned[c];
            for (int a = 0; a < 3; ++a)
                out.view[a] = rotation[a][0] * d[0] + rotation[a][1] * d[1] + rotation[a][2] * d[2];
            const double depth = -out.view[2];
            out.sx = half * (out.view[0] * focal / depth + 1.0);
            out.sy = half * (out.view[1] * focal / depth + 1.0);
            out.size = eyeSize + static_cast<double> (occluders.vertexSizes[chunk.firstCorner + c]) + 1.0;
        }
        for (int t = chunk.first; t < chunk.first + chunk.count; t += 3) {
            const ViewVertex* corner[3] = {&turned[occluders.corners[t]], &turned[occluders.corners[t + 1]],
                                           &turned[occluders.corners[t + 2]]};
            double view[3][3];
            double size = eyeSize + 1.0;
            for (int k = 0; k < 3; ++k) {
                for (int a = 0; a < 3; ++a)
                    view[k][a] = corner[k]->view[a];
                size = std::max (size, corner[k]->size);
            }
            // Distance along the view; the driver's own carries an error of a few float steps of size.
            const double depth[3] = {-view[0][2], -view[1][2], -view[2][2]};
            const double nearest = std::min ({depth[0], depth[1], depth[2]});
            const double farthest = std::max ({depth[0], depth[1], depth[2]});
            const double slack = 4e-7 * size;
            if (farthest < kViewNear - slack)
                continue;  // clipped away whole
            const uint32_t start = static_cast<uint32_t> (t);
            if (nearest < 3e-4 * size || farthest > kViewFar - slack || slack > 0.25 * kViewNear) {
                // Near the eye the driver's clipped corners wander: the part beyond half the near
                // distance, in a wide box. Beyond the far plane the driver may or may not clip
                // (it draws there when it clamps depth): such pixels are left to it too.
                double cut = 0.5 * kViewNear;
                if (slack > 0.25 * kViewNear) {
                    markBox (start, 0, 0, kBakeTile - 1, kBakeTile - 1);
                    std::fill_n (maybe, kTilePixels, 1);
                    continue;
                }
                double box[4] = {1e300, 1e300, -1e300, -1e300};
                int corners = 0;
                for (int k = 0; k < 3; ++k) {
                    const int next = (k + 1) % 3;
                    auto add = [&] (const double* point, double w) {
                        const double x = half * (point[0] * focal / w + 1.0), y = half * (point[1] * focal / w + 1.0);
                        box[0] = std::min (box[0], x);
                        box[1] = std::min (box[1], y);
                        box[2] = std::max (box[2], x);
                        box[3] = std::max (box[3], y);
                        ++corners;
                    };
                    if (depth[k] >= cut)
                        add (view[k], depth[k]);
                    if ((depth[k] >= cut) != (depth[next] >= cut)) {
                        const double s = (cut - depth[k]) / (depth[next] - depth[k]);
                        const double point[3] = {view[k][0] + s * (view[next][0] - view[k][0]),
                                                 view[k][1] + s * (view[next][1] - view[k][1]), 0};
                        add (point, cut);
                    }
                }
                if (corners == 0)
                    continue;
                const double wide = 1.0 + 0.4 * size;
                const int x0 = std::max (0, clampPixel (std::ceil (box[0] - wide - 0.5)));
                const int y0 = std::max (0, clampPixel (std::ceil (box[1] - wide - 0.5)));
                const int x1 = std::min (kBakeTile - 1, clampPixel (std::floor (box[2] + wide - 0.5)));
                const int y1 = std::min (kBakeTile - 1, clampPixel (std::floor (box[3] + wide - 0.5)));
                if (x0 > x1 || y0 > y1)
                    continue;
                // A triangle across the eye's plane but away from the eye: the driver's clipped
                // triangle lies within its float error of the true one, so only rays that pass
                // that near the true triangle can meet it, and a ray well inside all three of
                // its edges meets it wherever the driver's corners fall.
                const double error = kNearTriangleError * size;
                const double reach = DistanceFromEye (view);
                if (reach > kNearTriangleReach * error + 10.0 * kViewNear) {
                    SettleAcrossTheEye (view, error, reach, slack, farthest > kViewFar - slack, x0, y0, x1, y1, plan->pixels, maybe);
                    markBox (start, x0, y0, x1, y1);
                    continue;
                }
                if (markBox (start, x0, y0, x1, y1))
                    for (int y = y0; y <= y1; ++y)
                        for (int x = x0; x <= x1; ++x)
                            maybe[y * kBakeTile + x] = 1;
                continue;
            }
            const double sx[3] = {corner[0]->sx, corner[1]->sx, corner[2]->sx};
            const double sy[3] = {corner[0]->sy, corner[1]->sy, corner[2]->sy};
            const double margin = kEdgeMargin + 3e-5 * size / nearest;
            const int x0 = std::max (0, clampPixel (std::ceil (std::min ({sx[0], sx[1], sx[2]}) - margin - 0.5)));
            const int y0 = std::max (0, clampPixel (std::ceil (std::min ({sy[0], sy[1], sy[2]}) - margin - 0.5)));
            const int x1 = std::min (kBakeTile - 1, clampPixel (std::floor (std::max ({sx[0], sx[1], sx[2]}) + margin - 0.5)));
            const int y1 = std::min (kBakeTile - 1, clampPixel (std::floor (std::max ({sy[0], sy[1], sy[2]}) + margin - 0.5)));
            if (x0 > x1 || y0 > y1)
                continue;  // no pixel centre near it
            const double area = (sx[1] - sx[0]) * (sy[2] - sy[0]) - (sx[2] - sx[0]) * (sy[1] - sy[0]);
            double edge[3][3];  // unit inward normal and offset: distance = a x + b y + c
            bool flat = false;
            for (int k = 0; k < 3; ++k) {
                const int next = (k + 1) % 3;
                const double dx = sx[next] - sx[k], dy = sy[next] - sy[k];
                const double length = std::sqrt (dx * dx + dy * dy);
                if (!(length > 1e-9)) {
                    flat = true;
                    break;
                }
                const double sign = area > 0 ? 1.0 : -1.0;
                edge[k][0] = -dy * sign / length;
                edge[k][1] = dx * sign / length;
                edge[k][2] = -(edge[k][0] * sx[k] + edge[k][1] * sy[k]);
            }
            bool any = false;
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) {
                    if (plan->pixels[y * kBakeTile + x] == kPixelCovered)
                        continue;  // another triangle covers it whatever this one does
                    const double px = x + 0.5, py = y + 0.5;
                    double inside = 1e300;
                    if (!flat)
                        for (const auto& line : edge)
                            inside = std::min (inside, line[0] * px + line[1] * py + line[2]);
                    if (flat || inside >= -margin) {
                        any = true;
                        maybe[y * kBakeTile + x] = 1;
                        if (!flat && inside >= margin)
                            plan->pixels[y * kBakeTile + x] = kPixelCovered;
                    }
                }
            if (any)
                markBox (start, x0, y0, x1, y1);
        }
    }
    bool doubt = false;
    for (int i = 0; i < kTilePixels; ++i)
        if (maybe[i] != 0 && plan->pixels[i] != kPixelCovered) {
            plan->pixels[i] = kPixelAsk;
            doubt = true;
        }
    draws->occluders.clear ();
    if (!doubt)
        return;
    for (size_t c = 0; c < plan->candidates.size (); ++c) {
        const uint8_t* box = &plan->boxes[4 * c];
        bool needed = false;
        for (int y = box[1]; y <= box[3] && !needed; ++y)
            for (int x = box[0]; x <= box[2]; ++x)
                if (plan->pixels[y * kBakeTile + x] == kPixelAsk) {
                    needed = true;
                    break;
                }
        if (needed) {
            const uint32_t* triangle = &occluders.indices[plan->candidates[c]];
            draws->occluders.insert (draws->occluders.end (), triangle, triangle + 3);
        }
    }
}

// Settles the direction codes of the view's pixels that are not covered, and lists the sphere
// quads the driver must draw for the rest.
void PlanCodes (const BakeSphere& sphere, const double rotation[3][3], ViewPlan* plan, ViewDraws* draws)
{
    const double e = kViewNear * std::tan (kBakeViewHalfAngle / kRadiansToDegrees);
    const double spread = e / kViewNear;
    plan->quads.reset ();
    bool doubt = false;
    int quarterColumn = 0, quarterRing = 0;
    for (int y = 0; y < kBakeTile; ++y)
        for (int x = 0; x < kBakeTile; ++x) {
            const int pixel = y * kBakeTile + x;
            plan->codes[pixel] = kCodeAsk;
            if (plan->pixels[pixel] == kPixelCovered)
                continue;
            const double view[3] = {((x + 0.5) / (0.5 * kBakeTile) - 1.0) * spread,
                                    ((y + 0.5) / (0.5 * kBakeTile) - 1.0) * spread, -1.0};
            double ray[3];
            for (int a = 0; a < 3; ++a)
                ray[a] = rotation[0][a] * view[0] + rotation[1][a] * view[1] + rotation[2][a] * view[2];
            // A neighbouring column or ring is looked at only when the ray runs near its side:
            // from a quarter of a cell away its triangles' weights are far below the margin.
            quarterColumn = QuarterColumn (sphere, ray, quarterColumn);
            quarterRing = QuarterRing (sphere, ray, std::sqrt (ray[0] * ray[0] + ray[1] * ray[1]), quarterRing);
            const int column = quarterColumn / 4, ring = quarterRing / 4;
            const int columnLow = quarterColumn % 4 == 0 ? -1 : 0;
            const int columnHigh = quarterColumn % 4 == 3 ? 1 : 0;
            const int ringLow = quarterRing % 4 == 0 ? -1 : 0;
            const int ringHigh = quarterRing % 4 == 3 ? 1 : 0;
            int texel = -1;
            bool settled = true, hit = false;
            int quads[9], quadCount = 0;
            for (int dr = ringLow; dr <= ringHigh; ++dr)
                for (int dc = columnLow; dc <= columnHigh; ++dc) {
                    const int r = ring + dr;
                    if (r < 0 || r > kSphereRings - 2)
                        continue;
                    const int c = (column + dc + kSphereColumns - 1) % (kSphereColumns - 1);
                    const int quad = r * (kSphereColumns - 1) + c;
                    for (const SphereTriangle& triangle : sphere.triangles[quad]) {
                        if (!triangle.drawn)
                            continue;
                        double weights[3], sum = 0;
                        for (int i = 0; i < 3; ++i) {
                            weights[i] = ray[0] * triangle.cross[i][0] + ray[1] * triangle.cross[i][1] +
                                         ray[2] * triangle.cross[i][2];
                            sum += weights[i];
                        }
                        if (!(sum > 0))
                            continue;
                        const double lowest = std::min ({weights[0], weights[1], weights[2]});
                        if (lowest < -kBarycentricMargin * sum)
                            continue;
                        hit = hit || lowest >= 0;
                        if (quadCount == 0 || quads[quadCount - 1] != quad)
                            quads[quadCount++] = quad;  // the driver may give it the pixel
                        const double scale = 1.0 / sum;
                        double code[2] = {0, 0};
                        for (int i = 0; i < 3; ++i)
                            for (int k = 0; k < 2; ++k)
                                code[k] += weights[i] * scale * triangle.code[i][k];
                        int candidate = 0;
                        if (!SettledTexel (code[0], code[1], &candidate))
                            settled = false;
                        if (texel >= 0 && candidate != texel)
                            settled = false;
                        texel = candidate;
                    }
                }
            // Near an edge the neighbour may take the pixel: settled only when every triangle
            // near the ray gives the same texel.
            if (settled && hit && texel >= 0) {
                plan->codes[pixel] = static_cast<uint16_t> (texel);
                continue;
            }
            doubt = true;
            for (int q = 0; q < quadCount; ++q)
                plan->quads.set (quads[q]);
        }
    draws->sphere.clear ();
    if (!doubt)
        return;
    for (int r = 0; r < kSphereRings - 1; ++r)
        for (int c = 0; c < kSphereColumns - 1; ++c) {
            if (!plan->quads.test (r * (kSphereColumns - 1) + c))
                continue;
            const int m = c + kSphereColumns * r;
            draws->sphere.insert (draws->sphere.end (),
                                       {static_cast<uint16_t> (m), static_cast<uint16_t> (m + kSphereColumns),
                                        static_cast<uint16_t> (m + kSphereColumns + 1), static_cast<uint16_t> (m + 1)});
        }
}

// Runs work (index) for index 0 .. count - 1 on the machine's cores: on helper threads while the
// caller runs during (), after which the caller takes its share of what is left.
template <typename Work, typename During>
void ForEachIndexBeside (int count, const Work& work, const During& during)
{
    const int threads = static_cast<int> (std::clamp (std::thread::hardware_concurrency (), 1u, 8u));
    std::atomic<int> next {0};
    auto run = [&] {
        for (int i = next++; i < count; i = next++)
            work (i);
    };
    std::vector<std::thread> helpers;
    for (int t = 0; t < std::max (1, std::min (threads, count) - 1); ++t)
        helpers.emplace_back (run);
    during ();
    run ();
    for (std::thread& helper : helpers)
        helper.join ();
}

// The same with nothing else for the caller to do.
template <typename Work>
void ForEachIndex (int count, const Work& work)
{
    ForEachIndexBeside (count, work, [] {});
}

// A reduction pass: its target's pass and the overlay over it.
struct ReductionPass {
    QuarnTargetPass target;
    QuarnOverlay overlay;
};

// The state every reduction pass starts from, in its own target: the unit square over the
// viewport, clockwise front faces, the source target's texture on unit 0.
ReductionPass BeginReductionPass (QuarnRenderState* state, int target, int source, uint32_t program)
{
    ReductionPass pass {};
    pass.target = BeginBakePass (state, target);
    BeginOverlay (&pass.overlay, kUnitSquare, 0, 0);
    glEnable (GL_CULL_FACE);
    glFrontFace (GL_CW);
    glColor3f (1.0f, 1.0f, 1.0f);
    glEnable (GL_TEXTURE_2D);
    BindRenderTargetTexture (state, source);
    glEnable (GL_FRAGMENT_PROGRAM_ARB);
    glExt.glBindProgramARB (GL_FRAGMENT_PROGRAM_ARB, program);
    return pass;
}

void EndReductionPass (const ReductionPass& pass)
{
    EndOverlay (pass.overlay);
    EndRenderTarget (pass.target);
}

// Weighting of group q: every tile pixel of target 2 times its weight and four basis functions,
// into target 3.
void WeightViews (QuarnRenderState* state, int group)
{
    const QuarnRadianceTransfer& transfer = state->radianceTransfer;
    const ReductionPass pass = BeginReductionPass (state, kWeightTarget, kViewTarget, transfer.weightingProgram);
    glExt.glActiveTextureARB (GL_TEXTURE1_ARB);
    glEnable (GL_TEXTURE_2D);
    glBindTexture (GL_TEXTURE_2D, transfer.weightTexture);
    glExt.glActiveTextureARB (GL_TEXTURE2_ARB);
    glEnable (GL_TEXTURE_2D);
    glBindTexture (GL_TEXTURE_2D, transfer.basisTextures[group]);

    // Texture coordinates of set 0 are the positions; set 1 runs 0 to 1 across each tile (1 to 0
    // on odd tiles, which the symmetric weights do not notice).
    glExt.glBindBufferARB (GL_ARRAY_BUFFER_ARB, transfer.gridVertexBuffer);
    glEnableClientState (GL_VERTEX_ARRAY);
    glVertexPointer (2, GL_FLOAT, 16, At (0));
    glExt.glClientActiveTextureARB (GL_TEXTURE0_ARB);
    glEnableClientState (GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer (2, GL_FLOAT, 16, At (0));
    glExt.glClientActiveTextureARB (GL_TEXTURE1_ARB);
    glEnableClientState (GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer (2, GL_FLOAT, 16, At (8));
    glExt.glBindBufferARB (GL_ELEMENT_ARRAY_BUFFER_ARB, transfer.gridIndexBuffer);
    glDrawElements (GL_QUADS, (kReductionGridSide - 1) * (kReductionGridSide - 1) * 4, GL_UNSIGNED_SHORT, At (0));
    glDisableClientState (GL_TEXTURE_COORD_ARRAY);
    glExt.glClientActiveTextureARB (GL_TEXTURE0_ARB);
    glDisableClientState (GL_TEXTURE_COORD_ARRAY);
    glDisableClientState (GL_VERTEX_ARRAY);
    glExt.glBindBufferARB (GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    glExt.glBindBufferARB (GL_ARRAY_BUFFER_ARB, 0);
    EndReductionPass (pass);
}

// Sum pass into target (4 to 7) from the one before it.
void SumPass (QuarnRenderState* state, int target)
{
    const ReductionPass pass =
        BeginReductionPass (state, target, target - 1, state->radianceTransfer.sumPrograms[target - kWeightTarget - 1]);
    const float corners[4][2] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
    DrawTexturedQuad (corners, corners);
    EndReductionPass (pass);
}

// Target 7's 32 x 32 texels of group q into columns 32 q .. 32 q + 31 of the read-back texture,
// without waiting for them.
void KeepResult (QuarnRenderState* state, int group)
{
    const QuarnTargetPass pass = BeginRenderTarget (state, kResultTarget);
    glBindTexture (GL_TEXTURE_2D, state->radianceTransfer.readBackTexture);
    glCopyTexSubImage2D (GL_TEXTURE_2D, 0, group * kBakeTilesPerRow, 0, 0, 0, kBakeTilesPerRow, kBakeTilesPerRow);
    EndRenderTarget (pass);
}

// The batch's four groups at once: row r, column 32 q + c holds coefficients 4q .. 4q + 3 of
// batch vertex 32 r + c.
void ReadResults (QuarnRenderState* state, float (*results)[kShGroups * kBakeTilesPerRow][4])
{
    const QuarnTargetPass pass = BeginRenderTarget (state, kResultTarget);
    glPixelStorei (GL_PACK_ALIGNMENT, 4);
    glPixelStorei (GL_PACK_ROW_LENGTH, 0);
    glPixelStorei (GL_PACK_SKIP_ROWS, 0);
    glPixelStorei (GL_PACK_SKIP_PIXELS, 0);
    glBindTexture (GL_TEXTURE_2D, state->radianceTransfer.readBackTexture);
    glGetTexImage (GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, results);
    EndRenderTarget (pass);
}

}  // namespace

void NormalAngles (const float normal[3], float* theta, float* phi)
{
    const float nx = normal[0], ny = normal[1], nz = std::clamp (normal[2], -1.0f, 1.0f);
    *theta = std::acos (nz);
    const float xy = std::sqrt (nx * nx + ny * ny);
    if (std::fabs (*theta) < kPolarEpsilon || std::fabs (*theta - 3.1415927f) < kPolarEpsilon || !(xy > 0.0f)) {
        *phi = 0.0f;
        return;
    }
    *phi = std::asin (std::clamp (ny / xy, -1.0f, 1.0f));
    if (nx < 0.0f)
        *phi = 3.1415927f - *phi;
}

namespace {

// Everything the bake's result depends on besides the vertices and occluders: its constants, its
// tables and the driver that rasterises the views. Raising the version retires every entry.
void AddBakeParameters (QuarnBakeHasher* hasher, const QuarnRadianceTransfer& transfer)
{
    const char version[] = "radiance transfer bake 1";
    AddToBakeKey (hasher, version, sizeof version);
    const double constants[] = {kBakeTile,        kBakeTilesPerRow, kBakeViewHalfAngle, kViewNear,     kViewFar,
                                kPolarEpsilon,    kShCoefficients,  kBasisColumns,      kBasisRows,    kWeightTableSize,
                                kSphereRings,     kSphereColumns,   kReductionGridSide, kBakeSumPasses};
    AddToBakeKey (hasher, constants, sizeof constants);
    AddToBakeKey (hasher, transfer.basis, sizeof transfer.basis);
    for (GLenum name : {GL_VENDOR, GL_RENDERER, GL_VERSION}) {
        const char* text = reinterpret_cast<const char*> (glGetString (name));
        if (text != nullptr)
            AddToBakeKey (hasher, text, std::strlen (text) + 1);
    }
}

// The render targets of the bake chain, made again when loading gave them back.
bool UseBakeTargets (QuarnRenderState* state, QuarnError* error)
{
    for (int target = kViewTarget; target <= kResultTarget; ++target)
        if (state->renderTargets[target].texture == 0 && !CreateRenderTarget (state, target, error))
            return false;
    return true;
}

const QuarnBakeMemoryEntry* FindRemembered (const QuarnRadianceTransfer& transfer, const QuarnBakeKey& key,
                                            size_t floatCount)
{
    for (int i = 0; i < transfer.bakeMemoryCount; ++i) {
        const QuarnBakeMemoryEntry& entry = transfer.bakeMemory[i];
        if (entry.floatCount == floatCount && std::memcmp (entry.key.bytes, key.bytes, sizeof key.bytes) == 0)
            return &entry;
    }
    return nullptr;
}

// Keeps a bake for the rest of the load; a full table keeps what it has.
void Remember (QuarnRadianceTransfer* transfer, const QuarnBakeKey& key, const float* floats, size_t floatCount)
{
    if (transfer->bakeMemoryCount >= kBakeMemoryEntries)
        return;
    float* copy = static_cast<float*> (std::malloc (std::max<size_t> (floatCount, 1) * sizeof (float)));
    if (copy == nullptr)
        return;
    std::memcpy (copy, floats, floatCount * sizeof (float));
    transfer->bakeMemory[transfer->bakeMemoryCount++] = {key, floatCount, copy};
}

// The sum of one view settled on the CPU: every open pixel's tile weight times the basis texel
// of its code, as the weighting pass and the summing chain would add them.
void SumView (const QuarnRadianceTransfer& transfer, const ViewPlan& plan, const float (*weights)[kBakeTile][4],
              const uint8_t* picture, int tile, float* coefficients)
{
    double sums[kShCoefficients] = {};
    const int tileX = (tile % kBakeTilesPerRow) * kBakeTile, tileY = (tile / kBakeTilesPerRow) * kBakeTile;
    for (int y = 0; y < kBakeTile; ++y)
        for (int x = 0; x < kBakeTile; ++x) {
            const int pixel = y * kBakeTile + x;
            const uint8_t* drawn = picture + (static_cast<size_t> (tileY + y) * kBakeSize + tileX + x) * 4;
            const bool open = plan.pixels[pixel] == kPixelOpen || (plan.pixels[pixel] == kPixelAsk && drawn[2] >= 128);
            if (!open)
                continue;
            const int texel = plan.codes[pixel] != kCodeAsk ? plan.codes[pixel] : CodeTexel (drawn[0], drawn[1]);
            const float* basis = transfer.basis[texel / kBasisColumns][texel % kBasisColumns];
            const float weight = weights[y][x][0];
            for (int n = 0; n < kShCoefficients; ++n)
                sums[n] += static_cast<double> (weight * basis[n]);
        }
    const float scale = static_cast<float> (3.14159265358979323846 / 256.0);
    for (int n = 0; n < kShCoefficients; ++n)
        coefficients[n] = static_cast<float> (sums[n] * static_cast<double> (scale));
}

// Vertex v's index of the first vertex with its position and normal: that vertex sees the same
// view and gives v its vector.
std::vector<int> FirstWithView (const uint8_t* vertices, int stride, int vertexCount)
{
    struct VertexView {
        float values[6];
        bool operator== (const VertexView& other) const { return std::memcmp (values, other.values, sizeof values) == 0; }
    };
    struct ViewHash {
        size_t operator() (const VertexView& view) const { return XXH3_64bits (view.values, sizeof view.values); }
    };
    std::unordered_map<VertexView, int, ViewHash> seen;
    seen.reserve (static_cast<size_t> (vertexCount));
    std::vector<int> firstWithView (static_cast<size_t> (vertexCount));
    for (int v = 0; v < vertexCount; ++v) {
        VertexView view;
        std::memcpy (view.values, vertices + static_cast<size_t> (v) * stride, sizeof view.values);
        firstWithView[v] = seen.emplace (view, v).first->second;
    }
    return firstWithView;
}

// Steps of the loading screen: four per batch while any are left.
void CountBatchSteps (int* stepsLeft)
{
    for (int q = 0; q < kShGroups && *stepsLeft > 0; ++q) {
        --*stepsLeft;
        LoadingStep (1);
    }
}

// Every view drawn whole and summed by the chain of passes, batch by batch.
void BakeViewsDrawnWhole (QuarnRenderState* state, BakeOccluders* occluders, const uint8_t* vertices, int stride,
                          int vertexCount, const std::vector<int>& firstWithView, float* coefficients, int* stepsLeft)
{
    const QuarnRadianceTransfer& transfer = state->radianceTransfer;
    auto* quads = static_cast<SphereQuads*> (std::malloc (sizeof (SphereQuads)));
    std::vector<ViewDraws> draws (kBakeBatch);
    std::vector<float> results (static_cast<size_t> (kBakeBatch) * kShGroups * 4);
    auto* rows = reinterpret_cast<float (*)[kShGroups * kBakeTilesPerRow][4]> (results.data ());
    for (int first = 0; first < vertexCount && quads != nullptr; first += kBakeBatch) {
        const int count = std::min (kBakeBatch, vertexCount - first);
        int freshCount = 0;
        for (int v = 0; v < count; ++v) {
            draws[v].occluders.clear ();
            draws[v].sphere.clear ();
            if (firstWithView[first + v] != first + v)
                continue;
            ++freshCount;
            const float* p = reinterpret_cast<const float*> (vertices + static_cast<size_t> (first + v) * stride);
            float theta = 0.0f, phi = 0.0f;
            NormalAngles (p + 3, &theta, &phi);
            double axis[3];
            ViewAxis (theta, phi, axis);
            WholeView (transfer, *occluders, quads, p, axis, &draws[v]);
        }
        if (freshCount == 0)
            continue;
        RenderViews (state, *occluders, vertices, stride, first, count, draws.data ());
        for (int q = 0; q < kShGroups; ++q) {
            WeightViews (state, q);
            for (int target = kWeightTarget + 1; target <= kResultTarget; ++target)
                SumPass (state, target);
            KeepResult (state, q);
        }
        ReadResults (state, rows);
        CountBatchSteps (stepsLeft);
        for (int v = 0; v < count; ++v)
            if (firstWithView[first + v] == first + v)
                for (int q = 0; q < kShGroups; ++q)
                    std::memcpy (&coefficients[static_cast<size_t> (first + v) * kShCoefficients + 4 * q],
                                 rows[v / kBakeTilesPerRow][q * kBakeTilesPerRow + v % kBakeTilesPerRow],
                                 4 * sizeof (float));
    }
    std::free (quads);
}

// One batch of views settled on the CPU: its plans, what the driver draws, which views are new.
struct PlannedBatch {
    int first = 0;
    int count = 0;
    bool fresh[kBakeBatch] = {};
    bool drawn = false;                           // some view has pixels in doubt
    std::vector<ViewPlan> plans = std::vector<ViewPlan> (kBakeBatch);
    std::vector<ViewDraws> draws = std::vector<ViewDraws> (kBakeBatch);
};

// Views settled on the CPU. The planning of the next batch and the sums of the last one run on
// the helper threads while the driver draws and reads back the pixels in doubt of this one.
void BakeViewsSettledOnCpu (QuarnRenderState* state, BakeOccluders* occluders, const std::vector<float>& positions,
                            const uint8_t* vertices, int stride, int vertexCount,
                            const std::vector<int>& firstWithView, float* coefficients, int* stepsLeft)
{
    const QuarnRadianceTransfer& transfer = state->radianceTransfer;
    auto* sphere = static_cast<BakeSphere*> (std::malloc (sizeof (BakeSphere)));
    if (sphere == nullptr)
        return;
    BuildBakeSphere (state, sphere);
    float weights[kBakeTile][kBakeTile][4];
    glBindTexture (GL_TEXTURE_2D, transfer.weightTexture);
    glGetTexImage (GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, weights);
    glBindTexture (GL_TEXTURE_2D, 0);
    // Three batches in flight: one drawn, the next planned, the last summed; two pictures read back.
    std::vector<PlannedBatch> batches (3);
    std::vector<uint8_t> pictures[2];
    for (std::vector<uint8_t>& picture : pictures)
        picture.resize (static_cast<size_t> (kBakeSize) * kBakeSize * 4);

    // Batches that have a new view, in order.
    std::vector<int> starts;
    for (int first = 0; first < vertexCount; first += kBakeBatch) {
        const int count = std::min (kBakeBatch, vertexCount - first);
        bool fresh = false;
        for (int v = 0; v < count && !fresh; ++v)
            fresh = firstWithView[first + v] == first + v;
        if (fresh)
            starts.push_back (first);
    }
    auto begin = [&] (PlannedBatch* batch, int first) {
        batch->first = first;
        batch->count = std::min (kBakeBatch, vertexCount - first);
        for (int v = 0; v < batch->count; ++v)
            batch->fresh[v] = firstWithView[first + v] == first + v;
    };
    auto plan = [&] (PlannedBatch* batch, int v) {
        ViewDraws& draws = batch->draws[v];
        draws.occluders.clear ();
        draws.sphere.clear ();
        if (!batch->fresh[v])
            return;
        const float* p = reinterpret_cast<const float*> (vertices + static_cast<size_t> (batch->first + v) * stride);
        float theta = 0.0f, phi = 0.0f;
        NormalAngles (p + 3, &theta, &phi);
        double axis[3], rotation[3][3];
        ViewAxis (theta, phi, axis);
        ViewRotation (theta, phi, rotation);
        PlanOccluders (*occluders, positions, p, rotation, axis, &batch->plans[v], &draws);
        PlanCodes (*sphere, rotation, &batch->plans[v], &draws);
    };
    auto sum = [&] (const PlannedBatch* batch, const uint8_t* picture, int v) {
        if (batch->fresh[v])
            SumView (transfer, batch->plans[v], weights, picture, v,
                     &coefficients[static_cast<size_t> (batch->first + v) * kShCoefficients]);
    };
    auto finishPlan = [] (PlannedBatch* batch) {
        batch->drawn = false;
        for (int v = 0; v < batch->count && !batch->drawn; ++v)
            batch->drawn = !batch->draws[v].occluders.empty () || !batch->draws[v].sphere.empty ();
    };

    const int batchCount = static_cast<int> (starts.size ());
    if (batchCount > 0) {
        begin (&batches[0], starts[0]);
        ForEachIndex (batches[0].count, [&] (int v) { plan (&batches[0], v); });
        finishPlan (&batches[0]);
    }
    for (int b = 0; b < batchCount; ++b) {
        PlannedBatch* current = &batches[b % 3];
        PlannedBatch* next = b + 1 < batchCount ? &batches[(b + 1) % 3] : nullptr;
        const PlannedBatch* last = b > 0 ? &batches[(b + 2) % 3] : nullptr;
        const uint8_t* lastPicture = pictures[(b + 1) % 2].data ();
        uint8_t* picture = pictures[b % 2].data ();
        if (next != nullptr)
            begin (next, starts[b + 1]);
        auto drawAndRead = [&] {
            if (current->drawn) {
                RenderViews (state, *occluders, vertices, stride, current->first, current->count,
                             current->draws.data ());
                ReadViews (state, picture);
            }
            CountBatchSteps (stepsLeft);
        };
        // The next batch is planned and the last one summed while the driver draws this one;
        // then this thread helps.
        const int planned = next != nullptr ? next->count : 0;
        const int summed = last != nullptr ? last->count : 0;
        ForEachIndexBeside (planned + summed, [&] (int i) {
            if (i < planned)
                plan (next, i);
            else
                sum (last, lastPicture, i - planned);
        }, drawAndRead);
        if (next != nullptr)
            finishPlan (next);
    }
    if (batchCount > 0) {
        const PlannedBatch* lastBatch = &batches[(batchCount - 1) % 3];
        ForEachIndex (lastBatch->count, [&] (int v) { sum (lastBatch, pictures[(batchCount - 1) % 2].data (), v); });
    }
    std::free (sphere);
}

// The bake of the vertices into coefficients, 16 per vertex in vertex order. A vertex with the
// position and normal of an earlier one sees the same view and takes its vector; a batch with
// nothing new to see runs no pass.
void BakeVertices (QuarnRenderState* state, BakeOccluders* occluders, const std::vector<float>& positions,
                   const uint8_t* vertices, int stride, int vertexCount, float* coefficients, int* stepsLeft,
                   QuarnBakeWay way)
{
    const std::vector<int> firstWithView = FirstWithView (vertices, stride, vertexCount);
    if (way == QuarnBakeWay::kEveryViewDrawn)
        BakeViewsDrawnWhole (state, occluders, vertices, stride, vertexCount, firstWithView, coefficients, stepsLeft);
    else
        BakeViewsSettledOnCpu (state, occluders, positions, vertices, stride, vertexCount, firstWithView,
                               coefficients, stepsLeft);
    for (int v = 0; v < vertexCount; ++v)
        if (firstWithView[v] != v)
            std::memcpy (&coefficients[static_cast<size_t> (v) * kShCoefficients],
                         &coefficients[static_cast<size_t> (firstWithView[v]) * kShCoefficients],
                         kShCoefficients * sizeof (float));
}

// The surface's vertices as its buffer holds them (at least one byte, so the block always exists).
std::vector<uint8_t> ReadSurfaceVertices (const QuarnSurfaceData& surface)
{
    const size_t bytes = static_cast<size_t> (surface.vertexCount) * surface.vertexStride;
    std::vector<uint8_t> vertices (std::max<size_t> (bytes, 1));
    glExt.glBindBufferARB (GL_ARRAY_BUFFER_ARB, surface.vertexBuffer);
    glExt.glGetBufferSubDataARB (GL_ARRAY_BUFFER_ARB, 0, static_cast<GLsizeiptrARB> (bytes), vertices.data ());
    glExt.glBindBufferARB (GL_ARRAY_BUFFER_ARB, 0);
    return vertices;
}

}  // namespace

bool BakeRadianceTransfer (QuarnRenderState* state, const QuarnObject* object, QuarnSurfaceData* surface,
                           QuarnError* error)
{
    const QuarnObjectData* data = object->objectData;
    if (data == nullptr)
        return true;
    QuarnRadianceTransfer& transfer = state->radianceTransfer;
    if (transfer.weightingProgram == 0)
        return Failf (error, 1,
                      "Object %s: surface \"%s\" needs the radiance-transfer bake, which has no render targets",
                      data->fileName, surface->name);
    const VertexLayout layout = SurfaceVertexLayout (data->weightMapCount != 0, surface->normalMapLayer != 0, true,
                                                     surface->layerCount);
    if (layout.stride != surface->vertexStride)
        return Failf (error, 1, "Object %s: surface \"%s\" has %d-byte vertices without room for transfer coefficients",
                      data->fileName, surface->name, surface->vertexStride);

    std::vector<uint8_t> vertices = ReadSurfaceVertices (*surface);

    BakeOccluders occluders;
    std::vector<float> positions;
    std::vector<uint32_t> triangles;
    if (!BuildOccluders (*data, &occluders, &positions, &triangles)) {
        ReleaseOccluders (&occluders);
        return Failf (error, 1, "Object %s: a triangle of the object points past its surface's vertices", data->fileName);
    }

    // The key: the bake's parameters, this surface's positions and normals, every occluder.
    QuarnBakeHasher hasher;
    BeginBakeKey (&hasher);
    AddBakeParameters (&hasher, transfer);
    const int32_t counts[3] = {surface->vertexCount, static_cast<int32_t> (positions.size ()),
                               static_cast<int32_t> (triangles.size ())};
    AddToBakeKey (&hasher, counts, sizeof counts);
    for (int v = 0; v < surface->vertexCount; ++v)
        AddToBakeKey (&hasher, &vertices[static_cast<size_t> (v) * surface->vertexStride], 6 * sizeof (float));
    AddToBakeKey (&hasher, positions.data (), positions.size () * sizeof (float));
    AddToBakeKey (&hasher, triangles.data (), triangles.size () * sizeof (uint32_t));
    const QuarnBakeKey key = FinishBakeKey (&hasher);

    // Four loading steps per batch of 1024 vertices and one batch more, however the vectors come.
    int stepsLeft = kShGroups * (surface->vertexCount / kBakeBatch + 1);
    const size_t floatCount = static_cast<size_t> (surface->vertexCount) * kShCoefficients;
    std::vector<float> coefficients (std::max<size_t> (floatCount, 1));
    char folder[kBakeCachePathLength];
    const bool cached = BakeCacheFolder (folder);
    bool found = false;
    if (const QuarnBakeMemoryEntry* entry = FindRemembered (transfer, key, floatCount)) {
        std::memcpy (coefficients.data (), entry->floats, floatCount * sizeof (float));
        found = true;
    } else if (cached && ReadBakeCacheEntry (folder, key, coefficients.data (), floatCount)) {
        Remember (&transfer, key, coefficients.data (), floatCount);
        found = true;
    }
    if (!found) {
        if (!UseBakeTargets (state, error)) {
            ReleaseOccluders (&occluders);
            return false;
        }
        BakeVertices (state, &occluders, positions, vertices.data (), surface->vertexStride, surface->vertexCount,
                      coefficients.data (), &stepsLeft, QuarnBakeWay::kSettledOnCpu);
        Remember (&transfer, key, coefficients.data (), floatCount);
        if (cached)
            WriteBakeCacheEntry (folder, key, coefficients.data (), floatCount);
    }
    ReleaseOccluders (&occluders);
    if (stepsLeft > 0)
        LoadingStep (stepsLeft);

    for (int v = 0; v < surface->vertexCount; ++v)
        std::memcpy (&vertices[static_cast<size_t> (v) * surface->vertexStride + layout.transfer],
                     &coefficients[static_cast<size_t> (v) * kShCoefficients], kShCoefficients * sizeof (float));
    glExt.glBindBufferARB (GL_ARRAY_BUFFER_ARB, surface->vertexBuffer);
    const size_t bytes = static_cast<size_t> (surface->vertexCount) * surface->vertexStride;
    glExt.glBufferSubDataARB (GL_ARRAY_BUFFER_ARB, 0, static_cast<GLsizeiptrARB> (bytes), vertices.data ());
    glExt.glBindBufferARB (GL_ARRAY_BUFFER_ARB, 0);
    return true;
}

bool BakeTransferVectors (QuarnRenderState* state, const QuarnObject* object, const QuarnSurfaceData* surface,
                          QuarnBakeWay way, float* coefficients, QuarnError* error)
{
    const QuarnObjectData* data = object->objectData;
    if (data == nullptr || state->radianceTransfer.weightingProgram == 0)
        return Failf (error, 1, "Object %s: nothing to bake", object->fileName);
    std::vector<uint8_t> vertices = ReadSurfaceVertices (*surface);
    BakeOccluders occluders;
    std::vector<float> positions;
    std::vector<uint32_t> triangles;
    bool baked = BuildOccluders (*data, &occluders, &positions, &triangles);
    if (!baked)
        Failf (error, 1, "Object %s: a triangle of the object points past its surface's vertices", data->fileName);
    else if ((baked = UseBakeTargets (state, error))) {
        int steps = 0;
        BakeVertices (state, &occluders, positions, vertices.data (), surface->vertexStride, surface->vertexCount,
                      coefficients, &steps, way);
    }
    ReleaseOccluders (&occluders);
    return baked;
}

void ForgetBakes (QuarnRenderState* state)
{
    QuarnRadianceTransfer& transfer = state->radianceTransfer;
    for (int i = 0; i < transfer.bakeMemoryCount; ++i)
        std::free (transfer.bakeMemory[i].floats);
    transfer.bakeMemoryCount = 0;
}

void ReleaseBakeTargets (QuarnRenderState* state)
{
    ForgetBakes (state);
    for (int target = kViewTarget; target <= kResultTarget; ++target)
        ReleaseRenderTarget (state, target);
}
