// The demo window: start-up on a temporary window, window creation with the load, the size,
// paint and key handlers, the letterbox bars, the frame-rate title, shutdown and the loop.
#include "shell/window.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "assets/scene.h"
#include "base/archive.h"
#include "base/loading.h"
#include "base/output_file.h"
#include "base/report.h"
#include "base/status.h"
#include "core/frame_driver.h"
#include "core/render_buffer.h"
#include "core/timeline.h"
#include "render/gl_state.h"
#include "render/screenshot.h"
#include "shell/capabilities.h"
#include "shell/end_signal.h"
#include "shell/demo_load.h"
#include "shell/gamma.h"
#include "shell/live_reload.h"
#include "shell/loading_screen.h"
#include "shell/music.h"
#include "shell/playback.h"

namespace {

constexpr char kWindowTitle[] = "QuarnEngine";

// --verbose: the frame printed after a change is the second one drawn after it.
constexpr int32_t kFramesBeforeReport = 2;

// The shell whose window is open (one demo window per process): the loading repaint and the end
// of the demo, called back from below without data of their own, reach it here.
QuarnShell* activeShell = nullptr;

void PrintLoadingProgress (QuarnShell* shell)
{
    int tenths = shell->load.loadingTotal > 0 ? shell->load.loadingDone * 10 / shell->load.loadingTotal : 0;
    // Steps past the expected total wait at nine tenths for the last paint, which counts them all.
    if (tenths >= 10 && shell->load.loadingDone != shell->load.loadingTotal)
        tenths = 9;
    if (tenths <= shell->loadingPrinted)
        return;
    shell->loadingPrinted = tenths;
    std::printf ("loading %d/%d\n", shell->load.loadingDone, shell->load.loadingTotal);
    std::fflush (stdout);
}

// The loading paint: the loading screen (when forced or due: the loaders' steps come in bursts),
// and the progress on stdout when headless.
void PaintLoading (QuarnShell* shell, QuarnRenderBuffer* state, bool force)
{
    // A helper's load is seen by nobody.
    if (shell->warmUpHelper)
        return;
    const double now = PlatformTimerMs ();
    if (force || LoadingRepaintDue (shell->loadingPaintedMs, now)) {
        DrawLoadingScreen (&shell->load, state);
        shell->loadingPaintedMs = now;
    }
    if (shell->headless)
        PrintLoadingProgress (shell);
}

void CountFrameRate (QuarnShell* shell, QuarnRenderBuffer* state)
{
    const int32_t now = int32_t (PlatformClockMs ());
    if (shell->rateClock == -1)
        shell->rateClock = now;
    if (++shell->rateFrames < kFrameRateFrames)
        return;
    shell->rateInterval = now - shell->rateClock;
    shell->rateClock = now;
    shell->rateFrames = 0;
    const double interval = shell->rateInterval > 0 ? shell->rateInterval : 1;
    std::snprintf (shell->title, sizeof shell->title, "Quarn Engine %.3f fps", 200000.0 / interval);
    PlatformSetWindowTitle (state->window, shell->title);
}

QuarnClockReadings ReadClock ()
{
    return {double (PlatformClockMs ()), MusicPositionMs ()};
}

// The music's own position for demo time t.
int MusicTimeFor (const QuarnShell* shell, int32_t t)
{
    return int (t - shell->clock.musicLeadMs);
}

// The first demo frame: the music starts (at --start's time when given), the clock with it, and
// the archive is released. Returns the first frame's demo time.
int32_t StartPlayback (QuarnShell* shell, QuarnRenderBuffer* state)
{
    QuarnSettings& settings = state->settings;
    shell->clock.musicLeadMs = double (state->schedule.startTime) - shell->musicStartMs;
    const bool moved = shell->pendingStart >= 0;
    const int32_t start = moved ? shell->pendingStart : state->schedule.startTime;
    if (settings.noMusic == 0) {
        MusicStartAt (moved ? MusicTimeFor (shell, start) : shell->musicStartMs);
        if (shell->clock.paused)
            MusicPause (true);
    }
    state->startClock = int32_t (PlatformClockMs ());
    // A watched production folder keeps its archive: a save that fails to load falls back on it.
    if (shell->liveReload == nullptr)
        CloseArchive ("demo.dat");
    shell->clock.musicDrives = !shell->headless && settings.noMusic == 0;
    StartPlayClock (&shell->clock, start, {double (state->startClock), MusicPositionMs ()});
    return moved ? start : shell->firstFrameTime;
}

// A seek: the music moves with the pictures (paused when they are), and the clock starts anew.
void SeekPlayback (QuarnShell* shell, QuarnRenderBuffer* state, int32_t t)
{
    if (state->settings.noMusic == 0) {
        MusicSeek (MusicTimeFor (shell, t));
        if (shell->clock.paused)
            MusicPause (true);
        shell->clock.musicDrives = !shell->headless;
    }
    StartPlayClock (&shell->clock, t, ReadClock ());
}

// A looping demo starts its pictures again at startTime. With a range asked for, the music starts
// again with them; otherwise it plays on as it always has, no longer in step: the system clock
// takes over until a seek puts the two together again.
void LoopPlayback (QuarnRenderBuffer* state)
{
    QuarnShell* shell = activeShell;
    if (shell == nullptr)
        return;
    const QuarnSettings& settings = state->settings;
    const QuarnSchedule& schedule = state->schedule;
    if (shell->rangeGiven && settings.noMusic == 0) {
        MusicSeek (MusicTimeFor (shell, schedule.startTime));
    } else {
        shell->clock.musicDrives = false;
    }
    StartPlayClock (&shell->clock, schedule.startTime, {double (state->startClock), MusicPositionMs ()});
}

}  // namespace

