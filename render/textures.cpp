// Textures: the internal-format table, texture upload and the shared texture table.
#include "render/textures.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "assets/image.h"
#include "assets/image_decode.h"
#include "base/archive.h"
#include "base/gl_extensions.h"
#include "base/loading.h"
#include "base/report.h"
#include "base/status.h"
#include "base/texture_cache.h"
#include "platform/platform.h"
#include "render/gl_state.h"
#include "render/render_state.h"

static_assert (sizeof (GLuint) == sizeof (uint32_t), "texture names are stored as 32-bit values");

ImageUploadFormat ChooseImageUploadFormat (int bitsPerPixel, int format, int textureStorage)
{
    const bool rgbOrder = format == kImageJPEG || format == kImagePNG;
    switch (bitsPerPixel) {
    case 8: return {GL_LUMINANCE8, GL_LUMINANCE};
    case 24: {
        if (textureStorage == kTextureStorageSampled)
            return {GL_RGBA8, GLenum (rgbOrder ? GL_RGB : GL_BGR_EXT)};
        const GLenum internal = textureStorage == 1 ? GL_RGB5 : textureStorage == 2 ? GL_COMPRESSED_RGB_ARB : GL_RGB;
        return {internal, GLenum (rgbOrder ? GL_RGB : GL_BGR_EXT)};
    }
    default: {
        const GLenum internal = textureStorage == 1                        ? GL_RGBA4
                                : textureStorage == 2                      ? GL_COMPRESSED_RGBA_ARB
                                : textureStorage == kTextureStorageSampled ? GL_RGBA8
                                                                           : GL_RGBA;
        return {internal, GLenum (rgbOrder ? GL_RGBA : GL_BGRA_EXT)};
    }
    }
}

