// Live reload of a production folder: the watch, the quiet time after saves, and loading again
// with the old archive kept aside until the new one has loaded.
#include "shell/live_reload.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/archive.h"
#include "base/archive_folder.h"
#include "base/report.h"
#include "base/status.h"
#include "core/render_buffer.h"
#include "effects/clips.h"
#include "effects/screen_pass.h"
#include "platform/platform.h"
#include "shell/demo_load.h"
#include "shell/music.h"
#include "shell/play_clock.h"
#include "shell/window.h"

struct QuarnLiveReload {
    PlatformFolderWatch* watch;
    std::string folder;
    double lastChangeMs;                  // PlatformTimerMs of the last notification, -1 none pending
    char message[1024];                   // the last failed save's message, "" after a good one
};

namespace {

// A picture that does not decode is a failure the film plays on past at the start; a save of one
// is a save that does not load: the picture it replaced stays.
// The report listener has no data of its own, so what it catches is kept here.
char pictureFailure[1024];

void Listen (ReportKind kind, const char*, const char* text)
{
    if (kind == kReportMessage && pictureFailure[0] == 0)
        std::snprintf (pictureFailure, sizeof pictureFailure, "%s", text);
    else if (kind != kReportMessage && !WarningsQuiet ())
        std::fprintf (stderr, "%s%s\n", kind == kReportWarning ? "warning: " : "", text);
}

// The scenes, the timeline, the effects and the clips from the archive as it stands.
bool LoadAgain (QuarnRenderBuffer* state, QuarnError* error)
{
    pictureFailure[0] = 0;
    SetReportListener (Listen);
    bool loaded = ReloadDemo (state, error);
    if (loaded) {
        ReleaseClipScript (&state->clips);
        loaded = LoadClipScript (kClipScript, &state->settings, &state->clips, error);
    }
    SetReportListener (nullptr);
    if (loaded && pictureFailure[0] != 0)
        return Failf (error, 1, "%s", pictureFailure);
    return loaded;
}

void Reload (QuarnShell* shell, QuarnRenderBuffer* state, QuarnLiveReload* live)
{
    const double started = PlatformTimerMs ();
    // The clock and the music hold while the production loads: it shows again at the same time.
    const bool playing = HoldForLoad (shell, state);
    PlatformMakeCurrent (state->window, state->glContext);
    ArchiveSnapshot* previous = SetArchiveAside ();
    QuarnError error {};
    char message[sizeof error.message] = "";
    bool loaded = TryOpenArchive (live->folder.c_str (), message, sizeof message);
    if (!loaded)
        Failf (&error, 1, "%s", message);
    loaded = loaded && LoadAgain (state, &error);
    if (loaded) {
        DropArchiveSnapshot (previous);
        live->message[0] = 0;
        if (shell->verbose || shell->headless)
            std::printf ("loaded again after a save: %.0f ms\n", PlatformTimerMs () - started);
    } else {
        // What was shown before comes back from the archive as it was before the save.
        std::snprintf (live->message, sizeof live->message, "%s", error.message);
        std::fprintf (stderr, "quarn: the save does not load, the picture stays as it was: %s\n", error.message);
        PutArchiveBack (previous);
        QuarnError again {};
        if (!LoadAgain (state, &again))
            FatalStatus (again);
    }
    const QuarnRect picture = PictureViewport (&state->geometry);
    glViewport (picture.x, picture.y, picture.width, picture.height);
    PlatformMakeCurrent (nullptr, nullptr);
    shell->framesToReport = 2;  // verbose: the frame after it is printed, as after a key
    ResumeAfterLoad (shell, state, playing);
    std::fflush (stdout);
}

}  // namespace

void StartLiveReload (QuarnShell* shell, QuarnRenderBuffer*, const char* folder)
{
    if (shell->headless || !IsProductionFolder (folder))
        return;
    PlatformFolderWatch* watch = PlatformWatchFolder (folder);
    if (watch == nullptr) {
        std::fprintf (stderr, "quarn: %s cannot be watched: saves show only after a restart\n", folder);
        return;
    }
    shell->liveReload = new QuarnLiveReload {watch, folder, -1.0, ""};
}

void PollLiveReload (QuarnShell* shell, QuarnRenderBuffer* state)
{
    QuarnLiveReload* live = shell->liveReload;
    if (live == nullptr || state->startClock == -1)
        return;
    const double now = PlatformTimerMs ();
    if (PlatformFolderChanged (live->watch))
        live->lastChangeMs = now;
    // An editor saves in steps (a temporary file, a rename): the folder is read when they are done.
    if (live->lastChangeMs < 0.0 || now - live->lastChangeMs < kLiveReloadQuietMs)
        return;
    live->lastChangeMs = -1.0;
    Reload (shell, state, live);
}

const char* LiveReloadMessage (const QuarnShell* shell)
{
    return shell->liveReload != nullptr && shell->liveReload->message[0] != 0 ? shell->liveReload->message : nullptr;
}

void StopLiveReload (QuarnShell* shell)
{
    if (shell->liveReload == nullptr)
        return;
    PlatformUnwatchFolder (shell->liveReload->watch);
    delete shell->liveReload;
    shell->liveReload = nullptr;
}
