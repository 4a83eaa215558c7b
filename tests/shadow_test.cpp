// Shadow mapping on a generated scene: casters above a floor, seen from above, in both shadow styles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "render/render_target.h"
#include "render/shadow.h"
#include "shaders/object_data.h"
#include "shaders/program_rules.h"
#include "tests/render_fixture.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kBoxY = 10;               // the shadow box's top plane
constexpr float kDepthScale = 0.1f;
constexpr float kCasterX = 1.5f;          // casters at x = -1.5 (height 1) and x = +1.5 (height 2)

// A white floor of half-size 4 facing up with a caustics (SPEC) layer, which carries the shadow
// coordinate; two small casters at heights 1 and 2; the sun straight above, the camera above and
// in front, so that it sees the floor under the casters' near edges.
class ShadowTest : public testing::Test {
protected:
    void SetUp () override
    {
        UseRenderTestState ();
        archive.Add ("Demo/white.tga", FlatImage (255, 255, 255));
        LwoObjectData floor;
        AddSurface (floor, "Floor", {1, 1, 1});
        LwoLayer caustics;
        caustics.channel = "SPEC";
        floor.surfaces[0].layers = {caustics};
        floor.clips = {{"Demo/white.tga"}};
        AddSquare (floor, {0, 0, 0}, 4, 1, true);
        archive.Add ("Demo/floor.lwo", WriteLwoObject (floor));

        LwoObjectData casters;
        AddSurface (casters, "Caster", {1, 1, 1});
        AddSquare (casters, {-kCasterX, 1, 0}, 0.5f, 1, true);
        AddSquare (casters, {kCasterX, 2, 0}, 0.5f, 1, true);
        // A weight map without bones in the scene: the casters are drawn rigid in both passes.
        casters.weightMaps = {{"Unused", {{0, {1, 0}}}}};
        archive.Add ("Demo/casters.lwo", WriteLwoObject (casters));

        SceneRecord record;
        SceneObjectRecord floorItem, castersItem;
        floorItem.name = "Demo/floor.lwo";
        castersItem.name = "Demo/casters.lwo";
        record.objects = {floorItem, castersItem};
        SceneLightRecord sun;
        sun.motion = StillMotion (0, 0, 0, 0, kPi / 2);  // pitched down
        record.lights = {sun};
        record.cameras.resize (1);
        record.cameras[0].motion = StillCameraMotion (0, 8, -8, 0, kPi / 4);
        archive.AddText ("Demo/shadow.lws", WriteScene (record));
        archive.Open ();
    }
    void TearDown () override { CloseArchive ("test.dat"); }

    QuarnScene* Load (int style, float floorLight, float gradient, float halfSize = 4, const char* path = "Demo/shadow.lws")
    {
        return LoadTestScene (path, [&] (QuarnSceneDescription& d) {
            d.causticsScale = 1;
            d.shadows = 1;
            d.shadowStyle = static_cast<uint8_t> (style);
            d.shadowFloor = floorLight;
            d.shadowGradient = gradient;
            d.shadowDepthScale = kDepthScale;
            ConstantEnvelope (&d.shadowX, 0);
            ConstantEnvelope (&d.shadowY, kBoxY);
            ConstantEnvelope (&d.shadowZ, 0);
            ConstantEnvelope (&d.shadowW, halfSize);
        });
    }

    // Expects the floor's colour at (x, 0, z) to be grey level v.
    static void ExpectFloor (const Frame& frame, float x, float z, float v, int tolerance, const char* what)
    {
        const auto p = ScreenPoint ({x, 0, z});
        ExpectColor (frame, p[0], p[1], {v, v, v}, tolerance, what);
    }

    TestArchive archive;
};

// The shadow distance of a point at height y, as the depth programs compute it.
float Distance (float y) { return (kBoxY - y) * kDepthScale; }

