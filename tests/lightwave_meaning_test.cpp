// Real LightWave content in both meanings of a scene's surface chunks: what the engine's own
// meaning leaves as it was drawn is warned, once per file and kind; LightWave's meaning
// ("surfaces lightwave" in the scene's look) draws it as LightWave shows it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "render/object_prepare.h"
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

// The brightest of a channel around a pixel: points and lines are one pixel wide.
int Around (const Frame& frame, std::array<int, 2> p, int c)
{
    int most = 0;
    for (int y = std::max (0, p[1] - 2); y <= std::min (kTestHeight - 1, p[1] + 2); ++y)
        for (int x = std::max (0, p[0] - 2); x <= std::min (kTestWidth - 1, p[0] + 2); ++x)
            most = std::max (most, frame.At (x, y, c));
    return most;
}

// LightWave's meaning of the same object: the layer switched off is left out (the square is
// white), the sky is mixed in at the surface's 25 % reflection, and the green point and line are
// drawn. None of these kinds is warned.
TEST_F (LightWaveMeaningTest, LightWavesMeaningDrawsPointsLinesAndReflectionsAndLeavesOutLayersSwitchedOff)
{
    archive.Add ("Demo/red.tga", FlatImage (255, 0, 0));
    archive.Add ("Demo/sky.tga", FlatImage (0, 0, 255));
    archive.Add ("Demo/every.lwo", WriteLwoObject (ObjectOfEveryKind ()));
    archive.AddText ("Demo/every.lws", OneObjectScene ("Demo/every.lwo"));
    archive.AddText ("Demo/again.lws", OneObjectScene ("Demo/every.lwo"));
    archive.Open ();
    const Loaded lightWave = LoadIn ("Demo/every.lws", kSurfacesLightWave);
    ASSERT_NE (lightWave.scene, nullptr);
    EXPECT_EQ (lightWave.told.find ("not drawn"), std::string::npos) << lightWave.told;
    const Frame frame = RenderTestFrame (lightWave.scene, 0);
    const auto centre = ScreenPoint ({0, 0, 0});
    ExpectColor (frame, centre[0], centre[1], {0.75f, 0.75f, 1.0f}, 6, "white with a quarter of blue sky");
    EXPECT_GT (Around (frame, ScreenPoint ({0, 1.2f, 0}), 1), 200) << "the line";
    EXPECT_GT (Around (frame, ScreenPoint ({0, -1.2f, 0}), 1), 200) << "the point";
    EXPECT_EQ (Around (frame, ScreenPoint ({0, 1.6f, 0}), 1), 0) << "nothing beside the line";

    // The engine's meaning of the same file in another scene is an object of its own.
    const Loaded engine = LoadIn ("Demo/again.lws", kSurfacesEngine);
    ASSERT_NE (engine.scene, nullptr);
    EXPECT_NE (PreparedObject (engine.scene->objects[0]), PreparedObject (lightWave.scene->objects[0]));
    EXPECT_NE (engine.told.find ("not drawn"), std::string::npos) << engine.told;
    const Frame engineFrame = RenderTestFrame (engine.scene, 0);
    EXPECT_LT (engineFrame.At (centre[0], centre[1], 1), 30) << "red, as before";
}

