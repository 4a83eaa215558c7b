// quarn-tool sheet as a reviewer uses it: shots of one size laid out in rows, in order.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/image_fixtures.h"
#include "tests/run_command.h"

namespace {

using namespace image_fixtures;

// A width x height PNG of one colour.
std::string SavePlain (const std::string& name, int width, int height, uint8_t r, uint8_t g, uint8_t b)
{
    // Rows are packed without padding, which the row stride of 0 passed to libpng below stands
    // for.
    std::vector<uint8_t> rgb;
    for (int i = 0; i < width * height; ++i)
        rgb.insert (rgb.end (), {r, g, b});
    png_image image;
    // libpng's simplified interface requires the structure zeroed and its version set before use.
    std::memset (&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32 (width);
    image.height = png_uint_32 (height);
    image.format = PNG_FORMAT_RGB;
    const std::string path = (ScratchFolder () / name).string ();
    EXPECT_TRUE (png_image_write_to_file (&image, path.c_str (), 0, rgb.data (), 0, nullptr)) << path;
    return path;
}

// Three 6 x 3 shots in two columns leave the fourth cell empty, so the test covers placement,
// margins and an unfilled cell.
TEST (ToolSheet, LaysShotsOutInRowsInOrder)
{
    const std::string red = SavePlain ("red.png", 6, 3, 255, 0, 0), green = SavePlain ("green.png", 6, 3, 0, 255, 0),
                      blue = SavePlain ("blue.png", 6, 3, 0, 0, 255);
    const std::string out = (ScratchFolder () / "sheet.png").string ();
    const CommandRun run = RunQuarnTool ("sheet " + out + " --columns 2 " + red + " " + green + " " + blue);
    ASSERT_EQ (run.status, 0) << run.out;
    // The width is 4 + 2 * (6 + 4) = 24 and the height 4 + 2 * (3 + 4) = 18.
    EXPECT_EQ (run.out, out + ": 3 pictures, 24 x 18\n");
    // A single picture takes one column although two are allowed: 4 + 10 = 14 wide and 4 + 7 = 11
    // high.
    const CommandRun one = RunQuarnTool ("sheet " + (ScratchFolder () / "one.png").string () + " --columns 2 " + red);
    EXPECT_EQ (one.out, (ScratchFolder () / "one.png").string () + ": 1 picture, 14 x 11\n");
    png_image image;
    std::memset (&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE (png_image_begin_read_from_file (&image, out.c_str ()));
    // Beginning the read fills in the file's own format. RGB has to be chosen before the buffer is
    // sized, because PNG_IMAGE_SIZE depends on it.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb (PNG_IMAGE_SIZE (image));
    ASSERT_TRUE (png_image_finish_read (&image, nullptr, rgb.data (), 0, nullptr));
    // Two across and two down, 4 pixels apart and round the edge.
    ASSERT_EQ (image.width, 4u + 2 * (6 + 4));
    ASSERT_EQ (image.height, 4u + 2 * (3 + 4));
    // Returns ints rather than bytes so that a failed comparison prints numbers.
    auto at = [&] (int x, int y) {
        const uint8_t* p = &rgb[(size_t (y) * image.width + size_t (x)) * 3];
        return std::vector<int> {p[0], p[1], p[2]};
    };
    // Red covers x 4 to 9 and y 4 to 6, so its first and last pixels are probed. Green starts at x
    // = 14 and blue at y = 11. The grey points are the edge, the gap between red and green, and
    // the empty fourth cell.
    const struct {
        int x, y;
        std::vector<int> colour;
    } cases[] = {
        {4, 4, {255, 0, 0}}, {9, 6, {255, 0, 0}}, {14, 4, {0, 255, 0}}, {4, 11, {0, 0, 255}},
        {0, 0, {24, 24, 24}}, {11, 5, {24, 24, 24}}, {14, 11, {24, 24, 24}},
    };
    for (const auto& c : cases)
        EXPECT_EQ (at (c.x, c.y), c.colour) << c.x << ", " << c.y;
}

// The refusal must name the picture that differs and give both sizes, the first picture's being
// the reference.
TEST (ToolSheet, RefusesShotsOfDifferentSizes)
{
    const std::string small = SavePlain ("small.png", 4, 3, 9, 9, 9), large = SavePlain ("large.png", 8, 6, 9, 9, 9);
    const CommandRun run = RunQuarnTool ("sheet " + (ScratchFolder () / "bad.png").string () + " --columns 2 " + small +
                                         " " + large);
    EXPECT_EQ (run.status, 1);
    EXPECT_NE (run.out.find ("large.png is 8 x 6, the first picture 4 x 3"), std::string::npos) << run.out;
    // A picture that does not exist must fail with the same status and be named in the output.
    const CommandRun missing = RunQuarnTool ("sheet " + (ScratchFolder () / "bad.png").string () + " --columns 2 " +
                                             (ScratchFolder () / "none.png").string ());
    EXPECT_EQ (missing.status, 1);
    EXPECT_NE (missing.out.find ("none.png"), std::string::npos) << missing.out;
}

}  // namespace
