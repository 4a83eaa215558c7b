// The frame renderer on small generated scenes: lighting, fog, texture animation, the frustum,
// and no allocation once the frames run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>

#include "base/report.h"
#include "render/gl_errors.h"
#include "shaders/object_data.h"
#include "tests/allocation_counter.h"
#include "tests/render_fixture.h"

#include "core/frame_driver.h"

namespace {

constexpr float kPi = 3.14159265f;

TEST (FrustumTest, HalfAnglesFollowZoomAndAspect)
{
    struct Case {
        float zoom;
        int width, height;
        double top, halfWidth;
    };
    const Case cases[] = {
        {1.0f, 640, 480, 0.1, 0.1 * std::tan (kPi / 4 * 4.0 / 3.0)},  // 45 degrees times 4/3, not 0.1 x 4/3
        {3.2f, 800, 600, 0.1 / 3.2, 0.1 * std::tan (std::atan (1 / 3.2) * 4.0 / 3.0)},
        {2.0f, 400, 400, 0.05, 0.05},
    };
    for (const Case& c : cases) {
        const SceneFrustum f = ComputeSceneFrustum (c.zoom, c.width, c.height);
        EXPECT_NEAR (f.top, c.top, 1e-6);
        EXPECT_NEAR (f.bottom, -c.top, 1e-6);
        EXPECT_NEAR (f.left, c.halfWidth, 1e-6) << "left is +w: the frustum mirrors x";
        EXPECT_NEAR (f.right, -c.halfWidth, 1e-6);
        EXPECT_DOUBLE_EQ (f.zNear, 0.1);
        EXPECT_DOUBLE_EQ (f.zFar, 1000.0);
    }
}

// The stretched horizontal angle passes 90 degrees at 4:3 once the zoom falls below
// 1 / tan 67.5 = 0.414; from there on the half-width is the exact one, top x aspect: the frustum
// keeps its mirror for every positive zoom and widens as the zoom falls.
TEST (FrustumTest, EveryPositiveZoomKeepsTheMirroredFrustum)
{
    double previous = 0;
    for (const float zoom : {1.0f, 0.5f, 0.42f, 0.4142f, 0.414f, 0.4f, 0.3f, 0.1f, 0.01f, 1e-6f}) {
        const SceneFrustum f = ComputeSceneFrustum (zoom, 640, 480);
        EXPECT_TRUE (std::isfinite (f.left) && std::isfinite (f.top)) << "zoom " << zoom;
        EXPECT_NEAR (f.top, 0.1 / zoom, 1e-6 / zoom) << "zoom " << zoom;
        EXPECT_GT (f.left, 0.0) << "zoom " << zoom;
        EXPECT_DOUBLE_EQ (f.right, -f.left) << "zoom " << zoom;
        if (zoom < 0.41421f)  // 1 / tan 67.5 = 0.414214
            EXPECT_NEAR (f.left, 0.1 / zoom * 4 / 3, 1e-6 / zoom) << "zoom " << zoom;
        else
            EXPECT_GE (f.left, previous) << "zoom " << zoom << ": no narrower than a larger zoom";
        previous = f.left;
    }
}

TEST (TextureAnimationTest, FrameFollowsThePeriod)
{
    struct Case {
        uint32_t time, period;
        int frames, frame;
    };
    const Case cases[] = {
        {0, 775, 4, 0},     {193, 775, 4, 0},  {194, 775, 4, 1},  {400, 775, 4, 2},
        {774, 775, 4, 3},   {775, 775, 4, 0},  {1000, 775, 4, 1}, {5000, 0, 4, 0},   // no period: frame 0
        {5000, 775, 1, 0},  {4294967295u, 775, 4, 1},  // 4294967295 mod 775 = 220
    };
    for (const Case& c : cases)
        EXPECT_EQ (TextureAnimationFrame (c.time, c.period, c.frames), c.frame) << c.time << " ms, period " << c.period;
}

// A square facing the camera at the origin, lit by one distant light of the given heading.
class LitSquareTest : public testing::Test {
protected:
    void SetUp () override
    {
        UseRenderTestState ();
        LwoObjectData square;
        AddSurface (square, "Clay", {0.8f, 0.6f, 0.4f});
        AddSquare (square, {0, 0, 0}, 1, 2, false);
        archive.Add ("Demo/square.lwo", WriteLwoObject (square));
    }
    void TearDown () override { CloseArchive ("test.dat"); }

