// quarn-tool list: the archive's directory, one "SIZE NAME" line per entry in directory order.
#include <cstdio>

#include "base/archive.h"
#include "base/report.h"
#include "tools/quarn-tool/tool_commands.h"
#include "tools/quarn-tool/tool_input.h"

int ToolList (int argc, char** argv)
{
    if (argc != 2 || IsHelp (argv[1])) {
        std::fprintf (argc == 2 ? stdout : stderr, "usage: quarn-tool list demo.dat\n"
                                                   "One line per entry, SIZE NAME, in directory order; a control character in a name\n"
                                                   "is shown as \\xHH.\n");
        return argc == 2 ? 0 : 2;
    }
    OpenToolArchive (argv[1]);
    for (int i = 0; i < ArchiveEntryCount (); ++i) {
        const ArchiveFile* entry = ArchiveEntry (i);
        // One line per entry, whatever bytes its name holds.
        char name[4 * kMaxArchiveName + 1];
        EscapeControls (entry->name, name, sizeof name, false);
        std::printf ("%u %s\n", entry->size, name);
    }
    return 0;
}
