// Loading steps and load times: the loaders count their progress and the time their phases take
// here; whoever shows them registers a handler.
#pragma once

// Whoever shows the load: step is called for each loading step reported, time for each phase's
// time, both with data. Either may be null (not counted).
struct QuarnLoadingHandlers {
    void (*step) (void* data, int count);
    void (*time) (void* data, int phase, double ms);
    void* data;
};

// Sets the handlers LoadingStep and LoadTimeSpent call; all null: nothing is counted.
void SetLoadingHandlers (const QuarnLoadingHandlers& handlers);

// Reports count loading steps done (an archive lookup, an effect, a baked object…) to the step
// handler, if one is set.
void LoadingStep (int count);

// The phases of the load whose time is counted on its own.
enum QuarnLoadPhase {
    kLoadInflate,                         // reading and inflating the archive
    kLoadDecode,                          // decoding pictures into pixel blocks
    kLoadUpload,                          // handing pixels and their mip levels to the driver
    kLoadCompile,                         // the driver compiling the generated programs
    kLoadBake,                            // the radiance-transfer bake
    kLoadScreen,                          // drawing and presenting the loading screen
    kLoadWarmUp,                          // drawing each scene once before playback
    kLoadDriver,                          // starting the driver: windows, contexts, the shadow map's target
    kLoadPrepare,                         // reading the scripts, scenes and objects, preparing them for drawing
    kLoadPhaseCount
};

// The names of the phases in the player's load_ms_* lines.
const char* LoadPhaseName (int phase);

// Reports ms spent in the phase to the time handler, if one is set.
void LoadTimeSpent (int phase, double ms);

// Times the phase from here to the matching EndLoadPhase and reports it. Phases nest (a loading
// step repaints the screen inside a bake): the inner phase's time is not counted in the outer.
// Nesting deeper than a few levels is counted in the outer phase only.
void BeginLoadPhase (int phase);
void EndLoadPhase ();
