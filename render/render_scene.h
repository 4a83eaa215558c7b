// The frame renderer: one scene through the current camera at a scene-local time.
#pragma once

struct QuarnRenderBuffer;

// Draws state->currentScene through state->currentCamera at the scene-local time in ms.
void RenderScene (QuarnRenderBuffer* state, int localTime);
