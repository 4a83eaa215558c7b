// The archive writer: directory records, body, and the optional zlib stream.
#include "tools/writers/archive_writer.h"

#include <zlib.h>

namespace {

// Builds an archive image in memory from named entries. BuildArchive gathers a body, the entry
// count and directory records followed by the entries' bytes, and puts a flag byte before it,
// storing it as it is or as a zlib stream. PutU32 writes numbers lowest byte first. Entry and size
// errors return before the caller's image is cleared.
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
        // A record for "a.txt" takes 1 + 5 + 1 + 16 + 4 = 27 bytes. It holds a length but no
        // offset, so the data below must follow in directory order.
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
    // Starts as the worst-case size; compress2 lowers it to the real length, and only that many
    // bytes are copied.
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
