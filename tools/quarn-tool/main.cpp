// quarn-tool: the creators' command-line tool. One subcommand per file; this is the table.
#include <cstdio>
#include <cstring>

#include "tools/quarn-tool/tool_commands.h"

namespace {

// Ties a subcommand's name to the function that runs it and to its help line. main looks for an
// exact match of argv[1] among the rows and hands over the rest of the command line, while
// PrintUsage lists the same rows, so dispatch and help both follow the table.
struct Command {
    const char* name;
    // The return value becomes the process's exit status unchanged, so a command may use codes of
    // its own: ToolCheck returns 3 for warnings only.
    int (*run) (int argc, char** argv);   // argv[0] is the subcommand's name
    const char* usage;
};

// Row order is the order in the help. A row named "help" would never run, since main answers that
// word before searching here.
const Command commands[] = {
    {"pack", ToolPack, "pack DIR -o demo.dat [--stored]   write an archive from a folder"},
    {"list", ToolList, "list demo.dat                     one line per entry: SIZE NAME"},
    {"timeline", ToolTimeline, "timeline demo.dat                 the timeline and release points the scripts build"},
    {"envelope", ToolEnvelope, "envelope FILE TIME...             an envelope's value at each time (ms or m:s:ms)"},
    {"image", ToolImage, "image FILE [-o out.png]           an image's format, size and depth; its pixels as a PNG"},
    {"object", ToolObject, "object FILE [--layer N]           an LWO2 object's points, triangles, surfaces, maps and clips"},
    {"programs", ToolPrograms, "programs FILE [--nv]              per scene surface: features, program keys and texts"},
    {"scene", ToolScene, "scene FILE                        a LightWave scene's objects, bones, lights, cameras, backdrop, fog"},
    {"join", ToolJoin, "join OUT.mp4 PART.mp4...          one video from the parts of a capture (quarn --part K/N)"},
    {"check", ToolCheck, "check demo.dat                    load as the player does; every error and warning once, by file"},
    {"looks", ToolLooks, "looks [demo.dat]                  the built-in looks (or a production's) as Demo/Looks.txt blocks"},
    {"sheet", ToolSheet, "sheet OUT.png --columns N PNG...   a contact sheet of pictures of one size, in rows of N"},
};

void PrintUsage (FILE* out)
{
    std::fprintf (out, "usage: quarn-tool COMMAND [ARGS]\n\ncommands:\n");
    for (const Command& command : commands)
        std::fprintf (out, "  %s\n", command.usage);
    // This text is itself the format string, so a literal percent sign added here must be doubled;
    // the usage lines above go through %s and need no such care.
    std::fprintf (out, "\nFILE arguments may be a path on disk or ARCHIVE:NAME (e.g. demo.dat:Demo/Skrypt.txt);\n"
                       "a production folder stands for an archive anywhere (data, data:Demo/Skrypt.txt).\n"
                       "Exit status: 0 success, 1 bad input (a message on stderr), 2 bad usage.\n"
                       "quarn-tool COMMAND --help shows a command's own help; quarn-tool --version its version.\n");
}

}  // namespace

int main (int argc, char** argv)
{
    // Must precede the comparisons below: without arguments argv[1] is null, which strcmp may not
    // be given.
    if (argc < 2) {
        PrintUsage (stderr);
        return 2;
    }
    // Only the first word is tested, so "check --help" passes by and reaches ToolCheck.
    if (std::strcmp (argv[1], "--help") == 0 || std::strcmp (argv[1], "-h") == 0 || std::strcmp (argv[1], "help") == 0) {
        PrintUsage (stdout);
        return 0;
    }
    if (std::strcmp (argv[1], "--version") == 0) {
        std::printf ("quarn-tool %s\n", QUARN_VERSION);
        return 0;
    }
    // Dropping the program's name shifts everything by one: "quarn-tool check demo.dat" has argc 3
    // here, and ToolCheck receives argc 2 with demo.dat as argv[1].
    for (const Command& command : commands)
        if (std::strcmp (argv[1], command.name) == 0)
            return command.run (argc - 1, argv + 1);
    std::fprintf (stderr, "quarn-tool: unknown command \"%s\"\nsee quarn-tool --help\n", argv[1]);
    return 2;
}
