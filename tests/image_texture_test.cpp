// Textures from images on a headless GL context: pixels, pixel formats, internal formats, mip levels, sequences.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/image.h"
#include "assets/image_decode.h"
#include "base/gl_extensions.h"
#include "base/report.h"
#include "core/render_buffer.h"
#include "tests/gl_test_context.h"
#include "tests/image_fixtures.h"

#include "render/textures.h"
#include "tests/must_succeed.h"

namespace {

using namespace image_fixtures;

// Four flat quadrants: every mip level of a box filter keeps them exact down to 2 x 2.
RasterImage Quadrants (int channels)
{
    return MakeRasterImage (8, 8, channels, [channels] (int x, int y, uint8_t* p) {
        const int q = (y < 4 ? 0 : 2) + (x < 4 ? 0 : 1);
        static const uint8_t kColours[4][4] = {{200, 20, 40, 255}, {10, 180, 60, 128}, {30, 50, 220, 64}, {240, 230, 0, 0}};
        for (int c = 0; c < channels; ++c)
            p[c] = kColours[q][c];
    });
}

struct Texture {
    int width, height;
    std::vector<uint8_t> pixels;
};

// Level `level` of a texture read back in the format, rows packed.
Texture ReadTexture (uint32_t name, int level, GLenum format, int bytesPerPixel)
{
    glBindTexture (GL_TEXTURE_2D, name);
    Texture texture {};
    glGetTexLevelParameteriv (GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &texture.width);
    glGetTexLevelParameteriv (GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &texture.height);
    texture.pixels.resize (size_t (texture.width) * texture.height * bytesPerPixel);
    glPixelStorei (GL_PACK_ALIGNMENT, 1);
    glGetTexImage (GL_TEXTURE_2D, level, format, GL_UNSIGNED_BYTE, texture.pixels.data ());
    glPixelStorei (GL_PACK_ALIGNMENT, 4);
    return texture;
}

// Level `level` of a compressed texture as the driver stores it.
struct CompressedLevel {
    GLint format, width, height;
    std::vector<uint8_t> blocks;
    bool operator== (const CompressedLevel&) const = default;
};
CompressedLevel ReadCompressedLevel (uint32_t name, int level)
{
    glBindTexture (GL_TEXTURE_2D, name);
    CompressedLevel stored {};
    GLint bytes = 0;
    glGetTexLevelParameteriv (GL_TEXTURE_2D, level, GL_TEXTURE_INTERNAL_FORMAT, &stored.format);
    glGetTexLevelParameteriv (GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &stored.width);
    glGetTexLevelParameteriv (GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &stored.height);
    glGetTexLevelParameteriv (GL_TEXTURE_2D, level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE_ARB, &bytes);
    stored.blocks.resize (size_t (bytes));
    glExt.glGetCompressedTexImageARB (GL_TEXTURE_2D, level, stored.blocks.data ());
    return stored;
}

GLint InternalFormat (uint32_t name)
{
    GLint format = 0;
    glBindTexture (GL_TEXTURE_2D, name);
    glGetTexLevelParameteriv (GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    return format;
}

// Loads the files through LoadImageTextures with the texture format setting.
// Every image Load gave textures, given back when its test ends.
std::vector<QuarnSimpleImage>& LoadedImages ()
{
    static std::vector<QuarnSimpleImage> images;
    return images;
}

QuarnSimpleImage Load (const std::vector<ArchiveEntryData>& files, const char* name, int textureStorage,
                       int digitCount = 0, int firstFrame = 0, int endFrame = 1, const char* suffix = "",
                       QuarnError* failure = nullptr)
{
    std::vector<uint8_t> archive;
    std::string error;
    EXPECT_TRUE (BuildArchive (files, false, &archive, &error)) << error;
    char message[256];
    EXPECT_TRUE (OpenArchiveFromMemory (archive.data (), archive.size (), "test.dat", message, sizeof message)) << message;
    QuarnSimpleImage image {};
    std::snprintf (image.name, sizeof image.name, "%s", name);
    std::snprintf (image.suffix, sizeof image.suffix, "%s", suffix);
    image.digitCount = digitCount;
    image.firstFrame = firstFrame;
    image.endFrame = endFrame;
    QuarnSettings settings {};
    QuarnSchedule schedule {};
    QuarnWindowGeometry geometry {};
    InitSettings (&settings, &geometry, &schedule);
    settings.textureStorage = textureStorage;
    MustSucceedRecord must;
    const bool loaded = LoadImageTextures (&image, &settings, failure != nullptr ? failure : static_cast<QuarnError*> (must));
    EXPECT_EQ (loaded, failure == nullptr);
    EXPECT_EQ (glGetError (), GLenum (GL_NO_ERROR));
    if (image.textures != nullptr)
        LoadedImages ().push_back (image);
    return image;
}

// The decoder's block for the bytes, which the texture's level 0 must hold.
ImagePixels Decoded (const std::string& name, const std::vector<uint8_t>& bytes)
{
    QuarnSimpleImage image {};
    int format;
    ImageFailure failure {};
    return DecodeImage (&image, OpenImageBytes (name, bytes), &format, &failure);
}

class ImageTexture : public testing::Test {
protected:
    void SetUp () override
    {
        UseGLTestContext ();
        // As the engine's initialisation leaves them: packed rows, the best compression.
        glPixelStorei (GL_UNPACK_ALIGNMENT, 1);
        glHint (GL_TEXTURE_COMPRESSION_HINT_ARB, GL_NICEST);
        glHint (GL_GENERATE_MIPMAP_HINT_SGIS, GL_NICEST);
    }
    void TearDown () override
    {
        for (QuarnSimpleImage& image : LoadedImages ())
            ReleaseImageTextures (&image);
        LoadedImages ().clear ();
    }
};

TEST_F (ImageTexture, UploadsTheBlockInTheDecodersPixelFormat)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        GLenum readFormat;                // the decoder's pixel order: the upload's pixel format
        int bytesPerPixel;
        GLint internalFormat;             // with the plain texture format setting
    };
    const Case cases[] = {
        {"grey.bmp", WriteBMP (Quadrants (3), 8), GL_LUMINANCE, 1, GL_LUMINANCE8},
        {"colour.bmp", WriteBMP (Quadrants (3), 24), GL_BGR_EXT, 3, GL_RGB},
        {"alpha.bmp", WriteBMP (Quadrants (4), 32), GL_BGRA_EXT, 4, GL_RGBA},
        {"colour.tga", WriteTGA (Quadrants (3), 24, true), GL_BGR_EXT, 3, GL_RGB},
        {"alpha.tga", WriteTGA (Quadrants (4), 32, false), GL_BGRA_EXT, 4, GL_RGBA},
        {"colour.jpg", WriteJPEG (Quadrants (3), 95), GL_RGB, 3, GL_RGB},
        {"grey.jpg", WriteJPEG (Quadrants (1), 95), GL_LUMINANCE, 1, GL_LUMINANCE8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE (c.name);
        const QuarnSimpleImage image = Load ({{c.name, c.bytes}}, c.name, 0);
        ASSERT_NE (image.textures, nullptr);
        EXPECT_EQ (image.bitsPerPixel, c.bytesPerPixel * 8);
        EXPECT_EQ (InternalFormat (image.textures[0]), c.internalFormat);
        const Texture level0 = ReadTexture (image.textures[0], 0, c.readFormat, c.bytesPerPixel);
        EXPECT_EQ (level0.width, 8);
        EXPECT_EQ (level0.height, 8);
        EXPECT_EQ (level0.pixels, Decoded (c.name, c.bytes));
    }
}

TEST_F (ImageTexture, DriverMakesEveryMipLevel)
{
    const RasterImage picture = Quadrants (4);
    const QuarnSimpleImage image = Load ({{"q.tga", WriteTGA (picture, 32, false)}}, "q.tga", 0);
    // Level 1 (4 x 4) keeps the quadrants; level 3 (1 x 1) is their mean.
    const Texture level1 = ReadTexture (image.textures[0], 1, GL_RGBA, 4);
    ASSERT_EQ (level1.width, 4);
    ASSERT_EQ (level1.height, 4);
    const RasterImage half = MakeRasterImage (4, 4, 4, [&] (int x, int y, uint8_t* p) {
        std::memcpy (p, &picture.pixels[(size_t (7 - 2 * y) * 8 + 2 * x) * 4], 4);  // the block is bottom row first
    });
    EXPECT_EQ (level1.pixels, half.pixels);
    const Texture level3 = ReadTexture (image.textures[0], 3, GL_RGBA, 4);
    ASSERT_EQ (level3.width, 1);
    ASSERT_EQ (level3.height, 1);
    const int mean[4] = {(200 + 10 + 30 + 240) / 4, (20 + 180 + 50 + 230) / 4, (40 + 60 + 220 + 0) / 4, (255 + 128 + 64 + 0) / 4};
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR (level3.pixels[c], mean[c], 1) << c;
}

// The levels the loader builds are the ones the driver's own generation gives: within one step of
// 255 in the 8-bit formats and within one step of the stored format in the 16-bit ones, for
// square, oblong and one-texel-wide pictures whose sides halve evenly. The compressed formats are
// the driver's own levels: the same blocks, whether the driver made them just now or the texture
// cache kept them from an earlier run (whose read-back may take another decoding path).
TEST_F (ImageTexture, BuiltMipLevelsMatchTheDriversOwn)
{
    struct Case {
        int width, height, bitsPerPixel, textureStorage;
        int tolerance;                    // of 255: the largest difference
        double meanTolerance;             // of 255: the mean difference
    };
    const Case cases[] = {
        {64, 64, 24, 0, 1, 1},    {64, 32, 32, 0, 1, 1},    {16, 1, 8, 0, 1, 1},      {1, 16, 24, 0, 1, 1},
        {32, 8, 32, 0, 1, 1},     {32, 32, 8, 2, 1, 1},     {32, 32, 24, 1, 9, 9},    {32, 16, 32, 1, 17, 17},
        {64, 64, 24, 2, 0, 0},    {64, 32, 32, 2, 0, 0},    {1, 16, 24, 2, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE (std::to_string (c.width) + " x " + std::to_string (c.height) + ", " +
                      std::to_string (c.bitsPerPixel) + " bits, storage " + std::to_string (c.textureStorage));
        const int channels = c.bitsPerPixel / 8;
        // Gradients and a ripple, as a painted texture has them.
        const RasterImage picture = MakeRasterImage (c.width, c.height, channels, [&] (int x, int y, uint8_t* p) {
            for (int k = 0; k < channels; ++k)
                p[k] = uint8_t (40 + (x * (3 + k) + y * (5 - k)) % 160 + ((x + y) % 3) * 7);
        });
        const ImageUploadFormat upload = ChooseImageUploadFormat (c.bitsPerPixel, kImageBMP, c.textureStorage);
        GLuint textures[2];
        glGenTextures (2, textures);
        glBindTexture (GL_TEXTURE_2D, textures[0]);
        glTexParameteri (GL_TEXTURE_2D, GL_GENERATE_MIPMAP_SGIS, GL_TRUE);
        glTexImage2D (GL_TEXTURE_2D, 0, GLint (upload.internalFormat), c.width, c.height, 0, upload.pixelFormat,
                      GL_UNSIGNED_BYTE, picture.pixels.data ());
        glBindTexture (GL_TEXTURE_2D, textures[1]);
        MipLevelPixels scratch[2];
        UploadMipmappedTexture (upload, c.width, c.height, picture.pixels.data (), scratch);
        ASSERT_EQ (glGetError (), GLenum (GL_NO_ERROR));

        int levels = 0;
        for (int level = 0;; ++level) {
            if (upload.internalFormat == GL_COMPRESSED_RGB_ARB || upload.internalFormat == GL_COMPRESSED_RGBA_ARB) {
                const CompressedLevel driver = ReadCompressedLevel (textures[0], level);
                const CompressedLevel loaded = ReadCompressedLevel (textures[1], level);
                // A level with a side that is no multiple of the 4-texel block: the driver's encoder
                // reads texels past the picture's edge there, so its blocks differ from run to run.
                if (driver.width % 4 == 0 && driver.height % 4 == 0) {
                    EXPECT_EQ (loaded, driver) << "level " << level;
                }
                EXPECT_EQ (loaded.format, driver.format) << "level " << level;
                EXPECT_EQ (loaded.width, driver.width) << "level " << level;
                EXPECT_EQ (loaded.height, driver.height) << "level " << level;
                EXPECT_EQ (loaded.blocks.size (), driver.blocks.size ()) << "level " << level;
                ++levels;
                if (driver.width == 1 && driver.height == 1)
                    break;
                continue;
            }
            const Texture driver = ReadTexture (textures[0], level, GL_RGBA, 4);
            const Texture built = ReadTexture (textures[1], level, GL_RGBA, 4);
            ASSERT_EQ (built.width, driver.width) << "level " << level;
            ASSERT_EQ (built.height, driver.height) << "level " << level;
            int worst = 0;
            double sum = 0.0;
            for (size_t i = 0; i < driver.pixels.size (); ++i) {
                const int difference = std::abs (int (driver.pixels[i]) - int (built.pixels[i]));
                worst = std::max (worst, difference);
                sum += difference;
            }
            EXPECT_LE (worst, c.tolerance) << "level " << level;
            EXPECT_LE (sum / double (driver.pixels.size ()), c.meanTolerance) << "level " << level;
            ++levels;
            if (driver.width == 1 && driver.height == 1)
                break;
        }
        int expected = 1;
        for (int w = c.width, h = c.height; w > 1 || h > 1; w = std::max (w / 2, 1), h = std::max (h / 2, 1))
            ++expected;
        EXPECT_EQ (levels, expected);
        glDeleteTextures (2, textures);
    }
}

// The rounded mean of each 2 x 2 block; an odd side drops its last texel, a side of one texel
// stays one.
TEST_F (ImageTexture, MipLevelIsTheBoxOfTheLevelAbove)
{
    const uint8_t square[] = {10, 20, 30, 41, 0, 0, 0, 0, 255, 255, 255, 254, 9, 9, 9, 9};  // 4 x 4, one channel
    uint8_t half[4];
    BuildMipLevel (square, 4, 4, 1, half);
    EXPECT_EQ (std::vector<uint8_t> (half, half + 4), (std::vector<uint8_t> {8, 18, 132, 132}));
    const uint8_t odd[] = {4, 8, 100, 12, 16, 100, 100, 100, 100};  // 3 x 3: the last row and column drop
    BuildMipLevel (odd, 3, 3, 1, half);
    EXPECT_EQ (half[0], 10);
    const uint8_t column[] = {1, 2, 3, 5, 7, 11, 13, 17};  // 1 x 4, two channels
    BuildMipLevel (column, 1, 4, 2, half);
    EXPECT_EQ (std::vector<uint8_t> (half, half + 4), (std::vector<uint8_t> {2, 4, 10, 14}));
}

// The window's pixels with the bound texture drawn over all of it, trilinear and repeating, its
// coordinates reaching `repeats` across and down: from magnified texels to its smallest levels.
std::vector<uint8_t> DrawSampled (float repeats)
{
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    GLint viewport[4];
    glGetIntegerv (GL_VIEWPORT, viewport);
    glMatrixMode (GL_PROJECTION);
    glPushMatrix ();
    glLoadIdentity ();
    glMatrixMode (GL_MODELVIEW);
    glPushMatrix ();
    glLoadIdentity ();
    glDisable (GL_DEPTH_TEST);
    glDisable (GL_CULL_FACE);
    glEnable (GL_TEXTURE_2D);
    glTexEnvi (GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    // A trapezoid's coordinates: the level of detail changes across it.
    glBegin (GL_QUADS);
    glTexCoord4f (0, 0, 0, 1);
    glVertex2f (-1, -1);
    glTexCoord4f (repeats, 0, 0, 1);
    glVertex2f (1, -1);
    glTexCoord4f (0.25f * repeats, 0.25f * repeats, 0, 0.25f);
    glVertex2f (1, 1);
    glTexCoord4f (0, 0.25f * repeats, 0, 0.25f);
    glVertex2f (-1, 1);
    glEnd ();
    glDisable (GL_TEXTURE_2D);
    glTexEnvi (GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glPopMatrix ();
    glMatrixMode (GL_PROJECTION);
    glPopMatrix ();
    glMatrixMode (GL_MODELVIEW);
    std::vector<uint8_t> pixels (size_t (viewport[2]) * viewport[3] * 4);
    glPixelStorei (GL_PACK_ALIGNMENT, 1);
    glReadPixels (viewport[0], viewport[1], viewport[2], viewport[3], GL_RGBA, GL_UNSIGNED_BYTE, pixels.data ());
    glPixelStorei (GL_PACK_ALIGNMENT, 4);
    return pixels;
}

// A compressed texture stored again unpacked draws exactly the pixels it drew compressed, at every
// scale, and is no longer compressed; every level is still there. So does one made from the same
// blocks handed over ready-made (as the texture cache hands them back), which the driver reads
// back on another path. Plain textures are left alone.
TEST_F (ImageTexture, UnpackedCompressedTextureSamplesTheSameTexels)
{
    struct Case {
        int width, height, bitsPerPixel, textureStorage;
    };
    const Case cases[] = {{64, 64, 24, 2}, {64, 32, 32, 2}, {16, 128, 24, 2}, {32, 32, 24, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE (std::to_string (c.width) + " x " + std::to_string (c.height) + ", " +
                      std::to_string (c.bitsPerPixel) + " bits, storage " + std::to_string (c.textureStorage));
        const int channels = c.bitsPerPixel / 8;
        const RasterImage picture = MakeRasterImage (c.width, c.height, channels, [&] (int x, int y, uint8_t* p) {
            for (int k = 0; k < channels; ++k)
                p[k] = uint8_t ((x * (7 + 3 * k) + y * (11 - 2 * k)) % 200 + ((x ^ y) & 5) * 9);
        });
        const ImageUploadFormat upload = ChooseImageUploadFormat (c.bitsPerPixel, kImageBMP, c.textureStorage);
        GLuint texture = 0;
        glGenTextures (1, &texture);
        glBindTexture (GL_TEXTURE_2D, texture);
        MipLevelPixels scratch[2];
        UploadMipmappedTexture (upload, c.width, c.height, picture.pixels.data (), scratch);
        GLint before = 0;
        glGetTexLevelParameteriv (GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &before);
        const float repeats[] = {0.3f, 2.0f, 9.0f, 40.0f};
        std::vector<std::vector<uint8_t>> drawn;
        for (float r : repeats)
            drawn.push_back (DrawSampled (r));

        // The same blocks handed to the driver ready-made, as the texture cache hands them back.
        GLuint handed = 0;
        glGenTextures (1, &handed);
        for (int l = 0; c.textureStorage == 2; ++l) {
            const CompressedLevel level = ReadCompressedLevel (texture, l);
            glBindTexture (GL_TEXTURE_2D, handed);
            glExt.glCompressedTexImage2DARB (GL_TEXTURE_2D, l, GLenum (level.format), level.width, level.height, 0,
                                             GLsizei (level.blocks.size ()), level.blocks.data ());
            if (level.width == 1 && level.height == 1)
                break;
        }
        glBindTexture (GL_TEXTURE_2D, handed);
        if (c.textureStorage == 2) {
            UnpackCompressedTexture (&scratch[0]);
            for (size_t i = 0; i < std::size (repeats); ++i)
                EXPECT_TRUE (DrawSampled (repeats[i]) == drawn[i]) << "handed blocks, drawn " << repeats[i] << " times across";
        }
        glDeleteTextures (1, &handed);
        glBindTexture (GL_TEXTURE_2D, texture);

        UnpackCompressedTexture (&scratch[0]);
        ASSERT_EQ (glGetError (), GLenum (GL_NO_ERROR));
        GLint compressed = 1, format = 0;
        glGetTexLevelParameteriv (GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_ARB, &compressed);
        glGetTexLevelParameteriv (GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
        EXPECT_EQ (compressed, 0);
        EXPECT_EQ (format, c.textureStorage == 2 ? GLint (GL_RGBA8) : before);
        for (size_t i = 0; i < std::size (repeats); ++i)
            EXPECT_TRUE (DrawSampled (repeats[i]) == drawn[i]) << "drawn " << repeats[i] << " times across";
        int levels = 0;
        for (int w = c.width, h = c.height;; w = std::max (w / 2, 1), h = std::max (h / 2, 1)) {
            GLint width = 0, height = 0;
            glGetTexLevelParameteriv (GL_TEXTURE_2D, levels, GL_TEXTURE_WIDTH, &width);
            glGetTexLevelParameteriv (GL_TEXTURE_2D, levels, GL_TEXTURE_HEIGHT, &height);
            EXPECT_EQ (width, w) << "level " << levels;
            EXPECT_EQ (height, h) << "level " << levels;
            ++levels;
            if (w == 1 && h == 1)
                break;
        }
        glDeleteTextures (1, &texture);
    }
}

// On a software rasteriser a compressed picture's levels are unpacked as it is uploaded, and the
// texture cache keeps the unpacked texels: a texture unpacked on the spot from the cache's blocks,
// and one handed back plain on a later start, draw exactly the pixels the compressed one drew.
TEST_F (ImageTexture, TextureHandedBackPlainSamplesAsTheCompressedOne)
{
    char scratchHome[] = "/tmp/quarn-plain-texture-test-XXXXXX";
    ASSERT_NE (mkdtemp (scratchHome), nullptr);
    const char* before = std::getenv ("XDG_CACHE_HOME");
    const std::string oldHome = before != nullptr ? before : "";
    setenv ("XDG_CACHE_HOME", scratchHome, 1);
    struct Case {
        int width, height, bitsPerPixel;
    };
    const Case cases[] = {{64, 64, 24}, {37, 20, 32}, {16, 128, 24}};
    for (const Case& c : cases) {
        SCOPED_TRACE (std::to_string (c.width) + " x " + std::to_string (c.height) + ", " +
                      std::to_string (c.bitsPerPixel) + " bits");
        const int channels = c.bitsPerPixel / 8;
        const RasterImage picture = MakeRasterImage (c.width, c.height, channels, [&] (int x, int y, uint8_t* p) {
            for (int k = 0; k < channels; ++k)
                p[k] = uint8_t ((x * (5 + 3 * k) + y * (13 - 2 * k)) % 210 + ((x ^ y) & 6) * 7);
        });
        const ImageUploadFormat upload = ChooseImageUploadFormat (c.bitsPerPixel, kImageBMP, 2);
        const float repeats[] = {0.3f, 2.0f, 9.0f, 40.0f};
        MipLevelPixels scratch[2];
        // The first start of a hardware driver: compressed, and its blocks kept.
        GLuint textures[3] = {};
        glGenTextures (3, textures);
        glBindTexture (GL_TEXTURE_2D, textures[0]);
        UploadMipmappedTexture (upload, c.width, c.height, picture.pixels.data (), scratch);
        GLint compressed = 0;
        glGetTexLevelParameteriv (GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_ARB, &compressed);
        ASSERT_NE (compressed, 0);
        std::vector<std::vector<uint8_t>> drawn;
        for (float r : repeats)
            drawn.push_back (DrawSampled (r));
        // Then a software rasteriser's starts: the blocks unpacked on the spot, then the texels
        // handed back plain.
        for (int t = 1; t < 3; ++t) {
            SCOPED_TRACE (t == 1 ? "unpacked on the spot" : "handed back plain");
            glBindTexture (GL_TEXTURE_2D, textures[t]);
            UploadMipmappedTexture (upload, c.width, c.height, picture.pixels.data (), scratch, true);
            ASSERT_EQ (glGetError (), GLenum (GL_NO_ERROR));
            GLint format = 0;
            glGetTexLevelParameteriv (GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_ARB, &compressed);
            glGetTexLevelParameteriv (GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
            EXPECT_EQ (compressed, 0);
            EXPECT_EQ (format, GLint (GL_RGBA8));
            for (size_t i = 0; i < std::size (repeats); ++i)
                EXPECT_TRUE (DrawSampled (repeats[i]) == drawn[i]) << "drawn " << repeats[i] << " times across";
        }
        glDeleteTextures (3, textures);
    }
    if (before != nullptr)
        setenv ("XDG_CACHE_HOME", oldHome.c_str (), 1);
    else
        unsetenv ("XDG_CACHE_HOME");
    std::error_code ignored;
    std::filesystem::remove_all (scratchHome, ignored);
}

TEST_F (ImageTexture, TextureFormatSettingPicksTheInternalFormat)
{
    const std::vector<ArchiveEntryData> files = {{"g.bmp", WriteBMP (Quadrants (3), 8)},
                                                 {"c.bmp", WriteBMP (Quadrants (3), 24)},
                                                 {"a.tga", WriteTGA (Quadrants (4), 32, false)}};
    struct Case {
        const char* name;
        int textureStorage;
        GLint internalFormat;             // 0: any compressed format
    };
    const Case cases[] = {
        {"g.bmp", 1, GL_LUMINANCE8}, {"c.bmp", 1, GL_RGB5}, {"a.tga", 1, GL_RGBA4},
        {"g.bmp", 2, GL_LUMINANCE8}, {"c.bmp", 2, 0}, {"a.tga", 2, 0},
        {"c.bmp", 7, GL_RGB},  // any other value gives the plain formats
    };
    for (const Case& c : cases) {
        SCOPED_TRACE (std::string (c.name) + " storage " + std::to_string (c.textureStorage));
        const QuarnSimpleImage image = Load (files, c.name, c.textureStorage);
        GLint compressed = 0;
        glBindTexture (GL_TEXTURE_2D, image.textures[0]);
        glGetTexLevelParameteriv (GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_ARB, &compressed);
        EXPECT_EQ (compressed != 0, c.internalFormat == 0);
        if (c.internalFormat != 0) {
            EXPECT_EQ (InternalFormat (image.textures[0]), c.internalFormat);
        }
    }
}

TEST_F (ImageTexture, SequenceLoadsOneTexturePerFrameNumberedFromZero)
{
    // Frames 5 to 8 of a two-digit sequence: files 00, 01 and 02, each a flat grey.
    std::vector<RasterImage> frames;
    for (int i = 0; i < 3; ++i)
        frames.push_back (MakeRasterImage (2, 2, 1, [i] (int, int, uint8_t* p) { p[0] = uint8_t (50 * (i + 1)); }));
    const auto files = WriteImageSequence (frames, "Demo/seq", 2, ".bmp", [] (const RasterImage& f) { return WriteBMP (f, 8); });
    const QuarnSimpleImage image = Load (files, "Demo/seq", 0, 2, 5, 8, ".bmp");
    for (int i = 0; i < 3; ++i) {
        const Texture texture = ReadTexture (image.textures[i], 0, GL_LUMINANCE, 1);
        EXPECT_EQ (texture.pixels, std::vector<uint8_t> (4, uint8_t (50 * (i + 1)))) << i;
    }
    EXPECT_NE (image.textures[0], image.textures[2]);
}

// The 16 x 16 stand-in: magenta and black squares of 4 texels, magenta in the corner.
bool IsStandIn (const Texture& texture)
{
    if (texture.width != 16 || texture.height != 16)
        return false;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const uint8_t* p = &texture.pixels[(size_t (y) * 16 + x) * 3];
            const uint8_t on = (x / 4 + y / 4) % 2 == 0 ? 255 : 0;
            if (p[0] != on || p[1] != 0 || p[2] != on)
                return false;
        }
    return true;
}

// A picture that cannot be decoded shows its failure, warns with the file's name and gets the
// stand-in; the frames around it load as usual, and the run goes on.
TEST_F (ImageTexture, UndecodableFrameGetsACheckerAndLoadingGoesOn)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* failure;              // the "Failure" message after the file name
    };
    const std::vector<uint8_t> tga = WriteTGA (Quadrants (3), 24, false);
    const Case cases[] = {
        {"not a picture", {'h', 'e', 'l', 'l', 'o'}, "not a BMP, TGA, JPEG or PNG image"},
        {"cut TGA", std::vector<uint8_t> (tga.begin (), tga.begin () + 40), "TGA reading failed"},
        {"empty", {}, "File Header reading failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE (c.what);
        std::vector<ArchiveEntryData> files = WriteImageSequence (std::vector<RasterImage> (3, Quadrants (3)), "Demo/seq",
                                                                  1, ".tga", [] (const RasterImage& f) { return WriteTGA (f, 24, false); });
        files[1].bytes = c.bytes;
        const int warnings = WarningCount ();
        testing::internal::CaptureStderr ();
        const QuarnSimpleImage image = Load (files, "Demo/seq", 0, 1, 0, 3, ".tga");
        const std::string err = testing::internal::GetCapturedStderr ();
        EXPECT_NE (err.find (std::string ("Failure: Demo/seq1.tga: ") + c.failure), std::string::npos) << err;
        EXPECT_NE (err.find ("warning: Demo/seq1.tga: the picture cannot be decoded; a magenta and black checker stands "
                             "in for it"),
                   std::string::npos)
            << err;
        EXPECT_EQ (WarningCount (), warnings + 1);
        EXPECT_TRUE (IsStandIn (ReadTexture (image.textures[1], 0, GL_RGB, 3)));
        for (const int frame : {0, 2})
            EXPECT_EQ (ReadTexture (image.textures[frame], 0, GL_BGR_EXT, 3).pixels, Decoded ("q.tga", tga)) << frame;
        // The description keeps the sizes of the frames that decoded.
        EXPECT_EQ (image.width, 8);
        EXPECT_EQ (image.bitsPerPixel, 24);
    }

    // A single picture that never decodes: the description takes the stand-in's sizes.
    testing::internal::CaptureStderr ();
    const QuarnSimpleImage single = Load ({{"Demo/bad.bmp", {'B', 'M', 1}}}, "Demo/bad.bmp", 0);
    testing::internal::GetCapturedStderr ();
    EXPECT_TRUE (IsStandIn (ReadTexture (single.textures[0], 0, GL_RGB, 3)));
    EXPECT_EQ (single.width, 16);
    EXPECT_EQ (single.height, 16);
    EXPECT_EQ (single.bitsPerPixel, 24);
}

TEST_F (ImageTexture, AMissingFrameIsNamedAndTheFramesBeforeItAreGivenBack)
{
    // Frames 0 and 1 are stored; the description asks for three.
    const auto files = WriteImageSequence (std::vector<RasterImage> (2, Quadrants (3)), "Demo/seq", 1, ".tga",
                                           [] (const RasterImage& f) { return WriteTGA (f, 24, false); });
    GLint found = 0;
    glGetIntegerv (GL_UNPACK_ALIGNMENT, &found);
    glPixelStorei (GL_UNPACK_ALIGNMENT, 8);
    QuarnError error {};
    const QuarnSimpleImage image = Load (files, "Demo/seq", 0, 1, 0, 3, ".tga", &error);
    EXPECT_STREQ (error.message, "Demo/seq2.tga: the archive holds no such file");
    EXPECT_STREQ (error.caption, "Error");
    EXPECT_EQ (error.exitCode, 1);
    EXPECT_EQ (image.textures, nullptr);
    // The rows' alignment the upload changed is back as it was.
    GLint alignment = 0;
    glGetIntegerv (GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ (alignment, 8);
    glPixelStorei (GL_UNPACK_ALIGNMENT, found);
}

}  // namespace
