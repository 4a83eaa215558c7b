// The engine's programs made at OpenGL initialisation, and the caches emptied for a load again.
#include "shaders/engine_programs.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <initializer_list>

#include "base/gl_extensions.h"
#include "shaders/vertex_program.h"

// Sets up the engine's programs with two empty caches and four fixed programs; a later release
// deletes only what the caches hold.
void InitPrograms (QuarnPrograms* programs)
{
    // Clearing deletes no GL program, so before a repeat call ReleaseCachedPrograms must run or
    // the cached names are lost.
    programs->vertexProgramCache = {};
    programs->fragmentProgramCache = {};
    BuildDepthPrograms (&programs->skinnedDepthProgram, &programs->rigidDepthProgram);
    BuildDepthPackingProgram (&programs->depthPackingProgram);
    BuildSkinnedColourProgram (&programs->skinnedColourProgram);
}

void ReleaseCachedPrograms (QuarnPrograms* programs)
{
    for (QuarnShaderHashTable* cache : {&programs->vertexProgramCache, &programs->fragmentProgramCache}) {
        // Program 0 marks an entry with nothing to delete; resetting the table afterwards keeps
        // deleted names from being found again.
        for (QuarnShaderHashEntry& entry : cache->entries)
            if (entry.program != 0)
                glExt.glDeleteProgramsARB (1, &entry.program);
        *cache = {};
    }
}
