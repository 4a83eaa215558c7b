// Live reload: the sample production played from its folder in a window under Xvfb, paused; a
// picture saved over one of its textures shows at the same time, a broken save keeps the picture
// and says why, and the next good save recovers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "tests/png_picture.h"
#include "tests/run_command.h"

namespace {

namespace fs = std::filesystem;

// The mean difference per channel (0 to 255) between the window's picture, below its one extra
// row at the top, and a shot of the mode's size, over the rows from top down (the overlay's lines
// lie above them).
double Difference (const Picture& window, const Picture& shot, int top)
{
    double sum = 0.0;
    for (int y = top; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            for (int c = 0; c < 3; ++c)
                sum += std::fabs (double (window.At (x, y + 1)[c]) - shot.At (x, y)[c]);
    return sum / (3.0 * shot.width * (shot.height - top));
}

class LiveReloadTest : public testing::Test {
protected:
    fs::path folder = fs::temp_directory_path () / ("quarn-live-reload-" + std::to_string (getpid ()));
    fs::path data = folder / "data";
    void SetUp () override
    {
        fs::remove_all (folder);
        fs::create_directories (folder);
        fs::copy (fs::path (QUARN_BINARY_DIR) / "production/data", data, fs::copy_options::recursive);
    }
    void TearDown () override { fs::remove_all (folder); }
    std::string File (const std::string& name) const { return (folder / name).string (); }

    // The frame at 12 s of the folder as it stands, as a shot.
    Picture Shot (const std::string& name)
    {
        const CommandRun run = RunCommand (std::string (QUARN_BINARY_DIR) + "/quarn --headless --no-music --mode 640x480 "
                                           "--shot 0:12:0 " + File (name) + " " + data.string ());
        EXPECT_EQ (run.status, 0) << run.out;
        return ReadPNG (File (name));
    }
};

TEST_F (LiveReloadTest, ASavedTextureShowsAtTheSamePausedTimeAndABrokenOneKeepsThePicture)
{
    const fs::path sand = data / "Demo/Tex/Sand.jpg";
    const fs::path original = folder / "Sand.jpg";
    fs::copy_file (sand, original);
    const Picture before = Shot ("before.png");
    fs::copy_file (data / "Demo/Tex/Marble.jpg", sand, fs::copy_options::overwrite_existing);
    const Picture marble = Shot ("marble.png");
    fs::copy_file (original, sand, fs::copy_options::overwrite_existing);

    // waitcount FILE PATTERN N: until the player's output holds N lines matching the pattern;
    // waitmore FILE PATTERN: until it holds one more than when $seen was counted. Each waits up
    // to three minutes: a player built with the sanitizers, on two cores shared with another
    // test, takes most of a minute to load the film before its first line.
    const std::string out = File ("out.txt");
    const std::string paused = "frame drawn: 12000 ms paused";
    const std::string script =
        "waitcount () { for i in $(seq 3600); do [ $(grep -c \"$2\" \"$1\") -ge $3 ] && return 0; sleep 0.05; done; "
        "echo \"not $3 lines $2 in $1\"; cat \"$1\"; return 1; }; "
        "waitmore () { waitcount \"$1\" \"$2\" $((seen + 1)); }; " +
        std::string (QUARN_BINARY_DIR) + "/quarn --windowed --no-dialog --no-music --verbose --mode 640x480 --start 0:12:0 " +
        data.string () + " > " + out + " 2>&1 & pid=$!; "
        "wid=$(timeout 180 xdotool search --sync --onlyvisible --pid $pid | head -1); "
        // Paused, then back to the start: 12000 ms paused, whether Space came during the load or
        // after the first frames.
        "xdotool windowfocus --sync \"$wid\"; xdotool key space; "
        "waitcount " + out + " \" ms paused\" 1; seen=$(grep -c \"" + paused + "\" " + out + "); xdotool key Home; "
        "waitmore " + out + " \"" + paused + "\" && sleep 0.3 && import -window \"$wid\" " + File ("w-before.png") + "; "
        // A good save: another picture over the sand's file.
        "seen=$(grep -c \"" + paused + "\" " + out + "); "
        "cp " + (data / "Demo/Tex/Marble.jpg").string () + " " + sand.string () + "; "
        "waitcount " + out + " \"loaded again after a save\" 1 && waitmore " + out + " \"" + paused +
        "\" && sleep 0.3 && import -window \"$wid\" " + File ("w-marble.png") + "; "
        // A broken save: the marble stays, and the overlay says why.
        "seen=$(grep -c \"" + paused + "\" " + out + "); "
        "head -c 100 /dev/urandom > " + sand.string () + "; "
        "waitcount " + out + " \"the save does not load\" 1 && waitmore " + out + " \"" + paused +
        "\" && sleep 0.3 && import -window \"$wid\" " + File ("w-broken.png") + "; "
        // The next good save recovers.
        "seen=$(grep -c \"" + paused + "\" " + out + "); "
        "cp " + original.string () + " " + sand.string () + "; "
        "waitcount " + out + " \"loaded again after a save\" 2 && waitmore " + out + " \"" + paused +
        "\" && sleep 0.3 && import -window \"$wid\" " + File ("w-again.png") + "; "
        "xdotool key Escape; wait $pid";
    const CommandRun run = RunCommand ("env -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy timeout 540 " +
                                       UnderXvfb ("1280x1024x24", script));
    ASSERT_EQ (run.status, 0) << run.out;
    const std::string told = RunCommand ("cat " + out).out;

    const Picture windowBefore = ReadPNG (File ("w-before.png"));
    const Picture windowMarble = ReadPNG (File ("w-marble.png"));
    const Picture windowBroken = ReadPNG (File ("w-broken.png"));
    const Picture windowAgain = ReadPNG (File ("w-again.png"));
    for (const Picture* p : {&windowBefore, &windowMarble, &windowBroken, &windowAgain}) {
        ASSERT_EQ (p->width, 640) << told;
        ASSERT_EQ (p->height, 481) << told;
    }
    // Each picture is the shot of the same time with the files as they stood, and measurably not
    // the other one. The rows of the overlay are left out where it shows.
    EXPECT_LT (Difference (windowBefore, before, 0), 0.5);
    EXPECT_GT (Difference (windowBefore, marble, 0), 2.0);
    EXPECT_LT (Difference (windowMarble, marble, 0), 0.5);
    EXPECT_GT (Difference (windowMarble, before, 0), 2.0);
    EXPECT_LT (Difference (windowBroken, marble, 120), 0.5);
    EXPECT_GT (Difference (windowBroken, marble, 0), Difference (windowBroken, marble, 120)) << "no overlay";
    EXPECT_LT (Difference (windowAgain, before, 0), 0.5);
    EXPECT_NE (told.find ("quarn: the save does not load, the picture stays as it was: Demo/Tex/Sand.jpg: not a BMP, "
                          "TGA, JPEG or PNG image"),
               std::string::npos)
        << told;
}

}  // namespace
