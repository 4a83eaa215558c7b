// Program selection at scene load: every surface of every object gets its vertex and fragment
// programs through the two program caches.
#pragma once

#include "shaders/program_features.h"

struct QuarnRenderBuffer;
struct QuarnScene;
struct QuarnObject;

// What the surface's programs are written from: the scene's fog, shadow map and lights, the
// object's skinning, the surface's layers and levels, and the fragment dialect of the driver.
QuarnProgramFeatures SurfaceProgramFeatures (const QuarnRenderBuffer* state, const QuarnScene* scene,
                                             const QuarnObject& object, const QuarnSurfaceData& surface);

// Fills vertexProgram and fragmentProgram of every surface entry of the scene's objects, building
// each distinct program once per run. Uses the scene's final light count and types.
void SelectScenePrograms (QuarnRenderBuffer* state, QuarnScene* scene);
