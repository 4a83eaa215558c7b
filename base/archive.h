// The data archive "demo.dat" held in memory, and the file layer the readers use on its entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

struct QuarnError;

constexpr int kMaxArchiveName = 255;  // bytes of an entry name, without its terminating zero
// The largest archive body taken (inflated, or stored on disk): far beyond any production, well
// below what the format's sizes could claim. Half the machine's memory is the limit where that is less.
constexpr uint64_t kMaxArchiveBodyBytes = uint64_t (1) << 30;

// One entry of the archive; a pointer to it is the file handle of this layer. Offsets are into the
// body. Closing a file is rewinding it: a file opened twice is the same entry with one position.
struct ArchiveFile {
    uint32_t start;                      // offset of the content in the body
    uint32_t size;                       // bytes
    uint32_t position;                   // current read position, from start to start + size
    char name[kMaxArchiveName + 1];      // forward slashes only
    FILE* stream;                        // token-reading stream over the content, made on first use
};

// Reads the archive file whole into memory and builds the directory. A missing archive, or one
// whose directory or entries run past its body, or whose body does not inflate to its full length,
// gives false with a message naming it and what is wrong (nothing is kept); the shell and the tool
// end the process with that message. Bytes after the last entry, and a compressed stream that goes
// on past the length its header gives, are left unread with a warning. A folder is read as the
// archive packed from it would be (base/archive_folder.h).
bool TryOpenArchive (const char* path, char* error, size_t errorSize);

// The largest body the layer takes: kMaxArchiveBodyBytes, or half the machine's memory when that
// is less; what names the one that holds ("the archive limit", "half of this machine's memory").
uint64_t ArchiveBodyLimit (const char** what);

// Takes a body built in memory (count, directory, contents; no flag byte) as the archive.
bool AdoptArchiveBody (std::unique_ptr<uint8_t[]> block, size_t length, const char* label, char* error,
                       size_t errorSize);

// The same from an archive image already in memory (tests, tools); label names it in messages.
bool OpenArchiveFromMemory (const uint8_t* bytes, size_t length, const char* label, char* error,
                            size_t errorSize);

// Frees the body and the directory and closes every token stream; afterwards nothing is found.
// The path is ignored.
void CloseArchive (const char* path);

// The entry with exactly this name (byte for byte, forward slashes), first match in directory
// order, or nullptr. Performs one loading step, found or not.
ArchiveFile* FileFind (const char* name);

// As FileFind, but a name the archive does not hold gives false with "NAME: the archive holds no
// such file" in error.
bool FileOpenChecked (const char* name, ArchiveFile** file, QuarnError* error);

// Position back at the start; the readers' close. Returns 0.
int FileRewind (ArchiveFile* file);

// origin 0: from the start, 1: from the position, 2: from the end; the position is clamped to the
// entry (a result of 1 says it was clamped at the end, or moved before the start and clamped there).
int FileSeek (ArchiveFile* file, long offset, int origin);

// Copies min(elementSize * count, bytes left) bytes and advances; returns the bytes copied.
size_t FileRead (void* destination, size_t elementSize, size_t count, ArchiveFile* file);

// One formatted-input conversion with the C library's semantics ("%s", "%d", "%f", "%x", ":%d" …)
// at the entry's position; returns what fscanf returns. "%s" targets must hold the token: use a
// field width ("%127s") where the token length is not otherwise bounded.
int FileScan (ArchiveFile* file, const char* format, ...) __attribute__ ((format (scanf, 2, 3)));

// A new temporary stream with the entry's whole content, positioned at the entry's position
// relative to its start. The caller closes it. nullptr if no stream could be made.
FILE* FileToStream (ArchiveFile* file);

// The open archive taken out of the layer whole (the layer is then closed), to be put back when
// what replaces it fails, or dropped. A production folder read again while it plays uses them.
struct ArchiveSnapshot;
ArchiveSnapshot* SetArchiveAside ();
void PutArchiveBack (ArchiveSnapshot* snapshot);  // closes what is open, and frees the snapshot
void DropArchiveSnapshot (ArchiveSnapshot* snapshot);

// Directory access for tools: the number of entries and entry i (nullptr past the end).
int ArchiveEntryCount ();
ArchiveFile* ArchiveEntry (int index);

// The body bytes of an entry (valid until CloseArchive).
const uint8_t* FileData (const ArchiveFile* file);