bool HoldForLoad (QuarnShell* shell, const QuarnRenderBuffer* state)
{
    if (state->startClock == -1 || shell->clock.paused)
        return false;
    if (state->settings.noMusic == 0)
        MusicPause (true);
    PausePlayClock (&shell->clock, true, ReadClock ());
    return true;
}

void ResumeAfterLoad (QuarnShell* shell, const QuarnRenderBuffer* state, bool held)
{
    if (!held)
        return;
    if (state->settings.noMusic == 0)
        MusicPause (false);
    PausePlayClock (&shell->clock, false, ReadClock ());
}

namespace {

// A frame at demo time t needs what a release point has deleted (a seek back, a loop, a shot of an
// earlier time): the loading screen shows while the scenes load again from the archive, read again
// from its file when the first frame has let it go. Playing, the clock and the music hold
// meanwhile, as in a pause, and go on together from t afterwards.
void ReloadForTime (QuarnRenderBuffer* state, int t)
{
    QuarnShell* shell = activeShell;
    if (shell == nullptr)
        return;
    const double started = PlatformTimerMs ();
    const bool playing = HoldForLoad (shell, state);
    shell->load.loading = 1;
    shell->load.loadingDone = 0;
    // Headless, the one line at the end tells of it, not a progress among the film's.
    shell->loadingPrinted = 10;
    PaintLoading (shell, state, true);
    PlatformMakeCurrent (state->window, state->glContext);
    const bool reopen = ArchiveEntryCount () == 0;
    char message[512] = "";
    if (reopen && !TryOpenArchive (shell->archiveName, message, sizeof message))
        FatalError ("Error", "%s", message);
    // The same files say the same things again: their warnings were told at the first load.
    const bool quiet = WarningsQuiet ();
    SetWarningsQuiet (true);
    QuarnError error {};
    if (!ReloadDemo (state, &error))
        FatalStatus (error);
    SetWarningsQuiet (quiet);
    if (reopen)
        CloseArchive ("demo.dat");
    const QuarnRect picture = PictureViewport (&state->geometry);
    glViewport (picture.x, picture.y, picture.width, picture.height);
    if (shell->warmUp)
        WarmUpScenes (state);
    shell->load.loading = 0;
    // The next time, the bar knows how many steps a load again takes.
    shell->load.loadingTotal = shell->load.loadingDone;
    if (shell->headless || shell->verbose) {
        std::printf ("loaded again for %d ms: %d steps in %.0f ms\n", t, shell->load.loadingDone, PlatformTimerMs () - started);
        std::fflush (stdout);
    }
    ResumeAfterLoad (shell, state, playing);
}

void CountOverlayRate (QuarnShell* shell)
{
    const double now = PlatformTimerMs ();
    if (shell->rateCount++ == 0 && shell->rateStartMs == 0.0)
        shell->rateStartMs = now;
    if (now - shell->rateStartMs >= 500.0) {
        shell->overlayFps = (shell->rateCount - 1) * 1000.0 / (now - shell->rateStartMs);
        shell->rateStartMs = now;
        shell->rateCount = 1;
    }
}

void DrawTimeOverlay (QuarnShell* shell, QuarnRenderBuffer* state, int32_t t)
{
    static QuarnOverlayText text;
    FormatOverlay (&text, &state->schedule, t, shell->clock.paused, shell->overlayFps, shell->lastFrameMs);
    const QuarnRect picture = PictureViewport (&state->geometry);
    // A save that did not load says why below the lines, until a save loads.
    const char* lines[kOverlayLines + 1];
    int count = 0;
    for (; count < kOverlayLines; ++count)
        lines[count] = text.pointers[count];
    if (const char* failed = LiveReloadMessage (shell))
        lines[count++] = failed;
    PlatformDrawOverlay (state->window, lines, count, picture.x, picture.y, picture.width, picture.height);
}

// The frames a second of headless play so far; 0 in its first half second, when that means little.
double PlayFramesPerSecond (const QuarnShell* shell, double seconds)
{
    return seconds >= 0.5 && shell->stats != nullptr ? double (shell->stats->frames) / seconds : 0.0;
}

// Headless play tells what it plays as it starts, then how far through the film it is.
void ShowPlayProgress (QuarnShell* shell, const QuarnRenderBuffer* state, int32_t t, bool first)
{
    const QuarnSchedule& schedule = state->schedule;
    QuarnProgress& progress = shell->progress;
    if (first) {
        const int32_t end = schedule.endTime < schedule.duration ? schedule.endTime : schedule.duration;
        char line[200];
        FormatHeadlessStart (line, sizeof line, schedule.startTime, end, shell->frameLimit);
        std::fputs (line, stdout);
        std::fflush (stdout);
        BeginProgress (&progress, end - schedule.startTime);
        shell->progressShownMs = -1;
        shell->progressDoneMs = 0;
    }
    int64_t done = int64_t (t) - schedule.startTime;
    done = done < 0 ? 0 : done > progress.total ? progress.total : done;
    // A loop starts the film again, and its tenths with it.
    if (done < shell->progressDoneMs) {
        progress.shownTenths = -1;
        shell->progressShownMs = -1;
    }
    shell->progressDoneMs = done;
    // The frame at the end time and the one past it, which ends the demo, both reach the end: the
    // last line is shown once.
    if (done >= progress.total && shell->progressShownMs >= progress.total)
        return;
    if (!ProgressDue (&progress, done))
        return;
    shell->progressShownMs = done;
    const double seconds = ProgressSeconds (&progress);
    char line[160];
    FormatPlayProgress (line, sizeof line, done, progress.total,
                        PlayFramesPerSecond (shell, seconds), progress.terminal);
    PrintProgress (&progress, line, done >= progress.total);
}

// One paint: the loading screen while loading (always drawn), else one demo frame.
void PaintWindow (QuarnShell* shell, QuarnRenderBuffer* state)
{
    if (shell->load.loading != 0) {
        PaintLoading (shell, state, true);
        return;
    }
    const double frameStart = PlatformTimerMs ();
    QuarnSettings& settings = state->settings;
    int t = 0;
    const bool first = state->startClock == -1;
    if (first) {
        t = StartPlayback (shell, state);
    } else {
        t = PlayClockTime (&shell->clock, ReadClock ());
    }
    PlatformMakeCurrent (state->window, state->glContext);
    if (first && !shell->headless && shell->vsync != -1)
        PlatformSetSwapInterval (shell->vsync == 1);
    const QuarnRect picture = PictureViewport (&state->geometry);
    glViewport (picture.x, picture.y, picture.width, picture.height);
    RenderDemoFrame (t, state);
    DrawLetterbox (state);
    // Only the window's picture carries the overlay: shots and captures are drawn elsewhere.
    if ((shell->overlay || LiveReloadMessage (shell) != nullptr) && !shell->headless && !shell->shutDown)
        DrawTimeOverlay (shell, state, t);
    glFlush ();
    if (settings.fullscreen == 0)
        CountFrameRate (shell, state);
    CountOverlayRate (shell);
    // The swap needs the context current on this layer; it is released right after.
    PlatformSwapBuffers (state->window);
    PlatformMakeCurrent (nullptr, nullptr);

    shell->lastFrameMs = PlatformTimerMs () - frameStart;
    // The paint in which the demo ended drew nothing of the film and ran the shutdown: not a frame.
    if (!shell->shutDown) {
        RecordFrameTime (shell, shell->lastFrameMs);
        RecordSceneFrameTime (shell, state->slots.currentScene, shell->lastFrameMs);
    }
    if (first && shell->verbose)
        PrintLoadTimes (shell, state, PlatformTimerMs () - shell->processStartMs);
    // What someone driving the window from a script waits for before looking at it: the second
    // frame after what changed it, as the overlay shows from its second frame on and the first may
    // still be on its way to the display.
    if (first)
        shell->framesToReport = kFramesBeforeReport;
    if (shell->verbose && shell->framesToReport > 0 && --shell->framesToReport == 0 && !shell->shutDown) {
        std::printf ("frame drawn: %d ms%s\n", t, shell->clock.paused ? " paused" : "");
        std::fflush (stdout);
    }
    if (shell->headless)
        ShowPlayProgress (shell, state, t, first);
    if (shell->stats != nullptr && shell->frameLimit > 0 && shell->stats->frames >= shell->frameLimit)
        ShutdownDemo (shell, state);
}

// Loaders call this from inside their work, between their passes: the paint lets go of the
// context, and they get back the one they had.
void RepaintWhileLoading (QuarnRenderBuffer* state)
{
    // A SIGINT or SIGTERM during the load ends the run here (the display restored at the exit).
    if (EndSignal () != 0)
        EndAtSignal ();
    if (activeShell == nullptr)
        return;
    PlatformWindow* window = nullptr;
    PlatformGLContext* context = nullptr;
    PlatformGetCurrent (&window, &context);
    if (activeShell->load.loading != 0)
        PaintLoading (activeShell, state, false);
    else
        PaintWindow (activeShell, state);
    PlatformMakeCurrent (window, context);
}

void EndDemo (QuarnRenderBuffer* state)
{
    if (activeShell != nullptr)
        ShutdownDemo (activeShell, state);
}

// A loader's steps count before the first demo frame and while the scenes load again; once the
// window is open each one repaints the loading screen.
void CountLoadingStep (void* data, int count)
{
    QuarnShell* shell = static_cast<QuarnShell*> (data);
    if (shell->engine->startClock != -1 && shell->load.loading == 0)
        return;
    shell->load.loadingDone += count;
    if (activeShell != nullptr)
        RepaintWhileLoading (shell->engine);
}

void CountLoadTime (void* data, int phase, double ms)
{
    static_cast<QuarnShell*> (data)->load.loadMs[phase] += ms;
}

// A fatal error during the load or play ends the process: the desktop still gets its ramp and
// mode back, the mode even when the error came before the window had its context.
void RestoreDisplayAtExit ()
{
    QuarnShell* shell = activeShell;
    if (shell == nullptr || shell->shutDown)
        return;
    const QuarnRenderBuffer* state = shell->engine;
    if (shell->savedRampValid && state->window != nullptr)
        PlatformSetGammaRamp (state->window, shell->savedRamp);
    if (state->settings.fullscreen != 0) {
        PlatformRestoreDisplayMode ();
        PlatformShowCursor (true);
    }
}

// The demo window's format: double-buffered RGBA with the chosen colour and depth bits, 8 alpha
// bits and the chosen samples; the plain format when no format has them.
int ChooseMainWindowFormat (const QuarnSettings& settings)
{
    PlatformWindowFormat request {1, settings.colorBits, 8, settings.depthBits, 0, 0, 0};
    if (settings.samples != 0) {
        request.sampleBuffers = 1;
        request.samples = settings.samples;
    }
    const int format = PlatformChooseWindowFormat (&request);
    if (format != 0)
        return format;
    if (settings.samples != 0)
        Warning ("no pixel format with %d samples: playing without antialiasing", settings.samples);
    return PlatformChooseWindowFormat (&kPlainWindowFormat);
}

// Inside the load, once the loading picture is there: the window comes up with its first loading
// frame and the gamma ramp, and the main context is current again for the rest of the load.
void ShowLoadingWindow (void* data)
{
    QuarnShell* shell = static_cast<QuarnShell*> (data);
    QuarnRenderBuffer* state = shell->engine;
    PlatformWindow* window = state->window;
    PlatformRaiseWindow (window);
    // Centred on the screen; one pixel taller than the chosen mode, except for shots.
    const int windowHeight = state->geometry.renderHeight + (shell->exactWindow ? 0 : 1);
    PlatformMoveWindow (window, (state->geometry.screenWidth - state->geometry.renderWidth) / 2,
                        (state->geometry.screenHeight - state->geometry.renderHeight) / 2, state->geometry.renderWidth, windowHeight);
    if (!shell->headless)
        PlatformShowWindow (window);
    int clientWidth = 0, clientHeight = 0;
    PlatformGetClientSize (window, &clientWidth, &clientHeight);
    SizeWindow (state, clientWidth, clientHeight);
    PaintWindow (shell, state);

    PlatformMakeCurrent (state->window, state->glContext);
    if (shell->savedRampValid)
        PlatformSetGammaRamp (state->window, shell->gammaRamp);
}

}  // namespace

