// The parameter slots of the passes over the picture: the glow, the Gaussian blur and the clips.
// The generators print these numbers and names into the program text, and the passes set the same
// slots, as shaders/program_slots.h does for the scene's programs.
#pragma once

// Glow: local parameters of the generated ARB programs. The NV programs are read from the archive
// and take the same values by the names below.
enum GlowLocalSlot : int {
    kGlowLocalEdge = 0,                   // both blurs: the last texel centres a tap may read (s, t, 0, 0)
    kGlowLocalTexel = 0,                  // the block pass: one texel across and up (1 / w, 1 / h, 0, 0)
    kGlowLocalColour = 1,                 // second pass: the scene's glow colour
    kGlowLocalColourMatrix = 2,           // second pass and grading: the colour matrix's rows at 2, 3 and 4
};
constexpr int kColourMatrixRows = 3;
constexpr const char* kNamedGlowColour = "glow_color";                          // as kGlowLocalColour
constexpr const char* kNamedColourMatrixRows[kColourMatrixRows] = {"t1", "t2", "t3"};  // as kGlowLocalColourMatrix + row

// Gaussian blur: local parameters (ARB) and names (NV).
enum BlurLocalSlot : int {
    kBlurLocalSize = 0,                   // the tap spacing in texture coordinates, in all four
    kBlurLocalEdge = 1,                   // the last texel centres a tap may read (s, t, 0, 0)
};
constexpr const char* kNamedBlurSize = "size";
constexpr const char* kNamedBlurEdge = "edge";

// Clips: local parameters of the clip programs.
enum ClipLocalSlot : int {
    kClipLocalAlpha = 0,                  // the clip's opacity of the frame in .r
};
