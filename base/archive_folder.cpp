// The folder source of the archive layer: a production folder walked as pack walks it and read
// into one body in the archive's layout.
#include "base/archive_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>

#include "base/archive.h"
#include "base/input_file.h"
#include "base/report.h"

namespace {

namespace fs = std::filesystem;

// One record is 22 + name length bytes before its content: "Demo/Skrypt.txt" has 15 characters, so
// it takes 37. The figure must match what the record loop in OpenArchiveFolder writes, or the
// cursor there runs past the allocation or stops short of its end.
constexpr size_t kRecordOverhead = 22;    // flag byte, name terminator, 16 bytes, size
constexpr char kScript[] = "Demo/Skrypt.txt";

// Lowest byte first whatever the host's byte order, and with no alignment needed at the target:
// 0x01020304 is stored as 04 03 02 01.
void PutU32 (uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t (value >> (8 * i));
}

// The result is false in every case, so a caller can report and leave in one return statement. A
// message longer than the buffer is cut and still terminated.
bool Fail (char* error, size_t errorSize, const std::string& message)
{
    if (error != nullptr && errorSize > 0)
        std::snprintf (error, errorSize, "%s", message.c_str ());
    return false;
}

// Opens a file of the folder as every input is opened: without waiting on it, regular files only.
int OpenRegular (const std::string& path, struct stat* info, std::string* error)
{
    char message[1024];
    // On success the descriptor belongs to the caller, which has to close it.
    const int file = OpenInputFile (path.c_str (), false, info, message, sizeof message);
    if (file < 0)
        *error = message;
    return file;
}

// Reads exactly size bytes of the file into to; a file that changed size since it was measured is
// refused, so that the directory never disagrees with what follows it.
bool ReadWhole (const std::string& path, uint8_t* to, uint64_t size, std::string* error)
{
    struct stat info {};
    const int file = OpenRegular (path, &info, error);
    if (file < 0)
        return false;
    uint64_t got = 0;
    // A size that already differs skips the loop and ends in the same "changed" message as the
    // checks after it.
    bool ok = uint64_t (info.st_size) == size;
    while (ok && got < size) {
        // A read may deliver fewer bytes than asked for, so the loop goes on from got until size
        // is reached.
        const ssize_t n = read (file, to + got, size_t (size - got));
        // An interrupted read has transferred nothing and is simply repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *error = path + ": cannot read (" + std::strerror (errno) + ")";
            close (file);
            return false;
        }
        // The file ended early; got stays below size, and the check below refuses it.
        if (n == 0)
            break;
        got += uint64_t (n);
    }
    uint8_t more = 0;
    // One further read must meet the end of the file, which catches growth after the size was
    // taken on opening.
    ok = ok && got == size && read (file, &more, 1) == 0;
    close (file);
    if (!ok)
        *error = path + ": the file changed while the folder was read; play it again";
    return ok;
}

void WarnLeftOut (const FolderLeftOut& left)
{
    const char* path = left.path.c_str ();
    switch (left.kind) {
    case FolderLeftOut::kNotAFile:
        Warning ("%s: not a regular file (a FIFO, socket or device): not part of the production", path);
        break;
    case FolderLeftOut::kDanglingLink:
        Warning ("%s: the link to \"%s\" leads nowhere: not part of the production", path, left.target.c_str ());
        break;
    case FolderLeftOut::kFolderLink:
        Warning ("%s: a link to a folder is not followed: nothing below it is part of the production", path);
        break;
    case FolderLeftOut::kLinkToNoFile:
        Warning ("%s: the link leads to what is not a regular file: not part of the production", path);
        break;
    }
}

}  // namespace

bool IsProductionFolder (const char* path)
{
    struct stat info {};
    return path != nullptr && stat (path, &info) == 0 && S_ISDIR (info.st_mode);
}