// A square turned away from the camera: one-sided it is culled in both meanings; SIDE 3 under
// LightWave's meaning draws its back, lit as its front would be by a light from the camera's side.
TEST_F (LightWaveMeaningTest, ATwoSidedSurfaceSeenFromBehindIsDrawnAndLit)
{
    for (const uint16_t side : {1, 3}) {
        LwoObjectData o;
        const uint16_t grey = AddSurface (o, "Grey", {0.5f, 0.5f, 0.5f});
        AddSquare (o, {0, 0, 0}, 1, 2, true, grey);  // faces +Z, away from the camera at -Z
        o.surfaces[grey].side = true;
        o.surfaces[grey].sideValue = side;
        archive.Add ("Demo/side" + std::to_string (side) + ".lwo", WriteLwoObject (o));
        archive.AddText ("Demo/side" + std::to_string (side) + ".lws",
                         OneObjectScene ("Demo/side" + std::to_string (side) + ".lwo"));
    }
    archive.Open ();
    const struct {
        const char* scene;
        uint8_t meaning;
        int expected;                     // the grey level at the centre
    } cases[] = {
        {"Demo/side1.lws", kSurfacesLightWave, 0},
        {"Demo/side3.lws", kSurfacesLightWave, 128},
        {"Demo/side3.lws", kSurfacesEngine, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE (std::string (c.scene) + (c.meaning == kSurfacesLightWave ? " lightwave" : " engine"));
        const Loaded loaded = LoadIn (c.scene, c.meaning);
        ASSERT_NE (loaded.scene, nullptr);
        const Frame frame = RenderTestFrame (loaded.scene, 0);
        EXPECT_NEAR (frame.At (kTestWidth / 2, kTestHeight / 2, 0), c.expected, 4);
        if (c.meaning == kSurfacesLightWave) {
            EXPECT_EQ (PreparedObject (loaded.scene->objects[0])->surfaces[0].radianceTransfer, 0)
                << "SIDE means sides only";
        }
    }
}

// Under LightWave's meaning radiance transfer goes only to the surfaces the look names ("transfer"):
// of two SIDE surfaces of one object only the named one has it, and a scene whose look names
// none does not share that prepared object.
TEST_F (LightWaveMeaningTest, RadianceTransferGoesToTheSurfacesTheLookNames)
{
    LwoObjectData o;
    const uint16_t marble = AddSurface (o, "Marble", {0.8f, 0.8f, 0.8f});
    const uint16_t glass = AddSurface (o, "Glass", {0.5f, 0.5f, 0.9f});
    AddSquare (o, {-0.6f, 0, 0}, 0.5f, 2, false, marble);
    AddSquare (o, {0.6f, 0, 0}, 0.5f, 2, false, glass);
    o.surfaces[marble].side = o.surfaces[glass].side = true;
    archive.Add ("Demo/two.lwo", WriteLwoObject (o));
    archive.AddText ("Demo/named.lws", OneObjectScene ("Demo/two.lwo"));
    archive.AddText ("Demo/none.lws", OneObjectScene ("Demo/two.lwo"));
    archive.Open ();
    testing::internal::CaptureStderr ();
    QuarnScene* named = LoadTestScene ("Demo/named.lws", [] (QuarnSceneDescription& d) {
        d.causticsScale = 1;
        d.surfaces = kSurfacesLightWave;
        d.transferSurfaceCount = 1;
        std::snprintf (d.transferSurfaces[0], sizeof d.transferSurfaces[0], "Marble");
    });
    QuarnScene* none = LoadTestScene ("Demo/none.lws", [] (QuarnSceneDescription& d) {
        d.causticsScale = 1;
        d.surfaces = kSurfacesLightWave;
    });
    testing::internal::GetCapturedStderr ();
    ASSERT_NE (named, nullptr);
    ASSERT_NE (none, nullptr);
    const QuarnObjectData* withTransfer = PreparedObject (named->objects[0]);
    const QuarnObjectData* without = PreparedObject (none->objects[0]);
    EXPECT_NE (withTransfer, without) << "the two looks share one prepared object";
    EXPECT_EQ (withTransfer->surfaces[0].radianceTransfer, 1) << withTransfer->surfaces[0].name;
    EXPECT_EQ (withTransfer->surfaces[1].radianceTransfer, 0) << withTransfer->surfaces[1].name;
    EXPECT_EQ (without->surfaces[0].radianceTransfer, 0);
    EXPECT_EQ (without->surfaces[1].radianceTransfer, 0);
    // Both draw: the named surface through its baked transfer, the other lit per pixel.
    const Frame frame = RenderTestFrame (named, 0);
    EXPECT_GT (frame.At (kTestWidth / 2 - kTestWidth / 8, kTestHeight / 2, 0), 10);
    EXPECT_GT (frame.At (kTestWidth / 2 + kTestWidth / 8, kTestHeight / 2, 2), 10);
}

// A white square lit from behind only, in a scene with LightWave's default ambient light of 25 %:
// black in the engine's meaning (which says so), a quarter grey in LightWave's.
TEST_F (LightWaveMeaningTest, TheAmbientLightIsAddedInLightWavesMeaning)
{
    LwoObjectData o;
    const uint16_t white = AddSurface (o, "White", {1, 1, 1});
    AddSquare (o, {0, 0, 0}, 1, 2, false, white);
    archive.Add ("Demo/square.lwo", WriteLwoObject (o));
    SceneRecord record;
    SceneObjectRecord item;
    item.name = "Demo/square.lwo";
    record.objects = {item};
    SceneLightRecord light;
    light.motion = StillMotion (0, 0, 0, kPi, 0);  // turned round: shining towards the camera
    record.lights = {light};
    record.cameras.resize (1);
    record.ambientIntensity = 0.25f;
    archive.AddText ("Demo/ambient.lws", WriteScene (record));
    record.lights.clear ();
    archive.AddText ("Demo/dark.lws", WriteScene (record));
    archive.Open ();
    const struct {
        const char* scene;
        uint8_t meaning;
        int expected;
        bool warned;
    } cases[] = {
        {"Demo/ambient.lws", kSurfacesEngine, 0, true},
        {"Demo/ambient.lws", kSurfacesLightWave, 64, false},
        {"Demo/dark.lws", kSurfacesLightWave, 64, false},  // no light at all: the ambient alone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE (std::string (c.scene) + (c.meaning == kSurfacesLightWave ? " lightwave" : " engine"));
        const Loaded loaded = LoadIn (c.scene, c.meaning);
        ASSERT_NE (loaded.scene, nullptr);
        EXPECT_EQ (loaded.told.find ("the ambient light") != std::string::npos, c.warned) << loaded.told;
        const Frame frame = RenderTestFrame (loaded.scene, 0);
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR (frame.At (kTestWidth / 2, kTestHeight / 2, ch), c.expected, 3) << ch;
    }
}

// The far object of the engine's warning, in LightWave's meaning: the planes reach past it, and
// nothing is warned.
TEST_F (LightWaveMeaningTest, LightWavesMeaningSetsTheDepthRangeFromTheScene)
{
    LwoObjectData o;
    const uint16_t white = AddSurface (o, "White", {1, 1, 1});
    AddSquare (o, {0, 0, 0}, 60, 2, false, white);
    archive.Add ("Demo/far.lwo", WriteLwoObject (o));
    archive.AddText ("Demo/far.lws", OneObjectScene ("Demo/far.lwo", -1500, 8));
    archive.Open ();
    const Loaded far = LoadIn ("Demo/far.lws", kSurfacesLightWave);
    ASSERT_NE (far.scene, nullptr);
    EXPECT_EQ (far.told.find ("far plane"), std::string::npos) << far.told;
    EXPECT_GT (RenderTestFrame (far.scene, 0).At (kTestWidth / 2, kTestHeight / 2, 0), 200);
}

// The frustum of both meanings: the engine stretches the vertical half-angle by the aspect, LightWave
// takes the aspect times its tangent; LightWave's depth range reaches past the scene.
TEST (LightWaveFrustumTest, TheHorizontalFieldIsLightWavesAndTheDepthRangeTheScenes)
{
    const struct {
        float zoom;
        uint8_t meaning;
        double reach;
        double halfWidth, zNear, zFar;    // the half-width at the near plane
    } cases[] = {
        {1, kSurfacesEngine, 5000, 0.1 * std::tan (std::atan (1.0) * 4 / 3), 0.1, 1000},
        {1, kSurfacesLightWave, 0, 0.1 * 4 / 3, 0.1, 1000},
        {3.2f, kSurfacesLightWave, 500, 0.1 / 3.2 * 4 / 3, 0.1, 1000},
        {8, kSurfacesLightWave, 1585, 0.16008500 / 8 * 4 / 3, 0.16008500, 1600.85},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE (std::to_string (c.zoom) + " " + std::to_string (c.meaning));
        const SceneFrustum f = ComputeSceneFrustum (c.zoom, 640, 480, c.meaning, c.reach);
        EXPECT_NEAR (f.left, c.halfWidth, 1e-6);
        EXPECT_NEAR (f.right, -c.halfWidth, 1e-6);
        EXPECT_NEAR (f.top, f.zNear / c.zoom, 1e-6);
        EXPECT_NEAR (f.zNear, c.zNear, 1e-6);
        EXPECT_NEAR (f.zFar, c.zFar, 1e-6);
    }
}

// What the channels of image layers mean in each meaning.
TEST (LightWaveLayerFlagsTest, SpecularGlossAndBumpPicturesAreLightWaves)
{
    const struct {
        uint8_t channel;
        uint32_t engine, lightWave;
    } cases[] = {
        {kChannelSpecular, MULTIPLY_BLEND | CAUSTICS, MULTIPLY_BLEND | SPECULAR_MAP | UV_MAPPED},
        {kChannelGlossiness, MULTIPLY_BLEND | SPECULAR_MAP | UV_MAPPED, MULTIPLY_BLEND | GLOSS_MAP | UV_MAPPED},
        {kChannelBump, MULTIPLY_BLEND | NORMAL_MAP | UV_MAPPED, MULTIPLY_BLEND | NORMAL_MAP | BUMP_HEIGHT | UV_MAPPED},
        {kChannelColor, MULTIPLY_BLEND | UV_MAPPED, MULTIPLY_BLEND | UV_MAPPED},
        {kChannelReflection, MULTIPLY_BLEND | REFLECTION, MULTIPLY_BLEND | REFLECTION},
    };
    for (const auto& c : cases) {
        QuarnSurfaceLayer layer {};
        layer.channel = c.channel;
        EXPECT_EQ (LayerFlags (layer), c.engine) << int (c.channel);
        EXPECT_EQ (LayerFlags (layer, kSurfacesLightWave), c.lightWave) << int (c.channel);
    }
    QuarnSurfaceLayer reflection {};
    reflection.channel = kChannelReflection;
    reflection.opacity = 0.25f;
    reflection.reflectionImage = 1;
    EXPECT_EQ (LayerFlags (reflection, kSurfacesLightWave), REFLECTION | REFLECTION_MIX | (64u << kMixAmountShift));
}

// A black SPEC picture on a shiny white square lit straight on: the engine's caustics, which darken
// the diffuse light under the full highlight; LightWave's specular map, which takes the highlight
// away and leaves the diffuse light.
TEST_F (LightWaveMeaningTest, ASpecPictureIsASpecularMapInLightWavesMeaning)
{
    archive.Add ("Demo/black.tga", FlatImage (0, 0, 0));
    LwoObjectData o;
    const uint16_t white = AddSurface (o, "White", {1, 1, 1});
    AddSquare (o, {0, 0, 0}, 1, 2, false, white, "uv");
    o.surfaces[white].diffuse = 0.5f;
    o.surfaces[white].specular = 1;
    LwoLayer spec;
    spec.channel = "SPEC";
    spec.uvMap = "uv";
    o.surfaces[white].layers = {spec};
    o.clips = {{"Demo/black.tga"}};
    archive.Add ("Demo/shiny.lwo", WriteLwoObject (o));
    archive.AddText ("Demo/shiny.lws", OneObjectScene ("Demo/shiny.lwo"));
    archive.Open ();
    const Loaded engine = LoadIn ("Demo/shiny.lws", kSurfacesEngine);
    ASSERT_NE (engine.scene, nullptr);
    EXPECT_GT (RenderTestFrame (engine.scene, 0).At (kTestWidth / 2, kTestHeight / 2, 0), 245);
    const Loaded lightWave = LoadIn ("Demo/shiny.lws", kSurfacesLightWave);
    ASSERT_NE (lightWave.scene, nullptr);
    EXPECT_NEAR (RenderTestFrame (lightWave.scene, 0).At (kTestWidth / 2, kTestHeight / 2, 0), 128, 4)
        << "the diffuse half, without the highlight straight on";
}

// LightWave 2019's default material, a Principled BSDF: a red square from its colour and a square
// with a blue picture on its colour input, where both were black before; in either meaning.
TEST_F (LightWaveMeaningTest, APrincipledMaterialIsDrawnInItsColours)
{
    archive.Add ("Demo/blue.tga", FlatImage (0, 0, 255));
    LwoObjectData o;
    o.lwo3 = true;
    const uint16_t red = AddSurface (o, "Red", {1, 0, 0});
    const uint16_t pictured = AddSurface (o, "Pictured", {1, 1, 1});
    AddSquare (o, {-1.1f, 0, 0}, 1, 2, false, red, "uv");
    AddSquare (o, {1.1f, 0, 0}, 1, 2, false, pictured, "uv");
    for (LwoSurface& surface : o.surfaces) {
        surface.materialNode = "Principled BSDF";
        surface.specular = 0;
    }
    LwoLayer picture;
    picture.uvMap = "uv";
    o.surfaces[pictured].layers = {picture};
    o.clips = {{"Demo/blue.tga"}};
    archive.Add ("Demo/principled.lwo", WriteLwoObject (o));
    archive.AddText ("Demo/principled.lws", OneObjectScene ("Demo/principled.lwo", -8));
    archive.Open ();
    for (const uint8_t meaning : {kSurfacesEngine, kSurfacesLightWave}) {
        SCOPED_TRACE (meaning == kSurfacesLightWave ? "lightwave" : "engine");
        const Loaded loaded = LoadIn ("Demo/principled.lws", meaning);
        ASSERT_NE (loaded.scene, nullptr);
        EXPECT_EQ (loaded.told.find ("node-graph"), std::string::npos) << loaded.told;
        const Frame frame = RenderTestFrame (loaded.scene, 0);
        const auto left = ScreenPoint ({-1.1f, 0, 0}), right = ScreenPoint ({1.1f, 0, 0});
        ExpectColor (frame, left[0], left[1], {1, 0, 0}, 6, "the red colour");
        ExpectColor (frame, right[0], right[1], {0, 0, 1}, 6, "the picture on the colour input");
    }
}

// A BUMP picture under a light from the side: LightWave's meaning reads it as a height, so a flat
// one changes nothing and a ramp leans the normal; the engine's reads it as a normal map.
TEST_F (LightWaveMeaningTest, ABumpPictureIsAHeightInLightWavesMeaning)
{
    archive.Add ("Demo/flat.tga", FlatImage (128, 128, 128));
    archive.Add ("Demo/ramp.tga", WriteTGA (MakeRasterImage (64, 64, 3, [] (int x, int, uint8_t* p) {
                                                p[0] = p[1] = p[2] = uint8_t (x * 4);
                                            }),
                                            24, false));
    for (const char* name : {"none", "flat", "ramp"}) {
        LwoObjectData o;
        const uint16_t white = AddSurface (o, "White", {1, 1, 1});
        AddSquare (o, {0, 0, 0}, 1, 2, false, white, "uv");
        if (std::string (name) != "none") {
            LwoLayer bump;
            bump.channel = "BUMP";
            bump.uvMap = "uv";
            o.surfaces[white].layers = {bump};
            o.clips = {{std::string ("Demo/") + name + ".tga"}};
        }
        SceneRecord record;
        SceneObjectRecord item;
        item.name = std::string ("Demo/") + name + ".lwo";
        record.objects = {item};
        SceneLightRecord light;
        light.motion = StillMotion (0, 0, 0, kPi / 4, 0);  // from the side, 45 degrees
        record.lights = {light};
        record.cameras.resize (1);
        archive.Add (item.name, WriteLwoObject (o));
        archive.AddText (std::string ("Demo/") + name + ".lws", WriteScene (record));
    }
    archive.Open ();
    auto centre = [] (const char* scene, uint8_t meaning) {
        const Loaded loaded = LoadIn (scene, meaning);
        EXPECT_NE (loaded.scene, nullptr);
        return loaded.scene != nullptr ? RenderTestFrame (loaded.scene, 0).At (kTestWidth / 2, kTestHeight / 2, 0) : -1;
    };
    const int none = centre ("Demo/none.lws", kSurfacesLightWave);
    EXPECT_NEAR (none, 180, 8) << "cos 45 degrees";
    EXPECT_NEAR (centre ("Demo/flat.lws", kSurfacesLightWave), none, 3);
    EXPECT_GT (std::abs (centre ("Demo/ramp.lws", kSurfacesLightWave) - none), 20);
    // The engine's meaning takes the flat grey as a normal map, whose (0.5, 0.5, 0.5) leans the
    // normal by 55 degrees.
    EXPECT_GT (std::abs (centre ("Demo/flat.lws", kSurfacesEngine) - none), 20);
}

}  // namespace
