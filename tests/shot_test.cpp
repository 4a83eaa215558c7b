// quarn --shot: the frame at a demo time written as a picture, with its letterbox bars, and the
// times the option takes.
#include <gtest/gtest.h>
#include <unistd.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gl_test_context.h"
#include "shell/options.h"
#include "tests/png_picture.h"
#include "tests/run_command.h"
#include "tools/writers/image_writer.h"
#include "tools/writers/scene_writer.h"

namespace {

namespace fs = std::filesystem;

// Runs each text through ReadDemoTime. Three fields are minutes, seconds and milliseconds, and a
// lone number is milliseconds, so "1:20:250" is 60000 + 20000 + 250 = 80250. Seconds may pass 59:
// "0:90:0" is 90000. Refused are two or four fields, an empty field, a sign and a unit letter, and
// so is 1440:0:1, one millisecond past 24 hours.
TEST (ShotTimeTest, MinutesSecondsMillisecondsOrMilliseconds)
{
    const struct {
        const char* text;
        bool ok;
        // Compared only where ok is true; the 0 in the refused rows is filler.
        int ms;
    } cases[] = {
        {"0:05:0", true, 5000}, {"1:20:250", true, 80250}, {"0:90:0", true, 90000}, {"12345", true, 12345},
        {"0", true, 0},         {"", false, 0},            {"1:2", false, 0},       {"-5", false, 0},
        {"0:05:0:1", false, 0}, {"5s", false, 0},          {"1::0", false, 0},      {"1440:0:1", false, 0},
    };
    for (const auto& c : cases) {
        // Starts at a value no row expects, so a reader that accepts "0" without storing a result
        // is caught.
        int32_t ms = -1;
        EXPECT_EQ (ReadDemoTime (c.text, &ms), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ (ms, c.ms) << c.text;
        }
    }
}

// Each test packs a small production of its own in SetUp, runs the built player on it as a child
// process and judges the exit status and the files left in the folder. The one segment starts at
// 1000 ms, so a shot at 500 comes before it and one at 1500 falls inside it.
class ShotTest : public testing::Test {
protected:
    // The process id keeps test processes running side by side out of each other's folder.
    fs::path folder = fs::temp_directory_path () / ("quarn-shot-test-" + std::to_string (getpid ()));
    void SetUp () override
    {
        // A run that died before TearDown may have left a folder under a reused process id.
        fs::remove_all (folder);
        fs::create_directories (folder / "data/Demo");
        // One scene without objects: its backdrop is the picture.
        SceneRecord scene;
        scene.cameras.resize (1);
        scene.cameras[0].name = "Cam";
        // Blue at 0.9 comes to about 230 of 255, well clear of the threshold of 100 by which the
        // tests tell sky from a black bar.
        scene.backdropColor[0] = 0.2f;
        scene.backdropColor[1] = 0.6f;
        scene.backdropColor[2] = 0.9f;
        // The unnamed stream is closed at the end of the statement, so the file is complete on
        // disk before the pack tool reads it. The two scripts below rely on the same.
        std::ofstream (folder / "data/Demo/Sky.lws") << WriteScene (scene);
        // Every production has a loading picture and a clip script, even one without clips.
        std::ofstream (folder / "data/Demo/ClipScript.txt") << "begin\nend\n";
        EXPECT_TRUE (SaveFileBytes ((folder / "data/Demo/VodidAvore.jpg").string (),
                                    WriteJPEG (MakeRasterImage (64, 64, 3, [] (int, int, uint8_t* p) { p[0] = p[1] = p[2] = 90; }), 90)));
        // The production ends at 4000 ms, which is what makes the shot at 0:05:0 in a later test
        // too late.
        std::ofstream (folder / "data/Demo/Skrypt.txt")
            << "init\n set maxscenes 1\n set global duration 0:04:0\n set global end 0:04:0\nend_init\n"
               "begin\n load scene Sky Demo/Sky.lws\n play scene Sky Cam at 0:01:0 from 0:00:0 to 0:02:0\nend\n";
        EXPECT_EQ (Run (std::string (QUARN_BINARY_DIR) + "/quarn-tool pack " + (folder / "data").string () + " -o " +
                        (folder / "demo.dat").string ()),
                   0);
    }
    void TearDown () override { fs::remove_all (folder); }

    // Gives the command's exit status, or -1 when the shell itself did not exit normally. A player
    // killed by a signal shows as -1 or as the shell's 128 plus the signal number, so it cannot
    // pass for the statuses 0, 1 and 2 the tests expect.
    static int Run (const std::string& command)
    {
        // The redirection is appended to the text, so in a list joined by && it covers just the
        // last command.
        const int status = std::system ((command + " > /dev/null 2>&1").c_str ());
        return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    }

