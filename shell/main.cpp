// The player's entry point: the start-up sequence, the demo window and the message loop.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "base/archive.h"
#include "base/loading.h"
#include "base/logs.h"
#include "base/output_file.h"
#include "base/report.h"
#include "base/status.h"
#include "core/render_buffer.h"
#include "core/timeline.h"
#include "core/types_log.h"
#include "platform/platform.h"
#include "shell/capabilities.h"
#include "shell/capture.h"
#include "shell/capture_jobs.h"
#include "shell/demo_load.h"
#include "shell/live_reload.h"
#include "shell/end_signal.h"
#include "shell/music.h"
#include "shell/options.h"
#include "shell/settings_dialog.h"
#include "shell/warm_up_helpers.h"
#include "shell/window.h"

namespace {

// The archive's folder (or the production folder's) becomes the working folder: the soundtrack and
// the logs lie beside it.
const char* EnterArchiveFolder (const char* path)
{
    // "demos/a.dat" enters "demos" and returns "a.dat"; a path without a slash changes no folder.
    // The result points into path, so path must outlive it.
    const char* slash = std::strrchr (path, '/');
    if (slash == nullptr)
        return path;
    // For "/a.dat" the slash itself is kept, giving the root folder instead of an empty name that
    // chdir would refuse.
    const std::string folder (path, slash == path ? 1 : size_t (slash - path));
    if (chdir (folder.c_str ()) != 0)
        FatalError ("Error", "%s: the folder \"%s\" cannot be entered", path, folder.c_str ());
    return slash + 1;
}

// The settings step without the dialog: the command line's choices, checked as Start checks them.
void ChooseSettings (const QuarnLaunchOptions& options, QuarnRenderBuffer* state)
{
    QuarnSettings& settings = state->settings;
    if (!CapabilitiesMeetRequirements (state->capabilities)) {
        MusicFree ();
        PlatformMessageBox ("Error", kRequirementsMessage);
        std::fprintf (stderr, "the OpenGL driver (%s) lacks extensions the demo needs:",
                      state->capabilities->renderer != nullptr ? state->capabilities->renderer : "?");
        for (int i = 0; i < kNV_fragment_program; ++i)
            if (state->capabilities->status[i] == NOT_FOUND)
                std::fprintf (stderr, " %s", ExtensionName (i));
        std::fprintf (stderr, "; play with a driver that offers them\n");
        std::exit (1);
    }
    ApplyLaunchOptions (&options, &settings, &state->geometry, &state->schedule);
    if (settings.anisotropy > state->limits.maxAnisotropy) {
        MusicFree ();
        FatalError ("Error", "--anisotropy %d: the driver allows at most %d", settings.anisotropy,
                    state->limits.maxAnisotropy);
    }
    settings.displayFrequency = HighestDisplayFrequency (PlatformGetDisplayMode, state->geometry.renderWidth,
                                                         state->geometry.renderHeight, settings.colorBits);
}

// Full screen: the chosen mode, or, when the display refuses it, a desktop-sized window. Without a
// mode asked for, the desktop's own mode, with no mode change.
void EnterFullScreen (QuarnRenderBuffer* state, bool desktopMode)
{
    QuarnSettings& settings = state->settings;
    if (desktopMode) {
        PlatformGetScreenSize (&state->geometry.renderWidth, &state->geometry.renderHeight);
        PlatformUseDesktopMode ();
        PlatformShowCursor (false);
        return;
    }
    const PlatformDisplayMode mode {state->geometry.renderWidth, state->geometry.renderHeight, settings.colorBits,
                                    settings.displayFrequency};
    if (!PlatformChangeDisplayMode (&mode)) {
        int width = 0, height = 0;
        PlatformGetScreenSize (&width, &height);
        Warning ("the display cannot change to %d x %d, %d bpp: playing in a desktop-sized window of %d x %d",
                 state->geometry.renderWidth, state->geometry.renderHeight, settings.colorBits, width, height);
        state->geometry.renderWidth = width;
        state->geometry.renderHeight = height;
    }
    PlatformShowCursor (false);
}

// Shot files are named relative to the folder the player was started in, not the archive's.
void AnchorShotPaths (QuarnLaunchOptions* options)
{
    // The options keep bare pointers into these strings, so they are static and must not be
    // changed while the options are in use. One slot per shot: shotCount may not exceed kMaxShots.
    static std::string paths[kMaxShots];
    char folder[4096];
    if (getcwd (folder, sizeof folder) == nullptr)
        return;
    for (int i = 0; i < options->shotCount; ++i) {
        // Absolute paths stay as they are; "a.png" from a start in "/work" becomes "/work/a.png".
        if (options->shots[i].path[0] == '/')
            continue;
        paths[i] = std::string (folder) + "/" + options->shots[i].path;
        options->shots[i].path = paths[i].c_str ();
    }
    // So are a capture's folder and video.
    static std::string capture, video;
    // The assignment yields the static string itself, so c_str points into it and not into a
    // temporary that dies with the statement.
    if (options->captureDir != nullptr && options->captureDir[0] != '/')
        options->captureDir = (capture = std::string (folder) + "/" + options->captureDir).c_str ();
    if (options->videoPath != nullptr && options->videoPath[0] != '/')
        options->videoPath = (video = std::string (folder) + "/" + options->videoPath).c_str ();
}

// Every output the run will write, checked before anything is loaded or written: none may be a
// link, a file the run reads, or (without --overwrite) a file already there. False when one is
// refused, with the reason told.
bool CheckOutputs (const QuarnLaunchOptions& options)
{
    char error[kOutputPathLength + 256];
    bool ok = true;
    for (int i = 0; i < options.shotCount; ++i)
        if (!CheckOutputPath (options.shots[i].path, options.overwrite, error, sizeof error)) {
            std::fprintf (stderr, "quarn: --shot %s\n", error);
            ok = false;
        }
    if (options.videoPath != nullptr && !CheckOutputPath (options.videoPath, options.overwrite, error, sizeof error)) {
        std::fprintf (stderr, "quarn: --video %s\n", error);
        ok = false;
    }
    // A part of a capture meets the other parts' frames: it looks for earlier ones among its own
    // once it knows them (RunCapture).
    if (options.captureDir != nullptr &&
        !CheckCaptureFolder (options.captureDir, options.overwrite || options.parts > 0, error, sizeof error)) {
        std::fprintf (stderr, "quarn: --capture %s\n", error);
        ok = false;
    }
    return ok;
}

// The pictures of --shot instead of playback; the exit code.
int WriteShots (const QuarnLaunchOptions& options, QuarnShell* shell, QuarnRenderBuffer* state)
{
    int code = 0;
    const QuarnSchedule& schedule = state->schedule;
    for (int i = 0; i < options.shotCount; ++i) {
        const QuarnShot& shot = options.shots[i];
        if (shot.time > schedule.endTime || shot.time >= schedule.duration) {
            std::fprintf (stderr, "quarn: --shot %d ms: the demo ends at %d ms\n", shot.time,
                          schedule.endTime < schedule.duration ? schedule.endTime : schedule.duration);
            code = 2;
        } else if (EndSignal () != 0) {
            break;
        } else if (!WriteShot (state, shot.time, shot.path)) {
            code = 1;
        }
    }
    ShutdownDemo (shell, state);
    return code;
}

// The archive opened away from the main thread, and what came of it.
struct QuarnArchiveReading {
    const char* path;
    bool opened;
    double ms;                            // the time the reading and inflating took
    char error[512];
};

void ReadArchive (QuarnArchiveReading* reading)
{
    const double start = PlatformTimerMs ();
    reading->opened = TryOpenArchive (reading->path, reading->error, sizeof reading->error);
    reading->ms = PlatformTimerMs () - start;
}

// The thread reading the archive until the main thread has joined it. A failure that ends the
// process before then (the driver's) waits for it first, so that the archive is not taken apart
// under it.
std::thread archiveReader;

void JoinArchiveReader ()
{
    if (archiveReader.joinable ())
        archiveReader.join ();
}

// --list-modes: the primary display's modes, the desktop's first.
int ListDisplayModes (bool headless)
{
    char error[512] = "";
    // This path starts and stops the platform itself, because main branches here before its own
    // PlatformInit.
    if (!PlatformInit (headless, error, sizeof error)) {
        std::fprintf (stderr, "quarn: no video driver: %s\n", error);
        return 1;
    }
    int width = 0, height = 0;
    PlatformGetScreenSize (&width, &height);
    std::printf ("desktop %dx%d (%s)\n", width, height, PlatformVideoDriver ());
    PlatformDisplayMode mode {};
    // The first index without a mode ends the loop; entries with no width or height are skipped
    // without ending it.
    for (int i = 0; PlatformGetDisplayMode (i, &mode); ++i)
        if (mode.width > 0 && mode.height > 0)
            std::printf ("mode %dx%d %d bpp %d Hz\n", mode.width, mode.height, mode.bitsPerPixel, mode.frequency);
    PlatformShutdown ();
    return 0;
}

// The command line read, and the options that answer at once (--help, --version, --list-modes):
// false with the exit code when the run ends here.
bool ReadCommandLine (int argc, char** argv, QuarnLaunchOptions* options, int* code)
{
    char error[512] = "";
    if (!ParseLaunchOptions (argc, argv, options, error, sizeof error)) {
        std::fprintf (stderr, "quarn: %s\nsee quarn --help\n", error);
        *code = 2;
        return false;
    }
    if (options->help) {
        std::fputs (LaunchUsage (), stdout);
        *code = 0;
        return false;
    }
    if (options->version) {
        std::fputs (LaunchVersion (), stdout);
        *code = 0;
        return false;
    }
    if (options->listModes) {
        *code = ListDisplayModes (options->headless);
        return false;
    }
    SetWarningsQuiet (options->quiet);
    AnchorShotPaths (options);
    return true;
}

// The archive (or production folder) named on the command line, entered as the working folder and
// noted with the soundtrack as files no output may replace; returns its name there.
const char* TakeArchive (QuarnShell* shell, const QuarnLaunchOptions& options)
{
    // A production folder plays as the archive packed from it; like an archive, it is named without
    // the slashes that may close it.
    static std::string archivePath;
    archivePath = options.archivePath;
    while (archivePath.size () > 1 && archivePath.back () == '/')
        archivePath.pop_back ();
    const char* archive = EnterArchiveFolder (archivePath.c_str ());
    shell->archiveName = archive;
    NoteInputFile (archive, "the archive");
    NoteInputFile (kMusicFileName, "the soundtrack");
    SetOutputOverwrite (options.overwrite);
    return archive;
}

// The archive read on a thread of its own while the driver starts: neither needs the other, and the
// script is read once both are done. Then the shell's choices from the options. False when there
// is no video driver (told on stderr).
bool StartDriverBesideArchive (QuarnShell* shell, const QuarnLaunchOptions& options, QuarnArchiveReading* reading)
{
    // SIGINT and SIGTERM wait until their handlers are in place (below), and never go to the
    // archive's thread.
    HoldEndSignals ();
    archiveReader = std::thread (ReadArchive, reading);
    std::atexit (JoinArchiveReader);
    char error[512] = "";
    BeginLoadPhase (kLoadDriver);
    const bool platform = PlatformInit (options.headless, error, sizeof error);
    EndLoadPhase ();
    if (!platform) {
        JoinArchiveReader ();
        std::fprintf (stderr, "quarn: no video driver: %s\n", error);
        return false;
    }
    // From here SIGINT and SIGTERM end the run as Escape does, at any moment.
    InstallEndSignals ();
    shell->headless = PlatformIsHeadless ();
    if (shell->headless && !options.headless && options.fullscreen != -1)
        std::fprintf (stderr, "quarn: %s: there is no display, so it plays headless (off screen)\n",
                      options.fullscreen == 1 ? "--fullscreen" : "--windowed");
    shell->frameLimit = options.frames;
    const bool capturing = options.captureDir != nullptr || options.videoPath != nullptr;
    shell->exactWindow = options.shotCount > 0 || capturing;
    // Shots and captures do not run in real time: a scene's first frame may take its time there.
    shell->warmUp = options.shotCount == 0 && !capturing;
    shell->verbose = options.verbose;
    shell->loadingPaintedMs = -1.0;
    if (shell->headless)
        shell->stats = static_cast<QuarnFrameStats*> (std::calloc (1, sizeof (QuarnFrameStats)));
    return true;
}

// The logs, the settings' defaults and the capabilities on a temporary window; then, with the
// archive's thread joined, the script's init section, the command line's range and the music.
// False with the exit code (2: a range the script refuses, told on stderr).
bool ReadProductionStart (QuarnShell* shell, QuarnRenderBuffer* state, const QuarnLaunchOptions& options,
                          const QuarnArchiveReading& reading, int* code)
{
    // A helper of another player's warm-up leaves that player's logs alone.
    shell->warmUpHelper = shell->warmUp && ReadWarmUpTickets (&shell->warmUpHelpers);
    if (!shell->warmUpHelper) {
        RemoveOldLogs ();
        WriteTypesLog ();
    }
    InitSettings (&state->settings, &state->geometry, &state->schedule);
    BeginLoadPhase (kLoadDriver);
    DetectOnTemporaryWindow (shell, state);
    EndLoadPhase ();
    // What the main thread waits for here is the part of the inflate that did not run beside it.
    const double waitStart = PlatformTimerMs ();
    JoinArchiveReader ();
    const double waited = PlatformTimerMs () - waitStart;
    LoadTimeSpent (kLoadInflate, reading.ms);
    shell->inflateBesideMs = reading.ms > waited ? reading.ms - waited : 0.0;
    if (!reading.opened)
        FatalError ("Error", "%s", reading.error);
    if (EndSignal () != 0)
        EndAtSignal ();
    QuarnError failure {};
    BeginLoadPhase (kLoadPrepare);
    if (!ReadScriptInit (kTimelineScript, state, &failure))
        FatalStatus (failure);
    char error[512] = "";
    if (!ApplyPlayRange (&options, &state->schedule, error, sizeof error)) {
        std::fprintf (stderr, "quarn: %s\n", error);
        *code = 2;
        return false;
    }
    shell->firstFrameTime = options.startTime >= 0 ? state->schedule.startTime : 0;
    shell->musicStartMs = options.startTime >= 0 ? state->schedule.startTime : 0;
    shell->rangeGiven = options.startTime >= 0 || options.endTime >= 0;
    shell->overlay = options.overlay;
    shell->vsync = options.vsync == -1 ? 1 : options.vsync;
    PrepareWatching (shell, &state->schedule);
    MusicInit (shell->archiveName, options.noMusic);
    EndLoadPhase ();
    if (EndSignal () != 0)
        EndAtSignal ();
    return true;
}

// The settings step: the dialog for a person at a display (false with the exit code when they
// chose Exit); headless runs, --no-dialog, --shot and captures take the command line's choices.
// Then the display mode and the screen's size.
bool ChooseRunSettings (QuarnShell* shell, QuarnRenderBuffer* state, QuarnLaunchOptions* options, int* code)
{
    const bool capturing = options->captureDir != nullptr || options->videoPath != nullptr;
    const bool dialog = !shell->headless && !options->noDialog && options->shotCount == 0 && !capturing;
    if (dialog) {
        if (SettingsDialog (shell, state, options) == 0) {
            MusicFree ();
            PlatformShutdown ();
            *code = EndSignalExitCode (0);
            return false;
        }
    } else {
        ChooseSettings (*options, state);
    }
    if (EndSignal () != 0)
        EndAtSignal ();
    if (state->settings.fullscreen != 0)
        EnterFullScreen (state, !dialog && options->width == 0);
    PlatformGetScreenSize (&state->geometry.screenWidth, &state->geometry.screenHeight);
    return true;
}

// With the production loaded in its window: the shots, the capture or the film played; the exit code.
int PlayLoaded (QuarnShell* shell, QuarnRenderBuffer* state, const QuarnLaunchOptions& options)
{
    if (options.shotCount > 0) {
        const int code = WriteShots (options, shell, state);
        PlatformShutdown ();
        return EndSignalExitCode (code);
    }
    if (options.captureDir != nullptr || options.videoPath != nullptr) {
        const int code = RunCapture (options, shell, state);
        PrintFrameStats (shell);
        PlatformShutdown ();
        return EndSignalExitCode (code);
    }
    StartLiveReload (shell, state, shell->archiveName);
    const int code = RunMessageLoop (shell, state);
    StopLiveReload (shell);
    EndHeadlessProgress (shell);
    if (EndSignal () != 0)
        std::fprintf (stderr, "quarn: ended by %s\n", EndSignal () == SIGINT ? "SIGINT" : "SIGTERM");
    PrintFrameStats (shell);
    PlatformShutdown ();
    return EndSignalExitCode (code);
}

}  // namespace

