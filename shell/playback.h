// Watching controls in the demo window: what each key does to playback, the limits of a seek, and
// the overlay's text (demo time, scene and camera, scene time, frame rate); the lines headless play
// shows its progress with.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

struct QuarnRenderBuffer;
struct QuarnSchedule;

constexpr int32_t kSeekShortMs = 1000;    // Left / Right
constexpr int32_t kSeekLongMs = 10000;    // Page Up / Page Down
constexpr int32_t kStepMs = 20;           // ',' / '.': one frame of 1/50 s, while paused
constexpr int kOverlayLines = 4;
constexpr int kOverlayLineBytes = 160;

enum QuarnPlayActionKind : int {
    kPlayNone = 0,
    kPlayQuit,                            // the shutdown
    kPlayShowCursor,
    kPlayPause,
    kPlayResume,
    kPlaySeek,                            // to time, paused or playing as before
    kPlayToggleOverlay,
};

struct QuarnPlayAction {
    QuarnPlayActionKind kind;
    int32_t time;                         // kPlaySeek: ms of demo time, within the seek limits
};

// What a key pressed in the demo window does, at demo time t (the frame last drawn). Steps work
// only while paused; a seek never leaves [startTime, the last time drawn].
QuarnPlayAction PlayKeyAction (PlatformKey key, bool paused, int32_t t, const QuarnSchedule* schedule);

// t within [startTime, the last time the demo draws: endTime or the timeline's end, the earlier].
int32_t ClampSeekTime (const QuarnSchedule* schedule, int32_t t);

struct QuarnOverlayText {
    char lines[kOverlayLines][kOverlayLineBytes];
    const char* pointers[kOverlayLines];  // the lines, for the platform's drawing
};

// The overlay's lines for the frame at demo time t: "m:ss:mmm" (and "paused"), the scene and its
// camera from the timeline entry in effect, the scene-local time, the frame rate and frame time.
void FormatOverlay (QuarnOverlayText* text, const QuarnSchedule* schedule, int32_t t, bool paused, double fps,
                    double frameMs);

// The line headless play starts with: that it plays headless, how long the film is and the demo
// times it runs between (ms), and the frame limit when there is one (0 = none).
void FormatHeadlessStart (char* text, size_t size, int32_t startMs, int32_t endMs, int32_t frameLimit);

// One line of headless play's progress, doneMs of totalMs of the film played at framesPerSecond
// (wall clock; 0 or less: not known yet, left out): on a terminal a bar redrawn in place ("\r"
// first, no newline), otherwise a plain line.
void FormatPlayProgress (char* text, size_t size, int64_t doneMs, int64_t totalMs, double framesPerSecond,
                         bool terminal);
