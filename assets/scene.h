// Scene records: a loaded LightWave scene with its objects, bones, lights and cameras.
#pragma once

#include <cstdint>

#include "core/scene_presets.h"

struct QuarnSettings;

constexpr int kMaxCameras = 8;            // cameras per scene slot
constexpr int kMaxSceneName = 63;         // characters of a slot name
constexpr int kMaxItemName = 127;         // characters of an item name

struct QuarnCamera {
    char name[kMaxItemName + 1];          // the timeline script selects cameras by it
    float matrix[16];                     // view transform, column-major
};

struct QuarnScene {
    char name[kMaxSceneName + 1];         // name in the timeline script; empty = free slot
    QuarnSettings* settings;              // the settings block of the engine record
    QuarnSceneDescription description;    // the scene's look: its preset, fog from the scene file
    int frameTime;                        // demo time (ms) of the frame that last made this scene current
    int cameraCount;
    QuarnCamera cameras[kMaxCameras];
};

// Reads a scene file from the archive into a slot. Ends the process with a message when the
// file cannot be read.
void LoadScene (QuarnScene* scene, const char* path);

// Turns the parent item numbers of objects and bones into references.
void ResolveSceneParents (QuarnScene* scene);
