// Fatal errors and warnings: formats the message, hands it to the platform's message box, exits.
#include "base/report.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"

namespace {
// Every report of the process goes through here, from whichever layer: the run's warnings are
// counted, and its one quiet switch and one listener (a test's, the live reload's, quarn-tool
// check's) set, here for all of them.
std::atomic<int> warningCount = 0;  // the archive is read, and may warn, beside the main thread
bool warningsQuiet = false;
ReportListener listener = nullptr;

// The message formatted, its control characters escaped (its own line breaks kept).
void FormatMessage (char* text, size_t size, const char* format, va_list args)
{
    char raw[2048];
    vsnprintf (raw, sizeof raw, format, args);
    EscapeControls (raw, text, size, true);
}

[[noreturn]] void Fail (int exitCode, const char* caption, const char* format, va_list args)
{
    char text[2048];
    FormatMessage (text, sizeof text, format, args);
    if (listener != nullptr)
        listener (kReportFatal, caption, text);
    else
        PlatformMessageBox (caption, text);
    std::fflush (stdout);
    std::exit (exitCode);
}
}  // namespace

void FatalError (const char* caption, const char* format, ...)
{
    va_list args;
    va_start (args, format);
    Fail (1, caption, format, args);
}

void FatalErrorCode (int exitCode, const char* caption, const char* format, ...)
{
    va_list args;
    va_start (args, format);
    // Code 0 would tell the calling process that the run succeeded, so it becomes 1.
    Fail (exitCode == 0 ? 1 : exitCode, caption, format, args);
}

void ShowMessage (const char* caption, const char* format, ...)
{
    char text[2048];
    va_list args;
    va_start (args, format);
    FormatMessage (text, sizeof text, format, args);
    va_end (args);
    if (listener != nullptr)
        listener (kReportMessage, caption, text);
    else
        PlatformMessageBox (caption, text);
}

void Warning (const char* format, ...)
{
    char text[2048];
    va_list args;
    va_start (args, format);
    FormatMessage (text, sizeof text, format, args);
    va_end (args);
    if (listener != nullptr)
        listener (kReportWarning, "warning", text);
    else if (!warningsQuiet)
        std::fprintf (stderr, "warning: %s\n", text);
    ++warningCount;
}

void EscapeControls (const char* text, char* out, size_t size, bool keepNewlines)
{
    if (size == 0)
        return;
    size_t at = 0;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*> (text); *c != 0; ++c) {
        const bool control = *c < 0x20 || *c == 0x7f;
        if (!control || (keepNewlines && (*c == '\n' || *c == '\t'))) {
            if (at + 1 >= size)
                break;
            out[at++] = char (*c);
        } else {
            if (at + 4 >= size)
                break;
            std::snprintf (out + at, 5, "\\x%02x", *c);
            at += 4;
        }
    }
    out[at] = 0;
}

void SetReportListener (ReportListener to)
{
    listener = to;
}

void SetWarningsQuiet (bool quiet)
{
    warningsQuiet = quiet;
}

bool WarningsQuiet ()
{
    return warningsQuiet;
}

int WarningCount ()
{
    return warningCount;
}
