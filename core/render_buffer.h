// The engine record: the render state, the clips, the window and the shell's calls, and the settings defaults.
#pragma once

#include <cstdint>

#include "base/loading.h"
#include "core/timeline.h"
#include "effects/clips.h"
#include "effects/screen_state.h"
#include "render/render_state.h"

struct PlatformWindow;
struct QuarnError;

constexpr int kDefaultMaxScenes = 8;

struct QuarnRenderBuffer;

// What the engine calls above itself: the shell's handlers, handed down once at start-up
// (SetShellCalls). Any of them may be null: nothing is done there.
struct QuarnShellCalls {
    // The end of the demo (the window's destroy message), called by the frame driver.
    void (*endDemo) (QuarnRenderBuffer* state);
    // The restart of the shell's clock when a looping demo starts again at startTime, called by the
    // frame driver after it has set startClock (null: the system clock alone restarts).
    void (*loopDemo) (QuarnRenderBuffer* state);
    // The load again of what the script loads, when a frame at demo time t needs what a release
    // point has deleted (BringLoadedSetTo); afterwards no release point has run.
    void (*reloadDemo) (QuarnRenderBuffer* state, int t);
    // The loaders' steps and the load's phase times (base/loading.h): the shell counts them, and
    // repaints the loading screen on a step while it shows it.
    QuarnLoadingHandlers loading;
};

struct QuarnRenderBuffer : QuarnRenderState {
    QuarnSchedule schedule;               // the script's slots, times and loop, the timeline and the release points
    QuarnScreenState screen;              // the screen copy, picture targets, glow and still blur of the passes
    QuarnClipState clips;                 // the clip script's pictures, envelopes, clips and programs
    int32_t startClock;                   // process clock (ms) at the first demo frame; -1 until then
    PlatformWindow* window;               // the demo window
    QuarnShellCalls shellCalls;           // set once by SetShellCalls
};

// Hands the engine the shell's calls: kept in the record, the loading handlers set in base/loading.
void SetShellCalls (QuarnRenderBuffer* state, const QuarnShellCalls& calls);

// Writes the defaults into the settings, the chosen mode of the geometry and the schedule; the
// timeline and release lists start empty.
void InitSettings (QuarnSettings* settings, QuarnWindowGeometry* geometry, QuarnSchedule* schedule);

// Gives every scene slot identity camera matrices and frees its name.
void InitSceneSlots (QuarnSceneSlots* slots);

// The engine's initialisation when the main window is created, with the main context current:
// stores the context and the window, sets the GL defaults, makes the shadow map's render target and
// the timeline's opening and closing entries. False with the message when a fixed program or a
// render target cannot be made (exit code 100 for a target the driver has no format for).
bool InitRenderState (QuarnRenderBuffer* state, PlatformWindow* window, PlatformGLContext* glContext,
                      QuarnError* error);

// Gives back what the load gave the record: the scene slots with their items and presets, the
// timeline and release points, the clip script's pictures and envelopes, the mesh and texture
// tables. The contexts, render targets, fixed programs and the screen passes' state stay. Needs
// the main context current (textures, buffers and lists are deleted).
void ReleaseRenderState (QuarnRenderBuffer* state);

// Draws the frame for demo time t (ms): end test, release points, timeline lookup, scene.
void RenderDemoFrame (int t, QuarnRenderBuffer* state);
