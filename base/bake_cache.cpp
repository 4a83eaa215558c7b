// The bake cache on disk: its entries as disk cache entries of floats.
#include "base/bake_cache.h"

#include <cmath>

namespace {

// Stores baked float arrays as disk cache entries by forwarding to the general cache with one
// magic, extension and switch variable. A caller finds the folder, builds a key from begin to
// finish, then reads or writes under it.
const QuarnCacheKind kBakeEntry = {{'Q', 'B', 'A', 'K', 'E', '0', '0', '1'}, ".bake"};

}  // namespace

void BeginBakeKey (QuarnBakeHasher* hasher)
{
    BeginCacheKey (hasher);
}

void AddToBakeKey (QuarnBakeHasher* hasher, const void* bytes, size_t count)
{
    AddToCacheKey (hasher, bytes, count);
}

QuarnBakeKey FinishBakeKey (QuarnBakeHasher* hasher)
{
    return FinishCacheKey (hasher);
}

bool BakeCacheFolder (char folder[kBakeCachePathLength])
{
    return CacheFolder ("QUARN_BAKE_CACHE", folder);
}

void BakeCacheEntryPath (const char* folder, const QuarnBakeKey& key, char path[kBakeCachePathLength])
{
    CacheEntryPath (folder, kBakeEntry, key, path);
}

bool ReadBakeCacheEntry (const char* folder, const QuarnBakeKey& key, float* floats, size_t count)
{
    if (!ReadCacheEntry (folder, kBakeEntry, key, count, floats, count * sizeof (float)))
        return false;
    // What no bake gives is no bake's entry, whatever its checksum says: it is baked again.
    for (size_t i = 0; i < count; ++i)
        if (!std::isfinite (floats[i]) || std::fabs (floats[i]) > kMaxTransferCoefficient)
            return false;
    return true;
}

bool WriteBakeCacheEntry (const char* folder, const QuarnBakeKey& key, const float* floats, size_t count)
{
    return WriteCacheEntry (folder, kBakeEntry, key, count, floats, count * sizeof (float));
}
