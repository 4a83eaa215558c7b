// The record-size log, written at start-up beside the other diagnostic logs.
#include "core/types_log.h"

#include <cstdio>

#include "assets/envelope.h"
#include "assets/image.h"
#include "assets/lwo_object.h"
#include "assets/scene.h"
#include "base/logs.h"
#include "core/render_buffer.h"
#include "core/scene_presets.h"
#include "shaders/object_data.h"
#include "shaders/program_cache.h"

// Appends the size in bytes of each listed record type to "types.log", opening and closing the log
// once per entry.
void WriteTypesLog ()
{
    struct TypeSize {
        // Must hold exactly one %d: it is the format of the fprintf below, with a single int
        // behind it.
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
    for (const TypeSize& entry : entries) {
        FILE* file = OpenLogFile ("types.log", "a");
        // A log that cannot be opened costs only this entry; the next one tries again, and the
        // caller is not told.
        if (file == nullptr)
            continue;
        // The cast matters: %d takes an int, and size_t is wider on 64-bit platforms, which a
        // variable argument list does not convert.
        std::fprintf (file, entry.format, int (entry.size));
        std::fclose (file);
    }
}
