// Image decoders: format detection by content, BMP, TGA (uncompressed and run-length), JPEG and PNG.
#pragma once

#include <cstdint>
#include <vector>

struct ArchiveFile;
struct QuarnSimpleImage;

// A decoded pixel block: width x height pixels of bitsPerPixel / 8 bytes, rows without padding.
// OpenGL takes the first row as the bottom row of the texture. BMP and TGA pixels keep the file's
// byte order (blue, green, red, alpha); JPEG and PNG pixels are red, green, blue (alpha), or grey.
using ImagePixels = std::vector<uint8_t>;

// Why a decode gave no pixels: the text of the "Failure" message, "NAME: message (detail)", naming
// the file, what is wrong and the byte offset where it was found.
struct ImageFailure {
    char text[768];                       // a 255-byte name, the message and a detail of up to 255
};

// Every decoder reads the file from its current position and either returns a complete block,
// having set the image's width, height and bitsPerPixel, or returns an empty block with the reason
// in failure and the image's sizes as they were. Nothing is read or allocated before the sizes it
// depends on have been checked against the bytes that remain in the file.

// The format code (kImageBMP, kImageTGA, kImageJPEG, kImagePNG) recognised from the first bytes;
// the file is left at its start. A file that is none of the four gives kImageUnknown and the reason.
int DetectImageFormat (ArchiveFile* file, ImageFailure* failure);

// 8, 24 or 32 bits per pixel, uncompressed (or 32-bit with the standard channel masks). Rows are
// handed over bottom row first, without the file's row padding; a top-down file (negative height)
// is turned so that it shows the same way. An 8-bit file's palette indices are the grey values.
ImagePixels DecodeBMP (QuarnSimpleImage* image, ArchiveFile* file, ImageFailure* failure);

// True-colour TGA, 24 or 32 bits, image type 2 or 10; the origin bits are not interpreted.
ImagePixels DecodeTGA (QuarnSimpleImage* image, ArchiveFile* file, ImageFailure* failure);

// The pixels in file order. The file is positioned after the 12-byte header start.
ImagePixels DecodeUncompressedTGA (QuarnSimpleImage* image, ArchiveFile* file, ImageFailure* failure);

// Decoded pixel k is stored at position N - 1 - k, so the file's pixel order is reversed; a run
// that passes the last pixel is an error. The file is positioned after the 12-byte header start.
ImagePixels DecodeRleTGA (QuarnSimpleImage* image, ArchiveFile* file, ImageFailure* failure);

// Grey or colour JPEG; scanline k of the file goes to row height - 1 - k, so the picture is turned
// bottom-up like the other formats. A truncated or damaged file is a failure.
ImagePixels DecodeJPEG (QuarnSimpleImage* image, ArchiveFile* file, ImageFailure* failure);

// True when the bytes from the file's position hold a complete JPEG header (the position is kept);
// otherwise false with the JPEG library's reason in error.
bool HasJpegHeader (ArchiveFile* file, char* error, int errorSize);

// 8-bit grey, grey with alpha, RGB, RGBA or palette PNG (16-bit samples are brought to 8 bits):
// grey stays 8 bits, RGB and a palette without transparency give 24, anything with alpha 32. Row k
// of the file goes to row height - 1 - k, as for JPEG. A truncated or damaged file is a failure.
ImagePixels DecodePNG (QuarnSimpleImage* image, ArchiveFile* file, ImageFailure* failure);

// True when the bytes from the file's position begin with the PNG signature.
bool HasPngSignature (const ArchiveFile* file);

// DetectImageFormat, then the format's decoder; the file is rewound afterwards. format receives
// the format code. An empty block means failure, with the reason in failure.
ImagePixels DecodeImage (QuarnSimpleImage* image, ArchiveFile* file, int* format, ImageFailure* failure);
