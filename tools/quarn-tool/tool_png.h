// The tool's PNG pictures encoded into memory, to be written as one output file.
#pragma once

#include <png.h>

#include <cstdint>
#include <vector>

// Encodes the picture the png_image describes (rows stride bytes apart, negative: bottom-up) into
// bytes; false with the reason in image->message.
inline bool EncodeToolPNG (png_image* image, const void* pixels, png_int_32 stride, std::vector<uint8_t>* bytes)
{
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory (image, nullptr, &size, 0, pixels, stride, nullptr))
        return false;
    bytes->resize (size);
    if (!png_image_write_to_memory (image, bytes->data (), &size, 0, pixels, stride, nullptr))
        return false;
    bytes->resize (size);
    return true;
}
