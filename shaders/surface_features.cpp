// A scene object surface's program features, read from the records the scene loader filled.
#include "shaders/surface_features.h"

#include "assets/scene.h"
#include "shaders/object_data.h"
#include "shaders/program_builder.h"
#include "shaders/program_rules.h"

QuarnProgramFeatures GatherProgramFeatures (const QuarnScene* scene, const QuarnObjectData* data, int objectIndex,
                                            int surfaceIndex, bool nvFragment)
{
    const QuarnObject& object = scene->objects[objectIndex];
    const QuarnSurfaceData* surface =
        data != nullptr && data->surfaces != nullptr && surfaceIndex < data->surfaceCount ? &data->surfaces[surfaceIndex] : nullptr;
    if (surface == nullptr) {
        FailProgram ("Object %s: surface %d has no prepared data to write programs for", object.fileName,
                     surfaceIndex + 1);
        return {};
    }
    if (surface->layerCount < 0 || surface->layerCount > kMaxLayers || scene->lightCount < 0 ||
        scene->lightCount > kMaxProgramLights) {
        FailProgram ("Object %s, surface \"%s\": %d layers and %d lights are more than the programs take",
                     object.fileName, surface->name, surface->layerCount, scene->lightCount);
        return {};
    }

    const QuarnSceneDescription& description = scene->description;
    QuarnProgramFeatures f {};
    // The skin pair is only in the vertices of objects with weight maps: an object with bones but
    // none is drawn rigid, as the main and shadow passes draw it.
    f.skinned = object.boneCount > 0 && data->weightMapCount > 0;
    f.fog = static_cast<uint8_t> (description.fogType) != 0;  // the renderer tests the byte as well
    f.shadows = description.shadows != 0;
    f.shadowStyle = description.shadowStyle;
    f.specular = surface->specular > kFeatureThreshold;
    f.glow = surface->glow > kFeatureThreshold;
    f.normalMapLayer = surface->normalMapLayer;
    f.radianceTransfer = surface->radianceTransfer != 0;
    f.nvFragment = nvFragment;
    f.twoSided = surface->twoSided;
    f.ambient = description.surfaces == kSurfacesLightWave &&
                (scene->ambient[0] > 0 || scene->ambient[1] > 0 || scene->ambient[2] > 0);
    f.lightCount = static_cast<uint8_t> (scene->lightCount);
    for (int i = 0; i < scene->lightCount; ++i)
        f.lightTypes[i] = scene->lights[i].type;
    f.layerCount = static_cast<uint8_t> (surface->layerCount);
    for (int j = 0; j < surface->layerCount; ++j)
        f.layerFlags[j] = surface->layerFlags[j];
    // A receiver without the caustics projection needs a coordinate set of its own for the shadow
    // lookup; where the driver has none left, the surface is drawn unshadowed rather than refused.
    if (f.shadows && CausticsProjectionLayer (f) < 0 && ShadowCoordinate (f) >= ReadProgramLimits ().textureCoords)
        f.shadows = 0;
    return f;
}
