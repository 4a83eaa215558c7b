// quarn-tool looks: the built-in looks in the form of the looks file, or a production's own blocks
// with everything "like" gave them written out.
#include <cstdio>
#include <cstring>
#include <string>

#include "base/status.h"
#include "core/scene_looks.h"
#include "shell/demo_load.h"
#include "tools/quarn-tool/tool_commands.h"
#include "tools/quarn-tool/tool_input.h"

// Prints looks as text blocks: the built-in ones without an argument, otherwise those of the
// production named. The archive has to be open before ReadSceneLooks, and FileLookAt then walks
// through what was read.
int ToolLooks (int argc, char** argv)
{
    constexpr char kUsage[] =
        "usage: quarn-tool looks [PRODUCTION]\n"
        "Without PRODUCTION: the built-in looks as blocks of Demo/Looks.txt, with the documentation of\n"
        "every field (a looks file to start from). With an archive or a production folder: the blocks of\n"
        "its Demo/Looks.txt, each written out whole, as the scenes will take them.\n";
    // A lone argument starting with a dash is either a request for help, answered on stdout with
    // status 0, or bad usage, answered on stderr with status 2.
    if (argc > 2 || (argc == 2 && (IsHelp (argv[1]) || argv[1][0] == '-'))) {
        const bool help = argc == 2 && IsHelp (argv[1]);
        std::fputs (kUsage, help ? stdout : stderr);
        return help ? 0 : 2;
    }
    if (argc == 1) {
        std::fputs (WriteBuiltInLooks ().c_str (), stdout);
        return 0;
    }
    OpenToolArchive (argv[1]);
    QuarnError error {};
    if (!ReadSceneLooks (&error))
        FatalStatus (error);
    std::string out;
    // A null look ends the walk, so if the first is already null nothing is printed and the status
    // is still 0.
    for (int i = 0; const SceneLook* look = FileLookAt (i); ++i)
        out += WriteSceneLook (*look);
    std::fputs (out.c_str (), stdout);
    return 0;
}
