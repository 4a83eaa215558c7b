// The Gaussian blur effect: a two-pass 13-tap blur of the finished frame whose width follows its
// null item's x position.
#pragma once

struct QuarnRenderState;
struct QuarnScreenState;
struct QuarnScene;
struct QuarnEffect;

// At the effects' build: the horizontal (first-pass) and vertical (second-pass) programs, NV
// fragment programs on the NV path and ARB ones otherwise, the still pass the first time, and the
// screen-copy texture the blur copies the frame into when there is none yet.
void GaussianBlurInit (QuarnScreenState* screen, const QuarnRenderState* state, QuarnScene* scene, QuarnEffect* effect);

// At the entry's stage, at scene time ms: blurs the current scene's picture area along x, then along y,
// with tap offsets of 0.1 to 0.6 times the x position channel at that time (texture units).
// Leaves the GL state as it found it. Allocates nothing.
void GaussianBlurRender (QuarnScreenState* screen, const QuarnRenderState* state, const QuarnEffect* effect, int time);

// Appends the text of one pass (without header and "END") to the program being built: the NV or
// ARB dialect, along y when vertical is set, along x otherwise.
void AppendGaussianBlurText (bool nv, bool vertical);
