// Capture: every frame of the demo's range rendered at exact times, with no real-time clock, into
// numbered PNG files and/or an H.264 video with the soundtrack; progress on stdout.
#pragma once

#include <cstddef>
#include <cstdint>

struct QuarnLaunchOptions;
struct QuarnProgress;
struct QuarnRenderBuffer;
struct QuarnSchedule;
struct QuarnShell;

// The demo times a capture covers, in ms of demo time: from start, up to but not including end.
struct QuarnCaptureRange {
    int32_t start;
    int32_t end;
};

// The one place the range is decided: the run's start time to its end time or the end of the
// timeline, whichever comes first (the settings hold the script's times, or the run's own).
QuarnCaptureRange CaptureRange (const QuarnSchedule* schedule);

// Frame k of a capture at fps frames a second lies at start + k / fps s, rounded to the nearest ms.
int32_t CaptureFrameTime (QuarnCaptureRange range, int32_t fps, int64_t k);

// The frames whose exact times lie inside the range: 75 for 3 s at 25 fps.
int64_t CaptureFrameCount (QuarnCaptureRange range, int32_t fps);

// One line of progress: on a terminal a bar redrawn in place ("\r" first, no newline), otherwise a
// plain line. framesPerSecond is the speed so far (wall clock); 0 or less leaves out the time left.
void FormatCaptureProgress (char* text, size_t size, int64_t done, int64_t total, double framesPerSecond,
                            bool terminal);

// A capture's line of progress for done frames, when one is due (shell/progress.h).
void ShowCaptureProgress (QuarnProgress* progress, int64_t done);

// capture_frames, capture_seconds and capture_fps (frames written per second since the start).
void PrintCaptureTotals (const QuarnProgress* progress, int64_t done);

// Whether a capture may write its frames into folder: false, with the reason in error, when the
// folder holds frames (frame_*.png) of an earlier capture and overwrite is off, or when it is a
// file. A folder that does not exist yet is fine (the capture makes it).
bool CheckCaptureFolder (const char* folder, bool overwrite, char* error, size_t errorSize);

// Removes the frames of an earlier capture from number `from` on, so the folder holds this
// capture's frames only (a link among them is removed, never followed).
void RemoveCaptureFramesFrom (const char* folder, long long from);

// After the load: the capture that the options ask for, then the shutdown. Returns the exit code:
// 0 when every frame was written, 1 when a file could not be written or the user stopped it, 2
// when there is nothing to capture.
int RunCapture (const QuarnLaunchOptions& options, QuarnShell* shell, QuarnRenderBuffer* state);
