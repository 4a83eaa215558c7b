// The screen passes' own state: the screen copy, the picture targets, the glow's programs and
// tiles and the still blur's program. Only the passes of effects/ read and write it.
#pragma once

#include <cstdint>

struct PlatformGLContext;

// The picture drawn into textures rather than into the window: two colour textures the size of the
// screen copy sharing one depth buffer. A screen pass samples the one holding the picture and draws
// into the other, so no pass copies the frame; the frame ends by copying the last one into the
// window. Made at the first frame, in the main context (framebuffers are not shared).
struct QuarnPictureTargets {
    uint32_t framebuffer[2];              // 0 = not made
    uint32_t texture[2];                  // RGBA8, clamp to edge, linear: sampled like the screen copy
    uint32_t depthBuffer;                 // depth and stencil, shared by both framebuffers
    int32_t width;                        // texels, as the screen copy would be for this picture
    int32_t height;
    int32_t drawnWidth;                   // pixels: the picture, the size of the depth buffer and so of
    int32_t drawnHeight;                  // what the framebuffers draw
    int32_t current;                      // 1 + the target holding the picture so far; 0 = the window draws
    PlatformGLContext* context;           // the context the framebuffers belong to
    uint8_t unavailable;                  // 1 = the window draws (multisampling, or no framebuffer objects)
};

// The glow pass finds where the picture's glow alpha lies (the largest alpha of each 4 x 4 block,
// drawn small and read back) and blurs only the tiles the glow can reach; elsewhere the final pass
// only grades the colours, which is all the blur would give there.
constexpr int kGlowBlock = 4;             // pixels across one block of the alpha read back
constexpr int kGlowTilePixels = 40;       // the blurs are drawn per tile of about this size,
constexpr int kGlowTileColumns = 32;      // in a grid of at most these tiles
constexpr int kGlowTileRows = 24;
struct QuarnGlowTiles {
    uint32_t blockProgram;                // the largest alpha of each block
    uint32_t gradeProgram;                // the final pass where no glow reaches: colour matrix only
    uint8_t* blocks;                      // blockCapacity bytes: the blocks read back, then their spread
    int32_t blockCapacity;                // grown with the picture, never per frame
    int32_t blurredTiles;                 // tiles of the last glow pass drawn with the blur programs
    uint8_t unavailable;                  // 1 = the blurs cover the whole picture (no programs, no memory)
};

// Zero-filled, nothing is made yet: the passes make each part the first time it is needed (the
// screen copy and the glow programs at a scene's load, the targets at the first frame that reads
// the picture, the still blur with the first blur entry).
struct QuarnScreenState {
    uint32_t screenCopyTexture;           // glow pass: RGBA8 copy of the frame, made at the first scene that needs it
    int32_t screenCopyWidth;              // its size in texels: grows with the picture drawn
    int32_t screenCopyHeight;
    QuarnPictureTargets pictureTargets;   // the frame's picture in textures; see above
    uint32_t glowFirstProgram;            // glow pass: horizontal blur of the shrunk glow alpha
    uint32_t glowSecondProgram;           // glow pass: vertical blur, glow colour and colour matrix
    QuarnGlowTiles glowTiles;             // glow pass: where the glow is; see above
    uint32_t stillBlurProgram;            // the Gaussian blur at width 0: every tap on the centre, one fetch for all
};

// Gives back everything the passes made (textures, framebuffers of the current context, programs,
// the glow's blocks); the record is zero-filled afterwards. Needs the context the targets were made in current.
void ReleaseScreenState (QuarnScreenState* screen);
