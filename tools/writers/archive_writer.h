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

