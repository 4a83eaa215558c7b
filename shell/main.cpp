// The player's entry point.
#include <cstdio>

#include "core/archive.h"
#include "core/logs.h"
#include "core/render_buffer.h"
#include "core/timeline.h"

int main (int argc, char** argv)
{
    const char* archive = argc > 1 ? argv[1] : "demo.dat";
    QuarnRenderBuffer* state = GetRenderBuffer ();
    RemoveOldLogs ();
    WriteTypesLog ();
    OpenArchive (archive);
    InitSettings (&state->settings);
    ReadScriptInit ("Demo/Skrypt.txt", state);
    std::fprintf (stderr, "quarn: this build has no window layer yet\n");
    return 1;
}
