// quarn-tool timeline: runs every load step the player runs before its first frame (the timeline
// script with its scenes, the loading picture, the clip script with its pictures and envelopes,
// the scene effects) on an offscreen context, so it fails exactly where the player would, and
// prints the timeline ("TIME OFFSET SCENE CAMERA") and the release points ("release TIME").
#include <cstdio>
#include <cstring>

#include "assets/scene.h"
#include "base/archive.h"
#include "base/report.h"
#include "base/status.h"
#include "core/release.h"
#include "core/render_buffer.h"
#include "core/timeline.h"
#include "shell/capabilities.h"
#include "shell/demo_load.h"
#include "shell/loading_screen.h"
#include "shell/options.h"
#include "tools/quarn-tool/tool_commands.h"
#include "tools/quarn-tool/tool_engine.h"
#include "tools/quarn-tool/tool_input.h"

int ToolTimeline (int argc, char** argv)
{
    const char* archive = nullptr;
    bool quiet = false;
    bool usage = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp (argv[i], "--quiet") == 0)
            quiet = true;
        else if (archive == nullptr && !IsHelp (argv[i]) && argv[i][0] != '-')
            archive = argv[i];
        else
            usage = true;
    }
    if (archive == nullptr || usage) {
        const bool help = argc == 2 && IsHelp (argv[1]);
        std::fprintf (help ? stdout : stderr,
                      "usage: quarn-tool timeline demo.dat [--quiet]\n"
                      "Loads the production as the player does before its first frame and prints one\n"
                      "timeline entry a line, TIME OFFSET SCENE CAMERA (ms; '-' for none), then\n"
                      "'release TIME' per release point. Warnings go to stderr, each naming its file and\n"
                      "what is not shown, closed by a count; --quiet silences them.\n");
        return help ? 0 : 2;
    }
    SetWarningsQuiet (quiet);
    OpenToolArchive (archive);
    static QuarnRenderBuffer engine {};  // the command's one engine record, as the player's
    QuarnRenderBuffer* state = &engine;
    QuarnLoadProgress progress {};
    InitSettings (&state->settings, &state->geometry, &state->schedule);
    QuarnError error {};
    if (!ReadScriptInit (kTimelineScript, state, &error))
        FatalStatus (error);
    PlatformWindow* window = nullptr;
    PlatformGLContext* context = nullptr;
    if (!StartToolContext (state, "timeline", &window, &context))
        return 1;
    // The player's settings step without the dialog: its defaults, and the driver's requirements.
    if (!CapabilitiesMeetRequirements (state->capabilities)) {
        for (int i = 0; i < kNV_fragment_program; ++i)
            if (state->capabilities->status[i] == NOT_FOUND)
                std::fprintf (stderr, "missing: %s\n", ExtensionName (i));
        std::fprintf (stderr, "quarn-tool timeline: the driver does not meet the player's requirements\n");
        return 1;
    }
    QuarnLaunchOptions options {};
    char noArguments[] = "quarn";
    char* arguments[] = {noArguments, nullptr};
    char optionError[256];
    ParseLaunchOptions (1, arguments, &options, optionError, sizeof optionError);
    ApplyLaunchOptions (&options, &state->settings, &state->geometry, &state->schedule);
    // The player keeps its own exit code for release points out of order (102); the tool's bad
    // input is 1, as for every other damaged file.
    if (!LoadDemo (state, &progress, window, context, nullptr, nullptr, &error)) {
        error.exitCode = 1;
        FatalStatus (error);
    }

    // Names are the script's words: a control character in one is shown, not sent to the terminal.
    for (const TimelineEntry* e = state->schedule.timelineFirst; e != nullptr; e = e->next) {
        char scene[1024], camera[1024];
        EscapeControls (e->scene != nullptr ? e->scene->name : "-", scene, sizeof scene, false);
        EscapeControls (e->camera != nullptr ? e->camera->name : "-", camera, sizeof camera, false);
        std::printf ("%d %d %s %s\n", e->time, e->offset, scene, camera);
    }
    for (const ReleasePoint* p = state->schedule.releaseFirst; p != nullptr; p = p->next)
        std::printf ("release %d\n", p->time);
    // The warnings came as the files were read; the count closes the list, so a maker sees that it
    // is whole even where the lines scrolled past.
    if (!quiet && WarningCount () > 0) {
        std::fflush (stdout);
        std::fprintf (stderr, "%d warning%s while loading\n", WarningCount (), WarningCount () == 1 ? "" : "s");
    }
    ReleaseLoadProgress (&progress);
    ReleaseRenderState (state);
    return 0;
}
