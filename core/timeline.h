// The timeline script: its init and main sections, and the time-ordered list of what is shown when.
#pragma once

#include <cstdint>

struct QuarnRenderBuffer;
struct QuarnScene;
struct ReleasePoint;
struct QuarnCamera;
struct QuarnError;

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

// The film's schedule: what the script's init section sets (and the dialog and the command line
// the loop and the range), and the lists its main section builds. Defaults come from InitSettings.
struct QuarnSchedule {
    int32_t maxScenes;                    // scene slots, set by the script
    TimelineEntry* timelineFirst;
    TimelineEntry* timelineLast;
    int32_t duration;                     // ms: time of the timeline's closing entry
    int32_t startTime;                    // ms: demo time at which playback begins
    int32_t endTime;                      // ms: demo time after which playback ends or loops
    int32_t loop;                         // 1 = restart after the end
    ReleasePoint* releaseFirst;
    ReleasePoint* releaseLast;
};

// Reads the init section: scene slots, duration, start and end time, loop; allocates the slots.
// A number or time that does not read keeps its setting's value, with a warning naming the line
// and the word. A negative or too large slot count, or a start time after the end or the duration,
// fail with a message naming the script; nothing is allocated then.
bool ReadScriptInit (const char* path, QuarnRenderBuffer* state, QuarnError* error);

// Reads the main section: loads the scenes into named slots, schedules the segments, places the
// release points. A command with a time that does not read, running backwards or cut by the end of
// the script is skipped with a warning. A name too long for its field, or a scene, object or program
// that cannot be loaded, fails with the message of the first fault; a scene that failed leaves its slot free, the scenes loaded
// before it stay (ReleaseScene, FreeTimeline give them back).
bool ReadScriptMain (const char* path, QuarnRenderBuffer* state, QuarnError* error);

// Gives back a scene slot: its items (ReleaseSceneObjects) and its preset; the slot is free again.
// The shared mesh and texture tables keep what the scene prepared.
void ReleaseScene (QuarnRenderBuffer* state, QuarnScene* scene);

// ReleaseScene for every slot, then the slots themselves (sceneCount becomes 0).
void ReleaseScenes (QuarnRenderBuffer* state);

// Creates the opening and closing entries; the closing entry's time is the current duration.
bool TimelineInit (QuarnSchedule* timeline, QuarnError* error);

// Frees the timeline's entries and the release points; both lists are empty afterwards.
void FreeTimeline (QuarnSchedule* timeline);

// From demo time t1 on, show the scene through the camera, local time running from t2 to t3;
// what was scheduled before resumes afterwards. False only when memory runs out.
bool TimelinePlay (QuarnSchedule* timeline, int t1, int t2, int t3, QuarnScene* scene, QuarnCamera* camera,
                   QuarnError* error);

// The entry in effect at demo time t: the last entry whose time is strictly less than t, or the
// first entry. Null when t is past the timeline (the walk reached the closing entry).
TimelineEntry* TimelineLookup (const QuarnSchedule* timeline, int t);
