// Scene effects: full-screen passes that a scene's null items stand for, run at two points of the frame.
#pragma once

struct QuarnRenderBuffer;

constexpr int kEffectStageBeforeScene = 1;   // before the scene set-up
constexpr int kEffectStageAfterClips = 3;    // after the overlay clips

// Runs, in entry order, every effect of the current scene whose stage is the given one.
void RunEffectStage (QuarnRenderBuffer* state, int stage, int time);