namespace {

// The stand-in of a frame that cannot be decoded: magenta and black squares of 4 texels, loud
// enough on screen to be found, small enough to cost nothing. Both colours read the same in blue,
// green, red order, so the block uploads like a BMP's.
constexpr int kStandInSide = 16;
constexpr int kStandInSquare = 4;

ImagePixels StandInPixels ()
{
    ImagePixels pixels (size_t (kStandInSide) * kStandInSide * 3);
    for (int y = 0; y < kStandInSide; ++y)
        for (int x = 0; x < kStandInSide; ++x) {
            uint8_t* p = &pixels[(size_t (y) * kStandInSide + x) * 3];
            const bool magenta = (x / kStandInSquare + y / kStandInSquare) % 2 == 0;
            p[0] = p[2] = magenta ? 255 : 0;
            p[1] = 0;
        }
    return pixels;
}

// The pixel format's bytes per texel of a decoded block.
int BytesPerTexel (uint32_t pixelFormat)
{
    switch (pixelFormat) {
    case GL_LUMINANCE: return 1;
    case GL_RGB:
    case GL_BGR_EXT: return 3;
    default: return 4;
    }
}

// The 16-bit formats do not keep 8 bits in every channel: their levels are built from what the
// driver stored for level 0, as its own mipmap generation builds them.
bool SixteenBitFormat (uint32_t internalFormat)
{
    return internalFormat == GL_RGB5 || internalFormat == GL_RGBA4;
}

// The compressed formats: the driver encodes every level itself, and its levels come out of its
// own chain of decoding and encoding, which a chain built here does not reproduce closely enough
// to keep the pictures. The driver makes them.
bool CompressedFormat (uint32_t internalFormat)
{
    return internalFormat == GL_COMPRESSED_RGB_ARB || internalFormat == GL_COMPRESSED_RGBA_ARB;
}

// Every level below 0 from the one above it. `level` holds level 0 on entry; `next` is scratch.
void UploadLowerLevels (const ImageUploadFormat& upload, int width, int height, int bytesPerTexel,
                        MipLevelPixels* level, MipLevelPixels* next)
{
    for (int l = 1; width > 1 || height > 1; ++l) {
        const int nextWidth = width > 1 ? width / 2 : 1;
        const int nextHeight = height > 1 ? height / 2 : 1;
        next->resize (size_t (nextWidth) * nextHeight * bytesPerTexel);
        BuildMipLevel (level->data (), width, height, bytesPerTexel, next->data ());
        glTexImage2D (GL_TEXTURE_2D, l, GLint (upload.internalFormat), nextWidth, nextHeight, 0, upload.pixelFormat,
                      GL_UNSIGNED_BYTE, next->data ());
        level->swap (*next);
        width = nextWidth;
        height = nextHeight;
    }
}

bool UnpackBoundTexture (MipLevelPixels* scratch, QuarnCompressedTexture* plain);

// The levels of a texture handed back from the cache: the driver's blocks, or the plain texels its
// sampler decoded from them. True when every level went in. Errors left from before are not this
// upload's.
bool UploadCachedLevels (const QuarnCompressedTexture& texture)
{
    while (glGetError () != GL_NO_ERROR) {
    }
    for (int l = 0; l < texture.levelCount; ++l) {
        const QuarnCompressedLevel& level = texture.levels[l];
        if (level.internalFormat == kPlainRgba8)
            glTexImage2D (GL_TEXTURE_2D, l, GL_RGBA8, level.width, level.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                          level.data);
        else
            glExt.glCompressedTexImage2DARB (GL_TEXTURE_2D, l, level.internalFormat, level.width, level.height, 0,
                                             GLsizei (level.bytes), level.data);
    }
    return glGetError () == GL_NO_ERROR;
}

// Every level of the bound texture as the driver compressed it, read into *store. False when the
// driver did not store a whole DXT chain (then nothing is cached).
bool ReadBackCompressedLevels (int width, int height, std::vector<uint8_t>* store, QuarnCompressedTexture* texture)
{
    *texture = {};
    size_t offsets[kMaxTextureLevels] = {};
    store->clear ();
    for (int l = 0; l < kMaxTextureLevels; ++l) {
        GLint compressed = 0, format = 0, levelWidth = 0, levelHeight = 0, bytes = 0;
        glGetTexLevelParameteriv (GL_TEXTURE_2D, l, GL_TEXTURE_COMPRESSED_ARB, &compressed);
        glGetTexLevelParameteriv (GL_TEXTURE_2D, l, GL_TEXTURE_INTERNAL_FORMAT, &format);
        glGetTexLevelParameteriv (GL_TEXTURE_2D, l, GL_TEXTURE_WIDTH, &levelWidth);
        glGetTexLevelParameteriv (GL_TEXTURE_2D, l, GL_TEXTURE_HEIGHT, &levelHeight);
        glGetTexLevelParameteriv (GL_TEXTURE_2D, l, GL_TEXTURE_COMPRESSED_IMAGE_SIZE_ARB, &bytes);
        if (compressed == 0 || bytes <= 0 ||
            size_t (bytes) != CompressedLevelBytes (uint32_t (format), levelWidth, levelHeight))
            return false;
        offsets[l] = store->size ();
        store->resize (store->size () + size_t (bytes));
        glExt.glGetCompressedTexImageARB (GL_TEXTURE_2D, l, store->data () + offsets[l]);
        texture->levels[l] = {uint32_t (format), levelWidth, levelHeight, uint32_t (bytes), nullptr};
        texture->levelCount = l + 1;
        if (levelWidth == 1 && levelHeight == 1)
            break;
    }
    for (int l = 0; l < texture->levelCount; ++l)
        texture->levels[l].data = store->data () + offsets[l];
    return WholeCompressedChain (*texture, width, height);
}

// A compressed upload: the driver's levels from the cache when it has them; otherwise the driver
// compresses level 0 and generates the levels below, and its blocks are kept for the next start.
// With `unpack` (a software rasteriser) the levels are then unpacked (UnpackCompressedTexture), and
// the texels kept too: a later start finds them and uploads them plain, with no blocks at all.
void UploadCompressedTexture (const ImageUploadFormat& upload, int width, int height, const uint8_t* pixels,
                              bool unpack, MipLevelPixels* store, MipLevelPixels* texels)
{
    char folder[kCachePathLength];
    const bool cached = glExt.glCompressedTexImage2DARB != nullptr && glExt.glGetCompressedTexImageARB != nullptr &&
                        TextureCacheFolder (folder);
    QuarnCacheKey key {}, plainKey {};
    QuarnCompressedTexture texture {};
    bool uploaded = false;
    if (cached) {
        QuarnTextureSource source = {width,
                                     height,
                                     upload.internalFormat,
                                     upload.pixelFormat,
                                     pixels,
                                     size_t (width) * height * BytesPerTexel (upload.pixelFormat),
                                     reinterpret_cast<const char*> (glGetString (GL_VENDOR)),
                                     reinterpret_cast<const char*> (glGetString (GL_RENDERER)),
                                     reinterpret_cast<const char*> (glGetString (GL_VERSION)),
                                     kPlainTexels};
        if (unpack) {
            plainKey = TextureCacheKey (source);
            if (ReadTextureCacheEntry (folder, plainKey, width, height, texels, &texture, kPlainTexels) &&
                UploadCachedLevels (texture))
                return;
        }
        source.kind = kDriverBlocks;
        key = TextureCacheKey (source);
        uploaded = ReadTextureCacheEntry (folder, key, width, height, store, &texture) && UploadCachedLevels (texture);
    }
    if (!uploaded) {
        glTexParameteri (GL_TEXTURE_2D, GL_GENERATE_MIPMAP_SGIS, GL_TRUE);
        glTexImage2D (GL_TEXTURE_2D, 0, GLint (upload.internalFormat), width, height, 0, upload.pixelFormat,
                      GL_UNSIGNED_BYTE, pixels);
        glTexParameteri (GL_TEXTURE_2D, GL_GENERATE_MIPMAP_SGIS, GL_FALSE);
        if (cached && ReadBackCompressedLevels (width, height, store, &texture))
            WriteTextureCacheEntry (folder, key, texture);
    }
    if (unpack && UnpackBoundTexture (texels, &texture) && cached)
        WriteTextureCacheEntry (folder, plainKey, texture, kPlainTexels);
}

}  // namespace

