// quarn-tool join: the video parts of one capture, drawn apart (quarn --part K/N --video), joined
// into one film without encoding again, with the soundtrack the first part carries.
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/output_file.h"
#include "shell/video_module.h"
#include "tools/quarn-tool/tool_commands.h"
#include "tools/quarn-tool/tool_input.h"

namespace {

int Usage (FILE* out, int status)
{
    std::fprintf (out, "usage: quarn-tool join [--overwrite] OUT.mp4 PART.mp4...\n"
                       "Joins the video parts of one capture (quarn --part K/N --video PART.mp4), given in any\n"
                       "order, into OUT.mp4 without encoding again; the soundtrack comes from part 0.\n"
                       "--overwrite lets OUT.mp4 replace a file already there.\n");
    return status;
}

}  // namespace

int ToolJoin (int argc, char** argv)
{
    if (argc == 2 && IsHelp (argv[1]))
        return Usage (stdout, 0);
    const bool overwrite = argc > 1 && std::strcmp (argv[1], "--overwrite") == 0;
    const int first = overwrite ? 2 : 1;
    if (argc < first + 2)
        return Usage (stderr, 2);
    std::vector<const char*> parts (argv + first + 1, argv + argc);
    // The film never replaces one of its parts: checked here, where the parts are known by identity.
    char error[1024] = "";
    for (const char* part : parts)
        NoteInputFile (part, "a part of the film");
    if (!CheckOutputPath (argv[first], overwrite, error, sizeof error)) {
        std::fprintf (stderr, "quarn-tool join: %s\n", error);
        return 1;
    }
    const QuarnVideoJoin join {argv[first], parts.data (), int32_t (parts.size ()), overwrite};
    if (!JoinVideoChunks (&join, error, sizeof error)) {
        std::fprintf (stderr, "quarn-tool join: %s\n", error);
        return 1;
    }
    return 0;
}
