// quarn-tool image as creators use it: what an image file is, and a PNG of the texture it becomes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/image_fixtures.h"
#include "tools/writers/archive_writer.h"
#include "tools/writers/image_writer.h"
#include "tests/run_command.h"

namespace {

using namespace image_fixtures;

CommandRun Tool (const std::string& arguments)
{
    return RunQuarnTool ("image " + arguments);
}

// Returns the path even when saving failed: the expectation marks the test as failed, and the tool
// then runs on whatever is there.
fs::path Save (const std::string& name, const std::vector<uint8_t>& bytes)
{
    const fs::path path = ScratchFolder () / name;
    EXPECT_TRUE (SaveFileBytes (path.string (), bytes));
    return path;
}

// The depth reported is that of the stored file and not of the picture it came from: the same 7 x
// 5 picture gives 32 as TGA or PNG and 24 as JPEG. The output is compared whole, so an additional
// line would fail the case too.
TEST (ToolImage, PrintsFormatSizeAndDepth)
{
    const RasterImage picture = ColourPicture ();
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* expected;
    };
    const Case cases[] = {
        {"p.bmp", WriteBMP (GreyPicture (), 8), "format BMP\nwidth 17\nheight 16\ndepth 8\n"},
        {"p.tga", WriteTGA (picture, 32, true), "format TGA\nwidth 7\nheight 5\ndepth 32\n"},
        {"p.jpg", WriteJPEG (picture, 90), "format JPEG\nwidth 7\nheight 5\ndepth 24\n"},
        {"p.png", WritePNG (picture), "format PNG\nwidth 7\nheight 5\ndepth 32\n"},
        {"g.png", WritePNG (GreyPicture ()), "format PNG\nwidth 17\nheight 16\ndepth 8\n"},
    };
    for (const Case& c : cases) {
        const CommandRun run = Tool (Save (c.name, c.bytes).string ());
        EXPECT_EQ (run.status, 0) << run.out;
        EXPECT_EQ (run.out, c.expected) << c.name;
    }
}

TEST (ToolImage, PngShowsTheTextureAsUploaded)
{
    const RasterImage picture = ColourPicture ();
    // The reference for the lossless formats. ImageMagick reads it, so the expected pixels do not
    // pass through the readers under test.
    const fs::path source = SavePam (picture, "source.pam");
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* sourceView;           // convert options that show the source as the texture shows it
    };
    // A 24-bit TGA holds no alpha, so the reference has to be read with its alpha switched off
    // before the two can match.
    const Case cases[] = {
        {"up.bmp", WriteBMP (picture, 32), ""},
        {"up.tga", WriteTGA (picture, 24, false), "-alpha off"},
        // Run-length pixels are stored in reverse order: the texture is the picture turned half round.
        {"turned.tga", WriteTGA (picture, 32, true), "-rotate 180"},
        {"up.jpg", WriteJPEG (picture, 90), ""},
        {"up.png", WritePNG (picture), ""},
    };
    for (const Case& c : cases) {
        // The assertions in the loop do not say which file they are about; the trace adds its name
        // to their messages.
        SCOPED_TRACE (c.name);
        const fs::path file = Save (c.name, c.bytes);
        // Appending to the full name keeps the results apart: up.bmp becomes up.bmp.png and up.tga
        // becomes up.tga.png. It also keeps the result for up.png from overwriting its own source.
        const fs::path png = ScratchFolder () / (std::string (c.name) + ".png");
        const CommandRun run = Tool (file.string () + " -o " + png.string ());
        ASSERT_EQ (run.status, 0) << run.out;
        // JPEG is lossy: its PNG must equal what an independent JPEG reader sees.
        const bool jpeg = std::string (c.name).ends_with (".jpg");
        const std::vector<uint8_t> expected = jpeg ? MagickRGBA (file) : MagickRGBA (source, c.sourceView);
        EXPECT_EQ (MagickRGBA (png), expected);
    }
}

// An entry is addressed as archive path, colon, path inside the archive, and is reported just as a
// file on disk would be.
TEST (ToolImage, ReadsAnEntryOfAnArchive)
{
    std::vector<uint8_t> archive;
    std::string error;
    ASSERT_TRUE (BuildArchive ({{"Demo/Tex/wall.tga", WriteTGA (ColourPicture (), 24, false)}}, true, &archive, &error)) << error;
    const fs::path path = Save ("images.dat", archive);
    const CommandRun run = Tool (path.string () + ":Demo/Tex/wall.tga");
    EXPECT_EQ (run.status, 0) << run.out;
    EXPECT_EQ (run.out, "format TGA\nwidth 7\nheight 5\ndepth 24\n");
}

// Status 1 stands for input that cannot be read, 2 for a wrong command line and 0 for a request
// for help. The two .bmp names refer to files the test does not create, yet the status is 2, so
// the number of arguments is judged first.
TEST (ToolImage, BadInputAndUsage)
{
    const CommandRun damaged = Tool (Save ("bad.tga", {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 5, 0, 24, 0, 1, 2}).string ());
    EXPECT_EQ (damaged.status, 1);
    EXPECT_NE (damaged.out.find ("bad.tga: TGA reading failed"), std::string::npos) << damaged.out;
    EXPECT_EQ (Tool ("").status, 2);
    EXPECT_EQ (Tool ("a.bmp b.bmp").status, 2);
    EXPECT_EQ (Tool ("--help").status, 0);
}

}  // namespace