// The distance as the fragment programs read it back from the packed map: four 8-bit channels each
// holding floor (255 x the running fraction), weighted 1, 1/255, 1/255^2, 1/255^3, plus the bias.
float StoredDistance (float d)
{
    const float weights[4] = {1.0f, 0.00392156f, 0.0000153787f, 0.00000006031f};
    float value = 255 * d, decoded = 0.00692156f;
    for (const float w : weights) {
        const float byte = std::floor (value);
        decoded += byte / 255 * w;
        value = (value - std::floor (value)) * 255;
    }
    return decoded;
}

TEST_F (ShadowTest, PlainStyleDarkensToTheFloorValue)
{
    QuarnScene* scene = Load (1, 0.2f, 0);
    const Frame frame = RenderTestFrame (scene, 0);
    ExpectFloor (frame, -kCasterX, -0.25f, 0.2f, 3, "under the low caster");
    ExpectFloor (frame, kCasterX, -0.25f, 0.2f, 3, "under the high caster");
    ExpectFloor (frame, 0, -0.25f, 1, 2, "between the casters");
    ExpectFloor (frame, -kCasterX, -2, 1, 2, "in front of them");
}

TEST_F (ShadowTest, GradedStyleDarkensWithTheOccludersHeight)
{
    QuarnScene* scene = Load (2, 0, 20);
    const Frame frame = RenderTestFrame (scene, 0);
    const float own = Distance (0);
    for (const float x : {-kCasterX, kCasterX}) {
        const float stored = StoredDistance (Distance (x < 0 ? 1.0f : 2.0f));
        const float occlusion = std::clamp ((1 - stored) * std::clamp (own - stored, 0.0f, 1.0f), 0.0f, 1.0f) * 20;
        const float lit = 1 - std::clamp (occlusion, 0.0f, 1.0f);
        ExpectFloor (frame, x, -0.25f, lit, 6, x < 0 ? "under the low caster" : "under the high caster");
    }
    const auto low = ScreenPoint ({-kCasterX, 0, -0.25f}), high = ScreenPoint ({kCasterX, 0, -0.25f});
    EXPECT_GT (frame.At (low[0], low[1], 0), frame.At (high[0], high[1], 0) + 100) << "the higher caster's shadow is darker";
    ExpectFloor (frame, 0, -0.25f, 1, 2, "between the casters");
}

TEST_F (ShadowTest, TheMapHoldsTheDistanceAtEveryHeightOfTheBox)
{
    // The floor's distance below the box's top, read back from the map's middle (between the
    // casters) through the fragment programs' weights: exact to far below the bias, above and below
    // the middle of the range alike.
    QuarnRenderBuffer* state = UseRenderTestState ();
    for (const float distance : {0.1f, 0.3f, 0.45f, 0.55f, 0.7f, 0.9f, 0.98f}) {
        QuarnScene* scene = Load (1, 0.2f, 0);
        FreeEnvelope (&scene->description.shadowY);
        ConstantEnvelope (&scene->description.shadowY, distance / kDepthScale);
        RenderTestFrame (scene, 0);
        const QuarnTargetPass pass = BeginRenderTarget (&state->renderTargets, &state->settings, kShadowMapTarget);
        uint8_t texel[4] = {};
        const int middle = state->settings.shadowMapSize / 2;
        glReadPixels (middle, middle, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, texel);
        EndRenderTarget (pass);
        const float weights[4] = {1.0f, 0.00392156f, 0.0000153787f, 0.00000006031f};
        float decoded = 0;
        for (int c = 0; c < 4; ++c)
            decoded += float (texel[c]) / 255 * weights[c];
        EXPECT_NEAR (decoded, distance, 0.0001f) << "bytes " << int (texel[0]) << " " << int (texel[1]) << " "
                                                 << int (texel[2]) << " " << int (texel[3]);
    }
}