    // The player starts inside the folder, so relative picture names in the arguments land there
    // and demo.dat needs no path.
    int Shoot (const std::string& arguments)
    {
        return Run ("cd " + folder.string () + " && " + QUARN_BINARY_DIR + "/quarn --headless --no-music " + arguments +
                    " demo.dat");
    }
};

TEST_F (ShotTest, FramesAtTheirTimesWithBlackBars)
{
    // A shot is exactly the mode asked for: an 800 x 480 client area holds a 640 x 480 picture
    // between two 80-pixel bars.
    ASSERT_EQ (Shoot ("--mode 800x480 --shot 0:00:500 before.png --shot 1500 sky.png"), 0);
    // Both pictures come from the one run above, which takes its --shot options in a row.
    const Picture before = ReadPNG ((folder / "before.png").string ());
    const Picture sky = ReadPNG ((folder / "sky.png").string ());
    ASSERT_EQ (sky.width, 800);
    ASSERT_EQ (sky.height, 480);
    // Columns 79 and 720 are the bars' inner edges: 80 + 640 = 720 is the first column past the
    // picture. A picture shifted by one pixel would fail here or in the next loop.
    for (const int x : {0, 79, 720, 799})
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ (sky.At (x, 240)[c], 0) << "bar at x = " << x;
    // Rows 0 and 479 show that the picture fills the height, with no bar above or below.
    for (const int x : {80, 400, 719})
        for (const int y : {0, 240, 479})
            EXPECT_GT (sky.At (x, y)[2], 100) << "the scene's blue backdrop fills the picture at " << x << ", " << y;
    ASSERT_EQ (before.width, 800);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ (before.At (400, 240)[c], 0) << "nothing plays before the first segment";
}

// Two 4:3 modes that need no bars and one taller mode that does. The expected rows are worked out
// from the mode's size, so another mode can be added to the list as long as it is not wider than
// 4:3.
TEST_F (ShotTest, AShotIsTheModesSizeWithoutABlackRow)
{
    for (const char* mode : {"640x480", "1280x960", "300x400"}) {
        // The loop writes the same sky.png each time, which the player refuses without
        // --overwrite.
        ASSERT_EQ (Shoot (std::string ("--overwrite --mode ") + mode + " --shot 1500 sky.png"), 0) << mode;
        const Picture sky = ReadPNG ((folder / "sky.png").string ());
        int width = 0, height = 0;
        std::sscanf (mode, "%dx%d", &width, &height);
        ASSERT_EQ (sky.width, width) << mode;
        ASSERT_EQ (sky.height, height) << mode;
        // The 4:3 picture, letterboxed when the mode is taller: its first and last rows are sky,
        // the rows beyond them bars.
        const int pictureHeight = width * 3 / 4 < height ? width * 3 / 4 : height;
        // For 300x400 the picture is 300 * 3 / 4 = 225 rows high. The division rounds 175 / 2 down
        // to 87 rows below, the odd row goes above, top is 400 - 87 - 225 = 88 and bottom is 400 -
        // 1 - 87 = 312. For 640x480 there are no bars: top is 0 and bottom 479.
        const int below = (height - pictureHeight) / 2;
        const int top = height - below - pictureHeight, bottom = height - 1 - below;
        EXPECT_GT (sky.At (width / 2, top)[2], 100) << mode << ": the picture's top row";
        EXPECT_GT (sky.At (width / 2, bottom)[2], 100) << mode << ": its bottom row";
        // Without a bar, top - 1 would be row -1, outside the picture.
        if (top > 0) {
            EXPECT_EQ (sky.At (width / 2, top - 1)[2], 0) << mode << ": the bar above";
        }
    }
}

TEST_F (ShotTest, AModeLargerThanTheDriverDrawsIsRefused)
{
    // The window of a picture 16384 pixels high is one row taller: beyond any viewport the
    // offscreen driver has, so the player says so instead of drawing it wrong.
    const std::string out = (folder / "out.txt").string ();
    // The braces keep the inner 2> in force. Run appends its own redirection to the end of the
    // text; without the group that would apply to the player and send the message to /dev/null
    // instead of out.txt.
    EXPECT_EQ (Run ("cd " + folder.string () + " && { " + QUARN_BINARY_DIR +
                    "/quarn --headless --no-music --frames 1 --mode 16384x16384 demo.dat 2> " + out + "; }"),
               1);
    std::ifstream in (out);
    const std::string text ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char> ());
    // The search stops before the limit itself, since that number depends on the driver.
    EXPECT_NE (text.find ("Cannot open a 16384 x 16385 window: this OpenGL driver draws at most"), std::string::npos)
        << text;
}

