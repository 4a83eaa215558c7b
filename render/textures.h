// Textures: an image's frames decoded and uploaded one texture per frame, the screen pictures, and the
// shared texture table.
#pragma once

#include <cstdint>
#include <vector>

#include "assets/image.h"

struct QuarnSettings;
struct QuarnRenderState;
struct QuarnError;

// The texture table all scenes share: surfaces refer to its entries by index.
struct QuarnTextureTable {
    QuarnSimpleImage images[kMaxTextures];
    int32_t imageCount;                   // used entries of images
    uint8_t sampledFormOnly;              // 1 where no picture is ever seen (a helper of the warm-up):
                                          // what a software rasteriser would unpack is made in that
                                          // form at once (kTextureStorageSampled)
};

// The textureStorage of the form a software rasteriser samples a driver-compressed texture in:
// RGBA8 levels made from the decoded pixels, nothing compressed, unpacked or cached. The driver
// builds the same code for it as for the unpacked texture; its texels differ by the compression's
// loss, so it is only for pictures nobody sees.
constexpr int kTextureStorageSampled = 3;

// Creates endFrame - firstFrame textures for the image, one per frame file, and fills textures, width,
// height and bitsPerPixel. Each file is found in the archive, recognised by content, decoded and
// uploaded with every mip level (UploadMipmappedTexture), in the internal format that the
// settings' textureStorage picks. Filtering and wrapping are left to the caller; the last frame's
// texture stays bound to GL_TEXTURE_2D. Needs a current GL context. A file that cannot be decoded
// shows its failure in a message box captioned "Failure", warns, and gets a small magenta and
// black checker as its texture; loading goes on. A missing file or a description with no frames
// fails with a message naming the file, and the image keeps no textures. With unpackCompressed
// (for a software rasteriser) compressed frames are unpacked as UploadMipmappedTexture says.
bool LoadImageTextures (QuarnSimpleImage* image, QuarnSettings* settings, QuarnError* error,
                        bool unpackCompressed = false);

// Deletes the image's textures and frees their names; the description stays.
void ReleaseImageTextures (QuarnSimpleImage* image);

// ReleaseImageTextures for every entry of the texture table, which is empty afterwards.
void ReleaseTextureTable (QuarnTextureTable* table);

// Loads image (its name set) as one picture for the screen — the loading picture, an overlay
// clip — : a single frame, clamped at its edges, trilinear, with the settings' anisotropy. Leaves
// no texture bound.
bool LoadScreenPicture (QuarnSimpleImage* image, QuarnSettings* settings, QuarnError* error);

// The index in the state's texture table of an image with this description: an entry already
// loaded from the same files is shared, otherwise the description is copied into the next entry
// and loaded there. On a software rasteriser its compressed frames are unpacked
// (UnpackCompressedTexture) as they are uploaded. More than kMaxTextures images, or an image that cannot be loaded, give
// -1 with the message naming the image.
int FindOrLoadImage (QuarnRenderState* state, const QuarnSimpleImage* description, QuarnSettings* settings,
                     QuarnError* error);

// The bound texture, when its levels are stored compressed: every level read as the driver's
// sampler decodes it (drawn nearest into a plain texture) and stored again as RGBA8 in its place,
// so that sampling it gives the very texels it gave before without decoding them each time. Any
// other texture, or every texture on a driver without framebuffer objects, is left as it is; the
// GL state is left as it was. scratch is working memory.
void UnpackCompressedTexture (std::vector<uint8_t>* scratch);

// The glTexImage2D formats of a decoded block: by depth, by decoder (JPEG blocks are RGB, BMP and
// TGA blocks BGR) and by the textureStorage setting (0 plain, 1 16-bit, 2 driver-compressed,
// kTextureStorageSampled RGBA8).
struct ImageUploadFormat {
    uint32_t internalFormat;
    uint32_t pixelFormat;
};
ImageUploadFormat ChooseImageUploadFormat (int bitsPerPixel, int format, int textureStorage);

// The next mip level of a block of width x height texels of bytesPerTexel bytes, rows packed:
// max (width / 2, 1) x max (height / 2, 1) texels, each the mean of the 2 x 2 texels above it,
// rounded as the driver's own mipmap generation rounds it on even sides (each row's pair, then the
// two rows). An odd side drops its last
// texel (the driver's filter there leans on it by a quarter); a side of one texel stays one.
void BuildMipLevel (const uint8_t* pixels, int width, int height, int bytesPerTexel, uint8_t* half);

// Working memory of UploadMipmappedTexture, kept across the frames of an image.
using MipLevelPixels = std::vector<uint8_t>;

// Uploads pixels (rows packed, in upload's pixel format) as level 0 of the texture bound to
// GL_TEXTURE_2D and every level below it down to 1 x 1, each built from the one above, within one
// step of the driver's own levels. The 16-bit formats build their levels from what the driver
// stored for level 0, as the driver's own generation does. The compressed formats leave their
// levels to the driver, whose chain of decoding and encoding is not reproduced here; the blocks it
// made are kept in the texture cache (base/texture_cache.h) and handed back as they are on later
// starts. With unpackCompressed they are then unpacked (UnpackCompressedTexture), and the cache
// keeps the unpacked texels as well: a later start uploads those plain, neither handing the driver
// blocks nor unpacking them again.
void UploadMipmappedTexture (const ImageUploadFormat& upload, int width, int height, const uint8_t* pixels,
                             MipLevelPixels scratch[2], bool unpackCompressed = false);
