// Release points on the driver: passing a point deletes the textures, buffers and programs that
// only earlier scenes used; what a later scene still draws with stays.
#include <gtest/gtest.h>

#include "core/release.h"
#include "core/timeline.h"
#include "shell/capabilities.h"
#include "shell/demo_load.h"
#include "tests/render_fixture.h"
#include "tests/must_succeed.h"

namespace {

// A square with two colour layers, pictures first and second.
std::vector<uint8_t> TwoLayerSquare (uint32_t first, uint32_t second)
{
    LwoObjectData object;
    AddSurface (object, "Paint", {1, 1, 1});
    object.surfaces[0].layers = {LwoLayer {.uvMap = "UV", .clip = first}, LwoLayer {.uvMap = "UV", .clip = second}};
    object.clips = {{"Demo/only.tga"}, {"Demo/shared.tga"}};
    AddSquare (object, {0, 0, 0}, 1, 2, false, 0, "UV");
    return WriteLwoObject (object);
}

std::string OneObjectScene (const std::string& object)
{
    SceneRecord record;
    SceneObjectRecord item;
    item.name = object;
    record.objects = {item};
    record.lights.resize (1);
    record.cameras.resize (1);
    return WriteScene (record);
}

TEST (ReleaseRunTest, APassedPointDeletesWhatOnlyEarlierScenesUsed)
{
    QuarnRenderBuffer* state = UseRenderTestState ();
    TestArchive archive;
    archive.Add ("Demo/only.tga", FlatImage (200, 0, 0));
    archive.Add ("Demo/shared.tga", FlatImage (0, 200, 0));
    archive.Add ("Demo/a.lwo", TwoLayerSquare (1, 2));  // its own picture and the shared one
    archive.Add ("Demo/b.lwo", TwoLayerSquare (2, 2));  // the shared picture only
    archive.AddText ("Demo/A.lws", OneObjectScene ("Demo/a.lwo"));
    archive.AddText ("Demo/B.lws", OneObjectScene ("Demo/b.lwo"));
    archive.Open ();
    LoadEngineSlots (state, {"Demo/A.lws", "Demo/B.lws"});
    QuarnScene* a = &state->slots.scenes[0];
    QuarnScene* b = &state->slots.scenes[1];

    QuarnSurfaceData& aSurface = *PreparedSurface (a->objects[0], 0);
    const QuarnSurfaceEntry bEntry = b->objects[0].surfaces[0];
    const uint32_t aBuffer = aSurface.vertexBuffer;
    const uint32_t onlyTexture = state->textures.images[aSurface.layerImage[0]].textures[0];
    const uint32_t sharedTexture = state->textures.images[aSurface.layerImage[1]].textures[0];
    ASSERT_NE (aBuffer, 0u);
    // Both surfaces have the same features, so the caches hand them the same programs.
    ASSERT_EQ (a->objects[0].surfaces[0].vertexProgram, bEntry.vertexProgram);

    state->schedule.loop = 0;
    TimelinePlay (&state->schedule, 0, 0, 10000, a, &a->cameras[0], MustSucceed ());
    TimelinePlay (&state->schedule, 10000, 0, 10000, b, &b->cameras[0], MustSucceed ());
    AddReleasePoint (state, 15000, MustSucceed ());
    ASSERT_EQ (state->schedule.releaseLast->meshCount, 1);
    RenderDemoFrame (16000, state);
    ASSERT_EQ (state->schedule.releaseLast->done, 1);

    EXPECT_EQ (aSurface.vertexBuffer, 0u);
    EXPECT_EQ (aSurface.indexBuffer, 0u);
    EXPECT_FALSE (glExt.glIsBufferARB (aBuffer));
    EXPECT_FALSE (glIsTexture (onlyTexture));
    EXPECT_TRUE (glIsTexture (sharedTexture)) << "B still draws with the shared picture";
    EXPECT_EQ (a->objects[0].surfaces[0].vertexProgram, 0u);
    EXPECT_EQ (b->objects[0].surfaces[0].vertexProgram, bEntry.vertexProgram) << "B keeps the shared programs";

    // B still draws; A, shown again, draws nothing and breaks nothing.
    const Frame frame = RenderTestFrame (b, 2000);
    EXPECT_GT (frame.At (kTestWidth / 2, kTestHeight / 2, 1), 100);
    RenderTestFrame (a, 2000);
}

// The record's scene slots, timeline and tables made by the script in the archive, and given back
// whole at the end, with the handler that loads them again.
struct ScriptedSlots {
    QuarnRenderBuffer* state;
    explicit ScriptedSlots (int slots) : state (UseRenderTestState ())
    {
        ReleaseLoadedScenes (state, MustSucceed ());
        ReleaseScenes (state);
        state->slots.sceneCount = slots;
        state->slots.scenes = static_cast<QuarnScene*> (std::calloc (size_t (slots), sizeof (QuarnScene)));
        InitSceneSlots (&state->slots);
        state->schedule.loop = 0;
        state->shellCalls.reloadDemo = [] (QuarnRenderBuffer* s, int) { ReloadDemo (s, MustSucceed ()); };
        ReadScriptMain ("Demo/Skrypt.txt", state, MustSucceed ());
    }
    ~ScriptedSlots ()
    {
        state->shellCalls.reloadDemo = nullptr;
        ReleaseLoadedScenes (state, MustSucceed ());
        ReleaseScenes (state);
    }
    // The frame at demo time t, as the shell draws it.
    std::vector<uint8_t> FrameAt (int t) const
    {
        RenderDemoFrame (t, state);
        std::vector<uint8_t> pixels (size_t (kTestWidth) * kTestHeight * 4);
        ReadFramePixels (0, 0, kTestWidth, kTestHeight, pixels.data ());
        return pixels;
    }
};

// The GL names a surface draws with.
struct SurfaceNames {
    uint32_t vertexBuffer, indexBuffer, texture;
};

SurfaceNames NamesOf (const QuarnRenderBuffer* state, const QuarnScene& scene)
{
    const QuarnSurfaceData& surface = *PreparedSurface (scene.objects[0], 0);
    return {surface.vertexBuffer, surface.indexBuffer, state->textures.images[surface.layerImage[0]].textures[0]};
}

TEST (ReleaseRunTest, AFrameBeforeAPointThatHasRunLoadsAgainWhatItDeleted)
{
    TestArchive archive;
    archive.Add ("Demo/only.tga", FlatImage (200, 0, 0));
    archive.Add ("Demo/shared.tga", FlatImage (255, 255, 255));  // A draws red, B white
    archive.Add ("Demo/a.lwo", TwoLayerSquare (1, 2));
    archive.Add ("Demo/b.lwo", TwoLayerSquare (2, 2));
    archive.AddText ("Demo/A.lws", OneObjectScene ("Demo/a.lwo"));
    archive.AddText ("Demo/B.lws", OneObjectScene ("Demo/b.lwo"));
    // The point is read before A's second play: it deletes A's mesh although A is shown again.
    archive.AddText ("Demo/Skrypt.txt",
                     "begin\n"
                     "load scene A Demo/A.lws\nload scene B Demo/B.lws\n"
                     "play scene A Camera at 0:00:000 from 0:00:000 to 0:10:000\n"
                     "play scene B Camera at 0:10:000 from 0:00:000 to 0:10:000\n"
                     "garbage_collection at 0:15:000\n"
                     "play scene A Camera at 0:30:000 from 0:00:000 to 0:10:000\n"
                     "end\n");
    archive.Open ();
    testing::internal::CaptureStderr ();
    ScriptedSlots slots (2);
    // The script's one warning: the point's place.
    const std::string warnings = testing::internal::GetCapturedStderr ();
    EXPECT_NE (warnings.find ("garbage_collection at 15000 ms releases Demo/a.lwo"), std::string::npos) << warnings;
    QuarnRenderBuffer* state = slots.state;
    const QuarnScene& a = state->slots.scenes[0];
    const uint32_t sharedTexture = NamesOf (state, state->slots.scenes[1]).texture;

    const std::vector<uint8_t> at5 = slots.FrameAt (5000);
    const SurfaceNames loaded = NamesOf (state, a);
    for (uint32_t name : {loaded.vertexBuffer, loaded.indexBuffer, loaded.texture})
        ASSERT_NE (name, 0u);

    // Past the point A's buffers and own picture are gone from the driver, and A at 35 s
    // (its scene time of 5 s again) draws none of them; B's picture stays.
    slots.FrameAt (16000);
    EXPECT_FALSE (glExt.glIsBufferARB (loaded.vertexBuffer));
    EXPECT_FALSE (glExt.glIsBufferARB (loaded.indexBuffer));
    EXPECT_FALSE (glIsTexture (loaded.texture));
    EXPECT_TRUE (glIsTexture (sharedTexture));
    const std::vector<uint8_t> released = slots.FrameAt (35000);
    EXPECT_NE (released, at5);

    // Back before the point: everything A draws with is in the driver again, the frame is the one
    // drawn before anything was released, and passing the point again releases it again.
    EXPECT_EQ (slots.FrameAt (5000), at5);
    const SurfaceNames again = NamesOf (state, a);
    EXPECT_TRUE (glExt.glIsBufferARB (again.vertexBuffer));
    EXPECT_TRUE (glExt.glIsBufferARB (again.indexBuffer));
    EXPECT_TRUE (glIsTexture (again.texture));
    EXPECT_EQ (state->schedule.releaseFirst->done, 0);
    EXPECT_EQ (slots.FrameAt (35000), released);
    EXPECT_FALSE (glExt.glIsBufferARB (again.vertexBuffer));
    EXPECT_EQ (glGetError (), static_cast<GLenum> (GL_NO_ERROR));
}

}  // namespace
