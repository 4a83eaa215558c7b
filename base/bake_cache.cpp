// The bake cache on disk: folder, entry files with their checksum, atomic writes.
#include "base/bake_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// An entry: the header, the floats, then the 64-bit XXH3 of header and floats.
constexpr char kEntryMagic[8] = {'Q', 'B', 'A', 'K', 'E', '0', '0', '1'};
struct EntryHeader {
    char magic[8];
    uint8_t key[kBakeCacheKeyBytes];
    uint64_t floatCount;
};

bool CacheTurnedOff ()
{
    const char* setting = std::getenv ("QUARN_BAKE_CACHE");
    return setting != nullptr && (std::strcmp (setting, "off") == 0 || std::strcmp (setting, "0") == 0);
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
    return S_ISDIR (info.st_mode);
}

bool WriteAll (int fd, const void* data, size_t count)
{
    const uint8_t* at = static_cast<const uint8_t*> (data);
    while (count > 0) {
        const ssize_t written = write (fd, at, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        at += written;
        count -= static_cast<size_t> (written);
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
        if (got <= 0)
            return false;
        at += got;
        count -= static_cast<size_t> (got);
    }
    return true;
}

uint64_t EntryChecksum (const EntryHeader& header, const float* floats, size_t count)
{
    XXH3_state_t state;
    XXH3_64bits_reset (&state);
    XXH3_64bits_update (&state, &header, sizeof header);
    XXH3_64bits_update (&state, floats, count * sizeof (float));
    return XXH3_64bits_digest (&state);
}

}  // namespace

void BeginBakeKey (QuarnBakeHasher* hasher)
{
    XXH3_128bits_reset (&hasher->state);
}

void AddToBakeKey (QuarnBakeHasher* hasher, const void* bytes, size_t count)
{
    XXH3_128bits_update (&hasher->state, bytes, count);
}

QuarnBakeKey FinishBakeKey (QuarnBakeHasher* hasher)
{
    XXH128_canonical_t canonical;
    XXH128_canonicalFromHash (&canonical, XXH3_128bits_digest (&hasher->state));
    QuarnBakeKey key {};
    static_assert (sizeof canonical.digest == sizeof key.bytes, "a key is one 128-bit hash");
    std::memcpy (key.bytes, canonical.digest, sizeof key.bytes);
    return key;
}

bool BakeCacheFolder (char folder[kBakeCachePathLength])
{
    if (CacheTurnedOff ())
        return false;
    char base[kBakeCachePathLength];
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
    if (length <= 0 || length >= kBakeCachePathLength || !UseFolder (base))
        return false;
    length = std::snprintf (folder, kBakeCachePathLength, "%s/quarn", base);
    if (length <= 0 || length >= kBakeCachePathLength - 64)  // room for an entry's name
        return false;
    return UseFolder (folder);
}

void BakeCacheEntryPath (const char* folder, const QuarnBakeKey& key, char path[kBakeCachePathLength])
{
    char hex[2 * kBakeCacheKeyBytes + 1];
    for (int i = 0; i < kBakeCacheKeyBytes; ++i)
        std::snprintf (&hex[2 * i], 3, "%02x", key.bytes[i]);
    std::snprintf (path, kBakeCachePathLength, "%s/%s.bake", folder, hex);
}

bool ReadBakeCacheEntry (const char* folder, const QuarnBakeKey& key, float* floats, size_t count)
{
    char path[kBakeCachePathLength];
    BakeCacheEntryPath (folder, key, path);
    const int fd = open (path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    EntryHeader header {};
    uint64_t checksum = 0;
    const size_t expected = sizeof header + count * sizeof (float) + sizeof checksum;
    const bool read = fstat (fd, &info) == 0 && S_ISREG (info.st_mode) &&
                      static_cast<uint64_t> (info.st_size) == expected && ReadAll (fd, &header, sizeof header) &&
                      ReadAll (fd, floats, count * sizeof (float)) && ReadAll (fd, &checksum, sizeof checksum);
    close (fd);
    return read && std::memcmp (header.magic, kEntryMagic, sizeof kEntryMagic) == 0 &&
           std::memcmp (header.key, key.bytes, sizeof key.bytes) == 0 && header.floatCount == count &&
           checksum == EntryChecksum (header, floats, count);
}

bool WriteBakeCacheEntry (const char* folder, const QuarnBakeKey& key, const float* floats, size_t count)
{
    char path[kBakeCachePathLength];
    BakeCacheEntryPath (folder, key, path);
    // Unique within the machine: the process and a counter, created only if it does not exist.
    static std::atomic<unsigned> serial {0};
    char temporary[kBakeCachePathLength + 32];
    std::snprintf (temporary, sizeof temporary, "%s.%ld.%u.tmp", path, static_cast<long> (getpid ()), serial++);
    const int fd = open (temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    EntryHeader header {};
    std::memcpy (header.magic, kEntryMagic, sizeof kEntryMagic);
    std::memcpy (header.key, key.bytes, sizeof key.bytes);
    header.floatCount = count;
    const uint64_t checksum = EntryChecksum (header, floats, count);
    const bool written = WriteAll (fd, &header, sizeof header) && WriteAll (fd, floats, count * sizeof (float)) &&
                         WriteAll (fd, &checksum, sizeof checksum);
    if (close (fd) != 0 || !written || rename (temporary, path) != 0) {
        unlink (temporary);
        return false;
    }
    return true;
}
