// Writes pictures as the image files the engine reads: BMP, TGA, JPEG, PNG and numbered image sequences.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/writers/archive_writer.h"

// A picture as a generator makes it: the top row first, rows without padding.
struct RasterImage {
    int width = 0;
    int height = 0;
    int channels = 0;                     // 1 grey, 3 red green blue, 4 red green blue alpha
    std::vector<uint8_t> pixels;          // width * height * channels bytes
};

// A picture of the size with every pixel computed by pixel (x, y, channels out), y = 0 at the top.
template <typename Shade>
RasterImage MakeRasterImage (int width, int height, int channels, Shade shade)
{
    RasterImage image {width, height, channels, std::vector<uint8_t> (size_t (width) * height * channels)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            shade (x, y, image.pixels.data () + (size_t (y) * width + x) * channels);
    return image;
}

// BMP, bottom row first, rows padded to 4 bytes. 8 bits: the grey values (the mean of the colour
// channels) as palette indices over a grey ramp palette; 24: blue, green, red; 32: blue, green,
// red, alpha (255 where the picture has no alpha).
std::vector<uint8_t> WriteBMP (const RasterImage& image, int bitsPerPixel);

// True-colour TGA, 24 or 32 bits, origin bottom left, without image id; run-length encoded
// (image type 10) when rle is set, else plain (type 2).
std::vector<uint8_t> WriteTGA (const RasterImage& image, int bitsPerPixel, bool rle);

// Baseline JPEG: grey for a one-channel picture, colour otherwise (alpha is dropped).
std::vector<uint8_t> WriteJPEG (const RasterImage& image, int quality);

// PNG of the picture's own channels (grey, RGB or RGBA), 8 bits a sample, top row first.
std::vector<uint8_t> WritePNG (const RasterImage& image);

// The file name of frame number frame in a sequence: prefix, the number with at least digitCount
// digits (zero-padded), suffix; digitCount 0 names the single file prefix.
std::string ImageSequenceFileName (const std::string& prefix, int digitCount, int frame, const std::string& suffix);

// One archive entry per frame, frames numbered from 0; encode turns a frame into file bytes
// (for instance [] (const RasterImage& f) { return WriteTGA (f, 24, false); }).
template <typename Encode>
std::vector<ArchiveEntryData> WriteImageSequence (const std::vector<RasterImage>& frames, const std::string& prefix,
                                                  int digitCount, const std::string& suffix, Encode encode)
{
    std::vector<ArchiveEntryData> entries;
    for (size_t i = 0; i < frames.size (); ++i)
        entries.push_back ({ImageSequenceFileName (prefix, digitCount, int (i), suffix), encode (frames[i])});
    return entries;
}

// Writes bytes to a file on disk; false when it cannot be written.
bool SaveFileBytes (const std::string& path, const std::vector<uint8_t>& bytes);
