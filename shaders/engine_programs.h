// The engine's programs: the caches of the surfaces' programs and the fixed programs.
#pragma once

#include <cstdint>

#include "shaders/program_cache.h"

// The surfaces' programs by the keys of their features, and the fixed programs made at OpenGL
// initialisation. Zero-filled until InitPrograms.
struct QuarnPrograms {
    QuarnShaderHashTable vertexProgramCache;    // vertex programs by surface features
    QuarnShaderHashTable fragmentProgramCache;  // fragment programs by surface features
    uint32_t skinnedDepthProgram;         // shadow depth vertex programs, skinned and rigid
    uint32_t rigidDepthProgram;
    uint32_t depthPackingProgram;         // the shadow pass's fragment program: depth packed into RGBA
    uint32_t skinnedColourProgram;        // skinned position, vertex colour
};

// Empty caches and the fixed programs built, in the current context. A program the driver refuses
// is the program builder's failure (CheckProgramBuilder).
void InitPrograms (QuarnPrograms* programs);

// Deletes every program the caches hold and empties them; the fixed programs stay. Needs the
// context current.
void ReleaseCachedPrograms (QuarnPrograms* programs);
