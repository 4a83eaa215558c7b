// Scene effects: full-screen passes that a scene's null items stand for, run at two points of the frame.
#pragma once

struct QuarnRenderState;
struct QuarnScreenState;
struct QuarnError;

constexpr int kEffectStageBeforeScene = 1;   // before the scene set-up
constexpr int kEffectStageAfterClips = 3;    // after the overlay clips

// The null item whose entry becomes the two-pass Gaussian blur of the finished frame.
constexpr char kGaussianBlurItem[] = "HorizontalGaussian";

// After every scene is loaded: each null item of each loaded scene becomes an effect entry of its
// scene, in item order (the blur for "HorizontalGaussian", an entry that draws nothing for any
// other name); then every entry's kind makes what it draws with (into screen for what the passes
// share), each entry advancing the loading screen by one step. A scene with more than kMaxEffects
// null items, or an effect whose programs cannot be made, fails with a message naming it.
bool BuildEffects (QuarnRenderState* state, QuarnScreenState* screen, QuarnError* error);

// Draws, in entry order, every effect of the state's current scene whose stage is the given one.
// Allocates nothing.
void RunEffectStage (QuarnScreenState* screen, const QuarnRenderState* state, int stage, int time);
