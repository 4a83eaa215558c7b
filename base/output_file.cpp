// Writing outputs: a temporary file beside the name, renamed onto it when whole; inputs by identity.
#include "base/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/input_file.h"

namespace {

// The files the run reads. Noted at start-up, before any output is written; only read afterwards,
// so writers on other threads may look at them.
struct InputFile {
    dev_t device;
    ino_t inode;
    // These two are cut to 47 and 255 characters when noted. They only serve messages; files are
    // compared by device and inode alone, so a shortened path still matches.
    char what[48];
    char path[256];
};
InputFile inputs[kMaxInputFiles];
int inputCount = 0;
bool overwriteAllowed = false;           // --overwrite, set once for the whole run

// The result is false in every case, so a check can end with `return Fail (...)`. A null error or
// a size of 0 drops the text and keeps the result.
bool Fail (char* error, size_t errorSize, const char* format, ...) __attribute__ ((format (printf, 3, 4)));
bool Fail (char* error, size_t errorSize, const char* format, ...)
{
    va_list args;
    va_start (args, format);
    if (error != nullptr && errorSize > 0)
        vsnprintf (error, errorSize, format, args);
    va_end (args);
    return false;
}

// The folder part of path ("." for a bare name), in folder.
void FolderOf (const char* path, char* folder, size_t size)
{
    // Splits at the last slash: "out/a.png" gives "out", "/a.png" gives "/", and "a.png" gives
    // ".".
    const char* slash = std::strrchr (path, '/');
    if (slash == nullptr)
        std::snprintf (folder, size, ".");
    else if (slash == path)
        std::snprintf (folder, size, "/");
    else
        std::snprintf (folder, size, "%.*s", int (slash - path), path);
}

// Loops because write may take fewer bytes than asked. On false, errno holds the reason, which
// WriteOutputBytes puts in its message.
bool WriteAll (int fd, const void* data, size_t count)
{
    const uint8_t* at = static_cast<const uint8_t*> (data);
    while (count > 0) {
        const ssize_t written = write (fd, at, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return false;
        // A write that takes nothing sets no errno, so one is set here; otherwise the message
        // would show a stale reason.
        if (written == 0) {
            errno = ENOSPC;
            return false;
        }
        at += written;
        count -= size_t (written);
    }
    return true;
}

// Renames without replacing when replace is off, so a file that appeared since the check stays.
int RenameOnto (const char* from, const char* to, bool replace)
{
    if (replace)
        return rename (from, to);
    if (renameat2 (AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 0;
    // Only these two errors mean that the no-replace rename is not supported. Any other, such as
    // EEXIST, goes back to the caller with errno intact.
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    // A file system without the no-replace rename: a hard link fails on an existing name too.
    if (link (from, to) != 0)
        return -1;
    // After the link both names lead to the same file, so dropping the temporary one leaves the
    // output in place.
    unlink (from);
    return 0;
}

}  // namespace

void NoteInputFile (const char* path, const char* what)
{
    // stat follows links, so an input reached through a symlink is noted as the file it leads to,
    // the one an output could overwrite.
    struct stat info {};
    if (path == nullptr || stat (path, &info) != 0 || inputCount == kMaxInputFiles)
        return;
    InputFile& input = inputs[inputCount++];
    input.device = info.st_dev;
    input.inode = info.st_ino;
    std::snprintf (input.what, sizeof input.what, "%s", what);
    std::snprintf (input.path, sizeof input.path, "%s", path);
}

void ForgetInputFiles ()
{
    inputCount = 0;
}

void SetOutputOverwrite (bool overwrite)
{
    overwriteAllowed = overwrite;
}

bool OutputOverwrite ()
{
    return overwriteAllowed;
}

bool CheckOutputPath (const char* path, bool replace, char* error, size_t errorSize)
{
    if (path == nullptr || path[0] == 0)
        return Fail (error, errorSize, "no file named for the output");
    // Keeps the later copies into out->path and folder whole: at most 4095 bytes and the
    // terminator fit in kOutputPathLength.
    if (std::strlen (path) >= size_t (kOutputPathLength))
        return Fail (error, errorSize, "%.64s...: the name is longer than %d bytes", path, kOutputPathLength - 1);
    struct stat info {};
    // lstat looks at the name itself, so a link is seen as a link, even one that leads nowhere.
    if (lstat (path, &info) == 0) {
        if (S_ISLNK (info.st_mode))
            return Fail (error, errorSize, "%s: is a symbolic link; an output is never written through one", path);
        if (!S_ISREG (info.st_mode))
            return Fail (error, errorSize, "%s: is %s, not a file to write", path, FileKindName (info.st_mode));
        // Tested before replace, so that --overwrite does not open the way to an input and the
        // message does not suggest it.
        for (int i = 0; i < inputCount; ++i)
            if (inputs[i].device == info.st_dev && inputs[i].inode == info.st_ino)
                return Fail (error, errorSize, "%s: is %s (%s); an output never replaces a file it reads", path,
                             inputs[i].what, inputs[i].path);
        if (!replace)
            return Fail (error, errorSize, "%s: already exists (--overwrite replaces it)", path);
        return true;
    }
    // ENOENT is the one good failure: the name is free, or its folder is missing, which the checks
    // below tell apart.
    if (errno != ENOENT)
        return Fail (error, errorSize, "%s: cannot be written (%s)", path, std::strerror (errno));
    char folder[kOutputPathLength];
    FolderOf (path, folder, sizeof folder);
    // Here stat is used, not lstat: the folder may itself be reached through a link.
    if (stat (folder, &info) != 0)
        return Fail (error, errorSize, "%s: the folder \"%s\" cannot be used (%s)", path, folder, std::strerror (errno));
    if (!S_ISDIR (info.st_mode))
        return Fail (error, errorSize, "%s: \"%s\" is not a folder", path, folder);
    return true;
}

bool BeginOutputFile (QuarnOutputFile* out, const char* path, bool replace, char* error, size_t errorSize)
{
    // Set before the first check, so AbandonOutputFile does nothing after a Begin that failed.
    out->fd = -1;
    out->replace = replace;
    // A caller that wants no flush must clear this after Begin, since each Begin turns it on
    // again.
    out->durable = true;
    if (!CheckOutputPath (path, replace, error, errorSize))
        return false;
    std::snprintf (out->path, sizeof out->path, "%s", path);
    // Unique within the machine: the process and a counter; created only where nothing is.
    static std::atomic<unsigned> serial {0};
    // Only a temporary name that is already taken leads to another try, with the next number;
    // success or a different error ends the loop.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // For "shot.png" in process 1234 the first name is "shot.png.1234.0.tmp". It lies in the
        // output's own folder because a rename cannot cross file systems. The counter is atomic,
        // so threads writing at the same time get different names.
        std::snprintf (out->temporary, sizeof out->temporary, "%s.%ld.%u.tmp", path, long (getpid ()), serial++);
        out->fd = open (out->temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (out->fd >= 0 || errno != EEXIST)
            break;
    }
    if (out->fd < 0)
        return Fail (error, errorSize, "%s: cannot be written (%s)", path, std::strerror (errno));
    return true;
}

// A failure leaves the descriptor open and the temporary file in place; the caller must then call
// AbandonOutputFile.
bool WriteOutputBytes (QuarnOutputFile* out, const void* bytes, size_t count, char* error, size_t errorSize)
{
    if (WriteAll (out->fd, bytes, count))
        return true;
    return Fail (error, errorSize, "%s: cannot be written (%s)", out->path, std::strerror (errno));
}

bool FinishOutputFile (QuarnOutputFile* out, char* error, size_t errorSize)
{
    if (out->fd < 0)
        return Fail (error, errorSize, "%s: nothing was written", out->path);
    // A full disk may show only at the flush, or at the close on a network file system.
    const bool synced = !out->durable || fsync (out->fd) == 0;
    // Kept before close, which may change errno. When both calls fail, the flush's reason is the
    // one reported.
    int failure = synced ? 0 : errno;
    const bool closed = close (out->fd) == 0;
    if (synced && !closed)
        failure = errno;
    if (!synced || !closed) {
        out->fd = -1;
        unlink (out->temporary);
        return Fail (error, errorSize, "%s: cannot be written (%s)", out->path, std::strerror (failure));
    }
    // The descriptor is closed by now; with -1 here, a later AbandonOutputFile neither closes it
    // again nor removes anything.
    out->fd = -1;
    if (RenameOnto (out->temporary, out->path, out->replace) != 0) {
        // Saved first, since unlink may overwrite errno.
        failure = errno;
        unlink (out->temporary);
        // Reached when replace is off and a file took the name after Begin had checked it; the
        // message is the same as that check's.
        if (failure == EEXIST)
            return Fail (error, errorSize, "%s: already exists (--overwrite replaces it)", out->path);
        return Fail (error, errorSize, "%s: cannot be written (%s)", out->path, std::strerror (failure));
    }
    // The rename changes the folder, so the folder is flushed as well for the new name to last
    // through a power loss. An error here is ignored: the output already stands under its name.
    if (out->durable) {
        char folder[kOutputPathLength];
        FolderOf (out->path, folder, sizeof folder);
        const int directory = open (folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (directory >= 0) {
            fsync (directory);
            close (directory);
        }
    }
    return true;
}

// May be called more than once, or after FinishOutputFile: without an open descriptor it does
// nothing.
void AbandonOutputFile (QuarnOutputFile* out)
{
    if (out->fd >= 0) {
        close (out->fd);
        out->fd = -1;
        unlink (out->temporary);
    }
}

bool WriteOutputFile (const char* path, const void* bytes, size_t count, bool replace, char* error,
                      size_t errorSize)
{
    QuarnOutputFile out;
    if (!BeginOutputFile (&out, path, replace, error, errorSize))
        return false;
    // Only a failed write needs the explicit clean-up; Begin leaves no file behind when it fails,
    // and Finish removes its own.
    if (!WriteOutputBytes (&out, bytes, count, error, errorSize)) {
        AbandonOutputFile (&out);
        return false;
    }
    return FinishOutputFile (&out, error, errorSize);
}
