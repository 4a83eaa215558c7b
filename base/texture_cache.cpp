// The texture cache on disk: keys, the level table of an entry, and its checks.
#include "base/texture_cache.h"

#include <cstring>

namespace {

// Both kinds of entry use the same file ending and differ in the last four bytes of their tag.
const QuarnCacheKind kTextureEntry = {{'Q', 'T', 'E', 'X', '0', '0', '0', '1'}, ".tex"};
const QuarnCacheKind kPlainTextureEntry = {{'Q', 'T', 'E', 'X', 'R', 'G', 'B', 'A'}, ".tex"};

// Anything but kPlainTexels gets the blocks' kind, so the reader and the writer refuse unknown
// kinds before they call this.
const QuarnCacheKind& EntryKind (QuarnTextureEntryKind kind)
{
    return kind == kPlainTexels ? kPlainTextureEntry : kTextureEntry;
}
constexpr uint32_t kKeyLayout = 1;        // raised when what goes into a key changes

// An entry's payload: the level table, then the levels' data in order. The entry's count is the
// number of levels.
struct LevelRecord {
    // Four 4-byte fields without padding, 16 bytes a record, copied to and from the payload as
    // they lie in memory. Changing a field changes the format on disk. With 3 levels, the first
    // level's data starts at byte 48.
    uint32_t internalFormat;
    int32_t width, height;
    uint32_t bytes;
};

// The length goes in before the text, so "ab" then "c" does not give the same input as "a" then
// "bc". Null counts as the empty string.
void AddString (QuarnCacheHasher* hasher, const char* text)
{
    const char* value = text != nullptr ? text : "";
    const uint64_t length = std::strlen (value);
    AddToCacheKey (hasher, &length, sizeof length);
    AddToCacheKey (hasher, value, length);
}

// Rounds down and stops at 1: 5, 2, 1, 1.
int HalfSide (int side)
{
    return side > 1 ? side / 2 : 1;
}

}  // namespace

QuarnCacheKey TextureCacheKey (const QuarnTextureSource& source)
{
    QuarnCacheHasher hasher;
    BeginCacheKey (&hasher);
    // The order and width of everything added from here on is part of the key: a change makes
    // existing entries unreachable under their old names.
    const uint32_t shape[5] = {kKeyLayout, uint32_t (source.width), uint32_t (source.height), source.internalFormat,
                               source.pixelFormat};
    AddToCacheKey (&hasher, shape, sizeof shape);
    const uint64_t bytes = source.bytes;
    AddToCacheKey (&hasher, &bytes, sizeof bytes);
    AddToCacheKey (&hasher, source.pixels, source.bytes);
    AddString (&hasher, source.vendor);
    AddString (&hasher, source.renderer);
    AddString (&hasher, source.version);
    // The blocks' entries were keyed before there were plain ones: only a plain entry's key holds
    // its kind, so the blocks' keys stay what they were.
    if (source.kind == kPlainTexels) {
        const uint32_t kind = source.kind;
        AddToCacheKey (&hasher, &kind, sizeof kind);
    }
    return FinishCacheKey (&hasher);
}

bool TextureCacheFolder (char folder[kCachePathLength])
{
    return CacheFolder ("QUARN_TEXTURE_CACHE", folder);
}

size_t CompressedLevelBytes (uint32_t internalFormat, int width, int height)
{
    if (width < 1 || height < 1)
        return 0;
    // Sides are rounded up to whole 4 x 4 blocks. A 5 x 3 level takes 2 x 1 blocks: 16 bytes in
    // DXT1, 32 in DXT5. A 1 x 1 level still takes one full block.
    const size_t blocks = size_t ((width + 3) / 4) * size_t ((height + 3) / 4);
    switch (internalFormat) {
    case kDxt1Rgb:
    case kDxt1Rgba: return blocks * 8;
    case kDxt3Rgba:
    case kDxt5Rgba: return blocks * 16;
    default: return 0;
    }
}

size_t TextureLevelBytes (QuarnTextureEntryKind kind, uint32_t internalFormat, int width, int height)
{
    if (kind == kDriverBlocks)
        return CompressedLevelBytes (internalFormat, width, height);
    if (kind != kPlainTexels || internalFormat != kPlainRgba8 || width < 1 || height < 1)
        return 0;
    // Widened before multiplying, as large sides would overflow an int.
    return size_t (width) * size_t (height) * 4;
}

bool WholeCompressedChain (const QuarnCompressedTexture& texture, int width, int height)
{
    return WholeTextureChain (kDriverBlocks, texture, width, height);
}

