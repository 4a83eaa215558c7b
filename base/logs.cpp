// Diagnostic logs: removing the old ones at start-up and opening a log file.
// Every file is reached through the "log" folder itself, opened without following a link, so a
// "log" that is a symlink never makes the player remove or write files somewhere else.
#include "base/logs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "base/input_file.h"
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
    // Opened like an input: without waiting (a FIFO of the name is no log), and only a regular
    // file with no other name, so a hard link planted as a log never lets a run cut another file
    // short. The file is emptied only once it is known to be one.
    const bool append = mode[0] == 'a';
    const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (append ? O_APPEND : 0);
    const int descriptor = openat (folder, name, flags, 0644);
    struct stat info {};
    // A FIFO without a reader refuses a non-blocking open for writing; it is looked at all the same.
    const bool statted = descriptor >= 0 ? fstat (descriptor, &info) == 0 : fstatat (folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0;
    close (folder);
    const bool usable = descriptor >= 0 && statted && S_ISREG (info.st_mode) && info.st_nlink == 1;
    if (!usable || (!append && ftruncate (descriptor, 0) != 0)) {
        static char warned[64] = "";  // the types log is opened once per entry: one warning
        if (statted && (!S_ISREG (info.st_mode) || info.st_nlink != 1) && !S_ISLNK (info.st_mode) &&
            std::strcmp (warned, name) != 0) {
            std::snprintf (warned, sizeof warned, "%s", name);
            Warning ("\"%s/%s\" is %s: the log is not written", kLogFolder, name,
                     !S_ISREG (info.st_mode) ? FileKindName (info.st_mode) : "a file with another name too");
        }
        if (descriptor >= 0)
            close (descriptor);
        return nullptr;
    }
    fcntl (descriptor, F_SETFL, fcntl (descriptor, F_GETFL) & ~O_NONBLOCK);
    FILE* file = fdopen (descriptor, append ? "a" : "w");
    if (file == nullptr)
        close (descriptor);
    return file;
}
