// Release points: kept in time order, built from the timeline when the script places them, run
// once by the frame driver.
#include "core/release.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdlib>
#include <initializer_list>

#include "assets/scene.h"
#include "base/gl_extensions.h"
#include "base/report.h"
#include "base/status.h"
#include "core/render_buffer.h"
#include "core/timeline.h"
#include "render/object_prepare.h"
#include "render/textures.h"
#include "shaders/engine_programs.h"
#include "shaders/program_cache.h"

namespace {

// Passed with both placement mistakes a script can make: a point later than the last timeline
// entry, and a point earlier than the one placed before it. Running out of memory passes 1
// instead.
constexpr int kReleaseOrderExitCode = 102;

// One flag for each texture and mesh slot, used in two steps by BuildReleasePoint: first a flag
// means "still needed", then also "already listed by this point". Both mean the same to the second
// step: leave it alone.
struct Flags {
    bool textures[kMaxTextures];
    bool meshes[kMaxObjectData];
};

// The first entry whose time is at least t; null (with the message) past the timeline's end.
const TimelineEntry* FirstAtOrAfter (const QuarnSchedule* schedule, int t, int pointTime, QuarnError* error)
{
    const TimelineEntry* entry = schedule->timelineFirst;
    // The entries are in time order, so the first one that is not earlier than t ends the search.
    // With entries at 0, 1000 and 2000, t = 1000 gives the entry at 1000 and t = 1001 the one at
    // 2000.
    while (entry != nullptr && entry->time < t)
        entry = entry->next;
    if (entry == nullptr)
        Failf (error, kReleaseOrderExitCode, "garbage_collection at %d ms lies beyond the end of the timeline (%d ms)",
               pointTime, schedule->timelineLast->time);
    return entry;
}

// A point owns its two index lists. Either may still be null when building failed half-way, which
// free accepts. The textures and meshes the lists name are not touched.
void FreePoint (ReleasePoint* point)
{
    std::free (point->textures);
    std::free (point->meshes);
    std::free (point);
}

// Calls visit (texture index) for every texture the object's surfaces use.
template <typename Visit>
void ForEachTexture (const QuarnMeshTable* meshes, const QuarnObject& object, Visit visit)
{
    const QuarnObjectData* data = ObjectDataOf (meshes, object);
    // The object and its mesh each carry a surface count, and the loop stops at the smaller. An
    // object without prepared data gives no visits at all.
    for (int s = 0; data != nullptr && data->surfaces != nullptr && s < object.surfaceCount && s < data->surfaceCount; ++s) {
        const QuarnSurfaceData* surface = &data->surfaces[s];
        for (int l = 0; l < surface->layerCount && l < kMaxLayers; ++l)
            if (surface->layerImage[l] >= 0 && surface->layerImage[l] < kMaxTextures)
                visit (surface->layerImage[l]);
    }
}

// True when dataIndex can be used as an index into the mesh table and into Flags::meshes. Callers
// test this before they index either one.
bool UsableMesh (const QuarnObject& object)
{
    return object.isNull == 0 && object.dataIndex >= 0 && object.dataIndex < kMaxObjectData;
}

// A mesh counts as released once no surface holds a vertex or index buffer, 0 being no buffer. A
// mesh without surfaces, or one whose buffers were never made, counts as released too.
bool MeshReleased (const QuarnObjectData& mesh)
{
    for (int s = 0; s < mesh.surfaceCount; ++s)
        if (mesh.surfaces[s].vertexBuffer != 0 || mesh.surfaces[s].indexBuffer != 0)
            return false;
    return true;
}

// True when an object whose mesh is still in the driver draws with this program.
bool ProgramStillUsed (QuarnRenderBuffer* state, uint32_t program)
{
    for (int i = 0; i < state->slots.sceneCount; ++i) {
        const QuarnScene& scene = state->slots.scenes[i];
        for (int o = 0; o < scene.objectCount; ++o) {
            const QuarnObject& object = scene.objects[o];
            if (!UsableMesh (object) || MeshReleased (state->meshes.objectData[object.dataIndex]))
                continue;
            for (int s = 0; s < object.surfaceCount; ++s)
                if (object.surfaces[s].vertexProgram == program || object.surfaces[s].fragmentProgram == program)
                    return true;
        }
    }
    return false;
}

// Deletes a program no surviving mesh draws with: every surface entry and both caches forget it,
// so it is deleted once and a later load compiles it again.
void DeleteProgram (QuarnRenderBuffer* state, uint32_t program)
{
    glExt.glDeleteProgramsARB (1, &program);
    for (int i = 0; i < state->slots.sceneCount; ++i) {
        QuarnScene& scene = state->slots.scenes[i];
        for (int o = 0; o < scene.objectCount; ++o)
            for (int s = 0; s < scene.objects[o].surfaceCount; ++s)
                for (uint32_t* used : {&scene.objects[o].surfaces[s].vertexProgram, &scene.objects[o].surfaces[s].fragmentProgram})
                    if (*used == program)
                        *used = 0;
    }
    for (QuarnShaderHashTable* cache : {&state->programs.vertexProgramCache, &state->programs.fragmentProgramCache})
        for (QuarnShaderHashEntry& entry : cache->entries)
            if (entry.program == program)
                entry.program = 0;
}

}  // namespace