int main (int argc, char** argv)
{
    static QuarnShell shell {};
    shell.processStartMs = PlatformTimerMs ();
    shell.rateClock = -1;

    QuarnLaunchOptions options {};
    int code = 0;
    if (!ReadCommandLine (argc, argv, &options, &code))
        return code;
    // --jobs: the parts start where the player was started, with its own command line.
    char startFolder[4096] = "";
    if (options.jobs > 1 && getcwd (startFolder, sizeof startFolder) == nullptr)
        std::snprintf (startFolder, sizeof startFolder, ".");
    const char* archive = TakeArchive (&shell, options);
    if (!CheckOutputs (options))
        return 1;
    if (options.jobs > 1)
        return RunCaptureJobs (options, argc, argv, startFolder, archive);
    // The one engine record of the run; the shell counts the load's phases from here on.
    static QuarnRenderBuffer engine {};
    QuarnRenderBuffer* state = &engine;
    StartShell (&shell, state);
    QuarnArchiveReading reading {archive};
    if (!StartDriverBesideArchive (&shell, options, &reading))
        return 1;
    if (!ReadProductionStart (&shell, state, options, reading, &code) ||
        !ChooseRunSettings (&shell, state, &options, &code))
        return code;
    if (shell.warmUp && !shell.warmUpHelper)
        StartWarmUpHelpers (&shell.warmUpHelpers, state, archive);
    CreateDemoWindow (&shell, state);
    if (shell.warmUpHelper) {
        PlatformShutdown ();
        return 0;
    }
    return PlayLoaded (&shell, state, options);
}
