// The progress of a long run on stdout, shown alike by a capture and by headless play: on a
// terminal a bar redrawn in place, at most every 100 ms; elsewhere a plain line at every tenth.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kProgressBarWidth = 30;     // characters between the bar's brackets

struct QuarnProgress {
    bool terminal;                        // stdout is a terminal
    int64_t total;                        // the run's units (frames, ms of demo time)
    double startMs;                       // PlatformTimerMs at the start
    double shownMs;                       // PlatformTimerMs of the last line shown
    int64_t shownTenths;                  // plain lines: the tenths shown so far, -1 none
    bool barOpen;                         // a bar stands on the terminal's line without its newline
};

// A run of total units starting now; the terminal is asked of stdout.
void BeginProgress (QuarnProgress* progress, int64_t total);

// Whether the line for done units is due now (the last one always is); it then counts as shown.
bool ProgressDue (QuarnProgress* progress, int64_t done);

// Seconds since the run began.
double ProgressSeconds (const QuarnProgress* progress);

// Prints a line a format function made (a bar starts with "\r" and has no newline); the bar of the
// last unit gets its newline.
void PrintProgress (QuarnProgress* progress, const char* line, bool last);

// A bar left open by a run that stopped before its last unit gets its newline.
void EndProgress (QuarnProgress* progress);

// "[####------]", kProgressBarWidth characters between the brackets, filled done / total.
void FormatProgressBar (char* text, size_t size, int64_t done, int64_t total);

// "1:05" for 65 s; hours when it takes that long ("2:30:00").
void FormatDuration (char* text, size_t size, double seconds);
