// Diagnostic logs: removing the old ones at start-up, the record-size log, and opening a log file.
// Every file is reached through the "log" folder itself, opened without following a link, so a
// "log" that is a symlink never makes the player remove or write files somewhere else.
#include "core/logs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "assets/envelope.h"
#include "assets/image.h"
#include "assets/lwo_object.h"
#include "assets/scene.h"
#include "core/render_buffer.h"
#include "core/report.h"
#include "core/scene_presets.h"
#include "render/object_data.h"
#include "shaders/program_cache.h"

namespace {

constexpr char kLogFolder[] = "log";

// The log folder as a descriptor, or -1 when there is no real folder of that name (missing, a
// link, a plain file).
int OpenLogFolder ()
{
    return open (kLogFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace

void RemoveOldLogs ()
{
    static const char* const names[] = {
        "time_.log", "files.log", "textures.log", "buffers.log",
        "memory.log", "gl_error.log", "types.log", "shaders.log",
    };
    const int folder = OpenLogFolder ();
    if (folder < 0) {
        struct stat status;
        if (lstat (kLogFolder, &status) == 0)
            Warning ("\"%s\" is %s, not a folder: no logs are removed or written", kLogFolder,
                     S_ISLNK (status.st_mode) ? "a symbolic link" : "a file");
        return;
    }
    // unlinkat removes a link found under one of these names, never what it points to.
    for (const char* name : names)
        unlinkat (folder, name, 0);
    close (folder);
}

FILE* OpenLogFile (const char* name, const char* mode)
{
    const int folder = OpenLogFolder ();
    if (folder < 0)
        return nullptr;
    const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (mode[0] == 'a' ? O_APPEND : O_TRUNC);
    const int descriptor = openat (folder, name, flags, 0644);
    close (folder);
    if (descriptor < 0)
        return nullptr;
    FILE* file = fdopen (descriptor, mode[0] == 'a' ? "a" : "w");
    if (file == nullptr)
        close (descriptor);
    return file;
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
    for (const TypeSize& entry : entries) {
        FILE* file = OpenLogFile ("types.log", "a");
        if (file == nullptr)
            continue;
        std::fprintf (file, entry.format, int (entry.size));
        std::fclose (file);
    }
}
