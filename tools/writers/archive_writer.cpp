// The archive writer: directory records, body, and the optional zlib stream.
#include "tools/writers/archive_writer.h"

#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

void PutU32 (std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back (uint8_t (value >> (8 * i)));
}

}  // namespace

bool BuildArchive (const std::vector<ArchiveEntryData>& entries, bool compressed, std::vector<uint8_t>* image,
                   std::string* error)
{
    std::vector<uint8_t> body;
    PutU32 (body, uint32_t (entries.size ()));
    for (const ArchiveEntryData& entry : entries) {
        if (entry.name.size () > 255 || entry.name.find ('\0') != std::string::npos) {
            *error = "entry name \"" + entry.name.substr (0, 64) + "\" is longer than 255 bytes or holds a zero byte";
            return false;
        }
        if (entry.bytes.size () > 0xffffffffull) {
            *error = "entry \"" + entry.name + "\" is larger than 4 GiB";
            return false;
        }
        body.push_back (0);
        body.insert (body.end (), entry.name.begin (), entry.name.end ());
        body.push_back (0);
        body.insert (body.end (), 16, 0);
        PutU32 (body, uint32_t (entry.bytes.size ()));
    }
    for (const ArchiveEntryData& entry : entries)
        body.insert (body.end (), entry.bytes.begin (), entry.bytes.end ());
    if (body.size () > 0xffffffffull) {
        *error = "the archive body is larger than 4 GiB";
        return false;
    }

    image->clear ();
    if (!compressed) {
        image->push_back ('s');
        image->insert (image->end (), body.begin (), body.end ());
        return true;
    }
    uLongf packedSize = compressBound (uLong (body.size ()));
    std::vector<uint8_t> packed (packedSize);
    if (compress2 (packed.data (), &packedSize, body.data (), uLong (body.size ()), Z_BEST_COMPRESSION) != Z_OK) {
        *error = "zlib could not compress the archive body";
        return false;
    }
    image->push_back ('c');
    PutU32 (*image, uint32_t (body.size ()));
    image->insert (image->end (), packed.begin (), packed.begin () + packedSize);
    return true;
}

bool CollectFolder (const std::string& folder, std::vector<ArchiveEntryData>* entries, std::string* error)
{
    namespace fs = std::filesystem;
    std::error_code code;
    if (!fs::is_directory (folder, code)) {
        *error = folder + ": not a folder";
        return false;
    }
    std::vector<fs::path> files;
    for (fs::recursive_directory_iterator it (folder, code), end; !code && it != end; it.increment (code))
        if (it->is_regular_file ())
            files.push_back (it->path ());
    if (code) {
        *error = folder + ": " + code.message ();
        return false;
    }
    std::vector<ArchiveEntryData> collected;
    for (const fs::path& path : files) {
        ArchiveEntryData entry;
        entry.name = fs::relative (path, folder).generic_string ();
        std::ifstream in (path, std::ios::binary);
        if (!in) {
            *error = path.string () + ": cannot read";
            return false;
        }
        entry.bytes.assign (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char> ());
        collected.push_back (std::move (entry));
    }
    std::sort (collected.begin (), collected.end (),
               [] (const ArchiveEntryData& a, const ArchiveEntryData& b) { return a.name < b.name; });
    *entries = std::move (collected);
    return true;
}