void StartShell (QuarnShell* shell, QuarnRenderBuffer* state)
{
    shell->engine = state;
    QuarnShellCalls calls {};
    calls.endDemo = EndDemo;
    calls.loopDemo = LoopPlayback;
    calls.reloadDemo = ReloadForTime;
    calls.loading = {CountLoadingStep, CountLoadTime, shell};
    SetShellCalls (state, calls);
}

void DrawLetterbox (const QuarnRenderBuffer* state)
{
    QuarnRect bars[2];
    const int count = LetterboxBars (&state->geometry, bars);
    if (count == 0)
        return;
    QuarnOverlay overlay {};
    BeginOverlay (&overlay, kUnitSquare, GL_ENABLE_BIT | GL_CURRENT_BIT | GL_VIEWPORT_BIT, 0);
    glDisable (GL_DEPTH_TEST);
    glDisable (GL_CULL_FACE);
    glDisable (GL_LIGHTING);
    glColor3f (0.0f, 0.0f, 0.0f);
    for (int i = 0; i < count; ++i) {
        glViewport (bars[i].x, bars[i].y, bars[i].width, bars[i].height);
        DrawUntexturedQuad ({{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}});
    }
    EndOverlay (overlay);
}

void DrawFrameAt (QuarnRenderBuffer* state, int t)
{
    PlatformMakeCurrent (state->window, state->glContext);
    const QuarnRect picture = PictureViewport (&state->geometry);
    glViewport (picture.x, picture.y, picture.width, picture.height);
    RenderDemoFrame (t, state);
    DrawLetterbox (state);
    glFinish ();
}

