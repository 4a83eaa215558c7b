// What the object pass leaves out: surfaces whose bounds lie outside the view, seen in the pixels
// and in the count of surfaces drawn.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <string>

#include "render/render_scene.h"
#include "tests/render_fixture.h"

namespace {

TEST (ViewPlanesTest, ASphereIsOutsideOnlyWhenNoPartOfItIsInView)
{
    // The box -1..1 in every axis, seen through an orthographic projection, and the same box
    // moved by the model-view matrix and seen at twice the size.
    UseRenderTestState ();
    const struct {
        const char* what;
        float scale, shift;               // model-view: x' = scale x + shift
        float sphere[4];
        bool outside;
    } cases[] = {
        {"inside", 1, 0, {0, 0, 0, 0.5f}, false},
        {"touching the right edge from outside", 1, 0, {1.5f, 0, 0, 0.51f}, false},
        {"just past the right edge", 1, 0, {1.5f, 0, 0, 0.49f}, true},
        {"just past the far plane", 1, 0, {0, 0, -1.6f, 0.5f}, true},
        {"just past the bottom", 1, 0, {0, -1.6f, 0, 0.5f}, true},
        {"larger than the view, centred outside", 1, 0, {0, 5, 0, 4.5f}, false},
        {"moved into view", 1, -3, {3, 0, 0, 0.5f}, false},
        {"moved out of view", 1, 3, {0, 0, 0, 0.5f}, true},
        {"scaled: half the units reach as far", 2, 0, {0.74f, 0, 0, 0.25f}, false},
        {"scaled: just past the edge", 2, 0, {0.76f, 0, 0, 0.24f}, true},
    };
    glMatrixMode (GL_PROJECTION);
    glPushMatrix ();
    glLoadIdentity ();
    glOrtho (-1, 1, -1, 1, -1, 1);
    glMatrixMode (GL_MODELVIEW);
    glPushMatrix ();
    for (const auto& c : cases) {
        glLoadIdentity ();
        glTranslatef (c.shift, 0, 0);
        glScalef (c.scale, c.scale, c.scale);
        ViewPlanes planes;
        CurrentViewPlanes (&planes);
        EXPECT_EQ (SphereOutsideView (planes, c.sphere), c.outside) << c.what;
    }
    glPopMatrix ();
    glMatrixMode (GL_PROJECTION);
    glPopMatrix ();
    glMatrixMode (GL_MODELVIEW);
}

// The camera at z = -5 looking along +z. A white square in the middle (its object's second
// surface far above the view), a red one whose inner edge lies 0.06 units inside the picture's
// edge, a green one behind the camera, one beyond the far plane, a skinned one beside the view
// (its bones could bring it in) and a blue one on a null that slides it out of view in 1 s.
class ViewCullingTest : public testing::Test {
protected:
    void SetUp () override
    {
        UseRenderTestState ();
        const SceneFrustum f = ComputeSceneFrustum (3.2f, kTestWidth, kTestHeight);
        halfWidth = static_cast<float> (f.left / f.zNear) * 5.0f;
        TestArchive archive;
        LwoObjectData middle;
        AddSurface (middle, "White", {1, 1, 1});
        AddSurface (middle, "Above", {1, 1, 1});
        AddSquare (middle, {0, 0, 0}, 0.3f, 2, false, 0);
        AddSquare (middle, {0, 6, 0}, 0.3f, 2, false, 1);
        archive.Add ("Demo/middle.lwo", WriteLwoObject (middle));
        const auto single = [&] (const std::string& name, std::array<float, 3> colour, std::array<float, 3> at, float h) {
            LwoObjectData square;
            AddSurface (square, name, colour);
            AddSquare (square, at, h, 2, false);
            archive.Add ("Demo/" + name + ".lwo", WriteLwoObject (square));
        };
        single ("edge", {1, 0, 0}, {halfWidth + 0.2f - 0.06f, 0, 0}, 0.2f);
        single ("behind", {0, 1, 0}, {0, 0, -10}, 0.5f);
        single ("far", {0, 1, 0}, {0, 0, 1200}, 1);
        single ("sliding", {0, 0, 1}, {0, -1, 0}, 0.2f);
        LwoObjectData skinned;
        AddSurface (skinned, "Skin", {0, 1, 0});
        AddSquare (skinned, {halfWidth + 3, 0, 0}, 0.5f, 2, false);
        skinned.weightMaps = {{"Spine", {}}};
        for (uint32_t p = 0; p < 4; ++p)
            skinned.weightMaps[0].entries.push_back ({p, {1, 0}});
        archive.Add ("Demo/skinned.lwo", WriteLwoObject (skinned));

        SceneRecord record;
        for (const char* name : {"middle", "edge", "behind", "far", "skinned"}) {
            SceneObjectRecord object;
            object.name = std::string ("Demo/") + name + ".lwo";
            record.objects.push_back (object);
        }
        SceneBoneRecord bone;
        bone.weightMapName = "Spine";
        bone.parent = ObjectItem (4);
        record.objects[4].bones = {bone};
        SceneObjectRecord slide;
        slide.isNull = true;
        slide.name = "Slide";
        slide.motion[0] = MakeEnvelopeData ({{0, 0}, {1, 10}}, kShapeLinear);
        record.objects.push_back (slide);
        SceneObjectRecord sliding;
        sliding.name = "Demo/sliding.lwo";
        sliding.parent = ObjectItem (5);
        record.objects.push_back (sliding);
        record.lights.resize (1);
        record.cameras.resize (1);
        archive.AddText ("Demo/culling.lws", WriteScene (record));
        archive.Open ();
        scene = LoadTestScene ("Demo/culling.lws", [] (QuarnSceneDescription& d) { d.causticsScale = 1; });
        CloseArchive ("test.dat");
    }

