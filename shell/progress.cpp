// Progress on stdout: when a line is due, the bar and the durations in it, printing in place.
#include "shell/progress.h"

#include <unistd.h>

#include <cstdio>

#include "platform/platform.h"

namespace {

constexpr double kBarRedrawMs = 100;      // a terminal's bar is redrawn at most this often

}  // namespace

// The -1e9 makes the first redraw on a terminal due at once, and the -1 lets tenth 0 print as a
// plain line.
void BeginProgress (QuarnProgress* progress, int64_t total)
{
    *progress = {isatty (fileno (stdout)) != 0, total, PlatformTimerMs (), -1e9, -1, false};
}

// A true answer is also recorded as shown, so the caller should print a line each time it gets
// one.
bool ProgressDue (QuarnProgress* progress, int64_t done)
{
    const double now = PlatformTimerMs ();
    const bool last = done >= progress->total;
    if (progress->terminal) {
        if (!last && now - progress->shownMs < kBarRedrawMs)
            return false;
    } else {
        // 37 of 200 gives tenth 1, and the next line waits for tenth 2. A total of 0 counts as
        // complete.
        const int64_t tenths = progress->total > 0 ? done * 10 / progress->total : 10;
        if (!last && tenths <= progress->shownTenths)
            return false;
        progress->shownTenths = tenths;
    }
    progress->shownMs = now;
    return true;
}

double ProgressSeconds (const QuarnProgress* progress)
{
    return (PlatformTimerMs () - progress->startMs) / 1000.0;
}

void PrintProgress (QuarnProgress* progress, const char* line, bool last)
{
    std::fputs (line, stdout);
    // A terminal's line has no newline of its own, so this remembers that the cursor still stands
    // on it.
    progress->barOpen = progress->terminal;
    if (progress->terminal && last)
        EndProgress (progress);
    std::fflush (stdout);
}

// Does nothing when no bar is open, so calling it again after the last line adds no blank line.
void EndProgress (QuarnProgress* progress)
{
    if (!progress->barOpen)
        return;
    std::fputc ('\n', stdout);
    std::fflush (stdout);
    progress->barOpen = false;
}

void FormatProgressBar (char* text, size_t size, int64_t done, int64_t total)
{
    char bar[kProgressBarWidth + 3];
    const int64_t clamped = done < 0 ? 0 : done > total ? total : done;
    // The division rounds down, so the bar is full only once done reaches total. A total of 0
    // draws it full instead of dividing by zero.
    const int filled = total > 0 ? int (clamped * kProgressBarWidth / total) : kProgressBarWidth;
    bar[0] = '[';
    for (int i = 0; i < kProgressBarWidth; ++i)
        bar[1 + i] = i < filled ? '#' : '-';
    bar[kProgressBarWidth + 1] = ']';
    bar[kProgressBarWidth + 2] = 0;
    std::snprintf (text, size, "%s", bar);
}

void FormatDuration (char* text, size_t size, double seconds)
{
    // Rounding comes before the split into parts, so 3599.6 becomes 3600 and prints as "1:00:00",
    // never as "59:60".
    const long total = long (seconds + 0.5);
    if (total >= 3600)
        std::snprintf (text, size, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    else
        std::snprintf (text, size, "%ld:%02ld", total / 60, total % 60);
}
