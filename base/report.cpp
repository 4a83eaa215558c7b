// Fatal errors and warnings: formats the message, hands it to the platform's message box, exits.
#include "base/report.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"

namespace {
std::atomic<int> warningCount = 0;  // the archive is read, and may warn, beside the main thread
bool warningsQuiet = false;
ReportListener listener = nullptr;

[[noreturn]] void Fail (int exitCode, const char* caption, const char* format, va_list args)
{
    char text[2048];
    vsnprintf (text, sizeof text, format, args);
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
    Fail (exitCode == 0 ? 1 : exitCode, caption, format, args);
}

void ShowMessage (const char* caption, const char* format, ...)
{
    char text[2048];
    va_list args;
    va_start (args, format);
    vsnprintf (text, sizeof text, format, args);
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
    vsnprintf (text, sizeof text, format, args);
    va_end (args);
    if (listener != nullptr)
        listener (kReportWarning, "warning", text);
    else if (!warningsQuiet)
        std::fprintf (stderr, "warning: %s\n", text);
    ++warningCount;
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
