// quarn-tool timeline: reads both sections of the timeline script as the player does (scenes
// loaded and prepared on an offscreen context, so every object, image and program is checked) and prints
// the timeline ("TIME OFFSET SCENE CAMERA") and the release points ("release TIME").
#include <cstdio>

#include "assets/scene.h"
#include "core/archive.h"
#include "core/release.h"
#include "core/render_buffer.h"
#include "core/timeline.h"
#include "tools/quarn-tool/tool_commands.h"
#include "tools/quarn-tool/tool_engine.h"
#include "tools/quarn-tool/tool_input.h"

int ToolTimeline (int argc, char** argv)
{
    if (argc != 2 || IsHelp (argv[1])) {
        std::fprintf (argc == 2 ? stdout : stderr,
                      "usage: quarn-tool timeline demo.dat\n"
                      "Prints one timeline entry a line, TIME OFFSET SCENE CAMERA (ms; '-' for none),\n"
                      "then 'release TIME' per release point.\n");
        return argc == 2 ? 0 : 2;
    }
    OpenArchive (argv[1]);
    QuarnRenderBuffer* state = GetRenderBuffer ();
    InitSettings (&state->settings);
    ReadScriptInit ("Demo/Skrypt.txt", state);
    if (!StartToolEngine (state, "timeline"))
        return 1;
    ReadScriptMain ("Demo/Skrypt.txt", state);

    for (const TimelineEntry* e = state->settings.timelineFirst; e != nullptr; e = e->next)
        std::printf ("%d %d %s %s\n", e->time, e->offset, e->scene != nullptr ? e->scene->name : "-",
                     e->camera != nullptr ? e->camera->name : "-");
    for (const ReleasePoint* p = state->settings.releaseFirst; p != nullptr; p = p->next)
        std::printf ("release %d\n", p->time);
    return 0;
}
