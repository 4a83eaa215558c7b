// The error record.
#include "base/status.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// Formats a failure into the caller's record, cutting text that does not fit, and returns false
// even when the record is null.
bool Failf (QuarnError* error, int exitCode, const char* format, ...)
{
    if (error == nullptr)
        return false;
    va_list args;
    va_start (args, format);
    std::vsnprintf (error->message, sizeof error->message, format, args);
    va_end (args);
    std::snprintf (error->caption, sizeof error->caption, "%s", "Error");
    error->exitCode = exitCode;
    return false;
}
