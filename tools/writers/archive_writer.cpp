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

namespace {

// What a file that is neither a plain file nor a folder is, in words.
const char* SpecialKind (std::filesystem::file_type type)
{
    switch (type) {
    case std::filesystem::file_type::fifo: return "a FIFO";
    case std::filesystem::file_type::socket: return "a socket";
    case std::filesystem::file_type::block:
    case std::filesystem::file_type::character: return "a device";
    default: return "not a plain file";
    }
}

}  // namespace

bool CollectFolder (const std::string& folder, const std::string& skip, std::vector<ArchiveEntryData>* entries,
                    std::vector<std::string>* warnings, std::string* error)
{
    namespace fs = std::filesystem;
    std::error_code code;
    if (!fs::is_directory (folder, code)) {
        *error = folder + ": not a folder";
        return false;
    }
    const fs::path root = fs::canonical (folder, code);
    if (code) {
        *error = folder + ": " + code.message ();
        return false;
    }
    // True when a resolved path lies at or below the folder.
    auto inside = [&root] (const fs::path& resolved) {
        const fs::path relative = resolved.lexically_relative (root);
        return !relative.empty () && *relative.begin () != "..";
    };

    // Walked from the folder as written, without a trailing slash, so that names come out relative.
    fs::path base = fs::path (folder).lexically_normal ();
    if (!base.has_filename () && base.has_parent_path ())
        base = base.parent_path ();
    std::vector<fs::path> files;
    // Links to folders are not descended into: a link could lead back up and round for ever.
    for (fs::recursive_directory_iterator it (base, code), end; !code && it != end; it.increment (code)) {
        const fs::path& path = it->path ();
        std::error_code linkCode;
        if (!it->is_symlink (linkCode)) {
            if (it->is_regular_file (linkCode))
                files.push_back (path);
            else if (!it->is_directory (linkCode))
                warnings->push_back (path.string () + ": is " + SpecialKind (it->status (linkCode).type ()) +
                                     ", not a file: left out");
            continue;
        }
        const fs::path target = fs::read_symlink (path, linkCode);
        const fs::path resolved = fs::canonical (path, linkCode);
        if (linkCode) {
            warnings->push_back (path.string () + ": the link to \"" + target.string () +
                                 "\" leads nowhere: nothing is packed for it");
            continue;
        }
        if (!inside (resolved)) {
            *error = path.string () + ": the link to \"" + target.string () + "\" leaves the folder " + folder +
                     " (it reaches " + resolved.string () + "); copy the file in or point the link inside";
            return false;
        }
        if (fs::is_directory (resolved, linkCode))
            warnings->push_back (path.string () + ": a link to a folder is not followed: nothing below it is packed");
        else if (fs::is_regular_file (resolved, linkCode))
            files.push_back (path);
        else
            warnings->push_back (path.string () + ": the link leads to " + SpecialKind (fs::status (resolved, linkCode).type ()) +
                                 ", not a file: left out");
    }
    if (code) {
        *error = folder + ": " + code.message ();
        return false;
    }
    std::vector<ArchiveEntryData> collected;
    for (const fs::path& path : files) {
        // The archive being written (or its previous version) is never packed into itself.
        std::error_code sameCode;
        if (!skip.empty () && fs::equivalent (path, skip, sameCode))
            continue;
        ArchiveEntryData entry;
        // The name is the path as it stands in the folder: a link keeps its own name.
        entry.name = path.lexically_relative (base).generic_string ();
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
