// Opening inputs without blocking, regular files only.
#include "base/input_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

// Turns a path into an open descriptor or a filled buffer, with one line of text in error on
// failure. ReadInputFile gets its descriptor from OpenInputFile, which judges the opened file by
// its mode and takes the words for a refusal from FileKindName. Failures after the open write
// their message before closing, since close may change errno. On success OpenInputFile leaves the
// closing to its caller.
const char* FileKindName (mode_t mode)
{
    if (S_ISDIR (mode))
        return "a folder";
    if (S_ISFIFO (mode))
        return "a FIFO";
    if (S_ISSOCK (mode))
        return "a socket";
    if (S_ISCHR (mode) || S_ISBLK (mode))
        return "a device";
    if (S_ISLNK (mode))
        return "a symbolic link";
    return "not a plain file";
}

int OpenInputFile (const char* path, bool noFollow, struct stat* info, char* error, size_t errorSize)
{
    // O_NOFOLLOW concerns only the last part of the path: folders on the way may still be links.
    const int fd = open (path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | (noFollow ? O_NOFOLLOW : 0));
    if (fd < 0) {
        // Kept now because the lstat below may overwrite errno. ELOOP also comes from too many
        // links along the path, so lstat confirms that path itself is one.
        const int failure = errno;
        struct stat link {};
        if (noFollow && failure == ELOOP && lstat (path, &link) == 0 && S_ISLNK (link.st_mode))
            std::snprintf (error, errorSize, "%s: is a symbolic link, not a file", path);
        else
            std::snprintf (error, errorSize, "%s: cannot be opened (%s)", path, std::strerror (failure));
        return -1;
    }
    if (fstat (fd, info) != 0) {
        std::snprintf (error, errorSize, "%s: cannot be read (%s)", path, std::strerror (errno));
        close (fd);
        return -1;
    }
    if (!S_ISREG (info->st_mode)) {
        std::snprintf (error, errorSize, "%s: is %s, not a file", path, FileKindName (info->st_mode));
        close (fd);
        return -1;
    }
    // A regular file reads the same either way; the flag only kept the open from waiting.
    fcntl (fd, F_SETFL, fcntl (fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool ReadInputFile (const char* path, size_t maxBytes, std::vector<uint8_t>* bytes, char* error, size_t errorSize)
{
    struct stat info {};
    const int fd = OpenInputFile (path, false, &info, error, errorSize);
    if (fd < 0)
        return false;
    // Checked before the resize, so an oversized file costs no memory; exactly maxBytes still
    // passes.
    if (uint64_t (info.st_size) > maxBytes) {
        std::snprintf (error, errorSize, "%s: is %llu bytes, more than the %zu bytes it may have", path,
                       static_cast<unsigned long long> (info.st_size), maxBytes);
        close (fd);
        return false;
    }
    try {
        bytes->resize (size_t (info.st_size));
    } catch (const std::bad_alloc&) {
        std::snprintf (error, errorSize, "%s: no memory for its %llu bytes", path,
                       static_cast<unsigned long long> (info.st_size));
        close (fd);
        return false;
    }
    size_t got = 0;
    // One read may give less than asked: of 10 bytes, 6 may come first, then 4. Bytes appended
    // after the fstat are not read.
    while (got < bytes->size ()) {
        const ssize_t n = read (fd, bytes->data () + got, bytes->size () - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            std::snprintf (error, errorSize, "%s: cannot be read (%s)", path, std::strerror (errno));
            close (fd);
            return false;
        }
        if (n == 0)
            break;  // the file shrank while it was read: what was there is taken
        got += size_t (n);
    }
    close (fd);
    // Drops the zeroed tail after an early end: 7 bytes read of 10 leave 7.
    bytes->resize (got);
    return true;
}
