// Fragment programs: per-surface text in the ARB dialect or the NV dialect.
#pragma once

#include <cstdint>
#include <string>

#include "shaders/program_features.h"

struct QuarnObjectData;
struct QuarnScene;

// Appends a surface's fragment program between header and "END", from its fragment signature, in
// the dialect the features name. Layer j is sampled from unit j with coordinate j; light i's vector
// comes from coordinate (layer count + i); the packed shadow map sits on unit (layer count).
void AppendFragmentProgramBody (const QuarnProgramFeatures& features);

// The whole text of the surface's fragment program, header to "END\n", without compiling it.
std::string FragmentProgramText (const QuarnProgramFeatures& features);

// Compiles the surface's fragment program and returns its name. Content the programs cannot take
// (RequireProgramFeatures) and a rejection by the driver end the process with a message.
uint32_t BuildFragmentProgram (const QuarnProgramFeatures& features);

// Builds the fragment program of the scene's object surface, in the NV dialect when nvFragment,
// and stores it in the surface entry.
void GenerateFragmentProgram (QuarnScene* scene, const QuarnObjectData* data, int objectIndex, int surfaceIndex,
                            bool nvFragment);

// The program target of the features' dialect.
uint32_t FragmentProgramTarget (const QuarnProgramFeatures& features);
