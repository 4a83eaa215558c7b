// Release points on the driver: passing a point deletes the textures, buffers and programs that
// only earlier scenes used; what a later scene still draws with stays.
#include <gtest/gtest.h>

#include "core/release.h"
#include "core/timeline.h"
#include "shell/capabilities.h"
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
    QuarnScene* a = &state->scenes[0];
    QuarnScene* b = &state->scenes[1];

    QuarnSurfaceData& aSurface = *a->objects[0].surfaces[0].surfaceData;
    const QuarnSurfaceEntry bEntry = b->objects[0].surfaces[0];
    const uint32_t aBuffer = aSurface.vertexBuffer;
    const uint32_t onlyTexture = state->images[aSurface.layerImage[0]].textures[0];
    const uint32_t sharedTexture = state->images[aSurface.layerImage[1]].textures[0];
    ASSERT_NE (aBuffer, 0u);
    // Both surfaces have the same features, so the caches hand them the same programs.
    ASSERT_EQ (a->objects[0].surfaces[0].vertexProgram, bEntry.vertexProgram);

    QuarnSettings& settings = state->settings;
    settings.loop = 0;
    TimelinePlay (&settings, 0, 0, 10000, a, &a->cameras[0], MustSucceed ());
    TimelinePlay (&settings, 10000, 0, 10000, b, &b->cameras[0], MustSucceed ());
    AddReleasePoint (&settings, 15000, MustSucceed ());
    ASSERT_EQ (settings.releaseLast->meshCount, 1);
    RenderDemoFrame (16000, state);
    ASSERT_EQ (settings.releaseLast->done, 1);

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

}  // namespace
