// The timeline script: its init and main sections, and the time-ordered list of what is shown when.
#pragma once

#include <cstdint>

struct QuarnRenderBuffer;
struct QuarnSettings;
struct QuarnScene;
struct QuarnCamera;

constexpr int kMaxScriptToken = 127;      // characters of a script token
// "set maxscenes" at most. A slot is about 10 KB, so the bound is some 160 MB of zeroed slots:
// room for any production, and still far from what a mistyped count could ask of memory.
constexpr int kMaxSceneSlots = 16384;

// A node of the timeline, in time order. The list always holds the opening entry (time 0) and the
// closing entry (time = duration); an entry takes effect strictly after its time.
struct TimelineEntry {
    TimelineEntry* next;
    TimelineEntry* prev;
    int32_t time;                         // ms of demo time
    int32_t offset;                       // scene-local ms at that time
    QuarnScene* scene;                    // null = nothing is drawn
    QuarnCamera* camera;                  // null = nothing is drawn
};

// Reads the init section: scene slots, duration, start and end time, loop; allocates the slots.
// A start time after the end or the duration ends the program before playback (exit 1).
void ReadScriptInit (const char* path, QuarnRenderBuffer* state);

// Reads the main section: loads the scenes into named slots, schedules the segments, places the
// release points.
void ReadScriptMain (const char* path, QuarnRenderBuffer* state);

// Creates the opening and closing entries; the closing entry's time is the current duration.
void TimelineInit (QuarnSettings* timeline);

// From demo time t1 on, show the scene through the camera, local time running from t2 to t3;
// what was scheduled before resumes afterwards.
void TimelinePlay (QuarnSettings* timeline, int t1, int t2, int t3, QuarnScene* scene, QuarnCamera* camera);

// The entry in effect at demo time t: the last entry whose time is strictly less than t, or the
// first entry. Null when t is past the timeline (the walk reached the closing entry).
TimelineEntry* TimelineLookup (const QuarnSettings* timeline, int t);