bool WriteShot (QuarnRenderBuffer* state, int t, const char* path)
{
    DrawFrameAt (state, t);
    return SaveFramePicture (path, 0, 0, state->geometry.clientWidth, state->geometry.clientHeight, OutputOverwrite ());
}

void SizeWindow (QuarnRenderBuffer* state, int clientWidth, int clientHeight)
{
    state->geometry.clientWidth = clientWidth;
    state->geometry.clientHeight = clientHeight;
    state->geometry.renderWidth = clientWidth;
    state->geometry.renderHeight = int (clientWidth * 0.75);
    if (state->geometry.renderHeight > clientHeight) {
        state->geometry.renderHeight = clientHeight;
        state->geometry.renderWidth = int (float (clientHeight) * 1.3333334f);
    }
    if (state->geometry.renderWidth == 0)
        state->geometry.renderWidth = 1;
    if (state->geometry.renderHeight == 0)
        state->geometry.renderHeight = 1;
    state->projectionDirty = 1;
}

int LetterboxBars (const QuarnWindowGeometry* geometry, QuarnRect bars[2])
{
    const int cw = geometry->clientWidth;
    const int ch = geometry->clientHeight;
    if (geometry->renderWidth < cw) {
        const int width = (cw - geometry->renderWidth) / 2;
        bars[0] = {0, 0, width, ch};
        // The far bar takes the odd pixel, so no column of the client area is left uncovered.
        bars[1] = {geometry->renderWidth + width, 0, cw - geometry->renderWidth - width, ch};
        return 2;
    }
    if (geometry->renderHeight < ch) {
        const int height = (ch - geometry->renderHeight) / 2;
        bars[0] = {0, 0, cw, height};
        bars[1] = {0, geometry->renderHeight + height, cw, ch - geometry->renderHeight - height};
        return 2;
    }
    return 0;
}

