// Object preparation: an object file turned into vertex and index buffers, surface states and layer flags.
#include "render/object_prepare.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "assets/image.h"
#include "assets/lwo_object.h"
#include "assets/scene.h"
#include "assets/texture_projection.h"
#include "base/gl_extensions.h"
#include "base/loading.h"
#include "base/report.h"
#include "base/status.h"
#include "platform/platform.h"
#include "render/program_selection.h"
#include "render/radiance_transfer.h"
#include "render/radiance_transfer_bake.h"
#include "render/render_scene.h"
#include "render/render_state.h"
#include "render/textures.h"
#include "render/transforms.h"
#include "shaders/object_data.h"

namespace {

constexpr int kFloatBytes = 4;
constexpr int32_t kMaxShininess = 128;    // the largest specular exponent glMaterial accepts

// count zero-filled entries (one for a count of 0, so that a null result always means no memory).
template <typename T>
T* AllocateZeroed (size_t count, QuarnError* error)
{
    void* memory = std::calloc (count == 0 ? 1 : count, sizeof (T));
    if (memory == nullptr)
        Failf (error, 1, "out of memory preparing an object (%zu entries of %zu bytes)", count, sizeof (T));
    return static_cast<T*> (memory);
}

// The UV map of the object's normal-map layers in *map, -1 when it has none. Two normal-map layers
// that name different maps cannot share one tangent frame: the object is refused.
bool BumpUVMap (const QuarnSimpleTriangleObject& mesh, const char* path, int* map, QuarnError* error)
{
    *map = -1;
    for (int s = 0; s < mesh.surfaceCount; ++s) {
        const QuarnSimpleSurface& surface = mesh.surfaces[s];
        for (int k = 0; k < surface.layerCount; ++k) {
            if (surface.layers[k].channel != kChannelBump)
                continue;
            if (*map >= 0 && *map != surface.layers[k].uvMap)
                return Failf (error, 1, "Object %s has two different BumpUV maps", path);
            *map = surface.layers[k].uvMap;
        }
    }
    return true;
}

// What the data model holds of an object: layers per surface, layers that name a clip of the
// object, one bump map. Checked before anything is built for it.
bool CheckObjectLimits (const QuarnSimpleTriangleObject& mesh, const char* path, int* bumpMap, QuarnError* error)
{
    for (int s = 0; s < mesh.surfaceCount; ++s)
        if (mesh.surfaces[s].layerCount > kMaxLayers)
            return Failf (error, 1, "Object %s: surface \"%s\" has %d texture layers, more than %d", path,
                          mesh.surfaces[s].name, mesh.surfaces[s].layerCount, kMaxLayers);
    if (!BumpUVMap (mesh, path, bumpMap, error))
        return false;
    for (int s = 0; s < mesh.surfaceCount; ++s) {
        const QuarnSimpleSurface& source = mesh.surfaces[s];
        for (int k = 0; k < source.layerCount; ++k) {
            const long clip = source.layers[k].clip - mesh.clips;
            if (clip < 0 || clip >= mesh.clipCount)
                return Failf (error, 1, "Object %s: surface \"%s\" layer %d names no image clip of the object", path,
                              source.name, k + 1);
        }
    }
    return true;
}

GLint WrapMode (uint8_t code)
{
    switch (code) {
    case 0:
        return GL_CLAMP_TO_BORDER_ARB;
    case 1:
        return GL_REPEAT;
    case 3:
        return GL_CLAMP_TO_EDGE;
    default:
        return 0;  // mirror: the texture keeps the mode it has
    }
}


// The surface's GL state: the material, blending and depth writes of its blended layers, and how
// each layer's texture is sampled (given to the texture each time the surface is drawn, as several
// surfaces may sample one texture differently).
void BuildSurfaceState (QuarnObjectData& data, QuarnSurfaceData& surface, const QuarnSimpleSurface& source)
{
    QuarnSurfaceState& state = surface.glState;
    state = {};
    const float* c = surface.color;
    const float diffuse[4] = {c[0] * surface.diffuse, c[1] * surface.diffuse, c[2] * surface.diffuse, 1.0f};
    const float specular[4] = {c[0] * surface.specular, c[1] * surface.specular, c[2] * surface.specular, 1.0f};
    std::memcpy (state.diffuse, diffuse, sizeof diffuse);
    std::memcpy (state.specular, specular, sizeof specular);
    // OpenGL takes exponents up to 128 and ignores a larger one, which would leave the programs'
    // state.material.shininess at 0: a highlight over the whole surface. Sharper surfaces get 128.
    state.shininess = std::clamp (surface.glossiness, 0, kMaxShininess);
    for (int k = 0; k < surface.layerCount; ++k) {
        const QuarnSurfaceLayer& layer = source.layers[k];
        const uint32_t flags = surface.layerFlags[k];
        // Blended layers turn depth writes off; the destination alpha stays as it is. A surface
        // with both kinds of layer blends additively.
        if (flags & TRANSPARENCY)
            state.bits |= kStateBlendAlpha | kStateNoDepthWrite;
        if (flags & TRANSLUCENCY)
            state.bits |= kStateBlendAdd | kStateNoDepthWrite;
        const bool smooth = layer.pixelBlending != 0;
        state.sampling[k] = {WrapMode (layer.wrapWidth), WrapMode (layer.wrapHeight),
                             smooth ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST, smooth ? GL_LINEAR : GL_NEAREST};
    }
    if (state.bits != 0)
        data.hasBlended = 1;
}

void Cross (const float a[3], const float b[3], float out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// Scratch of one surface's vertex build: vertices made from each point, as chains through the
// vertices, so the memory grows with the surface and not with the mesh.
struct PointVertices {
    int32_t* first;      // per point: first vertex made from it in this surface, -1 = none
    int32_t* count;      // per point: vertices made from it in this surface
    int32_t* next;       // per vertex: the next vertex of the same point, -1 = last
};

bool AllocatePointVertices (const QuarnSimpleTriangleObject& mesh, PointVertices* scratch, QuarnError* error)
{
    scratch->first = AllocateZeroed<int32_t> (size_t (mesh.pointCount), error);
    scratch->count = scratch->first != nullptr ? AllocateZeroed<int32_t> (size_t (mesh.pointCount), error) : nullptr;
    scratch->next = scratch->count != nullptr ? AllocateZeroed<int32_t> (size_t (mesh.triangleCount) * 3, error) : nullptr;
    if (scratch->next == nullptr)
        return false;
    for (int p = 0; p < mesh.pointCount; ++p)
        scratch->first[p] = -1;
    return true;
}

void FreePointVertices (PointVertices* scratch)
{
    std::free (scratch->first);
    std::free (scratch->count);
    std::free (scratch->next);
    *scratch = {};
}

// Only the points a surface touched need their chains cleared for the next surface.
void ClearSurfacePoints (const QuarnSimpleTriangleObject& mesh, int surfaceIndex, PointVertices& scratch)
{
    for (int i = 0; i < mesh.triangleCount; ++i)
        if (mesh.triangles[i].surface == surfaceIndex)
            for (int c = 0; c < 3; ++c) {
                scratch.first[mesh.triangles[i].vertex[c]] = -1;
                scratch.count[mesh.triangles[i].vertex[c]] = 0;
            }
}

int CountSurfaceTriangles (const QuarnSimpleTriangleObject& mesh, int surfaceIndex)
{
    int count = 0;
    for (int i = 0; i < mesh.triangleCount; ++i)
        if (mesh.triangles[i].surface == surfaceIndex)
            ++count;
    return count;
}

// One surface's vertices in the making: the interleaved floats and the triangles' indices.
struct SurfaceVertices {
    const QuarnSimpleTriangleObject& mesh;
    const QuarnSimpleSurface& source;
    const QuarnSurfaceData& surface;
    VertexLayout layout;
    int strideFloats;
    bool bump;
    float* vertices;
    uint16_t* indices;
    int vertexCount;
    int corner;
};

// The corner's normal and, for a normal-mapped surface, its tangent: smoothed across the point's
// faces when the surface smooths, else the face's own.
void CornerFrame (const SurfaceVertices& build, const QuarnSimpleTriangle& triangle, const QuarnSimplePoint& point,
                  float normal[3], float tangent[3])
{
    const QuarnSimpleSurface& source = build.source;
    if (source.smoothingAngle > 0.0f)
        SmoothedNormal (&point, build.mesh.triangles, triangle.normal, source.smoothingCos, normal);
    else
        std::memcpy (normal, triangle.normal, 3 * sizeof (float));
    if (!build.bump)
        return;
    if (source.smoothingAngle > 0.0f)
        SmoothedTangent (&point, build.mesh.triangles, triangle.normal, source.smoothingCos, tangent);
    else
        std::memcpy (tangent, triangle.tangent, 3 * sizeof (float));
}

// The texture coordinates of one corner, per layer (those of layers without UV_MAPPED unused).
using CornerUVs = float[kMaxLayers][2];

// A vertex already made from point p whose normal matches and whose texture coordinates are the
// corner's, or -1: a seam (a polygon's own UVs, a projection's wrap or cube face) splits the point.
int SharedVertex (const SurfaceVertices& build, const PointVertices& scratch, int p, const float normal[3],
                  const CornerUVs& uvs)
{
    for (int v = scratch.first[p]; v >= 0; v = scratch.next[v]) {
        const float* vertex = &build.vertices[static_cast<size_t> (v) * build.strideFloats];
        const float* n = vertex + 3;
        if (std::fabs (normal[0] * n[0] + normal[1] * n[1] + normal[2] * n[2] - 1.0f) >= kNormalShareTolerance)
            continue;
        bool same = true;
        for (int k = 0; same && k < build.surface.layerCount; ++k) {
            const float* uv = vertex + build.layout.uv / kFloatBytes + 2 * k;
            same = (build.surface.layerFlags[k] & UV_MAPPED) == 0 || (uv[0] == uvs[k][0] && uv[1] == uvs[k][1]);
        }
        if (same)
            return v;
    }
    return -1;
}

// Writes vertex v: position, normal, skin pair, tangent frame and the layers' UVs.
void WriteVertex (SurfaceVertices& build, int v, const QuarnSimplePoint& point, const float normal[3],
                  const float tangent[3], const CornerUVs& uvs)
{
    const VertexLayout& layout = build.layout;
    float* out = &build.vertices[static_cast<size_t> (v) * build.strideFloats];
    std::memcpy (out, point.position, 3 * sizeof (float));
    std::memcpy (out + 3, normal, 3 * sizeof (float));
    if (layout.skin >= 0) {
        float* skin = out + layout.skin / kFloatBytes;
        skin[0] = point.weight[0];
        skin[1] = 4.0f * static_cast<float> (point.weightMap[0]);
        skin[2] = point.weight[1];
        skin[3] = 4.0f * static_cast<float> (point.weightMap[1]);
    }
    if (build.bump) {
        std::memcpy (out + layout.tangent / kFloatBytes, tangent, 3 * sizeof (float));
        Cross (tangent, normal, out + layout.binormal / kFloatBytes);
    }
    for (int k = 0; k < build.surface.layerCount; ++k) {
        if ((build.surface.layerFlags[k] & UV_MAPPED) == 0)
            continue;
        float* uv = out + layout.uv / kFloatBytes + 2 * k;
        uv[0] = uvs[k][0];
        uv[1] = uvs[k][1];
    }
}

// Each layer's coordinates at the triangle's three corners: projected from the corners' positions,
// or from the UV map, where the polygon's own values come before the points'.
void TriangleUVs (const SurfaceVertices& build, int triangleIndex, CornerUVs corners[3])
{
    const QuarnSimpleTriangleObject& mesh = build.mesh;
    const QuarnSimpleTriangle& triangle = mesh.triangles[triangleIndex];
    const float* const positions[3] = {mesh.points[triangle.vertex[0]].position,
                                       mesh.points[triangle.vertex[1]].position,
                                       mesh.points[triangle.vertex[2]].position};
    for (int k = 0; k < build.surface.layerCount; ++k) {
        if ((build.surface.layerFlags[k] & UV_MAPPED) == 0)
            continue;
        const QuarnSurfaceLayer& layer = build.source.layers[k];
        if (IsProjectedLayer (layer)) {
            float uv[3][2];
            ProjectTriangleUVs (layer, positions, triangle.normal, uv);
            for (int c = 0; c < 3; ++c) {
                corners[c][k][0] = uv[c][0];
                corners[c][k][1] = uv[c][1];
            }
            continue;
        }
        for (int c = 0; c < 3; ++c) {
            corners[c][k][0] = corners[c][k][1] = 0.0f;  // a corner the map does not reach
            FindCornerUV (&mesh, triangleIndex, c, layer.uvMap, &corners[c][k][0], &corners[c][k][1]);
        }
    }
}

// Links vertex v at the end of point p's chain.
void ChainVertex (PointVertices& scratch, int p, int v)
{
    scratch.next[v] = -1;
    if (scratch.first[p] < 0) {
        scratch.first[p] = v;
    } else {
        int last = scratch.first[p];
        while (scratch.next[last] >= 0)
            last = scratch.next[last];
        scratch.next[last] = v;
    }
    ++scratch.count[p];
}

// Every corner of the surface's triangles: a shared vertex or a new one. A surface past the
// 16-bit indices, or a point giving too many vertices, fails with a message naming the object.
bool FillSurfaceVertices (SurfaceVertices& build, int surfaceIndex, PointVertices& scratch, const char* path,
                          QuarnError* error)
{
    const QuarnSimpleTriangleObject& mesh = build.mesh;
    for (int i = 0; i < mesh.triangleCount; ++i) {
        const QuarnSimpleTriangle& triangle = mesh.triangles[i];
        if (triangle.surface != surfaceIndex)
            continue;
        CornerUVs uvs[3] = {};
        TriangleUVs (build, i, uvs);
        for (int c = 0; c < 3; ++c) {
            const int p = triangle.vertex[c];
            const QuarnSimplePoint& point = mesh.points[p];
            float normal[3], tangent[3];
            CornerFrame (build, triangle, point, normal, tangent);
            int vertex = SharedVertex (build, scratch, p, normal, uvs[c]);
            if (vertex < 0) {
                if (build.vertexCount >= kMaxSurfaceVertices)
                    return Failf (error, 1, "Object %s: surface \"%s\" needs more than %d vertices (16-bit indices)",
                                  path, build.source.name, kMaxSurfaceVertices);
                if (scratch.count[p] >= kMaxPointVertices)
                    return Failf (error, 1, "Object %s: point %d gives more than %d vertices in surface \"%s\"", path,
                                  p, kMaxPointVertices, build.source.name);
                vertex = build.vertexCount++;
                WriteVertex (build, vertex, point, normal, tangent, uvs[c]);
                ChainVertex (scratch, p, vertex);
            }
            build.indices[build.corner++] = static_cast<uint16_t> (vertex);
        }
    }
    return true;
}

// The sphere around the box of the positions, widened to the farthest of them: no vertex lies outside.
void SurfaceBounds (const float* vertices, int count, int floatsPerVertex, float bounds[4])
{
    float low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
    for (int v = 0; v < count; ++v)
        for (int c = 0; c < 3; ++c) {
            const float x = vertices[size_t (v) * floatsPerVertex + c];
            low[c] = v == 0 || x < low[c] ? x : low[c];
            high[c] = v == 0 || x > high[c] ? x : high[c];
        }
    double radius = 0;
    for (int c = 0; c < 3; ++c)
        bounds[c] = 0.5f * (low[c] + high[c]);
    for (int v = 0; v < count; ++v) {
        double d = 0;
        for (int c = 0; c < 3; ++c) {
            const double x = double (vertices[size_t (v) * floatsPerVertex + c]) - bounds[c];
            d += x * x;
        }
        radius = d > radius ? d : radius;
    }
    bounds[3] = static_cast<float> (std::sqrt (radius));
}

// The vertex and index buffer objects of the surface, from the finished arrays.
void UploadSurfaceBuffers (const SurfaceVertices& build, int triangleCount, QuarnSurfaceData& surface)
{
    glExt.glGenBuffersARB (1, &surface.vertexBuffer);
    glExt.glBindBufferARB (GL_ARRAY_BUFFER_ARB, surface.vertexBuffer);
    glExt.glBufferDataARB (GL_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB> (build.vertexCount) * build.layout.stride,
                           build.vertices, GL_STATIC_DRAW_ARB);
    glExt.glBindBufferARB (GL_ARRAY_BUFFER_ARB, 0);
    surface.vertexCount = build.vertexCount;
    surface.vertexStride = build.layout.stride;
    SurfaceBounds (build.vertices, build.vertexCount, build.layout.stride / kFloatBytes, surface.bounds);

    glExt.glGenBuffersARB (1, &surface.indexBuffer);
    glExt.glBindBufferARB (GL_ELEMENT_ARRAY_BUFFER_ARB, surface.indexBuffer);
    glExt.glBufferDataARB (GL_ELEMENT_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB> (triangleCount) * 6, build.indices,
                           GL_STATIC_DRAW_ARB);
    glExt.glBindBufferARB (GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    surface.triangleCount = triangleCount;
}

bool BuildSurfaceBuffers (const QuarnSimpleTriangleObject& mesh, int surfaceIndex, bool skinned,
                          QuarnSurfaceData& surface, PointVertices& scratch, const char* path, QuarnError* error)
{
    const bool bump = surface.normalMapLayer != 0;
    const VertexLayout layout = SurfaceVertexLayout (skinned, bump, surface.radianceTransfer != 0, surface.layerCount);
    const int triangleCount = CountSurfaceTriangles (mesh, surfaceIndex);
    const size_t maxVertices = static_cast<size_t> (triangleCount) * 3;
    SurfaceVertices build {mesh, mesh.surfaces[surfaceIndex], surface, layout, layout.stride / kFloatBytes, bump,
                           nullptr, nullptr, 0, 0};
    build.vertices = AllocateZeroed<float> (maxVertices * build.strideFloats, error);
    build.indices = build.vertices != nullptr ? AllocateZeroed<uint16_t> (maxVertices, error) : nullptr;
    const bool filled = build.indices != nullptr && FillSurfaceVertices (build, surfaceIndex, scratch, path, error);
    if (filled)
        UploadSurfaceBuffers (build, triangleCount, surface);
    ClearSurfacePoints (mesh, surfaceIndex, scratch);
    std::free (build.vertices);
    std::free (build.indices);
    return filled;
}

}  // namespace

VertexLayout SurfaceVertexLayout (bool skinned, bool normalMap, bool radianceTransfer, int layerCount)
{
    VertexLayout layout = {0, -1, -1, -1, -1, -1};
    int floats = 6;
    if (skinned) {
        layout.skin = floats * kFloatBytes;
        floats += 4;
    }
    if (normalMap) {
        layout.tangent = floats * kFloatBytes;
        layout.binormal = (floats + 3) * kFloatBytes;
        floats += 6;
    }
    if (radianceTransfer) {
        layout.transfer = floats * kFloatBytes;
        floats += 16;
    }
    layout.uv = floats * kFloatBytes;
    floats += 2 * layerCount;
    layout.stride = floats * kFloatBytes;
    return layout;
}

uint32_t LayerFlags (const QuarnSurfaceLayer& layer, uint8_t meaning)
{
    if (meaning == kSurfacesLightWave) {
        QuarnSurfaceLayer engine = layer;
        switch (layer.channel) {
        case kChannelSpecular:
            engine.channel = kChannelGlossiness;  // the engine's specular map
            return LayerFlags (engine);
        case kChannelGlossiness:
            engine.channel = kChannelRefraction;  // the engine's gloss map
            return LayerFlags (engine);
        case kChannelBump:
            return LayerFlags (layer) | BUMP_HEIGHT;
        case kChannelReflection:
            if (layer.reflectionImage == 0)
                break;
            return REFLECTION | REFLECTION_MIX |
                   uint32_t (std::lround (std::clamp (layer.opacity, 0.0f, 1.0f) * 255.0f)) << kMixAmountShift;
        default:
            break;
        }
    }
    uint32_t flags = 0;
    switch (layer.opacityType) {
    case 0:
    case 3:
        flags |= MULTIPLY_BLEND;
        break;
    case 5:
        flags |= MULTIPLY_BLEND | TRANSPARENCY;
        break;
    case 7:
        flags |= ADD_BLEND;
        break;
    case 2:
        flags |= DIFFERENCE_BLEND;
        break;
    default:
        break;  // subtractive, divide, displacement: no combine bit
    }
    switch (layer.channel) {
    case kChannelBump:
        flags |= NORMAL_MAP;
        break;
    case kChannelLuminosity:
        flags |= LUMINOSITY;
        break;
    case kChannelReflection:
        flags |= REFLECTION;
        break;
    case kChannelSpecular:
        flags |= CAUSTICS;
        break;
    case kChannelTransparency:
        flags |= TRANSPARENCY;
        break;
    case kChannelTranslucency:
        flags |= TRANSLUCENCY;
        break;
    case kChannelGlossiness:
        flags |= SPECULAR_MAP;
        break;
    case kChannelRefraction:
        flags |= GLOSS_MAP;
        break;
    case kChannelDiffuse:
        flags |= HEIGHT_MAP;
        break;
    default:
        break;
    }
    if (layer.channel != kChannelReflection && layer.channel != kChannelSpecular && layer.channel != kChannelDiffuse)
        flags |= UV_MAPPED;
    return flags;
}

namespace {

// The mesh table entry's own fields and weight-map names, and its zeroed surfaces.
bool DescribeObjectData (QuarnObjectData& data, const QuarnSimpleTriangleObject& mesh, const char* path, int layer,
                         QuarnError* error)
{
    std::memset (&data, 0, sizeof data);
    std::snprintf (data.fileName, sizeof data.fileName, "%s", path);
    data.layer = layer;
    data.weightMapNames = AllocateZeroed<char[kMaxWeightMapNameLength + 1]> (size_t (mesh.weightMapCount), error);
    if (data.weightMapNames == nullptr)
        return false;
    data.weightMapCount = static_cast<uint8_t> (mesh.weightMapCount);
    for (int w = 0; w < mesh.weightMapCount; ++w)
        std::snprintf (data.weightMapNames[w], sizeof data.weightMapNames[w], "%s", mesh.weightMapNames[w]);
    data.surfaces = AllocateZeroed<QuarnSurfaceData> (size_t (mesh.surfaceCount), error);
    if (data.surfaces == nullptr)
        return false;
    data.surfaceCount = mesh.surfaceCount;
    return true;
}

// What LightWave's meaning of the surface chunks draws as LightWave does.
bool DrawnAsLightWave (int kind)
{
    return kind == kNotDrawnPoints || kind == kNotDrawnLines || kind == kNotDrawnReflectionImages ||
           kind == kNotDrawnDisabledLayers;
}

// One warning per kind of what the file holds and the renderer does not draw.
void WarnNotDrawn (const QuarnSimpleTriangleObject& mesh, const char* path, uint8_t meaning)
{
    for (int kind = 0; kind < kNotDrawnKinds; ++kind)
        if (mesh.notDrawn[kind] > 0 && !(meaning == kSurfacesLightWave && DrawnAsLightWave (kind)))
            Warning ("Object %s: not drawn: %d %s", path, mesh.notDrawn[kind], NotDrawnName (kind));
}

// Every clip of the object resolved against the texture table once; layers refer to clips by
// address. The time the images took is added to *imageMs.
bool LoadObjectClips (QuarnRenderState* state, QuarnScene* scene, const QuarnSimpleTriangleObject& mesh,
                      const char* path, int clipImage[kMaxObjectClips], double* imageMs, QuarnError* error)
{
    for (int c = 0; c < mesh.clipCount; ++c) {
        const double started = PlatformTimerMs ();
        // A name that is not in the archive as written is looked for as exporters mean it; when
        // nothing matches, loading the name as written gives the message.
        QuarnSimpleImage clip = mesh.clips[c];
        FindImageFiles (&clip, path);
        clipImage[c] = FindOrLoadImage (state, &clip, &state->settings, error);
        *imageMs += PlatformTimerMs () - started;
        if (clipImage[c] < 0)
            return false;
    }
    return true;
}

// LightWave's meaning of the read surfaces, where it differs in what they hold: image layers
// switched off are left out, and a surface's reflection image becomes a layer of the reflection
// role mixed in by its REFL (when the surface has room for one more layer).
void ApplyLightWaveLayers (QuarnSimpleTriangleObject* mesh, const char* path)
{
    for (int s = 0; s < mesh->surfaceCount; ++s) {
        QuarnSimpleSurface& surface = mesh->surfaces[s];
        int kept = 0;
        for (int k = 0; k < surface.layerCount; ++k)
            if (surface.layers[k].enabled != 0)
                surface.layers[kept++] = surface.layers[k];
        surface.layerCount = uint8_t (kept);
        if (surface.reflectionImage == nullptr || !(surface.reflection > 0))
            continue;
        if (surface.layerCount == kMaxSurfaceLayers) {
            Warning ("Object %s: surface \"%s\" has %d image layers: its reflection image is not drawn", path,
                     surface.name, kMaxSurfaceLayers);
            continue;
        }
        QuarnSurfaceLayer layer {};
        layer.channel = kChannelReflection;
        layer.opacity = std::min (surface.reflection, 1.0f);
        layer.pixelBlending = 1;
        layer.wrapWidth = layer.wrapHeight = 1;
        layer.clip = surface.reflectionImage;
        layer.projection = kProjectionUV;
        layer.size[0] = layer.size[1] = layer.size[2] = 1;
        layer.wrapWidthAmount = layer.wrapHeightAmount = 1;
        layer.enabled = 1;
        layer.reflectionImage = 1;
        surface.layers[surface.layerCount++] = layer;
    }
}

// Which surfaces the look names for radiance transfer, as one number: items of scenes whose looks
// name other surfaces do not share a prepared object. 0 outside LightWave's meaning or for none.
uint64_t TransferKey (const QuarnSceneDescription& d)
{
    if (d.surfaces != kSurfacesLightWave || d.transferSurfaceCount == 0)
        return 0;
    uint64_t key = 14695981039346656037ull;
    for (int i = 0; i < d.transferSurfaceCount; ++i)
        for (const char* c = d.transferSurfaces[i];; ++c) {
            key = (key ^ uint8_t (*c)) * 1099511628211ull;
            if (*c == 0)
                break;
        }
    return key;
}

// Whether the look names the surface for radiance transfer (LightWave's meaning).
bool NamedForTransfer (const QuarnSceneDescription& d, const char* surface)
{
    for (int i = 0; i < d.transferSurfaceCount; ++i)
        if (std::strcmp (d.transferSurfaces[i], surface) == 0)
            return true;
    return false;
}

// A surface's levels, layers and images from the object file, and its depth programs. In
// LightWave's meaning SIDE says which sides are drawn (3: both) and nothing more, and radiance
// transfer goes to the surfaces the look names.
void DescribeSurface (QuarnRenderState* state, const QuarnSimpleTriangleObject& mesh, const QuarnSimpleSurface& source,
                      const int clipImage[kMaxObjectClips], bool skinned, const QuarnSceneDescription& look,
                      QuarnSurfaceData& surface)
{
    const uint8_t meaning = look.surfaces;
    std::snprintf (surface.name, sizeof surface.name, "%s", source.name);
    std::memcpy (surface.color, source.color, sizeof surface.color);
    surface.diffuse = source.diffuse;
    surface.glow = source.glow;
    surface.specular = source.specular;
    surface.glossiness = source.glossiness;
    const bool lightWave = meaning == kSurfacesLightWave;
    surface.radianceTransfer = lightWave ? NamedForTransfer (look, source.name) : source.hasSide;
    surface.twoSided = lightWave && source.side == 3;
    surface.layerCount = source.layerCount;
    surface.normalMapLayer = 0;
    surface.depthVertexProgram = skinned ? state->programs.skinnedDepthProgram : state->programs.rigidDepthProgram;
    surface.depthFragmentProgram = state->programs.depthPackingProgram;
    surface.frameCount = 1;
    surface.currentFrame = 0;
    for (int k = 0; k < source.layerCount; ++k) {
        const QuarnSurfaceLayer& layer = source.layers[k];
        surface.layerFlags[k] = LayerFlags (layer, meaning);
        surface.layerImage[k] = clipImage[layer.clip - mesh.clips];
        if (layer.channel == kChannelBump)
            surface.normalMapLayer = static_cast<uint8_t> (k + 1);
        const int frames = ImageFrames (state->textures.images[surface.layerImage[k]]);
        if (frames > surface.frameCount)
            surface.frameCount = frames;
    }
}

// LightWave's meaning draws the points and lines of a surface as such: their positions in one
// buffer per surface, the points first. The surface's bounds grow to hold them.
bool BuildLineBuffers (const QuarnSimpleTriangleObject& mesh, QuarnObjectData& data, QuarnError* error)
{
    if (mesh.lineCount == 0)
        return true;
    float* positions = AllocateZeroed<float> (size_t (mesh.lineCount) * 6, error);
    if (positions == nullptr)
        return false;
    for (int s = 0; s < mesh.surfaceCount; ++s) {
        QuarnSurfaceData& surface = data.surfaces[s];
        int count = 0;
        for (const bool points : {true, false})
            for (int i = 0; i < mesh.lineCount; ++i) {
                const QuarnSimpleLine& line = mesh.lines[i];
                if (line.surface != s || (line.vertex[0] == line.vertex[1]) != points)
                    continue;
                for (int end = 0; end < (points ? 1 : 2); ++end)
                    std::memcpy (&positions[3 * count++], mesh.points[line.vertex[end]].position, 3 * sizeof (float));
                (points ? surface.pointCount : surface.lineCount) += 1;
            }
        if (count == 0)
            continue;
        glExt.glGenBuffersARB (1, &surface.lineBuffer);
        glExt.glBindBufferARB (GL_ARRAY_BUFFER_ARB, surface.lineBuffer);
        glExt.glBufferDataARB (GL_ARRAY_BUFFER_ARB, GLsizeiptrARB (count) * 3 * kFloatBytes, positions,
                               GL_STATIC_DRAW_ARB);
        glExt.glBindBufferARB (GL_ARRAY_BUFFER_ARB, 0);
        // The sphere holding the triangles' vertices and the lines' ends alike.
        float sphere[4];
        SurfaceBounds (positions, count, 3, sphere);
        if (surface.vertexCount == 0) {
            std::memcpy (surface.bounds, sphere, sizeof sphere);
            continue;
        }
        double d = 0;
        for (int c = 0; c < 3; ++c)
            d += double (sphere[c] - surface.bounds[c]) * double (sphere[c] - surface.bounds[c]);
        const float reach = float (std::sqrt (d)) + sphere[3];
        if (reach > surface.bounds[3])
            surface.bounds[3] = reach;
    }
    std::free (positions);
    return true;
}

// The buffers of every surface, through one scratch for the whole mesh.
bool BuildObjectBuffers (const QuarnSimpleTriangleObject& mesh, bool skinned, QuarnObjectData& data,
                         const char* path, QuarnError* error)
{
    PointVertices scratch {};
    bool built = AllocatePointVertices (mesh, &scratch, error);
    for (int s = 0; built && s < mesh.surfaceCount; ++s)
        built = BuildSurfaceBuffers (mesh, s, skinned, data.surfaces[s], scratch, path, error);
    FreePointVertices (&scratch);
    return built;
}

// Everything of the object past reading: the mesh table entry, the item's surface entries, the
// images, lists, buffers and the radiance-transfer bake. On a failure the caller gives back the
// entry (ReleaseObjectData) and the entries.
bool BuildPreparedObject (QuarnRenderState* state, QuarnScene* scene, QuarnObject* object,
                          QuarnSimpleTriangleObject* mesh, QuarnObjectData& data, double* imageMs, QuarnError* error)
{
    const char* path = object->fileName;
    if (scene->description.surfaces == kSurfacesLightWave)
        ApplyLightWaveLayers (mesh, path);
    int bumpMap = -1;
    if (!CheckObjectLimits (*mesh, path, &bumpMap, error))
        return false;
    const int layer = object->layer >= 1 ? object->layer : 1;
    if (!DescribeObjectData (data, *mesh, path, layer, error))
        return false;
    data.meaning = scene->description.surfaces;
    data.transferKey = TransferKey (scene->description);
    const bool skinned = data.weightMapCount != 0;
    object->surfaces = AllocateZeroed<QuarnSurfaceEntry> (size_t (mesh->surfaceCount), error);
    if (object->surfaces == nullptr)
        return false;
    object->surfaceCount = mesh->surfaceCount;
    // The entry being prepared is the table's next one (PrepareObject counts it once it is whole).
    object->dataIndex = int32_t (&data - state->meshes.objectData);

    int clipImage[kMaxObjectClips];
    if (!LoadObjectClips (state, scene, *mesh, path, clipImage, imageMs, error))
        return false;
    for (int s = 0; s < mesh->surfaceCount; ++s) {
        DescribeSurface (state, *mesh, mesh->surfaces[s], clipImage, skinned, scene->description, data.surfaces[s]);
        BuildSurfaceState (data, data.surfaces[s], mesh->surfaces[s]);
    }

    if (bumpMap >= 0)
        for (int i = 0; i < mesh->triangleCount; ++i)
            FaceTangent (mesh, i, bumpMap);
    if (!BuildObjectBuffers (*mesh, skinned, data, path, error))
        return false;
    if (data.meaning == kSurfacesLightWave && !BuildLineBuffers (*mesh, data, error))
        return false;
    // The bake draws the whole object as occluder, so it waits until every surface has its buffers.
    for (int s = 0; s < mesh->surfaceCount; ++s) {
        if (data.surfaces[s].radianceTransfer == 0)
            continue;
        BeginLoadPhase (kLoadBake);
        const bool baked = BakeRadianceTransfer (state, object, &data.surfaces[s], error);
        EndLoadPhase ();
        if (!baked)
            return false;
    }
    return true;
}

void ForgetSurfaceEntries (QuarnObject* object)
{
    std::free (object->surfaces);
    object->surfaces = nullptr;
    object->surfaceCount = 0;
    object->dataIndex = kNoObjectData;
}

}  // namespace

bool PrepareObject (QuarnRenderState* state, QuarnScene* scene, QuarnObject* object, QuarnError* error)
{
    const double started = PlatformTimerMs ();
    double imageMs = 0.0;
    const char* path = object->fileName;
    if (state->meshes.objectDataCount >= kMaxObjectData)
        return Failf (error, 1, "Object %s: more than %d object files; the mesh table is full", path, kMaxObjectData);

    // The scene names the layer of the object file; a one-layer file has only layer 1.
    const int layer = object->layer >= 1 ? object->layer : 1;
    QuarnSimpleTriangleObject* mesh = nullptr;
    if (!ReadObjectLayer (path, layer, &mesh, error))
        return false;
    QuarnObjectData& data = state->meshes.objectData[state->meshes.objectDataCount];
    WarnNotDrawn (*mesh, path, scene->description.surfaces);
    const bool built = BuildPreparedObject (state, scene, object, mesh, data, &imageMs, error);
    FreeObject (mesh);
    ResetTextureUnits (state);
    if (!built) {
        ReleaseObjectData (&data);
        ForgetSurfaceEntries (object);
        return false;
    }
    ++state->meshes.objectDataCount;
    state->loadTimes.images += imageMs;
    state->loadTimes.objects += PlatformTimerMs () - started - imageMs;
    return true;
}

int ImageFrames (const QuarnSimpleImage& image)
{
    const int frames = image.endFrame - image.firstFrame;
    return frames > 1 ? frames : 1;
}

void ReleaseObjectData (QuarnObjectData* data)
{
    for (int s = 0; data->surfaces != nullptr && s < data->surfaceCount; ++s) {
        QuarnSurfaceData& surface = data->surfaces[s];
        for (uint32_t* buffer : {&surface.vertexBuffer, &surface.indexBuffer, &surface.lineBuffer})
            if (*buffer != 0)
                glExt.glDeleteBuffersARB (1, buffer);
    }
    std::free (data->surfaces);
    std::free (data->weightMapNames);
    std::memset (data, 0, sizeof *data);
}

void ReleaseMeshTable (QuarnMeshTable* table)
{
    for (int i = 0; i < table->objectDataCount; ++i)
        ReleaseObjectData (&table->objectData[i]);
    table->objectDataCount = 0;
}

namespace {

// Gives a mesh item the entry of the mesh table prepared from the same layer of the same file, read
// in the same meaning, if there is one: the item gets its own surface entries, pointing at the
// entry's surfaces.
bool ShareObjectData (QuarnRenderState* state, QuarnObject* object, uint8_t meaning, uint64_t transferKey, bool* shared,
                      QuarnError* error)
{
    *shared = false;
    for (int i = 0; i < state->meshes.objectDataCount; ++i) {
        QuarnObjectData* data = &state->meshes.objectData[i];
        if (std::strcmp (data->fileName, object->fileName) != 0 ||
            data->layer != (object->layer >= 1 ? object->layer : 1) || data->meaning != meaning ||
            data->transferKey != transferKey)
            continue;
        object->dataIndex = i;
        object->surfaceCount = data->surfaceCount;
        object->surfaces = nullptr;
        if (data->surfaceCount > 0) {
            object->surfaces = AllocateZeroed<QuarnSurfaceEntry> (size_t (data->surfaceCount), error);
            if (object->surfaces == nullptr) {
                ForgetSurfaceEntries (object);
                return false;
            }
        }
        *shared = true;
        return true;
    }
    return true;
}

// The index of the object's first weight map with this name, or kNoWeightMap, in *index.
bool FindWeightMap (const QuarnObjectData* data, const QuarnObject* object, const char* name, const char* path,
                    int boneIndex, int objectIndex, int32_t* index, QuarnError* error)
{
    *index = kNoWeightMap;
    if (data == nullptr || name[0] == 0)
        return true;
    for (int i = 0; i < data->weightMapCount; ++i) {
        if (std::strcmp (data->weightMapNames[i], name) != 0)
            continue;
        // The programs hold one matrix per bone, kMaxBones of them, addressed by weight-map index.
        if (i >= kMaxBones)
            return Failf (error, 1,
                          "%s: bone %d of object %d: its weight map \"%s\" is number %d of the object's, past the %d a "
                          "skinned object may use",
                          path, boneIndex, objectIndex, name, i + 1, kMaxBones);
        *index = i;
        return true;
    }
    return true;
}

// The mesh items in file order, shared or (when prepare is set) prepared, then their bones' weight maps.
bool AttachObjects (QuarnRenderState* state, QuarnScene* scene, const char* path, bool prepare, QuarnError* error)
{
    for (int o = 0; o < scene->objectCount; ++o) {
        QuarnObject* object = &scene->objects[o];
        if (object->isNull)
            continue;
        bool shared = false;
        if (!ShareObjectData (state, object, scene->description.surfaces, TransferKey (scene->description), &shared,
                              error))
            return false;
        if (!shared && prepare && !PrepareObject (state, scene, object, error))
            return false;
        for (int b = 0; b < object->boneCount; ++b)
            if (!FindWeightMap (ObjectDataOf (&state->meshes, *object), object, object->bones[b].weightMapName, path, b, o, &object->bones[b].weightMapIndex,
                                error))
                return false;
    }
    return true;
}

// How far the scene's cameras see: LightWave's meaning sets the view's depth from it; the engine's
// keeps its fixed far plane, and says so when a surface lies past it.
void MeasureViewReach (const QuarnMeshTable* meshes, QuarnScene* scene, const char* path)
{
    const SceneReach reach = MeasureSceneReach (meshes, scene);
    scene->viewReach = float (reach.distance);
    if (reach.distance <= kFarPlane || scene->description.surfaces == kSurfacesLightWave)
        return;
    const QuarnObject& object = scene->objects[reach.object];
    Warning ("%s: camera %s sees surface \"%s\" of %s up to %.0f units away, past the far plane at %.0f: what "
             "lies beyond is cut off (surfaces lightwave sets the planes from the scene's extent)",
             path, scene->cameras[reach.camera].name, ObjectDataOf (meshes, object)->surfaces[reach.surface].name,
             object.fileName, reach.distance, kFarPlane);
}

}  // namespace

bool ShareSceneObjects (QuarnRenderState* state, QuarnScene* scene, const char* path, QuarnError* error)
{
    return AttachObjects (state, scene, path, false, error);
}

bool AttachSceneObjects (QuarnRenderState* state, QuarnScene* scene, const char* path, QuarnError* error)
{
    return AttachObjects (state, scene, path, true, error);
}

bool LoadScene (QuarnRenderState* state, QuarnScene* scene, const char* path, QuarnError* error)
{
    if (!ReadSceneFile (scene, path, error)) {
        scene->name[0] = 0;
        return false;
    }
    // Every surface of every object gets both programs, keyed by the final light count and types.
    if (AttachSceneObjects (state, scene, path, error) && ResolveSceneParents (scene, error) &&
        SelectScenePrograms (state, scene, error)) {
        MeasureViewReach (&state->meshes, scene, path);
        return true;
    }
    ReleaseSceneObjects (scene);
    scene->name[0] = 0;
    return false;
}

void ReleaseSceneObjects (QuarnScene* scene)
{
    for (int o = 0; scene->objects != nullptr && o < scene->objectCount; ++o)
        ForgetSurfaceEntries (&scene->objects[o]);
    FreeSceneRecords (scene);
}
