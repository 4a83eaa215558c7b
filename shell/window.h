// The demo window: creation with the load, the size, paint and key handlers, shutdown, the loop.
#pragma once

#include <cstdint>

#include "effects/screen_pass.h"
#include "platform/platform.h"
#include "shell/loading_screen.h"
#include "shell/play_clock.h"
#include "shell/progress.h"
#include "shell/warm_up_helpers.h"

struct QuarnRenderBuffer;
struct QuarnScene;
struct QuarnSettings;
struct QuarnSchedule;
struct QuarnWindowGeometry;

constexpr int kFrameRateFrames = 200;     // frames between two frame-rate titles
constexpr int kStatBucketsPerMs = 100;    // frame-time histogram resolution: 0.01 ms
constexpr int kStatMaxMs = 2000;          // longer frames share the last bucket
constexpr int kSceneStatBucketsPerMs = 50;  // per-scene histogram resolution: 0.02 ms
constexpr int kSceneStatMaxMs = 500;      // longer frames share a scene's last bucket
constexpr int kMaxStatScenes = 64;        // scenes counted one by one; later ones only in the whole film

// Frame times of a headless run, kept in a fixed histogram (nothing is allocated per frame).
struct QuarnFrameStats {
    uint32_t histogram[kStatBucketsPerMs * kStatMaxMs + 1];
    int64_t frames;                       // demo frames drawn
    double firstFrameMs;                  // from process start to the end of the first demo frame
    double maxFrameMs;                    // the longest frame, however far past the histogram
    // Per scene of the timeline, in the order the film first shows them: a stall at a scene's start
    // shows as its max (or its first frame) far above its own median.
    struct Scene {
        const QuarnScene* scene;
        uint32_t histogram[kSceneStatBucketsPerMs * kSceneStatMaxMs + 1];
        int64_t frames;
        double firstMs;                   // its first frame in this run
        double maxMs;
    } scenes[kMaxStatScenes];
    int sceneCount;
    int64_t uncountedSceneFrames;         // frames of scenes past kMaxStatScenes
};

// The shell's own state beside the engine record.
struct QuarnShell {
    QuarnRenderBuffer* engine;            // the engine record the shell plays (StartShell)
    QuarnLoadProgress load;               // the load's steps, its loading picture and where its time went
    bool headless;                        // print progress and statistics, no window shown
    const char* archiveName;              // the archive in the working folder: scenes load again from it
    int32_t frameLimit;                   // end after this many demo frames, 0 = at the end of the demo
    double processStartMs;                // PlatformTimerMs at entry
    uint16_t savedRamp[768];              // the desktop gamma ramp, put back at shutdown
    bool savedRampValid;                  // false when the display has no readable ramp
    float gamma[3];                       // red, green, blue gammas chosen before the window opens
    uint16_t gammaRamp[768];              // the ramp built from them, applied at window creation
    int32_t rateClock;                    // ms, -1 until the first counted frame
    int32_t rateFrames;
    int32_t rateInterval;                 // ms of the last kFrameRateFrames frames
    char title[64];
    int32_t loadingPrinted;               // tenths of the loading progress printed so far (headless)
    double loadingPaintedMs;              // PlatformTimerMs of the last loading screen drawn, -1 none
    bool warmUp;                          // draw every scene once during the load (playing, not shots)
    bool warmUpHelper;                    // this process draws scenes of a player's warm-up, then ends
    QuarnWarmUpHelpers warmUpHelpers;     // the player's helpers (parts 1: none), or a helper's tickets
    bool verbose;                         // print the load's phases at the first frame, the keys and frames after them
    int32_t framesToReport;               // verbose: frames until one is printed (after the first, a key or a size), 0 none
    double loadEndMs;                     // from the process start to the end of the load
    double inflateBesideMs;               // the part of the inflate that ran beside the main thread's work
    bool shutDown;
    QuarnFrameStats* stats;               // headless only
    bool exactWindow;                     // shots: the window is the mode's size, without the extra row
    int32_t maxPictureEdge;               // pixels: the driver's largest viewport and texture edge

    // Watching: the clock, the range, the keys' effects and the overlay.
    QuarnPlayClock clock;                 // demo time from the first demo frame on
    int32_t firstFrameTime;               // demo time of the first frame: 0, or --start's time
    int32_t musicStartMs;                 // where the music starts: 0, or --start's time
    int32_t pendingStart;                 // a seek asked for while loading: the first frame's time, -1 none
    bool rangeGiven;                      // --start or --end: a loop starts the music again with the pictures
    bool overlay;                         // F2 / --overlay: drawn over the window's picture, never into shots
    int32_t vsync;                        // -1 the driver's choice, 0 off, 1 on (set at the first demo frame)
    double rateStartMs;                   // the overlay's frame rate: timer at its last update
    int32_t rateCount;                    // frames since then
    double overlayFps;                    // frames per second of the last half second or more
    double lastFrameMs;                   // the last demo frame's time from paint to swap

