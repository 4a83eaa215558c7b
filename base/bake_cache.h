// The bake cache on disk: transfer vectors of a baked surface kept between runs, one file per bake
// under $XDG_CACHE_HOME/quarn/ (or ~/.cache/quarn/), named by the 128-bit key of everything the
// bake read. QUARN_BAKE_CACHE=off in the environment turns it off. The files are disk cache entries
// (base/disk_cache.h) whose count is the number of floats.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/disk_cache.h"

constexpr int kBakeCacheKeyBytes = kCacheKeyBytes;
constexpr int kBakeCachePathLength = kCachePathLength;

using QuarnBakeKey = QuarnCacheKey;
using QuarnBakeHasher = QuarnCacheHasher;

// Builds a key from the bytes of the bake's inputs, fed in any number of pieces.
void BeginBakeKey (QuarnBakeHasher* hasher);
void AddToBakeKey (QuarnBakeHasher* hasher, const void* bytes, size_t count);
QuarnBakeKey FinishBakeKey (QuarnBakeHasher* hasher);

// The folder of the cache, made (mode 0700, with the cache home) when missing; false when the cache is off
// (QUARN_BAKE_CACHE is "off" or "0"), when no folder can be named (neither XDG_CACHE_HOME as an
// absolute path nor HOME), or when the folder is a link or not a folder.
bool BakeCacheFolder (char folder[kBakeCachePathLength]);

// The entry's file inside the folder: the key in hex, then ".bake".
void BakeCacheEntryPath (const char* folder, const QuarnBakeKey& key, char path[kBakeCachePathLength]);

// The largest magnitude a baked transfer coefficient can have: a coefficient sums 1024 texels of
// weight (at most 1) x basis value (at most 0.7464 in magnitude, Y(3, 0) at the poles) and scales
// the sum by pi / 256, so it stays within 3 pi.
constexpr float kMaxTransferCoefficient = 3.0f * 3.14159265f;

// Reads the entry of the key into floats (exactly count of them). False, leaving nothing counted
// on, when there is no entry or it is not one: a link, a short or long file, another key, another
// count, contents that fail their checksum, or values no bake gives (not finite, or beyond
// kMaxTransferCoefficient).
bool ReadBakeCacheEntry (const char* folder, const QuarnBakeKey& key, float* floats, size_t count);

// Writes the entry: into a fresh temporary file beside it, then renamed over the entry's name, so
// a reader sees the old entry or the whole new one. A link at the entry's name is replaced, never
// followed. False when the folder refuses it (the bake goes on without the cache).
bool WriteBakeCacheEntry (const char* folder, const QuarnBakeKey& key, const float* floats, size_t count);
