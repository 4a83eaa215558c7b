// Per-scene presets: each scene's look beyond its scene file, from a table keyed by file name.
#pragma once

#include <cstdint>

#include "assets/envelope.h"
#include "assets/scene_description.h"

struct QuarnError;

constexpr int kScenePresetKeyCount = 68;  // scene file names the table knows
constexpr int kMaxPresetSteps = 6;        // colour steps of one row of the table
constexpr int kMaxLookSteps = 16;         // colour steps of one look (a row, or a block of the looks file)
constexpr int kMaxPresetFileName = 255;   // bytes of an envelope file name, as the archive allows

constexpr char kFallbackLook[] = "fallback";  // the name of the look of a scene nothing else names

// One step of a look's colour chain.
struct SceneLookStep {
    uint8_t kind;                         // kColorContrast … kColorScale
    uint8_t source;                       // kColorFromConstants or kColorFromEnvelope
    float x, y, z;                        // constants
    char envelopeFile[kMaxPresetFileName + 1];  // source 1: the curve, loaded once per envelope slot
    int line, word;                       // where a looks file wrote the file name; 0 for the table
};

// A scene's look beyond its scene file: a row of the built-in table or a block of the looks file,
// as ApplySceneLook writes it into a description. NaN in a float field, -1 in the period and 0 in
// the reduction leave the description's field as it is ("keep").
struct SceneLook {
    char name[kMaxPresetFileName + 1];    // the scene file, as the archive holds it, or kFallbackLook
    float fog[3];                         // fogEnvX, fogEnvY, fogEnvZ
    float caustics;                       // causticsScale
    int64_t period;                       // textureAnimPeriod, ms
    uint8_t glow;                         // glowEnabled
    float glowColor[4];
    uint8_t reduction;                    // glowReduction: 2 or 4
    uint8_t shadowStyle;                  // 0 no shadows, 1 plain, 2 graded by occluder distance
    float shadowFloor, shadowGradient, shadowDepthScale;
    char shadowStem[kMaxPresetFileName + 1];  // the four envelope files are stem + "X.env" … "W.env"
    int shadowLine, shadowWord;           // where a looks file wrote the stem; 0 for the table
    int stepCount;
    SceneLookStep steps[kMaxLookSteps];
    uint8_t surfaces;                     // kSurfacesEngine or kSurfacesLightWave
    int transferCount;                    // surfaces named for radiance transfer (LightWave's meaning)
    char transfer[kMaxTransferSurfaces][kMaxTransferSurfaceName + 1];
};

// The look of a file name in the built-in table (an exact, case-sensitive match); false, with the
// fallback row in *look, when no key matches. kFallbackLook gives the fallback row and true.
bool BuiltInLook (const char* fileName, SceneLook* look);

// Writes a look into the description: glow colour (1, 1, 1, 1) and no shadows unless the look says
// otherwise, every field the look gives, a new colour chain, and the look's envelope files. Fields
// the look keeps keep their contents. A missing or damaged envelope file fails with its message
// (and its place in the looks file), and what was loaded is given back.
bool ApplySceneLook (QuarnSceneDescription* description, const SceneLook& look, QuarnError* error);

// Writes the look of the scene file (ApplySceneLook): its block in the looks file read last
// (core/scene_looks.h), else its row of the built-in table, else the fallback row, with one warning
// that names the scene and the look it gets.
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

// The envelope files the look of a scene file loads, in load order; a file loaded three times for one step is
// listed once.
struct ScenePresetFiles {
    int count;
    char names[4 + kMaxLookSteps][kMaxPresetFileName + 1];
};
void ListScenePresetFiles (ScenePresetFiles* files, const char* fileName);
