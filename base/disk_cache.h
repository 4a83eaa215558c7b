// Files kept between runs under $XDG_CACHE_HOME/quarn/ (or ~/.cache/quarn/): one file per entry,
// named by the 128-bit key of everything that made its contents, checked by a checksum, written
// whole or not at all. The bake cache and the texture cache keep their entries here.
#pragma once

#define XXH_STATIC_LINKING_ONLY  // the streaming state as a plain member, no allocation
#include <xxhash.h>

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int kCacheKeyBytes = 16;
constexpr int kCachePathLength = 1024;

struct QuarnCacheKey {
    uint8_t bytes[kCacheKeyBytes];
};

// Builds a key from the bytes of an entry's inputs, fed in any number of pieces.
struct QuarnCacheHasher {
    XXH3_state_t state;                   // 128-bit XXH3, streaming
};
void BeginCacheKey (QuarnCacheHasher* hasher);
void AddToCacheKey (QuarnCacheHasher* hasher, const void* bytes, size_t count);
QuarnCacheKey FinishCacheKey (QuarnCacheHasher* hasher);

// One kind of entry: the 8 bytes its files start with and the extension of their names (".bake").
struct QuarnCacheKind {
    char magic[8];
    const char* extension;
};

// The folder of the cache, made (mode 0700, with the cache home) when missing; false when the
// environment variable `switchName` is "off" or "0", when no folder can be named (neither
// XDG_CACHE_HOME as an absolute path nor HOME), or when the folder is a link or not a folder. The
// cache home itself may be a link to a folder of the user's own; any other link turns the caches
// off with a warning, said once a run.
bool CacheFolder (const char* switchName, char folder[kCachePathLength]);

// The entry's file inside the folder: the key in hex, then the kind's extension.
void CacheEntryPath (const char* folder, const QuarnCacheKind& kind, const QuarnCacheKey& key,
                     char path[kCachePathLength]);

// An entry's file: the kind's magic, the key, the count (what it counts is the kind's business),
// the payload, then the 64-bit XXH3 of all before it.
//
// Reads the entry of the key whose count is `count` and whose payload is exactly `bytes` long.
// False, leaving nothing counted on, when there is no entry or it is not one: a link, a file of
// another size, another magic, key or count, or contents that fail their checksum.
bool ReadCacheEntry (const char* folder, const QuarnCacheKind& kind, const QuarnCacheKey& key, uint64_t count,
                     void* payload, size_t bytes);

// The same for an entry whose payload size is not known beforehand: at most maxBytes are taken,
// and the count is handed back.
bool ReadCacheEntryOfAnySize (const char* folder, const QuarnCacheKind& kind, const QuarnCacheKey& key,
                              size_t maxBytes, uint64_t* count, std::vector<uint8_t>* payload);

// Writes the entry: into a fresh temporary file beside it, then renamed over the entry's name, so
// a reader sees the old entry or the whole new one. A link at the entry's name is replaced, never
// followed. False when the folder refuses it (the caller goes on without the cache).
bool WriteCacheEntry (const char* folder, const QuarnCacheKind& kind, const QuarnCacheKey& key, uint64_t count,
                      const void* payload, size_t bytes);
