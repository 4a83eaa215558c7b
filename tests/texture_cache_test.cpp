// The texture cache: a compressed picture gets the driver's own blocks whether the driver makes them
// or the cache hands them back, a picture unpacked for a software rasteriser gets the same texels
// whether it is unpacked on the spot or handed back plain, damaged or foreign entries are never
// used, and keys tell inputs apart.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/gl_extensions.h"
#include "base/texture_cache.h"
#include "core/render_buffer.h"
#include "render/textures.h"
#include "tests/gl_test_context.h"
#include "tests/image_fixtures.h"
#include "tests/must_succeed.h"

namespace {

using namespace image_fixtures;

// Sets or clears an environment variable for the test's life and puts it back after.
struct ScopedVariable {
    std::string name;
    // Tells a variable that was unset from one set to an empty string, which the old text alone
    // could not.
    bool had = false;
    std::string old;
    ScopedVariable (const char* variable, const char* value) : name (variable)
    {
        // The old value is copied before the variable changes, because a later setenv may
        // invalidate the pointer getenv returned.
        if (const char* before = std::getenv (variable)) {
            had = true;
            old = before;
        }
        // A null value removes the variable; an empty string would leave it set.
        if (value != nullptr)
            setenv (variable, value, 1);
        else
            unsetenv (variable);
    }
    // Scopes nested on one variable restore it correctly because the innermost is destroyed first.
    ~ScopedVariable ()
    {
        if (had)
            setenv (name.c_str (), old.c_str (), 1);
        else
            unsetenv (name.c_str ());
    }
};

// A level as the driver holds it: its blocks, or its RGBA texels when it is plain.
struct Level {
    GLint format, width, height;
    std::vector<uint8_t> blocks;
    // Compares format, size and every block byte, edge blocks included, so it suits only chains
    // that come from the same encoding.
    bool operator== (const Level&) const = default;
};

std::vector<Level> Levels (uint32_t texture, bool plain)
{
    glBindTexture (GL_TEXTURE_2D, texture);
    std::vector<Level> levels;
    for (int l = 0; l < kMaxTextureLevels; ++l) {
        Level level {};
        GLint compressed = 0, bytes = 0;
        glGetTexLevelParameteriv (GL_TEXTURE_2D, l, GL_TEXTURE_WIDTH, &level.width);
        if (level.width == 0)
            break;
        glGetTexLevelParameteriv (GL_TEXTURE_2D, l, GL_TEXTURE_HEIGHT, &level.height);
        glGetTexLevelParameteriv (GL_TEXTURE_2D, l, GL_TEXTURE_INTERNAL_FORMAT, &level.format);
        glGetTexLevelParameteriv (GL_TEXTURE_2D, l, GL_TEXTURE_COMPRESSED_ARB, &compressed);
        if (compressed != 0)
            glGetTexLevelParameteriv (GL_TEXTURE_2D, l, GL_TEXTURE_COMPRESSED_IMAGE_SIZE_ARB, &bytes);
        EXPECT_EQ (compressed != 0, !plain) << "level " << l;
        if (plain) {
            EXPECT_EQ (level.format, GLint (GL_RGBA8)) << "level " << l;
            level.blocks.resize (size_t (level.width) * size_t (level.height) * 4);
            glPixelStorei (GL_PACK_ALIGNMENT, 1);
            glGetTexImage (GL_TEXTURE_2D, l, GL_RGBA, GL_UNSIGNED_BYTE, level.blocks.data ());
            glPixelStorei (GL_PACK_ALIGNMENT, 4);
        } else {
            level.blocks.resize (size_t (bytes));
            glExt.glGetCompressedTexImageARB (GL_TEXTURE_2D, l, level.blocks.data ());
        }
        levels.push_back (level);
    }
    return levels;
}

// Two loads' levels agree where the driver's encoder is deterministic: every level of the same
// format and size, and the same blocks in every level whose sides are whole 4-texel blocks (in
// the others the encoder reads texels past the picture's edge, which differ from run to run).
void ExpectSameFullBlocks (const std::vector<Level>& a, const std::vector<Level>& b)
{
    // Has to be fatal, as the loop indexes b by a's length. It ends only this helper; the calling
    // test goes on.
    ASSERT_EQ (a.size (), b.size ());
    for (size_t l = 0; l < a.size (); ++l) {
        EXPECT_EQ (a[l].format, b[l].format) << "level " << l;
        EXPECT_EQ (a[l].width, b[l].width) << "level " << l;
        EXPECT_EQ (a[l].height, b[l].height) << "level " << l;
        EXPECT_EQ (a[l].blocks.size (), b[l].blocks.size ()) << "level " << l;
        // For 64 x 64 the blocks are compared down to 4 x 4 and not for 2 x 2 or 1 x 1; for 128 x
        // 8 only the first two levels, 128 x 8 and 64 x 4, qualify.
        if (a[l].width % 4 == 0 && a[l].height % 4 == 0) {
            EXPECT_EQ (a[l].blocks, b[l].blocks) << "level " << l;
        }
    }
}

// The picture's levels as one load with the driver-compressed setting leaves them; unpacked, as on a
// software rasteriser, with `plain`.
std::vector<Level> LoadLevels (const std::string& name, const std::vector<uint8_t>& bytes, bool plain = false,
                               int storage = 2)
{
    std::vector<uint8_t> archive;
    std::string error;
    EXPECT_TRUE (BuildArchive ({{name, bytes}}, false, &archive, &error)) << error;
    char message[256];
    EXPECT_TRUE (OpenArchiveFromMemory (archive.data (), archive.size (), "test.dat", message, sizeof message)) << message;
    QuarnSimpleImage image {};
    std::snprintf (image.name, sizeof image.name, "%s", name.c_str ());
    image.endFrame = 1;
    QuarnSettings settings {};
    QuarnSchedule schedule {};
    QuarnWindowGeometry geometry {};
    InitSettings (&settings, &geometry, &schedule);
    settings.textureStorage = storage;
    MustSucceedRecord must;
    EXPECT_TRUE (LoadImageTextures (&image, &settings, must, plain));
    EXPECT_EQ (glGetError (), GLenum (GL_NO_ERROR));
    std::vector<Level> levels = image.textures != nullptr ? Levels (image.textures[0], plain) : std::vector<Level> {};
    ReleaseImageTextures (&image);
    EXPECT_EQ (glGetError (), GLenum (GL_NO_ERROR));
    return levels;
}

// The texture entries in the cache folder.
std::vector<std::filesystem::path> Entries (const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> entries;
    // Iterating over a folder that does not exist would throw, and before the first entry is
    // written there may be none. The order of the result is unspecified, so callers take element 0
    // only after checking that there is exactly one.
    if (std::filesystem::exists (folder))
        for (const auto& file : std::filesystem::directory_iterator (folder))
            if (file.path ().extension () == ".tex")
                entries.push_back (file.path ());
    return entries;
}

// The entry of that kind in the cache folder (which holds one of each at most): its file's magic
// ends in "0001" for the driver's blocks, in "RGBA" for plain texels.
std::filesystem::path EntryOfKind (const std::filesystem::path& folder, QuarnTextureEntryKind kind)
{
    for (const std::filesystem::path& entry : Entries (folder)) {
        std::ifstream in (entry, std::ios::binary);
        char magic[8] = {};
        in.read (magic, sizeof magic);
        if (std::memcmp (magic + 4, kind == kPlainTexels ? "RGBA" : "0001", 4) == 0)
            return entry;
    }
    return {};
}

void WriteFile (const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    // Removing the path first makes the write create a new file; a link standing there is dropped
    // rather than written through.
    std::filesystem::remove (path);
    std::ofstream out (path, std::ios::binary);
    out.write (reinterpret_cast<const char*> (bytes.data ()), std::streamsize (bytes.size ()));
}

// The key an entry's file is named by.
QuarnCacheKey KeyOfEntry (const std::filesystem::path& entry)
{
    // The stem drops ".tex" and leaves two hex digits for each key byte: byte 0 is characters 0
    // and 1, byte 1 characters 2 and 3, so "a3" reads as 163.
    const std::string name = entry.stem ().string ();
    QuarnCacheKey key {};
    for (int i = 0; i < kCacheKeyBytes; ++i)
        key.bytes[i] = uint8_t (std::stoi (name.substr (size_t (2 * i), 2), nullptr, 16));
    return key;
}

// The level table of an entry read back, to forge entries from.
QuarnCompressedTexture Chain (const std::vector<Level>& levels)
{
    // The table borrows the block pointers of the levels given, which must therefore outlive it
    // and keep their buffers unchanged in size.
    QuarnCompressedTexture texture {};
    texture.levelCount = int (levels.size ());
    for (size_t l = 0; l < levels.size (); ++l)
        texture.levels[l] = {uint32_t (levels[l].format), levels[l].width, levels[l].height,
                             uint32_t (levels[l].blocks.size ()), levels[l].blocks.data ()};
    return texture;
}

// A picture with detail in every channel, so that no two encodings of it agree by chance.
RasterImage Painted (int width, int height, int channels)
{
    return MakeRasterImage (width, height, channels, [channels] (int x, int y, uint8_t* p) {
        // The casts wrap modulo 256: at x = 63, y = 63 the first channel is 630, stored as 118.
        p[0] = uint8_t (x * 7 + y * 3);
        p[1] = uint8_t ((x * y) ^ (x + 40));
        p[2] = uint8_t (255 - y * 5);
        // A three-channel pixel has no fourth byte, so alpha is written only when there is one.
        if (channels == 4)
            p[3] = uint8_t ((x + y) * 11);
    });
}

struct Picture {
    const char* name;
    std::vector<uint8_t> bytes;
};

// The sizes cover different chains: whole blocks at first (64 x 64), odd sides (37 x 20), a
// picture narrower than one block (1 x 16), and one whose height reaches 1 four levels before its
// width (128 x 8).
std::vector<Picture> Pictures ()
{
    return {
        {"square.bmp", WriteBMP (Painted (64, 64, 3), 24)},
        {"odd.tga", WriteTGA (Painted (37, 20, 4), 32, false)},
        {"strip.jpg", WriteJPEG (Painted (1, 16, 3), 95)},
        {"wide.tga", WriteTGA (Painted (128, 8, 4), 32, true)},
    };
}

// Gives each test its own scratch folder as the cache's home, so entries of the user's cache or of
// another test cannot affect the counts. Tests point XDG_CACHE_HOME at home, and the entries then
// appear in its "quarn" folder.
class TextureCache : public testing::Test {
protected:
    std::filesystem::path home;
    std::filesystem::path folder;
    void SetUp () override
    {
        // Comes first, because the GL calls below need a current context.
        UseGLTestContext ();
        // Rows are packed without padding: a 1-pixel RGB row is 3 bytes, while GL's default
        // alignment of 4 would step 4 bytes to the next.
        glPixelStorei (GL_UNPACK_ALIGNMENT, 1);
        glHint (GL_TEXTURE_COMPRESSION_HINT_ARB, GL_NICEST);
        glHint (GL_GENERATE_MIPMAP_HINT_SGIS, GL_NICEST);
        // A writable array, as mkdtemp replaces the X characters in place with the name it made.
        char scratch[] = "/tmp/quarn-texture-cache-test-XXXXXX";
        ASSERT_NE (mkdtemp (scratch), nullptr);
        home = scratch;
        folder = home / "quarn";
    }
    void TearDown () override
    {
        // With an error code remove_all reports failure instead of throwing out of TearDown.
        std::error_code ignored;
        std::filesystem::remove_all (home, ignored);
    }
};

// The first start keeps the driver's blocks; every later start gets exactly those, and what it
// uploads from the cache is what the cache holds.
TEST_F (TextureCache, LaterStartsGetTheDriversOwnBlocks)
{
    ScopedVariable cacheHome ("XDG_CACHE_HOME", home.c_str ());
    for (const Picture& picture : Pictures ()) {
        SCOPED_TRACE (picture.name);
        // Each picture starts without entries, so that exactly one is expected after its load.
        std::filesystem::remove_all (folder);
        std::vector<Level> driver;
        {
            // The inner block ends this setting before the cache is turned on for the next loads.
            ScopedVariable off ("QUARN_TEXTURE_CACHE", "off");
            driver = LoadLevels (picture.name, picture.bytes);
            EXPECT_TRUE (Entries (folder).empty ());
        }
        // Fatal, since calling back on an empty vector is undefined.
        ASSERT_FALSE (driver.empty ());
        EXPECT_EQ (driver.back ().width, 1);
        EXPECT_EQ (driver.back ().height, 1);

        ScopedVariable on ("QUARN_TEXTURE_CACHE", nullptr);
        const std::vector<Level> first = LoadLevels (picture.name, picture.bytes);
        // Two separate encodings are compared here, so only the whole blocks have to agree.
        ExpectSameFullBlocks (first, driver);
        ASSERT_EQ (Entries (folder).size (), 1u);
        // Full equality is right this time: the second load takes its blocks from the entry the
        // first one wrote, so even the edge blocks match.
        EXPECT_EQ (LoadLevels (picture.name, picture.bytes), first) << "second start";
        ASSERT_EQ (Entries (folder).size (), 1u);

        // An entry with other blocks under the picture's key: the upload takes them as they are.
        std::vector<Level> forged = first;
        // Blocks the driver would not make from this picture. Getting them back proves that the
        // load used the entry, where equal blocks alone could come from encoding the picture
        // again.
        for (Level& level : forged)
            std::fill (level.blocks.begin (), level.blocks.end (), uint8_t (0x5A));
        // The key is taken from the existing file's name, so the forged chain replaces the entry
        // that the next load looks up.
        ASSERT_TRUE (WriteTextureCacheEntry (folder.c_str (), KeyOfEntry (Entries (folder)[0]), Chain (forged)));
        EXPECT_EQ (LoadLevels (picture.name, picture.bytes), forged);
    }
}

// Where no picture is seen (a helper of the warm-up), a texture is made at once in the form a
// software rasteriser samples the unpacked one in: plain RGBA8 levels of the same sizes, so the
// driver builds the same code for it; nothing is compressed or kept in the cache.
TEST_F (TextureCache, TheSampledFormIsTheUnpackedTexturesFormWithNothingCached)
{
    ScopedVariable cacheHome ("XDG_CACHE_HOME", home.c_str ());
    ScopedVariable on ("QUARN_TEXTURE_CACHE", nullptr);
    for (const Picture& picture : Pictures ()) {
        SCOPED_TRACE (picture.name);
        std::filesystem::remove_all (folder);
        const std::vector<Level> sampled = LoadLevels (picture.name, picture.bytes, true, kTextureStorageSampled);
        EXPECT_TRUE (Entries (folder).empty ());
        const std::vector<Level> unpacked = LoadLevels (picture.name, picture.bytes, true);
        ASSERT_EQ (sampled.size (), unpacked.size ());
        for (size_t l = 0; l < sampled.size (); ++l) {
            EXPECT_EQ (sampled[l].format, unpacked[l].format) << "level " << l;
            EXPECT_EQ (sampled[l].width, unpacked[l].width) << "level " << l;
            EXPECT_EQ (sampled[l].height, unpacked[l].height) << "level " << l;
        }
    }
}

// On a software rasteriser the first start keeps the texels unpacked from the driver's blocks beside
// the blocks; a later start gets exactly those texels, plain, the very ones the same blocks give when
// they are unpacked on the spot. A start that does not unpack still gets the blocks.
TEST_F (TextureCache, LaterStartsGetTheUnpackedTexelsPlain)
{
    ScopedVariable cacheHome ("XDG_CACHE_HOME", home.c_str ());
    ScopedVariable on ("QUARN_TEXTURE_CACHE", nullptr);
    for (const Picture& picture : Pictures ()) {
        SCOPED_TRACE (picture.name);
        std::filesystem::remove_all (folder);
        const std::vector<Level> first = LoadLevels (picture.name, picture.bytes, true);
        ASSERT_FALSE (first.empty ());
        EXPECT_EQ (first.back ().width, 1);
        EXPECT_EQ (first.back ().height, 1);
        ASSERT_EQ (Entries (folder).size (), 2u);
        const std::filesystem::path plain = EntryOfKind (folder, kPlainTexels);
        const std::filesystem::path blocks = EntryOfKind (folder, kDriverBlocks);
        ASSERT_FALSE (plain.empty ());
        ASSERT_FALSE (blocks.empty ());
        EXPECT_EQ (LoadLevels (picture.name, picture.bytes, true), first) << "second start";

        // The blocks alone, unpacked on the spot, give the same texels, and the plain entry is back.
        std::filesystem::remove (plain);
        EXPECT_EQ (LoadLevels (picture.name, picture.bytes, true), first) << "unpacked on the spot";
        EXPECT_TRUE (std::filesystem::exists (plain));
        EXPECT_EQ (Entries (folder).size (), 2u);

        // A plain entry with other texels under the picture's key: the upload takes them as they are.
        std::vector<Level> forged = first;
        for (Level& level : forged)
            std::fill (level.blocks.begin (), level.blocks.end (), uint8_t (0x5A));
        ASSERT_TRUE (WriteTextureCacheEntry (folder.c_str (), KeyOfEntry (plain), Chain (forged), kPlainTexels));
        EXPECT_EQ (LoadLevels (picture.name, picture.bytes, true), forged);

        // A start that keeps the blocks gets the blocks' entry as it is, whatever the plain one holds.
        const std::vector<uint8_t> blockEntry = ReadBytes (blocks);
        const std::vector<Level> compressed = LoadLevels (picture.name, picture.bytes);
        ASSERT_EQ (compressed.size (), first.size ());
        EXPECT_EQ (ReadBytes (blocks), blockEntry);
        EXPECT_EQ (Entries (folder).size (), 2u);
    }
}

// An entry that is damaged, cut short, too long, of another picture's size, of the other kind, or a
// link is not used: the picture gets the driver's blocks (or the texels unpacked from them), and a
// sound entry takes its place. This holds for both kinds of entry.
TEST_F (TextureCache, DamagedOrForeignEntriesAreReplaced)
{
    ScopedVariable cacheHome ("XDG_CACHE_HOME", home.c_str ());
    ScopedVariable on ("QUARN_TEXTURE_CACHE", nullptr);
    const Picture picture = Pictures ()[1];
    std::vector<Level> driver;
    {
        ScopedVariable off ("QUARN_TEXTURE_CACHE", "off");
        driver = LoadLevels (picture.name, picture.bytes);
    }
    const std::vector<Level> smaller = LoadLevels ("small.tga", WriteTGA (Painted (16, 8, 4), 32, false));
    const std::vector<Level> smallerPlain = LoadLevels ("small.tga", WriteTGA (Painted (16, 8, 4), 32, false), true);

    // What the cases forge: another picture's chain and the other kind's chain, of the entry's kind
    // and of the other.
    struct Forgery {
        QuarnTextureEntryKind kind;
        QuarnTextureEntryKind otherKind;
        const std::vector<Level>* smaller;
        std::vector<Level> otherKindsLevels;
    };
    struct Case {
        const char* what;
        void (*damage) (const std::filesystem::path& entry, const std::vector<uint8_t>& sound, const Forgery& forgery);
    };
    const Case cases[] = {
        {"a flipped bit in a block",
         [] (const auto& path, const auto& bytes, const auto&) {
             std::vector<uint8_t> damaged = bytes;
             damaged[damaged.size () / 2] ^= 0x10;
             WriteFile (path, damaged);
         }},
        {"cut short",
         [] (const auto& path, const auto& bytes, const auto&) {
             WriteFile (path, std::vector<uint8_t> (bytes.begin (), bytes.begin () + long (bytes.size () - 9)));
         }},
        {"a byte too many",
         [] (const auto& path, const auto& bytes, const auto&) {
             std::vector<uint8_t> longer = bytes;
             longer.push_back (0);
             WriteFile (path, longer);
         }},
        {"another picture's chain under this key",
         [] (const auto& path, const auto&, const auto& forgery) {
             std::filesystem::remove (path);
             ASSERT_TRUE (WriteTextureCacheEntry (path.parent_path ().c_str (), KeyOfEntry (path),
                                                  Chain (*forgery.smaller), forgery.kind));
         }},
        {"an entry of the other kind under this key",
         [] (const auto& path, const auto&, const auto& forgery) {
             std::filesystem::remove (path);
             ASSERT_TRUE (WriteTextureCacheEntry (path.parent_path ().c_str (), KeyOfEntry (path),
                                                  Chain (forgery.otherKindsLevels), forgery.otherKind));
         }},
        {"a link to a sound copy",
         [] (const auto& path, const auto& bytes, const auto&) {
             const std::filesystem::path copy = path.parent_path ().parent_path () / "copy.tex";
             WriteFile (copy, bytes);
             std::filesystem::remove (path);
             std::filesystem::create_symlink (copy, path);
         }},
    };
    for (const QuarnTextureEntryKind kind : {kDriverBlocks, kPlainTexels}) {
        const bool plain = kind == kPlainTexels;
        SCOPED_TRACE (plain ? "plain texels" : "the driver's blocks");
        std::filesystem::remove_all (folder);
        const std::vector<Level> first = LoadLevels (picture.name, picture.bytes, plain);
        if (!plain)
            ExpectSameFullBlocks (first, driver);
        ASSERT_EQ (Entries (folder).size (), plain ? 2u : 1u);
        const std::filesystem::path entry = EntryOfKind (folder, kind);
        ASSERT_FALSE (entry.empty ());
        const std::vector<uint8_t> sound = ReadBytes (entry);
        const Forgery forgery = {kind, plain ? kDriverBlocks : kPlainTexels, plain ? &smallerPlain : &smaller,
                                 LoadLevels (picture.name, picture.bytes, !plain)};
        ASSERT_EQ (ReadBytes (entry), sound);
        for (const Case& c : cases) {
            SCOPED_TRACE (c.what);
            c.damage (entry, sound, forgery);
            const std::vector<Level> loaded = LoadLevels (picture.name, picture.bytes, plain);
            if (plain)
                EXPECT_EQ (loaded, first) << "unpacked from the sound blocks";
            else
                ExpectSameFullBlocks (loaded, driver);
            EXPECT_FALSE (std::filesystem::is_symlink (entry));
            EXPECT_EQ (ReadBytes (entry).size (), sound.size ());
            EXPECT_EQ (LoadLevels (picture.name, picture.bytes, plain), loaded) << "the entry is written anew";
            EXPECT_EQ (Entries (folder).size (), 2u) << "no temporary file is left";
        }
    }
}

TEST (TextureCacheKeyTest, KeysTellInputsApart)
{
    // 48 bytes are 4 x 4 pixels of 3 bytes, matching the base source below.
    const std::vector<uint8_t> pixels (48, 7);
    std::vector<uint8_t> otherPixels = pixels;
    // Changing the very last byte shows that the key covers the pixels to their end.
    otherPixels[47] = 8;
    const QuarnTextureSource base = {4, 4, GL_COMPRESSED_RGB_ARB, GL_BGR_EXT, pixels.data (), pixels.size (),
                                     "vendor", "renderer", "version"};
    const QuarnCacheKey key = TextureCacheKey (base);
    // Every case begins as a copy of the base and then departs from it in one respect, so a
    // matching key points to the input that was left out.
    QuarnTextureSource cases[8];
    for (QuarnTextureSource& source : cases)
        source = base;
    cases[0].pixels = otherPixels.data ();
    // 2 x 8 has the same 16 texels and 48 bytes as 4 x 4, so only the shape can change the key.
    cases[1].width = 2, cases[1].height = 8;
    cases[2].internalFormat = GL_COMPRESSED_RGBA_ARB;
    cases[3].pixelFormat = GL_RGB;
    cases[4].vendor = "other vendor";
    cases[5].renderer = "other renderer";
    cases[6].version = "other version";
    // The same pointer with one byte less: the length counts as well as the contents.
    cases[7].bytes = 47;
    for (int i = 0; i < 8; ++i)
        EXPECT_NE (std::memcmp (TextureCacheKey (cases[i]).bytes, key.bytes, kCacheKeyBytes), 0) << "case " << i;
    // Equal inputs must give equal keys, or a later start would not find the entry an earlier one
    // wrote.
    const QuarnCacheKey again = TextureCacheKey (base);
    EXPECT_EQ (std::memcmp (again.bytes, key.bytes, kCacheKeyBytes), 0);
}

TEST (TextureCacheKeyTest, OnlyWholeChainsOfTheirSizeAreEntries)
{
    // All levels share this buffer. The largest, 32 x 32 in DXT1, is 8 x 8 blocks of 8 bytes, 512
    // in all. Being static, it can be used in the lambda without a capture.
    static uint8_t blocks[4096];
    auto chain = [] (uint32_t format, int width, int height) {
        QuarnCompressedTexture texture {};
        // The level count serves as the index while the chain is built. The break at 1 x 1 skips
        // the increment, so the last level is added after the loop: 8 x 8 stops at index 3 and
        // ends with a count of 4.
        for (;; ++texture.levelCount) {
            const uint32_t bytes = uint32_t (CompressedLevelBytes (format, width, height));
            texture.levels[texture.levelCount] = {format, width, height, bytes, blocks};
            if (width == 1 && height == 1)
                break;
            // Halving rounds down and stays at 1, so 9 x 5 is followed by 4 x 2, 2 x 1 and 1 x 1.
            width = width > 1 ? width / 2 : 1;
            height = height > 1 ? height / 2 : 1;
        }
        ++texture.levelCount;
        return texture;
    };
    // Partial blocks count as whole ones: 37 texels take 10 blocks and 20 take 5, at 8 bytes each
    // 400 bytes.
    EXPECT_EQ (CompressedLevelBytes (kDxt1Rgb, 37, 20), 10u * 5u * 8u);
    EXPECT_EQ (CompressedLevelBytes (kDxt5Rgba, 1, 1), 16u);
    // A format that is not block-compressed has a size of 0.
    EXPECT_EQ (CompressedLevelBytes (GL_RGBA8, 4, 4), 0u);
    struct Case {
        const char* what;
        QuarnCompressedTexture texture;
        int width, height;
        bool whole;
    };
    // The last three chains are built whole and spoiled by index below, so the order of this table
    // matters.
    Case cases[] = {
        {"DXT1 37 x 20", chain (kDxt1Rgb, 37, 20), 37, 20, true},
        {"DXT5 1 x 16", chain (kDxt5Rgba, 1, 16), 1, 16, true},
        {"another size", chain (kDxt1Rgb, 32, 32), 64, 64, false},
        {"not compressed", chain (GL_RGBA8, 8, 8), 8, 8, false},
        {"the last level missing", chain (kDxt1Rgb, 8, 8), 8, 8, false},
        {"a level's bytes wrong", chain (kDxt5Rgba, 8, 8), 8, 8, false},
        {"formats mixed", chain (kDxt1Rgb, 8, 8), 8, 8, false},
    };
    // Drops the 1 x 1 level, leaving 8 x 8, 4 x 4 and 2 x 2.
    --cases[4].texture.levelCount;
    // Level 1 is 4 x 4, one DXT5 block of 16 bytes; it now claims 32.
    cases[5].texture.levels[1].bytes += 16;
    // Both DXT1 formats use 8 bytes a block, so the level's size still fits and only the change of
    // format is wrong.
    cases[6].texture.levels[2].internalFormat = kDxt1Rgba;
    for (const Case& c : cases)
        EXPECT_EQ (WholeCompressedChain (c.texture, c.width, c.height), c.whole) << c.what;
}

}  // namespace