void BuildMipLevel (const uint8_t* pixels, int width, int height, int bytesPerTexel, uint8_t* half)
{
    const int halfWidth = width > 1 ? width / 2 : 1;
    const int halfHeight = height > 1 ? height / 2 : 1;
    // A side of one texel is not halved: its texel counts twice. An odd side drops its last texel.
    // Each pair is averaged and rounded, then the two pairs, as the driver's linear filter does.
    const size_t across = width > 1 ? size_t (bytesPerTexel) : 0;
    const size_t down = height > 1 ? size_t (width) * bytesPerTexel : 0;
    const size_t stepX = width > 1 ? 2 : 1;
    const size_t stepY = height > 1 ? 2 : 1;
    for (int y = 0; y < halfHeight; ++y) {
        const uint8_t* row = pixels + size_t (y) * stepY * size_t (width) * bytesPerTexel;
        uint8_t* out = half + size_t (y) * halfWidth * bytesPerTexel;
        for (int x = 0; x < halfWidth; ++x) {
            const uint8_t* a = row + size_t (x) * stepX * bytesPerTexel;
            for (int c = 0; c < bytesPerTexel; ++c)
                out[c] = uint8_t ((((a[c] + a[c + across] + 1) >> 1) + ((a[c + down] + a[c + down + across] + 1) >> 1) + 1) >> 1);
            out += bytesPerTexel;
        }
    }
}

void UploadMipmappedTexture (const ImageUploadFormat& upload, int width, int height, const uint8_t* pixels,
                             MipLevelPixels* scratch, bool unpackCompressed)
{
    const int bytesPerTexel = BytesPerTexel (upload.pixelFormat);
    if (CompressedFormat (upload.internalFormat)) {
        UploadCompressedTexture (upload, width, height, pixels, unpackCompressed, &scratch[0], &scratch[1]);
        return;
    }
    glTexImage2D (GL_TEXTURE_2D, 0, GLint (upload.internalFormat), width, height, 0, upload.pixelFormat,
                  GL_UNSIGNED_BYTE, pixels);
    MipLevelPixels& level = scratch[0];
    level.resize (size_t (width) * height * bytesPerTexel);
    if (SixteenBitFormat (upload.internalFormat)) {
        GLint packAlignment = 4;
        glGetIntegerv (GL_PACK_ALIGNMENT, &packAlignment);
        glPixelStorei (GL_PACK_ALIGNMENT, 1);
        glGetTexImage (GL_TEXTURE_2D, 0, upload.pixelFormat, GL_UNSIGNED_BYTE, level.data ());
        glPixelStorei (GL_PACK_ALIGNMENT, packAlignment);
    } else {
        std::memcpy (level.data (), pixels, level.size ());
    }
    UploadLowerLevels (upload, width, height, bytesPerTexel, &level, &scratch[1]);
}

