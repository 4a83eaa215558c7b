// Watching a production: the clock that keeps pictures and music together through stalls and
// drift, pause and seek, the keys in the demo window, the overlay's text and the watching options.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "assets/scene.h"
#include "core/render_buffer.h"
#include "core/timeline.h"
#include "shell/options.h"
#include "shell/play_clock.h"
#include "shell/playback.h"
#include "tests/launch_arguments.h"

namespace {

constexpr double kFrameMs = 1000.0 / 60.0;
constexpr double kMixerStepMs = 2048 * 1000.0 / 44100.0;  // the mixer advances its position a buffer at a time

// A stream as the mixer reports it: the true position runs at rate from startMs, stands still
// during its own stall, and is reported only in whole buffers.
struct SimulatedStream {
    double rate;
    double startMs;
    double stallAtMs;                     // system time of an underrun, < 0 for none
    double stallMs;

    double Truth (double now) const
    {
        double played = now;
        if (stallAtMs >= 0.0 && now > stallAtMs)
            played -= std::min (now - stallAtMs, stallMs);
        return startMs + rate * played;
    }
    double Reported (double now) const
    {
        return startMs + kMixerStepMs * std::floor ((Truth (now) - startMs) / kMixerStepMs);
    }
};

struct ClockCase {
    const char* name;
    SimulatedStream stream;
    double runMs;
    double loopStallAtMs;                 // system time of a stall of the frame loop, < 0 for none
    double loopStallMs;
    double settleMs;                      // after a stall of the stream, frames before this are not judged
    bool systemClockAgrees;               // whether the system clock alone would keep the two together
};

// Plays the case with the music as the clock (or the system clock alone); the largest disagreement
// between demo time and the music's true position, over the frames judged.
double WorstDisagreement (const ClockCase& c, bool music, bool* monotonic, bool* smooth)
{
    const int32_t start = 40000;          // demo time at the first frame; the music is 40 s ahead of it
    QuarnPlayClock clock {};
    clock.musicDrives = music;
    clock.musicLeadMs = start - c.stream.startMs;
    StartPlayClock (&clock, start, {0.0, c.stream.Reported (0.0)});
    double worst = 0.0;
    int32_t previous = start;
    double previousNow = 0.0;
    *monotonic = true;
    *smooth = true;
    for (double now = kFrameMs; now < c.runMs; now += kFrameMs) {
        if (c.loopStallAtMs >= 0.0 && previousNow < c.loopStallAtMs && now >= c.loopStallAtMs)
            now += c.loopStallMs;
        const int32_t t = PlayClockTime (&clock, {now, c.stream.Reported (now)});
        const bool afterStreamStall = c.stream.stallAtMs >= 0.0 && now > c.stream.stallAtMs;
        if (t < previous)
            *monotonic = false;
        if (now - previousNow < 2 * kFrameMs && !afterStreamStall && t - previous > 2 * kFrameMs + 1)
            *smooth = false;
        if (!afterStreamStall || now > c.settleMs) {
            const double truth = c.stream.Truth (now) + clock.musicLeadMs;
            worst = std::max (worst, std::fabs (t - truth));
        }
        previous = t;
        previousNow = now;
    }
    return worst;
}

TEST (PlayClock, PicturesAndMusicAgreeWithinAFrameAfterStallsAndDrift)
{
    const ClockCase cases[] = {
        {"the frame loop stalls 300 ms", {1.0, 0.0, -1.0, 0.0}, 10000.0, 5000.0, 300.0, 0.0, true},
        {"a stall right after a seek to 1:00", {1.0, 60000.0, -1.0, 0.0}, 2000.0, 100.0, 300.0, 0.0, true},
        {"the stream itself stops 300 ms", {1.0, 0.0, 5000.0, 300.0}, 10000.0, -1.0, 0.0, 6000.0, false},
        {"the sound card runs 0.5 % slow for 10 minutes", {0.995, 0.0, -1.0, 0.0}, 600000.0, -1.0, 0.0, 0.0, false},
        {"the sound card runs 0.5 % fast, with a loop stall", {1.005, 0.0, -1.0, 0.0}, 120000.0, 60000.0, 300.0, 0.0,
         false},
    };
    for (const ClockCase& c : cases) {
        bool monotonic = false, smooth = false;
        EXPECT_LE (WorstDisagreement (c, true, &monotonic, &smooth), kFrameMs) << c.name;
        EXPECT_TRUE (monotonic) << c.name;
        EXPECT_TRUE (smooth) << c.name;
        // The system clock alone, as the pictures ran before the music was their clock.
        const double system = WorstDisagreement (c, false, &monotonic, &smooth);
        EXPECT_EQ (system <= kFrameMs, c.systemClockAgrees) << c.name << ": " << system << " ms";
    }
}

TEST (PlayClock, ASeekBackStartsTheSmoothingAgain)
{
    QuarnMusicClock music {};
    ResetMusicClock (&music, 30000.0, 1000.0);
    EXPECT_DOUBLE_EQ (MusicClockNow (&music, 30000.0, 1010.0), 30010.0);
    // Never past the last reported position by more than the limit: a stream that stops stops it.
    EXPECT_DOUBLE_EQ (MusicClockNow (&music, 30000.0, 1500.0), 30000.0 + kMusicAheadMs);
    ResetMusicClock (&music, 5000.0, 1600.0);
    EXPECT_DOUBLE_EQ (MusicClockNow (&music, 5000.0, 1616.0), 5016.0);
}

TEST (PlayClock, PauseHoldsSeekMovesAndEndedMusicHandsOver)
{
    QuarnPlayClock clock {};
    clock.musicDrives = true;
    clock.musicLeadMs = 0.0;
    StartPlayClock (&clock, 10000, {0.0, 10000.0});
    EXPECT_EQ (PlayClockTime (&clock, {500.0, 10464.0}), 10500);
    PausePlayClock (&clock, true, {500.0, 10464.0});
    // The music is paused with the pictures: its position stands while the system clock runs on.
    EXPECT_EQ (PlayClockTime (&clock, {5000.0, 10464.0}), 10500);
    // A step while paused: the caller moved the music to the new time.
    StartPlayClock (&clock, 10520, {5100.0, 10520.0});
    EXPECT_EQ (PlayClockTime (&clock, {9000.0, 10520.0}), 10520);
    PausePlayClock (&clock, false, {9000.0, 10520.0});
    EXPECT_EQ (PlayClockTime (&clock, {9030.0, 10520.0}), 10550);
    // The music ends: the pictures go on from where they were, on the system clock.
    EXPECT_EQ (PlayClockTime (&clock, {9040.0, -1.0}), 10550);
    EXPECT_EQ (PlayClockTime (&clock, {9140.0, -1.0}), 10650);
    EXPECT_FALSE (clock.followsMusic);
    // Without music the system clock counts from the start, exactly as the clock always has.
    QuarnPlayClock system {};
    StartPlayClock (&system, 2500, {12345.0, -1.0});
    EXPECT_EQ (PlayClockTime (&system, {12345.0 + 7777.0, -1.0}), 2500 + 7777);
}

TEST (PlayKeys, EachKeyWhilePlayingAndPaused)
{
    QuarnSettings settings {};
    QuarnSchedule schedule {};
    QuarnWindowGeometry geometry {};
    InitSettings (&settings, &geometry, &schedule);
    schedule.duration = 80000;
    schedule.startTime = 5000;
    schedule.endTime = 70000;
    struct Case {
        PlatformKey key;
        bool paused;
        int32_t t;
        QuarnPlayActionKind kind;
        int32_t time;
    };
    const Case cases[] = {
        {kKeyEscape, false, 20000, kPlayQuit, 0},
        {kKeyF1, true, 20000, kPlayShowCursor, 0},
        {kKeyF2, false, 20000, kPlayToggleOverlay, 0},
        {kKeySpace, false, 20000, kPlayPause, 0},
        {kKeySpace, true, 20000, kPlayResume, 0},
        {kKeyLeft, false, 20000, kPlaySeek, 19000},
        {kKeyRight, true, 20000, kPlaySeek, 21000},
        {kKeyPageUp, false, 20000, kPlaySeek, 10000},
        {kKeyPageDown, false, 20000, kPlaySeek, 30000},
        {kKeyHome, false, 20000, kPlaySeek, 5000},
        {kKeyComma, true, 20000, kPlaySeek, 19980},
        {kKeyPeriod, true, 20000, kPlaySeek, 20020},
        {kKeyComma, false, 20000, kPlayNone, 0},
        {kKeyPeriod, false, 20000, kPlayNone, 0},
        {kKeyOther, false, 20000, kPlayNone, 0},
        // A seek stays between the start and the last time the demo draws.
        {kKeyPageUp, false, 8000, kPlaySeek, 5000},
        {kKeyPageDown, false, 65000, kPlaySeek, 70000},
        {kKeyPeriod, true, 70000, kPlaySeek, 70000},
    };
    for (const Case& c : cases) {
        const QuarnPlayAction action = PlayKeyAction (c.key, c.paused, c.t, &schedule);
        EXPECT_EQ (action.kind, c.kind) << "key " << c.key << " at " << c.t << (c.paused ? " paused" : "");
        if (c.kind == kPlaySeek) {
            EXPECT_EQ (action.time, c.time) << "key " << c.key << " at " << c.t;
        }
    }
    // The timeline's end comes first when the script's end lies past it.
    schedule.endTime = 90000;
    EXPECT_EQ (PlayKeyAction (kKeyPageDown, false, 75000, &schedule).time, 80000);
}

TEST (Overlay, TheLinesNameTimeSceneCameraSceneTimeAndRate)
{
    static QuarnScene scene {};
    std::snprintf (scene.name, sizeof scene.name, "Seabed");
    static QuarnCamera camera {};
    std::snprintf (camera.name, sizeof camera.name, "SeabedWide");
    // Black until 8 s, the seabed from 8 s at its scene time 0:00:500, the closing entry at 80 s.
    TimelineEntry closing {nullptr, nullptr, 80000, 0, nullptr, nullptr};
    TimelineEntry seabed {&closing, nullptr, 8000, 500, &scene, &camera};
    TimelineEntry opening {&seabed, nullptr, 0, 0, nullptr, nullptr};
    seabed.prev = &opening;
    closing.prev = &seabed;
    QuarnSettings settings {};
    QuarnSchedule schedule {};
    QuarnWindowGeometry geometry {};
    InitSettings (&settings, &geometry, &schedule);
    schedule.timelineFirst = &opening;
    schedule.timelineLast = &closing;
    struct Case {
        int32_t t;
        bool paused;
        const char* lines[4];
    };
    const Case cases[] = {
        {20510, true, {"0:20:510  paused", "Seabed  camera SeabedWide", "scene time 0:13:010", "59.9 fps  4.25 ms a frame"}},
        {3000, false, {"0:03:000", "no scene", "scene time -", "59.9 fps  4.25 ms a frame"}},
        {61005, false, {"1:01:005", "Seabed  camera SeabedWide", "scene time 0:53:505", "59.9 fps  4.25 ms a frame"}},
    };
    for (const Case& c : cases) {
        QuarnOverlayText text {};
        FormatOverlay (&text, &schedule, c.t, c.paused, 59.94, 4.25);
        for (int i = 0; i < kOverlayLines; ++i) {
            EXPECT_STREQ (text.lines[i], c.lines[i]) << c.t;
            EXPECT_EQ (text.pointers[i], text.lines[i]);
        }
    }
}

TEST (Options, WatchingOptionsAndTheRangeTheyAskFor)
{
    struct Case {
        std::vector<std::string> arguments;
        bool parses;
        bool rangeOk;
        int32_t startTime;                // the settings after the range
        int32_t endTime;
        int32_t vsync;
        bool overlay;
    };
    // The script says: start 2 s, end 70 s, duration 80 s.
    const Case cases[] = {
        {{}, true, true, 2000, 70000, -1, false},
        {{"--start", "0:20:0"}, true, true, 20000, 70000, -1, false},
        {{"--start", "25000", "--end", "0:30:500", "--loop"}, true, true, 25000, 30500, -1, false},
        {{"--end", "1:15:0"}, true, true, 2000, 75000, -1, false},
        {{"--vsync", "off", "--overlay"}, true, true, 2000, 70000, 0, true},
        {{"--vsync", "on"}, true, true, 2000, 70000, 1, false},
        {{"--start", "1:20:0"}, true, false},        // at the timeline's end: nothing left to play
        {{"--start", "0:30:0", "--end", "0:30:0"}, true, false},
        {{"--end", "0:01:0"}, true, false},          // before the script's start
        {{"--vsync", "maybe"}, false},
        {{"--vsync"}, false},
        {{"--start", "-5"}, false},
        {{"--end", "soon"}, false},
    };
    for (const Case& c : cases) {
        ParsedLaunch parsed = ParseArguments (c.arguments);
        QuarnLaunchOptions& options = parsed.options;
        char (&error)[sizeof parsed.error] = parsed.error;
        const std::string& joined = parsed.line;
        ASSERT_EQ (parsed.ok, c.parses)
            << joined << error;
        if (!c.parses) {
            EXPECT_NE (error[0], 0) << joined;
            continue;
        }
        QuarnSettings settings {};
        QuarnSchedule schedule {};
        QuarnWindowGeometry geometry {};
        InitSettings (&settings, &geometry, &schedule);
        schedule.startTime = 2000;
        schedule.endTime = 70000;
        schedule.duration = 80000;
        ASSERT_EQ (ApplyPlayRange (&options, &schedule, error, sizeof error), c.rangeOk) << joined << error;
        if (!c.rangeOk) {
            EXPECT_NE (error[0], 0) << joined;
            continue;
        }
        EXPECT_EQ (schedule.startTime, c.startTime) << joined;
        EXPECT_EQ (schedule.endTime, c.endTime) << joined;
        EXPECT_EQ (options.vsync, c.vsync) << joined;
        EXPECT_EQ (options.overlay, c.overlay) << joined;
    }
}

}  // namespace

