// Object preparation: an object file turned into vertex and index buffers, surface states and layer flags.
#pragma once

#include <cstdint>

#include "assets/scene.h"
#include "assets/scene_description.h"
#include "shaders/object_data.h"

struct QuarnSimpleImage;
struct QuarnRenderState;
struct QuarnScene;
struct QuarnObject;
struct QuarnSurfaceLayer;
struct QuarnError;

constexpr int kMaxObjectData = 256;       // entries of the shared mesh table

// The mesh table all scenes share: items refer to its entries by index (dataIndex).
struct QuarnMeshTable {
    QuarnObjectData objectData[kMaxObjectData];
    int32_t objectDataCount;              // used entries of objectData
};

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

// The flags word of a texture layer, from its channel and opacity type, in the engine's meaning of
// the channels or in LightWave's (SPEC and GLOS pictures are specular and gloss maps, a BUMP
// picture a height whose slopes bend the normal, the surface's reflection image is mixed in by
// its REFL).
uint32_t LayerFlags (const QuarnSurfaceLayer& layer, uint8_t meaning = kSurfacesEngine);

// The frames a layer's image animates through: 1 for a single image or a one-frame sequence.
int ImageFrames (const QuarnSimpleImage& image);

// The prepared object of an item in the table (its dataIndex), or nullptr when it has none. While
// an object is being prepared its entry is the table's next one.
inline QuarnObjectData* ObjectDataOf (QuarnMeshTable* table, const QuarnObject& object)
{
    return object.dataIndex >= 0 && object.dataIndex < kMaxObjectData ? &table->objectData[object.dataIndex] : nullptr;
}
inline const QuarnObjectData* ObjectDataOf (const QuarnMeshTable* table, const QuarnObject& object)
{
    return object.dataIndex >= 0 && object.dataIndex < kMaxObjectData ? &table->objectData[object.dataIndex] : nullptr;
}

// Reads the item's object file and appends its prepared data to the state's mesh table: surfaces
// with buffers, their GL state (material, blending, layer sampling), layer flags and shared images,
// and the item's surface entries; the item's dataIndex names the entry. Needs the main GL context.
// An object past a limit of the data model (mesh table, layers, vertices) fails with a message
// naming the object, and leaves neither a table entry nor surface entries behind (images it loaded
// stay in the texture table, which others may share).
bool PrepareObject (QuarnRenderState* state, QuarnScene* scene, QuarnObject* object, QuarnError* error);

// Deletes a mesh table entry's buffers and frees its records; the entry is
// zeroed. The items that used it must not be drawn afterwards.
void ReleaseObjectData (QuarnObjectData* data);

// ReleaseObjectData for every entry of the mesh table, which is empty afterwards.
void ReleaseMeshTable (QuarnMeshTable* table);

// Gives each mesh item of the scene, in file order, the entry of the mesh table prepared from the
// same layer of the same file, and each bone of such an item the index of its weight map; items
// whose file is not in the table yet are left without object data. Needs no GL context.
bool ShareSceneObjects (QuarnRenderState* state, QuarnScene* scene, const char* path, QuarnError* error);

// As ShareSceneObjects, preparing (PrepareObject) each object file that is not in the table yet.
// A bone whose weight map is past the kMaxBones the programs hold fails with a message naming
// the scene file, the bone and the object.
bool AttachSceneObjects (QuarnRenderState* state, QuarnScene* scene, const char* path, QuarnError* error);

// The timeline's load of a scene file into a slot: the reader (ReadSceneFile), then the objects
// (AttachSceneObjects), then every surface's programs (SelectScenePrograms). A load that fails
// gives back the slot's items (ReleaseSceneObjects) and frees the slot's name; the objects it
// prepared before the fault stay in the mesh table for the scenes that share them.
bool LoadScene (QuarnRenderState* state, QuarnScene* scene, const char* path, QuarnError* error);

// Frees what reading and attaching gave the scene: each item's surface entries, the envelopes'
// keys, the bones and the item table. The shared mesh and texture tables and the program caches
// are left to their own release.
void ReleaseSceneObjects (QuarnScene* scene);
