// Real LightWave content in both meanings of a scene's surface chunks: what the engine's own
// meaning leaves as it was drawn is warned, once per file and kind; LightWave's meaning
// ("surfaces lightwave" in the scene's look) draws it as LightWave shows it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "shaders/object_data.h"
#include "tests/render_fixture.h"

namespace {

constexpr float kPi = 3.14159265f;

// A scene of the archive loaded in one meaning, with what the load printed.
struct Loaded {
    QuarnScene* scene = nullptr;
    std::string told;                     // the load's standard error
};

Loaded LoadIn (const char* path, uint8_t meaning)
{
    testing::internal::CaptureStderr ();
    Loaded loaded;
    loaded.scene = LoadTestScene (path, [&] (QuarnSceneDescription& d) {
        d.causticsScale = 1;
        d.surfaces = meaning;
    });
    loaded.told = testing::internal::GetCapturedStderr ();
    return loaded;
}

// One scene: the object file at the origin, a light from behind the camera, the camera 5 units in
// front of it looking at it (zoom 3.2), or as given.
std::string OneObjectScene (const std::string& object, float cameraZ = -5, float zoom = 3.2f)
{
    SceneRecord record;
    SceneObjectRecord item;
    item.name = object;
    record.objects = {item};
    SceneLightRecord light;
    record.lights = {light};
    record.cameras.resize (1);
    record.cameras[0].motion = StillCameraMotion (0, 0, cameraZ, 0, 0);
    record.cameras[0].zoom = zoom;
    return WriteScene (record);
}

class LightWaveMeaningTest : public testing::Test {
protected:
    void SetUp () override { UseRenderTestState (); }
    void TearDown () override { CloseArchive ("test.dat"); }
    TestArchive archive;
};

// A white square facing the camera with a red image layer switched off, a reflection image on a
// reflective surface, and a point and a line of their own surface.
LwoObjectData ObjectOfEveryKind ()
{
    LwoObjectData o;
    const uint16_t white = AddSurface (o, "White", {1, 1, 1});
    AddSquare (o, {0, 0, 0}, 1, 2, false, white, "uv");
    LwoLayer red;
    red.uvMap = "uv";
    red.clip = 1;
    red.enabled = false;
    o.surfaces[white].layers = {red};
    o.surfaces[white].reflection = 0.25f;
    o.surfaces[white].reflectionImage = 2;
    o.clips = {{"Demo/red.tga"}, {"Demo/sky.tga"}};
    const uint16_t wire = AddSurface (o, "Wire", {0, 1, 0});
    const uint32_t first = uint32_t (o.points.size ());
    o.points.push_back ({-1.5f, 1.2f, 0});
    o.points.push_back ({1.5f, 1.2f, 0});
    o.points.push_back ({0, -1.2f, 0});
    o.polygons.push_back ({{first, first + 1}, wire});
    o.polygons.push_back ({{first + 2}, wire});
    return o;
}

// The engine's meaning draws what it drew before and names each kind once: the layer switched off
// is still drawn (the square is red), nothing of the reflection, the point or the line is.
TEST_F (LightWaveMeaningTest, WhatTheEngineDrawsOtherwiseIsWarnedOncePerKind)
{
    archive.Add ("Demo/red.tga", FlatImage (255, 0, 0));
    archive.Add ("Demo/sky.tga", FlatImage (0, 0, 255));
    archive.Add ("Demo/every.lwo", WriteLwoObject (ObjectOfEveryKind ()));
    archive.AddText ("Demo/every.lws", OneObjectScene ("Demo/every.lwo"));
    archive.AddText ("Demo/again.lws", OneObjectScene ("Demo/every.lwo"));
    archive.Open ();
    const Loaded engine = LoadIn ("Demo/every.lws", kSurfacesEngine);
    ASSERT_NE (engine.scene, nullptr);
    for (const char* kind : {"1 points (one-point polygons; drawn under surfaces lightwave)",
                             "1 lines (two-point polygons; drawn under surfaces lightwave)",
                             "1 surface reflection images (RIMG; drawn under surfaces lightwave)",
                             "1 image layers switched off (ENAB 0; drawn all the same, left out under surfaces "
                             "lightwave)"}) {
        const std::string line = std::string ("warning: Object Demo/every.lwo: not drawn: ") + kind + "\n";
        EXPECT_NE (engine.told.find (line), std::string::npos) << engine.told;
    }
    const Frame frame = RenderTestFrame (engine.scene, 0);
    const auto centre = ScreenPoint ({0, 0, 0});
    EXPECT_GT (frame.At (centre[0], centre[1], 0), 100);
    EXPECT_LT (frame.At (centre[0], centre[1], 1), 30) << "the layer switched off still colours the square";
    EXPECT_LT (frame.At (centre[0], centre[1], 2), 30) << "no reflection";
    const auto lineMiddle = ScreenPoint ({0, 1.2f, 0});
    EXPECT_EQ (frame.At (lineMiddle[0], lineMiddle[1], 1), 0) << "no line";

    // A second scene of the same meaning shares the prepared object and says nothing more of it.
    const Loaded again = LoadIn ("Demo/again.lws", kSurfacesEngine);
    ASSERT_NE (again.scene, nullptr);
    EXPECT_EQ (again.told.find ("Demo/every.lwo"), std::string::npos) << again.told;
}

// A real object framed from far away (zoom 8, 1,500 units): past the engine's far plane it is
// cut off, and the load says which camera sees which surface how far away.
TEST_F (LightWaveMeaningTest, ACameraSeeingPastTheFarPlaneIsWarned)
{
    LwoObjectData o;
    const uint16_t white = AddSurface (o, "White", {1, 1, 1});
    AddSquare (o, {0, 0, 0}, 60, 2, false, white);
    archive.Add ("Demo/far.lwo", WriteLwoObject (o));
    archive.AddText ("Demo/far.lws", OneObjectScene ("Demo/far.lwo", -1500, 8));
    archive.AddText ("Demo/near.lws", OneObjectScene ("Demo/far.lwo", -900, 8));
    archive.Open ();
    const Loaded far = LoadIn ("Demo/far.lws", kSurfacesEngine);
    ASSERT_NE (far.scene, nullptr);
    EXPECT_THAT (far.told, testing::HasSubstr ("warning: Demo/far.lws: camera Camera sees surface \"White\" of "
                                               "Demo/far.lwo up to 1585 units away, past the far plane at 1000"));
    EXPECT_NEAR (far.scene->viewReach, 1500 + 60 * std::sqrt (2.0f), 1);
    const Frame frame = RenderTestFrame (far.scene, 0);
    EXPECT_EQ (frame.At (kTestWidth / 2, kTestHeight / 2, 0), 0) << "cut off by the far plane";

    const Loaded near = LoadIn ("Demo/near.lws", kSurfacesEngine);
    ASSERT_NE (near.scene, nullptr);
    EXPECT_EQ (near.told.find ("far plane"), std::string::npos) << near.told;
    EXPECT_GT (RenderTestFrame (near.scene, 0).At (kTestWidth / 2, kTestHeight / 2, 0), 100);
}

}  // namespace
