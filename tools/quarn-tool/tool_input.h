// Where a quarn-tool FILE argument comes from: a path on disk, or ARCHIVE:NAME inside an archive.
#pragma once

#include <string>

struct QuarnError;

// Makes the file readable through the archive layer and returns the entry name to open.
// "demo.dat:Demo/x.lws" opens demo.dat and names Demo/x.lws, "FOLDER:Demo/x.lws" the production
// folder; a plain path becomes a one-entry archive in memory whose entry is named by the path as
// given. Ends with a message on failure.
std::string OpenToolInput (const char* argument);

// Opens the archive file (or production folder) at path; a missing or damaged one ends with its message (exit code 1).
void OpenToolArchive (const char* path);

// Ends the process with the failure's caption, message and exit code, as the player would.
[[noreturn]] void EndWithError (const QuarnError& error);

// True when an argument asks for help.
bool IsHelp (const char* argument);