void DetectOnTemporaryWindow (QuarnShell* shell, QuarnRenderBuffer* state)
{
    PlatformWindow* temporary = PlatformCreateWindow ("TempWindow", kWindowPopup, 0, 0, 0, 0);
    if (temporary == nullptr)
        FatalError ("Error", "Cannot create a window to look at the OpenGL driver");

    // The desktop ramp; a display without one keeps gamma 1 and is never written to.
    shell->savedRampValid = PlatformGetGammaRamp (temporary, shell->savedRamp);
    float first = 1.0f;
    if (shell->savedRampValid)
        first = FirstGamma (shell->savedRamp);
    shell->gamma[0] = shell->gamma[1] = shell->gamma[2] = first;
    BuildGammaRamp (shell->gamma, shell->gammaRamp);

    const int format = PlatformChooseWindowFormat (&kPlainWindowFormat);
    if (format == 0 || !PlatformSetWindowFormat (temporary, format))
        FatalError ("Error", "Cannot set a pixel format (double-buffered RGBA, 32 colour and 16 depth bits) "
                             "on the driver's test window");
    PlatformGLContext* context = PlatformCreateContext (temporary, nullptr);
    if (context == nullptr || !PlatformMakeCurrent (temporary, context))
        FatalError ("Error", "Cannot create an OpenGL context on the driver's test window");
    DetectCapabilities (state);
    // Every picture is drawn through one viewport and copied whole into one texture.
    GLint viewport[2] = {0, 0}, texture = 0;
    glGetIntegerv (GL_MAX_VIEWPORT_DIMS, viewport);
    glGetIntegerv (GL_MAX_TEXTURE_SIZE, &texture);
    shell->maxPictureEdge = viewport[0] < viewport[1] ? viewport[0] : viewport[1];
    if (texture < shell->maxPictureEdge)
        shell->maxPictureEdge = texture;
    PlatformDeleteContext (context);
    PlatformDestroyWindow (temporary);
}

