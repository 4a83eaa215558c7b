// Every file the programs write (shots, capture frames, videos, archives, picture dumps, cache
// entries) is made as a new file beside its name and renamed onto it only once it is whole, so a
// failed write leaves the old file as it was. An output never goes through a link, never replaces
// a file the run reads, and replaces an existing file only when asked to (--overwrite).
#pragma once

#include <cstddef>

constexpr int kOutputPathLength = 4096;
constexpr int kMaxInputFiles = 16;        // files of a run an output must not replace

// Notes a file the run reads (the archive, the soundtrack, a tool's input) by its identity, so a
// hard link or another path to it is recognised as well. what names it in messages ("the
// archive"). A path that names nothing is not noted.
void NoteInputFile (const char* path, const char* what);
void ForgetInputFiles ();

// Whether outputs may replace existing files; off unless the user asked for it.
void SetOutputOverwrite (bool overwrite);
bool OutputOverwrite ();

// Whether path can take an output, without writing anything: false, with "PATH: why" in error,
// when it is a link, a folder or special file, a file the run reads, an existing file while
// replace is false, or when its folder is missing.
bool CheckOutputPath (const char* path, bool replace, char* error, size_t errorSize);

// An output being written: a fresh temporary file in the folder of the name asked for.
struct QuarnOutputFile {
    int fd;                               // -1 when none is open
    bool replace;                         // an existing file at path may be replaced
    bool durable;                         // flushed to the disk before the rename (caches skip it)
    char path[kOutputPathLength];
    char temporary[kOutputPathLength + 48];
};

// Checks path as CheckOutputPath does (the player passes OutputOverwrite() as replace) and creates the temporary file (O_CREAT | O_EXCL | O_NOFOLLOW). False with the reason in error.
bool BeginOutputFile (QuarnOutputFile* out, const char* path, bool replace, char* error, size_t errorSize);

// Appends bytes; false with "PATH: cannot be written (strerror)" in error.
bool WriteOutputBytes (QuarnOutputFile* out, const void* bytes, size_t count, char* error, size_t errorSize);

// Flushes (fsync when durable), closes and renames the temporary file onto the path; on any
// failure the temporary file is removed, the old file at the path is left whole and the reason is
// in error.
bool FinishOutputFile (QuarnOutputFile* out, char* error, size_t errorSize);

// Closes and removes the temporary file; nothing at the path changes.
void AbandonOutputFile (QuarnOutputFile* out);

// The whole output in one go: begin, write, finish.
bool WriteOutputFile (const char* path, const void* bytes, size_t count, bool replace, char* error,
                      size_t errorSize);
