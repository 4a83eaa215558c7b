// The texture cache on disk: the levels a driver compressed for a picture, kept between runs so a
// later start hands the driver the same blocks instead of having it compress them again. One file
// per texture under $XDG_CACHE_HOME/quarn/ (or ~/.cache/quarn/), ".tex", named by the 128-bit key
// of the decoded pixels, their size and formats and the driver's vendor, renderer and version.
// A software rasteriser keeps a second kind of entry beside it: the same levels as its sampler
// decoded them from the blocks, plain RGBA8 texels, which a later start uploads as they are.
// QUARN_TEXTURE_CACHE=off in the environment turns it off.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/disk_cache.h"

constexpr int kMaxTextureLevels = 16;     // a chain down to 1 x 1 from sides below 65536

// The DXT block formats, the only ones the cache keeps (the driver's names for them).
constexpr uint32_t kDxt1Rgb = 0x83F0;     // GL_COMPRESSED_RGB_S3TC_DXT1_EXT
constexpr uint32_t kDxt1Rgba = 0x83F1;    // GL_COMPRESSED_RGBA_S3TC_DXT1_EXT
constexpr uint32_t kDxt3Rgba = 0x83F2;    // GL_COMPRESSED_RGBA_S3TC_DXT3_EXT
constexpr uint32_t kDxt5Rgba = 0x83F3;    // GL_COMPRESSED_RGBA_S3TC_DXT5_EXT
// The format of the levels of a plain entry: 4 bytes per texel, red, green, blue, alpha.
constexpr uint32_t kPlainRgba8 = 0x8058;  // GL_RGBA8

// What an entry holds: the driver's blocks, or the texels its sampler decoded from them.
enum QuarnTextureEntryKind : uint32_t {
    kDriverBlocks = 0,
    kPlainTexels = 1,
};

// One level as the driver stores it (or, in a plain entry, as its sampler decoded it).
struct QuarnCompressedLevel {
    uint32_t internalFormat;              // one of the DXT formats above; kPlainRgba8 in a plain entry
    int32_t width, height;                // texels
    uint32_t bytes;                       // of data
    const uint8_t* data;                  // the blocks, in the driver's order, or the texels, rows packed; not owned
};

// Every level of a texture, level 0 first, each half the one above (a side of 1 stays 1).
struct QuarnCompressedTexture {
    int levelCount;
    QuarnCompressedLevel levels[kMaxTextureLevels];
};

// What a texture was made from: the decoded block and how it was handed to the driver, and which
// driver compressed it.
struct QuarnTextureSource {
    int width, height;                    // texels of level 0
    uint32_t internalFormat;              // the one asked for (GL_COMPRESSED_RGB_ARB …)
    uint32_t pixelFormat;                 // of the block (GL_BGR_EXT …)
    const uint8_t* pixels;                // rows packed
    size_t bytes;                         // of pixels
    const char* vendor;                   // the driver's strings; null reads as ""
    const char* renderer;
    const char* version;
    QuarnTextureEntryKind kind;           // which entry of the picture the key names
};

QuarnCacheKey TextureCacheKey (const QuarnTextureSource& source);

// The cache's folder (CacheFolder with the switch QUARN_TEXTURE_CACHE).
bool TextureCacheFolder (char folder[kCachePathLength]);

// The bytes of a level of that format and size: 8 per 4 x 4 block for DXT1, 16 for DXT3 and DXT5,
// 0 for any other format.
size_t CompressedLevelBytes (uint32_t internalFormat, int width, int height);

// True when the texture is a whole chain from width x height down to 1 x 1 of DXT levels, each
// with the bytes its size needs.
bool WholeCompressedChain (const QuarnCompressedTexture& texture, int width, int height);

// The bytes of a level of that format and size in an entry of that kind: CompressedLevelBytes for
// the driver's blocks, 4 per texel for plain texels of kPlainRgba8; 0 for any other format.
size_t TextureLevelBytes (QuarnTextureEntryKind kind, uint32_t internalFormat, int width, int height);

// WholeCompressedChain for an entry of that kind: a plain entry's levels are kPlainRgba8.
bool WholeTextureChain (QuarnTextureEntryKind kind, const QuarnCompressedTexture& texture, int width, int height);

// Reads the entry of the key for a level 0 of width x height; its levels then point into *store.
// False when there is none, or it is damaged, foreign, of the other kind or not a whole chain of
// that size.
bool ReadTextureCacheEntry (const char* folder, const QuarnCacheKey& key, int width, int height,
                            std::vector<uint8_t>* store, QuarnCompressedTexture* texture,
                            QuarnTextureEntryKind kind = kDriverBlocks);

// Writes the entry (a whole chain of its kind only), whole or not at all. False when it is not
// written.
bool WriteTextureCacheEntry (const char* folder, const QuarnCacheKey& key, const QuarnCompressedTexture& texture,
                             QuarnTextureEntryKind kind = kDriverBlocks);
