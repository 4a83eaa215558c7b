// The error record of functions that can fail: they return false and leave the message here, and
// the shell or the tool decides what to do with it.
#pragma once

struct QuarnError {
    char message[1024];                   // names the file and what is wrong (chunk, keyword, offset, word)
    char caption[16];                     // the message box's caption: "Error" unless the failure has its own
    int exitCode;                         // 1, or the condition's own code (100, 102)
};

// Writes the message, the caption "Error" and exitCode into *error (when not null) and returns false,
// so a reader can end with `return Failf (error, 1, "%s: ...", path, ...);`.
bool Failf (QuarnError* error, int exitCode, const char* format, ...) __attribute__ ((format (printf, 3, 4)));
