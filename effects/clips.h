// Overlay clips: pictures laid over the frame at fixed demo times, read from the clip script.
#pragma once

#include <cstdint>

#include "assets/envelope.h"
#include "assets/image.h"

struct QuarnSettings;
struct QuarnError;

constexpr int kMaxClips = 128;            // clip entries of the script
constexpr int kMaxClipImages = 16;        // pictures and masks the script loads
constexpr int kMaxClipEnvelopes = 64;     // envelopes the script loads
constexpr int kClipEnvelopeNameSize = 64; // bytes of an envelope's name, terminating zero included
constexpr int32_t kNoClipSlot = -1;       // no picture, mask or envelope

constexpr char kClipScript[] = "Demo/ClipScript.txt";

struct QuarnClip {
    float x, y;                           // lower-left corner on a screen running 0..1 both ways, origin lower left
    float width, height;                  // same units
    // The part of the picture shown, in texture units: left and right horizontally; top and bottom
    // measured down from the picture's top (the texture's t is 1 - top and 1 - bottom).
    float windowLeft, windowTop, windowRight, windowBottom;
    int32_t xOffsetEnvelope;              // clip envelope slots, or kNoClipSlot (offset 0, alpha 1, scale 1)
    int32_t yOffsetEnvelope;
    int32_t alphaEnvelope;
    int32_t scaleEnvelope;
    uint32_t startTime;                   // ms of demo time; drawn while start <= t <= end
    uint32_t endTime;
    uint8_t electro;                      // 1: drawn by the electro path
    int32_t picture;                      // clip image slot, or kNoClipSlot: the clip is never drawn
    int32_t mask;                         // clip image slot whose red channel is the alpha, or kNoClipSlot
};

// The clip state block of the engine record: filled once by LoadClipScript, read by every frame.
struct QuarnClipState {
    QuarnClip clips[kMaxClips];
    int32_t clipCount;
    QuarnSimpleImage images[kMaxClipImages];  // name: the clip name the script gave, not the file
    int32_t imageCount;
    Envelope envelopes[kMaxClipEnvelopes];
    char envelopeNames[kMaxClipEnvelopes][kClipEnvelopeNameSize];
    int32_t envelopeCount;
    uint32_t maskedProgram;               // ARB: picture colour, mask red x clip alpha as alpha
    uint32_t plainProgram;                // ARB: picture colour, clip alpha as alpha
    // The electro path, made only when a clip asks for it.
    uint32_t electroProgram;              // ARB: the picture, shimmering, with an arc along its middle line
    uint32_t electroNoise;                // 3D texture: tileable noise, a different field per channel
    uint32_t electroWhite;                // 2D texture: the mask of an electro clip without one
};

// Reads the clip script (an archive entry) into clips: loads its pictures (with the settings'
// texture storage and anisotropy) and envelopes, lists its clips, and builds the clip programs. Words before "begin" are skipped; commands follow until "end". A
// damaged script (a command cut short, a number or time that does not read, a name too long, more
// pictures, envelopes or clips than the tables hold, a negative time) fails with a message naming
// the file, the line and the word, and what the script had loaded is given back. Names that match
// nothing are reported as warnings; such a clip draws without that envelope or mask, or not at all
// without its picture.
bool LoadClipScript (const char* path, QuarnSettings* settings, QuarnClipState* clips, QuarnError* error);

// Deletes the clip pictures' textures and frees the envelopes' keys; the script lists no clips
// afterwards. The clip programs stay.
void ReleaseClipScript (QuarnClipState* clips);

// Draws, in script order, every clip whose start <= t <= end (demo time in ms), moved, faded and
// scaled by its envelopes at the clip's own time. Leaves the GL state as it found it; allocates
// nothing.
void DrawClips (const QuarnClipState* clips, int time);

// The program texts of the clip passes, without header and "END".
const char* MaskedClipProgramText ();
const char* PlainClipProgramText ();
const char* ElectroClipProgramText ();
