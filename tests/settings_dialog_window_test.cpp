// The settings dialog as a person meets it: a real window under Xvfb, Start taken with Return and
// the demo window opening, Exit clicked and the program ending with exit code 0, and the choices of
// one Start preselected at the next.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/run_command.h"
#include "tools/writers/image_writer.h"
#include "tools/writers/mp3_writer.h"

namespace {

namespace fs = std::filesystem;

const std::string kQuarn = std::string (QUARN_BINARY_DIR) + "/quarn";

class SettingsDialogWindowTest : public testing::Test {
protected:
    fs::path folder = fs::temp_directory_path () / ("quarn-dialog-test-" + std::to_string (getpid ()));
    std::string archive;

    // A production with no scenes that would play black frames for a minute: its loading picture,
    // an empty clip script and its soundtrack.
    void SetUp () override
    {
        fs::remove_all (folder);
        fs::create_directories (folder / "data/Demo");
        std::ofstream (folder / "data/Demo/Skrypt.txt") << "init set global duration 1:0:0 end_init\nbegin end\n";
        std::ofstream (folder / "data/Demo/ClipScript.txt") << "begin\nend\n";
        const auto grey = [] (int, int, uint8_t* p) { p[0] = p[1] = p[2] = 90; };
        ASSERT_TRUE (SaveFileBytes ((folder / "data/Demo/VodidAvore.jpg").string (),
                                    WriteJPEG (MakeRasterImage (64, 64, 3, grey), 90)));
        archive = (folder / "demo.dat").string ();
        const CommandRun pack =
            RunCommand (std::string (QUARN_BINARY_DIR) + "/quarn-tool pack " + (folder / "data").string () + " -o " +
                        archive);
        ASSERT_EQ (pack.status, 0) << pack.out;
        std::vector<int16_t> silence (4410 * 2);
        std::vector<uint8_t> mp3;
        std::string error;
        ASSERT_TRUE (EncodeMp3 ({silence.data (), 4410, 2, 44100}, kMp3DefaultBitrate, &mp3, &error)) << error;
        std::ofstream (folder / "Ondrel.mp3", std::ios::binary)
            .write (reinterpret_cast<const char*> (mp3.data ()), std::streamsize (mp3.size ()));
    }
    void TearDown () override { fs::remove_all (folder); }

    // The dialog is used once the player says it is shown, and the demo window looked at once it
    // says it has drawn its first frame (its --verbose lines go to "$out"); a person's keys and
    // clicks on the dialog are still retried until they take.
    static std::string StartDemo ()
    {
        return "for i in $(seq 60); do xdotool windowfocus \"$dialog\" key Return 2>/dev/null; "
               "grep -q \"frame drawn: \" \"$out\" && break; sleep 0.5; done; "
               "demo=$(xdotool search --onlyvisible --name \"^Quarn ?Engine\" 2>/dev/null | head -1); ";
    }
    static std::string EndDemo ()
    {
        return "xdotool windowfocus --sync \"$demo\" key Escape; waitfor \"$out\" \"key handled: quit\"";
    }

