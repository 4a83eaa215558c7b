// Diagnostic logs in the "log" folder beside the production (written only when the folder exists).
#pragma once

#include <cstdio>

// Removes the log files of an earlier run. Missing files are no error. A "log" that is a link or
// a plain file is left alone, with a warning.
void RemoveOldLogs ();

// Opens "log/NAME" for appending (mode "a") or anew (mode "w") without following a link, neither
// "log" itself nor NAME, and without waiting in the open; null when there is no real log folder,
// the file cannot be opened, or NAME is no regular file of one name (a FIFO, a hard link: said
// once in a warning).
FILE* OpenLogFile (const char* name, const char* mode);
