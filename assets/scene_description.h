// A scene's look beyond its geometry: fog, glow, colour grading and shadow mapping, filled by the
// scene preset and the scene file.
#pragma once

#include <cstdint>

#include "assets/envelope.h"

// Kinds of colour-grading steps, applied to the picture in chain order.
constexpr uint8_t kColorContrast = 0;     // scale about mid-grey by (x, y, z)
constexpr uint8_t kColorOffset = 1;       // add (x, y, z): brightness, fades
constexpr uint8_t kColorHue = 2;          // rotate about the grey axis by x degrees
constexpr uint8_t kColorSaturation = 3;   // scale across the grey axis by (x, y)
constexpr uint8_t kColorScale = 4;        // multiply per channel by (x, y, z)

// Where a step's (x, y, z) come from.
constexpr uint8_t kColorFromConstants = 0;
constexpr uint8_t kColorFromEnvelope = 1; // the first envelope's value, for x, y and z alike

// One step of a scene's colour-grading chain; a singly linked list.
struct ColorTransformStep {
    uint8_t kind;
    uint8_t source;
    Envelope envelopes[3];                // source 1: one file loaded three times; only [0] is evaluated
    float x, y, z;                        // source 0
    ColorTransformStep* next;             // nullptr at the end
};

// What a scene's surface chunks mean: the engine's own conventions (the default), or LightWave's
// (object preparation, the program features and the scene pass read it).
constexpr uint8_t kSurfacesEngine = 0;
constexpr uint8_t kSurfacesLightWave = 1;

// Under LightWave's meaning, the look names the surfaces that get radiance transfer.
constexpr int kMaxTransferSurfaces = 8;
constexpr int kMaxTransferSurfaceName = 127;  // as a surface name

// A scene slot's look settings. The preset writes the fields marked "preset"; the scene loader
// writes the fog type and colour, the glow set-up the glow buffer size.
struct QuarnSceneDescription {
    int32_t glowWidth;                    // glow set-up: width of the glow buffer, pixels
    int32_t glowHeight;
    int32_t fogType;                      // scene file: 0 = no fog
    float fogColor[4];                    // scene file: r, g, b, a
    float fogEnvY;                        // preset: vertex environment parameter 6 = (x, y, z, 0) of the fog code
    float fogEnvZ;
    float fogEnvX;
    float causticsScale;                  // preset: vertex environment parameter 3 = (s, s, 0, 1)
    uint32_t textureAnimPeriod;           // preset: ms for one pass through a multi-frame texture
    ColorTransformStep* colorTransform;   // preset: the grading chain, nullptr = none
    uint8_t glowEnabled;                  // preset: non-zero = the glow pass runs
    float glowColor[4];                   // preset: the glow pass's colour, r, g, b, a
    uint8_t glowReduction;                // preset: the glow pass works on the picture reduced 2 or 4 times
    uint8_t shadows;                      // preset: 1 = shadow mapping
    uint8_t shadowStyle;                  // preset: 1 plain depth comparison, 2 graded by occluder distance
    float shadowFloor;                    // preset: brightness kept in shadow
    float shadowGradient;                 // preset: style 2's distance factor
    float shadowDepthScale;               // preset: depth scale of the shadow map
    Envelope shadowX;                     // preset: shadow light position over time, scene units
    Envelope shadowY;
    Envelope shadowZ;
    Envelope shadowW;                     // preset: half-extent of the shadow map's orthographic projection
    uint8_t surfaces;                     // preset: kSurfacesEngine or kSurfacesLightWave
    // preset: under kSurfacesLightWave, the surfaces (by name) that get radiance transfer; SIDE
    // then says only which sides are drawn
    char transferSurfaces[kMaxTransferSurfaces][kMaxTransferSurfaceName + 1];
    uint8_t transferSurfaceCount;
};
