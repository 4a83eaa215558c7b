// Vertex programs: the per-surface generator and the fixed depth and skinned colour programs.
#pragma once

#include <cstdint>
#include <string>

#include "shaders/program_features.h"
#include "shaders/program_slots.h"

struct QuarnObjectData;
struct QuarnScene;

// Appends a surface's vertex program between header and "END", from its vertex signature.
// Texture coordinate j carries layer j; lit lights (distant and point) follow the layers.
void AppendVertexProgramBody (const QuarnProgramFeatures& features);

// The whole text of the surface's vertex program, header to "END\n", without compiling it.
std::string VertexProgramText (const QuarnProgramFeatures& features);

// Compiles the surface's vertex program and returns its name. Content the programs cannot take
// (RequireProgramFeatures) and a rejection by the driver end the process with a message.
uint32_t BuildVertexProgram (const QuarnProgramFeatures& features);

// Builds the vertex program of the scene's object surface and stores it in the surface entry.
void GenerateVertexProgram (QuarnScene* scene, const QuarnObjectData* data, int objectIndex, int surfaceIndex,
                            bool nvFragment);

// The fixed programs made once at OpenGL initialisation; each stores its program name through the pointer.
void BuildDepthPrograms (uint32_t* skinnedDepth, uint32_t* rigidDepth);  // skinned, then rigid depth vertex program
void BuildDepthPackingProgram (uint32_t* program);    // depth packed into an RGBA colour
void BuildSkinnedColourProgram (uint32_t* program);   // skinned position, vertex colour