void CreateDemoWindow (QuarnShell* shell, QuarnRenderBuffer* state)
{
    QuarnSettings& settings = state->settings;
    const PlatformWindowStyle style = settings.fullscreen != 0 ? kWindowPopup : kWindowOverlapped;
    BeginLoadPhase (kLoadDriver);
    // One pixel taller than the chosen mode, as the window has always been; shots are exactly the
    // size asked for.
    const int windowHeight = state->geometry.renderHeight + (shell->exactWindow ? 0 : 1);
    if (shell->maxPictureEdge > 0 && (state->geometry.renderWidth > shell->maxPictureEdge ||
                                      windowHeight > shell->maxPictureEdge))
        FatalError ("Error",
                    "Cannot open a %d x %d window: this OpenGL driver draws at most %d x %d pixels (its "
                    "largest viewport and texture). Choose a smaller mode.",
                    state->geometry.renderWidth, windowHeight, shell->maxPictureEdge, shell->maxPictureEdge);
    PlatformWindow* window =
        PlatformCreateWindow (kWindowTitle, style, 0, 0, state->geometry.renderWidth, state->geometry.renderHeight);
    if (window == nullptr)
        FatalError ("Error", "Cannot create the demo window (%d x %d)", state->geometry.renderWidth, state->geometry.renderHeight);
    activeShell = shell;
    std::atexit (RestoreDisplayAtExit);
    state->window = window;

    // The create handler.
    state->startClock = -1;
    shell->load.loadingDone = 0;
    shell->load.loadingTotal = kLoadingTotal;
    const int format = ChooseMainWindowFormat (settings);
    if (format == 0 || !PlatformSetWindowFormat (window, format))
        FatalError ("Error", "Cannot set the pixel format of the demo window (RGBA, %d colour and %d depth bits)",
                    settings.colorBits, settings.depthBits);
    PlatformGLContext* context = PlatformCreateContext (window, nullptr);
    if (context == nullptr || !PlatformMakeCurrent (window, context))
        FatalError ("Error", "Cannot create the OpenGL context of the demo window");
    state->glContext = context;
    EndLoadPhase ();
    shell->load.loading = 1;
    // A helper draws only for the driver's cache: what the vectors and the texels hold is never seen.
    state->radianceTransfer.bakeSkipped = shell->warmUpHelper ? 1 : 0;
    state->textures.sampledFormOnly = shell->warmUpHelper ? 1 : 0;
    QuarnError error {};
    BeginLoadPhase (kLoadPrepare);
    if (!LoadDemo (state, &shell->load, window, context, ShowLoadingWindow, shell, &error))
        FatalStatus (error);
    EndLoadPhase ();
    if (shell->warmUp) {
        PlatformMakeCurrent (window, context);
        const QuarnRect picture = PictureViewport (&state->geometry);
        glViewport (picture.x, picture.y, picture.width, picture.height);
        QuarnWarmUpHelpers& helpers = shell->warmUpHelpers;
        // The processes take the scenes as each gets free; the player's whole warm-up after the
        // helpers have ended then finds their scenes' code in the driver's cache.
        if (shell->warmUpHelper || helpers.parts > 1)
            WarmUpTicketScenes (&helpers, state);
        if (!shell->warmUpHelper) {
            BeginLoadPhase (kLoadWarmUp);
            WaitForWarmUpHelpers (&helpers);
            EndLoadPhase ();
            WarmUpScenes (state);
            NoteWarmUpPrimed (&helpers);
        }
    }
    // The bar's scale is a fixed guess at the steps of a production; the last paint counts the
    // steps actually done, so the bar and the printed progress end full.
    if (shell->load.loadingDone > 0) {
        shell->load.loadingTotal = shell->load.loadingDone;
        PaintWindow (shell, state);
    }
    shell->load.loading = 0;
    shell->loadEndMs = PlatformTimerMs () - shell->processStartMs;
    if (shell->headless) {
        std::printf ("loading done: %d steps\n", shell->load.loadingDone);
        std::fflush (stdout);
    }
}

