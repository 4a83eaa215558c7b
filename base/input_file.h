// Opening the files the programs read: never blocking in the open (a FIFO or a device named as an
// input does not stall the run), and only plain files.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// What a file of this mode is, in words: "a folder", "a FIFO", "a socket", "a device".
const char* FileKindName (mode_t mode);

// Opens path for reading (O_NONBLOCK, then fstat): the descriptor of a regular file, its status in
// *info; -1 with "PATH: why" in error when it cannot be opened or is no regular file ("is a FIFO,
// not a file"). noFollow refuses a link at path as well.
int OpenInputFile (const char* path, bool noFollow, struct stat* info, char* error, size_t errorSize);

// Reads a regular file whole: at most maxBytes (larger files are refused with both sizes named).
bool ReadInputFile (const char* path, size_t maxBytes, std::vector<uint8_t>* bytes, char* error, size_t errorSize);