// The extension picks the picture's format; another extension is a usage mistake, and an existing
// picture is replaced only with --overwrite.
TEST_F (ShotTest, TheExtensionPicksPngOrJpegAndAnOldPictureStaysWithoutOverwrite)
{
    // One run writes three formats' names, and the capitals in sky.JPG show that the extension's
    // case does not matter.
    ASSERT_EQ (Shoot ("--shot 1500 sky.png --shot 1500 sky.JPG --shot 1500 sky.jpeg"), 0);
    // Reads a file's first four bytes; a missing or shorter file leaves zeros in their place,
    // which match neither signature.
    const auto magic = [this] (const char* name) {
        std::ifstream in (folder / name, std::ios::binary);
        std::string bytes (4, 0);
        in.read (bytes.data (), 4);
        return bytes;
    };
    EXPECT_EQ (magic ("sky.png"), "\x89PNG");
    EXPECT_EQ (magic ("sky.JPG").substr (0, 3), "\xff\xd8\xff");
    EXPECT_EQ (magic ("sky.jpeg").substr (0, 3), "\xff\xd8\xff");
    // Status 2 marks a mistake in the arguments, while the refusal to replace old.png below is
    // status 1.
    EXPECT_EQ (Shoot ("--shot 1500 sky.bmp"), 2);
    EXPECT_FALSE (fs::exists (folder / "sky.bmp"));

    std::ofstream (folder / "old.png") << "old";
    EXPECT_EQ (Shoot ("--shot 1500 old.png"), 1);
    // Still the three bytes of "old": the refused run did not even truncate the file.
    EXPECT_EQ (fs::file_size (folder / "old.png"), 3u);
    EXPECT_EQ (Shoot ("--overwrite --shot 1500 old.png"), 0);
    EXPECT_EQ (magic ("old.png"), "\x89PNG");
}

TEST_F (ShotTest, TimesPastTheEndAndBadFilesFail)
{
    // 5000 ms lies past the production's end at 4000, and this counts as a usage mistake.
    EXPECT_EQ (Shoot ("--shot 0:05:0 late.png"), 2);
    EXPECT_FALSE (fs::exists (folder / "late.png"));
    // The time is good but the folder "missing" does not exist, so the failure comes from writing
    // the picture: status 1, not 2.
    EXPECT_EQ (Shoot ("--shot 1500 " + (folder / "missing/sky.png").string ()), 1);
    EXPECT_NE (Shoot ("--shot soon sky.png"), 0);
}

// --samples asks the demo window for a multisampled format: a count the platform's formats have
// smooths the picture's edges; one beyond all of them is told, and the picture is drawn as without
// antialiasing.
TEST (ShotSamplesTest, SamplesNoFormatHasAreToldAndTheFrameIsDrawnWithout)
{
    UseGLTestContext ();
    // Format numbers run from 1 to the count, inclusive. A fewest of 0 means that no multisampled
    // format has been found yet.
    int fewest = 0, most = 0;
    for (int format = 1; format <= PlatformWindowFormatCount (); ++format) {
        PlatformWindowFormat described {};
        if (!PlatformDescribeWindowFormat (format, &described) || described.sampleBuffers == 0)
            continue;
        if (fewest == 0 || described.samples < fewest)
            fewest = described.samples;
        if (described.samples > most)
            most = described.samples;
    }
    ASSERT_NE (fewest, 0) << "the driver makes no multisampled window";
    // The test needs a count the option accepts but no format offers. With a most of 4 it asks for
    // 5; once most reaches kMaxSamples, most + 1 would lie outside the option's range.
    if (most >= kMaxSamples)
        GTEST_SKIP () << "every sample count --samples takes has a format here";

    const fs::path folder = fs::temp_directory_path () / ("quarn-samples-test-" + std::to_string (getpid ()));
    fs::remove_all (folder);
    fs::create_directories (folder);
    // Draws the same frame with the given sample count and returns the picture with the player's
    // output. The checks inside are EXPECT because a gtest ASSERT returns without a value, which a
    // lambda returning a pair cannot do.
    const auto shoot = [&] (int samples) {
        const std::string name = (folder / ("s" + std::to_string (samples) + ".png")).string ();
        const CommandRun run = RunCommand (std::string ("cd / && ") + QUARN_BINARY_DIR +
                                           "/quarn --headless --no-music --mode 320x240 --samples " +
                                           std::to_string (samples) + " --shot 0:23:0 " + name + " " +
                                           QUARN_BINARY_DIR + "/production/demo.dat");
        EXPECT_EQ (run.status, 0) << samples << " samples\n" << run.out;
        return std::pair (ReadPNG (name), run.out);
    };
    const auto [plain, plainOut] = shoot (0);
    const auto [beyond, beyondOut] = shoot (most + 1);
    const auto [smoothed, smoothedOut] = shoot (fewest);
    ASSERT_EQ (plain.width, 320);
    const std::string told = "no pixel format with " + std::to_string (most + 1) + " samples: playing without antialiasing";
    EXPECT_NE (beyondOut.find (told), std::string::npos) << beyondOut;
    // Compared pixel for pixel: falling back must give the same frame as --samples 0, not merely a
    // similar one.
    EXPECT_TRUE (beyond.rgb == plain.rgb) << most + 1 << " samples: not the single-sampled picture";
    EXPECT_EQ (smoothedOut.find ("no pixel format"), std::string::npos) << smoothedOut;
    EXPECT_FALSE (smoothed.rgb == plain.rgb) << fewest << " samples left the edges as they were";
    fs::remove_all (folder);
}

}  // namespace