    float halfWidth = 0;
    QuarnScene* scene = nullptr;
};

TEST_F (ViewCullingTest, WhatLiesOutsideTheViewIsNotDrawnAndTheRestIs)
{
    QuarnRenderBuffer* state = UseRenderTestState ();
    const Frame start = RenderTestFrame (scene, 0);
    // The middle square, the edge square, the skinned one and the sliding one; not the surface
    // above the view, nor the squares behind the camera and past the far plane.
    EXPECT_EQ (state->surfacesDrawn, 4);
    const auto middle = ScreenPoint ({0, 0, 0});
    ExpectColor (start, middle[0], middle[1], {1, 1, 1}, 3, "the middle square");
    // The edge square's sliver: the picture's outermost columns on its side.
    const auto inside = ScreenPoint ({halfWidth - 0.03f, 0, 0});
    const int column = inside[0] < kTestWidth / 2 ? 0 : kTestWidth - 1;
    ExpectColor (start, column, middle[1], {1, 0, 0}, 3, "the sliver of the square just inside the edge");
    const auto sliding = ScreenPoint ({0, -1, 0});
    ExpectColor (start, sliding[0], sliding[1], {0, 0, 1}, 3, "the sliding square at its start");

    const Frame end = RenderTestFrame (scene, 1000);
    EXPECT_EQ (state->surfacesDrawn, 3) << "the sliding square has left the view with its null";
    ExpectColor (end, sliding[0], sliding[1], {0, 0, 0}, 1, "where the sliding square was");
    ExpectColor (end, column, middle[1], {1, 0, 0}, 3, "the sliver is still there");
}

TEST_F (ViewCullingTest, AFrameDrawnBeforePlaybackDrawsEverySurface)
{
    // The frames drawn during the load build the driver's code for every surface, including those
    // that come into view only later in the scene; playback leaves them out again.
    QuarnRenderBuffer* state = UseRenderTestState ();
    state->drawingUnseen = 1;
    RenderTestFrame (scene, 0);
    state->drawingUnseen = 0;
    EXPECT_EQ (state->surfacesDrawn, 7);
    RenderTestFrame (scene, 0);
    EXPECT_EQ (state->surfacesDrawn, 4);
}

}  // namespace
