// Glow and colour correction: the glow alpha of the frame shrunk, blurred both ways and added in
// the scene's glow colour, with the colour matrix of the scene's grading chain applied.
#pragma once

struct QuarnRenderState;
struct QuarnScreenState;
struct QuarnScene;

// Smallest power of two, at least 512, that holds size pixels.
int GlowTextureSize (int size);

// Load-time set-up for one scene: its glow buffer size (from the state's settings), and the shared
// screen-copy texture and glow programs the first time a scene needs them.
void PrepareSceneScreenTargets (QuarnScreenState* screen, const QuarnRenderState* state, QuarnScene* scene);

// The full-screen glow pass at scene time ms, after the scene's objects; nothing when the scene's
// glow is off. Leaves the GL state as it found it.
void GlowPass (QuarnScreenState* screen, const QuarnRenderState* state, const QuarnScene* scene, int time);

// Appends the built-in ARB text of the first or the second glow pass (without header and "END")
// to the program being built.
void AppendGlowText (bool secondPass);
