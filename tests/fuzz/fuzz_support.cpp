// The harnesses' fatal-error ending: the message is checked and dropped, the reader unwinds back
// to the harness instead of ending the process, so one fuzzing process runs many inputs.
#include "tests/fuzz/fuzz_support.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/archive.h"
#include "base/report.h"
#include "tools/writers/archive_writer.h"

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

bool OpenInputAsEntry (const char* name, const uint8_t* data, size_t size)
{
    std::vector<uint8_t> image;
    std::string error;
    if (!BuildArchive ({{name, std::vector<uint8_t> (data, data + size)}}, false, &image, &error))
        return false;
    char message[256];
    return OpenArchiveFromMemory (image.data (), image.size (), "fuzz.dat", message, sizeof message);
}
