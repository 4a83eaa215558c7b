// Release points: textures, meshes and programs deleted from the driver once the timeline no longer
// needs them.
#pragma once

#include <cstdint>

struct QuarnSettings;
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
bool AddReleasePoint (QuarnSettings* settings, int time, QuarnError* error);

// Decides what the point deletes, from the timeline as it stands (exit code 102 past its end).
bool BuildReleasePoint (QuarnSettings* settings, ReleasePoint* point, QuarnError* error);

// Frees every point with its lists; the list is empty afterwards.
void FreeReleasePoints (QuarnSettings* settings);

// Warns, naming the script, about every mesh a point deletes that a later timeline entry still
// shows (the point was placed before the play commands that concern it).
void CheckReleasePoints (const QuarnSettings* settings, const char* script);

// Deletes what the point holds. The frame driver sets done first.
void RunReleasePoint (ReleasePoint* point);
