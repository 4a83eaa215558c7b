// quarn-tool pack: a folder into an archive, names relative with forward slashes.
#include <cstdio>
#include <cstring>

#include "tools/quarn-tool/tool_commands.h"
#include "tools/quarn-tool/tool_input.h"
#include "tools/writers/archive_writer.h"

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
    const bool collected = CollectFolder (folder, output, &entries, &warnings, &error);
    for (const std::string& warning : warnings)
        std::fprintf (stderr, "quarn-tool pack: warning: %s\n", warning.c_str ());
    if (!collected || !BuildArchive (entries, !stored, &image, &error)) {
        std::fprintf (stderr, "quarn-tool pack: %s\n", error.c_str ());
        return 1;
    }
    return WriteToolOutput ("pack", output, image.data (), image.size ()) ? 0 : 1;
}
