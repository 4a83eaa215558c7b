// The player as a user runs it: headless to the end of a small production, a frame limit, a real
// window under Xvfb ended with Escape, and the failures of the command line and the archive.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/writers/image_writer.h"
#include "tools/writers/mp3_writer.h"
#include "tests/run_command.h"

namespace {

namespace fs = std::filesystem;


const std::string kQuarn = std::string (QUARN_BINARY_DIR) + "/quarn";

class PlayerTest : public testing::Test {
protected:
    fs::path folder = fs::temp_directory_path () / ("quarn-player-test-" + std::to_string (getpid ()));
    void SetUp () override { fs::remove_all (folder); }
    void TearDown () override { fs::remove_all (folder); }

    // A production with no scenes: the timeline shows black frames until its end time.
    std::string Pack (const std::string& script)
    {
        fs::create_directories (folder / "data/Demo");
        std::ofstream (folder / "data/Demo/Skrypt.txt") << script;
        // Every production has a loading picture and a clip script, even one without clips.
        std::ofstream (folder / "data/Demo/ClipScript.txt") << "begin\nend\n";
        EXPECT_TRUE (SaveFileBytes ((folder / "data/Demo/VodidAvore.jpg").string (),
                                    WriteJPEG (MakeRasterImage (64, 64, 3, [] (int, int, uint8_t* p) { p[0] = p[1] = p[2] = 90; }), 90)));
        const std::string archive = (folder / "demo.dat").string ();
        const CommandRun pack = RunCommand (std::string (QUARN_BINARY_DIR) + "/quarn-tool pack " + (folder / "data").string () +
                                " -o " + archive);
        EXPECT_EQ (pack.status, 0) << pack.out;
        std::vector<int16_t> silence (4410 * 2);
        std::vector<uint8_t> mp3;
        std::string error;
        EXPECT_TRUE (EncodeMp3 ({silence.data (), 4410, 2, 44100}, kMp3DefaultBitrate, &mp3, &error)) << error;
        std::ofstream (folder / "Ondrel.mp3", std::ios::binary)
            .write (reinterpret_cast<const char*> (mp3.data ()), std::streamsize (mp3.size ()));
        return archive;
    }
};

double Statistic (const std::string& out, const std::string& key)
{
    const size_t at = out.find ("\n" + key + " ");
    return at == std::string::npos ? -1.0 : std::stod (out.substr (at + key.size () + 2));
}

TEST_F (PlayerTest, HeadlessRunEndsAtTheScriptsEndTime)
{
    const std::string archive = Pack ("init set global duration 0:5:0 set global end 0:1:200 end_init\nbegin end\n");
    // Run from elsewhere: the archive's folder becomes the working folder. The production has no
    // scene, which the player warns about; --quiet keeps the run free of warnings.
    const CommandRun run = RunCommand ("cd / && " + kQuarn + " --headless --quiet " + archive);
    EXPECT_EQ (run.status, 0) << run.out;
    EXPECT_GE (run.seconds, 1.2) << run.out;
    EXPECT_EQ (run.out.find ("warning:"), std::string::npos) << run.out;
    EXPECT_EQ (run.out.find ("Error"), std::string::npos) << run.out;
    EXPECT_GT (Statistic (run.out, "frames"), 1.0) << run.out;
    EXPECT_GE (Statistic (run.out, "frame_ms_median"), 0.0) << run.out;
    EXPECT_GE (Statistic (run.out, "frame_ms_p99"), Statistic (run.out, "frame_ms_median")) << run.out;
    EXPECT_GT (Statistic (run.out, "first_frame_ms"), 0.0) << run.out;
    EXPECT_GE (Statistic (run.out, "frame_ms_max"), Statistic (run.out, "frame_ms_p99")) << run.out;
    // The printed progress ends full, at the steps the load really took.
    const size_t done = run.out.find ("loading done: ");
    ASSERT_NE (done, std::string::npos) << run.out;
    const int steps = std::stoi (run.out.substr (done + 14));
    const std::string before = "\n" + run.out.substr (0, done);
    const size_t last = before.rfind ("\nloading ");
    ASSERT_NE (last, std::string::npos) << run.out;
    EXPECT_EQ (before.substr (last + 1), "loading " + std::to_string (steps) + "/" + std::to_string (steps) + "\n")
        << run.out;
}

TEST_F (PlayerTest, FrameLimitStopsTheRun)
{
    const std::string archive = Pack ("init set global duration 1:0:0 end_init\nbegin end\n");
    const CommandRun run = RunCommand (kQuarn + " --headless --no-music --frames 7 " + archive);
    EXPECT_EQ (run.status, 0) << run.out;
    EXPECT_EQ (Statistic (run.out, "frames"), 7.0) << run.out;
}

TEST_F (PlayerTest, WindowUnderXvfbEndsWithEscape)
{
    const std::string archive = Pack ("init set global duration 1:0:0 end_init\nbegin end\n");
    // The demo would run for a minute: only the Escape key ends it this soon. The window is found
    // by its process, not by its title, which turns into the frame rate after 200 frames; the key
    // goes once the player says it has drawn its first frame.
    const std::string out = (folder / "window.txt").string ();
    const std::string script =
        kWaitForLine + kQuarn + " --windowed --no-dialog --verbose " + archive + " >" + out + " 2>&1 & pid=$!; "
        "wid=$(timeout 30 xdotool search --sync --onlyvisible --pid $pid | head -1); "
        "waitfor " + out + " \"frame drawn: \" && xdotool windowfocus --sync \"$wid\" key Escape && "
        "waitfor " + out + " \"key handled: quit\"; wait $pid";
    const CommandRun run = RunCommand ("env -u SDL_VIDEODRIVER timeout 60 " + UnderXvfb ("1280x1024x24", script));
    EXPECT_EQ (run.status, 0) << run.out;
    EXPECT_LT (run.seconds, 50.0) << run.out;
}

TEST_F (PlayerTest, MusicMessagesSayWhatHappened)
{
    const std::string archive = Pack ("init set global duration 0:1:0 end_init\nbegin end\n");
    fs::remove (folder / "Ondrel.mp3");
    struct Case {
        std::string environment;
        std::string arguments;
        std::string message;              // "" = nothing about music at all
    };
    const Case cases[] = {
        {"", "", "warning: Brak pilku muzycznego.\nOndrel.mp3 not found beside demo.dat: playing without music\n"},
        {"SDL_AUDIODRIVER=nosuchdriver", "", "warning: Inicjacja diwajsu\nno audio device ("},
        {"", "--no-music", ""},
        {"SDL_AUDIODRIVER=nosuchdriver", "--no-music", ""},
        {"", "--quiet", ""},
        {"SDL_AUDIODRIVER=nosuchdriver", "--quiet", ""},
    };
    for (const Case& c : cases) {
        const CommandRun run =
            RunCommand ("env " + c.environment + " " + kQuarn + " --headless --frames 2 " + c.arguments + " " + archive);
        EXPECT_EQ (run.status, 0) << c.environment << c.arguments << "\n" << run.out;
        if (c.message.empty()) {
            for (const char* word : {"music", "Ondrel", "audio", "Error", "Brak", "Inicjacja"})
                EXPECT_EQ (run.out.find (word), std::string::npos) << c.environment << c.arguments << "\n" << run.out;
        } else {
            // The film plays on without music: a warning, never an error.
            EXPECT_NE (run.out.find (c.message), std::string::npos) << c.environment << c.arguments << "\n" << run.out;
            EXPECT_EQ (run.out.find ("Error"), std::string::npos) << c.environment << c.arguments << "\n" << run.out;
        }
    }
}

TEST_F (PlayerTest, FailuresExitNonZeroWithAMessage)
{
    const std::string archive = Pack ("init set global duration 0:1:0 end_init\nbegin end\n");
    struct Case {
        std::string arguments;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {"--bogus", 2, "unknown option \"--bogus\""},
        {"--shadow-map 100", 2, "--shadow-map: \"100\" is not a valid value"},
        {(folder / "missing.dat").string (), 1, "missing.dat"},
        {"--anisotropy 16 --samples 0 --headless " + archive, 0, ""},
        {"--shot 1000", 2, "--shot T FILE: FILE is missing"},
        {"--shot 1000 --no-music", 2, "--shot T FILE: FILE is missing"},
        // An empty FILE is missing too: the time before it is valid.
        {"--shot 1000 ''", 2, "--shot T FILE: FILE is missing"},
        {"--shot", 2, "--shot T FILE: T and FILE are missing"},
        {"--shot soon a.png", 2, "--shot: \"soon\" is not a valid value"},
        {folder.string (), 1, folder.filename ().string () + ": not a production folder: it holds no Demo/Skrypt.txt"},
        {(folder / "data").string () + "/", 0, ""},
        {"--help", 0, "usage: quarn"},
    };
    for (const Case& c : cases) {
        const CommandRun run = RunCommand (kQuarn + " --headless --frames 2 " + c.arguments);
        EXPECT_EQ (run.status, c.status) << c.arguments << "\n" << run.out;
        EXPECT_NE (run.out.find (c.message), std::string::npos) << c.arguments << "\n" << run.out;
    }
    // A usage mistake is its one line and where to look, not the whole help.
    const CommandRun mistake = RunCommand (kQuarn + " --bogus");
    EXPECT_EQ (mistake.out, "quarn: unknown option \"--bogus\"\nsee quarn --help\n");
    // Asked for a window where there is no display, the player says it plays headless.
    const CommandRun windowless = RunCommand ("env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER= " + kQuarn +
                                              " --windowed --no-music --frames 2 " + archive);
    EXPECT_EQ (windowless.status, 0) << windowless.out;
    EXPECT_NE (windowless.out.find ("quarn: --windowed: there is no display, so it plays headless"), std::string::npos)
        << windowless.out;
}

}  // namespace
