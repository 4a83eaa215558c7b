// Per-scene presets: each scene's look beyond its scene file, from a table keyed by file name.
#pragma once

#include <cstdint>

#include "assets/envelope.h"
#include "assets/scene_description.h"

struct QuarnError;

constexpr int kScenePresetKeyCount = 68;  // scene file names the table knows
constexpr int kMaxPresetSteps = 6;        // colour steps of one row
constexpr int kMaxPresetFileName = 255;   // bytes of an envelope file name, as the archive allows

// Writes the preset for the scene file name (an exact, case-sensitive match, else the fallback
// row) into the description: glow colour (1, 1, 1, 1) and no shadows unless the row says
// otherwise, every field the row gives, a new colour chain, and the row's envelope files. Fields
// the row does not give keep their contents. A missing or damaged envelope file fails with its
// message, and what the preset loaded is given back.
bool ApplyScenePreset (QuarnSceneDescription* description, const char* fileName, QuarnError* error);

// Frees what a preset loaded into the description: the shadow envelopes' keys and the colour
// chain with its envelopes. The description can take a preset again afterwards.
void ReleaseScenePreset (QuarnSceneDescription* description);

// Links a new step at the end of the chain (*chain itself when it is empty) and returns it. Source
// 0 copies constants[0..2] into x, y, z; source 1 copies envelopes[0..2]; other sources copy
// nothing. The unused pointer may be nullptr.
ColorTransformStep* AppendColorStep (ColorTransformStep** chain, uint8_t kind, uint8_t source, const float* constants,
                                     const Envelope* envelopes);

// The table's file names in table order (index 0 to kScenePresetKeyCount - 1), nullptr past the end.
const char* ScenePresetKey (int index);

// The envelope files a preset loads, in load order; a file loaded three times for one step is
// listed once.
struct ScenePresetFiles {
    int count;
    char names[4 + kMaxPresetSteps][kMaxPresetFileName + 1];
};
void ListScenePresetFiles (ScenePresetFiles* files, const char* fileName);