TEST_F (ShadowTest, FloorOutsideASmallerBoxStaysLit)
{
    // A box of half-size 2 over a floor of half-size 4: the floor beyond the box samples the
    // map's white border, which means "nothing above", in both styles.
    for (const int style : {1, 2}) {
        QuarnScene* scene = Load (style, 0.2f, 20, 2);
        const Frame frame = RenderTestFrame (scene, 0);
        for (const float x : {-3.0f, 3.0f}) {
            const auto p = ScreenPoint ({x, 0, -0.25f});
            ASSERT_TRUE (p[0] >= 0 && p[0] < kTestWidth && p[1] >= 0 && p[1] < kTestHeight) << x;
            ExpectFloor (frame, x, -0.25f, 1, 2, "beside the box");
        }
        ExpectFloor (frame, 0, -3, 1, 2, "in front of the box");
        if (style == 1)
            ExpectFloor (frame, -kCasterX, -0.25f, 0.2f, 3, "under the low caster, inside the box");
    }
}

TEST_F (ShadowTest, BothPassesFollowTheBoxAsItMoves)
{
    // A box of half-size 2 sliding from x = 0 at 0 s to x = 2 at 1 s: at first it holds both
    // casters, at the end only the high one. A map drawn for another box than the lookup's would
    // move each shadow sideways by the difference.
    QuarnScene* scene = Load (1, 0.2f, 0, 2);
    Envelope& x = scene->description.shadowX;
    FreeEnvelope (&x);  // the constant the scene was loaded with
    AllocateEnvelopeKeys (&x, 2);
    x.keys[0].value = 0;
    x.keys[1].value = 2;
    x.keys[1].time = 1;
    x.keys[0].shape = x.keys[1].shape = kShapeLinear;
    x.preBehavior = x.postBehavior = kBehaviorConstant;

    const Frame start = RenderTestFrame (scene, 0);
    ExpectFloor (start, -kCasterX, -0.25f, 0.2f, 3, "at 0 s under the low caster");
    ExpectFloor (start, kCasterX, -0.25f, 0.2f, 3, "at 0 s under the high caster");
    const Frame end = RenderTestFrame (scene, 1000);
    ExpectFloor (end, -kCasterX, -0.25f, 1, 2, "at 1 s under the low caster, outside the box");
    ExpectFloor (end, kCasterX, -0.25f, 0.2f, 3, "at 1 s under the high caster");
    for (const float beside : {-kCasterX + 2, kCasterX + 2})
        ExpectFloor (end, beside, -0.25f, 1, 2, "at 1 s two units beside a caster");
}

TEST_F (ShadowTest, TheMapIsDrawnAgainOnlyWhenACasterOrTheBoxMoves)
{
    // The map is wiped to "no caster" behind the renderer's back after each frame: a frame that
    // keeps the map shows no shadow, a frame that draws it shows the casters where they are now.
    QuarnScene* scene = Load (1, 0.2f, 0);
    QuarnRenderBuffer* state = UseRenderTestState ();
    const auto wipeMap = [state] {
        const QuarnTargetPass pass = BeginRenderTarget (&state->renderTargets, &state->settings, kShadowMapTarget);
        glClearColor (1, 1, 1, 1);
        glClear (GL_COLOR_BUFFER_BIT);
        EndRenderTarget (pass);
    };
    const Frame first = RenderTestFrame (scene, 0);
    ExpectFloor (first, -kCasterX, -0.25f, 0.2f, 3, "first frame: under the low caster");
    wipeMap ();
    const Frame still = RenderTestFrame (scene, 40);
    ExpectFloor (still, -kCasterX, -0.25f, 1, 2, "nothing moved: the map is kept");

    QuarnObject& casters = scene->objects[1];
    FreeEnvelope (&casters.motion[0]);
    ConstantEnvelope (&casters.motion[0], 1);
    const Frame moved = RenderTestFrame (scene, 80);
    ExpectFloor (moved, -kCasterX + 1, -0.25f, 0.2f, 3, "the casters moved by 1 in x: under the low one");
    ExpectFloor (moved, -kCasterX, -0.25f, 1, 2, "where the low caster was");
    wipeMap ();

    FreeEnvelope (&scene->description.shadowW);
    ConstantEnvelope (&scene->description.shadowW, 3.5f);
    const Frame grown = RenderTestFrame (scene, 80);
    ExpectFloor (grown, -kCasterX + 1, -0.25f, 0.2f, 3, "the box changed: the map is drawn again");
}

