// BMP, TGA, JPEG and PNG writers and image-sequence naming for the production generator and the tests.
#include "tools/writers/image_writer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include <jpeglib.h>
#include <png.h>

namespace {

// Turns a RasterImage, whose rows run from the top, into the bytes of a BMP, TGA, JPEG or PNG
// file, builds the names of sequence frames and stores bytes on disk. The BMP and TGA writers lay
// out their little-endian headers by hand with Put16 and Put32 and fetch pixels through PixelBGRA,
// which brings the different channel layouts into one order. The JPEG and PNG writers pass the
// pixels to libjpeg and libpng. Nothing is kept between calls: an encoder returns the whole file
// in memory, and SaveFileBytes is a separate step.
void Put16 (std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back (uint8_t (value));
    out.push_back (uint8_t (value >> 8));
}

// The low half goes first, so the bytes come out in little-endian order: 0x01020304 is stored as
// 04 03 02 01.
void Put32 (std::vector<uint8_t>& out, uint32_t value)
{
    Put16 (out, value & 0xFFFF);
    Put16 (out, value >> 16);
}

// The pixel at (x, y from the top) as blue, green, red, alpha.
void PixelBGRA (const RasterImage& image, int x, int y, uint8_t bgra[4])
{
    // Widening y to size_t first keeps the whole offset out of int arithmetic, which a very large
    // picture would overflow.
    const uint8_t* p = image.pixels.data () + (size_t (y) * image.width + x) * image.channels;
    if (image.channels < 3) {
        bgra[0] = bgra[1] = bgra[2] = p[0];
        bgra[3] = image.channels == 2 ? p[1] : 255;
        return;
    }
    bgra[0] = p[2];
    bgra[1] = p[1];
    bgra[2] = p[0];
    bgra[3] = image.channels == 4 ? p[3] : 255;
}

// Adding 1 before the division rounds the mean to the nearest integer: a sum of 5 gives 2, a sum
// of 4 gives 1, and the largest sum, 765, still gives 255.
uint8_t Grey (const uint8_t bgra[4])
{
    return uint8_t ((bgra[0] + bgra[1] + bgra[2] + 1) / 3);
}

}  // namespace

std::vector<uint8_t> WriteBMP (const RasterImage& image, int bitsPerPixel)
{
    if (bitsPerPixel != 8 && bitsPerPixel != 24 && bitsPerPixel != 32)
        throw std::invalid_argument ("BMP depth must be 8, 24 or 32 bits");
    const uint32_t paletteBytes = bitsPerPixel == 8 ? 256 * 4 : 0;
    const uint32_t rowBytes = uint32_t (image.width) * bitsPerPixel / 8;
    // Rounds the row up to a multiple of 4: five pixels at 24 bits take 15 bytes, so the stride is
    // 16 and one zero byte ends the row.
    const uint32_t stride = (rowBytes + 3) & ~3u;
    // Two headers and the palette precede the pixels, which puts them at byte 54 for 24 and 32
    // bits and at byte 1078 for 8 bits.
    const uint32_t dataOffset = 14 + 40 + paletteBytes;
    const uint32_t imageSize = stride * uint32_t (image.height);

    std::vector<uint8_t> out;
    out.reserve (dataOffset + imageSize);
    out.push_back ('B');
    out.push_back ('M');
    Put32 (out, dataOffset + imageSize);
    Put32 (out, 0);
    Put32 (out, dataOffset);
    Put32 (out, 40);                      // information header
    Put32 (out, uint32_t (image.width));
    Put32 (out, uint32_t (image.height)); // positive: bottom row first
    Put16 (out, 1);
    Put16 (out, uint32_t (bitsPerPixel));
    Put32 (out, 0);                       // uncompressed
    Put32 (out, imageSize);
    Put32 (out, 2835);                    // 72 dpi
    Put32 (out, 2835);
    Put32 (out, bitsPerPixel == 8 ? 256 : 0);
    Put32 (out, 0);
    for (uint32_t i = 0; i < paletteBytes / 4; ++i) {
        out.insert (out.end (), {uint8_t (i), uint8_t (i), uint8_t (i), 0});
    }
    for (int y = image.height - 1; y >= 0; --y) {
        for (int x = 0; x < image.width; ++x) {
            uint8_t bgra[4];
            PixelBGRA (image, x, y, bgra);
            if (bitsPerPixel == 8)
                out.push_back (Grey (bgra));
            else
                out.insert (out.end (), bgra, bgra + bitsPerPixel / 8);
        }
        out.resize (out.size () + (stride - rowBytes), 0);
    }
    return out;
}

