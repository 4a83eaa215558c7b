// The frame driver: the frame for a demo time, and one scene's passes.
#pragma once

#include <cstdint>

struct QuarnRenderBuffer;

// Draws state->slots.currentScene through state->slots.currentCamera at the scene-local time in ms: the item
// transforms, the shadow map, the first effect stage, the scene set-up, the objects, the glow, the
// overlay clips (at the demo's clock) and the last effect stage.
void RenderScene (QuarnRenderBuffer* state, int localTime);

// Draws the first frame of every scene and camera the timeline shows, and the first frame of
// every clip over the scene under it, all passes into the real targets of the current context,
// shown nowhere: the driver builds its state variants now, during the load, instead of stalling
// the first frame of a scene or a clip during playback. Only a small corner of each target is
// filled (a scissor in the main and the shadow map's context): the variants are the same, the
// rasterising a fraction. Then the main context's pool of batches in flight in the driver is
// filled, so that the driver's one wait for all queued work comes now. The engine's state is as
// it was afterwards (no scene current, the scenes' clocks back, the scissors as they were, the
// shadow map due to be drawn whole), so the frames that follow are the same as without it. Each
// frame drawn is a loading step. Needs the main context current with the picture viewport set.
void WarmUpScenes (QuarnRenderBuffer* state);

// The warm-up's frames of the scene in slot `scene` alone (its views and the clips over them), as
// WarmUpScenes draws them, without filling the pool: the driver's cache of compiled code gets its
// variants, for a warm-up drawn by several processes at once.
void WarmUpScene (QuarnRenderBuffer* state, int32_t scene);

// The scenes the timeline shows through a camera, in the order processes sharing a warm-up take
// them: the one with the most frames to draw first, then the one with the most surfaces (they build
// the most variants), equals in slot order.
// Writes the first `capacity` of them at most and returns how many it wrote. Every process that has loaded the
// same production finds the same order.
int32_t WarmUpOrder (QuarnRenderBuffer* state, int32_t* slots, int32_t capacity);