TEST_F (ShadowTest, ACasterUnderAMovingNullKeepsNoOldShadow)
{
    // The casters hang from a null sliding 1 unit in x between 36.5 s and 37.5 s, their own motion
    // still: two frames in one run draw the second exactly as a run that starts there.
    SceneRecord record;
    SceneObjectRecord floorItem, slide, castersItem;
    floorItem.name = "Demo/floor.lwo";
    slide.isNull = true;
    slide.name = "Slide";
    castersItem.name = "Demo/casters.lwo";
    castersItem.parent = ObjectItem (1);
    record.objects = {floorItem, slide, castersItem};
    SceneLightRecord sun;
    sun.motion = StillMotion (0, 0, 0, 0, kPi / 2);
    record.lights = {sun};
    record.cameras.resize (1);
    record.cameras[0].motion = StillCameraMotion (0, 8, -8, 0, kPi / 4);
    archive.AddText ("Demo/slide.lws", WriteScene (record));
    CloseArchive ("test.dat");
    archive.Open ();
    QuarnScene* scene = Load (1, 0.2f, 0, 4, "Demo/slide.lws");
    Envelope& x = scene->objects[1].motion[0];
    FreeEnvelope (&x);
    AllocateEnvelopeKeys (&x, 2);
    x.keys[0].time = 36.5f;
    x.keys[1].value = 1;
    x.keys[1].time = 37.5f;
    x.keys[0].shape = x.keys[1].shape = kShapeLinear;
    x.preBehavior = x.postBehavior = kBehaviorConstant;

    QuarnRenderBuffer* state = UseRenderTestState ();
    const auto freshFrame = [&] (int t) {
        state->shadowMapInputs = 0;  // as the first frame of a run
        return RenderTestFrame (scene, t);
    };
    const Frame before = freshFrame (36500), after = freshFrame (37500);
    ExpectFloor (before, -kCasterX, -0.25f, 0.2f, 3, "36.5 s: under the low caster");
    ExpectFloor (after, -kCasterX + 1, -0.25f, 0.2f, 3, "37.5 s: under the low caster, 1 unit on");
    ExpectFloor (after, -kCasterX - 0.25f, -0.25f, 1, 2, "37.5 s: where the low caster's shadow was");

    const Frame first = freshFrame (36500);
    const Frame second = RenderTestFrame (scene, 37500);
    EXPECT_TRUE (first.pixels == before.pixels) << "36.5 s drawn twice";
    int differing = 0;
    for (size_t i = 0; i < second.pixels.size (); ++i)
        differing += second.pixels[i] != after.pixels[i];
    EXPECT_EQ (differing, 0) << "37.5 s after 36.5 s against 37.5 s from a fresh start";
}

TEST_F (ShadowTest, ACasterOutOfSightStillShadesAndOneOutsideTheBoxIsLeftOut)
{
    // Beside the fixture's floor and casters: a square high above the middle of the floor, above
    // the camera's view but inside the box, and one far outside the box to the side.
    LwoObjectData high, wide;
    AddSurface (high, "High", {1, 1, 1});
    AddSquare (high, {0, 9, 0}, 0.5f, 1, true);
    archive.Add ("Demo/high.lwo", WriteLwoObject (high));
    AddSurface (wide, "Wide", {1, 1, 1});
    AddSquare (wide, {20, 5, 0}, 0.5f, 1, true);
    archive.Add ("Demo/wide.lwo", WriteLwoObject (wide));
    SceneRecord record;
    for (const char* name : {"Demo/floor.lwo", "Demo/casters.lwo", "Demo/high.lwo", "Demo/wide.lwo"}) {
        SceneObjectRecord item;
        item.name = name;
        record.objects.push_back (item);
    }
    SceneLightRecord sun;
    sun.motion = StillMotion (0, 0, 0, 0, kPi / 2);
    record.lights = {sun};
    record.cameras.resize (1);
    record.cameras[0].motion = StillCameraMotion (0, 8, -8, 0, kPi / 4);
    archive.AddText ("Demo/outside.lws", WriteScene (record));
    CloseArchive ("test.dat");
    archive.Open ();
    QuarnRenderBuffer* state = UseRenderTestState ();
    const Frame frame = RenderTestFrame (Load (1, 0.2f, 0, 4, "Demo/outside.lws"), 0);
    EXPECT_EQ (state->surfacesDrawn, 2) << "the floor and the casters; the high and the wide square are out of sight";
    EXPECT_EQ (state->castersDrawn, 3) << "the floor, the casters and the high square; the wide one is outside the box";
    ExpectFloor (frame, 0, -0.25f, 0.2f, 3, "under the square out of sight");
    ExpectFloor (frame, -kCasterX, -0.25f, 0.2f, 3, "under the low caster");
    ExpectFloor (frame, -0.5f * kCasterX, -0.25f, 1, 2, "between the two shadows");
}

