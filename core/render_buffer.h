// The engine record: the render state, the clips and the shell's fields, and the settings defaults.
#pragma once

#include <cstdint>

#include "base/loading.h"
#include "effects/clips.h"
#include "render/render_state.h"

struct PlatformWindow;
struct QuarnError;

constexpr int kDefaultMaxScenes = 8;
constexpr int kLoadingTotal = 216;        // loading steps the loading screen expects

struct QuarnRenderBuffer : QuarnRenderState {
    QuarnClipState clips;                 // the clip script's pictures, envelopes, clips and programs
    int32_t startClock;                   // process clock (ms) at the first demo frame; -1 until then
    QuarnSimpleImage loadingPicture;      // picture of the loading screen
    int32_t loadingDone;                  // loading steps done so far
    int32_t loadingTotal;                 // loading steps expected
    double loadMs[kLoadPhaseCount];       // ms spent in each phase of the load (base/loading.h)
    PlatformWindow* window;               // the demo window
    int32_t loading;                      // 1 while the window-creation load runs
    // The shell's repaint of the loading screen, called for each loading step (null: nothing to repaint).
    void (*loadingRepaint) (QuarnRenderBuffer* state);
    // The shell's end of the demo (the window's destroy message), called by the frame driver.
    void (*endDemo) (QuarnRenderBuffer* state);
    // The shell's restart of its clock when a looping demo starts again at startTime, called by
    // the frame driver after it has set startClock (null: the system clock alone restarts).
    void (*loopDemo) (QuarnRenderBuffer* state);
    // The shell's load again of what the script loads, when a frame at demo time t needs what a
    // release point has deleted (BringLoadedSetTo); afterwards no release point has run. Null:
    // nothing is loaded again.
    void (*reloadDemo) (QuarnRenderBuffer* state, int t);
};

// The one engine record of the process. Its first call registers the engine's loading-step counter
// (base/loading.h): steps add to loadingDone and repaint the loading screen before the first demo
// frame and while the scenes load again (loading set); and its load-time counter: the phases' times add up in loadMs.
QuarnRenderBuffer* GetRenderBuffer ();

// Writes the defaults into the settings block; the timeline and release lists start empty.
void InitSettings (QuarnSettings* settings);

// Gives every scene slot the settings block and identity camera matrices, and frees its name.
void InitSceneSlots (QuarnRenderBuffer* state);

// The engine's initialisation when the main window is created, with the main context current:
// stores the context and the window, sets the GL defaults, makes the shadow map's render target and
// the timeline's opening and closing entries. False with the message when a fixed program or a
// render target cannot be made (exit code 100 for a target the driver has no format for).
bool InitRenderState (QuarnRenderBuffer* state, PlatformWindow* window, PlatformGLContext* glContext,
                      QuarnError* error);

// Gives back what the load gave the record: the scene slots with their items and presets, the
// timeline and release points, the clip script's pictures and envelopes, the mesh and texture
// tables, the loading picture. The contexts, render targets and fixed programs stay. Needs the
// main context current (textures, buffers and lists are deleted).
void ReleaseRenderState (QuarnRenderBuffer* state);

// Draws the frame for demo time t (ms): end test, release points, timeline lookup, scene.
void RenderDemoFrame (int t, QuarnRenderBuffer* state);