    struct Look {
        float heading = 0;                // of the light, degrees
        float cameraZ = -5;
        bool fog = false;
        std::vector<float> moreLights;    // headings of further distant lights, degrees
    };
    QuarnScene* Load (const Look& look, std::function<void (QuarnSceneDescription&)> setup = nullptr)
    {
        SceneRecord record;
        SceneObjectRecord object;
        object.name = "Demo/square.lwo";
        record.objects = {object};
        SceneLightRecord sun;
        sun.type = kLightDistant;
        sun.motion = StillMotion (0, 0, 0, look.heading * kPi / 180);
        record.lights = {sun};
        for (const float heading : look.moreLights) {
            sun.motion = StillMotion (0, 0, 0, heading * kPi / 180);
            record.lights.push_back (sun);
        }
        record.cameras.resize (1);
        record.cameras[0].motion = StillCameraMotion (0, 0, look.cameraZ);  // looking along +Z
        record.backdropColor[2] = 0.5f;
        if (look.fog) {
            record.fogType = 1;
            record.fogColor[0] = 0.2f;
            record.fogColor[1] = 1.0f;
            record.fogColor[2] = 0.2f;
        }
        archive.AddText ("Demo/square.lws", WriteScene (record));
        archive.Open ();
        QuarnScene* scene = LoadTestScene ("Demo/square.lws", [&] (QuarnSceneDescription& d) {
            d.causticsScale = 1;
            if (setup)
                setup (d);
        });
        CloseArchive ("test.dat");
        archive.entries.pop_back ();
        return scene;
    }