TEST_F (ShadowTest, AFloorWithoutCausticsIsShadowedOnlyUnderItsCasters)
{
    // A floor box 24 x 2 x 24 with its top at y = -1.2 and no caustics layer, which casts and
    // receives, under the fixture's casters; the sun tilted, one camera straight above and one in
    // front that sees under the casters' near edges. Whatever the box's size, the floor is lit
    // beyond the box and across its own face, and dark under the casters: as lit as with shadows
    // off, or at the floor value of that light.
    constexpr float kTop = -1.2f;
    LwoObjectData box;
    AddSurface (box, "Slab", {1, 1, 1});
    AddSquare (box, {0, kTop, 0}, 12, 1, true);
    AddSquare (box, {0, kTop - 2, 0}, 12, 1, false);
    for (const int axis : {0, 2})
        for (const bool plus : {true, false}) {
            std::array<float, 3> c = {0, kTop - 1, 0};
            c[size_t (axis)] = plus ? 12.0f : -12.0f;
            AddSquare (box, c, 1, axis, plus);  // a patch of each side: faces seen edge-on from above
        }
    archive.Add ("Demo/slab.lwo", WriteLwoObject (box));
    SceneRecord record;
    SceneObjectRecord slab, casters;
    slab.name = "Demo/slab.lwo";
    casters.name = "Demo/casters.lwo";
    record.objects = {slab, casters};
    SceneLightRecord sun;
    sun.motion = StillMotion (0, 10, 0, 20 * kPi / 180, 65 * kPi / 180);
    record.lights = {sun};
    record.cameras.resize (2);
    record.cameras[0].motion = StillCameraMotion (0, 40, 0, 0, kPi / 2);
    record.cameras[1].motion = StillCameraMotion (0, 8 + kTop, -8, 0, kPi / 4);
    archive.AddText ("Demo/slab.lws", WriteScene (record));
    CloseArchive ("test.dat");
    archive.Open ();

    const auto at = [] (const Frame& frame, float x, float z) {
        const auto p = ScreenPoint ({x, kTop, z});
        EXPECT_TRUE (p[0] >= 0 && p[0] < kTestWidth && p[1] >= 0 && p[1] < kTestHeight) << x << ", " << z;
        return frame.At (std::clamp (p[0], 0, kTestWidth - 1), std::clamp (p[1], 0, kTestHeight - 1), 0);
    };
    QuarnScene* plain = LoadTestScene ("Demo/slab.lws", [] (QuarnSceneDescription& d) { d.causticsScale = 0.3f; });
    const int lit = at (RenderTestFrame (plain, 0), 0, 0);
    const int litInFront = at (RenderTestFrame (plain, 0, 1), 0, -0.25f);
    ASSERT_GT (lit, 100);
    ASSERT_GT (litInFront, 100);
    for (const float halfSize : {2.5f, 4.0f, 6.0f, 8.0f}) {
        QuarnScene* scene = LoadTestScene ("Demo/slab.lws", [&] (QuarnSceneDescription& d) {
            d.causticsScale = 0.3f;
            d.shadows = 1;
            d.shadowStyle = 1;
            d.shadowFloor = 0.3f;
            d.shadowDepthScale = 0.03f;
            ConstantEnvelope (&d.shadowX, 0);
            ConstantEnvelope (&d.shadowY, 6);
            ConstantEnvelope (&d.shadowZ, 0);
            ConstantEnvelope (&d.shadowW, halfSize);
        });
        const struct {
            int camera;
            float x, z;
            float light;
            const char* what;
        } points[] = {
            {0, -11.5f, 0, 1, "far beyond the box"},
            {0, 11.5f, 0, 1, "far beyond the box"},
            {0, 0, 11.5f, 1, "far beyond the box"},
            {0, 0, 0, 1, "between the casters"},
            {0, 0, -2.2f, 1, "inside the box, open"},
            {1, -kCasterX, -0.25f, 0.3f, "under the low caster"},
            {1, kCasterX, -0.25f, 0.3f, "under the high caster"},
            {1, 0, -0.25f, 1, "between the casters"},
        };
        for (const int camera : {0, 1}) {
            const Frame frame = RenderTestFrame (scene, 0, camera);
            for (const auto& p : points) {
                if (p.camera == camera) {
                    EXPECT_NEAR (at (frame, p.x, p.z), p.light * (camera == 0 ? lit : litInFront), 3)
                        << p.what << " at (" << p.x << ", " << p.z << "), box half-size " << halfSize;
                }
            }
        }
    }
}