// Points are added at the end of the list, in time order. A second point at the same time succeeds
// without adding anything: the first one stands. On failure the list is left as it was.
bool AddReleasePoint (QuarnRenderBuffer* state, int time, QuarnError* error)
{
    QuarnSchedule* schedule = &state->schedule;
    ReleasePoint* last = schedule->releaseLast;
    if (last != nullptr) {
        if (last->time > time)
            return Failf (error, kReleaseOrderExitCode,
                          "garbage_collection at %d ms comes after one at %d ms: release points must be in time order",
                          time, last->time);
        if (last->time == time)
            return true;
    }
    // The zeroed memory matters: BuildReleasePoint frees the lists a point already has, and here
    // they must be null.
    ReleasePoint* point = static_cast<ReleasePoint*> (std::calloc (1, sizeof (ReleasePoint)));
    if (point == nullptr)
        return Failf (error, 1, "out of memory while placing a release point");
    point->time = time;
    // Set before building, because BuildReleasePoint takes the start of its span from the previous
    // point. The list itself is linked to the new point only after the build has succeeded.
    point->prev = last;
    if (!BuildReleasePoint (state, point, error)) {
        FreePoint (point);
        return false;
    }
    if (last != nullptr)
        last->next = point;
    else
        schedule->releaseFirst = point;
    schedule->releaseLast = point;
    return true;
}

void FreeReleasePoints (QuarnSchedule* schedule)
{
    for (ReleasePoint* p = schedule->releaseFirst; p != nullptr;) {
        // Read before the point is freed, as the link goes with it.
        ReleasePoint* next = p->next;
        FreePoint (p);
        p = next;
    }
    // Both ends are cleared, so the next AddReleasePoint starts a new list instead of linking to a
    // freed point.
    schedule->releaseFirst = nullptr;
    schedule->releaseLast = nullptr;
}

