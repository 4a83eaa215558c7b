// Object preparation: an object file turned into vertex and index buffers, display lists and layer flags.
#pragma once

#include <cstdint>

struct QuarnRenderState;
struct QuarnScene;
struct QuarnObject;
struct QuarnSurfaceLayer;

constexpr int kMaxSurfaceVertices = 65536;   // 16-bit indices
constexpr int kMaxPointVertices = 64;        // vertices one point may give within one surface
constexpr float kNormalShareTolerance = 0.0001f;  // |n.n' - 1| below this shares a vertex

// Byte offsets inside one interleaved vertex of a surface; -1 for a part the surface lacks.
// Position at 0 and normal at 12 are always there.
struct VertexLayout {
    int32_t stride;          // bytes: 4 x (6 + s + b + p + 2L)
    int32_t skin;            // 4 floats: weight 0, 4 x map 0, weight 1, 4 x map 1
    int32_t tangent;         // 3 floats
    int32_t binormal;        // 3 floats, tangent x normal
    int32_t transfer;        // 16 floats, radiance-transfer coefficients
    int32_t uv;              // 2 floats per layer, layer k at uv + 8k
};

VertexLayout SurfaceVertexLayout (bool skinned, bool normalMap, bool radianceTransfer, int layerCount);

// The flags word of a texture layer, from its channel and opacity type.
uint32_t LayerFlags (const QuarnSurfaceLayer& layer);

// Reads the item's object file and appends its prepared data to the state's mesh table: surfaces
// with buffers, display lists (one per texture animation frame), layer flags and shared images,
// and the item's surface entries. Needs the main GL context. An object past a limit of the data
// model (mesh table, layers, vertices) ends the process with a message naming the object.
void PrepareObject (QuarnRenderState* state, QuarnScene* scene, QuarnObject* object);

// Gives each mesh item of the scene, in file order, the entry of the mesh table prepared from the
// same layer of the same file, and each bone of such an item the index of its weight map; items
// whose file is not in the table yet are left without object data. Needs no GL context.
void ShareSceneObjects (QuarnRenderState* state, QuarnScene* scene, const char* path);

// As ShareSceneObjects, preparing (PrepareObject) each object file that is not in the table yet.
// A bone whose weight map is past the kMaxBones the programs hold ends the process with a message
// naming the scene file, the bone and the object.
void AttachSceneObjects (QuarnRenderState* state, QuarnScene* scene, const char* path);

// The timeline's load of a scene file into a slot: the reader (ReadSceneFile), then the objects
// (AttachSceneObjects), then every surface's programs (SelectScenePrograms).
void LoadScene (QuarnRenderState* state, QuarnScene* scene, const char* path);