TEST_F (ShadowTest, AFaceTurnedDownIsInItsOwnShadowAndAWallKeepsItsLight)
{
    // Plates standing clear of everything, in front of the casters, seen from the front at their
    // height with the sun low behind the camera: a wall, a plate turned down by a sixteenth of its
    // normal's length, and one turned well down. Nothing lies above any of them, yet the light from
    // straight above reaches only the wall; the slightly turned plate keeps half of it.
    const struct {
        float x;
        float down;                       // the normal's downward part
        float light;                      // of what the plate has with shadows off, at the floor value 0.2
        const char* what;
    } plates[] = {
        {-2.5f, 0, 1, "a wall"},
        {0, 0.0625f, 0.7f, "a plate turned down a little"},
        {2.5f, 0.6f, 0.2f, "a plate turned well down"},
    };
    LwoObjectData object;
    AddSurface (object, "Plates", {1, 1, 1});
    for (const auto& plate : plates) {
        // Facing the camera at -z and down: normal (0, -down, -sqrt (1 - down^2)); edges along x
        // and along the plate's tilted up direction.
        const float nz = -std::sqrt (1 - plate.down * plate.down);
        const float up[3] = {0, -nz, -plate.down};  // normal x up = -x
        const uint32_t first = uint32_t (object.points.size ());
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& corner : corners)
            object.points.push_back ({plate.x + 0.6f * corner[0], 2 + 0.6f * corner[1] * up[1], -2.5f + 0.6f * corner[1] * up[2]});
        // Corners 0-1-2 run anticlockwise seen from the camera: their (P0 - P1) x (P0 - P2) faces it.
        object.polygons.push_back ({{first, first + 2, first + 1}, 0});
        object.polygons.push_back ({{first, first + 3, first + 2}, 0});
    }
    archive.Add ("Demo/plates.lwo", WriteLwoObject (object));
    SceneRecord record;
    SceneObjectRecord floorItem, castersItem, platesItem;
    floorItem.name = "Demo/floor.lwo";
    castersItem.name = "Demo/casters.lwo";
    platesItem.name = "Demo/plates.lwo";
    record.objects = {floorItem, castersItem, platesItem};
    SceneLightRecord sun;
    sun.motion = StillMotion (0, 0, 0, 0, -20 * kPi / 180);  // pointing a little up, from behind the camera
    record.lights = {sun};
    record.cameras.resize (1);
    record.cameras[0].motion = StillCameraMotion (0, 2, -10);
    archive.AddText ("Demo/plates.lws", WriteScene (record));
    CloseArchive ("test.dat");
    archive.Open ();

    const Frame plain = RenderTestFrame (
        LoadTestScene ("Demo/plates.lws", [] (QuarnSceneDescription& d) { d.causticsScale = 1; }), 0);
    const Frame shadowed = RenderTestFrame (Load (1, 0.2f, 0, 4, "Demo/plates.lws"), 0);
    for (const auto& plate : plates) {
        const auto p = ScreenPoint ({plate.x, 2, -2.5f});
        ASSERT_GT (plain.At (p[0], p[1], 0), 100) << plate.what << " is lit with shadows off";
        EXPECT_NEAR (shadowed.At (p[0], p[1], 0), plate.light * float (plain.At (p[0], p[1], 0)), 3) << plate.what;
    }
}

