// Object preparation: an object file turned into vertex and index buffers, display lists and layer flags.
#include "render/object_prepare.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets/image.h"
#include "assets/lwo_object.h"
#include "assets/scene.h"
#include "base/gl_extensions.h"
#include "base/report.h"
#include "platform/platform.h"
#include "render/program_selection.h"
#include "render/radiance_transfer.h"
#include "render/render_scene.h"
#include "render/render_state.h"
#include "render/textures.h"
#include "shaders/object_data.h"

namespace {

constexpr int kFloatBytes = 4;
constexpr int32_t kMaxShininess = 128;    // the largest specular exponent glMaterial accepts

template <typename T>
T* AllocateZeroed (size_t count)
{
    void* memory = std::calloc (count == 0 ? 1 : count, sizeof (T));
    if (memory == nullptr)
        FatalError ("Error", "out of memory preparing an object (%zu entries of %zu bytes)", count, sizeof (T));
    return static_cast<T*> (memory);
}

// The UV map of the object's normal-map layers, or -1 when it has none. Two normal-map layers
// that name different maps cannot share one tangent frame: the object is refused.
int BumpUVMap (const QuarnSimpleTriangleObject& mesh, const char* path)
{
    int map = -1;
    for (int s = 0; s < mesh.surfaceCount; ++s) {
        const QuarnSimpleSurface& surface = mesh.surfaces[s];
        for (int k = 0; k < surface.layerCount; ++k) {
            if (surface.layers[k].channel != kChannelBump)
                continue;
            if (map >= 0 && map != surface.layers[k].uvMap)
                FatalError ("Error", "Object %s has two different BumpUV maps", path);
            map = surface.layers[k].uvMap;
        }
    }
    return map;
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

// The frames a layer's image animates through: 1 for a single image or a one-frame sequence.
int ImageFrames (const QuarnSimpleImage& image)
{
    const int frames = image.endFrame - image.firstFrame;
    return frames > 1 ? frames : 1;
}

// One display list: the material, then per layer its unit, texture, blending and texture
// parameters (re-applied to the bound texture at every call).
void CompileSurfaceList (QuarnRenderState* state, QuarnObjectData& data, QuarnSurfaceData& surface,
                         const QuarnSimpleSurface& source, int frame)
{
    glNewList (surface.displayLists[frame], GL_COMPILE);
    const float* c = surface.color;
    const GLfloat diffuse[4] = {c[0] * surface.diffuse, c[1] * surface.diffuse, c[2] * surface.diffuse, 1.0f};
    const GLfloat specular[4] = {c[0] * surface.specular, c[1] * surface.specular, c[2] * surface.specular, 1.0f};
    glMaterialfv (GL_FRONT, GL_DIFFUSE, diffuse);
    glMaterialfv (GL_FRONT, GL_SPECULAR, specular);
    // OpenGL takes exponents up to 128 and ignores a larger one, which would leave the programs'
    // state.material.shininess at 0: a highlight over the whole surface. Sharper surfaces get 128.
    glMateriali (GL_FRONT, GL_SHININESS, std::clamp (surface.glossiness, 0, kMaxShininess));
    for (int k = 0; k < surface.layerCount; ++k) {
        const QuarnSurfaceLayer& layer = source.layers[k];
        const uint32_t flags = surface.layerFlags[k];
        glExt.glActiveTextureARB (GL_TEXTURE0_ARB + k);
        glEnable (GL_TEXTURE_2D);
        // A translucency layer that also has the alpha opacity ends with the additive function:
        // its call comes second. The destination alpha stays as it is in both.
        if (flags & TRANSPARENCY) {
            data.hasBlended = 1;
            glDepthMask (GL_FALSE);
            glEnable (GL_BLEND);
            glExt.glBlendFuncSeparateEXT (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
        }
        if (flags & TRANSLUCENCY) {
            data.hasBlended = 1;
            glDepthMask (GL_FALSE);
            glEnable (GL_BLEND);
            glExt.glBlendFuncSeparateEXT (GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
        }
        const QuarnSimpleImage& image = state->images[surface.layerImage[k]];
        // A layer with fewer frames than the surface cycles through its own.
        const int frames = ImageFrames (image);
        glBindTexture (GL_TEXTURE_2D, image.textures[frames > 1 ? frame % frames : 0]);
        if (const GLint wrap = WrapMode (layer.wrapWidth); wrap != 0)
            glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        if (const GLint wrap = WrapMode (layer.wrapHeight); wrap != 0)
            glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
        const bool smooth = layer.pixelBlending != 0;
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, smooth ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, smooth ? GL_LINEAR : GL_NEAREST);
        if (state->settings.anisotropy != 0)
            glTexParameterf (GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, static_cast<float> (state->settings.anisotropy));
    }
    glEndList ();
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

void BuildSurfaceBuffers (const QuarnSimpleTriangleObject& mesh, int surfaceIndex, bool skinned,
                          QuarnSurfaceData& surface, PointVertices& scratch, const char* path)
{
    const QuarnSimpleSurface& source = mesh.surfaces[surfaceIndex];
    const bool bump = surface.normalMapLayer != 0;
    const VertexLayout layout = SurfaceVertexLayout (skinned, bump, surface.radianceTransfer != 0, surface.layerCount);
    const int strideFloats = layout.stride / kFloatBytes;

    int triangleCount = 0;
    for (int i = 0; i < mesh.triangleCount; ++i)
        if (mesh.triangles[i].surface == surfaceIndex)
            ++triangleCount;

    const size_t maxVertices = static_cast<size_t> (triangleCount) * 3;
    float* vertices = AllocateZeroed<float> (maxVertices * strideFloats);
    uint16_t* indices = AllocateZeroed<uint16_t> (maxVertices);
    int vertexCount = 0;
    int corner = 0;

    for (int i = 0; i < mesh.triangleCount; ++i) {
        const QuarnSimpleTriangle& triangle = mesh.triangles[i];
        if (triangle.surface != surfaceIndex)
            continue;
        for (int c = 0; c < 3; ++c) {
            const int p = triangle.vertex[c];
            const QuarnSimplePoint& point = mesh.points[p];
            float normal[3], tangent[3];
            if (source.smoothingAngle > 0.0f)
                SmoothedNormal (&point, mesh.triangles, triangle.normal, source.smoothingCos, normal);
            else
                std::memcpy (normal, triangle.normal, sizeof normal);
            if (bump) {
                if (source.smoothingAngle > 0.0f)
                    SmoothedTangent (&point, mesh.triangles, triangle.normal, source.smoothingCos, tangent);
                else
                    std::memcpy (tangent, triangle.tangent, sizeof tangent);
            }

            int vertex = -1;
            for (int v = scratch.first[p]; v >= 0; v = scratch.next[v]) {
                const float* n = &vertices[static_cast<size_t> (v) * strideFloats + 3];
                if (std::fabs (normal[0] * n[0] + normal[1] * n[1] + normal[2] * n[2] - 1.0f) < kNormalShareTolerance) {
                    vertex = v;
                    break;
                }
            }
            if (vertex < 0) {
                if (vertexCount >= kMaxSurfaceVertices)
                    FatalError ("Error", "Object %s: surface \"%s\" needs more than %d vertices (16-bit indices)", path,
                                source.name, kMaxSurfaceVertices);
                if (scratch.count[p] >= kMaxPointVertices)
                    FatalError ("Error", "Object %s: point %d gives more than %d vertices in surface \"%s\"", path, p,
                                kMaxPointVertices, source.name);
                vertex = vertexCount++;
                float* out = &vertices[static_cast<size_t> (vertex) * strideFloats];
                std::memcpy (out, point.position, 3 * sizeof (float));
                std::memcpy (out + 3, normal, 3 * sizeof (float));
                if (layout.skin >= 0) {
                    float* skin = out + layout.skin / kFloatBytes;
                    skin[0] = point.weight[0];
                    skin[1] = 4.0f * static_cast<float> (point.weightMap[0]);
                    skin[2] = point.weight[1];
                    skin[3] = 4.0f * static_cast<float> (point.weightMap[1]);
                }
                if (bump) {
                    std::memcpy (out + layout.tangent / kFloatBytes, tangent, 3 * sizeof (float));
                    Cross (tangent, normal, out + layout.binormal / kFloatBytes);
                }
                for (int k = 0; k < surface.layerCount; ++k) {
                    if ((surface.layerFlags[k] & UV_MAPPED) == 0)
                        continue;
                    float* uv = out + layout.uv / kFloatBytes + 2 * k;
                    FindPointUV (&point, source.layers[k].uvMap, &uv[0], &uv[1]);
                }
                scratch.next[vertex] = -1;
                if (scratch.first[p] < 0) {
                    scratch.first[p] = vertex;
                } else {
                    int last = scratch.first[p];
                    while (scratch.next[last] >= 0)
                        last = scratch.next[last];
                    scratch.next[last] = vertex;
                }
                ++scratch.count[p];
            }
            indices[corner++] = static_cast<uint16_t> (vertex);
        }
    }

    glExt.glGenBuffersARB (1, &surface.vertexBuffer);
    glExt.glBindBufferARB (GL_ARRAY_BUFFER_ARB, surface.vertexBuffer);
    glExt.glBufferDataARB (GL_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB> (vertexCount) * layout.stride, vertices,
                      GL_STATIC_DRAW_ARB);
    glExt.glBindBufferARB (GL_ARRAY_BUFFER_ARB, 0);
    surface.vertexCount = vertexCount;
    surface.vertexStride = layout.stride;

    glExt.glGenBuffersARB (1, &surface.indexBuffer);
    glExt.glBindBufferARB (GL_ELEMENT_ARRAY_BUFFER_ARB, surface.indexBuffer);
    glExt.glBufferDataARB (GL_ELEMENT_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB> (triangleCount) * 6, indices,
                      GL_STATIC_DRAW_ARB);
    glExt.glBindBufferARB (GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    surface.triangleCount = triangleCount;

    // Only the points this surface touched need their chains cleared for the next surface.
    for (int i = 0; i < mesh.triangleCount; ++i)
        if (mesh.triangles[i].surface == surfaceIndex)
            for (int c = 0; c < 3; ++c) {
                scratch.first[mesh.triangles[i].vertex[c]] = -1;
                scratch.count[mesh.triangles[i].vertex[c]] = 0;
            }
    std::free (vertices);
    std::free (indices);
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

uint32_t LayerFlags (const QuarnSurfaceLayer& layer)
{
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

void PrepareObject (QuarnRenderState* state, QuarnScene* scene, QuarnObject* object)
{
    const double started = PlatformTimerMs ();
    double imageMs = 0.0;
    const char* path = object->fileName;
    if (state->objectDataCount >= kMaxObjectData)
        FatalError ("Error", "Object %s: more than %d object files; the mesh table is full", path, kMaxObjectData);

    // The scene names the layer of the object file; a one-layer file has only layer 1.
    const int layer = object->layer >= 1 ? object->layer : 1;
    QuarnSimpleTriangleObject* mesh = ReadObjectLayer (path, layer);
    for (int s = 0; s < mesh->surfaceCount; ++s)
        if (mesh->surfaces[s].layerCount > kMaxLayers)
            FatalError ("Error", "Object %s: surface \"%s\" has %d texture layers, more than %d", path,
                        mesh->surfaces[s].name, mesh->surfaces[s].layerCount, kMaxLayers);
    const int bumpMap = BumpUVMap (*mesh, path);

    QuarnObjectData& data = state->objectData[state->objectDataCount];
    std::memset (&data, 0, sizeof data);
    std::snprintf (data.fileName, sizeof data.fileName, "%s", path);
    data.layer = layer;
    data.weightMapCount = static_cast<uint8_t> (mesh->weightMapCount);
    data.weightMapNames = AllocateZeroed<char[kMaxWeightMapNameLength + 1]> (mesh->weightMapCount);
    for (int w = 0; w < mesh->weightMapCount; ++w)
        std::snprintf (data.weightMapNames[w], sizeof data.weightMapNames[w], "%s", mesh->weightMapNames[w]);
    const bool skinned = data.weightMapCount != 0;

    data.surfaceCount = mesh->surfaceCount;
    data.surfaces = AllocateZeroed<QuarnSurfaceData> (mesh->surfaceCount);
    object->surfaceCount = mesh->surfaceCount;
    object->surfaces = AllocateZeroed<QuarnSurfaceEntry> (mesh->surfaceCount);
    object->objectData = &data;

    // Every clip is resolved against the texture table once; layers refer to clips by address.
    int clipImage[kMaxObjectClips];
    for (int c = 0; c < mesh->clipCount; ++c) {
        const double imageStarted = PlatformTimerMs ();
        clipImage[c] = FindOrLoadImage (state, &mesh->clips[c], scene->settings);
        imageMs += PlatformTimerMs () - imageStarted;
    }

    for (int s = 0; s < mesh->surfaceCount; ++s) {
        const QuarnSimpleSurface& source = mesh->surfaces[s];
        QuarnSurfaceData& surface = data.surfaces[s];
        object->surfaces[s].surfaceData = &surface;
        std::snprintf (surface.name, sizeof surface.name, "%s", source.name);
        std::memcpy (surface.color, source.color, sizeof surface.color);
        surface.diffuse = source.diffuse;
        surface.glow = source.glow;
        surface.specular = source.specular;
        surface.glossiness = source.glossiness;
        surface.radianceTransfer = source.hasSide;
        surface.layerCount = source.layerCount;
        surface.normalMapLayer = 0;
        surface.depthVertexProgram = skinned ? state->skinnedDepthProgram : state->rigidDepthProgram;
        surface.depthFragmentProgram = state->depthPackingProgram;
        surface.frameCount = 1;
        surface.currentFrame = 0;
        for (int k = 0; k < source.layerCount; ++k) {
            const QuarnSurfaceLayer& layer = source.layers[k];
            surface.layerFlags[k] = LayerFlags (layer);
            const long clip = layer.clip - mesh->clips;
            if (clip < 0 || clip >= mesh->clipCount)
                FatalError ("Error", "Object %s: surface \"%s\" layer %d names no image clip of the object", path,
                            source.name, k + 1);
            surface.layerImage[k] = clipImage[clip];
            if (layer.channel == kChannelBump)
                surface.normalMapLayer = static_cast<uint8_t> (k + 1);
            const int frames = ImageFrames (state->images[surface.layerImage[k]]);
            if (frames > surface.frameCount)
                surface.frameCount = frames;
        }
        surface.displayLists = AllocateZeroed<uint32_t> (surface.frameCount);
        const GLuint firstList = glGenLists (surface.frameCount);
        for (int f = 0; f < surface.frameCount; ++f) {
            surface.displayLists[f] = firstList + f;
            CompileSurfaceList (state, data, surface, source, f);
        }
    }
    ++state->objectDataCount;

    if (bumpMap >= 0)
        for (int i = 0; i < mesh->triangleCount; ++i)
            FaceTangent (&mesh->triangles[i], mesh->points, bumpMap);

    PointVertices scratch;
    scratch.first = AllocateZeroed<int32_t> (mesh->pointCount);
    scratch.count = AllocateZeroed<int32_t> (mesh->pointCount);
    scratch.next = AllocateZeroed<int32_t> (static_cast<size_t> (mesh->triangleCount) * 3);
    for (int p = 0; p < mesh->pointCount; ++p)
        scratch.first[p] = -1;
    for (int s = 0; s < mesh->surfaceCount; ++s)
        BuildSurfaceBuffers (*mesh, s, skinned, data.surfaces[s], scratch, path);
    // The bake draws the whole object as occluder, so it waits until every surface has its buffers.
    for (int s = 0; s < mesh->surfaceCount; ++s)
        if (data.surfaces[s].radianceTransfer != 0)
            BakeRadianceTransfer (state, object, &data.surfaces[s]);
    std::free (scratch.first);
    std::free (scratch.count);
    std::free (scratch.next);

    FreeObject (mesh);
    ResetTextureUnits (state);
    state->loadTimes.images += imageMs;
    state->loadTimes.objects += PlatformTimerMs () - started - imageMs;
}

namespace {

// Gives a mesh item the entry of the mesh table prepared from the same layer of the same file, if
// there is one: the item gets its own surface entries, pointing at the entry's surfaces.
bool ShareObjectData (QuarnRenderState* state, QuarnObject* object)
{
    for (int i = 0; i < state->objectDataCount; ++i) {
        QuarnObjectData* data = &state->objectData[i];
        if (std::strcmp (data->fileName, object->fileName) != 0 || data->layer != (object->layer >= 1 ? object->layer : 1))
            continue;
        object->dataIndex = i;
        object->objectData = data;
        object->surfaceCount = data->surfaceCount;
        object->surfaces = nullptr;
        if (data->surfaceCount > 0) {
            object->surfaces = AllocateZeroed<QuarnSurfaceEntry> (size_t (data->surfaceCount));
            for (int k = 0; k < data->surfaceCount; ++k)
                object->surfaces[k].surfaceData = &data->surfaces[k];
        }
        return true;
    }
    return false;
}

// The index of the object's first weight map with this name, or kNoWeightMap.
int32_t FindWeightMap (const QuarnObject* object, const char* name, const char* path, int boneIndex, int objectIndex)
{
    const QuarnObjectData* data = object->objectData;
    if (data == nullptr || name[0] == 0)
        return kNoWeightMap;
    for (int i = 0; i < data->weightMapCount; ++i) {
        if (std::strcmp (data->weightMapNames[i], name) != 0)
            continue;
        // The programs hold one matrix per bone, kMaxBones of them, addressed by weight-map index.
        if (i >= kMaxBones)
            FatalError ("Error",
                        "%s: bone %d of object %d: its weight map \"%s\" is number %d of the object's, past the %d a "
                        "skinned object may use",
                        path, boneIndex, objectIndex, name, i + 1, kMaxBones);
        return i;
    }
    return kNoWeightMap;
}

// The mesh items in file order, shared or (when prepare is set) prepared, then their bones' weight maps.
void AttachObjects (QuarnRenderState* state, QuarnScene* scene, const char* path, bool prepare)
{
    for (int o = 0; o < scene->objectCount; ++o) {
        QuarnObject* object = &scene->objects[o];
        if (object->isNull)
            continue;
        if (!ShareObjectData (state, object) && prepare) {
            PrepareObject (state, scene, object);
            object->dataIndex = state->objectDataCount - 1;
        }
        for (int b = 0; b < object->boneCount; ++b)
            object->bones[b].weightMapIndex = FindWeightMap (object, object->bones[b].weightMapName, path, b, o);
    }
}

}  // namespace

void ShareSceneObjects (QuarnRenderState* state, QuarnScene* scene, const char* path)
{
    AttachObjects (state, scene, path, false);
}

void AttachSceneObjects (QuarnRenderState* state, QuarnScene* scene, const char* path)
{
    AttachObjects (state, scene, path, true);
}

void LoadScene (QuarnRenderState* state, QuarnScene* scene, const char* path)
{
    ReadSceneFile (scene, path);
    AttachSceneObjects (state, scene, path);
    // Every surface of every object gets both programs, keyed by the final light count and types.
    SelectScenePrograms (state, scene);
}
