// The data archive: reading demo.dat (stored or zlib-compressed) into memory, its directory, and
// the file operations on its entries.
#include "base/archive.h"

#include <zlib.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/loading.h"
#include "base/status.h"

namespace {

constexpr uint8_t kCompressedFlag = 'c';
constexpr size_t kDirectoryRecordOverhead = 22;  // flag byte, name terminator, 16 bytes, size
constexpr uint64_t kMaxInflateRatio = 1032;      // deflate never expands data more than this

// The layer's state: one archive per process, opened at start-up and released on the first frame.
struct Archive {
    std::vector<uint8_t> body;
    std::vector<ArchiveFile> entries;
};
Archive archive;

uint32_t ReadU32 (const uint8_t* p)
{
    return uint32_t (p[0]) | uint32_t (p[1]) << 8 | uint32_t (p[2]) << 16 | uint32_t (p[3]) << 24;
}

bool Fail (char* error, size_t errorSize, const char* format, ...) __attribute__ ((format (printf, 3, 4)));
bool Fail (char* error, size_t errorSize, const char* format, ...)
{
    va_list args;
    va_start (args, format);
    if (error != nullptr && errorSize > 0)
        vsnprintf (error, errorSize, format, args);
    va_end (args);
    return false;
}

// Builds the directory of a body; on failure nothing is kept.
bool ReadDirectory (std::vector<uint8_t>& body, const char* label, char* error, size_t errorSize)
{
    const size_t length = body.size ();
    if (length < 4)
        return Fail (error, errorSize, "%s: the body is %zu bytes, too short for the entry count", label, length);
    const uint32_t count = ReadU32 (body.data ());
    if (count > (length - 4) / kDirectoryRecordOverhead)
        return Fail (error, errorSize, "%s: the directory of %u entries runs past the end of the body (%zu bytes)",
                     label, count, length);

    std::vector<ArchiveFile> entries (count);
    size_t cursor = 4;
    for (uint32_t i = 0; i < count; ++i) {
        ArchiveFile& entry = entries[i];
        if (cursor + 1 > length)
            return Fail (error, errorSize, "%s: directory record %u runs past the end of the body", label, i);
        const size_t nameOffset = cursor + 1;
        const void* terminator = std::memchr (body.data () + nameOffset, 0, length - nameOffset);
        if (terminator == nullptr)
            return Fail (error, errorSize, "%s: the name of directory record %u runs past the end of the body", label, i);
        const size_t nameLength = static_cast<const uint8_t*> (terminator) - (body.data () + nameOffset);
        if (nameLength > size_t (kMaxArchiveName))
            return Fail (error, errorSize, "%s: the name of directory record %u is %zu bytes long (at most %d)",
                         label, i, nameLength, kMaxArchiveName);
        std::memcpy (entry.name, body.data () + nameOffset, nameLength);
        entry.name[nameLength] = 0;
        for (size_t c = 0; c < nameLength; ++c)
            if (entry.name[c] == '\\')
                entry.name[c] = '/';
        cursor = nameOffset + nameLength + 17;
        if (cursor + 4 > length)
            return Fail (error, errorSize, "%s: directory record %u (\"%s\") runs past the end of the body", label, i,
                         entry.name);
        entry.size = ReadU32 (body.data () + cursor);
        cursor += 4;
        entry.stream = nullptr;
    }

    uint64_t start = cursor;
    for (uint32_t i = 0; i < count; ++i) {
        ArchiveFile& entry = entries[i];
        if (start + entry.size > length)
            return Fail (error, errorSize, "%s: entry \"%s\" (%u bytes at offset %llu) runs past the end of the body (%zu bytes)",
                         label, entry.name, entry.size, static_cast<unsigned long long> (start), length);
        entry.start = static_cast<uint32_t> (start);
        entry.position = entry.start;
        start += entry.size;
    }
    // The entries lie one after the other in directory order, so they cannot overlap; they must
    // also fill the data area to its last byte, or some size in the directory is wrong.
    if (start != length) {
        const unsigned long long unused = static_cast<unsigned long long> (length - start);
        if (count == 0)
            return Fail (error, errorSize, "%s: the directory lists no entries, yet %llu bytes follow it", label, unused);
        return Fail (error, errorSize,
                     "%s: the entries end %llu bytes before the end of the body (%zu bytes): the size of entry \"%s\" "
                     "(%u bytes), or of one before it, does not fit",
                     label, unused, length, entries[count - 1].name, entries[count - 1].size);
    }

    archive.body.swap (body);
    archive.entries.swap (entries);
    return true;
}

void CloseStreams ()
{
    for (ArchiveFile& entry : archive.entries)
        if (entry.stream != nullptr) {
            std::fclose (entry.stream);
            entry.stream = nullptr;
        }
}

}  // namespace

