// Scene effects: full-screen passes that a scene's null items stand for, run at two points of the frame.
#include "effects/scene_effects.h"

// Scenes carry no effect entries until the effect loader turns their null items into entries, so
// no stage has anything to run yet.
void RunEffectStage (QuarnRenderBuffer* state, int stage, int time)
{
    (void) state;
    (void) stage;
    (void) time;
}
