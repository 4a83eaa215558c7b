// quarn-tool pack: a folder into an archive, names relative with forward slashes.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/archive_folder.h"
#include "tools/quarn-tool/tool_commands.h"
#include "tools/quarn-tool/tool_input.h"
#include "tools/writers/archive_writer.h"

namespace {

namespace fs = std::filesystem;

// What a file that is neither a plain file nor a folder is, in words.
const char* SpecialKind (fs::file_type type)
{
    // Device files of both sorts share one wording, and a type without a case here still gets a
    // phrase that fits the warnings built around it.
    switch (type) {
    case fs::file_type::fifo: return "a FIFO";
    case fs::file_type::socket: return "a socket";
    case fs::file_type::block:
    case fs::file_type::character: return "a device";
    default: return "not a plain file";
    }
}

std::string LeftOutWarning (const FolderLeftOut& left)
{
    // The type is worded only for the two kinds that reach something other than a file or folder,
    // the target only for a dangling link. A kind without a case falls out of the switch and
    // yields the bare path.
    switch (left.kind) {
    case FolderLeftOut::kNotAFile:
        return left.path + ": is " + SpecialKind (left.type) + ", not a file: left out";
    case FolderLeftOut::kDanglingLink:
        return left.path + ": the link to \"" + left.target + "\" leads nowhere: nothing is packed for it";
    case FolderLeftOut::kFolderLink:
        return left.path + ": a link to a folder is not followed: nothing below it is packed";
    case FolderLeftOut::kLinkToNoFile:
        return left.path + ": the link leads to " + SpecialKind (left.type) + ", not a file: left out";
    }
    return left.path;
}

// Reads every file of the folder as the player's folder source lists it (names, links and order
// alike), but for skip (the archive being written, when it lies in the folder; "" skips nothing).
bool CollectFolder (const std::string& folder, const std::string& skip, std::vector<ArchiveEntryData>* entries,
                    std::vector<std::string>* warnings, std::string* error)
{
    std::vector<FolderEntry> files;
    std::vector<FolderLeftOut> leftOut;
    // The result is kept and tested only after the warnings are gathered, so what was left out is
    // still reported when the listing itself fails.
    const bool listed = ListProductionFolder (folder.c_str (), &files, &leftOut, error);
    for (const FolderLeftOut& left : leftOut)
        warnings->push_back (LeftOutWarning (left));
    if (!listed)
        return false;
    entries->clear ();
    for (const FolderEntry& file : files) {
        std::error_code sameCode;
        // The comparison is by file identity, not spelling, so "./demo.dat" and "demo.dat" match.
        // With the error code passed in, an output that does not exist yet gives false instead of
        // an exception, and the file is packed.
        if (!skip.empty () && fs::equivalent (file.path, skip, sameCode))
            continue;
        // Binary mode keeps the bytes as they are; text mode would translate line ends on Windows.
        std::ifstream in (file.path, std::ios::binary);
        if (!in) {
            *error = file.path + ": cannot read";
            return false;
        }
        // The entry takes the name within the production, while the bytes come from the path on
        // disk. The stream buffer iterators do not skip white space, and an empty file gives an
        // entry with no bytes.
        entries->push_back ({file.name, std::vector<uint8_t> (std::istreambuf_iterator<char> (in),
                                                              std::istreambuf_iterator<char> ())});
    }
    return true;
}

}  // namespace

int ToolPack (int argc, char** argv)
{
    const char* folder = nullptr;
    const char* output = nullptr;
    bool stored = false;
    for (int i = 1; i < argc; ++i) {
        if (IsHelp (argv[i])) {
            std::printf ("usage: quarn-tool pack DIR -o demo.dat [--stored]\n"
                         "Writes every file below DIR into an archive, named by its path relative to DIR with\n"
                         "forward slashes, sorted by name; zlib-compressed unless --stored. A link to a file inside\n"
                         "DIR is packed under the link's name; a link leaving DIR is refused; the output file\n"
                         "itself is never packed.\n");
            return 0;
        }
        // A repeated -o replaces the earlier path. A -o with nothing after it matches no branch
        // before the last and is reported as unexpected, as is a second folder.
        if (std::strcmp (argv[i], "-o") == 0 && i + 1 < argc)
            output = argv[++i];
        else if (std::strcmp (argv[i], "--stored") == 0)
            stored = true;
        else if (folder == nullptr && argv[i][0] != '-')
            folder = argv[i];
        else {
            std::fprintf (stderr, "quarn-tool pack: unexpected argument \"%s\"\n", argv[i]);
            return 2;
        }
    }
    if (folder == nullptr || output == nullptr) {
        std::fprintf (stderr, "usage: quarn-tool pack DIR -o demo.dat [--stored]\n");
        return 2;
    }
    std::vector<ArchiveEntryData> entries;
    std::vector<uint8_t> image;
    std::vector<std::string> warnings;
    std::string error;
    // The output path doubles as the file to skip, so packing a folder again into an archive kept
    // inside it does not take in the old archive. Warnings are printed before the result is looked
    // at.
    const bool collected = CollectFolder (folder, output, &entries, &warnings, &error);
    for (const std::string& warning : warnings)
        std::fprintf (stderr, "quarn-tool pack: warning: %s\n", warning.c_str ());
    // BuildArchive runs only after a complete collection, and either failure leaves its reason in
    // the same string. Its flag asks for compression, hence the negated stored.
    if (!collected || !BuildArchive (entries, !stored, &image, &error)) {
        std::fprintf (stderr, "quarn-tool pack: %s\n", error.c_str ());
        return 1;
    }
    // The archive is complete in memory before the output is touched, so a file that cannot be
    // read or a failed build leaves an older archive as it was.
    return WriteToolOutput ("pack", output, image.data (), image.size ()) ? 0 : 1;
}
