// Program selection at scene load: every surface of every object gets its vertex and fragment
// programs through the two program caches.
#pragma once

struct QuarnRenderState;
struct QuarnScene;

// Fills vertexProgram and fragmentProgram of every surface entry of the scene's objects, building
// each distinct program once per run. Uses the scene's final light count and types.
void SelectScenePrograms (QuarnRenderState* state, QuarnScene* scene);
