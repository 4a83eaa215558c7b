// Textures: the internal-format table, texture upload and the shared texture table.
#include "render/textures.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstring>

#include "assets/image.h"
#include "assets/image_decode.h"
#include "base/archive.h"
#include "base/report.h"
#include "base/status.h"
#include "render/render_state.h"

static_assert (sizeof (GLuint) == sizeof (uint32_t), "texture names are stored as 32-bit values");

ImageUploadFormat ChooseImageUploadFormat (int bitsPerPixel, int format, int textureStorage)
{
    const bool rgbOrder = format == kImageJPEG || format == kImagePNG;
    switch (bitsPerPixel) {
    case 8: return {GL_LUMINANCE8, GL_LUMINANCE};
    case 24: {
        const GLenum internal = textureStorage == 1 ? GL_RGB5 : textureStorage == 2 ? GL_COMPRESSED_RGB_ARB : GL_RGB;
        return {internal, GLenum (rgbOrder ? GL_RGB : GL_BGR_EXT)};
    }
    default: {
        const GLenum internal = textureStorage == 1 ? GL_RGBA4 : textureStorage == 2 ? GL_COMPRESSED_RGBA_ARB : GL_RGBA;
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

}  // namespace

bool LoadImageTextures (QuarnSimpleImage* image, QuarnSettings* settings, QuarnError* error)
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
        ImagePixels pixels = DecodeImage (image, file, &format, &failure);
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
        glTexParameteri (GL_TEXTURE_2D, GL_GENERATE_MIPMAP_SGIS, GL_TRUE);
        glTexImage2D (GL_TEXTURE_2D, 0, GLint (upload.internalFormat), width, height, 0, upload.pixelFormat,
                      GL_UNSIGNED_BYTE, pixels.data ());
    }
    glPixelStorei (GL_UNPACK_ALIGNMENT, unpackAlignment);
    return true;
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

void ReleaseTextureTable (QuarnRenderState* state)
{
    for (int i = 0; i < state->imageCount; ++i)
        ReleaseImageTextures (&state->images[i]);
    state->imageCount = 0;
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
    for (int i = 0; i < state->imageCount; ++i)
        if (SameImageFiles (state->images[i], *description))
            return i;
    if (state->imageCount >= kMaxTextures) {
        Failf (error, 1, "%s: more than %d images; the texture table is full", description->name, kMaxTextures);
        return -1;
    }
    QuarnSimpleImage* entry = &state->images[state->imageCount];
    *entry = *description;
    entry->textures = nullptr;
    if (!LoadImageTextures (entry, settings, error))
        return -1;
    return state->imageCount++;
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
