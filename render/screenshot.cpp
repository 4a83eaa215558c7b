// Screenshots: the current colour buffer read back and written as a PNG file.
#include "render/screenshot.h"

#include <GL/gl.h>
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

// Reads pixels back from the current OpenGL context and encodes them with libpng, along two paths
// that differ in row order. ReadFramePixels turns the rows over in place and hands them out top
// row first. SaveFramePNG keeps OpenGL's bottom-up order and passes it to SavePixelsPNG, which
// turns the picture over by writing the last row first. Pixels from ReadFramePixels given to
// SavePixelsPNG would therefore come out upside down.
void ReadFramePixels (int x, int y, int width, int height, uint8_t* pixels)
{
    GLint alignment = 4;
    glGetIntegerv (GL_PACK_ALIGNMENT, &alignment);
    // Rows must be tightly packed: with an alignment of 8, a row of 5 pixels (20 bytes) would be
    // padded to 24 and overrun the buffer.
    glPixelStorei (GL_PACK_ALIGNMENT, 1);
    glReadPixels (x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei (GL_PACK_ALIGNMENT, alignment);
    // OpenGL's rows run bottom-up; pictures are stored top-down.
    const size_t row = static_cast<size_t> (width) * 4;
    std::vector<uint8_t> swap (row);
    // The middle row of an odd height stays put: with 5 rows, 0 and 4 are swapped, then 1 and 3.
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        std::memcpy (swap.data (), pixels + top * row, row);
        std::memcpy (pixels + top * row, pixels + bottom * row, row);
        std::memcpy (pixels + bottom * row, swap.data (), row);
    }
}

bool SaveFramePNG (const char* path, int x, int y, int width, int height)
{
    // Tested before the allocation, where a negative side would turn into a huge size.
    if (width <= 0 || height <= 0) {
        std::fprintf (stderr, "%s: nothing to write (%d x %d pixels)\n", path, width, height);
        return false;
    }
    std::vector<uint8_t> rgba (static_cast<size_t> (width) * height * 4);
    GLint alignment = 4;
    glGetIntegerv (GL_PACK_ALIGNMENT, &alignment);
    glPixelStorei (GL_PACK_ALIGNMENT, 1);
    glReadPixels (x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data ());
    glPixelStorei (GL_PACK_ALIGNMENT, alignment);
    return SavePixelsPNG (path, rgba.data (), width, height);
}

bool SavePixelsPNG (const char* path, const uint8_t* rgba, int width, int height)
{
    // Tested before the file is opened, so an empty picture does not truncate an existing file.
    if (width <= 0 || height <= 0) {
        std::fprintf (stderr, "%s: nothing to write (%d x %d pixels)\n", path, width, height);
        return false;
    }
    std::FILE* file = std::fopen (path, "wb");
    if (file == nullptr) {
        std::fprintf (stderr, "%s: cannot write the picture: %s\n", path, std::strerror (errno));
        return false;
    }
    png_structp png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct (png) : nullptr;
    // libpng reports an error in any later call by jumping back to this setjmp, so this block
    // cleans up for them all. If png is null, info is null too and png_jmpbuf is not reached.
    if (info == nullptr || setjmp (png_jmpbuf (png))) {
        png_destroy_write_struct (&png, &info);
        std::fclose (file);
        std::fprintf (stderr, "%s: the PNG encoder failed\n", path);
        return false;
    }
    png_init_io (png, file);
    // The fastest deflate: a capture writes a picture a frame, and the files grow by a seventh only.
    png_set_compression_level (png, 1);
    png_set_IHDR (png, info, static_cast<png_uint_32> (width), static_cast<png_uint_32> (height), 8, PNG_COLOR_TYPE_RGB,
                  PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info (png, info);
    // The rows hold RGBA: libpng drops the fourth byte of every pixel. OpenGL's rows run bottom-up,
    // pictures are stored top-down.
    png_set_filler (png, 0, PNG_FILLER_AFTER);
    const size_t row = static_cast<size_t> (width) * 4;
    // With 3 rows of 2 pixels, the byte offsets written are 16, 8 and 0.
    for (int r = height - 1; r >= 0; --r)
        png_write_row (png, rgba + static_cast<size_t> (r) * row);
    png_write_end (png, nullptr);
    png_destroy_write_struct (&png, &info);
    // Closing flushes the buffered bytes, so a full disk may show only here; the result decides
    // the return value.
    const bool closed = std::fclose (file) == 0;
    if (!closed)
        std::fprintf (stderr, "%s: cannot finish the picture: %s\n", path, std::strerror (errno));
    return closed;
}
