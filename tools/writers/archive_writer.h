// Writes the data archive format: a directory of named entries, stored or zlib-compressed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ArchiveEntryData {
    std::string name;                     // forward slashes, at most 255 bytes
    std::vector<uint8_t> bytes;
};

// The archive image: flag byte, then (compressed) the inflated length and one zlib stream, or
// (stored) the body itself. Returns false with a message when an entry cannot be stored.
bool BuildArchive (const std::vector<ArchiveEntryData>& entries, bool compressed, std::vector<uint8_t>* image,
                   std::string* error);

// Reads every file below a folder, names relative to it with forward slashes, sorted by name. A
// link to a file inside the folder is read under the link's own name; a link that leaves the folder
// is an error; a dangling link or a link to a folder is skipped with a warning. The file skip (the
// archive being written, when it lies in the folder) is never read; "" skips nothing.
bool CollectFolder (const std::string& folder, const std::string& skip, std::vector<ArchiveEntryData>* entries,
                    std::vector<std::string>* warnings, std::string* error);
