// Gathering a scene object surface's program features from the scene, object and surface records.
#pragma once

#include "shaders/program_features.h"

struct QuarnObjectData;
struct QuarnScene;

// What the programs of surface surfaceIndex of object objectIndex are written from: the scene's
// fog, shadow map and lights (their final count and types), the object's skinning, the surface's
// layers and levels, and the fragment dialect (NV when nvFragment). An object that is not prepared,
// or records past the programs' limits, fail the program builder (FailProgram) and give no features.
// data is the object's prepared object (its mesh table entry), nullptr when it has none.
QuarnProgramFeatures GatherProgramFeatures (const QuarnScene* scene, const QuarnObjectData* data, int objectIndex,
                                            int surfaceIndex, bool nvFragment);