void PrintLoadTimes (const QuarnShell* shell, const QuarnRenderBuffer* state, double firstFrameMs)
{
    for (int phase = 0; phase < kLoadPhaseCount; ++phase)
        std::printf ("load_ms_%s %.3f\n", LoadPhaseName (phase), shell->load.loadMs[phase]);
    std::printf ("load_ms_beside %.3f\n", shell->inflateBesideMs);
    std::printf ("load_ms_total %.3f\n", shell->loadEndMs);
    std::printf ("load_ms_first_frame %.3f\n", firstFrameMs);
    std::printf ("warm_up_processes %d\n", shell->warmUpHelpers.parts > 0 ? shell->warmUpHelpers.parts : 1);
    std::fflush (stdout);
}

void ShutdownDemo (QuarnShell* shell, QuarnRenderBuffer* state)
{
    if (shell->shutDown)
        return;
    shell->shutDown = true;
    if (shell->savedRampValid && state->window != nullptr)
        PlatformSetGammaRamp (state->window, shell->savedRamp);
    MusicFree ();
    if (state->settings.fullscreen != 0) {
        PlatformRestoreDisplayMode ();
        PlatformShowCursor (true);
    }
    PlatformKeepDisplayAwake (false);
    PlatformPostQuit (0);
}

void PrepareWatching (QuarnShell* shell, const QuarnSchedule* schedule)
{
    shell->pendingStart = -1;
    shell->clock.paused = false;
    shell->clock.lastTime = shell->clock.heldTime = schedule->startTime;
}

void HandleDemoKey (QuarnShell* shell, QuarnRenderBuffer* state, PlatformKey key)
{
    const QuarnPlayAction action = PlayKeyAction (key, shell->clock.paused, shell->clock.lastTime, &state->schedule);
    // Before the first demo frame the keys only decide where and how it starts.
    const bool playing = state->startClock != -1;
    if (shell->shutDown)
        return;
    if (shell->verbose && action.kind != kPlayNone) {
        static const char* const kActionNames[] = {"none", "quit", "show cursor", "pause", "resume", "seek", "overlay"};
        std::printf ("key handled: %s", kActionNames[action.kind]);
        if (action.kind == kPlaySeek)
            std::printf (" to %d ms", action.time);
        std::printf ("\n");
        std::fflush (stdout);
        shell->framesToReport = kFramesBeforeReport;
    }
    switch (action.kind) {
    case kPlayQuit:
        ShutdownDemo (shell, state);
        break;
    case kPlayShowCursor:
        PlatformShowCursor (true);
        break;
    case kPlayToggleOverlay:
        shell->overlay = !shell->overlay;
        break;
    case kPlayPause:
    case kPlayResume:
        if (playing && state->settings.noMusic == 0)
            MusicPause (action.kind == kPlayPause);
        PausePlayClock (&shell->clock, action.kind == kPlayPause, ReadClock ());
        break;
    case kPlaySeek:
        if (playing) {
            SeekPlayback (shell, state, action.time);
        } else {
            shell->pendingStart = action.time;
            shell->clock.lastTime = shell->clock.heldTime = action.time;
        }
        break;
    case kPlayNone:
        break;
    }
}

int RunMessageLoop (QuarnShell* shell, QuarnRenderBuffer* state)
{
    PlatformKeepDisplayAwake (true);
    for (;;) {
        PlatformEvent event;
        while (PlatformPollEvent (&event)) {
            switch (event.type) {
            case kEventQuit:
                return event.quitCode;
            case kEventClose:
                ShutdownDemo (shell, state);
                break;
            case kEventSize:
                SizeWindow (state, event.width, event.height);
                if (shell->verbose) {
                    std::printf ("window sized: %dx%d\n", event.width, event.height);
                    std::fflush (stdout);
                    shell->framesToReport = kFramesBeforeReport;
                }
                break;
            case kEventKeyDown:
                HandleDemoKey (shell, state, event.key);
                break;
            }
        }
        // SIGINT or SIGTERM: as Escape.
        if (EndSignal () != 0)
            ShutdownDemo (shell, state);
        if (!shell->shutDown)
            PollLiveReload (shell, state);
        if (!shell->shutDown)
            PaintWindow (shell, state);
    }
}

