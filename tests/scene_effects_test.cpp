// Scene effects: entries made from null items, the stages, and the Gaussian blur's spread of a
// bright line on the headless context.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "base/status.h"
#include "core/timeline.h"
#include "effects/gaussian_blur.h"
#include "effects/scene_effects.h"
#include "effects/screen_pass.h"
#include "shaders/program_builder.h"
#include "tests/allocation_counter.h"
#include "tests/render_fixture.h"
#include "tests/must_succeed.h"

namespace {

SceneObjectRecord Null (const std::string& name, std::vector<EnvelopeData> motion = StillMotion (0, 0, 0))
{
    SceneObjectRecord null;
    null.isNull = true;
    null.name = name;
    null.motion = std::move (motion);
    return null;
}

// A scene of null items only, with one light and one camera, loaded into a slot of its own.
QuarnScene* LoadNullScene (const std::string& path, const std::vector<SceneObjectRecord>& nulls)
{
    SceneRecord record;
    record.objects = nulls;
    record.lights.push_back ({});
    record.cameras.push_back ({});
    TestArchive archive;
    archive.AddText (path, WriteScene (record));
    archive.Open ();
    return LoadTestScene (path.c_str (), [] (QuarnSceneDescription&) {});
}

// Makes the scenes the engine's slots, as the timeline script leaves them, and builds the effects.
bool BuildEffectsOf (std::vector<QuarnScene*> scenes, QuarnError* error)
{
    QuarnRenderBuffer* state = UseRenderTestState ();
    // The slots take the scenes over: the record gives them back with its own.
    ReleaseScenes (state);
    state->slots.scenes = static_cast<QuarnScene*> (std::calloc (scenes.size (), sizeof (QuarnScene)));
    state->slots.sceneCount = static_cast<int> (scenes.size ());
    for (size_t i = 0; i < scenes.size (); ++i) {
        state->slots.scenes[i] = *scenes[i];
        *scenes[i] = QuarnScene {};
        std::snprintf (state->slots.scenes[i].name, sizeof state->slots.scenes[i].name, "scene%zu", i + 1);
    }
    return BuildEffects (state, &state->screen, error);
}

void BuildEffectsOf (std::vector<QuarnScene*> scenes)
{
    BuildEffectsOf (std::move (scenes), MustSucceed ());
}

TEST (SceneEffectsTest, EveryNullItemTakesAnEntryOnlyTheBlurDraws)
{
    QuarnScene* blurred =
        LoadNullScene ("Demo/blurred.lws", {Null ("HorizontalGaussian"), Null ("HorizontalGaussian copy")});
    QuarnScene* plain = LoadNullScene ("Demo/plain.lws", {});
    QuarnRenderBuffer* state = UseRenderTestState ();
    LoadingStepCounter steps;
    BuildEffectsOf ({blurred, plain});

    const QuarnScene& first = state->slots.scenes[0];
    ASSERT_EQ (first.effectCount, 2);
    EXPECT_EQ (first.effects[0].stage, kEffectStageAfterClips);
    EXPECT_EQ (first.effects[0].kind, kEffectGaussianBlur);
    EXPECT_NE (first.effects[0].firstPassProgram, 0u);
    EXPECT_NE (first.effects[0].secondPassProgram, 0u);
    EXPECT_EQ (first.effects[1].stage, 0);
    EXPECT_EQ (first.effects[1].kind, kEffectDrawsNothing);
    EXPECT_EQ (state->slots.scenes[1].effectCount, 0);
    EXPECT_EQ (steps.done, 2) << "one loading step per entry";
    EXPECT_NE (state->screen.screenCopyTexture, 0u) << "the blur needs the screen copy even without a graded scene";
    EXPECT_EQ (glGetError (), static_cast<GLenum> (GL_NO_ERROR));
}

TEST (SceneEffectsTest, MoreNullItemsThanEntriesAreRefused)
{
    std::vector<SceneObjectRecord> nulls;
    for (int i = 0; i <= kMaxEffects; ++i)
        nulls.push_back (Null ("Pivot" + std::to_string (i)));
    QuarnScene* scene = LoadNullScene ("Demo/crowded.lws", nulls);
    QuarnError error {};
    EXPECT_FALSE (BuildEffectsOf ({scene}, &error));
    EXPECT_STREQ (error.message,
                  "scene \"scene1\": the null item \"Pivot16\" is one more than the 16 effect entries a scene holds");
}

TEST (GaussianBlurTextTest, BothDialectsBothAxes)
{
    struct Case {
        bool nv, vertical;
        std::vector<std::string> pieces;
    } cases[] = {
        {false, false, {"PARAM off00 = { 0.1,  0.0, 0, 0 };", "PARAM off11 = { -0.6,  0.0, 0, 0 };",
                        "PARAM gg  = {0.22, 0.22, 0.22, 0.22};", "PARAM g05 = {0.01, 0.01, 0.01, 0.01};",
                        "PARAM size = program.local[0];", "PARAM edge = program.local[1];",
                        "MAD s00, off00, size, fragment.texcoord[0];", "MIN s00, s00, edge;", "MIN s11, s11, edge;",
                        "TEX t11, s11, texture[0], 2D;", "MAD\tsum, t06, g00, sum;", "MAD\tsum, t10, g04, sum;",
                        "MAD\tresult.color, t11, g05, sum;"}},
        {false, true, {"PARAM off00 = {0.0,  0.1,  0, 0 };", "PARAM off06 = {0.0,  -0.1,  0, 0 };"}},
        {true, false, {"DEFINE off00 = { 0.1,  0.0, 0, 0 };", "DEFINE gg  = {0.22, 0.22, 0.22, 0.22};",
                       "DECLARE size;MOV R25,size;", "DECLARE edge;", "MINR R1, R1, edge;", "MINR R12, R12, edge;",
                       "TEX R0, f[TEX0], TEX0, 2D;", "MULR R0, R0, gg;",
                       "MADR R12, off11, R25, f[TEX0];", "TEX R24, R12, TEX0, 2D;", "MADR\tR0, R23, g04, R0;",
                       "MADR\to[COLR], R24, g05, R0;"}},
        {true, true, {"DEFINE off00 = { 0.0,  0.1, 0, 0 };", "DEFINE off11 = { 0.0,  -0.6, 0, 0 };"}},
    };
    for (const Case& c : cases) {
        BeginProgramText (c.nv ? GL_FRAGMENT_PROGRAM_NV : GL_FRAGMENT_PROGRAM_ARB);
        AppendGaussianBlurText (c.nv, c.vertical);
        EndProgramText ();
        const std::string text = ProgramText ();
        for (const std::string& piece : c.pieces)
            EXPECT_NE (text.find (piece), std::string::npos) << "nv " << c.nv << " vertical " << c.vertical << ": " << piece;
    }
}

// A scene whose blur null moves along x from x0 at 0 s to x1 at 1 s, its effects built for each
// test (the engine's state is given back after every test).
class GaussianBlurTest : public testing::Test {
protected:
    void SetUp () override
    {
        std::vector<EnvelopeData> motion = StillMotion (0, 0, 0);
        motion[0] = MakeEnvelopeData ({{0.0f, kStepsAtStart * kPixelStep}, {1.0f, kStepsAtEnd * kPixelStep}}, 3);
        BuildEffectsOf ({LoadNullScene ("Demo/blur.lws", {Null ("HorizontalGaussian", motion)})});
    }

