// An unpacked production: a folder read into memory as the archive packed from it would be, so
// that everything after the archive is opened reads it exactly as it reads demo.dat.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

// True when the path names a folder (following a link at it).
bool IsProductionFolder (const char* path);

// One file of a production folder: its name in the archive and its path on disk.
struct FolderEntry {
    std::string name;                     // relative to the folder, forward slashes, as pack stores it
    std::string path;
};

// What below a production folder is no part of it, and why; the caller says so in its own words.
struct FolderLeftOut {
    enum Kind { kNotAFile, kDanglingLink, kFolderLink, kLinkToNoFile } kind;
    std::string path;                     // as found below the folder
    std::string target;                   // a link's target, as the link reads
    std::filesystem::file_type type;      // kNotAFile, kLinkToNoFile: what it (or the link's target) is
};

// Every file below the folder by the rules pack and the folder source both follow: names relative
// with forward slashes, sorted byte by byte; a link to a file inside the folder under the link's
// own name; a link that leaves the folder is an error; a dangling link, a link to a folder and a
// file that is not a regular file (a FIFO, a device) are left out, each told in leftOut.
bool ListProductionFolder (const char* folder, std::vector<FolderEntry>* entries, std::vector<FolderLeftOut>* leftOut,
                           std::string* error);

// Reads the folder's files into an archive body and opens it as the archive (base/archive.h): the
// directory holds the names ListProductionFolder gives. A folder without "Demo/Skrypt.txt", a file
// that cannot be read, a name longer than an archive name and a production larger than an archive's
// body may be (ArchiveBodyLimit: refused before anything is read) give false with a message naming
// the folder or the file; warnings are issued as they are found.
bool OpenArchiveFolder (const char* folder, char* error, size_t errorSize);