// Fills the point's lists from the timeline as it is now; nothing is deleted until
// RunReleasePoint. It can be called again on the same point: the old lists are freed and the point
// counts as not yet run. On failure the lists may be null or incomplete.
bool BuildReleasePoint (QuarnRenderBuffer* state, ReleasePoint* point, QuarnError* error)
{
    QuarnSchedule* schedule = &state->schedule;
    const int t = point->time;
    const int previous = point->prev != nullptr ? point->prev->time : 0;
    std::free (point->textures);
    std::free (point->meshes);
    // The extra element keeps the size above zero: calloc may return null for an empty request,
    // and an empty table would then be taken for a lack of memory.
    point->textures = static_cast<int32_t*> (std::calloc (size_t (state->textures.imageCount) + 1, sizeof (int32_t)));
    point->meshes = static_cast<int32_t*> (std::calloc (size_t (state->meshes.objectDataCount) + 1, sizeof (int32_t)));
    point->textureCount = 0;
    point->meshCount = 0;
    point->done = 0;
    if (point->textures == nullptr || point->meshes == nullptr)
        return Failf (error, 1, "out of memory while building a release point");

    Flags flags {};

    // What is still needed: everything the entry in effect at t and every later entry shows.
    const TimelineEntry* needed = FirstAtOrAfter (schedule, t, t, error);
    if (needed == nullptr)
        return false;
    // One step back reaches the entry that is showing at t. With entries at 0, 1000, 2000 and 3000
    // and t = 2500, the search finds 3000 and the step gives 2000, so the scenes at 2000 and 3000
    // are kept.
    if (needed->prev != nullptr)
        needed = needed->prev;
    for (const TimelineEntry* e = needed; e != nullptr; e = e->next) {
        if (e->scene == nullptr)
            continue;
        for (int o = 0; o < e->scene->objectCount; ++o) {
            const QuarnObject& object = e->scene->objects[o];
            if (!UsableMesh (object) || flags.meshes[object.dataIndex])
                continue;
            ForEachTexture (&state->meshes, object, [&flags] (int texture) { flags.textures[texture] = true; });
            flags.meshes[object.dataIndex] = true;
        }
    }

    // What goes: what the entries that started at or after the previous point and ended before
    // this one used, unless it is flagged as needed.
    const TimelineEntry* first = FirstAtOrAfter (schedule, previous, t, error);
    if (first == nullptr)
        return false;
    // An entry ends where the next one starts. In the same example, with no earlier point, the
    // entries at 0 and 1000 end before 2500 and are gone through; the one at 2000 ends at 3000 and
    // stops the loop.
    for (const TimelineEntry* e = first; e->next != nullptr && e->next->time < t; e = e->next) {
        if (e->scene == nullptr)
            continue;
        for (int o = 0; o < e->scene->objectCount; ++o) {
            const QuarnObject& object = e->scene->objects[o];
            if (!UsableMesh (object) || flags.meshes[object.dataIndex])
                continue;
            ForEachTexture (&state->meshes, object, [&flags, point, state] (int texture) {
                // A mesh can go while its texture stays, when a mesh still needed uses the same
                // texture. Setting the flag after listing keeps a texture shared by two released
                // meshes from being listed twice.
                if (!flags.textures[texture] && point->textureCount < state->textures.imageCount) {
                    point->textures[point->textureCount++] = texture;
                    flags.textures[texture] = true;
                }
            });
            if (point->meshCount < state->meshes.objectDataCount)
                point->meshes[point->meshCount++] = object.dataIndex;
            flags.meshes[object.dataIndex] = true;
        }
    }
    return true;
}

// Only warns: the points keep their lists. It needs a timeline with at least one entry, and gives
// at most one warning for each mesh of a point.
void CheckReleasePoints (const QuarnRenderBuffer* state, const char* script)
{
    // A point decides what it deletes from the timeline as it stood when its command was read: a
    // play command further down the script can still show what it deletes.
    const QuarnSchedule* schedule = &state->schedule;
    for (const ReleasePoint* p = schedule->releaseFirst; p != nullptr; p = p->next)
        for (int i = 0; i < p->meshCount; ++i) {
            const int mesh = p->meshes[i];
            // The last entry is not examined, since an entry's end is read from the one after it.
            // Entries that end at or before the point are passed over, as they no longer show
            // anything when it runs.
            for (const TimelineEntry* e = schedule->timelineFirst; e->next != nullptr; e = e->next) {
                if (e->scene == nullptr || e->next->time <= p->time)
                    continue;
                bool shows = false;
                for (int o = 0; o < e->scene->objectCount && !shows; ++o)
                    shows = UsableMesh (e->scene->objects[o]) && e->scene->objects[o].dataIndex == mesh;
                if (!shows)
                    continue;
                // The time reported is the later of the entry's start and the point. For a point
                // at 2500, an entry running from 2000 to 3000 gives 2500, and one starting at 4000
                // gives 4000.
                Warning ("%s: garbage_collection at %d ms releases %s, which scene %s still shows after %d ms; "
                         "place the command after the play commands it concerns",
                         script, p->time, state->meshes.objectData[mesh].fileName, e->scene->name, e->time > p->time ? e->time : p->time);
                break;
            }
        }
}