    TestArchive archive;
};

TEST_F (LitSquareTest, ColourIsSurfaceTimesLightTimesCosine)
{
    // The light points along +Z, into the square's front; turned by the heading, the cosine falls.
    const struct {
        float heading;
        float cosine;
    } cases[] = {{0, 1.0f}, {60, 0.5f}, {-60, 0.5f}};
    for (const auto& c : cases) {
        QuarnScene* scene = Load ({.heading = c.heading});
        const Frame frame = RenderTestFrame (scene, 0);
        ExpectColor (frame, kTestWidth / 2, kTestHeight / 2, {0.8f * c.cosine, 0.6f * c.cosine, 0.4f * c.cosine}, 3,
                     "lit square");
        ExpectColor (frame, 2, 2, {0, 0, 0.5f}, 1, "backdrop");
    }
}

// A light behind the surface adds nothing, whichever light comes first: it neither darkens the
// lights in front nor is darkened into them.
TEST_F (LitSquareTest, ALightBehindTheSurfaceTakesNothingFromTheOthers)
{
    const struct {
        std::vector<float> headings;
        float cosine;
    } cases[] = {
        {{0, 180}, 1.0f},        // the second light straight behind
        {{180, 0}, 1.0f},        // the first light straight behind
        {{60, 180, 120}, 0.5f},  // one in front at 60 degrees, two behind
        {{180, 120, -60}, 0.5f},
    };
    for (const auto& c : cases) {
        Look look {.heading = c.headings[0]};
        look.moreLights.assign (c.headings.begin () + 1, c.headings.end ());
        const Frame frame = RenderTestFrame (Load (look), 0);
        ExpectColor (frame, kTestWidth / 2, kTestHeight / 2, {0.8f * c.cosine, 0.6f * c.cosine, 0.4f * c.cosine}, 3,
                     "lights at " + std::to_string (c.headings[0]) + ", " + std::to_string (c.headings[1]));
    }
}

// LightWave's sharpest glossiness gives exponents far above the 128 OpenGL takes: the highlight
// stays a highlight instead of covering the surface.
TEST_F (LitSquareTest, SharpGlossStaysAHighlight)
{
    LwoObjectData square;
    AddSurface (square, "Chrome", {0.8f, 0.6f, 0.4f});
    square.surfaces[0].specular = 1;
    square.surfaces[0].glossiness = 1;  // exponent 4096
    AddSquare (square, {0, 0, 0}, 1, 2, false);
    archive.entries.clear ();
    archive.Add ("Demo/square.lwo", WriteLwoObject (square));
    // The light comes in at 60 degrees: the half-way vector is 30 degrees off the normal.
    const Frame frame = RenderTestFrame (Load ({.heading = 60}), 0);
    ExpectColor (frame, kTestWidth / 2, kTestHeight / 2, {0.4f, 0.3f, 0.2f}, 3, "diffuse only");
}

TEST_F (LitSquareTest, FogTendsToTheFogColourWithDistance)
{
    // With the height threshold above everything the fog factor is 2^(-x d / z) = 2^(-0.2 d): one
    // half at 5 units from the camera, a quarter at 10.
    const auto fog = [] (QuarnSceneDescription& d) {
        d.fogEnvX = 0.2f;
        d.fogEnvY = 100;
        d.fogEnvZ = 1;
    };
    const struct {
        float cameraZ;
        float factor;
    } cases[] = {{-5, 0.5f}, {-10, 0.25f}};
    for (const auto& c : cases) {
        QuarnScene* scene = Load ({.cameraZ = c.cameraZ, .fog = true}, fog);
        const Frame frame = RenderTestFrame (scene, 0);
        const float f = c.factor;
        ExpectColor (frame, kTestWidth / 2, kTestHeight / 2,
                     {0.8f * f + 0.2f * (1 - f), 0.6f * f + 1.0f * (1 - f), 0.4f * f + 0.2f * (1 - f)}, 3, "fogged");
    }
}

// Each frame starts from a clean depth buffer, whatever the frame before left in it and in the
// stencil bits beside it: the square seen from 5 units looks the same after a frame that saw it
// from 2 units (nearer depths everywhere it covers) and a stencil left full.
TEST_F (LitSquareTest, AFrameIsTheSameWhateverTheFrameBeforeLeftInDepthAndStencil)
{
    QuarnScene* far = Load ({.cameraZ = -5});
    const Frame alone = RenderTestFrame (far, 0);
    QuarnScene* near = Load ({.cameraZ = -2});
    RenderTestFrame (near, 0);
    glClearStencil (0xff);
    glClear (GL_STENCIL_BUFFER_BIT);
    glClearStencil (0);
    const Frame after = RenderTestFrame (far, 0);
    EXPECT_TRUE (after.pixels == alone.pixels);
    ExpectColor (after, kTestWidth / 2, kTestHeight / 2, {0.8f, 0.6f, 0.4f}, 3, "lit square");
}

TEST_F (LitSquareTest, FramesAllocateNothing)
{
    QuarnScene* scene = Load ({});
    RenderTestFrame (scene, 0);
    QuarnRenderBuffer* state = UseRenderTestState ();
    // The driver compiles its own state variants (with C++ allocations) over the first frames,
    // some only after a state has been drawn a number of times.
    for (int warm = 0; warm < 20; ++warm)
        RenderScene (state, warm);
    const long before = allocations.load ();
    for (int t = 20; t < 400; t += 10)
        RenderScene (state, t);
    EXPECT_EQ (allocations.load () - before, 0);
}

// With the pass checks on (debug builds), a clean frame warns of nothing, and an error is named
// with the first pass checked after it was left.
TEST_F (LitSquareTest, PassChecksNameThePassThatLeftAnError)
{
    QuarnScene* scene = Load ({}, [] (QuarnSceneDescription& d) {
        d.shadows = 1;
        ConstantEnvelope (&d.shadowW, 10);
    });
    QuarnRenderBuffer* state = UseRenderTestState ();
    state->slots.currentScene = scene;
    state->slots.currentCamera = &scene->cameras[0];
    const bool checks = PassErrorChecks ();
    SetPassErrorChecks (true);

    int warnings = WarningCount ();
    testing::internal::CaptureStderr ();
    RenderScene (state, 0);
    EXPECT_EQ (testing::internal::GetCapturedStderr (), "");
    EXPECT_EQ (WarningCount (), warnings);

    glEnable (0x1234);  // an unknown enable: GL_INVALID_ENUM
    testing::internal::CaptureStderr ();
    RenderScene (state, 0);
    EXPECT_EQ (testing::internal::GetCapturedStderr (), "warning: OpenGL error 0x500 left by the transform update\n");
    EXPECT_EQ (WarningCount (), warnings + 1);

    warnings = WarningCount ();
    glEnable (0x1234);
    testing::internal::CaptureStderr ();
    EXPECT_TRUE (CheckGLErrors ("glow pass"));
    EXPECT_FALSE (CheckGLErrors ("glow pass"));
    EXPECT_EQ (testing::internal::GetCapturedStderr (), "warning: OpenGL error 0x500 left by the glow pass\n");
    EXPECT_EQ (WarningCount (), warnings + 1);
    SetPassErrorChecks (checks);
}

// The width in pixels of what is not backdrop along the middle row.
int LitWidth (const Frame& frame)
{
    int width = 0;
    for (int x = 0; x < kTestWidth; ++x)
        width += frame.At (x, kTestHeight / 2, 0) > 20 ? 1 : 0;
    return width;
}

// The frustum follows a change of camera and a zoom envelope, though the window stays the same.
TEST (ProjectionTest, CameraChangesAndZoomEnvelopesRecomputeTheFrustum)
{
    UseRenderTestState ();
    TestArchive archive;
    LwoObjectData square;
    AddSurface (square, "Clay", {1, 1, 1});
    AddSquare (square, {0, 0, 0}, 1, 2, false);
    archive.Add ("Demo/square.lwo", WriteLwoObject (square));
    SceneRecord record;
    SceneObjectRecord object;
    object.name = "Demo/square.lwo";
    record.objects = {object};
    record.lights.resize (1);
    record.cameras.resize (3);
    record.cameras[0].zoom = 3.2f;
    record.cameras[1].zoom = 1.6f;
    record.cameras[2].zoomAnimated = true;
    record.cameras[2].zoomEnvelope = MakeEnvelopeData ({{0, 3.2f}, {1, 1.6f}}, kShapeLinear);
    archive.AddText ("Demo/zoom.lws", WriteScene (record));
    archive.Open ();
    QuarnScene* scene = LoadTestScene ("Demo/zoom.lws", [] (QuarnSceneDescription& d) { d.causticsScale = 1; });

    const int narrow = LitWidth (RenderTestFrame (scene, 0, 0));
    const int wide = LitWidth (RenderTestFrame (scene, 0, 1));
    EXPECT_GT (narrow, wide * 3 / 2) << "half the zoom, about half the size";
    EXPECT_EQ (LitWidth (RenderTestFrame (scene, 0, 0)), narrow) << "back to the first camera";
    EXPECT_EQ (LitWidth (RenderTestFrame (scene, 0, 2)), narrow) << "zoom envelope at its first key";
    EXPECT_EQ (LitWidth (RenderTestFrame (scene, 1000, 2)), wide) << "zoom envelope at its last key";
    CloseArchive ("test.dat");
}

// A square of colour 0.4 whose one layer takes its alpha, 0.5, from a grey picture, in front of
// the blue backdrop: a translucency layer adds what it lets through to what lies behind, a
// transparency layer mixes the two, and an alpha opacity on a translucency layer keeps it adding.
TEST (BlendedLayerTest, TranslucencyAddsAndTransparencyMixes)
{
    UseRenderTestState ();
    const struct {
        const char* channel;
        uint16_t opacityType;
        float blue;                       // of the picture's middle
    } cases[] = {
        {"TRNL", 0, 0.2f + 0.5f},         // 0.5 x 0.4 + the backdrop
        {"TRNL", 5, 0.2f + 0.5f},
        {"TRAN", 0, 0.2f + 0.5f * 0.5f},  // 0.5 x 0.4 + 0.5 x the backdrop
        {"TRAN", 5, 0.2f + 0.5f * 0.5f},
    };
    int count = 0;
    for (const auto& c : cases) {
        // Each case its own object file: prepared objects are shared by file name.
        const std::string name = "Demo/veil" + std::to_string (count++) + ".lwo";
        TestArchive archive;
        archive.Add ("Demo/half.tga", FlatImage (128, 128, 128));
        LwoObjectData square;
        AddSurface (square, "Veil", {0.4f, 0.4f, 0.4f});
        LwoLayer layer;
        layer.channel = c.channel;
        layer.opacityType = c.opacityType;
        layer.uvMap = "UV";
        square.surfaces[0].layers = {layer};
        square.clips = {{"Demo/half.tga"}};
        AddSquare (square, {0, 0, 0}, 1, 2, false, 0, "UV");
        archive.Add (name, WriteLwoObject (square));
        SceneRecord record;
        SceneObjectRecord object;
        object.name = name;
        record.objects = {object};
        record.lights.resize (1);
        record.cameras.resize (1);
        record.backdropColor[2] = 0.5f;
        archive.AddText ("Demo/veil.lws", WriteScene (record));
        archive.Open ();
        QuarnScene* scene = LoadTestScene ("Demo/veil.lws", [] (QuarnSceneDescription& d) { d.causticsScale = 1; });
        const Frame frame = RenderTestFrame (scene, 0);
        ExpectColor (frame, kTestWidth / 2, kTestHeight / 2, {0.2f, 0.2f, c.blue}, 3,
                     std::string (c.channel) + " layer of opacity type " + std::to_string (c.opacityType));
        CloseArchive ("test.dat");
    }
}

// A wide lens: a white square in the middle and a red one to the scene's +X side show at zoom
// 0.35 as at zoom 1, the red one on the same side of the picture.
TEST (ProjectionTest, AZoomBelowTheStretchLimitShowsThePictureTheRightWayRound)
{
    UseRenderTestState ();
    TestArchive archive;
    LwoObjectData squares;
    AddSurface (squares, "White", {1, 1, 1});
    AddSurface (squares, "Red", {1, 0, 0});
    AddSquare (squares, {0, 0, 0}, 0.5f, 2, false, 0);
    AddSquare (squares, {3, 0, 0}, 0.5f, 2, false, 1);
    archive.Add ("Demo/pair.lwo", WriteLwoObject (squares));
    SceneRecord record;
    SceneObjectRecord object;
    object.name = "Demo/pair.lwo";
    record.objects = {object};
    record.lights.resize (1);
    record.cameras.resize (2);
    record.cameras[0].zoom = 1.0f;
    record.cameras[1].zoom = 0.35f;
    archive.AddText ("Demo/wide.lws", WriteScene (record));
    archive.Open ();
    QuarnScene* scene = LoadTestScene ("Demo/wide.lws", [] (QuarnSceneDescription& d) { d.causticsScale = 1; });

    // The side of the picture the red square is drawn on: -1 left, +1 right, 0 nowhere.
    const auto redSide = [] (const Frame& frame) {
        int left = 0, right = 0;
        for (int x = 0; x < kTestWidth; ++x)
            if (frame.At (x, kTestHeight / 2, 0) > 128 && frame.At (x, kTestHeight / 2, 1) < 64)
                (x < kTestWidth / 2 ? left : right) += 1;
        return left > 0 && right == 0 ? -1 : right > 0 && left == 0 ? 1 : 0;
    };
    const Frame normal = RenderTestFrame (scene, 0, 0);
    const Frame wide = RenderTestFrame (scene, 0, 1);
    ASSERT_NE (redSide (normal), 0);
    EXPECT_EQ (redSide (wide), redSide (normal));
    ExpectColor (wide, kTestWidth / 2, kTestHeight / 2, {1, 1, 1}, 3, "the white square at zoom 0.35");
    CloseArchive ("test.dat");
}

// A rig of two nulls: the first moves from x = 0 to x = 2 over a second, the second hangs from it
// one unit up with a pivot one unit along +X; a white square hangs from the second. The square
// follows the rig, at (x - 1, 1, 0).
TEST (NullParentTest, AMeshParentedToAMovingNullFollowsIt)
{
    UseRenderTestState ();
    TestArchive archive;
    LwoObjectData square;
    AddSurface (square, "White", {1, 1, 1});
    AddSquare (square, {0, 0, 0}, 0.3f, 2, false);
    archive.Add ("Demo/hanging.lwo", WriteLwoObject (square));
    SceneRecord record;
    SceneObjectRecord rig;
    rig.isNull = true;
    rig.name = "Rig";
    rig.motion[0] = MakeEnvelopeData ({{0, 0}, {1, 2}}, kShapeLinear);
    SceneObjectRecord arm;
    arm.isNull = true;
    arm.name = "Arm";
    arm.motion = StillMotion (0, 1, 0);
    arm.hasPivot = true;
    arm.pivot[0] = 1;
    arm.parent = ObjectItem (0);
    SceneObjectRecord mesh;
    mesh.name = "Demo/hanging.lwo";
    mesh.parent = ObjectItem (1);
    record.objects = {rig, arm, mesh};
    record.lights.resize (1);
    record.cameras.resize (1);
    record.backdropColor[2] = 0.5f;
    archive.AddText ("Demo/rig.lws", WriteScene (record));
    archive.Open ();
    QuarnScene* scene = LoadTestScene ("Demo/rig.lws", [] (QuarnSceneDescription& d) { d.causticsScale = 1; });

    const struct {
        int time;
        float x;                          // of the square
    } cases[] = {{0, -1}, {500, 0}, {1000, 1}};
    for (const auto& c : cases) {
        const Frame frame = RenderTestFrame (scene, c.time);
        const auto at = ScreenPoint ({c.x, 1, 0});
        ExpectColor (frame, at[0], at[1], {1, 1, 1}, 3, "the square at " + std::to_string (c.time) + " ms");
        const auto away = ScreenPoint ({c.x == 0 ? 1.0f : 0.0f, 1, 0});
        ExpectColor (frame, away[0], away[1], {0, 0, 0.5f}, 1, "backdrop beside it at " + std::to_string (c.time) + " ms");
    }
    CloseArchive ("test.dat");
}

// A white normal-mapped square whose map tilts every normal 37 degrees along the map's U
// direction, lit by a distant light at 40 degrees: the lighting depends on which way the U
// direction points. Banked 90 degrees, by its own motion (rigid) or by a bone that carries every
// point (skinned), the square must look the same either way; and not as it does unbanked.
QuarnScene* LoadNormalMappedSquare (bool skinned, float bank)
{
    static int count = 0;
    const std::string name = "Demo/tilted" + std::to_string (count++) + ".lwo";
    TestArchive archive;
    archive.Add ("Demo/tilt.tga", FlatImage (204, 128, 230));  // (0.6, 0, 0.8) in tangent space
    LwoObjectData square;
    AddSurface (square, "Tiles", {1, 1, 1});
    LwoLayer bump;
    bump.channel = "BUMP";
    bump.uvMap = "UV";
    square.surfaces[0].layers = {bump};
    square.clips = {{"Demo/tilt.tga"}};
    AddSquare (square, {0, 0, 0}, 1, 2, false, 0, "UV");
    if (skinned) {
        square.weightMaps = {{"Spine", {}}};
        for (uint32_t p = 0; p < 4; ++p)
            square.weightMaps[0].entries.push_back ({p, {1, 0}});
    }
    archive.Add (name, WriteLwoObject (square));
    SceneRecord record;
    SceneObjectRecord object;
    object.name = name;
    if (skinned) {
        SceneBoneRecord bone;
        bone.weightMapName = "Spine";
        bone.motion = StillMotion (0, 0, 0, 0, 0, bank);
        bone.parent = ObjectItem (0);
        object.bones = {bone};
    } else {
        object.motion = StillMotion (0, 0, 0, 0, 0, bank);
    }
    record.objects = {object};
    SceneLightRecord sun;
    sun.motion = StillMotion (0, 0, 0, 40 * kPi / 180);
    record.lights = {sun};
    record.cameras.resize (1);
    archive.AddText ("Demo/tilted.lws", WriteScene (record));
    archive.Open ();
    QuarnScene* scene = LoadTestScene ("Demo/tilted.lws", [] (QuarnSceneDescription& d) { d.causticsScale = 1; });
    CloseArchive ("test.dat");
    return scene;
}

TEST (SkinnedNormalMapTest, ABoneTurnsTheTangentFrameWithTheNormal)
{
    const Frame flat = RenderTestFrame (LoadNormalMappedSquare (false, 0), 0);
    const Frame rigid = RenderTestFrame (LoadNormalMappedSquare (false, kPi / 2), 0);
    const Frame skinnedFlat = RenderTestFrame (LoadNormalMappedSquare (true, 0), 0);
    const Frame skinned = RenderTestFrame (LoadNormalMappedSquare (true, kPi / 2), 0);
    const int x = kTestWidth / 2, y = kTestHeight / 2;
    ASSERT_GT (std::abs (flat.At (x, y, 0) - rigid.At (x, y, 0)), 30) << "the bank changes the lighting";
    const std::array<float, 3> unbanked = {flat.At (x, y, 0) / 255.0f, flat.At (x, y, 1) / 255.0f, flat.At (x, y, 2) / 255.0f};
    const std::array<float, 3> banked = {rigid.At (x, y, 0) / 255.0f, rigid.At (x, y, 1) / 255.0f, rigid.At (x, y, 2) / 255.0f};
    ExpectColor (skinnedFlat, x, y, unbanked, 2, "skinned at rest");
    ExpectColor (skinned, x, y, banked, 2, "skinned, the bone banked 90 degrees");
}

// A square whose colour layer is a four-frame image sequence of red, green, blue and white.
TEST (AnimatedTextureTest, FramesShowAtThePeriodsTimes)
{
    UseRenderTestState ();
    TestArchive archive;
    const uint8_t colors[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    for (int f = 0; f < 4; ++f)
        archive.Add (ImageSequenceFileName ("Demo/anim", 3, f, ".tga"), FlatImage (colors[f][0], colors[f][1], colors[f][2]));
    LwoObjectData square;
    AddSurface (square, "Screen", {1, 1, 1});
    LwoLayer layer;
    layer.uvMap = "UV";
    square.surfaces[0].layers = {layer};
    square.clips = {{"Demo/anim", 3, ".tga", 0, 4}};
    AddSquare (square, {0, 0, 0}, 1, 2, false, 0, "UV");
    archive.Add ("Demo/screen.lwo", WriteLwoObject (square));
    SceneRecord record;
    SceneObjectRecord object;
    object.name = "Demo/screen.lwo";
    record.objects = {object};
    SceneLightRecord sun;
    record.lights = {sun};
    record.cameras.resize (1);
    archive.AddText ("Demo/screen.lws", WriteScene (record));
    archive.Open ();

    for (const uint32_t period : {775u, 0u}) {
        QuarnScene* scene = LoadTestScene ("Demo/screen.lws", [&] (QuarnSceneDescription& d) {
            d.textureAnimPeriod = period;
        });
        ASSERT_EQ (PreparedSurface (scene->objects[0], 0)->frameCount, 4);
        for (const int t : {0, 193, 194, 400, 774, 775, 1000}) {
            const int expected = period == 0 ? 0 : (t % 775) * 4 / 775;
            const Frame frame = RenderTestFrame (scene, t);
            ExpectColor (frame, kTestWidth / 2, kTestHeight / 2,
                         {colors[expected][0] / 255.0f, colors[expected][1] / 255.0f, colors[expected][2] / 255.0f}, 3,
                         "frame " + std::to_string (expected) + " at " + std::to_string (t) + " ms, period " +
                             std::to_string (period));
        }
    }
    CloseArchive ("test.dat");
}

}  // namespace