namespace {

// Headless play's lines: what it plays, then a bar on a terminal or plain lines elsewhere.
TEST (HeadlessProgress, TheStartLineAndTheProgressLines)
{
    char text[200];
    FormatHeadlessStart (text, sizeof text, 0, 80000, 0);
    EXPECT_STREQ (text, "playing headless: 1:20 of the film, from demo time 0:00:000 to 1:20:000\n");
    FormatHeadlessStart (text, sizeof text, 10000, 12500, 300);
    EXPECT_STREQ (text, "playing headless: 0:03 of the film, from demo time 0:10:000 to 0:12:500, stopping after 300 frames\n");
    struct Case {
        int64_t done, total;
        double fps;
        bool terminal;
        const char* line;
    };
    const Case cases[] = {
        // The time played counts whole seconds; the speed is left out until it is known.
        {0, 80000, 0.0, false, "play 0:00/1:20\n"},
        {39999, 80000, 58.25, false, "play 0:39/1:20, 58.2 fps\n"},
        {80000, 80000, 60.0, false, "play 1:20/1:20, 60.0 fps\n"},
        {32000, 80000, 12.5, true, "\rplay [############------------------] 0:32/1:20, 12.5 fps   "},
        {80000, 80000, 12.5, true, "\rplay [##############################] 1:20/1:20, 12.5 fps   "},
        {0, 5400000, 0.0, true, "\rplay [------------------------------] 0:00/1:30:00   "},
    };
    for (const Case& c : cases) {
        FormatPlayProgress (text, sizeof text, c.done, c.total, c.fps, c.terminal);
        EXPECT_STREQ (text, c.line) << c.done << " of " << c.total;
    }
}

}  // namespace
