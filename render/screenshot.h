// Screenshots: the current colour buffer read back and written as a PNG or JPEG file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The picture formats an output's extension picks.
enum QuarnPictureFormat {
    kPictureUnknown,
    kPicturePNG,                          // ".png"
    kPictureJPEG,                         // ".jpg", ".jpeg"
};

// The format named by the file's extension, in any letter case; kPictureUnknown for any other.
QuarnPictureFormat PictureFormatOf (const char* path);

// Reads width x height pixels from (x, y) of the current read buffer as RGBA, top row first.
// pixels holds 4 x width x height bytes.
void ReadFramePixels (int x, int y, int width, int height, uint8_t* pixels);

// Encodes width x height RGBA pixels, bottom row first as glReadPixels gives them, as an 8-bit
// RGB picture (alpha dropped: it holds the glow intensity, not coverage) into bytes, whose memory
// is kept for the next picture. False when the encoder fails.
bool EncodePicture (QuarnPictureFormat format, const uint8_t* rgba, int width, int height, std::vector<uint8_t>* bytes);

// Writes the pixels as a picture of the format path's extension names, as a new file renamed onto
// path when whole (base/output_file.h): never through a link, over an existing file only when
// replace is set. False, with the reason on stderr, when the file cannot be written; the old file
// is then left as it was. scratch holds the encoded bytes (nullptr: a buffer of the call's own).
bool SavePixelsPicture (const char* path, const uint8_t* rgba, int width, int height, bool replace,
                        std::vector<uint8_t>* scratch);

// The region of the current read buffer, written as SavePixelsPicture writes.
bool SaveFramePicture (const char* path, int x, int y, int width, int height, bool replace);

// The same as a PNG whatever the name, replacing an earlier file: the tests' and tools' pictures.
bool SavePixelsPNG (const char* path, const uint8_t* rgba, int width, int height);
bool SaveFramePNG (const char* path, int x, int y, int width, int height);
