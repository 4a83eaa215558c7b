// Vertex programs: the per-surface generator and the fixed depth and skinned colour programs.
#pragma once

#include <cstdint>
#include <string>

#include "shaders/program_features.h"

struct QuarnRenderBuffer;

constexpr int kMaxSkinBones = 50;         // bone matrices in program.local: four rows per bone

// Appends a surface's vertex program between header and "END", from its vertex signature.
// Texture coordinate j carries layer j; lit lights (distant and point) follow the layers.
void AppendVertexProgramBody (const QuarnProgramFeatures& features);

// The whole text of the surface's vertex program, header to "END\n", without compiling it.
std::string VertexProgramText (const QuarnProgramFeatures& features);

// Compiles the surface's vertex program and returns its name; a rejection ends the process.
uint32_t BuildVertexProgram (const QuarnProgramFeatures& features);

// The fixed programs made once at OpenGL initialisation, stored in the engine record.
void BuildDepthPrograms (QuarnRenderBuffer* state);          // skinned, then rigid depth vertex program
void BuildDepthPackingProgram (QuarnRenderBuffer* state);    // depth packed into an RGBA colour
void BuildSkinnedColourProgram (QuarnRenderBuffer* state);   // skinned position, vertex colour