bool LoadImageTextures (QuarnSimpleImage* image, QuarnSettings* settings, QuarnError* error, bool unpackCompressed)
{
    const int frames = image->endFrame - image->firstFrame;
    if (frames < 1 || frames > kMaxImageFrames)
        return Failf (error, 1, "%s: image of %d frames (first frame %d, end frame %d); 1 to %d expected", image->name,
                      frames, image->firstFrame, image->endFrame, kMaxImageFrames);
    if (image->digitCount < 0 || image->digitCount > 3)
        return Failf (error, 1, "%s: image sequence with %d digits; 0 to 3 expected", image->name, image->digitCount);

    image->textures = new uint32_t[size_t (frames)] ();
    glGenTextures (frames, image->textures);

    // Decoded rows carry no padding.
    GLint unpackAlignment = 4;
    glGetIntegerv (GL_UNPACK_ALIGNMENT, &unpackAlignment);
    glPixelStorei (GL_UNPACK_ALIGNMENT, 1);
    MipLevelPixels scratch[2];
    for (int i = 0; i < frames; ++i) {
        char fileName[kMaxArchiveName + 1];
        if (!ImageFrameFileName (image, i, fileName, sizeof fileName)) {
            glPixelStorei (GL_UNPACK_ALIGNMENT, unpackAlignment);
            ReleaseImageTextures (image);
            return Failf (error, 1, "%s: the file name of frame %d is longer than %d bytes", image->name, i,
                          kMaxArchiveName);
        }
        ArchiveFile* file = nullptr;
        if (!FileOpenChecked (fileName, &file, error)) {
            glPixelStorei (GL_UNPACK_ALIGNMENT, unpackAlignment);
            ReleaseImageTextures (image);
            return false;
        }
        int format = kImageUnknown;
        ImageFailure failure {};
        BeginLoadPhase (kLoadDecode);
        ImagePixels pixels = DecodeImage (image, file, &format, &failure);
        EndLoadPhase ();
        int width = image->width, height = image->height, bitsPerPixel = image->bitsPerPixel;
        if (pixels.empty ()) {
            // One bad picture does not stop the film: the failure is shown, the frame gets the
            // stand-in, and the description keeps the sizes of the frames that did decode.
            ShowMessage ("Failure", "%s", failure.text);
            Warning ("%s: the picture cannot be decoded; a magenta and black checker stands in for it", fileName);
            pixels = StandInPixels ();
            format = kImageBMP;
            width = height = kStandInSide;
            bitsPerPixel = 24;
            if (image->width == 0) {
                image->width = width;
                image->height = height;
                image->bitsPerPixel = bitsPerPixel;
            }
        }

        const ImageUploadFormat upload = ChooseImageUploadFormat (bitsPerPixel, format, settings->textureStorage);
        glBindTexture (GL_TEXTURE_2D, image->textures[i]);
        BeginLoadPhase (kLoadUpload);
        UploadMipmappedTexture (upload, width, height, pixels.data (), scratch, unpackCompressed);
        EndLoadPhase ();
    }
    glPixelStorei (GL_UNPACK_ALIGNMENT, unpackAlignment);
    return true;
}

namespace {

// The levels of the bound texture as its sampler reads them, RGBA texels into `texels` at the
// offsets: each level alone, nearest, drawn texel for texel into its own strip of one plain texture,
// the levels side by side, and read back. The driver's own read-back of a compressed level may
// decode it on another path than its sampler, a step off here and there. False when the driver
// cannot draw into a texture.
bool ReadSampledLevels (int levels, const GLint (*sizes)[2], const size_t* offsets, uint8_t* texels)
{
    GLint across = 0;
    for (int l = 0; l < levels; ++l)
        across += sizes[l][0];
    GLint source = 0;
    glGetIntegerv (GL_TEXTURE_BINDING_2D, &source);
    GLuint plain = 0;
    glGenTextures (1, &plain);
    glBindTexture (GL_TEXTURE_2D, plain);
    glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA8, across, sizes[0][1], 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture (GL_TEXTURE_2D, GLuint (source));
    const uint32_t framebuffer = PlatformCreateFramebuffer (plain, 0);
    if (framebuffer == 0) {
        glDeleteTextures (1, &plain);
        return false;
    }
    GLint drawing = 0;
    glGetIntegerv (GL_FRAMEBUFFER_BINDING, &drawing);
    PlatformBindFramebuffer (framebuffer);
    for (int l = 0, x = 0; l < levels; x += sizes[l][0], ++l) {
        glViewport (x, 0, sizes[l][0], sizes[l][1]);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, l);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, l);
        DrawTexturedQuad ({{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}},
                          {{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}});
    }
    for (int l = 0, x = 0; l < levels; x += sizes[l][0], ++l)
        glReadPixels (x, 0, sizes[l][0], sizes[l][1], GL_RGBA, GL_UNSIGNED_BYTE, texels + offsets[l]);
    PlatformBindFramebuffer (uint32_t (drawing));
    PlatformDeleteFramebuffer (framebuffer);
    glDeleteTextures (1, &plain);
    return true;
}