std::vector<uint8_t> WriteTGA (const RasterImage& image, int bitsPerPixel, bool rle)
{
    if (bitsPerPixel != 24 && bitsPerPixel != 32)
        throw std::invalid_argument ("TGA depth must be 24 or 32 bits");
    const int pixelBytes = bitsPerPixel / 8;
    std::vector<uint8_t> out = {0, 0, uint8_t (rle ? 10 : 2), 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Put16 (out, uint32_t (image.width));
    Put16 (out, uint32_t (image.height));
    out.push_back (uint8_t (bitsPerPixel));
    out.push_back (uint8_t (bitsPerPixel == 32 ? 8 : 0));  // alpha bits; origin bottom left

    // Pixels in file order: bottom row first, each row left to right.
    std::vector<uint8_t> pixels;
    pixels.reserve (size_t (image.width) * image.height * pixelBytes);
    for (int y = image.height - 1; y >= 0; --y)
        for (int x = 0; x < image.width; ++x) {
            uint8_t bgra[4];
            PixelBGRA (image, x, y, bgra);
            pixels.insert (pixels.end (), bgra, bgra + pixelBytes);
        }
    if (!rle) {
        out.insert (out.end (), pixels.begin (), pixels.end ());
        return out;
    }

    // Packets stay within one row, as most readers expect: a run of 2 or more equal pixels
    // becomes a run packet, anything else a raw packet, each of at most 128 pixels.
    const size_t count = pixels.size () / pixelBytes;
    auto same = [&] (size_t a, size_t b) {
        return std::memcmp (&pixels[a * pixelBytes], &pixels[b * pixelBytes], size_t (pixelBytes)) == 0;
    };
    size_t i = 0;
    while (i < count) {
        // Index of the first pixel of the next row, the limit for both kinds of packet: at width
        // 4, pixel 5 gives (5 / 4 + 1) * 4 = 8.
        const size_t rowEnd = (i / image.width + 1) * image.width;
        size_t run = 1;
        while (i + run < rowEnd && run < 128 && same (i, i + run))
            ++run;
        if (run >= 2) {
            // The high bit marks a run and the low seven bits hold its length less one: 3 equal
            // pixels give 0x82, the maximum of 128 gives 0xFF.
            out.push_back (uint8_t (0x80 | (run - 1)));
            out.insert (out.end (), &pixels[i * pixelBytes], &pixels[(i + 1) * pixelBytes]);
            i += run;
            continue;
        }
        size_t raw = 1;
        // The raw packet stops before a pixel that equals its successor, so that the pair can
        // start a run. In the row A B C C it takes A and B, and the next pass writes C as a run of
        // 2. The first pixel needs no test, because the run search has just ended at 1.
        while (i + raw < rowEnd && raw < 128 && !(i + raw + 1 < rowEnd && same (i + raw, i + raw + 1)))
            ++raw;
        out.push_back (uint8_t (raw - 1));
        out.insert (out.end (), &pixels[i * pixelBytes], &pixels[(i + raw) * pixelBytes]);
        i += raw;
    }
    return out;
}

std::vector<uint8_t> WriteJPEG (const RasterImage& image, int quality)
{
    const bool grey = image.channels < 3;
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error (&error);  // the standard error exit ends the process: inputs are ours
    jpeg_create_compress (&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the output itself; buffer and size are final only after
    // jpeg_finish_compress, and the block must then be freed here.
    jpeg_mem_dest (&info, &buffer, &size);
    info.image_width = JDIMENSION (image.width);
    info.image_height = JDIMENSION (image.height);
    info.input_components = grey ? 1 : 3;
    info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on in_color_space, so it is set before this call; the quality comes
    // after, or the defaults would replace it.
    jpeg_set_defaults (&info);
    jpeg_set_quality (&info, quality, TRUE);
    jpeg_start_compress (&info, TRUE);
    std::vector<uint8_t> row (size_t (image.width) * info.input_components);
    while (info.next_scanline < info.image_height) {
        // jpeg_write_scanlines advances next_scanline, which therefore serves as loop counter and
        // row index. The copy steps by image.channels but takes only input_components samples,
        // which is how alpha drops out.
        const uint8_t* source = image.pixels.data () + size_t (info.next_scanline) * image.width * image.channels;
        for (int x = 0; x < image.width; ++x)
            for (int c = 0; c < info.input_components; ++c)
                row[size_t (x) * info.input_components + c] = source[x * image.channels + c];
        JSAMPROW rows[1] = {row.data ()};
        jpeg_write_scanlines (&info, rows, 1);
    }
    jpeg_finish_compress (&info);
    std::vector<uint8_t> out (buffer, buffer + size);
    jpeg_destroy_compress (&info);
    std::free (buffer);
    return out;
}

std::string ImageSequenceFileName (const std::string& prefix, int digitCount, int frame, const std::string& suffix)
{
    if (digitCount == 0)
        return prefix;
    char number[32];
    // The precision pads with zeros but never shortens the number: with 3 digits, frame 7 becomes
    // 007 and frame 1234 stays 1234.
    std::snprintf (number, sizeof number, "%.*d", digitCount, frame);
    return prefix + number + suffix;
}

bool SaveFileBytes (const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out (path, std::ios::binary);
    // A failed open leaves the stream in a failed state that this write does not clear, so the one
    // test below covers the open too.
    out.write (reinterpret_cast<const char*> (bytes.data ()), std::streamsize (bytes.size ()));
    return bool (out);
}

std::vector<uint8_t> WritePNG (const RasterImage& image)
{
    png_image png;
    // libpng requires the opaque pointer in this structure to be null at the start, which the zero
    // fill ensures.
    std::memset (&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32 (image.width);
    png.height = png_uint_32 (image.height);
    png.format = image.channels == 1 ? PNG_FORMAT_GRAY : image.channels == 3 ? PNG_FORMAT_RGB : PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With no memory given, this call only works out the size needed; the second call fills the
    // buffer. A failure in either yields an empty vector.
    if (png_image_write_to_memory (&png, nullptr, &size, 0, image.pixels.data (), 0, nullptr) == 0)
        return {};
    std::vector<uint8_t> bytes (size);
    if (png_image_write_to_memory (&png, bytes.data (), &size, 0, image.pixels.data (), 0, nullptr) == 0)
        return {};
    bytes.resize (size);
    return bytes;
}
