// Watching controls: keys to playback actions, seek limits, the overlay's text.
#include "shell/playback.h"

#include <cstdio>

#include "assets/scene.h"
#include "core/render_buffer.h"
#include "core/timeline.h"

namespace {

// "m:ss:mmm" as the scripts write times.
void FormatTime (char* out, size_t size, int32_t t)
{
    // The sign is split off so that the divisions below work on a value of zero or more: -1500
    // prints as "-0:01:500".
    const char* sign = t < 0 ? "-" : "";
    const int32_t a = t < 0 ? -t : t;
    // Minutes are not wrapped into hours; 75250 gives 1, 75 % 60 = 15 and 250, so "1:15:250".
    std::snprintf (out, size, "%s%d:%02d:%03d", sign, a / 60000, a / 1000 % 60, a % 1000);
}

}  // namespace

int32_t ClampSeekTime (const QuarnSettings* settings, int32_t t)
{
    const int32_t last = settings->endTime < settings->duration ? settings->endTime : settings->duration;
    if (t > last)
        t = last;
    // The start limit is applied last, so it wins if startTime lies beyond the last drawn time.
    if (t < settings->startTime)
        t = settings->startTime;
    return t;
}

QuarnPlayAction PlayKeyAction (PlatformKey key, bool paused, int32_t t, const QuarnSettings* settings)
{
    // Each seek passes through the clamp: with startTime 0, Left at t = 400 asks for -600 and
    // lands on 0.
    auto seek = [settings] (int32_t to) { return QuarnPlayAction {kPlaySeek, ClampSeekTime (settings, to)}; };
    switch (key) {
    case kKeyEscape: return {kPlayQuit, 0};
    case kKeyF1: return {kPlayShowCursor, 0};
    case kKeyF2: return {kPlayToggleOverlay, 0};
    case kKeySpace: return {paused ? kPlayResume : kPlayPause, 0};
    case kKeyLeft: return seek (t - kSeekShortMs);
    case kKeyRight: return seek (t + kSeekShortMs);
    case kKeyPageUp: return seek (t - kSeekLongMs);
    case kKeyPageDown: return seek (t + kSeekLongMs);
    case kKeyHome: return seek (settings->startTime);
    case kKeyComma: return paused ? seek (t - kStepMs) : QuarnPlayAction {kPlayNone, 0};
    case kKeyPeriod: return paused ? seek (t + kStepMs) : QuarnPlayAction {kPlayNone, 0};
    default: return {kPlayNone, 0};
    }
}

void FormatOverlay (QuarnOverlayText* text, const QuarnSettings* settings, int32_t t, bool paused, double fps,
                    double frameMs)
{
    char time[32];
    FormatTime (time, sizeof time, t);
    std::snprintf (text->lines[0], kOverlayLineBytes, "%s%s", time, paused ? "  paused" : "");
    const TimelineEntry* entry = settings->timelineFirst != nullptr ? TimelineLookup (settings, t) : nullptr;
    if (entry != nullptr && entry->scene != nullptr && entry->camera != nullptr) {
        // The precisions bound the line: 80 + 9 + 60 bytes and the terminating zero fit into
        // kOverlayLineBytes.
        std::snprintf (text->lines[1], kOverlayLineBytes, "%.80s  camera %.60s", entry->scene->name, entry->camera->name);
        FormatTime (time, sizeof time, t + entry->offset - entry->time);
        std::snprintf (text->lines[2], kOverlayLineBytes, "scene time %s", time);
    } else {
        std::snprintf (text->lines[1], kOverlayLineBytes, "no scene");
        std::snprintf (text->lines[2], kOverlayLineBytes, "scene time -");
    }
    std::snprintf (text->lines[3], kOverlayLineBytes, "%.1f fps  %.2f ms a frame", fps, frameMs);
    // The pointers refer to this very struct, so a plain copy of it would still point at the
    // original's lines.
    for (int i = 0; i < kOverlayLines; ++i)
        text->pointers[i] = text->lines[i];
}
