// Where a quarn-tool FILE argument comes from: a path on disk, or ARCHIVE:NAME inside an archive.
#pragma once

#include <cstddef>
#include <string>

struct QuarnError;

// Makes the file readable through the archive layer and returns the entry name to open.
// "demo.dat:Demo/x.lws" opens demo.dat and names Demo/x.lws, "FOLDER:Demo/x.lws" the production
// folder; a plain path becomes a one-entry archive in memory whose entry is named by the path as
// given. Ends with a message on failure.
std::string OpenToolInput (const char* argument);

// As OpenToolInput, but a scene file on disk inside an unpacked production (FOLDER/Demo/x.lws,
// FOLDER holding Demo/Skrypt.txt) opens the production as the archive and names the scene as
// the archive does (Demo/x.lws), so its objects, images and look are found.
std::string OpenToolScene (const char* argument);

// Opens the archive file (or production folder) at path; a missing or damaged one ends with its message (exit code 1).
void OpenToolArchive (const char* path);

// Ends the process with the failure's caption, message and exit code, as the player would.
[[noreturn]] void EndWithError (const QuarnError& error);

constexpr size_t kMaxToolInputBytes = size_t (1) << 30;  // a file on disk given as FILE

// Writes an output of the tool as a new file renamed onto path when whole: never through a link,
// never over one of the tool's inputs, and an old file at path stays whole when the write fails.
// An existing file is replaced (the tool's outputs are remade by every build). False with
// "quarn-tool COMMAND: PATH: why" on stderr.
bool WriteToolOutput (const char* command, const char* path, const void* bytes, size_t count);

// True when an argument asks for help.
bool IsHelp (const char* argument);
