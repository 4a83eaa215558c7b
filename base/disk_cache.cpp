// The cache on disk: its folder, entry files with their checksum, atomic writes.
#include "base/disk_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/output_file.h"
#include "base/report.h"

namespace {

// Keeps payloads between runs in files named by a 128-bit hash of their inputs. A key is built by
// one begin, the adds and one finish; CacheFolder gives the place, and the entry calls read or
// write there. A file holds a 32-byte header, the payload and an 8-byte checksum over both, and a
// reader accepts it only when magic, key and checksum agree. Failures return false without a
// message, so a caller can treat them as a miss.
struct EntryHeader {
    char magic[8];
    uint8_t key[kCacheKeyBytes];
    uint64_t count;
};
// 8 + 16 + 8 leaves no padding, so the raw bytes hashed and written are all set fields.
static_assert (sizeof (EntryHeader) == 32, "the header is written as it lies in memory");

bool CacheTurnedOff (const char* switchName)
{
    const char* setting = std::getenv (switchName);
    // Only these exact spellings switch the cache off; "OFF" or an empty value leaves it on.
    return setting != nullptr && (std::strcmp (setting, "off") == 0 || std::strcmp (setting, "0") == 0);
}

// Says once a run why the caches are off.
void CachesOff (const char* format, const char* path) __attribute__ ((format (printf, 1, 0)));
void CachesOff (const char* format, const char* path)
{
    static bool said = false;
    if (said)
        return;
    said = true;
    char why[kCachePathLength + 160];
    std::snprintf (why, sizeof why, format, path);
    Warning ("%s: the caches are off for this run", why);
}

// A folder that is a real folder (not a link to one), made when missing.
bool UseFolder (const char* path)
{
    struct stat info {};
    if (lstat (path, &info) != 0) {
        if (errno != ENOENT || mkdir (path, 0700) != 0)
            return false;
        if (lstat (path, &info) != 0)
            return false;
    }
    if (S_ISLNK (info.st_mode))
        CachesOff ("\"%s\" is a symbolic link", path);
    else if (!S_ISDIR (info.st_mode))
        CachesOff ("\"%s\" is not a folder", path);
    return S_ISDIR (info.st_mode);
}

// The cache home: a folder, or a link to a folder of the user's own (a cache moved to another
// disk); a link to anyone else's folder is not followed.
bool UseCacheHome (const char* path)
{
    struct stat info {};
    if (lstat (path, &info) != 0 || !S_ISLNK (info.st_mode))
        return UseFolder (path);
    if (stat (path, &info) != 0 || !S_ISDIR (info.st_mode)) {
        CachesOff ("the cache home \"%s\" is a link to no folder", path);
        return false;
    }
    if (info.st_uid != geteuid ()) {
        CachesOff ("the cache home \"%s\" is a link to a folder of another user", path);
        return false;
    }
    return true;
}

bool ReadAll (int fd, void* data, size_t count)
{
    uint8_t* at = static_cast<uint8_t*> (data);
    while (count > 0) {
        const ssize_t got = read (fd, at, count);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero is the end of the file: fewer bytes than the caller needs.
        if (got <= 0)
            return false;
        at += got;
        count -= static_cast<size_t> (got);
    }
    return true;
}

uint64_t EntryChecksum (const EntryHeader& header, const void* payload, size_t bytes)
{
    XXH3_state_t state;
    XXH3_64bits_reset (&state);
    // The header is hashed too, so a changed count is caught as well as a changed payload.
    XXH3_64bits_update (&state, &header, sizeof header);
    XXH3_64bits_update (&state, payload, bytes);
    return XXH3_64bits_digest (&state);
}

// Opens the entry's file for reading: a regular file, not a link. -1 when there is none; the
// payload's size (the file less header and checksum) in *payloadBytes.
int OpenEntry (const char* folder, const QuarnCacheKind& kind, const QuarnCacheKey& key, size_t* payloadBytes)
{
    char path[kCachePathLength];
    CacheEntryPath (folder, kind, key, path);
    // Never waits in the open: a FIFO at an entry's name is no entry.
    const int fd = open (path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info {};
    const uint64_t framing = sizeof (EntryHeader) + sizeof (uint64_t);
    if (fstat (fd, &info) != 0 || !S_ISREG (info.st_mode) || static_cast<uint64_t> (info.st_size) < framing) {
        close (fd);
        return -1;
    }
    *payloadBytes = static_cast<size_t> (static_cast<uint64_t> (info.st_size) - framing);
    return fd;
}

// Reads header, payload and checksum from an open entry and checks them; closes the file.
bool ReadOpenEntry (int fd, const QuarnCacheKind& kind, const QuarnCacheKey& key, void* payload, size_t bytes,
                    uint64_t* count)
{
    EntryHeader header {};
    uint64_t checksum = 0;
    // Reads in file order straight into the caller's buffer, which may therefore hold rejected
    // data when the result is false.
    const bool read =
        ReadAll (fd, &header, sizeof header) && ReadAll (fd, payload, bytes) && ReadAll (fd, &checksum, sizeof checksum);
    close (fd);
    *count = header.count;
    return read && std::memcmp (header.magic, kind.magic, sizeof header.magic) == 0 &&
           std::memcmp (header.key, key.bytes, sizeof key.bytes) == 0 &&
           checksum == EntryChecksum (header, payload, bytes);
}

}  // namespace

void BeginCacheKey (QuarnCacheHasher* hasher)
{
    XXH3_128bits_reset (&hasher->state);
}

void AddToCacheKey (QuarnCacheHasher* hasher, const void* bytes, size_t count)
{
    // Piece borders leave no trace: "ab" then "c" gives the same key as "a" then "bc". Fields of
    // varying length need their lengths added too.
    XXH3_128bits_update (&hasher->state, bytes, count);
}

QuarnCacheKey FinishCacheKey (QuarnCacheHasher* hasher)
{
    // The canonical form has a fixed byte order, so a hash gives the same file name on any host.
    XXH128_canonical_t canonical;
    XXH128_canonicalFromHash (&canonical, XXH3_128bits_digest (&hasher->state));
    QuarnCacheKey key {};
    static_assert (sizeof canonical.digest == sizeof key.bytes, "a key is one 128-bit hash");
    std::memcpy (key.bytes, canonical.digest, sizeof key.bytes);
    return key;
}

bool CacheFolder (const char* switchName, char folder[kCachePathLength])
{
    if (CacheTurnedOff (switchName))
        return false;
    char base[kCachePathLength];
    // A relative XDG_CACHE_HOME is not a cache home; the default then applies.
    const char* xdg = std::getenv ("XDG_CACHE_HOME");
    const char* home = std::getenv ("HOME");
    int length = 0;
    if (xdg != nullptr && xdg[0] == '/')
        length = std::snprintf (base, sizeof base, "%s", xdg);
    else if (home != nullptr && home[0] == '/')
        length = std::snprintf (base, sizeof base, "%s/.cache", home);
    else
        return false;
    if (length <= 0 || length >= kCachePathLength || !UseCacheHome (base))
        return false;
    length = std::snprintf (folder, kCachePathLength, "%s/quarn", base);
    if (length <= 0 || length >= kCachePathLength - 64)  // room for an entry's name
        return false;
    return UseFolder (folder);
}

void CacheEntryPath (const char* folder, const QuarnCacheKind& kind, const QuarnCacheKey& key,
                     char path[kCachePathLength])
{
    char hex[2 * kCacheKeyBytes + 1];
    // Each call writes two digits and a zero; the next call overwrites that zero, and the last one
    // ends the string.
    for (int i = 0; i < kCacheKeyBytes; ++i)
        std::snprintf (&hex[2 * i], 3, "%02x", key.bytes[i]);
    std::snprintf (path, kCachePathLength, "%s/%s%s", folder, hex, kind.extension);
}

bool ReadCacheEntry (const char* folder, const QuarnCacheKind& kind, const QuarnCacheKey& key, uint64_t count,
                     void* payload, size_t bytes)
{
    size_t payloadBytes = 0;
    const int fd = OpenEntry (folder, kind, key, &payloadBytes);
    if (fd < 0)
        return false;
    // Compared before reading, so the payload exactly fills the caller's buffer.
    if (payloadBytes != bytes) {
        close (fd);
        return false;
    }
    uint64_t found = 0;
    return ReadOpenEntry (fd, kind, key, payload, bytes, &found) && found == count;
}

bool ReadCacheEntryOfAnySize (const char* folder, const QuarnCacheKind& kind, const QuarnCacheKey& key,
                              size_t maxBytes, uint64_t* count, std::vector<uint8_t>* payload)
{
    size_t payloadBytes = 0;
    const int fd = OpenEntry (folder, kind, key, &payloadBytes);
    if (fd < 0)
        return false;
    // Limits the memory a file can ask for before the vector is sized from it.
    if (payloadBytes > maxBytes) {
        close (fd);
        return false;
    }
    payload->resize (payloadBytes);
    return ReadOpenEntry (fd, kind, key, payload->data (), payloadBytes, count);
}

bool WriteCacheEntry (const char* folder, const QuarnCacheKind& kind, const QuarnCacheKey& key, uint64_t count,
                      const void* payload, size_t bytes)
{
    char path[kCachePathLength];
    CacheEntryPath (folder, kind, key, path);
    // The folder is the cache's own: whatever else lies at an entry's name (a link, a FIFO) goes,
    // removed and never followed, and the entry takes its place.
    struct stat info {};
    if (lstat (path, &info) == 0 && !S_ISREG (info.st_mode) && !S_ISDIR (info.st_mode))
        unlink (path);
    QuarnOutputFile out;
    if (!BeginOutputFile (&out, path, true, nullptr, 0))
        return false;
    // An entry is checked by its checksum when read: one cut short by a crash is only a miss, so
    // it is not flushed to the disk before the rename.
    out.durable = false;
    EntryHeader header {};
    std::memcpy (header.magic, kind.magic, sizeof header.magic);
    std::memcpy (header.key, key.bytes, sizeof key.bytes);
    header.count = count;
    const uint64_t checksum = EntryChecksum (header, payload, bytes);
    const bool written = WriteOutputBytes (&out, &header, sizeof header, nullptr, 0) &&
                         WriteOutputBytes (&out, payload, bytes, nullptr, 0) &&
                         WriteOutputBytes (&out, &checksum, sizeof checksum, nullptr, 0);
    if (!written) {
        AbandonOutputFile (&out);
        return false;
    }
    return FinishOutputFile (&out, nullptr, 0);
}
