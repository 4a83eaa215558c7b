// Watching the sample production as a person does: a window under Xvfb driven by its keys, whose
// paused frames are the shots of the same times; a range played headless, saying what it plays and
// how far it is; the small options.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/png_picture.h"
#include "tests/run_command.h"

namespace {

namespace fs = std::filesystem;

const std::string kQuarn = std::string (QUARN_BINARY_DIR) + "/quarn";
const std::string kProduction = std::string (QUARN_BINARY_DIR) + "/production/demo.dat";

class WatchingTest : public testing::Test {
protected:
    fs::path folder = fs::temp_directory_path () / ("quarn-watching-test-" + std::to_string (getpid ()));
    void SetUp () override { fs::create_directories (folder); }
    void TearDown () override { fs::remove_all (folder); }
    std::string File (const std::string& name) const { return (folder / name).string (); }
};

// The mean difference per channel (0 to 255) between the window's picture, below its one extra
// row at the top, and a shot of the mode's size.
double Difference (const Picture& window, const Picture& shot)
{
    double sum = 0.0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            for (int c = 0; c < 3; ++c)
                sum += std::fabs (double (window.At (x, y + 1)[c]) - shot.At (x, y)[c]);
    return sum / (3.0 * shot.width * shot.height);
}

TEST_F (WatchingTest, KeysPauseSeekAndStepToTheFramesOfShots)
{
    // Space pauses (pressed while loading it holds the first frame), Right twice and Home come back
    // to --start's 20 s, five '.' step 5 x 20 ms: the picture holds at 20.100 s. The music plays on
    // SDL's dummy driver and is the clock. F2 shows the overlay; a resized window keeps 4:3.
    // Each step waits for the player's line that it has got there.
    const std::string out = File ("window.txt");
    const std::string script =
        kWaitForLine + kQuarn + " --windowed --no-dialog --verbose --mode 640x480 --start 0:20:0 " + kProduction +
        " >" + out + " 2>&1 & pid=$!; "
        "wid=$(timeout 60 xdotool search --sync --onlyvisible --pid $pid | head -1); "
        "xdotool windowfocus --sync \"$wid\"; "
        "xdotool key space Right Right Home period period period period period; "
        "waitfor " + out + " \"frame drawn: 20100 ms paused\" && "
        "import -window \"$wid\" " + File ("paused.png") + " && "
        "xdotool key F2 && waitfor " + out + " \"frame drawn: 20100 ms paused\" \"key handled: overlay\" && "
        "import -window \"$wid\" " + File ("overlay.png") + " && "
        "xdotool key F2 Left && waitfor " + out + " \"frame drawn: 20000 ms paused\" \"key handled: overlay\" && "
        "xdotool windowmove \"$wid\" 0 0 windowsize \"$wid\" 1000 500 && "
        "waitfor " + out + " \"frame drawn: 20000 ms paused\" \"window sized: 1000x500\" && "
        "import -window \"$wid\" " + File ("resized.png") + "; "
        "xdotool key Escape; wait $pid";
    const CommandRun run = RunCommand ("env -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy timeout 120 " +
                                       UnderXvfb ("1280x1024x24", script));
    ASSERT_EQ (run.status, 0) << run.out;
    const CommandRun shots = RunCommand (kQuarn + " --headless --no-music --mode 640x480 --shot 20100 " +
                                         File ("20100.png") + " --shot 20000 " + File ("20000.png") + " " + kProduction);
    ASSERT_EQ (shots.status, 0) << shots.out;

    const Picture paused = ReadPNG (File ("paused.png"));
    const Picture at20100 = ReadPNG (File ("20100.png"));
    const Picture at20000 = ReadPNG (File ("20000.png"));
    ASSERT_EQ (paused.width, 640);
    ASSERT_EQ (paused.height, 481);
    ASSERT_EQ (at20100.width, 640);
    // The same frame as the shot, and measurably not the one 100 ms before it.
    EXPECT_LT (Difference (paused, at20100), 0.5);
    EXPECT_GT (Difference (paused, at20000), 2.0);

    // The overlay sits in the top left corner and nowhere else.
    const Picture overlay = ReadPNG (File ("overlay.png"));
    ASSERT_EQ (overlay.width, 640);
    // The pixels it changes lie in a box at the top left, as wide as its longest line (the scene's
    // file name) and no wider than half the picture.
    int right = -1, bottom = -1;
    double changed = 0.0;
    for (int y = 1; y < 481; ++y)
        for (int x = 0; x < 640; ++x)
            if (overlay.Grey (x, y) != paused.Grey (x, y)) {
                right = std::max (right, x);
                bottom = std::max (bottom, y);
                changed += 1.0;
            }
    EXPECT_GT (right, 60);
    EXPECT_LT (right, 320);
    EXPECT_GT (bottom, 20);
    EXPECT_LT (bottom, 120);
    EXPECT_GT (changed / ((right + 1.0) * bottom), 0.2);

    // 1000 x 500 (still paused, Left held at --start's 20 s): a 666 x 500 picture in the middle, black bars
    // of 167 pixels beside it.
    const Picture resized = ReadPNG (File ("resized.png"));
    ASSERT_EQ (resized.width, 1000) << run.out;
    ASSERT_EQ (resized.height, 500);
    EXPECT_EQ (resized.Mean (0, 0, 167, 500), 0.0);
    EXPECT_EQ (resized.Mean (833, 0, 167, 500), 0.0);
    EXPECT_GT (resized.Mean (167, 0, 666, 500), 20.0);
    EXPECT_GT (resized.Mean (167, 0, 3, 500), 5.0);
    EXPECT_GT (resized.Mean (830, 0, 3, 500), 5.0);
}

// The sample production's scenes with a script of its own, packed beside its soundtrack: the
// seabed from 0 to 8 s, the tunnel from 8 to 16 s, the seabed again from 16 s. With release set,
// a release point at 9 s is read before the seabed's second play: from 9 s on the seabed is drawn
// without what the point deleted, in every way of watching.
std::string PackReleaseProduction (const fs::path& folder, bool release)
{
    const fs::path data = folder / (release ? "release-data" : "whole-data");
    fs::copy (fs::path (QUARN_BINARY_DIR) / "production/data", data, fs::copy_options::recursive);
    std::ofstream (data / "Demo/Skrypt.txt")
        << "init set maxscenes 2 set global duration 0:30:000 set global end 0:30:000 end_init\n"
           "begin\n"
           "load scene Seabed Demo/Scena_z_dziadem_dno.lws\n"
           "load scene Tunnel Demo/Tunel.lws\n"
           "play scene Seabed SeabedWide at 0:00:000 from 0:00:000 to 0:08:000\n"
           "play scene Tunnel TunnelCam at 0:08:000 from 0:00:000 to 0:08:000\n"
        << (release ? "garbage_collection at 0:09:000\n" : "")
        << "play scene Seabed SeabedWide at 0:16:000 from 0:04:000 to 0:12:000\n"
           "end\n";
    const fs::path archive = folder / (release ? "release" : "whole") / "demo.dat";
    fs::create_directories (archive.parent_path ());
    const CommandRun pack =
        RunCommand (std::string (QUARN_BINARY_DIR) + "/quarn-tool pack " + data.string () + " -o " + archive.string ());
    EXPECT_EQ (pack.status, 0) << pack.out;
    return archive.string ();
}

bool SamePixels (const Picture& a, const Picture& b)
{
    return a.width == b.width && a.height == b.height && a.rgb == b.rgb;
}

TEST_F (WatchingTest, ReleasePointsGiveTheSamePicturesInEveryWayOfWatching)
{
    const std::string archive = PackReleaseProduction (folder, true);
    const std::string whole = PackReleaseProduction (folder, false);
    const std::string shot = kQuarn + " --headless --no-music --mode 640x480 ";
    // Shots out of time order: the one at 4 s comes after the point at 9 s has run for 20 s.
    const CommandRun shots =
        RunCommand (shot + "--verbose --shot 20000 " + File ("s20.png") + " --shot 4000 " + File ("s4.png") + " " + archive);
    ASSERT_EQ (shots.status, 0) << shots.out;
    EXPECT_NE (shots.out.find ("loaded again for 4000 ms"), std::string::npos) << shots.out;
    // A loop over the point releases on every pass and loads again each time it starts over.
    const CommandRun loop = RunCommand (shot + "--loop --start 0:08:900 --end 0:09:100 --frames 60 " + archive);
    ASSERT_EQ (loop.status, 0) << loop.out;
    EXPECT_NE (loop.out.find ("loaded again for 8"), std::string::npos) << loop.out;
    const CommandRun wholeShot = RunCommand (shot + "--shot 20000 " + File ("whole20.png") + " " + whole);
    ASSERT_EQ (wholeShot.status, 0) << wholeShot.out;
    // A capture plays through the point in time order.
    const CommandRun capture = RunCommand (shot + "--capture " + File ("capture") + " --fps 1 --end 0:20:500 " + archive);
    ASSERT_EQ (capture.status, 0) << capture.out;

    // The window: paused at the start (Space, Home), 20 s on (two Page Downs) past the point, then
    // back over it to 4 s (Page Up, six Lefts).
    const std::string out = File ("window.txt");
    const std::string script =
        kWaitForLine + kQuarn + " --windowed --no-dialog --no-music --verbose --mode 640x480 " + archive + " >" + out +
        " 2>&1 & pid=$!; "
        "wid=$(timeout 60 xdotool search --sync --onlyvisible --pid $pid | head -1); "
        "xdotool windowfocus --sync \"$wid\"; waitfor " + out + " \"frame drawn: \" && "
        "xdotool key space Home && waitfor " + out + " \"frame drawn: 0 ms paused\" && "
        "xdotool key Next Next && waitfor " + out + " \"frame drawn: 20000 ms paused\" && "
        "import -window \"$wid\" " + File ("w20.png") + " && "
        "xdotool key Prior Left Left Left Left Left Left && waitfor " + out + " \"frame drawn: 4000 ms paused\" && "
        "import -window \"$wid\" " + File ("w4.png") + "; "
        "xdotool key Escape; wait $pid";
    const CommandRun run = RunCommand ("env -u SDL_VIDEODRIVER timeout 120 " + UnderXvfb ("1280x1024x24", script));
    std::ifstream printed (out);
    const std::string lines ((std::istreambuf_iterator<char> (printed)), std::istreambuf_iterator<char> ());
    ASSERT_EQ (run.status, 0) << run.out << lines;
    EXPECT_NE (lines.find ("loaded again for "), std::string::npos) << lines;

    const Picture s20 = ReadPNG (File ("s20.png"));
    const Picture s4 = ReadPNG (File ("s4.png"));
    ASSERT_EQ (s20.width, 640);
    // Released or not, the same moment is the same picture whichever way it is reached.
    EXPECT_TRUE (SamePixels (ReadPNG (File ("capture/frame_000020.png")), s20));
    EXPECT_TRUE (SamePixels (ReadPNG (File ("capture/frame_000004.png")), s4));
    EXPECT_LT (Difference (ReadPNG (File ("w20.png")), s20), 0.5);
    EXPECT_LT (Difference (ReadPNG (File ("w4.png")), s4), 0.5);
    // And the point did release: at 20 s the seabed lacks what the script without it still draws.
    const Picture whole20 = ReadPNG (File ("whole20.png"));
    double changed = 0.0;
    for (size_t i = 0; i < s20.rgb.size (); ++i)
        changed += std::fabs (double (s20.rgb[i]) - whole20.rgb[i]);
    EXPECT_GT (changed / double (s20.rgb.size ()), 2.0);
}

TEST_F (WatchingTest, FullScreenWithoutAModeKeepsTheDesktopsMode)
{
    const std::string out = File ("window.txt");
    const std::string script =
        kWaitForLine + kQuarn + " --fullscreen --no-dialog --no-music --verbose " + kProduction + " >" + out +
        " 2>&1 & pid=$!; "
        "wid=$(timeout 60 xdotool search --sync --onlyvisible --pid $pid | head -1); "
        "waitfor " + out + " \"frame drawn: \"; "
        "xdotool getwindowgeometry \"$wid\"; xdotool windowfocus --sync \"$wid\"; xdotool key Escape; wait $pid; "
        "status=$?; cat " + out + "; exit $status";
    const CommandRun run = RunCommand ("env -u SDL_VIDEODRIVER timeout 120 " + UnderXvfb ("1280x1024x24", script));
    EXPECT_EQ (run.status, 0) << run.out;
    EXPECT_NE (run.out.find ("Geometry: 1280x1024"), std::string::npos) << run.out;
    EXPECT_EQ (run.out.find ("warning:"), std::string::npos) << run.out;
}

TEST_F (WatchingTest, ARangePlaysHeadlessAndTheSmallOptionsAnswer)
{
    struct Case {
        std::string arguments;
        int status;
        std::string output;
    };
    const Case cases[] = {
        // One second of the film from 20 s, with its music on the dummy driver.
        {"--headless --start 0:20:0 --end 0:21:0 " + kProduction, 0, "\nframes "},
        {"--headless --start 2:00:0 " + kProduction, 2, "--start 120000 ms: the demo ends at 80000 ms"},
        {"--headless --start 0:30:0 --end 0:20:0 " + kProduction, 2, "--start 30000 ms: the demo ends at 20000 ms"},
        {"--headless --end 0:0:0 " + kProduction, 2, "--end 0 ms: playback starts at 0 ms"},
        {"--vsync sometimes", 2, "--vsync: \"sometimes\" is not a valid value"},
        {"--version", 0, "quarn 0.1\n"},
        {"--headless --list-modes", 0, "desktop "},
        {"--help", 0, "  Space               pause or resume (the music too)\n"},
        {"--help", 0, "  --start T "},
    };
    for (const Case& c : cases) {
        const CommandRun run = RunCommand ("env SDL_AUDIODRIVER=dummy " + kQuarn + " " + c.arguments);
        EXPECT_EQ (run.status, c.status) << c.arguments << "\n" << run.out;
        EXPECT_NE (run.out.find (c.output), std::string::npos) << c.arguments << "\n" << run.out;
        EXPECT_EQ (run.out.find ("warning:"), std::string::npos) << c.arguments << "\n" << run.out;
    }
}

// Headless play starts with a line saying so and how long the film is, then shows how far it is:
// a plain line at every tenth into a pipe, a bar redrawn in place on a terminal, each ending before
// the statistics.
TEST_F (WatchingTest, HeadlessPlaySaysWhatItPlaysAndHowFarItIs)
{
    const std::string run = kQuarn + " --headless --no-music --mode 320x240 --start 0:20:0 --end 0:22:0 " + kProduction;
    const CommandRun piped = RunCommand (run + " 2>&1");
    ASSERT_EQ (piped.status, 0) << piped.out;
    std::istringstream lines (piped.out);
    std::vector<std::string> shown;
    bool started = false;
    for (std::string line; std::getline (lines, line);) {
        if (line == "playing headless: 0:02 of the film, from demo time 0:20:000 to 0:22:000") {
            EXPECT_TRUE (shown.empty ()) << piped.out;
            started = true;
        }
        if (line.rfind ("play ", 0) == 0)
            shown.push_back (line);
    }
    EXPECT_TRUE (started) << piped.out;
    // Frames come at the machine's pace, so a tenth may pass within one; the first and the last
    // are always shown, in order.
    ASSERT_GE (shown.size (), 2u) << piped.out;
    EXPECT_LE (shown.size (), 11u) << piped.out;
    EXPECT_EQ (shown.front (), "play 0:00/0:02") << piped.out;
    EXPECT_EQ (shown.back ().rfind ("play 0:02/0:02, ", 0), 0u) << piped.out;
    EXPECT_NE (piped.out.find (shown.back () + "\nframes "), std::string::npos) << piped.out;

    // On a terminal (script(1) gives the player one) the bar is redrawn in place and ends full.
    const CommandRun terminal = RunCommand ("script -qec '" + run + "' /dev/null");
    ASSERT_EQ (terminal.status, 0) << terminal.out;
    EXPECT_NE (terminal.out.find ("\rplay [------------------------------] 0:00/0:02"), std::string::npos)
        << terminal.out;
    const size_t full = terminal.out.find ("\rplay [##############################] 0:02/0:02, ");
    ASSERT_NE (full, std::string::npos) << terminal.out;
    EXPECT_NE (terminal.out.find ("fps   \r\nframes ", full), std::string::npos) << terminal.out;
    EXPECT_EQ (terminal.out.find ("\nplay "), std::string::npos) << terminal.out;
}

}  // namespace
