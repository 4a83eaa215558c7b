// Diagnostic logs: removing the old ones at start-up and opening a log file.
// Every file is reached through the "log" folder itself, opened without following a link, so a
// "log" that is a symlink never makes the player remove or write files somewhere else.
#include "base/logs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "base/report.h"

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
