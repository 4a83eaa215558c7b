// Release points: textures, meshes and programs deleted from the driver once the timeline no longer
// needs them, and the loaded set: what is in the driver at a demo time.
#pragma once

#include <cstdint>

struct QuarnRenderBuffer;
struct QuarnSchedule;
struct QuarnError;

struct ReleasePoint {
    ReleasePoint* next;
    ReleasePoint* prev;
    int32_t* textures;                    // indices into the texture table
    int32_t* meshes;                      // indices into the mesh table
    int32_t textureCount;
    int32_t meshCount;
    int32_t time;                         // ms of demo time
    int32_t done;                         // set when the point has run
};

// Adds a point at time T (script order). A point out of time order or beyond the timeline fails
// with exit code 102 and is not added; a second point at the previous point's time is ignored.
bool AddReleasePoint (QuarnRenderBuffer* state, int time, QuarnError* error);

// Decides what the point deletes of the mesh and texture tables, from the timeline as it stands
// (exit code 102 past its end).
bool BuildReleasePoint (QuarnRenderBuffer* state, ReleasePoint* point, QuarnError* error);

// Frees every point with its lists; the list is empty afterwards.
void FreeReleasePoints (QuarnSchedule* schedule);

// Warns, naming the script, about every mesh a point deletes that a later timeline entry still
// shows (the point was placed before the play commands that concern it).
void CheckReleasePoints (const QuarnRenderBuffer* state, const char* script);

// Deletes what the point holds from the driver: the textures, and of each mesh its buffers and
// the programs of its objects that no mesh still in the driver draws with (the program caches
// forget those). The caller sets done first.
void RunReleasePoint (QuarnRenderBuffer* state, ReleasePoint* point);

// Brings what is loaded to what demo time t needs, whatever was drawn before: afterwards every
// release point strictly before t has run and none at or after it. A point at or after t that has
// run (a seek back, a loop, a shot of an earlier time) released what t may show, so everything is
// loaded again first, through the shell's reloadDemo call (nothing when there is none); then
// the points before t run, in time order. Each frame calls it; with nothing to do it only walks the
// points.
void BringLoadedSetTo (QuarnRenderBuffer* state, int t);

// Gives back everything the main section of the script loaded, for it to be read again: the scene
// slots' items and presets (kept free and ready), their effects' programs, the timeline and its
// release points (a new timeline has only its opening and closing entries), the mesh and texture
// tables, and the programs of both program caches. The clips, the fixed programs and the render
// targets stay. Needs the main context current.
bool ReleaseLoadedScenes (QuarnRenderBuffer* state, QuarnError* error);
