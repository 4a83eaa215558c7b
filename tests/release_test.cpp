// Release points: what each point lists for deletion, from the timeline as the script built it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "assets/scene.h"
#include "core/release.h"
#include "core/render_buffer.h"
#include "core/timeline.h"
#include "tests/must_succeed.h"
#include "tests/engine_record.h"

namespace {

// Two scenes: A shows mesh 0 (texture 0 and the shared texture 2), B shows mesh 1 (texture 1
// and texture 2). A plays 0-10 s, B 10-20 s, A again 30-40 s unless a case leaves it out.
struct World {
    // The engine record keeps plain pointers into these arrays, so a World has to outlive every
    // use of the record that Prepare filled from it.
    QuarnScene scenes[2] {};
    QuarnObject objects[2] {};
    QuarnSurfaceData surfaces[2] {};
    QuarnSurfaceEntry entries[2] {};
};

// Builds the timeline by hand, with no archive or script: object i points at mesh i, whose single
// surface draws with image i and image 2.
QuarnRenderBuffer* Prepare (World& world, bool replayA)
{
    QuarnRenderBuffer* state = TestEngineRecord ();
    // This has to come before the assignment below, which overwrites the list pointers and would
    // leave the old nodes unreachable.
    FreeTimeline (&state->schedule);  // the previous case's entries and points
    *state = QuarnRenderBuffer {};
    InitSettings (&state->settings, &state->geometry, &state->schedule);
    state->slots.sceneCount = 2;
    state->slots.scenes = world.scenes;
    state->textures.imageCount = 3;
    state->meshes.objectDataCount = 2;
    for (int i = 0; i < 2; ++i) {
        world.surfaces[i].layerCount = 2;
        // Layer 0 is the scene's own picture and layer 1 the common one: A uses images 0 and 2, B
        // uses 1 and 2.
        world.surfaces[i].layerImage[0] = i;
        world.surfaces[i].layerImage[1] = 2;
        state->meshes.objectData[i].surfaces = &world.surfaces[i];
        state->meshes.objectData[i].surfaceCount = 1;
        world.objects[i].dataIndex = i;
        world.objects[i].surfaceCount = 1;
        world.objects[i].surfaces = &world.entries[i];
        world.scenes[i].objects = &world.objects[i];
        world.scenes[i].objectCount = 1;
    }
    TimelineInit (&state->schedule, MustSucceed ());
    // The three numbers are the start on the timeline, then the scene time from and to, in
    // milliseconds: B starts at 10000 and runs its own 0 to 10000.
    TimelinePlay (&state->schedule, 0, 0, 10000, &world.scenes[0], nullptr, MustSucceed ());
    TimelinePlay (&state->schedule, 10000, 0, 10000, &world.scenes[1], nullptr, MustSucceed ());
    if (replayA)
        TimelinePlay (&state->schedule, 30000, 0, 10000, &world.scenes[0], nullptr, MustSucceed ());
    return state;
}

// Sorted, so that a case does not depend on the order in which a point lists its items. A count of
// 0 gives an empty vector.
std::vector<int> Listed (const int32_t* items, int count)
{
    std::vector<int> out (items, items + count);
    std::sort (out.begin (), out.end ());
    return out;
}

TEST (ReleasePointTest, APointDeletesWhatNoLaterEntryNeeds)
{
    struct Case {
        const char* what;
        bool replayA;
        std::vector<int> times;
        std::vector<int> textures;  // of the last point
        std::vector<int> meshes;
    };
    // With points at 15000 and 25000, B began at 10000, before the first point, and was still
    // playing there, so the second point lists nothing. With 5000 and 25000, B began between the
    // two, so the second lists mesh 1 and textures 1 and 2; the shared texture goes too, as
    // nothing later draws with it.
    const Case cases[] = {
        {"at time 0 nothing goes", false, {0}, {}, {}},
        {"A is gone after 10 s, the shared texture stays", false, {15000}, {0}, {0}},
        {"a scene shown again keeps everything", true, {15000}, {}, {}},
        {"an entry that began before the previous point is left to neither", false, {15000, 25000}, {}, {}},
        {"after both scenes: B, begun since the previous point", false, {5000, 25000}, {1, 2}, {1}},
    };
    for (const Case& c : cases) {
        World world;
        QuarnRenderBuffer* state = Prepare (world, c.replayA);
        for (int t : c.times)
            AddReleasePoint (state, t, MustSucceed ());
        // Only the point added last is compared; an earlier one in times just moves where the last
        // one starts looking.
        const ReleasePoint* last = state->schedule.releaseLast;
        EXPECT_EQ (Listed (last->textures, last->textureCount), c.textures) << c.what;
        EXPECT_EQ (Listed (last->meshes, last->meshCount), c.meshes) << c.what;
    }
}

// A point's lists are settled when it is added. At 25000 both scenes have ended, so both meshes
// are listed, and the later play of B does not take mesh 1 off again.
TEST (ReleasePointTest, APointSeesOnlyTheSegmentsPlayedBeforeIt)
{
    World world;
    QuarnRenderBuffer* state = Prepare (world, false);
    AddReleasePoint (state, 25000, MustSucceed ());
    TimelinePlay (&state->schedule, 30000, 0, 1000, &world.scenes[1], nullptr, MustSucceed ());  // too late for the point
    EXPECT_EQ (Listed (state->schedule.releaseLast->meshes, state->schedule.releaseLast->meshCount),
               (std::vector<int> {0, 1}));
}

TEST (ReleasePointTest, APointPlacedBeforeThePlaysItConcernsIsReported)
{
    World world;
    QuarnRenderBuffer* state = Prepare (world, false);
    // The warning names the scene and the mesh file, which Prepare leaves empty.
    std::strcpy (world.scenes[0].name, "A");
    std::strcpy (state->meshes.objectData[0].fileName, "Demo/Obj/a.lwo");
    AddReleasePoint (state, 15000, MustSucceed ());                                    // A's mesh goes at 15 s
    TimelinePlay (&state->schedule, 30000, 0, 1000, &world.scenes[0], nullptr, MustSucceed ());  // but A is shown again
    testing::internal::CaptureStderr ();
    CheckReleasePoints (state, "Demo/Skrypt.txt");
    const std::string out = testing::internal::GetCapturedStderr ();
    EXPECT_NE (out.find ("Demo/Skrypt.txt: garbage_collection at 15000 ms releases Demo/Obj/a.lwo, which scene A still "
                         "shows after 30000 ms"),
               std::string::npos)
        << out;
}

}  // namespace