    // Headless play's progress through the film on stdout.
    QuarnProgress progress;               // in ms of demo time from the start time
    int64_t progressDoneMs;               // the film played at the last frame
    int64_t progressShownMs;              // the film played at the last line shown, -1 none

    struct QuarnLiveReload* liveReload;   // a production folder played in a window: its watch (shell/live_reload.h)
};

// Hands the shell's calls down to the engine record (the end of the demo, the loop, the load again,
// the loaders' steps and phase times), once at start-up; shell->engine is the record from then on.
void StartShell (QuarnShell* shell, QuarnRenderBuffer* state);

// While the production loads again, the clock and the music hold as in a pause; true when they
// were running, so that ResumeAfterLoad lets them go on together from the same demo time.
bool HoldForLoad (QuarnShell* shell, const QuarnRenderBuffer* state);
void ResumeAfterLoad (QuarnShell* shell, const QuarnRenderBuffer* state, bool held);

// Headless play: ends its progress, with the line of the last frame when that was not shown, so
// that the statistics after it start on a line of their own.
void EndHeadlessProgress (QuarnShell* shell);

// The size handler: the client area, the largest 4:3 picture in it, projectionDirty.
void SizeWindow (QuarnRenderBuffer* state, int clientWidth, int clientHeight);

// The letterbox bars around the picture (0 or 2 of them); returns the count.
int LetterboxBars (const QuarnWindowGeometry* geometry, QuarnRect bars[2]);

// The letterbox bars in black, drawn without depth test, face culling and lighting; the GL state,
// the viewport and the matrices are as it found them afterwards.
void DrawLetterbox (const QuarnRenderBuffer* state);

// Start-up steps 7 to 11: a temporary window and context, the desktop gamma and the first gamma
// value, capability detection and the largest picture the driver draws; both are destroyed
// afterwards.
void DetectOnTemporaryWindow (QuarnShell* shell, QuarnRenderBuffer* state);

// Creates the demo window and runs its creation: the window format and context, the loading
// screen, the gamma ramp, the engine initialisation and the load of the whole production. A mode
// larger than the driver draws ends the program with a message before any window opens.
void CreateDemoWindow (QuarnShell* shell, QuarnRenderBuffer* state);

// A key pressed in the demo window: Escape ends, F1 shows the cursor, F2 toggles the overlay, Space
// pauses, the arrows, Page Up / Down and Home seek (the music with them), ',' and '.' step while
// paused. Pressed while loading, they decide how the first frame starts.
void HandleDemoKey (QuarnShell* shell, QuarnRenderBuffer* state, PlatformKey key);

// Gets the watching state ready before the first frame: the clock at startTime, not paused.
void PrepareWatching (QuarnShell* shell, const QuarnSchedule* schedule);

// One frame per pass while no event waits, until the quit event; returns its code.
int RunMessageLoop (QuarnShell* shell, QuarnRenderBuffer* state);

// Draws the demo frame at demo time t with its letterbox bars into the whole client area and waits
// until it is drawn; the music and the demo clock are not started. Shots and captures draw with it.
void DrawFrameAt (QuarnRenderBuffer* state, int t);

// Draws the demo frame at demo time t, with its letterbox bars, and writes the whole client area
// (the mode's size when the window was made for shots) to the PNG file at path; the music and the demo clock are not started. False when the file cannot
// be written.
bool WriteShot (QuarnRenderBuffer* state, int t, const char* path);

// The shutdown: gamma restored, music freed, display mode restored, quit posted. Runs once.
void ShutdownDemo (QuarnShell* shell, QuarnRenderBuffer* state);

// Counts one demo frame's time in the statistics (nothing when the run keeps none).
void RecordFrameTime (QuarnShell* shell, double frameMs);

// Counts it also for the scene it showed (nothing for a frame that showed none).
void RecordSceneFrameTime (QuarnShell* shell, const QuarnScene* scene, double frameMs);

// The load's phases as "load_ms_PHASE value" lines on stdout, then load_ms_total (from the process
// start to the end of the load) and load_ms_first_frame (to the end of the first demo frame).
void PrintLoadTimes (const QuarnShell* shell, const QuarnRenderBuffer* state, double firstFrameMs);

// Headless statistics as "key value" lines on stdout; then one line per scene:
// "scene NAME frames N median_ms M p99_ms P max_ms X first_ms F".
void PrintFrameStats (const QuarnShell* shell);
