// For the harnesses whose readers (the timeline and clip scripts) still end the process on bad
// input: their FatalError is checked and thrown back to the harness instead, so one fuzzing process
// runs many inputs. The harnesses of the readers that return their errors do not link this file.
#include "tests/fuzz/fuzz_interception.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/report.h"

namespace {
int warningCount = 0;

[[noreturn]] void Refuse (int exitCode, const char* format, va_list args)
{
    char text[2048];
    vsnprintf (text, sizeof text, format, args);
    // A refusal must say what is wrong; an empty message is a fault of the reader.
    if (text[0] == 0)
        std::abort ();
    if (std::getenv ("QUARN_FUZZ_VERBOSE") != nullptr)
        std::fprintf (stderr, "refused: %s\n", text);
    throw FuzzFatalError {exitCode};
}
}  // namespace

void FatalError (const char*, const char* format, ...)
{
    va_list args;
    va_start (args, format);
    Refuse (1, format, args);
}

void FatalErrorCode (int exitCode, const char*, const char* format, ...)
{
    va_list args;
    va_start (args, format);
    Refuse (exitCode == 0 ? 1 : exitCode, format, args);
}

void ShowMessage (const char*, const char* format, ...)
{
    char text[2048];
    va_list args;
    va_start (args, format);
    vsnprintf (text, sizeof text, format, args);
    va_end (args);
    if (text[0] == 0)
        std::abort ();  // a message must say what is wrong
}

void Warning (const char* format, ...)
{
    char text[2048];
    va_list args;
    va_start (args, format);
    vsnprintf (text, sizeof text, format, args);
    va_end (args);
    ++warningCount;
}

void SetWarningsQuiet (bool) {}

int WarningCount ()
{
    return warningCount;
}