// UnpackCompressedTexture; true when the texture was unpacked, and then *plain holds its levels,
// pointing into *scratch.
bool UnpackBoundTexture (MipLevelPixels* scratch, QuarnCompressedTexture* plain)
{
    GLint compressed = 0;
    glGetTexLevelParameteriv (GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_ARB, &compressed);
    if (compressed == 0 || !PlatformHasFramebuffers ())
        return false;
    GLint sizes[kMaxTextureLevels][2] = {};
    size_t offsets[kMaxTextureLevels + 1] = {};
    int levels = 0;
    while (levels < kMaxTextureLevels) {
        GLint& width = sizes[levels][0];
        GLint& height = sizes[levels][1];
        glGetTexLevelParameteriv (GL_TEXTURE_2D, levels, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv (GL_TEXTURE_2D, levels, GL_TEXTURE_HEIGHT, &height);
        glGetTexLevelParameteriv (GL_TEXTURE_2D, levels, GL_TEXTURE_COMPRESSED_ARB, &compressed);
        if (width <= 0 || height <= 0 || compressed == 0)
            break;
        offsets[levels + 1] = offsets[levels] + size_t (width) * size_t (height) * 4;
        ++levels;
        if (width == 1 && height == 1)
            break;
    }
    scratch->resize (offsets[levels]);

    // The texels go through the fixed pipeline unchanged: unit 0 replaces the colour with them,
    // and nothing after it (programs, fog, blending, tests, masks) touches them.
    GLint unit = GL_TEXTURE0_ARB, filters[2] = {}, packAlignment = 4, unpackAlignment = 4;
    glGetIntegerv (GL_ACTIVE_TEXTURE_ARB, &unit);
    glGetIntegerv (GL_PACK_ALIGNMENT, &packAlignment);
    glGetIntegerv (GL_UNPACK_ALIGNMENT, &unpackAlignment);
    GLint texture = 0;
    glGetIntegerv (GL_TEXTURE_BINDING_2D, &texture);
    QuarnOverlay overlay {};
    BeginOverlay (&overlay, kCentredSquare, GL_ALL_ATTRIB_BITS, 0);
    GLint units = 1;
    glGetIntegerv (GL_MAX_TEXTURE_UNITS_ARB, &units);
    for (int u = units - 1; u >= 0; --u) {
        glExt.glActiveTextureARB (GL_TEXTURE0_ARB + u);
        glDisable (GL_TEXTURE_1D);
        glDisable (GL_TEXTURE_2D);
        glDisable (GL_TEXTURE_3D);
        glDisable (GL_TEXTURE_CUBE_MAP_ARB);
        glDisable (GL_TEXTURE_GEN_S);
        glDisable (GL_TEXTURE_GEN_T);
        glDisable (GL_TEXTURE_GEN_R);
        glDisable (GL_TEXTURE_GEN_Q);
    }
    glMatrixMode (GL_TEXTURE);
    glPushMatrix ();
    glLoadIdentity ();
    glMatrixMode (GL_MODELVIEW);
    glBindTexture (GL_TEXTURE_2D, GLuint (texture));
    glEnable (GL_TEXTURE_2D);
    glTexEnvi (GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    for (const GLenum off : {GL_VERTEX_PROGRAM_ARB, GL_FRAGMENT_PROGRAM_ARB, GL_FOG, GL_LIGHTING, GL_BLEND,
                             GL_ALPHA_TEST, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_SCISSOR_TEST, GL_CULL_FACE, GL_DITHER,
                             GL_COLOR_LOGIC_OP, GL_COLOR_SUM_EXT, GL_MULTISAMPLE_ARB})
        glDisable (off);
    glColorMask (GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glPolygonMode (GL_FRONT_AND_BACK, GL_FILL);
    glPixelStorei (GL_PACK_ALIGNMENT, 1);
    glPixelStorei (GL_UNPACK_ALIGNMENT, 1);
    glGetTexParameteriv (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filters[0]);
    glGetTexParameteriv (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filters[1]);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    const bool read = levels > 0 && ReadSampledLevels (levels, sizes, offsets, scratch->data ());
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 1000);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filters[0]);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filters[1]);
    // Every level is read before any is stored again: once one level has another format, the
    // others are no longer sampled as they were.
    for (int l = 0; l < levels && read; ++l)
        glTexImage2D (GL_TEXTURE_2D, l, GL_RGBA8, sizes[l][0], sizes[l][1], 0, GL_RGBA, GL_UNSIGNED_BYTE,
                      scratch->data () + offsets[l]);
    glPixelStorei (GL_PACK_ALIGNMENT, packAlignment);
    glPixelStorei (GL_UNPACK_ALIGNMENT, unpackAlignment);
    glMatrixMode (GL_TEXTURE);
    glPopMatrix ();
    EndOverlay (overlay);
    glExt.glActiveTextureARB (GLenum (unit));
    glBindTexture (GL_TEXTURE_2D, GLuint (texture));
    if (!read)
        return false;
    *plain = {};
    plain->levelCount = levels;
    for (int l = 0; l < levels; ++l)
        plain->levels[l] = {kPlainRgba8, sizes[l][0], sizes[l][1], uint32_t (offsets[l + 1] - offsets[l]),
                            scratch->data () + offsets[l]};
    return true;
}

}  // namespace