TEST_F (ShadowTest, AFloorWithNoCoordinateLeftForItsLookupIsDrawnUnshadowed)
{
    // Seven picture layers and the sun take all eight texture coordinates the driver interpolates:
    // a floor without the caustics projection has none left for its shadow lookup. It loads and
    // is drawn as if unshadowed, instead of refusing the scene.
    LwoObjectData painted;
    AddSurface (painted, "Painted", {1, 1, 1});
    painted.surfaces[0].layers.assign (7, LwoLayer {});
    painted.clips = {{"Demo/white.tga"}};
    AddSquare (painted, {0, 0, 0}, 4, 1, true);
    archive.Add ("Demo/painted.lwo", WriteLwoObject (painted));
    SceneRecord record;
    SceneObjectRecord floorItem, castersItem;
    floorItem.name = "Demo/painted.lwo";
    castersItem.name = "Demo/casters.lwo";
    record.objects = {floorItem, castersItem};
    SceneLightRecord sun;
    sun.motion = StillMotion (0, 0, 0, 0, kPi / 2);
    record.lights = {sun};
    record.cameras.resize (1);
    record.cameras[0].motion = StillCameraMotion (0, 8, -8, 0, kPi / 4);
    archive.AddText ("Demo/painted.lws", WriteScene (record));
    CloseArchive ("test.dat");
    archive.Open ();
    ASSERT_EQ (ReadProgramLimits ().textureCoords, 8) << "the case needs a driver of eight coordinates";
    const Frame frame = RenderTestFrame (Load (1, 0.2f, 0, 4, "Demo/painted.lws"), 0);
    ExpectFloor (frame, 0, -0.25f, 1, 2, "between the casters");
    ExpectFloor (frame, -kCasterX, -0.25f, 1, 2, "under the low caster");
}

TEST_F (ShadowTest, ScenesWithoutShadowsLeaveTheMapAlone)
{
    QuarnScene* scene = LoadTestScene ("Demo/shadow.lws", [] (QuarnSceneDescription& d) { d.causticsScale = 1; });
    const Frame frame = RenderTestFrame (scene, 0);
    ExpectFloor (frame, -kCasterX, -0.25f, 1, 2, "no shadow");
}

TEST (ShadowCastingTest, LuminousBlendedAndAdditiveLayersCastNone)
{
    const struct {
        uint32_t flags[2];
        int layers;
        bool casts;
    } cases[] = {
        {{}, 0, true},
        {{MULTIPLY_BLEND | UV_MAPPED, CAUSTICS | MULTIPLY_BLEND}, 2, true},
        {{MULTIPLY_BLEND | UV_MAPPED, TRANSLUCENCY | ADD_BLEND | UV_MAPPED}, 2, false},
        {{TRANSPARENCY | MULTIPLY_BLEND | UV_MAPPED}, 1, false},
        {{LUMINOSITY | UV_MAPPED}, 1, false},
    };
    for (const auto& c : cases) {
        QuarnSurfaceData surface = {};
        surface.layerCount = c.layers;
        std::copy (c.flags, c.flags + 2, surface.layerFlags);
        EXPECT_EQ (SurfaceCastsShadow (surface), c.casts) << c.layers << " layers, first flags " << c.flags[0];
    }
}

}  // namespace
