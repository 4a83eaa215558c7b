// The radiance-transfer bake: per vertex a wide view of its own object in render target 2, then a
// chain of summing passes through targets 3 to 7 that integrates the views against the basis.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "assets/scene.h"
#include "base/bake_cache.h"
#include "base/gl_extensions.h"
#include "base/loading.h"
#include "base/status.h"
#include "render/object_prepare.h"
#include "render/radiance_transfer.h"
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
};

constexpr int kTrianglesPerChunk = 32;

struct BakeOccluders {
    uint32_t positionBuffer = 0;                  // float x, y, z per vertex of every surface
    std::vector<uint32_t> indices;                // three per triangle, chunk by chunk
    std::vector<OccluderChunk> chunks;
    std::vector<uint32_t> visible;                // the indices of one view's chunks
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
        occluders->chunks.push_back (chunk);
    }
    occluders->visible.reserve (occluders->indices.size ());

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

// The views of vertices first .. first + count - 1 that are fresh (positions and normals from the
// working copy), tile v at ((v mod 32) 32, (v div 32) 32) of target 2: blue 0 where the object
// covers the view, red and green the code of the direction each pixel looks along. A vertex keeps
// its tile whatever else is drawn: the same triangle lands on other subpixels in another tile.
void RenderViews (QuarnRenderState* state, BakeOccluders* occluders, SphereQuads* quads, const uint8_t* vertices,
                  int stride, int first, int count, const uint8_t* fresh)
{
    const QuarnRadianceTransfer& transfer = state->radianceTransfer;
    MakeRenderTargetCurrent (state, kViewTarget);
    glClearColor (0.0f, 0.0f, 1.0f, 1.0f);
    glClear (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glPushAttrib (GL_ALL_ATTRIB_BITS);
    glDisable (GL_DEPTH_TEST);
    glDisable (GL_LIGHTING);
    glDisable (GL_TEXTURE_2D);
    glDisable (GL_CULL_FACE);  // both sides of the object occlude
    glMatrixMode (GL_MODELVIEW);
    glLoadIdentity ();
    glEnableClientState (GL_VERTEX_ARRAY);
    glExt.glBindBufferARB (GL_ELEMENT_ARRAY_BUFFER_ARB, 0);  // both draws take their indices from memory

    for (int v = 0; v < count; ++v) {
        if (fresh[v] == 0)
            continue;
        const float* p = reinterpret_cast<const float*> (vertices + static_cast<size_t> (first + v) * stride);
        float theta = 0.0f, phi = 0.0f;
        NormalAngles (p + 3, &theta, &phi);
        double axis[3];
        ViewAxis (theta, phi, axis);
        glViewport ((v % kBakeTilesPerRow) * kBakeTile, (v / kBakeTilesPerRow) * kBakeTile, kBakeTile, kBakeTile);

        occluders->visible.clear ();
        for (const OccluderChunk& chunk : occluders->chunks)
            if (ChunkInView (chunk, p, axis))
                occluders->visible.insert (occluders->visible.end (), occluders->indices.begin () + chunk.first,
                                           occluders->indices.begin () + chunk.first + chunk.count);
        if (!occluders->visible.empty ()) {
            LoadViewProjection (p, theta, phi, true);
            glColorMask (GL_FALSE, GL_FALSE, GL_TRUE, GL_FALSE);
            glColor3f (0.0f, 0.0f, 0.0f);
            glExt.glBindBufferARB (GL_ARRAY_BUFFER_ARB, occluders->positionBuffer);
            glVertexPointer (3, GL_FLOAT, 12, At (0));
            glDrawElements (GL_TRIANGLES, static_cast<GLsizei> (occluders->visible.size ()), GL_UNSIGNED_INT,
                            occluders->visible.data ());
        }

        VisibleSphereQuads (transfer, axis, quads);
        LoadViewProjection (p, theta, phi, false);
        glColorMask (GL_TRUE, GL_TRUE, GL_FALSE, GL_FALSE);
        glEnableClientState (GL_COLOR_ARRAY);
        glExt.glBindBufferARB (GL_ARRAY_BUFFER_ARB, transfer.sphereVertexBuffer);
        glVertexPointer (3, GL_FLOAT, 24, At (0));
        glColorPointer (3, GL_FLOAT, 24, At (12));
        glDrawElements (GL_QUADS, quads->count, GL_UNSIGNED_SHORT, quads->indices);
        glDisableClientState (GL_COLOR_ARRAY);
    }

    glDisableClientState (GL_VERTEX_ARRAY);
    glExt.glBindBufferARB (GL_ARRAY_BUFFER_ARB, 0);
    glPopAttrib ();
}

// The state every reduction pass starts from, in its own target: a 0..1 square over the viewport,
// clockwise front faces, the source target on unit 0 through its binding texture.
void BeginReductionPass (QuarnRenderState* state, int target, int source, uint32_t program)
{
    const QuarnRadianceTransfer& transfer = state->radianceTransfer;
    QuarnRenderTargetLayout layout {};
    RenderTargetLayout (state, target, &layout);
    MakeRenderTargetCurrent (state, target);
    glPushAttrib (GL_ALL_ATTRIB_BITS);
    glDisable (GL_DEPTH_TEST);
    glDisable (GL_LIGHTING);
    glDisable (GL_TEXTURE_2D);
    glEnable (GL_CULL_FACE);
    glFrontFace (GL_CW);
    glViewport (0, 0, layout.width, layout.height);
    // The overlay's unit square (BeginOverlay in effects/screen_pass.h, a layer above this one);
    // the matrices of the target's own context are loaded, not pushed: nothing else draws there.
    glMatrixMode (GL_PROJECTION);
    glLoadIdentity ();
    glOrtho (0.0, 1.0, 0.0, 1.0, -1.0, 1.0);
    glMatrixMode (GL_MODELVIEW);
    glLoadIdentity ();
    glColor3f (1.0f, 1.0f, 1.0f);
    glExt.glActiveTextureARB (GL_TEXTURE0_ARB);
    glEnable (GL_TEXTURE_2D);
    glBindTexture (GL_TEXTURE_2D, transfer.bindingTextures[source - kViewTarget]);
    BindRenderTargetTexture (state, source);
    glEnable (GL_FRAGMENT_PROGRAM_ARB);
    glExt.glBindProgramARB (GL_FRAGMENT_PROGRAM_ARB, program);
}

void EndReductionPass (QuarnRenderState* state, int source)
{
    glDisable (GL_FRAGMENT_PROGRAM_ARB);
    glExt.glActiveTextureARB (GL_TEXTURE0_ARB);
    ReleaseRenderTargetTexture (state, source);
    glBindTexture (GL_TEXTURE_2D, 0);
    glDisable (GL_TEXTURE_2D);
    glPopAttrib ();
}

// Weighting of group q: every tile pixel of target 2 times its weight and four basis functions,
// into target 3.
void WeightViews (QuarnRenderState* state, int group)
{
    const QuarnRadianceTransfer& transfer = state->radianceTransfer;
    BeginReductionPass (state, kWeightTarget, kViewTarget, transfer.weightingProgram);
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

    glBindTexture (GL_TEXTURE_2D, 0);
    glDisable (GL_TEXTURE_2D);
    glExt.glActiveTextureARB (GL_TEXTURE2_ARB);
    glBindTexture (GL_TEXTURE_2D, 0);
    glDisable (GL_TEXTURE_2D);
    EndReductionPass (state, kViewTarget);
}

// Sum pass into target (4 to 7) from the one before it.
void SumPass (QuarnRenderState* state, int target)
{
    BeginReductionPass (state, target, target - 1, state->radianceTransfer.sumPrograms[target - kWeightTarget - 1]);
    glBegin (GL_QUADS);
    glTexCoord2f (0.0f, 0.0f);
    glVertex2f (0.0f, 0.0f);
    glTexCoord2f (0.0f, 1.0f);
    glVertex2f (0.0f, 1.0f);
    glTexCoord2f (1.0f, 1.0f);
    glVertex2f (1.0f, 1.0f);
    glTexCoord2f (1.0f, 0.0f);
    glVertex2f (1.0f, 0.0f);
    glEnd ();
    EndReductionPass (state, target - 1);
}

// Target 7's 32 x 32 texels of group q into columns 32 q .. 32 q + 31 of the read-back texture,
// without waiting for them.
void KeepResult (QuarnRenderState* state, int group)
{
    MakeRenderTargetCurrent (state, kResultTarget);
    glBindTexture (GL_TEXTURE_2D, state->radianceTransfer.readBackTexture);
    glCopyTexSubImage2D (GL_TEXTURE_2D, 0, group * kBakeTilesPerRow, 0, 0, 0, kBakeTilesPerRow, kBakeTilesPerRow);
    glBindTexture (GL_TEXTURE_2D, 0);
}

// The batch's four groups at once: row r, column 32 q + c holds coefficients 4q .. 4q + 3 of
// batch vertex 32 r + c.
void ReadResults (QuarnRenderState* state, float (*results)[kShGroups * kBakeTilesPerRow][4])
{
    MakeRenderTargetCurrent (state, kResultTarget);
    glBindTexture (GL_TEXTURE_2D, state->radianceTransfer.readBackTexture);
    glGetTexImage (GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, results);
    glBindTexture (GL_TEXTURE_2D, 0);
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
bool UseBakeTargets (QuarnRenderState* state, const QuarnObjectData& data, const QuarnSurfaceData& surface,
                     QuarnError* error)
{
    for (int target = kViewTarget; target <= kResultTarget; ++target) {
        if (state->renderTargets[target].pbuffer != nullptr)
            continue;
        if (state->deviceContext == nullptr)
            return Failf (error, 1,
                          "Object %s: surface \"%s\" needs the radiance-transfer bake, which has no render targets",
                          data.fileName, surface.name);
        if (!CreateRenderTarget (state, state->deviceContext, target, error))
            return false;
    }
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

// The GPU bake of the vertices into coefficients, 16 per vertex in vertex order. A vertex with the
// position and normal of an earlier one sees the same view and takes its vector; a batch with
// nothing new to see runs no pass.
void BakeVertices (QuarnRenderState* state, BakeOccluders* occluders, const uint8_t* vertices, int stride,
                   int vertexCount, float* coefficients, int* stepsLeft)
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

    auto* quads = static_cast<SphereQuads*> (std::malloc (sizeof (SphereQuads)));
    std::vector<float> results (static_cast<size_t> (kBakeBatch) * kShGroups * 4);
    auto* rows = reinterpret_cast<float (*)[kShGroups * kBakeTilesPerRow][4]> (results.data ());
    uint8_t fresh[kBakeBatch];
    for (int first = 0; first < vertexCount && quads != nullptr; first += kBakeBatch) {
        const int count = std::min (kBakeBatch, vertexCount - first);
        int freshCount = 0;
        for (int v = 0; v < count; ++v) {
            fresh[v] = firstWithView[first + v] == first + v;
            freshCount += fresh[v];
        }
        if (freshCount == 0)
            continue;
        RenderViews (state, occluders, quads, vertices, stride, first, count, fresh);
        for (int q = 0; q < kShGroups; ++q) {
            WeightViews (state, q);
            for (int target = kWeightTarget + 1; target <= kResultTarget; ++target)
                SumPass (state, target);
            KeepResult (state, q);
            MakeMainContextCurrent (state);
            if (*stepsLeft > 0) {
                --*stepsLeft;
                LoadingStep (1);
            }
        }
        ReadResults (state, rows);
        MakeMainContextCurrent (state);
        for (int v = 0; v < count; ++v)
            if (fresh[v] != 0)
                for (int q = 0; q < kShGroups; ++q)
                    std::memcpy (&coefficients[static_cast<size_t> (first + v) * kShCoefficients + 4 * q],
                                 rows[v / kBakeTilesPerRow][q * kBakeTilesPerRow + v % kBakeTilesPerRow],
                                 4 * sizeof (float));
    }
    std::free (quads);
    for (int v = 0; v < vertexCount; ++v)
        if (firstWithView[v] != v)
            std::memcpy (&coefficients[static_cast<size_t> (v) * kShCoefficients],
                         &coefficients[static_cast<size_t> (firstWithView[v]) * kShCoefficients],
                         kShCoefficients * sizeof (float));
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

    const size_t bytes = static_cast<size_t> (surface->vertexCount) * surface->vertexStride;
    std::vector<uint8_t> vertices (std::max<size_t> (bytes, 1));
    glExt.glBindBufferARB (GL_ARRAY_BUFFER_ARB, surface->vertexBuffer);
    glExt.glGetBufferSubDataARB (GL_ARRAY_BUFFER_ARB, 0, static_cast<GLsizeiptrARB> (bytes), vertices.data ());
    glExt.glBindBufferARB (GL_ARRAY_BUFFER_ARB, 0);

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
        if (!UseBakeTargets (state, *data, *surface, error)) {
            ReleaseOccluders (&occluders);
            MakeMainContextCurrent (state);
            return false;
        }
        BakeVertices (state, &occluders, vertices.data (), surface->vertexStride, surface->vertexCount,
                      coefficients.data (), &stepsLeft);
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
    glExt.glBufferSubDataARB (GL_ARRAY_BUFFER_ARB, 0, static_cast<GLsizeiptrARB> (bytes), vertices.data ());
    glExt.glBindBufferARB (GL_ARRAY_BUFFER_ARB, 0);
    return true;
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
