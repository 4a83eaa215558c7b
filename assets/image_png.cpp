// The PNG decoder over libpng's simplified reading interface.
#include <png.h>

#include <cstdio>
#include <cstring>

#include "assets/image.h"
#include "assets/image_decode.h"
#include "base/archive.h"
#include "base/report.h"

namespace {

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

const uint8_t* RemainingBytes (const ArchiveFile* file)
{
    return FileData (file) + (file->position - file->start);
}

size_t RemainingSize (const ArchiveFile* file)
{
    return file->start + file->size - file->position;
}

}  // namespace

bool HasPngSignature (const ArchiveFile* file)
{
    return RemainingSize (file) >= sizeof kPngSignature &&
           std::memcmp (RemainingBytes (file), kPngSignature, sizeof kPngSignature) == 0;
}

ImagePixels DecodePNG (QuarnSimpleImage* image, ArchiveFile* file, ImageFailure* failure)
{
    png_image png;
    std::memset (&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    const size_t size = RemainingSize (file);
    if (png_image_begin_read_from_memory (&png, RemainingBytes (file), size) == 0) {
        std::snprintf (failure->text, sizeof failure->text, "%s: PNG: %s", file->name, png.message);
        png_image_free (&png);
        return {};
    }
    if (png.width > uint32_t (kMaxImageSide) || png.height > uint32_t (kMaxImageSide)) {
        std::snprintf (failure->text, sizeof failure->text, "%s: PNG: %u x %u pixels; at most %d pixels a side expected",
                       file->name, png.width, png.height, kMaxImageSide);
        png_image_free (&png);
        return {};
    }
    // Grey stays one byte; grey with alpha has no texture format of its own and becomes red,
    // green, blue, alpha, as a palette with transparency does. Sixteen-bit samples become 8 bits.
    const bool colour = (png.format & PNG_FORMAT_FLAG_COLOR) != 0;
    const bool alpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    png.format = alpha ? PNG_FORMAT_RGBA : colour ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
    const int bytes = alpha ? 4 : colour ? 3 : 1;
    const png_int_32 rowBytes = png_int_32 (png.width) * bytes;
    ImagePixels pixels (size_t (rowBytes) * png.height);
    // A negative stride writes the file's first row last: the block is bottom row first.
    if (png_image_finish_read (&png, nullptr, pixels.data (), -rowBytes, nullptr) == 0) {
        std::snprintf (failure->text, sizeof failure->text, "%s: PNG: %s", file->name, png.message);
        png_image_free (&png);
        return {};
    }
    if ((png.warning_or_error & PNG_IMAGE_WARNING) != 0)
        Warning ("%s: PNG: %s", file->name, png.message);
    png_image_free (&png);
    file->position = file->start + file->size;

    image->width = int (png.width);
    image->height = int (png.height);
    image->bitsPerPixel = 8 * bytes;
    return pixels;
}