// Walks the levels beside the size each should have, halving as it goes. For 8 x 2 it expects 8 x
// 2, 4 x 1, 2 x 1 and 1 x 1, so exactly 4 levels.
bool WholeTextureChain (QuarnTextureEntryKind kind, const QuarnCompressedTexture& texture, int width, int height)
{
    // Must come first: levelCount bounds the reads from the fixed levels array.
    if (texture.levelCount < 1 || texture.levelCount > kMaxTextureLevels)
        return false;
    for (int l = 0; l < texture.levelCount; ++l) {
        const QuarnCompressedLevel& level = texture.levels[l];
        // 0 means a format this kind does not hold or a side below 1, and is refused below.
        const size_t bytes = TextureLevelBytes (kind, level.internalFormat, level.width, level.height);
        if (level.width != width || level.height != height || bytes == 0 || level.bytes != bytes ||
            level.internalFormat != texture.levels[0].internalFormat || level.data == nullptr)
            return false;
        // The 1 x 1 level must also be the last one counted; levels after it make the chain
        // invalid.
        if (width == 1 && height == 1)
            return l == texture.levelCount - 1;
        width = HalfSide (width);
        height = HalfSide (height);
    }
    // The levels ran out before 1 x 1 was reached.
    return false;
}

bool ReadTextureCacheEntry (const char* folder, const QuarnCacheKey& key, int width, int height,
                            std::vector<uint8_t>* store, QuarnCompressedTexture* texture, QuarnTextureEntryKind kind)
{
    if (kind != kDriverBlocks && kind != kPlainTexels)
        return false;
    // A side of 65535 halves down to 1 in exactly 16 levels, which is kMaxTextureLevels.
    if (width < 1 || height < 1 || width > 65535 || height > 65535)
        return false;
    // The largest entry a chain of this size can have: every level in 16-byte blocks, or plain.
    size_t maxBytes = sizeof (LevelRecord) * kMaxTextureLevels;
    // Adds up the limit handed to the entry reader. For 4 x 4 in blocks that is 256 bytes of table
    // and three levels of 16, so 304; the 8-byte DXT1 blocks stay below it.
    for (int w = width, h = height;; w = HalfSide (w), h = HalfSide (h)) {
        maxBytes += kind == kPlainTexels ? TextureLevelBytes (kind, kPlainRgba8, w, h)
                                         : CompressedLevelBytes (kDxt5Rgba, w, h);
        if (w == 1 && h == 1)
            break;
    }
    uint64_t count = 0;
    if (!ReadCacheEntryOfAnySize (folder, EntryKind (kind), key, maxBytes, &count, store))
        return false;
    // count comes from the file, so it is bounded before it is multiplied, cast to int or used as
    // an index.
    if (count < 1 || count > kMaxTextureLevels || store->size () < count * sizeof (LevelRecord))
        return false;
    *texture = {};
    texture->levelCount = int (count);
    size_t at = count * sizeof (LevelRecord);
    for (int l = 0; l < texture->levelCount; ++l) {
        LevelRecord record;
        std::memcpy (&record, store->data () + l * sizeof (LevelRecord), sizeof record);
        // Compared by subtraction, which cannot wrap: at starts within the store and each accepted
        // level keeps it there.
        if (record.bytes > store->size () - at)
            return false;
        // The level points into the store, so the vector must outlive the texture and not be
        // resized while it is in use.
        texture->levels[l] = {record.internalFormat, record.width, record.height, record.bytes, store->data () + at};
        at += record.bytes;
    }
    // The levels must use up the payload exactly, with no bytes left over. On false the texture
    // may already be partly filled, so use it only after true.
    return at == store->size () && WholeTextureChain (kind, *texture, width, height);
}

bool WriteTextureCacheEntry (const char* folder, const QuarnCacheKey& key, const QuarnCompressedTexture& texture,
                             QuarnTextureEntryKind kind)
{
    // The chain is measured from its own level 0, so this checks that it is complete, not that it
    // fits a particular picture.
    if ((kind != kDriverBlocks && kind != kPlainTexels) ||
        !WholeTextureChain (kind, texture, texture.levels[0].width, texture.levels[0].height))
        return false;
    // Sized for the table alone at first; the records are copied into it, then the data is
    // appended. A 4 x 4 DXT1 chain gives 48 bytes of table and 24 of blocks.
    std::vector<uint8_t> payload (sizeof (LevelRecord) * size_t (texture.levelCount));
    for (int l = 0; l < texture.levelCount; ++l) {
        const QuarnCompressedLevel& level = texture.levels[l];
        const LevelRecord record = {level.internalFormat, level.width, level.height, level.bytes};
        std::memcpy (payload.data () + l * sizeof (LevelRecord), &record, sizeof record);
    }
    // Appended in level order without gaps, because the records hold no offsets and the reader
    // finds each level by adding up the sizes before it.
    for (int l = 0; l < texture.levelCount; ++l)
        payload.insert (payload.end (), texture.levels[l].data, texture.levels[l].data + texture.levels[l].bytes);
    return WriteCacheEntry (folder, EntryKind (kind), key, uint64_t (texture.levelCount), payload.data (), payload.size ());
}
