// The frame driver: the frame for a demo time, and one scene's passes.
#pragma once

struct QuarnRenderBuffer;

// Draws state->currentScene through state->currentCamera at the scene-local time in ms: the item
// transforms, the shadow map, the first effect stage, the scene set-up, the objects, the glow, the
// overlay clips (at the demo's clock) and the last effect stage.
void RenderScene (QuarnRenderBuffer* state, int localTime);