void UnpackCompressedTexture (MipLevelPixels* scratch)
{
    QuarnCompressedTexture plain;
    UnpackBoundTexture (scratch, &plain);
}

void ReleaseImageTextures (QuarnSimpleImage* image)
{
    if (image->textures == nullptr)
        return;
    const int frames = image->endFrame - image->firstFrame;
    for (int f = 0; f < frames; ++f)
        if (image->textures[f] != 0)
            glDeleteTextures (1, &image->textures[f]);
    delete[] image->textures;
    image->textures = nullptr;
}

void ReleaseTextureTable (QuarnTextureTable* table)
{
    for (int i = 0; i < table->imageCount; ++i)
        ReleaseImageTextures (&table->images[i]);
    table->imageCount = 0;
}

namespace {

// Two descriptions that name the same files.
bool SameImageFiles (const QuarnSimpleImage& a, const QuarnSimpleImage& b)
{
    return std::strcmp (a.name, b.name) == 0 && a.digitCount == b.digitCount &&
           (a.digitCount == 0 || std::strcmp (a.suffix, b.suffix) == 0) &&
           a.endFrame - a.firstFrame == b.endFrame - b.firstFrame;
}

}  // namespace

int FindOrLoadImage (QuarnRenderState* state, const QuarnSimpleImage* description, QuarnSettings* settings,
                     QuarnError* error)
{
    QuarnTextureTable* table = &state->textures;
    for (int i = 0; i < table->imageCount; ++i)
        if (SameImageFiles (table->images[i], *description))
            return i;
    if (table->imageCount >= kMaxTextures) {
        Failf (error, 1, "%s: more than %d images; the texture table is full", description->name, kMaxTextures);
        return -1;
    }
    QuarnSimpleImage* entry = &table->images[table->imageCount];
    *entry = *description;
    entry->textures = nullptr;
    // A software rasteriser decodes a compressed block again for every texel it samples; the same
    // texels stored plain are sampled several times faster.
    const bool unpack = state->capabilities != nullptr && IsSoftwareRenderer (state->capabilities->renderer);
    QuarnSettings chosen = *settings;
    if (unpack && table->sampledFormOnly != 0 && chosen.textureStorage == 2)
        chosen.textureStorage = kTextureStorageSampled;
    if (!LoadImageTextures (entry, &chosen, error, unpack))
        return -1;
    return table->imageCount++;
}

bool LoadScreenPicture (QuarnSimpleImage* image, QuarnSettings* settings, QuarnError* error)
{
    image->firstFrame = 0;
    image->endFrame = 1;
    image->digitCount = 0;
    if (!LoadImageTextures (image, settings, error))
        return false;
    glBindTexture (GL_TEXTURE_2D, image->textures[0]);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    if (settings->anisotropy != 0)
        glTexParameterf (GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, float (settings->anisotropy));
    glBindTexture (GL_TEXTURE_2D, 0);
    return true;
}
