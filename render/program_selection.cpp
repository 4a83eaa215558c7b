// Program selection at scene load: every surface of every object gets its vertex and fragment
// programs through the two program caches.
#include "render/program_selection.h"

#include "assets/scene.h"
#include "core/render_buffer.h"
#include "render/object_data.h"
#include "shaders/fragment_program.h"
#include "shaders/program_builder.h"
#include "shaders/program_cache.h"
#include "shaders/vertex_program.h"
#include "shell/capabilities.h"

namespace {

uint32_t CachedProgram (QuarnShaderHashTable* table, uint32_t key, const QuarnProgramFeatures& signature,
                        uint32_t (*build) (const QuarnProgramFeatures&), const QuarnProgramFeatures& features,
                        const char* kind, const QuarnObject& object, const QuarnSurfaceData& surface)
{
    const int index = FindProgram (table, key, signature);
    if (index >= 0)
        return table->entries[index].program;
    SetProgramOwner ("%s program of %s, surface \"%s\"", kind, object.fileName, surface.name);
    const uint32_t program = build (features);
    AddProgram (table, key, signature, program);
    return program;
}

}  // namespace

QuarnProgramFeatures SurfaceProgramFeatures (const QuarnRenderBuffer* state, const QuarnScene* scene,
                                             const QuarnObject& object, const QuarnSurfaceData& surface)
{
    const QuarnSceneDescription& d = scene->description;
    QuarnProgramFeatures f = {};
    // Skinned programs read the skin pair, which only objects with weight maps carry: an object
    // with bones but no weight maps is drawn rigid, like the main pass and the shadow pass do.
    f.skinned = object.boneCount > 0 && object.objectData != nullptr && object.objectData->weightMapCount != 0;
    f.fog = static_cast<uint8_t> (d.fogType) != 0;
    f.shadows = d.shadows != 0;
    f.shadowStyle = d.shadowStyle;
    f.specular = surface.specular > kFeatureThreshold;
    f.glow = surface.glow > kFeatureThreshold;
    f.normalMapLayer = surface.normalMapLayer;
    f.radianceTransfer = surface.radianceTransfer;
    f.nvFragment = state->capabilities != nullptr && UseNVFragmentPrograms (state->capabilities);
    f.lightCount = static_cast<uint8_t> (scene->lightCount);
    for (int i = 0; i < scene->lightCount && i < kMaxProgramLights; ++i)
        f.lightTypes[i] = scene->lights[i].type;
    f.layerCount = static_cast<uint8_t> (surface.layerCount);
    for (int k = 0; k < surface.layerCount && k < kMaxLayers; ++k)
        f.layerFlags[k] = surface.layerFlags[k];
    return f;
}

void SelectScenePrograms (QuarnRenderBuffer* state, QuarnScene* scene)
{
    for (int i = 0; i < scene->objectCount; ++i) {
        QuarnObject& object = scene->objects[i];
        for (int s = 0; s < object.surfaceCount; ++s) {
            QuarnSurfaceEntry& entry = object.surfaces[s];
            const QuarnSurfaceData& surface = *entry.surfaceData;
            const QuarnProgramFeatures f = SurfaceProgramFeatures (state, scene, object, surface);
            entry.vertexProgram = CachedProgram (&state->vertexProgramCache, VertexProgramKey (f),
                                                 VertexProgramSignature (f), BuildVertexProgram, f, "vertex", object,
                                                 surface);
            entry.fragmentProgram = CachedProgram (&state->fragmentProgramCache, FragmentProgramKey (f),
                                                   FragmentProgramSignature (f), BuildFragmentProgram, f, "fragment",
                                                   object, surface);
        }
    }
}