// Walks the tree once, sorting what it meets into found, leftOut or an error. The entries are
// replaced only on success, while leftOut is appended to during the walk and may hold items even
// when the result is false.
bool ListProductionFolder (const char* folder, std::vector<FolderEntry>* entries, std::vector<FolderLeftOut>* leftOut,
                           std::string* error)
{
    std::error_code code;
    const std::string name (folder);
    if (!fs::is_directory (name, code)) {
        *error = name + ": not a folder";
        return false;
    }
    // Link targets are resolved the same way below, so both sides of the inside test are free of
    // links and "..".
    const fs::path root = fs::canonical (name, code);
    if (code) {
        *error = name + ": " + code.message ();
        return false;
    }
    // Compares whole path components, not text: with root /a/prod, /a/prod/x gives "x" and is
    // inside, while /a/prod2 gives "../prod2" and is not.
    auto inside = [&root] (const fs::path& resolved) {
        const fs::path relative = resolved.lexically_relative (root);
        return !relative.empty () && *relative.begin () != "..";
    };
    // Walked from the folder as written, without a trailing slash, so that names come out relative.
    fs::path base = fs::path (name).lexically_normal ();
    // "prod/" normalizes to a path with an empty last component; its parent is "prod".
    if (!base.has_filename () && base.has_parent_path ())
        base = base.parent_path ();
    std::vector<FolderEntry> found;
    // Links to folders are not descended into: a link could lead back up and round for ever.
    for (fs::recursive_directory_iterator it (base, code), end; !code && it != end; it.increment (code)) {
        const fs::path& path = it->path ();
        std::error_code linkCode;
        const std::string relative = path.lexically_relative (base).generic_string ();
        // Links are tested first because is_regular_file and is_directory follow them and would
        // answer for the target.
        if (!it->is_symlink (linkCode)) {
            if (it->is_regular_file (linkCode))
                found.push_back ({relative, path.string ()});
            else if (!it->is_directory (linkCode))
                leftOut->push_back ({FolderLeftOut::kNotAFile, path.string (), "", it->status (linkCode).type ()});
            // A plain folder adds nothing itself; only the files below it become entries, so an
            // empty folder leaves no trace.
            continue;
        }
        const fs::path target = fs::read_symlink (path, linkCode);
        const fs::path resolved = fs::canonical (path, linkCode);
        // The code comes from canonical, which fails for a missing target and for links that lead
        // round in a circle.
        if (linkCode) {
            leftOut->push_back ({FolderLeftOut::kDanglingLink, path.string (), target.string (), fs::file_type::none});
            continue;
        }
        // Tested before the target's type, so a link to an outside folder is an error too, not
        // merely left out.
        if (!inside (resolved)) {
            *error = path.string () + ": the link to \"" + target.string () + "\" leaves the folder " + name +
                     " (it reaches " + resolved.string () + "); copy the file in or point the link inside";
            return false;
        }
        if (fs::is_directory (resolved, linkCode))
            leftOut->push_back ({FolderLeftOut::kFolderLink, path.string (), target.string (), fs::file_type::directory});
        else if (fs::is_regular_file (resolved, linkCode))
            found.push_back ({relative, path.string ()});
        else
            leftOut->push_back (
                {FolderLeftOut::kLinkToNoFile, path.string (), target.string (), fs::status (resolved, linkCode).type ()});
    }
    // A failed step of the walk ends the loop as well; without this check a partial list would
    // pass for a whole one.
    if (code) {
        *error = name + ": " + code.message ();
        return false;
    }
    // Makes the order independent of how the file system lists its folders. Capitals sort before
    // small letters: "Demo/Z.txt" comes before "Demo/a.txt".
    std::sort (found.begin (), found.end (), [] (const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    *entries = std::move (found);
    return true;
}

bool OpenArchiveFolder (const char* folder, char* error, size_t errorSize)
{
    // Whatever fails from here on, the previously open archive is gone.
    CloseArchive (nullptr);
    // The timeline script first: a folder that is no production (a home folder given by mistake)
    // is refused before anything below it is walked.
    struct stat script {};
    const std::string scriptPath = std::string (folder) + "/" + kScript;
    if (stat (scriptPath.c_str (), &script) != 0 || !S_ISREG (script.st_mode))
        return Fail (error, errorSize,
                     std::string (folder) + ": not a production folder: it holds no " + kScript +
                         " (give the folder that holds Demo/, or an archive)");
    std::vector<FolderEntry> entries;
    std::vector<FolderLeftOut> leftOut;
    std::string message;
    const bool listed = ListProductionFolder (folder, &entries, &leftOut, &message);
    // Warnings come before the result is looked at, so they appear even when the listing failed.
    for (const FolderLeftOut& left : leftOut)
        WarnLeftOut (left);
    if (!listed)
        return Fail (error, errorSize, message);
    // The earlier stat can succeed where the list has no such name: when Demo is a link to a
    // folder, which the walk does not enter, or when the file system ignores case.
    const bool hasScript = std::any_of (entries.begin (), entries.end (), [] (const FolderEntry& e) {
        return e.name == kScript;
    });
    if (!hasScript)
        return Fail (error, errorSize,
                     std::string (folder) + ": not a production folder: it holds no " + kScript +
                         " (give the folder that holds Demo/, or an archive)");

    // The layout first, from the files' sizes: count, records, then the contents in record order.
    uint64_t length = 4;
    std::vector<uint64_t> sizes;
    for (const FolderEntry& entry : entries) {
        if (entry.name.size () > size_t (kMaxArchiveName))
            return Fail (error, errorSize,
                         entry.path + ": the name is " + std::to_string (entry.name.size ()) +
                             " bytes long; an archive name holds at most " + std::to_string (kMaxArchiveName));
        struct stat info {};
        if (stat (entry.path.c_str (), &info) != 0)
            return Fail (error, errorSize, entry.path + ": cannot read (" + std::strerror (errno) + ")");
        // Kept in step with entries by index; stat follows links, so a linked file counts with its
        // target's size.
        sizes.push_back (uint64_t (info.st_size));
        length += kRecordOverhead + entry.name.size () + uint64_t (info.st_size);
    }
    // The limit an archive's body has, checked before anything is allocated or read.
    const char* limitName = nullptr;
    const uint64_t limit = ArchiveBodyLimit (&limitName);
    if (length > limit || length > UINT32_MAX)
        return Fail (error, errorSize,
                     std::string (folder) + ": the production holds " + std::to_string (length) + " bytes, more than " +
                         (length > limit ? std::string (limitName) + " (" + std::to_string (limit) + " bytes)"
                                         : std::string ("an archive holds (4 GiB)")));

    // The block starts uninitialized; the two loops below fill every byte of it.
    std::unique_ptr<uint8_t[]> body (new (std::nothrow) uint8_t[size_t (length)]);
    if (body == nullptr)
        return Fail (error, errorSize, std::string (folder) + ": no memory for " + std::to_string (length) + " bytes");
    uint8_t* at = body.get ();
    PutU32 (at, uint32_t (entries.size ()));
    at += 4;
    for (size_t i = 0; i < entries.size (); ++i) {
        *at++ = 0;
        std::memcpy (at, entries[i].name.data (), entries[i].name.size ());
        at += entries[i].name.size ();
        *at++ = 0;
        std::memset (at, 0, 16);
        at += 16;
        PutU32 (at, uint32_t (sizes[i]));
        at += 4;
    }
    // A record carries a size but no offset, so the contents must follow in record order without
    // gaps.
    for (size_t i = 0; i < entries.size (); ++i) {
        // ReadWhole accepts only the size measured earlier, which keeps the cursor within the
        // block.
        if (!ReadWhole (entries[i].path, at, sizes[i], &message))
            return Fail (error, errorSize, message);
        at += sizes[i];
    }
    // Ownership of the block passes on here, and the folder's name serves as the label in
    // messages.
    return AdoptArchiveBody (std::move (body), size_t (length), folder, error, errorSize);
}
