// Diagnostic logs: removing the old ones at start-up and the record-size log.
// The log names use '/' so that they land inside the "log" folder.
#include "core/logs.h"

#include <cstdio>

#include "assets/envelope.h"
#include "assets/image.h"
#include "assets/lwo_object.h"
#include "assets/scene.h"
#include "core/render_buffer.h"
#include "core/scene_presets.h"
#include "render/object_data.h"
#include "shaders/program_cache.h"

void RemoveOldLogs ()
{
    static const char* const names[] = {
        "log/time_.log", "log/files.log", "log/textures.log", "log/buffers.log",
        "log/memory.log", "log/gl_error.log", "log/types.log", "log/shaders.log",
    };
    for (const char* name : names)
        std::remove (name);
}

void WriteTypesLog ()
{
    struct TypeSize {
        const char* format;
        size_t size;
    };
    // Run together on one line, each entry's number followed at once by the next type's name.
    const TypeSize entries[] = {
        {"Envelope size: %d", sizeof (Envelope)},
        {"Key size: %d", sizeof (Key)},
        {"QuarnScene size: %d", sizeof (QuarnScene)},
        {"QuarnObject size: %d", sizeof (QuarnObject)},
        {"QuarnLight size: %d", sizeof (QuarnLight)},
        {"QuarnCamera size: %d", sizeof (QuarnCamera)},
        {"QuarnRenderBuffer size: %d", sizeof (QuarnRenderBuffer)},
        {"QuarnSceneDescription size: %d", sizeof (QuarnSceneDescription)},
        {"QuarnEffect size: %d", sizeof (QuarnEffect)},
        {"QuarnSimpleImage size: %d", sizeof (QuarnSimpleImage)},
        {"QuarnObjectData size: %d", sizeof (QuarnObjectData)},
        {"QuarnSurfaceData size: %d", sizeof (QuarnSurfaceData)},
        {"QuarnSimpleTriangleObject size: %d", sizeof (QuarnSimpleTriangleObject)},
        {"QuarnShaderHashTable size: %d", sizeof (QuarnShaderHashTable)},
        {"QuarnBone size: %d", sizeof (QuarnBone)},
    };
    char name[64];
    std::snprintf (name, sizeof name, "log/%s", "types.log");
    for (const TypeSize& entry : entries) {
        FILE* file = std::fopen (name, "a");
        if (file == nullptr)
            continue;
        std::fprintf (file, entry.format, int (entry.size));
        std::fclose (file);
    }
}
