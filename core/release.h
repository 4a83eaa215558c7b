// Release points: textures, meshes and programs deleted from the driver once the timeline no longer
// needs them.
#pragma once

#include <cstdint>

struct QuarnSettings;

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

// Adds a point at time T (script order). Points out of time order or beyond the timeline end the
// process with exit code 102; a second point at the previous point's time is ignored.
void AddReleasePoint (QuarnSettings* settings, int time);

// Decides what the point deletes, from the timeline as it stands.
void BuildReleasePoint (QuarnSettings* settings, ReleasePoint* point);

// Warns, naming the script, about every mesh a point deletes that a later timeline entry still
// shows (the point was placed before the play commands that concern it).
void CheckReleasePoints (const QuarnSettings* settings, const char* script);

// Deletes what the point holds. The frame driver sets done first.
void RunReleasePoint (ReleasePoint* point);
