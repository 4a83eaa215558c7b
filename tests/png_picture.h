// A PNG the player wrote (a shot), read back as 8-bit RGB rows from the top, for tests that look at
// regions of a picture.
#pragma once

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

struct Picture {
    int width = 0, height = 0;            // 0 when the file could not be read
    std::vector<uint8_t> rgb;             // rows from the top, 3 bytes a pixel

    const uint8_t* At (int x, int y) const { return &rgb[(static_cast<size_t> (y) * width + x) * 3]; }

    // The mean of one channel over a rectangle, from the top left.
    double ChannelMean (int x, int y, int w, int h, int c) const
    {
        double sum = 0;
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i)
                sum += rgb[(static_cast<size_t> (j) * width + i) * 3 + c];
        return sum / (double (w) * h);
    }
    int Grey (int x, int y) const
    {
        const uint8_t* p = At (x, y);
        return (p[0] + p[1] + p[2]) / 3;
    }
    // The pixels of a rectangle whose darkest channel is above a level (near white).
    int CountWhite (int x, int y, int w, int h, int level) const
    {
        int count = 0;
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i) {
                const uint8_t* p = At (i, j);
                count += std::min ({p[0], p[1], p[2]}) > level ? 1 : 0;
            }
        return count;
    }
    // The mean grey (mean of the channels) of a rectangle, from the top left.
    double Mean (int x, int y, int w, int h) const
    {
        return (ChannelMean (x, y, w, h, 0) + ChannelMean (x, y, w, h, 1) + ChannelMean (x, y, w, h, 2)) / 3.0;
    }
};

inline Picture ReadPNG (const std::string& path)
{
    Picture picture;
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file (&image, path.c_str ()))
        return picture;
    image.format = PNG_FORMAT_RGB;
    picture.rgb.resize (PNG_IMAGE_SIZE (image));
    if (png_image_finish_read (&image, nullptr, picture.rgb.data (), 0, nullptr)) {
        picture.width = static_cast<int> (image.width);
        picture.height = static_cast<int> (image.height);
    }
    return picture;
}
