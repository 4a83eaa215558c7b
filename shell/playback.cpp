// Watching controls: keys to playback actions, seek limits, the overlay's text, headless play's
// progress lines.
#include "shell/playback.h"

#include <cstdio>

#include "assets/scene.h"
#include "core/render_buffer.h"
#include "core/timeline.h"
#include "shell/progress.h"

namespace {

// "m:ss:mmm" as the scripts write times.
void FormatTime (char* out, size_t size, int32_t t)
{
    const char* sign = t < 0 ? "-" : "";
    // The sign is taken off first because / and % of a negative number would put a minus on each
    // part. -1500 becomes a = 1500 and prints as "-0:01:500". Minutes don't roll over into hours.
    const int32_t a = t < 0 ? -t : t;
    std::snprintf (out, size, "%s%d:%02d:%03d", sign, a / 60000, a / 1000 % 60, a % 1000);
}

}  // namespace

// The end limit is applied first and the start last, so the start wins if the two ever cross. With
// startTime 5000, endTime 60000 and duration 50000, a t of 70000 gives 50000 and a t of 0 gives
// 5000.
int32_t ClampSeekTime (const QuarnSchedule* schedule, int32_t t)
{
    const int32_t last = schedule->endTime < schedule->duration ? schedule->endTime : schedule->duration;
    if (t > last)
        t = last;
    if (t < schedule->startTime)
        t = schedule->startTime;
    return t;
}

// Only decides: the action is returned for the caller to carry out, and neither the schedule nor
// the pause state changes here.
QuarnPlayAction PlayKeyAction (PlatformKey key, bool paused, int32_t t, const QuarnSchedule* schedule)
{
    // Each seek key goes through the clamp, so the sums below may overshoot. Left at t = 400 asks
    // for -600 and gets startTime.
    auto seek = [schedule] (int32_t to) { return QuarnPlayAction {kPlaySeek, ClampSeekTime (schedule, to)}; };
    switch (key) {
    case kKeyEscape: return {kPlayQuit, 0};
    case kKeyF1: return {kPlayShowCursor, 0};
    case kKeyF2: return {kPlayToggleOverlay, 0};
    case kKeySpace: return {paused ? kPlayResume : kPlayPause, 0};
    case kKeyLeft: return seek (t - kSeekShortMs);
    case kKeyRight: return seek (t + kSeekShortMs);
    case kKeyPageUp: return seek (t - kSeekLongMs);
    case kKeyPageDown: return seek (t + kSeekLongMs);
    case kKeyHome: return seek (schedule->startTime);
    // A step is an ordinary kPlaySeek, so it obeys the same limits as the longer jumps.
    case kKeyComma: return paused ? seek (t - kStepMs) : QuarnPlayAction {kPlayNone, 0};
    case kKeyPeriod: return paused ? seek (t + kStepMs) : QuarnPlayAction {kPlayNone, 0};
    default: return {kPlayNone, 0};
    }
}

void FormatOverlay (QuarnOverlayText* text, const QuarnSchedule* schedule, int32_t t, bool paused, double fps,
                    double frameMs)
{
    char time[32];
    FormatTime (time, sizeof time, t);
    std::snprintf (text->lines[0], kOverlayLineBytes, "%s%s", time, paused ? "  paused" : "");
    // Without a timeline the lookup is skipped. An entry lacking a scene or a camera is shown like
    // no entry, as both names are read below.
    const TimelineEntry* entry = schedule->timelineFirst != nullptr ? TimelineLookup (schedule, t) : nullptr;
    if (entry != nullptr && entry->scene != nullptr && entry->camera != nullptr) {
        // The precisions cap the names at 80 and 60 bytes, so a long scene name can't push the
        // camera off the line.
        std::snprintf (text->lines[1], kOverlayLineBytes, "%.80s  camera %.60s", entry->scene->name, entry->camera->name);
        // The first line is already written, so the buffer can be reused. An entry at 30000 with
        // offset 5000 gives 7000 at t = 32000, shown as "0:07:000".
        FormatTime (time, sizeof time, t + entry->offset - entry->time);
        std::snprintf (text->lines[2], kOverlayLineBytes, "scene time %s", time);
    } else {
        std::snprintf (text->lines[1], kOverlayLineBytes, "no scene");
        std::snprintf (text->lines[2], kOverlayLineBytes, "scene time -");
    }
    std::snprintf (text->lines[3], kOverlayLineBytes, "%.1f fps  %.2f ms a frame", fps, frameMs);
    // The pointers lead into this same struct, so a plain copy of it would still point at the
    // original's lines.
    for (int i = 0; i < kOverlayLines; ++i)
        text->pointers[i] = text->lines[i];
}

void FormatHeadlessStart (char* text, size_t size, int32_t startMs, int32_t endMs, int32_t frameLimit)
{
    char length[24], from[32], to[32], limit[48] = "";
    FormatDuration (length, sizeof length, (endMs - startMs) / 1000.0);
    FormatTime (from, sizeof from, startMs);
    FormatTime (to, sizeof to, endMs);
    if (frameLimit > 0)
        std::snprintf (limit, sizeof limit, ", stopping after %d frames", frameLimit);
    std::snprintf (text, size, "playing headless: %s of the film, from demo time %s to %s%s\n", length, from, to,
                   limit);
}

void FormatPlayProgress (char* text, size_t size, int64_t doneMs, int64_t totalMs, double framesPerSecond,
                         bool terminal)
{
    // The time played counts whole seconds: it shows the film's length only at its end.
    char done[24], total[24], speed[32] = "";
    // The integer division drops the fraction that FormatDuration would round up: 59600 ms shows
    // as "0:59", not "1:00".
    FormatDuration (done, sizeof done, double (doneMs / 1000));
    FormatDuration (total, sizeof total, double (totalMs) / 1000.0);
    if (framesPerSecond > 0)
        std::snprintf (speed, sizeof speed, ", %.1f fps", framesPerSecond);
    if (!terminal) {
        std::snprintf (text, size, "play %s/%s%s\n", done, total, speed);
        return;
    }
    char bar[kProgressBarWidth + 3];
    FormatProgressBar (bar, sizeof bar, doneMs, totalMs);
    // Spaces at the end wipe what a longer line before it left.
    std::snprintf (text, size, "\rplay %s %s/%s%s   ", bar, done, total, speed);
}