bool OpenArchiveFromMemory (const uint8_t* bytes, size_t length, const char* label, char* error, size_t errorSize)
{
    CloseArchive (nullptr);
    if (length < 1)
        return Fail (error, errorSize, "%s: the archive is empty", label);
    std::vector<uint8_t> body;
    if (bytes[0] == kCompressedFlag) {
        if (length < 5)
            return Fail (error, errorSize, "%s: the archive is %zu bytes, too short for its header", label, length);
        const uint32_t inflated = ReadU32 (bytes + 1);
        const uint64_t source = length - 5;
        if (uint64_t (inflated) > source * kMaxInflateRatio + 64)
            return Fail (error, errorSize, "%s: the header says the body inflates to %u bytes, more than %llu compressed bytes can hold",
                         label, inflated, static_cast<unsigned long long> (source));
        body.resize (inflated);
        uLongf destination = inflated;
        const int status = uncompress (body.data (), &destination, bytes + 5, static_cast<uLong> (source));
        if (status == Z_BUF_ERROR)
            return Fail (error, errorSize, "%s: the body inflates to more than the %u bytes its header says", label, inflated);
        if (status != Z_OK)
            return Fail (error, errorSize, "%s: the compressed body is damaged (zlib: %s)", label, zError (status));
        if (destination != inflated)
            return Fail (error, errorSize, "%s: the body inflates to %lu bytes, its header says %u", label,
                         static_cast<unsigned long> (destination), inflated);
    } else {
        body.assign (bytes + 1, bytes + length);
    }
    return ReadDirectory (body, label, error, errorSize);
}

bool TryOpenArchive (const char* path, char* error, size_t errorSize)
{
    FILE* file = std::fopen (path, "rb");
    if (file == nullptr)
        return Fail (error, errorSize, "%s: cannot open the archive (%s)", path, std::strerror (errno));
    std::vector<uint8_t> bytes;
    uint8_t block[65536];
    size_t got;
    while ((got = std::fread (block, 1, sizeof block, file)) > 0)
        bytes.insert (bytes.end (), block, block + got);
    const bool failed = std::ferror (file) != 0;
    std::fclose (file);
    if (failed)
        return Fail (error, errorSize, "%s: cannot read the archive", path);
    return OpenArchiveFromMemory (bytes.data (), bytes.size (), path, error, errorSize);
}

void CloseArchive (const char*)
{
    CloseStreams ();
    std::vector<ArchiveFile> ().swap (archive.entries);
    std::vector<uint8_t> ().swap (archive.body);
}

ArchiveFile* FileFind (const char* name)
{
    LoadingStep (1);
    for (ArchiveFile& entry : archive.entries)
        if (std::strcmp (entry.name, name) == 0)
            return &entry;
    return nullptr;
}

bool FileOpenChecked (const char* name, ArchiveFile** file, QuarnError* error)
{
    *file = FileFind (name);
    if (*file == nullptr)
        return Failf (error, 1, "%s: the archive holds no such file", name);
    return true;
}

int FileRewind (ArchiveFile* file)
{
    file->position = file->start;
    return 0;
}

int FileSeek (ArchiveFile* file, long offset, int origin)
{
    int64_t position;
    switch (origin) {
    case 0: position = int64_t (file->start) + offset; break;
    case 1: position = int64_t (file->position) + offset; break;
    case 2: position = int64_t (file->start) + file->size + offset; break;
    default: return 0;
    }
    const int64_t end = int64_t (file->start) + file->size;
    if (position > end) {
        file->position = static_cast<uint32_t> (end);
        return 1;
    }
    if (position < file->start) {
        file->position = file->start;
        return 1;
    }
    file->position = static_cast<uint32_t> (position);
    return 0;
}

size_t FileRead (void* destination, size_t elementSize, size_t count, ArchiveFile* file)
{
    const size_t left = size_t (file->start) + file->size - file->position;
    size_t bytes = elementSize * count;
    if (count != 0 && bytes / count != elementSize)  // overflowing request: take what is left
        bytes = left;
    if (bytes > left)
        bytes = left;
    if (bytes > 0)
        std::memcpy (destination, archive.body.data () + file->position, bytes);
    file->position += static_cast<uint32_t> (bytes);
    return bytes;
}

int FileScan (ArchiveFile* file, const char* format, ...)
{
    // The conversion runs on a read-only memory stream over the entry's bytes, made once per entry.
    if (file->size == 0)
        return EOF;
    if (file->stream == nullptr) {
        file->stream = fmemopen (archive.body.data () + file->start, file->size, "rb");
        if (file->stream == nullptr)
            return EOF;
    }
    std::fseek (file->stream, long (file->position - file->start), SEEK_SET);
    va_list args;
    va_start (args, format);
    const int result = std::vfscanf (file->stream, format, args);
    va_end (args);
    const long at = std::ftell (file->stream);
    if (at >= 0)
        file->position = file->start + static_cast<uint32_t> (at);
    return result;
}

FILE* FileToStream (ArchiveFile* file)
{
    FILE* stream = std::tmpfile ();
    if (stream == nullptr)
        return nullptr;
    if (file->size > 0 && std::fwrite (archive.body.data () + file->start, 1, file->size, stream) != file->size) {
        std::fclose (stream);
        return nullptr;
    }
    std::fseek (stream, long (file->position - file->start), SEEK_SET);
    return stream;
}

int ArchiveEntryCount ()
{
    return static_cast<int> (archive.entries.size ());
}

ArchiveFile* ArchiveEntry (int index)
{
    if (index < 0 || index >= ArchiveEntryCount ())
        return nullptr;
    return &archive.entries[index];
}

const uint8_t* FileData (const ArchiveFile* file)
{
    return archive.body.data () + file->start;
}
