// The 4:3 picture and its letterbox bars, the first gamma and its ramp, the player's command line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "assets/scene.h"
#include "core/render_buffer.h"
#include "shell/gamma.h"
#include "shell/options.h"
#include "shell/window.h"
#include "tests/launch_arguments.h"

namespace {

// C++ gives a struct no equality of its own, so the window test compares rectangles through this,
// field by field and exactly, with no tolerance for a pixel lost to rounding.
bool operator== (const QuarnRect& a, const QuarnRect& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

TEST (Window, PictureAndBarsForClientSizes)
{
    struct Case {
        int clientWidth;
        int clientHeight;
        QuarnRect picture;
        int barCount;
        QuarnRect first;
        QuarnRect second;
    };
    // The picture is the largest 4:3 rectangle that fits, centred. At 1000 x 600 the height allows
    // 600 * 4 / 3 = 800 columns, and the 200 left over make two bars of 100. An odd remainder goes
    // to the second bar: 1001 leaves 201, split into 100 and 101. Bars come as a pair even when
    // the first is empty, as at 640 x 481. An empty client area still yields a 1 x 1 picture, so
    // neither side is ever zero in these cases.
    const Case cases[] = {
        {1000, 600, {100, 0, 800, 600}, 2, {0, 0, 100, 600}, {900, 0, 100, 600}},
        {800, 700, {0, 50, 800, 600}, 2, {0, 0, 800, 50}, {0, 650, 800, 50}},
        {800, 600, {0, 0, 800, 600}, 0, {}, {}},
        // Full screen at 640 x 480: the window is one pixel taller; the top bar covers that row.
        {640, 481, {0, 0, 640, 480}, 2, {0, 0, 640, 0}, {0, 480, 640, 1}},
        {1001, 600, {100, 0, 800, 600}, 2, {0, 0, 100, 600}, {900, 0, 101, 600}},
        {0, 0, {0, 0, 1, 1}, 0, {}, {}},
        {1, 100, {0, 49, 1, 1}, 2, {0, 0, 1, 49}, {0, 50, 1, 50}},
        {3, 2, {0, 0, 3, 2}, 0, {}, {}},
    };
    for (const Case& c : cases) {
        // Zeroed afresh for each size, so a projectionDirty of 1 below can only have been set by
        // this SizeWindow call.
        QuarnRenderBuffer state {};
        SizeWindow (&state, c.clientWidth, c.clientHeight);
        EXPECT_EQ (state.projectionDirty, 1);
        EXPECT_TRUE (PictureViewport (&state.geometry) == c.picture) << c.clientWidth << "x" << c.clientHeight;
        QuarnRect bars[2] = {};
        ASSERT_EQ (LetterboxBars (&state.geometry, bars), c.barCount) << c.clientWidth << "x" << c.clientHeight;
        // Cases without bars leave both expected rectangles empty as fillers, so they are compared
        // only when a pair was returned.
        if (c.barCount == 2) {
            EXPECT_TRUE (bars[0] == c.first) << c.clientWidth << "x" << c.clientHeight;
            EXPECT_TRUE (bars[1] == c.second) << c.clientWidth << "x" << c.clientHeight;
        }
    }
}

TEST (FrameStats, TheLongestFrameShowsPastTheHistogramsEnd)
{
    // Two stalls of 4 and 5 s among short frames: the histogram ends at 2 s, the maximum does not.
    QuarnShell shell {};
    // The counters must start at zero, hence calloc. The test owns this block and frees it itself.
    shell.stats = static_cast<QuarnFrameStats*> (std::calloc (1, sizeof (QuarnFrameStats)));
    for (int i = 0; i < 50; ++i)
        RecordFrameTime (&shell, 1.0);
    // The longer stall comes first, so a maximum that merely kept the latest stall would report
    // 4000 and fail. The 99th percentile of 52 frames falls among the two stalls, and both lie
    // past the histogram, so its end is printed.
    RecordFrameTime (&shell, 5000.25);
    RecordFrameTime (&shell, 4000.0);
    testing::internal::CaptureStdout ();
    PrintFrameStats (&shell);
    const std::string out = testing::internal::GetCapturedStdout ();
    std::free (shell.stats);
    EXPECT_NE (out.find ("frames 52\n"), std::string::npos) << out;
    EXPECT_NE (out.find ("frame_ms_p99 2000.005\n"), std::string::npos) << out;
    EXPECT_NE (out.find ("frame_ms_max 5000.250\n"), std::string::npos) << out;
}

// Each scene gets its own line, in the order the film first shows it: a stall at a scene's start
// stands out against that scene's median, not against the film's.
TEST (FrameStats, EachSceneHasItsOwnLine)
{
    QuarnShell shell {};
    shell.stats = static_cast<QuarnFrameStats*> (std::calloc (1, sizeof (QuarnFrameStats)));
    // One scene more than the table holds, so the last one overflows it. The vector is never
    // resized after this, which keeps the scene pointers passed to the recorder valid.
    std::vector<QuarnScene> scenes (kMaxStatScenes + 1);
    for (size_t i = 0; i < scenes.size (); ++i)
        std::snprintf (scenes[i].name, sizeof scenes[i].name, "Scene%zu", i);
    std::snprintf (scenes[0].name, sizeof scenes[0].name, "Busy");
    std::snprintf (scenes[1].name, sizeof scenes[1].name, "Calm");
    // Film totals and scene totals are recorded by separate calls, so each simulated frame has to
    // make both.
    auto frame = [&shell] (const QuarnScene* scene, double ms) {
        RecordFrameTime (&shell, ms);
        RecordSceneFrameTime (&shell, scene, ms);
    };
    for (int i = 0; i < 50; ++i)
        frame (&scenes[0], 30.0);
    frame (&scenes[1], 90.0);  // the calm scene's first frame stalls
    for (int i = 0; i < 100; ++i)
        frame (&scenes[1], 2.0);
    frame (nullptr, 1.0);      // a frame that shows no scene
    // Busy returns after Calm has been shown: the frame must join Busy's existing line, making 51,
    // and leave the order of the lines alone.
    frame (&scenes[0], 600.0); // past the scenes' histogram: its end, and the true maximum
    for (size_t i = 2; i < scenes.size (); ++i)
        frame (&scenes[i], 5.0);
    testing::internal::CaptureStdout ();
    PrintFrameStats (&shell);
    const std::string out = testing::internal::GetCapturedStdout ();
    // Freed as soon as the text is captured, because a failing ASSERT below returns from the test
    // at once.
    std::free (shell.stats);
    // Median and percentile are read from the histogram, so 30.0 prints as 30.010, while the
    // maximum and first frame are kept exactly. 99% of 51 frames is 50.49, and the expected value
    // stays with the 50th frame, so the single 600 ms stall shows only in the maximum.
    const std::string busy = "scene Busy frames 51 median_ms 30.010 p99_ms 30.010 max_ms 600.000 first_ms 30.000\n";
    const std::string calm = "scene Calm frames 101 median_ms 2.010 p99_ms 2.010 max_ms 90.000 first_ms 90.000\n";
    EXPECT_EQ (out.find ("frames 216\n"), 0u) << out;  // 153 above and one per other scene
    ASSERT_NE (out.find (busy), std::string::npos) << out;
    ASSERT_NE (out.find (calm), std::string::npos) << out;
    // Comparing positions means something only because both lines were asserted to be present.
    EXPECT_LT (out.find (busy), out.find (calm));
    EXPECT_NE (out.find ("scene Scene63 frames 1 "), std::string::npos) << out;
    // Past the fixed table a scene is only in the whole film's lines, and the line says how much.
    EXPECT_EQ (out.find ("scene Scene64 "), std::string::npos) << out;
    // Only Scene64 counts here. The frame recorded with a null scene is in the film's 216 but is
    // not reported as uncounted.
    EXPECT_NE (out.find ("scenes_uncounted_frames 1\n"), std::string::npos) << out;
}

TEST (Gamma, FirstGammaFromTheDesktopRamp)
{
    struct Case {
        uint16_t red128;
        float gamma;
    };
    // Gamma is solved from the red entry halfway up the ramp: log (0.5) / log (value / 65536).
    // 46341 / 65536 is about 0.7071, which gives 2. The result is held between 0.5 and 3.5: 65535
    // would give a huge gamma and 1 would give 0.0625. Zero, which has no logarithm, must also
    // come out as 0.5.
    const Case cases[] = {{32768, 1.0f}, {65535, 3.5f}, {0, 0.5f}, {1, 0.5f}, {46341, 2.0f}};
    for (const Case& c : cases) {
        uint16_t ramp[768] = {};
        ramp[128] = c.red128;
        EXPECT_NEAR (FirstGamma (ramp), c.gamma, 1e-3) << c.red128;
    }
}

TEST (Gamma, RampFromGammas)
{
    // The ramp holds 256 entries each for red, green and blue, in that order, and entry i is 65536
    // * (i / 256) to the power 1 / gamma.
    const float gamma[3] = {1.0f, 2.0f, 0.5f};
    uint16_t ramp[768];
    BuildGammaRamp (gamma, ramp);
    EXPECT_EQ (ramp[0], 0);
    EXPECT_EQ (ramp[128], 32768);          // red, gamma 1: identity
    // The index is divided by 256, not 255, so the top entry is 255 * 256 = 65280 and full scale
    // is not reached.
    EXPECT_EQ (ramp[255], 65280);
    EXPECT_EQ (ramp[256 + 64], 32768);     // green, gamma 2: sqrt (0.25)
    EXPECT_EQ (ramp[512 + 128], 16384);    // blue, gamma 0.5: 0.5 squared
}

TEST (Options, CommandLineSetsWhatTheDialogWould)
{
    struct Case {
        std::vector<std::string> arguments;
        bool ok;
        const char* archive;
        int fullscreen;
        int width;
        int height;
        int samples;
        int anisotropy;
        int shadowMapSize;
        int loop;
    };
    // The first case, with no arguments, pins the defaults, and the later ones show that an option
    // changes only its own setting. When two options conflict the last one wins, as with
    // --windowed after --fullscreen. Rejected lines give just the first two fields; the rest are
    // zero and are never read.
    const Case cases[] = {
        {{}, true, "demo.dat", 0, 640, 480, 0, 0, 512, 0},
        {{"--fullscreen", "--mode", "800x600", "x/demo.dat"}, true, "x/demo.dat", 1, 800, 600, 0, 0, 512, 0},
        {{"--samples", "4", "--anisotropy", "8", "--shadow-map", "1024", "--loop"},
         true, "demo.dat", 0, 640, 480, 4, 8, 1024, 1},
        {{"--fullscreen", "--windowed"}, true, "demo.dat", 0, 640, 480, 0, 0, 512, 0},
        {{"--shadow-map", "300"}, false},
        {{"--mode", "800"}, false},
        {{"--mode", "0x600"}, false},
        {{"--samples"}, false},
        {{"--samples", "4x"}, false},
        {{"--frames", "0"}, false},
        {{"--bogus"}, false},
        {{"a.dat", "b.dat"}, false},
    };
    for (const Case& c : cases) {
        ParsedLaunch parsed = ParseArguments (c.arguments);
        QuarnLaunchOptions& options = parsed.options;
        char (&error)[sizeof parsed.error] = parsed.error;
        const std::string& joined = parsed.line;
        ASSERT_EQ (parsed.ok, c.ok)
            << joined << error;
        if (!c.ok) {
            // A rejected command line has to leave a message for the user, not just a false
            // result.
            EXPECT_NE (error[0], 0) << joined;
            continue;
        }
        QuarnSettings settings {};
        QuarnSchedule schedule {};
        QuarnWindowGeometry geometry {};
        // Defaults go in first and the options are laid over them; in the opposite order the
        // defaults would overwrite what the player asked for.
        InitSettings (&settings, &geometry, &schedule);
        ApplyLaunchOptions (&options, &settings, &geometry, &schedule);
        EXPECT_STREQ (options.archivePath, c.archive) << joined;
        EXPECT_EQ (settings.fullscreen, c.fullscreen) << joined;
        EXPECT_EQ (geometry.renderWidth, c.width) << joined;
        EXPECT_EQ (geometry.renderHeight, c.height) << joined;
        EXPECT_EQ (settings.samples, c.samples) << joined;
        EXPECT_EQ (settings.anisotropy, c.anisotropy) << joined;
        EXPECT_EQ (settings.shadowMapSize, c.shadowMapSize) << joined;
        EXPECT_EQ (schedule.loop, c.loop) << joined;
    }
}

}  // namespace