    // Runs the player under its own X server (a display no other test shares) with the shell script that plays the user's part;
    // "$dialog" is the settings dialog's window once it shows. The dialog keeps its choices in the
    // test's own configuration folder.
    CommandRun RunWithDialog (const std::string& user, const std::string& options = "")
    {
        const std::string script = kWaitForLine + "out=" + (folder / "player.txt").string () + "; XDG_CONFIG_HOME=" +
                                   (folder / "config").string () + " " + kQuarn + " --verbose " + options + " " +
                                   archive + " >\"$out\" 2>&1 & pid=$!; "
                                   "dialog=$(timeout 30 xdotool search --sync --onlyvisible --name \"^Quarn$\" | head -1); "
                                   "waitfor \"$out\" \"dialog shown\"; "
                                   "xdotool windowfocus --sync \"$dialog\"; " + user + "; wait $pid; status=$?; "
                                   "cat \"$out\"; exit $status";
        return RunCommand ("env -u SDL_VIDEODRIVER timeout 60 " + UnderXvfb ("1024x768x24", script));
    }
};

TEST_F (SettingsDialogWindowTest, ReturnStartsTheDemo)
{
    // Start is the default button. The display lists only its own 1024 x 768; full screen in that
    // mode covers the screen exactly (a window would be one pixel taller). Only Escape ends the
    // minute's demo.
    const CommandRun run = RunWithDialog (
        StartDemo () + "test -n \"$demo\" && echo demo window shown; "
        "xdotool getwindowgeometry \"$demo\"; " + EndDemo (), "--fullscreen --mode 1024x768");
    EXPECT_EQ (run.status, 0) << run.out;
    EXPECT_NE (run.out.find ("demo window shown"), std::string::npos) << run.out;
    EXPECT_NE (run.out.find ("Position: 0,0"), std::string::npos) << run.out;
    EXPECT_NE (run.out.find ("Geometry: 1024x768\n"), std::string::npos) << run.out;
    EXPECT_LT (run.seconds, 50.0) << run.out;
}

TEST_F (SettingsDialogWindowTest, WindowedPlaysInAWindowOfTheChosenMode)
{
    // --windowed ticks the box: a window one pixel taller than the mode.
    const CommandRun run = RunWithDialog (
        StartDemo () + "xdotool getwindowgeometry \"$demo\"; " + EndDemo (), "--windowed --mode 1024x768");
    EXPECT_EQ (run.status, 0) << run.out;
    EXPECT_NE (run.out.find ("Geometry: 1024x769\n"), std::string::npos) << run.out;
}

TEST_F (SettingsDialogWindowTest, TheChoicesOfOneStartArePreselectedAtTheNext)
{
    const std::string geometry = StartDemo () + "xdotool getwindowgeometry \"$demo\"; " + EndDemo ();
    // The first start on a software renderer: 640 x 480, in a window since the display cannot
    // change to it (there is no settings file yet).
    CommandRun run = RunWithDialog (geometry);
    EXPECT_EQ (run.status, 0) << run.out;
    EXPECT_NE (run.out.find ("Geometry: 640x481\n"), std::string::npos) << run.out;

    // Choices made on the command line are shown by the dialog, and Start keeps them.
    run = RunWithDialog (geometry, "--windowed --mode 1024x768 --no-music --loop --shadow-map 1024");
    EXPECT_EQ (run.status, 0) << run.out;
    EXPECT_NE (run.out.find ("Geometry: 1024x769\n"), std::string::npos) << run.out;
    std::ifstream in (folder / "config/quarn/settings");
    std::stringstream kept;
    kept << in.rdbuf ();
    EXPECT_EQ (kept.str (), "# The settings dialog's last choices; options on quarn's command line win over them.\n"
                            "mode 1024x768\nsamples 0\nanisotropy 0\nshadow-map 1024\nwindowed 1\nno-music 1\nloop 1\n");

    // The next start preselects them.
    run = RunWithDialog (geometry);
    EXPECT_EQ (run.status, 0) << run.out;
    EXPECT_NE (run.out.find ("Geometry: 1024x769\n"), std::string::npos) << run.out;
}

TEST_F (SettingsDialogWindowTest, ExitEndsTheProgram)
{
    // The Exit button is the last of the four at the foot of the 410 x 320 dialog.
    const CommandRun run = RunWithDialog (
        "for i in $(seq 60); do xdotool mousemove --window \"$dialog\" 346 303 click 1 2>/dev/null; sleep 0.5; "
        "kill -0 $pid 2>/dev/null || break; done; "
        "xdotool search --onlyvisible --name \"^Quarn ?Engine\" || echo no demo window");
    EXPECT_EQ (run.status, 0) << run.out;
    EXPECT_NE (run.out.find ("no demo window"), std::string::npos) << run.out;
    EXPECT_LT (run.seconds, 50.0) << run.out;
}

}  // namespace