    // A tap offset of one pixel step moves a sample by 0.1 x size texture units, size being the
    // null's x; the screen-copy texture is 512 texels wide and high for the test window.
    static constexpr float kPixelStep = 1.0f / (0.1f * 512.0f);
    static constexpr float kStepsAtStart = 2.0f;
    static constexpr float kStepsAtEnd = 3.0f;
    static constexpr int kLineX = 128;
    static constexpr int kLineValue = 200;

    // Black picture with a vertical line of grey kLineValue at column kLineX, then stage 3 at t.
    std::vector<int> BlurredRow (int time)
    {
        QuarnRenderBuffer* state = UseRenderTestState ();
        state->slots.currentScene = &state->slots.scenes[0];
        glViewport (0, 0, kTestWidth, kTestHeight);
        glClearColor (0, 0, 0, 0);
        glClear (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable (GL_SCISSOR_TEST);
        glScissor (kLineX, 0, 1, kTestHeight);
        const float v = kLineValue / 255.0f;
        glClearColor (v, v, v, 1);
        glClear (GL_COLOR_BUFFER_BIT);
        glDisable (GL_SCISSOR_TEST);
        RunEffectStage (&state->screen, state, kEffectStageBeforeScene, time);  // nothing runs at stage 1
        RunEffectStage (&state->screen, state, kEffectStageAfterClips, time);
        std::vector<uint8_t> pixels (kTestWidth * 4);
        glReadPixels (0, kTestHeight / 2, kTestWidth, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data ());
        EXPECT_EQ (glGetError (), static_cast<GLenum> (GL_NO_ERROR));
        EXPECT_TRUE (glIsEnabled (GL_DEPTH_TEST));
        EXPECT_FALSE (glIsEnabled (GL_FRAGMENT_PROGRAM_ARB));
        std::vector<int> row (kTestWidth);
        for (int x = 0; x < kTestWidth; ++x)
            row[x] = pixels[4 * x];
        return row;
    }
};

TEST_F (GaussianBlurTest, LineSpreadsByTheNullsXPosition)
{
    // The horizontal pass leaves weight g(k) at k steps on each side; the vertical pass then sees
    // a column of one value and brightens it by the sum of the weights, 1.12.
    const float weights[7] = {0.22f, 0.17f, 0.12f, 0.08f, 0.05f, 0.02f, 0.01f};
    for (const auto& [time, steps] : {std::pair {0, int (kStepsAtStart)}, std::pair {1000, int (kStepsAtEnd)}}) {
        const std::vector<int> row = BlurredRow (time);
        for (int k = 0; k <= 6; ++k) {
            const float expected = kLineValue * weights[k] * 1.12f;
            EXPECT_NEAR (row[kLineX + k * steps], expected, 2.5) << "t " << time << " tap +" << k;
            EXPECT_NEAR (row[kLineX - k * steps], expected, 2.5) << "t " << time << " tap -" << k;
        }
        for (int dx : {1, steps + 1, 6 * steps + 1, 7 * steps})
            EXPECT_EQ (row[kLineX + dx], 0) << "t " << time << " between or beyond the taps, +" << dx;
    }
}

TEST_F (GaussianBlurTest, AFlatGreyStaysFlatUpToTheEdges)
{
    // Every tap reads the picture itself, never the texels beyond the copied region: a flat grey
    // comes out the same everywhere, 1.12 x 1.12 brighter, at both widths.
    QuarnRenderBuffer* state = UseRenderTestState ();
    state->slots.currentScene = &state->slots.scenes[0];
    const int expected = int (100 * 1.12f * 1.12f + 0.5f);
    for (const int time : {0, 1000}) {
        glViewport (0, 0, kTestWidth, kTestHeight);
        glClearColor (100 / 255.0f, 100 / 255.0f, 100 / 255.0f, 1);
        glClear (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        RunEffectStage (&state->screen, state, kEffectStageAfterClips, time);
        std::vector<uint8_t> pixels (kTestWidth * kTestHeight * 4);
        glReadPixels (0, 0, kTestWidth, kTestHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data ());
        for (const int x : {0, 1, kTestWidth / 2, kTestWidth - 2, kTestWidth - 1})
            for (const int y : {0, 1, kTestHeight / 2, kTestHeight - 2, kTestHeight - 1})
                EXPECT_NEAR (pixels[(y * kTestWidth + x) * 4], expected, 2) << "t " << time << " at (" << x << ", " << y << ")";
    }
}

TEST_F (GaussianBlurTest, TheScreenCopyGrowsWithThePicture)
{
    // A screen copy made for a smaller picture (the window grew since the load) grows before the
    // copy, which then takes the whole picture: still flat, and no GL error.
    QuarnRenderBuffer* state = UseRenderTestState ();
    state->slots.currentScene = &state->slots.scenes[0];
    glDeleteTextures (1, &state->screen.screenCopyTexture);
    CreateScreenCopyTexture (&state->screen, 128, 64);
    glViewport (0, 0, kTestWidth, kTestHeight);
    glClearColor (100 / 255.0f, 100 / 255.0f, 100 / 255.0f, 1);
    glClear (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    RunEffectStage (&state->screen, state, kEffectStageAfterClips, 500);
    EXPECT_EQ (glGetError (), static_cast<GLenum> (GL_NO_ERROR));
    EXPECT_EQ (state->screen.screenCopyWidth, 512);
    EXPECT_EQ (state->screen.screenCopyHeight, 512);
    std::vector<uint8_t> pixels (kTestWidth * kTestHeight * 4);
    glReadPixels (0, 0, kTestWidth, kTestHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data ());
    const int expected = int (100 * 1.12f * 1.12f + 0.5f);
    for (const int x : {0, kTestWidth / 2, kTestWidth - 1})
        for (const int y : {0, kTestHeight / 2, kTestHeight - 1})
            EXPECT_NEAR (pixels[(y * kTestWidth + x) * 4], expected, 2) << "at (" << x << ", " << y << ")";
}

TEST_F (GaussianBlurTest, StagesAllocateNothing)
{
    QuarnRenderBuffer* state = UseRenderTestState ();
    state->slots.currentScene = &state->slots.scenes[0];
    // The driver compiles its variants of the state on first use (in C++): count a second round.
    for (int round = 0; round < 2; ++round) {
        const long before = allocations;
        for (int time = 0; time < 2000; time += 100) {
            RunEffectStage (&state->screen, state, kEffectStageBeforeScene, time);
            RunEffectStage (&state->screen, state, kEffectStageAfterClips, time);
        }
        if (round == 1) {
            EXPECT_EQ (allocations, before);
        }
    }
}

TEST_F (GaussianBlurTest, NoWidthOnlyBrightensTheLine)
{
    // An x position of 0 puts every tap on the centre: each pass only multiplies by 1.12.
    QuarnRenderBuffer* state = UseRenderTestState ();
    QuarnEffect& blur = state->slots.scenes[0].effects[0];
    const Envelope saved = blur.motion[0];
    Envelope zero = {};
    ConstantEnvelope (&zero, 0.0f);
    blur.motion[0] = zero;
    const std::vector<int> row = BlurredRow (500);
    blur.motion[0] = saved;
    FreeEnvelope (&zero);
    EXPECT_NEAR (row[kLineX], kLineValue * 1.12f * 1.12f, 2.5);
    EXPECT_EQ (row[kLineX - 1], 0);
    EXPECT_EQ (row[kLineX + 1], 0);
}

TEST_F (GaussianBlurTest, NoWidthGivesWithOneFetchWhatThirteenGive)
{
    // At an x position of 0 the blur runs one fetch for all thirteen taps: the frames it gives are
    // those of the full passes, byte for byte, over a picture with an edge in every direction.
    QuarnRenderBuffer* state = UseRenderTestState ();
    state->slots.currentScene = &state->slots.scenes[0];
    QuarnEffect& blur = state->slots.scenes[0].effects[0];
    const Envelope saved = blur.motion[0];
    Envelope zero = {};
    ConstantEnvelope (&zero, 0.0f);
    blur.motion[0] = zero;
    // Cells of 4 x 4 pixels in colours that hardly repeat.
    const auto paint = [] {
        glEnable (GL_SCISSOR_TEST);
        for (int y = 0; y < kTestHeight; y += 4)
            for (int x = 0; x < kTestWidth; x += 4) {
                const uint32_t h = (uint32_t (x) * 73856093u ^ uint32_t (y) * 19349663u) * 2654435761u;
                glScissor (x, y, 4, 4);
                glClearColor ((h >> 24) / 255.0f, ((h >> 16) & 255) / 255.0f, ((h >> 8) & 255) / 255.0f, 1);
                glClear (GL_COLOR_BUFFER_BIT);
            }
        glDisable (GL_SCISSOR_TEST);
        std::vector<uint8_t> pixels (kTestWidth * kTestHeight * 4);
        glReadPixels (0, 0, kTestWidth, kTestHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data ());
        return pixels;
    };
    std::vector<uint8_t> picture;
    const auto frame = [&] {
        glViewport (0, 0, kTestWidth, kTestHeight);
        picture = paint ();
        RunEffectStage (&state->screen, state, kEffectStageAfterClips, 500);
        std::vector<uint8_t> pixels (picture.size ());
        glReadPixels (0, 0, kTestWidth, kTestHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data ());
        return pixels;
    };
    ASSERT_NE (state->screen.stillBlurProgram, 0u);
    const std::vector<uint8_t> one = frame ();
    const uint32_t still = state->screen.stillBlurProgram;
    state->screen.stillBlurProgram = 0;
    const std::vector<uint8_t> thirteen = frame ();
    state->screen.stillBlurProgram = still;
    blur.motion[0] = saved;
    FreeEnvelope (&zero);
    EXPECT_EQ (glGetError (), static_cast<GLenum> (GL_NO_ERROR));
    int apart = 0;
    for (size_t i = 0; i < one.size (); ++i)
        apart += one[i] != thirteen[i];
    EXPECT_EQ (apart, 0);
    EXPECT_NE (one, picture) << "the picture was brightened";
}

}  // namespace
