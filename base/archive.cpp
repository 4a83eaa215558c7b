// The data archive: reading demo.dat (stored or zlib-compressed) into memory, its directory, and
// the file operations on its entries.
#include "base/archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "base/archive_folder.h"
#include "base/input_file.h"
#include "base/loading.h"
#include "base/report.h"
#include "base/status.h"

namespace {

// Loads one archive image into process-wide state and serves its entries as files. Both openers
// drop the previous archive first, then obtain a body without the flag byte (inflated, copied, or
// the disk buffer viewed one byte in) and pass it to ReadDirectory, which installs it only when
// the whole directory checks out. Lookups return pointers into the entry table; reads, seeks and
// scans move the position kept in the entry itself, so users of the same name share it. Handles
// and data pointers last until the next open or close.
constexpr uint8_t kCompressedFlag = 'c';
constexpr size_t kDirectoryRecordOverhead = 22;  // flag byte, name terminator, 16 bytes, size
constexpr uint64_t kMaxInflateRatio = 1032;      // deflate never expands data more than this

// The largest body the layer takes: the stated limit, or half the machine's memory when that is
// less. "what" says which of the two it is.
uint64_t BodyLimit (const char** what)
{
    uint64_t limit = kMaxArchiveBodyBytes;
    *what = "the archive limit";
    const long pages = sysconf (_SC_PHYS_PAGES), pageSize = sysconf (_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0 && uint64_t (pages) * uint64_t (pageSize) / 2 < limit) {
        limit = uint64_t (pages) * uint64_t (pageSize) / 2;
        *what = "half of this machine's memory";
    }
    return limit;
}

// The body's bytes: a block that is never cleared (every byte is read or inflated into), and where
// the body starts inside it (a stored archive read from disk keeps its flag byte in front).
struct Body {
    std::unique_ptr<uint8_t[]> block;
    // Points into block. A move hands over the heap array without relocating it, so this stays
    // right in the new owner.
    uint8_t* start = nullptr;
    size_t length = 0;

    uint8_t* data () const { return start; }
    size_t size () const { return length; }
};

// A block of length bytes, left as it is; false with a message naming the archive when there is
// no memory for it.
bool TakeBlock (Body* body, size_t length, size_t offset, const char* label, char* error, size_t errorSize);

// The layer's state: one archive per process, opened at start-up and released on the first frame.
struct Archive {
    Body body;
    std::vector<ArchiveFile> entries;
};
Archive archive;

uint32_t ReadU32 (const uint8_t* p)
{
    // Least significant byte first, whatever the host's order or the pointer's alignment: bytes 10
    // 01 00 00 (hex) give 0x110 = 272.
    return uint32_t (p[0]) | uint32_t (p[1]) << 8 | uint32_t (p[2]) << 16 | uint32_t (p[3]) << 24;
}

bool Fail (char* error, size_t errorSize, const char* format, ...) __attribute__ ((format (printf, 3, 4)));
bool Fail (char* error, size_t errorSize, const char* format, ...)
{
    va_list args;
    va_start (args, format);
    char raw[1024];
    vsnprintf (raw, sizeof raw, format, args);
    va_end (args);
    // Names from the directory may hold any byte: a line break or an escape in one is shown, not obeyed.
    if (error != nullptr && errorSize > 0)
        EscapeControls (raw, error, errorSize, false);
    return false;
}

// Builds the directory of a body; on failure nothing is kept.
bool ReadDirectory (Body& body, const char* label, char* error, size_t errorSize)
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
    // The entries lie one after the other in directory order, so they cannot overlap. Bytes after
    // the last one belong to no entry: they are left unread.
    if (start != length)
        Warning ("%s: %llu bytes after the last entry are not used", label,
                 static_cast<unsigned long long> (length - start));

    archive.body = std::move (body);
    archive.entries.swap (entries);
    return true;
}

bool TakeBlock (Body* body, size_t length, size_t offset, const char* label, char* error, size_t errorSize)
{
    // The nothrow form turns a lack of memory into a null that can be reported. offset must not
    // exceed length, as their difference is unsigned.
    body->block.reset (new (std::nothrow) uint8_t[length > 0 ? length : 1]);
    if (body->block == nullptr)
        return Fail (error, errorSize, "%s: no memory for %zu bytes", label, length);
    body->start = body->block.get () + offset;
    body->length = length - offset;
    return true;
}

