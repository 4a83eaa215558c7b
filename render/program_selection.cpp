// Program selection at scene load: every surface of every object gets its vertex and fragment
// programs through the two program caches.
#include "render/program_selection.h"

#include "assets/scene.h"
#include "base/gl_extensions.h"
#include "platform/platform.h"
#include "render/render_state.h"
#include "shaders/fragment_program.h"
#include "shaders/program_builder.h"
#include "shaders/program_cache.h"
#include "shaders/surface_features.h"
#include "shaders/vertex_program.h"

// Walks the scene surface by surface, gathers the features of each and turns them into a key and a
// signature for either program kind. A cache hit copies the program into the surface entry; a miss
// generates one and caches it for later surfaces. The first builder error ends the walk with
// false, leaving entries already filled as they are.
bool SelectScenePrograms (QuarnRenderState* state, QuarnScene* scene, QuarnError* error)
{
    const double started = PlatformTimerMs ();
    const bool nvFragment = UseNVFragmentPrograms (state->capabilities);
    for (int i = 0; i < scene->objectCount; ++i) {
        QuarnObject& object = scene->objects[i];
        // Null for an item without a table entry; only the surface loop uses it, so an item with
        // no surfaces passes it nowhere.
        const QuarnObjectData* data = ObjectDataOf (&state->meshes, object);
        for (int s = 0; s < object.surfaceCount; ++s) {
            QuarnSurfaceEntry& entry = object.surfaces[s];
            const QuarnProgramFeatures f = GatherProgramFeatures (scene, data, i, s, nvFragment);
            // Checked before the lookups, so features that raised an error never reach a cache.
            if (!CheckProgramBuilder (error))
                return false;

            const uint32_t vertexKey = VertexProgramKey (f);
            const QuarnProgramFeatures vertexSignature = VertexProgramSignature (f);
            const int vertex = FindProgram (&state->programs.vertexProgramCache, vertexKey, vertexSignature);
            // Index 0 is a hit too; only a negative result means a miss.
            if (vertex >= 0) {
                entry.vertexProgram = state->programs.vertexProgramCache.entries[vertex].program;
            } else {
                GenerateVertexProgram (scene, data, i, s, nvFragment);
                if (!CheckProgramBuilder (error))
                    return false;
                // The generator gets scene, i and s and leaves its program in this entry, so the
                // entry is read only now, after the check has kept a failed program out of the
                // cache.
                AddProgram (&state->programs.vertexProgramCache, vertexKey, vertexSignature, entry.vertexProgram);
            }

            const uint32_t fragmentKey = FragmentProgramKey (f);
            const QuarnProgramFeatures fragmentSignature = FragmentProgramSignature (f);
            const int fragment = FindProgram (&state->programs.fragmentProgramCache, fragmentKey, fragmentSignature);
            // Looked up apart from the vertex program: a surface may share one and still need the
            // other built.
            if (fragment >= 0) {
                entry.fragmentProgram = state->programs.fragmentProgramCache.entries[fragment].program;
            } else {
                GenerateFragmentProgram (scene, data, i, s, nvFragment);
                if (!CheckProgramBuilder (error))
                    return false;
                AddProgram (&state->programs.fragmentProgramCache, fragmentKey, fragmentSignature, entry.fragmentProgram);
            }
        }
    }
    // Adds up over successive loads; a failed load returns earlier and adds nothing.
    state->loadTimes.programs += PlatformTimerMs () - started;
    return true;
}
