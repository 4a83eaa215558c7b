// Screenshots: the current colour buffer read back and written as a PNG or JPEG file.
#include "render/screenshot.h"

#include <GL/gl.h>
#include <strings.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// jpeglib.h needs FILE declared before it.
#include <jpeglib.h>
#include <png.h>

#include "base/output_file.h"

namespace {

// Pixels travel as tightly packed RGBA bytes, bottom row first, from ReadRegion to one of the two
// encoders, which drops the fourth byte, turns the rows over and fills a byte vector. The file is
// written from that vector once encoding has succeeded, so a failing encoder never reaches
// WriteOutputFile. The saving functions report failures on stderr and return false.
// ReadFramePixels stands apart: it hands out rows top-down, the reverse of what the encoders take.
constexpr int kJpegQuality = 95;

// libpng's write callback: the io pointer is the vector given to png_set_write_fn, and each piece
// is added at its end.
void AppendBytes (png_structp png, png_bytep data, png_size_t length)
{
    auto* bytes = static_cast<std::vector<uint8_t>*> (png_get_io_ptr (png));
    bytes->insert (bytes->end (), data, data + length);
}

// Passed because a null flush callback makes libpng use its own, which treats the io pointer as a
// FILE.
void NoFlush (png_structp) {}

bool EncodePNG (const uint8_t* rgba, int width, int height, std::vector<uint8_t>* bytes)
{
    png_structp png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct (png) : nullptr;
    // libpng reports errors by jumping back to this setjmp, so one exit serves both a failed
    // creation and a failure in mid-picture. The null test comes first because png_jmpbuf needs a
    // valid png.
    if (info == nullptr || setjmp (png_jmpbuf (png))) {
        png_destroy_write_struct (&png, &info);
        return false;
    }
    png_set_write_fn (png, bytes, AppendBytes, NoFlush);
    // The fastest deflate: a capture writes a picture a frame, and the files grow by a seventh only.
    png_set_compression_level (png, 1);
    png_set_IHDR (png, info, png_uint_32 (width), png_uint_32 (height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                  PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info (png, info);
    // The rows hold RGBA: libpng drops the fourth byte of every pixel. OpenGL's rows run bottom-up,
    // pictures are stored top-down.
    png_set_filler (png, 0, PNG_FILLER_AFTER);
    const size_t row = size_t (width) * 4;
    for (int r = height - 1; r >= 0; --r)
        png_write_row (png, const_cast<png_bytep> (rgba + size_t (r) * row));
    png_write_end (png, nullptr);
    png_destroy_write_struct (&png, &info);
    return true;
}

// manager must stay the first member: JpegFailed gets a pointer to it and casts that to the whole
// record to reach jump.
struct JpegFailure {
    jpeg_error_mgr manager;
    jmp_buf jump;
};

// Replaces libjpeg's default error_exit, which ends the process. The library expects this function
// not to return, hence the jump back into EncodeJPEG.
void JpegFailed (j_common_ptr info)
{
    longjmp (reinterpret_cast<JpegFailure*> (info->err)->jump, 1);
}

bool EncodeJPEG (const uint8_t* rgba, int width, int height, std::vector<uint8_t>* bytes)
{
    jpeg_compress_struct info {};
    JpegFailure failure {};
    info.err = jpeg_std_error (&failure.manager);
    failure.manager.error_exit = JpegFailed;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Made before setjmp, so a jump back does not skip its destructor.
    std::vector<uint8_t> row (size_t (width) * 3);
    if (setjmp (failure.jump)) {
        jpeg_destroy_compress (&info);
        std::free (buffer);
        return false;
    }
    jpeg_create_compress (&info);
    // With a null buffer libjpeg allocates and enlarges the memory itself; it belongs to the
    // caller, so both exits free it after destroying the compressor.
    jpeg_mem_dest (&info, &buffer, &size);
    info.image_width = JDIMENSION (width);
    info.image_height = JDIMENSION (height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults (&info);
    jpeg_set_quality (&info, kJpegQuality, TRUE);
    jpeg_start_compress (&info, TRUE);
    for (int r = height - 1; r >= 0; --r) {
        const uint8_t* from = rgba + size_t (r) * size_t (width) * 4;
        // Packs RGBA down to the three components declared above: pixel 2 moves from byte 8 of the
        // source row to byte 6 of this one.
        for (int x = 0; x < width; ++x)
            std::memcpy (&row[size_t (x) * 3], from + size_t (x) * 4, 3);
        JSAMPROW rows[1] = {row.data ()};
        jpeg_write_scanlines (&info, rows, 1);
    }
    jpeg_finish_compress (&info);
    // size is final only after jpeg_finish_compress has flushed the remaining output.
    bytes->assign (buffer, buffer + size);
    jpeg_destroy_compress (&info);
    std::free (buffer);
    return true;
}

void ReadRegion (int x, int y, int width, int height, uint8_t* pixels)
{
    GLint alignment = 4;
    glGetIntegerv (GL_PACK_ALIGNMENT, &alignment);
    // Alignment 1 leaves no padding between rows. With 8, for example, a 3-pixel row of 12 bytes
    // would take 16 and overrun a buffer of width x height x 4. The caller's value is put back
    // afterwards.
    glPixelStorei (GL_PACK_ALIGNMENT, 1);
    glReadPixels (x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei (GL_PACK_ALIGNMENT, alignment);
}

// The common end of the saving functions. A caller that writes many pictures can pass scratch,
// which is emptied here but keeps its memory for the next one; with null a local vector is used.
bool SavePixelsAs (QuarnPictureFormat format, const char* path, const uint8_t* rgba, int width, int height,
                   bool replace, std::vector<uint8_t>* scratch)
{
    if (width <= 0 || height <= 0) {
        std::fprintf (stderr, "%s: nothing to write (%d x %d pixels)\n", path, width, height);
        return false;
    }
    std::vector<uint8_t> own;
    std::vector<uint8_t>* bytes = scratch != nullptr ? scratch : &own;
    bytes->clear ();
    if (!EncodePicture (format, rgba, width, height, bytes)) {
        std::fprintf (stderr, "%s: the %s encoder failed\n", path, format == kPictureJPEG ? "JPEG" : "PNG");
        return false;
    }
    char error[kOutputPathLength + 128];
    if (!WriteOutputFile (path, bytes->data (), bytes->size (), replace, error, sizeof error)) {
        std::fprintf (stderr, "%s\n", error);
        return false;
    }
    return true;
}

}  // namespace

// Only a dot after the last slash starts an extension: "shots.d/frame" is unknown, while
// "shots.d/frame.JPG" is a JPEG, as case is ignored.
QuarnPictureFormat PictureFormatOf (const char* path)
{
    const char* dot = std::strrchr (path, '.');
    const char* slash = std::strrchr (path, '/');
    if (dot == nullptr || (slash != nullptr && dot < slash))
        return kPictureUnknown;
    if (strcasecmp (dot, ".png") == 0)
        return kPicturePNG;
    if (strcasecmp (dot, ".jpg") == 0 || strcasecmp (dot, ".jpeg") == 0)
        return kPictureJPEG;
    return kPictureUnknown;
}

void ReadFramePixels (int x, int y, int width, int height, uint8_t* pixels)
{
    ReadRegion (x, y, width, height, pixels);
    // OpenGL's rows run bottom-up; pictures are stored top-down.
    const size_t row = static_cast<size_t> (width) * 4;
    std::vector<uint8_t> swap (row);
    // Swaps rows from both ends towards the middle: with 5 rows, 0 and 4, then 1 and 3, while row
    // 2 stays. Heights of 0 and 1 swap nothing.
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        std::memcpy (swap.data (), pixels + top * row, row);
        std::memcpy (pixels + top * row, pixels + bottom * row, row);
        std::memcpy (pixels + bottom * row, swap.data (), row);
    }
}

// Expects rows bottom-up. Any format other than kPictureJPEG is encoded as PNG, so callers must
// sort out kPictureUnknown first, as SavePixelsPicture does.
bool EncodePicture (QuarnPictureFormat format, const uint8_t* rgba, int width, int height, std::vector<uint8_t>* bytes)
{
    bytes->clear ();
    if (width <= 0 || height <= 0)
        return false;
    return format == kPictureJPEG ? EncodeJPEG (rgba, width, height, bytes) : EncodePNG (rgba, width, height, bytes);
}

bool SavePixelsPicture (const char* path, const uint8_t* rgba, int width, int height, bool replace,
                        std::vector<uint8_t>* scratch)
{
    const QuarnPictureFormat format = PictureFormatOf (path);
    if (format == kPictureUnknown) {
        std::fprintf (stderr, "%s: not a picture name (.png, .jpg or .jpeg)\n", path);
        return false;
    }
    return SavePixelsAs (format, path, rgba, width, height, replace, scratch);
}

bool SaveFramePicture (const char* path, int x, int y, int width, int height, bool replace)
{
    // Tested before the buffer is sized: a negative width converted to size_t would ask for an
    // enormous allocation.
    if (width <= 0 || height <= 0) {
        std::fprintf (stderr, "%s: nothing to write (%d x %d pixels)\n", path, width, height);
        return false;
    }
    std::vector<uint8_t> rgba (static_cast<size_t> (width) * height * 4);
    ReadRegion (x, y, width, height, rgba.data ());
    return SavePixelsPicture (path, rgba.data (), width, height, replace, nullptr);
}

// Writes PNG whatever the path's extension says, and passes true for replace.
bool SavePixelsPNG (const char* path, const uint8_t* rgba, int width, int height)
{
    return SavePixelsAs (kPicturePNG, path, rgba, width, height, true, nullptr);
}

bool SaveFramePNG (const char* path, int x, int y, int width, int height)
{
    if (width <= 0 || height <= 0) {
        std::fprintf (stderr, "%s: nothing to write (%d x %d pixels)\n", path, width, height);
        return false;
    }
    std::vector<uint8_t> rgba (static_cast<size_t> (width) * height * 4);
    ReadRegion (x, y, width, height, rgba.data ());
    return SavePixelsAs (kPicturePNG, path, rgba.data (), width, height, true, nullptr);
}
