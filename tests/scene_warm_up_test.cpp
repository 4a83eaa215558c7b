// Drawing every scene and clip once during the load: each scene and camera of the timeline is
// drawn, and each clip's first frame over its scene; the frames of playback come out as they would
// without it, and nothing of the schedule runs early.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "core/release.h"
#include "effects/clips.h"
#include "core/timeline.h"
#include "tests/render_fixture.h"
#include "tests/must_succeed.h"

namespace {

// Builds small archives of one-object scenes and clip scripts, loads them into the engine's slots,
// and checks that the warm-up draws the expected number of views and clip frames without changing
// what playback shows. Each test schedules its segments, takes reference frames through DemoFrame,
// clears the current scene and camera, runs the warm-up through LoadingStepsCounted and draws the
// same times again to compare them. The order matters: the reference frame drawn last stays in the
// window, and some checks read it there after the warm-up. The state comes from
// UseRenderTestState, so each test first drops the clip script it holds, and at its end releases
// its scenes and timeline.
std::vector<uint8_t> PaintedSquare (std::array<float, 3> colour)
{
    LwoObjectData object;
    AddSurface (object, "Paint", colour);
    AddSquare (object, {0, 0, 0}, 1, 2, false);
    return WriteLwoObject (object);
}

std::string OneObjectScene (const std::string& object)
{
    SceneRecord record;
    SceneObjectRecord item;
    item.name = object;
    record.objects = {item};
    record.lights.resize (1);
    // The tests schedule segments through both cameras[0] and cameras[1] of a scene, so a scene
    // needs two even where it holds a single object.
    record.cameras.resize (2);
    return WriteScene (record);
}

// Draws the demo at t milliseconds and reads the whole window back as four bytes a pixel. The
// frame also stays in the window afterwards, which the tests use: a later read without a draw
// shows whatever the warm-up left of it.
Frame DemoFrame (QuarnRenderBuffer* state, int t)
{
    RenderDemoFrame (t, state);
    Frame frame;
    frame.pixels.resize (size_t (kTestWidth) * kTestHeight * 4);
    ReadFramePixels (0, 0, kTestWidth, kTestHeight, frame.pixels.data ());
    return frame;
}

// The counter lives just as long as the call of work, so steps.done holds the steps of that call
// alone. Work is a plain function pointer, so a lambda passed here can't capture anything.
int LoadingStepsCounted (QuarnRenderBuffer* state, void (*work) (QuarnRenderBuffer*))
{
    LoadingStepCounter steps;
    work (state);
    return steps.done;
}

TEST (SceneWarmUpTest, DrawsEachSceneAndCameraOnceAndLeavesPlaybackAsItWas)
{
    QuarnRenderBuffer* state = UseRenderTestState ();
    // Clips add steps of their own to the warm-up, so with none loaded the count below is the
    // number of views alone.
    ReleaseClipScript (&state->clips);
    TestArchive archive;
    archive.Add ("Demo/red.lwo", PaintedSquare ({1, 0, 0}));
    archive.Add ("Demo/green.lwo", PaintedSquare ({0, 1, 0}));
    archive.AddText ("Demo/A.lws", OneObjectScene ("Demo/red.lwo"));
    archive.AddText ("Demo/B.lws", OneObjectScene ("Demo/green.lwo"));
    archive.Open ();
    LoadEngineSlots (state, {"Demo/A.lws", "Demo/B.lws"});
    QuarnScene* a = &state->slots.scenes[0];
    QuarnScene* b = &state->slots.scenes[1];
    state->schedule.loop = 0;
    // A, then B through two cameras, then A again through its first: four segments, three views.
    TimelinePlay (&state->schedule, 0, 0, 10000, a, &a->cameras[0], MustSucceed ());
    TimelinePlay (&state->schedule, 10000, 0, 5000, b, &b->cameras[0], MustSucceed ());
    TimelinePlay (&state->schedule, 15000, 0, 5000, b, &b->cameras[1], MustSucceed ());
    TimelinePlay (&state->schedule, 20000, 0, 5000, a, &a->cameras[0], MustSucceed ());
    // The point at 5000 lies between the reference frame at 2000 and B's start at 10000. The
    // reference frame doesn't reach it, but a warm-up that moved the schedule on to B's first
    // frame would mark it done.
    AddReleasePoint (state, 5000, MustSucceed ());

    const Frame before = DemoFrame (state, 2000);
    EXPECT_GT (before.At (kTestWidth / 2, kTestHeight / 2, 0), 100) << "A shows its red square";
    // Taken after the reference frame, since drawing may move a scene's own time. The warm-up
    // draws both scenes and has to hand both values back.
    const int32_t frameTimeA = a->frameTime, frameTimeB = b->frameTime;
    // Nulls can't be mistaken for a scene the warm-up drew, so the checks below tell a restored
    // value from one that was left behind.
    state->slots.currentScene = nullptr;
    state->slots.currentCamera = nullptr;

    GLint scissorBefore[4];
    glGetIntegerv (GL_SCISSOR_BOX, scissorBefore);
    EXPECT_EQ (LoadingStepsCounted (state, [] (QuarnRenderBuffer* s) { WarmUpScenes (s); }), 3);
    // OpenGL keeps an error flag until it is read, so this covers every GL call since the last
    // read and not the warm-up alone.
    EXPECT_EQ (glGetError (), GLenum (GL_NO_ERROR));
    // Only a corner of the window was drawn: the rest still shows the frame before.
    Frame afterWarmUp;
    afterWarmUp.pixels.resize (before.pixels.size ());
    // Read without DemoFrame, which would draw a new frame over the very pixels that are to be
    // checked.
    ReadFramePixels (0, 0, kTestWidth, kTestHeight, afterWarmUp.pixels.data ());
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ (afterWarmUp.At (kTestWidth / 2, kTestHeight / 2, c), before.At (kTestWidth / 2, kTestHeight / 2, c));
    // A scissor test left on would clip the clears and draws of playback to the warm-up's corner.
    EXPECT_EQ (glIsEnabled (GL_SCISSOR_TEST), GLboolean (GL_FALSE));
    GLint scissorAfter[4];
    glGetIntegerv (GL_SCISSOR_BOX, scissorAfter);
    EXPECT_TRUE (std::equal (scissorBefore, scissorBefore + 4, scissorAfter));
    EXPECT_EQ (state->slots.currentScene, nullptr);
    EXPECT_EQ (state->slots.currentCamera, nullptr);
    EXPECT_EQ (a->frameTime, frameTimeA);
    EXPECT_EQ (b->frameTime, frameTimeB);
    EXPECT_EQ (state->schedule.releaseLast->done, 0) << "B's first frame lies past the point, which must wait for playback";

    // Whole frames are compared byte for byte, so a small shift in time, camera or GL state shows
    // up too. The time 12000 lies in B's first segment, from 10000 to 15000.
    EXPECT_EQ (DemoFrame (state, 2000).pixels, before.pixels);
    EXPECT_GT (DemoFrame (state, 12000).At (kTestWidth / 2, kTestHeight / 2, 1), 100) << "B shows its green square";

    ReleaseScenes (state);
    FreeTimeline (&state->schedule);
}

// The bottom-left pixel of the window, where the warm-up draws.
std::array<int, 3> CornerColour ()
{
    // Four bytes are read for the one pixel, and alpha is then left out of the result, so the
    // checks compare colour alone.
    uint8_t rgba[4] = {};
    ReadFramePixels (0, 0, 1, 1, rgba);
    return {rgba[0], rgba[1], rgba[2]};
}

TEST (SceneWarmUpTest, DrawsEachClipsFirstFrameOverItsSceneAndLeavesTheClipsAsTheyWere)
{
    QuarnRenderBuffer* state = UseRenderTestState ();
    ReleaseClipScript (&state->clips);
    TestArchive archive;
    archive.Add ("Demo/red.lwo", PaintedSquare ({1, 0, 0}));
    archive.AddText ("Demo/A.lws", OneObjectScene ("Demo/red.lwo"));
    archive.Add ("Demo/blue.tga", FlatImage (0, 0, 255, 16));
    archive.Add ("Demo/white.tga", FlatImage (255, 255, 255, 16));
    // Whole-screen clips: Blue twice over the first camera (one frame draws both ways it is drawn),
    // White over the second camera, and a White that starts after the film, which is never seen.
    archive.AddText (kClipScript, "begin\n"
                                  "load texture Demo/blue.tga Blue\n"
                                  "load texture Demo/white.tga White\n"
                                  "play clip Blue null from 0:3:0 to 0:4:0 0 0 1 1 0 0 1 1 null null null null null\n"
                                  "play clip Blue null from 0:3:500 to 0:5:0 0 0 1 1 0 0 1 1 null null null null null\n"
                                  "play clip White null from 0:12:0 to 0:13:0 0 0 1 1 0 0 1 1 null null null null null\n"
                                  "play clip White null from 0:40:0 to 0:41:0 0 0 1 1 0 0 1 1 null null null null null\n"
                                  "end\n");
    archive.Open ();
    LoadEngineSlots (state, {"Demo/A.lws"});
    QuarnScene* a = &state->slots.scenes[0];
    QuarnSettings& settings = state->settings;
    state->schedule.loop = 0;
    TimelinePlay (&state->schedule, 0, 0, 10000, a, &a->cameras[0], MustSucceed ());
    TimelinePlay (&state->schedule, 10000, 0, 10000, a, &a->cameras[1], MustSucceed ());
    ASSERT_TRUE (LoadClipScript (kClipScript, &settings, &state->clips, MustSucceed ()));
    // A byte copy of the clip state as loaded, taken before any frame is drawn, so the comparison
    // at the end covers the reference frames as well as the warm-up. It covers the structure's own
    // bytes, not data it may point to.
    std::vector<uint8_t> clipsBefore (sizeof (QuarnClipState));
    std::memcpy (clipsBefore.data (), &state->clips, sizeof (QuarnClipState));

    // 3200 lies in the first Blue, from 3000 to 4000, and before the second starts at 3500. 12500
    // lies in the first White, from 12000 to 13000, which is in the second camera's segment.
    const Frame blueFrame = DemoFrame (state, 3200), whiteFrame = DemoFrame (state, 12500);
    EXPECT_EQ (blueFrame.At (kTestWidth / 2, kTestHeight / 2, 2), 255) << "the blue clip covers the frame";
    EXPECT_EQ (whiteFrame.At (kTestWidth / 2, kTestHeight / 2, 1), 255) << "the white clip covers the frame";
    // Drawn after the two clip frames so that the window holds a frame without a clip. Its corner
    // is black, so the white found there after the warm-up can't be a leftover of whiteFrame.
    const Frame before = DemoFrame (state, 2000);
    EXPECT_EQ (CornerColour (), (std::array<int, 3> {0, 0, 0})) << "no clip at 2 s";
    const int32_t frameTime = a->frameTime;
    state->slots.currentScene = nullptr;
    state->slots.currentCamera = nullptr;

    // Two views and two clip frames: the second Blue draws as the first, the last White never shows.
    EXPECT_EQ (LoadingStepsCounted (state, [] (QuarnRenderBuffer* s) { WarmUpScenes (s); }), 4);
    EXPECT_EQ (glGetError (), GLenum (GL_NO_ERROR));
    EXPECT_EQ (CornerColour (), (std::array<int, 3> {255, 255, 255})) << "the white clip's frame was drawn last";
    Frame afterWarmUp;
    afterWarmUp.pixels.resize (before.pixels.size ());
    ReadFramePixels (0, 0, kTestWidth, kTestHeight, afterWarmUp.pixels.data ());
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ (afterWarmUp.At (kTestWidth / 2, kTestHeight / 2, c), before.At (kTestWidth / 2, kTestHeight / 2, c))
            << "only the corner was drawn";
    EXPECT_EQ (glIsEnabled (GL_SCISSOR_TEST), GLboolean (GL_FALSE));
    EXPECT_EQ (state->slots.currentScene, nullptr);
    EXPECT_EQ (a->frameTime, frameTime);
    EXPECT_EQ (std::memcmp (&state->clips, clipsBefore.data (), sizeof (QuarnClipState)), 0) << "the clips are as loaded";

    // All three times are drawn again: one in each clip that was warmed up, and one with no clip
    // over the scene.
    EXPECT_EQ (DemoFrame (state, 3200).pixels, blueFrame.pixels);
    EXPECT_EQ (DemoFrame (state, 12500).pixels, whiteFrame.pixels);
    EXPECT_EQ (DemoFrame (state, 2000).pixels, before.pixels);

    ReleaseClipScript (&state->clips);
    ReleaseScenes (state);
    FreeTimeline (&state->schedule);
}

// A warm-up drawn by several processes: each takes whole scenes, so that the views of a scene and
// the clips over it, which share its variants, are built once.
TEST (SceneWarmUpTest, EachScenesShareDrawsItsViewsAndClipsAndTheBusiestSceneComesFirst)
{
    QuarnRenderBuffer* state = UseRenderTestState ();
    ReleaseClipScript (&state->clips);
    TestArchive archive;
    archive.Add ("Demo/red.lwo", PaintedSquare ({1, 0, 0}));
    archive.Add ("Demo/green.lwo", PaintedSquare ({0, 1, 0}));
    archive.AddText ("Demo/A.lws", OneObjectScene ("Demo/red.lwo"));
    archive.AddText ("Demo/B.lws", OneObjectScene ("Demo/green.lwo"));
    // Fills slot 2 but gets no segment below, so it stands for a scene that is loaded and never
    // played.
    archive.AddText ("Demo/Unused.lws", OneObjectScene ("Demo/red.lwo"));
    archive.Add ("Demo/blue.tga", FlatImage (0, 0, 255, 16));
    // One clip, over B's first view.
    archive.AddText (kClipScript, "begin\n"
                                  "load texture Demo/blue.tga Blue\n"
                                  "play clip Blue null from 0:12:0 to 0:13:0 0 0 1 1 0 0 1 1 null null null null null\n"
                                  "end\n");
    archive.Open ();
    LoadEngineSlots (state, {"Demo/A.lws", "Demo/B.lws", "Demo/Unused.lws"});
    QuarnScene* a = &state->slots.scenes[0];
    QuarnScene* b = &state->slots.scenes[1];
    QuarnSettings& settings = state->settings;
    state->schedule.loop = 0;
    TimelinePlay (&state->schedule, 0, 0, 10000, a, &a->cameras[0], MustSucceed ());
    TimelinePlay (&state->schedule, 10000, 0, 5000, b, &b->cameras[0], MustSucceed ());
    TimelinePlay (&state->schedule, 15000, 0, 5000, b, &b->cameras[1], MustSucceed ());
    TimelinePlay (&state->schedule, 20000, 0, 5000, a, &a->cameras[0], MustSucceed ());
    ASSERT_TRUE (LoadClipScript (kClipScript, &settings, &state->clips, MustSucceed ()));

    // B has two views and a clip, A one view; the third slot is never shown.
    int32_t order[4] = {-1, -1, -1, -1};
    // The result is the number of slots written, busiest first. B in slot 1 has 2 views + 1 clip =
    // 3 steps, A in slot 0 has 1, and slot 2 has none and is left out.
    ASSERT_EQ (WarmUpOrder (state, order, 4), 2);
    EXPECT_EQ (order[0], 1);
    EXPECT_EQ (order[1], 0);
    // With room for one slot the result is 1 and not the 2 scenes there are, and the busiest is
    // the one that is kept.
    EXPECT_EQ (WarmUpOrder (state, order, 1), 1);
    EXPECT_EQ (order[0], 1);

    // 12500 lies in the clip from 12000 to 13000, so B's reference frame holds the scene with the
    // clip over it.
    const Frame aFrame = DemoFrame (state, 2000), bFrame = DemoFrame (state, 12500);
    state->slots.currentScene = nullptr;
    state->slots.currentCamera = nullptr;
    const int32_t frameTimeA = a->frameTime, frameTimeB = b->frameTime;
    // Static, because the inner lambda has to turn into a plain function pointer and so can't
    // capture the slot. A static local can be used without a capture.
    static int32_t scene = 0;
    auto sceneSteps = [state] (int32_t slot) {
        scene = slot;
        return LoadingStepsCounted (state, [] (QuarnRenderBuffer* s) { WarmUpScene (s, scene); });
    };
    // Slot 1 takes 3 steps and slot 0 takes 1, which makes the 4 of the whole warm-up below. The
    // unplayed slot 2 draws nothing, and neither do -1 and 3, which lie outside the three loaded
    // slots.
    const struct {
        int32_t slot;
        int steps;
    } cases[] = {{1, 3}, {0, 1}, {2, 0}, {-1, 0}, {3, 0}};
    for (const auto& c : cases)
        EXPECT_EQ (sceneSteps (c.slot), c.steps) << "slot " << c.slot;
    EXPECT_EQ (LoadingStepsCounted (state, [] (QuarnRenderBuffer* s) { WarmUpScenes (s); }), 4)
        << "the whole warm-up draws what the scenes' shares draw together";
    EXPECT_EQ (glGetError (), GLenum (GL_NO_ERROR));
    EXPECT_EQ (glIsEnabled (GL_SCISSOR_TEST), GLboolean (GL_FALSE));
    EXPECT_EQ (state->slots.currentScene, nullptr);
    EXPECT_EQ (a->frameTime, frameTimeA);
    EXPECT_EQ (b->frameTime, frameTimeB);
    EXPECT_EQ (DemoFrame (state, 2000).pixels, aFrame.pixels);
    EXPECT_EQ (DemoFrame (state, 12500).pixels, bFrame.pixels);

    ReleaseClipScript (&state->clips);
    ReleaseScenes (state);
    FreeTimeline (&state->schedule);
}

}  // namespace