// The order matters: the buffers go before the programs, because ProgramStillUsed tells surviving
// meshes by the buffers they still hold. Done the other way round, the meshes being released would
// keep their own programs alive.
void RunReleasePoint (QuarnRenderBuffer* state, ReleasePoint* point)
{
    for (int i = 0; i < point->textureCount; ++i) {
        QuarnSimpleImage& image = state->textures.images[point->textures[i]];
        if (image.textures == nullptr)
            continue;
        // The array starts at the image's first frame, not at frame 0: an image with frames 5 up
        // to 8 has its names at 0, 1 and 2.
        for (int f = 0; f < image.endFrame - image.firstFrame; ++f)
            if (image.textures[f] != 0) {
                glDeleteTextures (1, &image.textures[f]);
                // The zero marks the frame as having no texture, so a name the driver may hand out
                // again is not deleted later through this image.
                image.textures[f] = 0;
            }
    }

    for (int i = 0; i < point->meshCount; ++i) {
        QuarnObjectData& mesh = state->meshes.objectData[point->meshes[i]];
        for (int s = 0; s < mesh.surfaceCount; ++s) {
            QuarnSurfaceData& surface = mesh.surfaces[s];
            for (uint32_t* buffer : {&surface.vertexBuffer, &surface.indexBuffer, &surface.lineBuffer})
                if (*buffer != 0) {
                    glExt.glDeleteBuffersARB (1, buffer);
                    *buffer = 0;
                }
        }
    }

    // Programs are shared through the caches: one still drawn by a surviving mesh stays.
    for (int i = 0; i < point->meshCount; ++i)
        for (int sc = 0; sc < state->slots.sceneCount; ++sc) {
            QuarnScene& scene = state->slots.scenes[sc];
            for (int o = 0; o < scene.objectCount; ++o) {
                QuarnObject& object = scene.objects[o];
                if (object.dataIndex != point->meshes[i] || object.isNull != 0)
                    continue;
                for (int s = 0; s < object.surfaceCount; ++s)
                    for (uint32_t* program : {&object.surfaces[s].vertexProgram, &object.surfaces[s].fragmentProgram})
                        if (*program != 0) {
                            // DeleteProgram clears the name in every surface that holds it, so
                            // later turns of these loops find 0 and do not delete it again. When a
                            // surviving mesh still needs the program, only this object's own
                            // reference is dropped.
                            if (!ProgramStillUsed (state, *program))
                                DeleteProgram (state, *program);
                            *program = 0;
                        }
            }
        }
    // Deleting a bound program leaves its target bound to program 0, so both modes are turned off;
    // the passes that follow must enable what they draw with.
    glDisable (GL_VERTEX_PROGRAM_ARB);
    glDisable (GL_FRAGMENT_PROGRAM_ARB);
}

// Playing forward runs each point passed since the last frame, in time order, even when one step
// jumps over several. Going back behind a point that has run needs a reload, as its lists cannot
// bring anything back.
void BringLoadedSetTo (QuarnRenderBuffer* state, int t)
{
    QuarnSchedule& schedule = state->schedule;
    bool released = false;
    // A point has its effect only for times after its own, so equality counts as going back: with
    // a point at 2500 already run, t = 2500 asks for a reload and t = 2501 does not.
    for (const ReleasePoint* p = schedule.releaseFirst; p != nullptr; p = p->next)
        released = released || (p->done != 0 && p->time >= t);
    if (released && state->shellCalls.reloadDemo != nullptr)
        state->shellCalls.reloadDemo (state, t);
    // The list is read from its start again here, after the reload call, and no pointer into it is
    // held across that call.
    for (ReleasePoint* p = schedule.releaseFirst; p != nullptr && p->time < t; p = p->next)
        if (p->done == 0) {
            p->done = 1;
            RunReleasePoint (state, p);
        }
}

// Empties the engine for another load and ends with a newly initialised timeline, whose result it
// returns. It deletes driver objects, so the context must be current.
bool ReleaseLoadedScenes (QuarnRenderBuffer* state, QuarnError* error)
{
    // Runs before InitSceneSlots, while the slots still give the scene count and the effects'
    // program names.
    for (int i = 0; i < state->slots.sceneCount; ++i) {
        QuarnScene& scene = state->slots.scenes[i];
        for (int e = 0; e < scene.effectCount; ++e)
            for (uint32_t* program : {&scene.effects[e].firstPassProgram, &scene.effects[e].secondPassProgram})
                if (*program != 0) {
                    glExt.glDeleteProgramsARB (1, program);
                    *program = 0;
                }
        ReleaseScene (state, &scene);
    }
    InitSceneSlots (&state->slots);
    FreeTimeline (&state->schedule);
    ReleaseMeshTable (&state->meshes);
    ReleaseTextureTable (&state->textures);
    // A program a release point deleted is no longer in its cache.
    ReleaseCachedPrograms (&state->programs);
    // The frame driver leaves these pointing at the scene and camera it last drew, which have just
    // been released.
    state->slots.currentScene = nullptr;
    state->slots.currentCamera = nullptr;
    // The next map is drawn whole, from the new buffers.
    state->shadowMapInputs = 0;
    return TimelineInit (&state->schedule, error);
}