// Must run before the body is released, since the token streams read straight from its bytes.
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
    Body body;
    if (bytes[0] == kCompressedFlag) {
        if (length < 5)
            return Fail (error, errorSize, "%s: the archive is %zu bytes, too short for its header", label, length);
        const uint32_t inflated = ReadU32 (bytes + 1);
        const uint64_t source = length - 5;
        const char* limitName = nullptr;
        const uint64_t limit = BodyLimit (&limitName);
        // Refused before anything is allocated or inflated.
        if (uint64_t (inflated) > limit)
            return Fail (error, errorSize, "%s: the header says the body inflates to %u bytes, more than %s (%llu bytes)",
                         label, inflated, limitName, static_cast<unsigned long long> (limit));
        if (uint64_t (inflated) > source * kMaxInflateRatio + 64)
            return Fail (error, errorSize, "%s: the header says the body inflates to %u bytes, more than %llu compressed bytes can hold",
                         label, inflated, static_cast<unsigned long long> (source));
        if (!TakeBlock (&body, inflated, 0, label, error, errorSize))
            return false;
        uLongf destination = inflated;
        uLong consumed = static_cast<uLong> (source);
        const int status = uncompress2 (body.data (), &destination, bytes + 5, &consumed);
        // A stream that has not ended when the body is full has given every byte the header says:
        // the body is whole. What the stream holds beyond is not used; a stream cut at its end
        // lacks only the check of what was inflated.
        if (status == Z_BUF_ERROR && destination == inflated && consumed < source)
            Warning ("%s: the body inflates to more than the %u bytes its header says: the bytes beyond are not used",
                     label, inflated);
        else if (status == Z_BUF_ERROR && destination == inflated)
            Warning ("%s: the compressed body ends before its check value: its %u bytes are read unchecked", label,
                     inflated);
        else if (status != Z_OK)
            return Fail (error, errorSize, "%s: the compressed body is damaged (zlib: %s)", label, zError (status));
        if (destination != inflated)
            return Fail (error, errorSize, "%s: the body inflates to %lu bytes, its header says %u", label,
                         static_cast<unsigned long> (destination), inflated);
    } else {
        if (!TakeBlock (&body, length - 1, 0, label, error, errorSize))
            return false;
        std::memcpy (body.data (), bytes + 1, length - 1);
    }
    return ReadDirectory (body, label, error, errorSize);
}

uint64_t ArchiveBodyLimit (const char** what)
{
    return BodyLimit (what);
}

bool AdoptArchiveBody (std::unique_ptr<uint8_t[]> block, size_t length, const char* label, char* error,
                       size_t errorSize)
{
    CloseArchive (nullptr);
    Body body;
    body.block = std::move (block);
    body.start = body.block.get ();
    body.length = length;
    return ReadDirectory (body, label, error, errorSize);
}

bool TryOpenArchive (const char* path, char* error, size_t errorSize)
{
    CloseArchive (nullptr);
    if (IsProductionFolder (path))  // an unpacked production, read as its archive would be
        return OpenArchiveFolder (path, error, errorSize);
    // Opened without waiting (a FIFO of that name never stalls the start) and read only when it is
    // a regular file.
    const int file = open (path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file < 0)
        return Fail (error, errorSize, "%s: cannot open the archive (%s)", path, std::strerror (errno));
    struct stat info {};
    const bool measured = fstat (file, &info) == 0;
    if (!measured || !S_ISREG (info.st_mode)) {
        const int failure = errno;
        close (file);
        if (!measured)
            return Fail (error, errorSize, "%s: cannot read the archive (%s)", path, std::strerror (failure));
        return Fail (error, errorSize, "%s: cannot read the archive (it is %s, not a file)", path,
                     FileKindName (info.st_mode));
    }
    fcntl (file, F_SETFL, fcntl (file, F_GETFL) & ~O_NONBLOCK);
    // One read of the whole file, sized from its length; a stored archive is then its own body,
    // one byte in, and only a compressed one is inflated into a second block.
    const char* limitName = nullptr;
    const uint64_t limit = BodyLimit (&limitName);
    if (uint64_t (info.st_size) > limit + 5) {
        close (file);
        return Fail (error, errorSize, "%s: the archive is %llu bytes, more than %s (%llu bytes)", path,
                     static_cast<unsigned long long> (info.st_size), limitName, static_cast<unsigned long long> (limit));
    }
    Body whole;
    if (!TakeBlock (&whole, size_t (info.st_size), 0, path, error, errorSize)) {
        close (file);
        return false;
    }
    size_t got = 0;
    while (got < whole.size ()) {
        const ssize_t n = read (file, whole.data () + got, whole.size () - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int failure = errno;
            close (file);
            return Fail (error, errorSize, "%s: cannot read the archive (%s)", path, std::strerror (failure));
        }
        if (n == 0)
            break;  // the file shrank while it was read: what was there is judged below
        got += size_t (n);
    }
    close (file);
    if (got == 0 || whole.data ()[0] == kCompressedFlag)
        return OpenArchiveFromMemory (whole.data (), got, path, error, errorSize);
    whole.start = whole.block.get () + 1;
    whole.length = got - 1;
    return ReadDirectory (whole, path, error, errorSize);
}

