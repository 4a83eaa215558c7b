// The inputs a surface's programs are written from, and the two program keys computed from them.
#pragma once

#include <cstdint>

#include "shaders/object_data.h"

constexpr int kMaxProgramLights = 8;      // lights of one scene
constexpr float kFeatureThreshold = 0.001f;  // specular levels and glow values at or below it count as none

// What a generated program depends on, gathered once per surface at scene load. Levels are
// reduced to what the text tests (above the threshold or not), so two surfaces with equal
// features get equal program text.
struct QuarnProgramFeatures {
    uint8_t skinned;                      // the object has bones
    uint8_t fog;                          // the scene has fog
    uint8_t shadows;                      // the scene has the shadow map
    uint8_t shadowStyle;                  // 1 plain depth comparison, 2 graded by occluder distance
    uint8_t specular;                     // specular level above the threshold
    uint8_t glow;                         // glow value above the threshold
    uint8_t normalMapLayer;               // 1 + index of the normal-map layer, 0 = none
    uint8_t radianceTransfer;             // lit by precomputed radiance transfer
    uint8_t nvFragment;                   // fragment program in the NV dialect
    uint8_t ambient;                      // the scene's ambient light is added (fragment env kFragmentEnvAmbient)
    uint8_t twoSided;                     // the normal is turned to the side seen
    uint8_t lightCount;                   // 0..kMaxProgramLights
    uint8_t layerCount;                   // 0..kMaxLayers
    int32_t lightTypes[kMaxProgramLights];  // kLightDistant, kLightPoint, kLightSpot, others as read; lightCount used
    uint32_t layerFlags[kMaxLayers];      // layer flags; layerCount used

    bool operator== (const QuarnProgramFeatures&) const = default;
};

// The layer whose coordinate is the caustics projection (a CAUSTICS layer that is neither UV mapped
// nor a reflection), -1 for none.
int CausticsProjectionLayer (const QuarnProgramFeatures& features);

// The texture coordinate set the shadow lookup reads: the caustics projection's, which carries the
// shadow distance in z; a surface without one gets its own set after every light's.
int ShadowCoordinate (const QuarnProgramFeatures& features);

// The cache keys of a surface's programs. Neither separates every input that changes the text
// (radiance transfer, height layers, point against spot lights; blend and role codes share bits;
// shifts past 31 wrap), so the caches compare the full signature as well.
uint32_t VertexProgramKey (const QuarnProgramFeatures& features);
uint32_t FragmentProgramKey (const QuarnProgramFeatures& features);

// The features with everything the vertex (fragment) program text does not read cleared: equal
// signatures give equal text, different text comes only from different signatures.
QuarnProgramFeatures VertexProgramSignature (const QuarnProgramFeatures& features);
QuarnProgramFeatures FragmentProgramSignature (const QuarnProgramFeatures& features);
