// Program selection at scene load: every surface of every object gets its vertex and fragment
// programs through the two program caches.
#pragma once

struct QuarnRenderState;
struct QuarnScene;
struct QuarnError;

// Fills vertexProgram and fragmentProgram of every surface entry of the scene's objects, building
// each distinct program once per run. Uses the scene's final light count and types. A surface
// the programs cannot take, or a program the driver rejects, fails with the program's message.
bool SelectScenePrograms (QuarnRenderState* state, QuarnScene* scene, QuarnError* error);