void CloseArchive (const char*)
{
    CloseStreams ();
    // Swapping with an empty vector releases the table's memory too, which clear would not do.
    std::vector<ArchiveFile> ().swap (archive.entries);
    archive.body = Body {};
}

ArchiveFile* FileFind (const char* name)
{
    LoadingStep (1);
    for (ArchiveFile& entry : archive.entries)
        if (std::strcmp (entry.name, name) == 0)
            return &entry;
    return nullptr;
}

// Does not rewind: the entry comes back at the position its last user left. On failure *file is
// null.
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
    // Signed and 64 bits wide, so a negative offset stays negative until it is clamped. With start
    // 100 and size 50, offset -10 from the end gives 140; moving 20 on from there gives 160, which
    // becomes 150 with result 1.
    int64_t position;
    switch (origin) {
    case 0: position = int64_t (file->start) + offset; break;
    case 1: position = int64_t (file->position) + offset; break;
    case 2: position = int64_t (file->start) + file->size + offset; break;
    // An unknown origin leaves the position alone and still returns 0.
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
    // Cannot go below zero, because the position stays between start and start + size.
    const size_t left = size_t (file->start) + file->size - file->position;
    size_t bytes = elementSize * count;
    // Dividing back reveals a wrapped product: 8 * (2^61 + 1) wraps to 8, and 8 / count is 0, not
    // 8.
    if (count != 0 && bytes / count != elementSize)  // overflowing request: take what is left
        bytes = left;
    // The cut may fall inside an element, and the result counts bytes, unlike fread: 3 elements of
    // 4 with 10 bytes left copy and return 10.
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
    // The entry's position is the one that counts, as FileRead, FileSeek or FileRewind may have
    // moved it since the last scan.
    std::fseek (file->stream, long (file->position - file->start), SEEK_SET);
    va_list args;
    va_start (args, format);
    const int result = std::vfscanf (file->stream, format, args);
    va_end (args);
    // Takes back what the conversion consumed, so a following FileRead continues there. With start
    // 100 and position 110, scanning " 42" by "%d" leaves the stream at 13 and the position at
    // 113.
    const long at = std::ftell (file->stream);
    if (at >= 0)
        file->position = file->start + static_cast<uint32_t> (at);
    return result;
}

FILE* FileToStream (ArchiveFile* file)
{
    // The system removes this file when the stream is closed. It is a copy, so reading it does not
    // move the entry.
    FILE* stream = std::tmpfile ();
    if (stream == nullptr)
        return nullptr;
    if (file->size > 0 && std::fwrite (archive.body.data () + file->start, 1, file->size, stream) != file->size) {
        std::fclose (stream);
        return nullptr;
    }
    // C also requires a reposition between writing to an update stream and reading from it.
    std::fseek (stream, long (file->position - file->start), SEEK_SET);
    return stream;
}

// The archive set aside whole: the body and the directory move, nothing is copied, and the
// entries keep their addresses.
struct ArchiveSnapshot {
    Archive archive;
};

ArchiveSnapshot* SetArchiveAside ()
{
    ArchiveSnapshot* snapshot = new ArchiveSnapshot {};
    snapshot->archive.body = std::move (archive.body);
    snapshot->archive.entries.swap (archive.entries);
    archive.body = Body {};
    return snapshot;
}

void PutArchiveBack (ArchiveSnapshot* snapshot)
{
    CloseArchive (nullptr);
    archive.body = std::move (snapshot->archive.body);
    archive.entries.swap (snapshot->archive.entries);
    delete snapshot;
}

void DropArchiveSnapshot (ArchiveSnapshot* snapshot)
{
    for (ArchiveFile& entry : snapshot->archive.entries)
        if (entry.stream != nullptr)
            std::fclose (entry.stream);
    delete snapshot;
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

// Points at the start of the content regardless of the position. The bytes have no terminator of
// their own, so the reader must stop at size.
const uint8_t* FileData (const ArchiveFile* file)
{
    return archive.body.data () + file->start;
}
