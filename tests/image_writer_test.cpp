// The image writers make files that an independent reader (ImageMagick) sees as the source picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/image_fixtures.h"
#include "tools/writers/image_writer.h"

namespace {

using namespace image_fixtures;

struct WriterCase {
    const char* file;
    const RasterImage* source;
    std::function<std::vector<uint8_t> (const RasterImage&)> write;
    bool alpha;                           // the file keeps the alpha channel
    int tolerance;                        // mean absolute difference allowed per channel (lossy formats)
};

// The source as ImageMagick reports it: RGBA, grey spread to three channels, opaque without alpha.
std::vector<uint8_t> AsRGBA (const RasterImage& image, bool alpha)
{
    std::vector<uint8_t> rgba;
    for (size_t i = 0; i < size_t (image.width) * image.height; ++i) {
        const uint8_t* p = &image.pixels[i * image.channels];
        const bool grey = image.channels < 3;
        rgba.insert (rgba.end (), {p[0], p[grey ? 0 : 1], p[grey ? 0 : 2],
                                   uint8_t (alpha && image.channels == 4 ? p[3] : 255)});
    }
    return rgba;
}

TEST (ImageWriter, ImageMagickReadsTheSourcePicture)
{
    const RasterImage grey = GreyPicture ();
    const RasterImage colour = ColourPicture (33, 9);
    // JPEG keeps a smooth picture close; the colour picture's noise is lost to chroma subsampling.
    const RasterImage smooth = MakeRasterImage (33, 9, 3, [] (int x, int y, uint8_t* p) {
        p[0] = uint8_t (x * 7);
        p[1] = uint8_t (y * 25);
        p[2] = uint8_t (128 + x * 2 - y * 5);
    });
    const WriterCase cases[] = {
        {"w8.bmp", &grey, [] (const RasterImage& i) { return WriteBMP (i, 8); }, false, 0},
        {"w24.bmp", &colour, [] (const RasterImage& i) { return WriteBMP (i, 24); }, false, 0},
        {"w32.bmp", &colour, [] (const RasterImage& i) { return WriteBMP (i, 32); }, true, 0},
        {"w24.tga", &colour, [] (const RasterImage& i) { return WriteTGA (i, 24, false); }, false, 0},
        {"w32.tga", &colour, [] (const RasterImage& i) { return WriteTGA (i, 32, false); }, true, 0},
        {"w24rle.tga", &colour, [] (const RasterImage& i) { return WriteTGA (i, 24, true); }, false, 0},
        {"w32rle.tga", &colour, [] (const RasterImage& i) { return WriteTGA (i, 32, true); }, true, 0},
        {"wgrey.jpg", &grey, [] (const RasterImage& i) { return WriteJPEG (i, 95); }, false, 3},
        {"wcolour.jpg", &smooth, [] (const RasterImage& i) { return WriteJPEG (i, 95); }, false, 3},
    };
    for (const WriterCase& c : cases) {
        SCOPED_TRACE (c.file);
        const RasterImage& source = *c.source;
        const fs::path path = ScratchFolder () / c.file;
        ASSERT_TRUE (SaveFileBytes (path.string (), c.write (source)));
        // TGA files carry their origin: ImageMagick turns them upright only when asked.
        const std::vector<uint8_t> read = MagickRGBA (path, "-auto-orient");
        const std::vector<uint8_t> expected = AsRGBA (source, c.alpha);
        ASSERT_EQ (read.size (), expected.size ());
        if (c.tolerance == 0) {
            EXPECT_EQ (read, expected);
            continue;
        }
        long difference = 0;
        for (size_t i = 0; i < read.size (); ++i)
            difference += std::abs (int (read[i]) - int (expected[i]));
        EXPECT_LE (difference / long (read.size ()), c.tolerance);
    }
}

TEST (ImageWriter, LongFlatRowsSplitIntoPacketsOf128)
{
    // 300 equal pixels a row: runs of 128, 128 and 44, never across a row.
    const RasterImage flat = MakeRasterImage (300, 2, 3, [] (int, int y, uint8_t* p) { p[0] = p[1] = p[2] = uint8_t (y * 100); });
    const std::vector<uint8_t> tga = WriteTGA (flat, 24, true);
    EXPECT_EQ (tga.size (), 18u + 2 * 3 * 4);
    const fs::path path = ScratchFolder () / "flat.tga";
    ASSERT_TRUE (SaveFileBytes (path.string (), tga));
    EXPECT_EQ (MagickRGBA (path, "-auto-orient"), AsRGBA (flat, false));
}

TEST (ImageWriter, SequenceNamesCountFromZero)
{
    const std::vector<RasterImage> frames (3, GreyPicture ());
    const auto entries = WriteImageSequence (frames, "Demo/anim", 2, ".bmp", [] (const RasterImage& f) { return WriteBMP (f, 8); });
    ASSERT_EQ (entries.size (), 3u);
    EXPECT_EQ (entries[0].name, "Demo/anim00.bmp");
    EXPECT_EQ (entries[2].name, "Demo/anim02.bmp");
    EXPECT_EQ (ImageSequenceFileName ("Demo/still.jpg", 0, 4, ".x"), "Demo/still.jpg");
}

}  // namespace