void RecordFrameTime (QuarnShell* shell, double frameMs)
{
    QuarnFrameStats* stats = shell->stats;
    if (stats == nullptr)
        return;
    const int last = kStatBucketsPerMs * kStatMaxMs;
    const double scaled = frameMs * kStatBucketsPerMs;
    const int bucket = scaled < 0.0 ? 0 : scaled >= last ? last : int (scaled);
    ++stats->histogram[bucket];
    if (frameMs > stats->maxFrameMs)
        stats->maxFrameMs = frameMs;
    if (stats->frames++ == 0)
        stats->firstFrameMs = PlatformTimerMs () - shell->processStartMs;
}

void RecordSceneFrameTime (QuarnShell* shell, const QuarnScene* scene, double frameMs)
{
    QuarnFrameStats* stats = shell->stats;
    if (stats == nullptr || scene == nullptr)
        return;
    int index = 0;
    while (index < stats->sceneCount && stats->scenes[index].scene != scene)
        ++index;
    if (index == stats->sceneCount) {
        if (stats->sceneCount == kMaxStatScenes) {
            ++stats->uncountedSceneFrames;
            return;
        }
        stats->scenes[stats->sceneCount++].scene = scene;
    }
    QuarnFrameStats::Scene& counted = stats->scenes[index];
    const int last = kSceneStatBucketsPerMs * kSceneStatMaxMs;
    const double scaled = frameMs * kSceneStatBucketsPerMs;
    ++counted.histogram[scaled < 0.0 ? 0 : scaled >= last ? last : int (scaled)];
    if (counted.frames++ == 0)
        counted.firstMs = frameMs;
    if (frameMs > counted.maxMs)
        counted.maxMs = frameMs;
}

namespace {

// The value below which the given share of the frames lies, in ms (bucket centres); frames past the
// histogram's end count as its end.
double HistogramQuantile (const uint32_t* histogram, int buckets, int bucketsPerMs, int64_t frames, double share)
{
    if (frames == 0)
        return 0.0;
    const int64_t rank = int64_t (share * double (frames - 1));
    int64_t seen = 0;
    for (int bucket = 0; bucket < buckets; ++bucket) {
        seen += histogram[bucket];
        if (seen > rank)
            return (bucket + 0.5) / bucketsPerMs;
    }
    return double (buckets - 1) / bucketsPerMs;
}

}  // namespace

void EndHeadlessProgress (QuarnShell* shell)
{
    QuarnProgress& progress = shell->progress;
    if (!shell->headless || progress.total == 0)
        return;
    if (shell->progressShownMs != shell->progressDoneMs) {
        const double seconds = ProgressSeconds (&progress);
        char line[160];
        FormatPlayProgress (line, sizeof line, shell->progressDoneMs, progress.total,
                            PlayFramesPerSecond (shell, seconds),
                            progress.terminal);
        PrintProgress (&progress, line, false);
        shell->progressShownMs = shell->progressDoneMs;
    }
    EndProgress (&progress);
}

void PrintFrameStats (const QuarnShell* shell)
{
    const QuarnFrameStats* stats = shell->stats;
    if (stats == nullptr)
        return;
    const int buckets = kStatBucketsPerMs * kStatMaxMs + 1;
    auto quantile = [stats] (double share) {
        return HistogramQuantile (stats->histogram, buckets, kStatBucketsPerMs, stats->frames, share);
    };
    std::printf ("frames %lld\n", static_cast<long long> (stats->frames));
    std::printf ("frame_ms_median %.3f\n", quantile (0.5));
    std::printf ("frame_ms_p99 %.3f\n", quantile (0.99));
    std::printf ("frame_ms_max %.3f\n", stats->maxFrameMs);
    std::printf ("first_frame_ms %.3f\n", stats->firstFrameMs);
    const int sceneBuckets = kSceneStatBucketsPerMs * kSceneStatMaxMs + 1;
    for (int i = 0; i < stats->sceneCount; ++i) {
        const QuarnFrameStats::Scene& scene = stats->scenes[i];
        std::printf ("scene %s frames %lld median_ms %.3f p99_ms %.3f max_ms %.3f first_ms %.3f\n", scene.scene->name,
                     static_cast<long long> (scene.frames),
                     HistogramQuantile (scene.histogram, sceneBuckets, kSceneStatBucketsPerMs, scene.frames, 0.5),
                     HistogramQuantile (scene.histogram, sceneBuckets, kSceneStatBucketsPerMs, scene.frames, 0.99),
                     scene.maxMs, scene.firstMs);
    }
    if (stats->uncountedSceneFrames > 0)
        std::printf ("scenes_uncounted_frames %lld\n", static_cast<long long> (stats->uncountedSceneFrames));
    std::fflush (stdout);
}
