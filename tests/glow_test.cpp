// The glow and colour-correction pass: buffer sizes, the built-in programs, the glow around a
// glowing surface and grading chains on a flat grey.
#include <gtest/gtest.h>

#include <string>

#include "base/gl_extensions.h"
#include "core/scene_presets.h"
#include "effects/glow.h"
#include "effects/scene_effects.h"
#include "shaders/program_builder.h"
#include "tests/render_fixture.h"

namespace {

TEST (GlowSizeTest, PowersOfTwoFromFiveHundredTwelve)
{
    const int cases[][2] = {{640, 1024}, {480, 512}, {800, 1024}, {600, 1024}, {1280, 2048},
                            {1024, 1024}, {512, 512}, {384, 512}, {1, 512}, {1025, 2048}};
    for (const auto& c : cases)
        EXPECT_EQ (GlowTextureSize (c[0]), c[1]) << c[0];
}

TEST (GlowSizeTest, BuffersHoldThePictureDrawnWindowedOrNot)
{
    QuarnRenderBuffer* state = UseRenderTestState ();
    QuarnSettings& settings = state->settings;
    const struct {
        int fullscreen, renderWidth, renderHeight, screenWidth, screenHeight, width, height;
    } cases[] = {{1, 640, 480, 1920, 1080, 1024, 512}, {1, 1280, 1024, 1920, 1080, 2048, 1024},
                 {0, 640, 480, 1920, 1080, 1024, 512}, {0, 400, 300, 512, 384, 512, 512},
                 // A window larger than the screen (a headless screen is 1024 wide).
                 {0, 1280, 960, 1024, 768, 2048, 1024}, {0, 1920, 1440, 1024, 768, 2048, 2048}};
    for (const auto& c : cases) {
        settings.fullscreen = c.fullscreen;
        state->geometry.renderWidth = c.renderWidth;
        state->geometry.renderHeight = c.renderHeight;
        state->geometry.screenWidth = c.screenWidth;
        state->geometry.screenHeight = c.screenHeight;
        QuarnScene scene = {};
        PrepareSceneScreenTargets (&state->screen, state, &scene);
        EXPECT_EQ (scene.description.glowWidth, c.width) << c.renderWidth;
        EXPECT_EQ (scene.description.glowHeight, c.height) << c.renderHeight;
    }
    settings.fullscreen = 0;
}

TEST (GlowProgramTest, TextsHaveTheKernelsOffsetsAndFinalSteps)
{
    const auto text = [] (bool secondPass) {
        BeginProgramText (GL_FRAGMENT_PROGRAM_ARB);
        AppendGlowText (secondPass);
        EndProgramText ();
        return std::string (ProgramText ());
    };
    const std::string first = text (false), second = text (true);
    for (const char* piece : {"PARAM gg  = {0, 0, 0, 0.22};\n", "PARAM g00 = {0, 0, 0, 0.17};\n",
                              "PARAM g05 = {0, 0, 0, 0.01};\n", "PARAM off00 = { 0.001,  0.0, 0, 0 };\n",
                              "PARAM off11 = { -0.006,  0.0, 0, 0 };\n", "PARAM edge = program.local[0];\n",
                              "MIN sum, fragment.texcoord[0], edge;\n", "TEX sum, sum, texture[0], 2D;\n",
                              "ADD s00, off00, fragment.texcoord[0];\n", "MIN s11, s11, edge;\n", "TEX t00, s00, texture[0], 2D;\n"})
        EXPECT_NE (first.find (piece), std::string::npos) << piece;
    EXPECT_TRUE (first.starts_with ("!!ARBfp1.0\nOPTION ARB_precision_hint_fastest;PARAM gg  = {0, 0, 0, 0.22};\n"))
        << first.substr (0, 80);
    EXPECT_TRUE (first.ends_with ("MAD\tresult.color, t11, g05, sum;\nEND\n"));
    EXPECT_TRUE (second.starts_with ("!!ARBfp1.0\nOPTION ARB_precision_hint_fastest;TEMP texel;\n"
                                     "TEX texel, fragment.texcoord[0],texture[0],2D;\nPARAM gg  = {0, 0, 0, 0.22};\n"))
        << second.substr (0, 80);
    for (const char* piece : {"PARAM off00 = {0.0,  0.004, 0, 0 };\n", "PARAM off11 = {0.0, -0.024, 0, 0 };\n",
                              "ADD s00, off00,  fragment.texcoord[0];\n", "MAD\tsum, t11, g05, sum;\n",
                              "MAD_SAT texel,program.local[1], sum.a,texel;\n"})
        EXPECT_NE (second.find (piece), std::string::npos) << piece;
    EXPECT_TRUE (second.ends_with ("DP4 sum.b,texel,program.local[4];\nMOV result.color,sum;\nEND\n"));
}

class GlowSceneTest : public testing::Test {
protected:
    void SetUp () override
    {
        UseRenderTestState ();
        LwoObjectData square;
        AddSurface (square, "Lamp", {1, 1, 1});
        square.surfaces[0].glow = 1;
        AddSquare (square, {0, 0, 0}, 0.5f, 2, false);
        archive.Add ("Demo/lamp.lwo", WriteLwoObject (square));
        LwoObjectData wall;
        AddSurface (wall, "Wall", {0.2f, 0.2f, 0.2f});
        wall.surfaces[0].glow = 1;
        AddSquare (wall, {0, 0, 0}, 50, 2, false);
        archive.Add ("Demo/wall.lwo", WriteLwoObject (wall));
        SceneRecord lamp, empty, glowingWall;
        SceneObjectRecord object;
        object.name = "Demo/lamp.lwo";
        lamp.objects = {object};
        lamp.lights.resize (1);
        lamp.cameras.resize (1);
        archive.AddText ("Demo/lamp.lws", WriteScene (lamp));
        object.name = "Demo/wall.lwo";
        glowingWall.objects = {object};
        glowingWall.lights.resize (1);
        glowingWall.cameras.resize (1);
        archive.AddText ("Demo/wall.lws", WriteScene (glowingWall));
        empty.cameras.resize (1);
        empty.backdropColor[0] = empty.backdropColor[1] = empty.backdropColor[2] = 0.5f;
        archive.AddText ("Demo/grey.lws", WriteScene (empty));
        archive.Open ();
    }
    void TearDown () override { CloseArchive ("test.dat"); }

    TestArchive archive;
};

TEST_F (GlowSceneTest, GlowColourIsAddedAroundAGlowingSurface)
{
    const auto glow = [] (uint8_t enabled) {
        return [enabled] (QuarnSceneDescription& d) {
            d.causticsScale = 1;
            d.glowEnabled = enabled;
            d.glowReduction = 4;
            d.glowColor[0] = 1;
            d.glowColor[3] = 1;
        };
    };
    const Frame on = RenderTestFrame (LoadTestScene ("Demo/lamp.lws", glow (1)), 0);
    const Frame off = RenderTestFrame (LoadTestScene ("Demo/lamp.lws", glow (0)), 0);
    // The square's right edge, and points beside it at growing distances.
    const auto edge = ScreenPoint ({0.5f, 0, 0});
    ExpectColor (on, kTestWidth / 2, kTestHeight / 2, {1, 1, 1}, 2, "the glowing surface itself");
    int previous = 256;
    for (const int step : {2, 5, 9}) {
        const int x = edge[0] + (edge[0] > kTestWidth / 2 ? step : -step);
        ExpectColor (off, x, edge[1], {0, 0, 0}, 1, "no glow when the scene's glow is off");
        EXPECT_GT (on.At (x, edge[1], 0), 8) << step << " pixels out: red glow";
        EXPECT_LE (on.At (x, edge[1], 0), previous) << "fading outwards";
        EXPECT_LE (on.At (x, edge[1], 1), 1) << "nothing but the glow colour";
        previous = on.At (x, edge[1], 0);
    }
}

TEST_F (GlowSceneTest, TheFrameDrawnInTexturesIsTheWindowsAndCopiesNothing)
{
    // The same glowing frame drawn in the window (each pass copying the screen) and in the picture
    // textures: the pictures agree, and the second leaves the screen copy as it was.
    QuarnRenderBuffer* state = UseRenderTestState ();
    QuarnScene* scene = LoadTestScene ("Demo/lamp.lws", [] (QuarnSceneDescription& d) {
        d.causticsScale = 1;
        d.glowEnabled = 1;
        d.glowReduction = 2;
        d.glowColor[1] = d.glowColor[3] = 1;
    });
    // Earlier tests of this process may have made the targets already: the window's frame makes
    // none and leaves those as they are.
    const uint32_t framebufferBefore = state->screen.pictureTargets.framebuffer[0];
    state->screen.pictureTargets.unavailable = 1;
    const Frame window = RenderTestFrame (scene, 0);
    EXPECT_EQ (state->screen.pictureTargets.framebuffer[0], framebufferBefore) << "the window drew";

    const int texels = state->screen.screenCopyWidth * state->screen.screenCopyHeight;
    std::vector<uint8_t> marker (static_cast<size_t> (texels) * 4, 77);
    glBindTexture (GL_TEXTURE_2D, state->screen.screenCopyTexture);
    glTexSubImage2D (GL_TEXTURE_2D, 0, 0, 0, state->screen.screenCopyWidth, state->screen.screenCopyHeight, GL_RGBA,
                     GL_UNSIGNED_BYTE, marker.data ());
    state->screen.pictureTargets.unavailable = 0;
    const Frame textures = RenderTestFrame (scene, 0);
    EXPECT_NE (state->screen.pictureTargets.framebuffer[0], 0u) << "the picture textures drew";

    // Drawing into a texture rasterises a few edge pixels one step apart, no more.
    int apart = 0;
    for (int y = 0; y < kTestHeight; ++y)
        for (int x = 0; x < kTestWidth; ++x)
            for (int c = 0; c < 4; ++c) {
                EXPECT_NEAR (textures.At (x, y, c), window.At (x, y, c), 1) << "at (" << x << ", " << y << ")";
                apart += textures.At (x, y, c) != window.At (x, y, c);
            }
    EXPECT_LT (apart, kTestWidth * kTestHeight / 100);
    EXPECT_GT (textures.At (ScreenPoint ({0.5f, 0, 0})[0] + 4, kTestHeight / 2, 1), 8) << "the glow is there";

    std::vector<uint8_t> after (marker.size ());
    glBindTexture (GL_TEXTURE_2D, state->screen.screenCopyTexture);
    glGetTexImage (GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, after.data ());
    glBindTexture (GL_TEXTURE_2D, 0);
    EXPECT_TRUE (after == marker) << "a pass copied the screen";
}

TEST_F (GlowSceneTest, TheGlowsLastPassDrawsTheWindowsFrameAsTheCopyWould)
{
    // With nothing reading the picture after the clips, the glow's last pass draws into the window
    // and nothing is copied at the end; an effect after the clips (here one that copies the picture)
    // keeps the picture in the textures until the copy. Both frames are the same byte for byte,
    // with and without glow alpha, and the textures are left as the glow's earlier passes left them.
    QuarnRenderBuffer* state = UseRenderTestState ();
    state->screen.pictureTargets.unavailable = 0;
    for (const char* name : {"Demo/lamp.lws", "Demo/grey.lws"}) {
        QuarnScene* scene = LoadTestScene (name, [] (QuarnSceneDescription& d) {
            d.causticsScale = 1;
            d.glowEnabled = 1;
            d.glowReduction = 2;
            d.glowColor[0] = d.glowColor[3] = 1;
            const float offset[3] = {0.05f, -0.1f, 0.02f};
            AppendColorStep (&d.colorTransform, kColorOffset, kColorFromConstants, offset, nullptr);
        });
        ASSERT_LT (scene->effectCount, kMaxEffects);
        const int effects = scene->effectCount;
        const Frame window = RenderTestFrame (scene, 0);
        // A blur after the clips whose two passes only copy the picture: it reads the picture and
        // changes nothing of it.
        QuarnEffect& later = scene->effects[scene->effectCount++];
        later = {};
        later.stage = kEffectStageAfterClips;
        later.kind = kEffectGaussianBlur;
        SetProgramOwner ("the picture copied");
        BeginProgram (&later.firstPassProgram, GL_FRAGMENT_PROGRAM_ARB);
        AppendProgramText ("TEX result.color, fragment.texcoord[0], texture[0], 2D;\n");
        ASSERT_TRUE (EndProgram (later.firstPassProgram, GL_FRAGMENT_PROGRAM_ARB));
        later.secondPassProgram = later.firstPassProgram;
        ConstantEnvelope (&later.motion[0], 0.05f);
        const Frame copied = RenderTestFrame (scene, 0);
        FreeEnvelope (&later.motion[0]);
        glExt.glDeleteProgramsARB (1, &later.firstPassProgram);
        scene->effectCount = effects;
        int apart = 0;
        for (size_t i = 0; i < window.pixels.size (); ++i)
            apart += window.pixels[i] != copied.pixels[i];
        EXPECT_EQ (apart, 0) << name;
        EXPECT_EQ (state->screen.pictureTargets.current, 0) << name << ": the window is drawn into again";
    }
}

TEST_F (GlowSceneTest, TexelsBeyondThePictureNeitherReachItNorAreDrawn)
{
    // The picture textures are larger than the picture. Whatever their texels beyond it hold, the
    // frame is the same byte for byte, for a glow that reaches the picture's edges and one inside
    // it; and drawing the frame leaves those texels alone (the framebuffers cover the picture only).
    QuarnRenderBuffer* state = UseRenderTestState ();
    state->screen.pictureTargets.unavailable = 0;
    for (const char* name : {"Demo/wall.lws", "Demo/lamp.lws"}) {
        SCOPED_TRACE (name);
        QuarnScene* scene = LoadTestScene (name, [] (QuarnSceneDescription& d) {
            d.causticsScale = 1;
            d.glowEnabled = 1;
            d.glowReduction = 2;
            d.glowColor[0] = d.glowColor[2] = d.glowColor[3] = 1;
        });
        const Frame plain = RenderTestFrame (scene, 0);
        const QuarnPictureTargets& t = state->screen.pictureTargets;
        ASSERT_NE (t.framebuffer[0], 0u);
        ASSERT_GT (t.width, kTestWidth);
        ASSERT_GT (t.height, kTestHeight);
        // Opaque magenta in every texel right of and above the picture.
        const std::vector<uint8_t> right (size_t (t.width - kTestWidth) * t.height * 4, 255);
        const std::vector<uint8_t> above (size_t (kTestWidth) * (t.height - kTestHeight) * 4, 255);
        const auto mark = [&] (uint32_t texture) {
            glBindTexture (GL_TEXTURE_2D, texture);
            glTexSubImage2D (GL_TEXTURE_2D, 0, kTestWidth, 0, t.width - kTestWidth, t.height, GL_RGBA, GL_UNSIGNED_BYTE,
                             right.data ());
            glTexSubImage2D (GL_TEXTURE_2D, 0, 0, kTestHeight, kTestWidth, t.height - kTestHeight, GL_RGBA,
                             GL_UNSIGNED_BYTE, above.data ());
        };
        mark (t.texture[0]);
        mark (t.texture[1]);
        glBindTexture (GL_TEXTURE_2D, 0);
        const Frame marked = RenderTestFrame (scene, 0);
        EXPECT_TRUE (marked.pixels == plain.pixels) << "texels beyond the picture reached it";
        for (const uint32_t texture : t.texture) {
            std::vector<uint8_t> texels (size_t (t.width) * t.height * 4);
            glBindTexture (GL_TEXTURE_2D, texture);
            glGetTexImage (GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data ());
            int changed = 0;
            for (int y = 0; y < t.height; ++y)
                for (int x = 0; x < t.width; ++x)
                    if (x >= kTestWidth || y >= kTestHeight)
                        changed += texels[(size_t (y) * t.width + x) * 4 + 1] != 255;
            EXPECT_EQ (changed, 0) << "texels beyond the picture were drawn";
        }
        glBindTexture (GL_TEXTURE_2D, 0);
    }
}

TEST_F (GlowSceneTest, AGlowingWallStaysFlatUpToTheEdges)
{
    // The wall fills the picture and glows everywhere: the glow it gets is the same at every
    // pixel, the edges included, for both reductions.
    for (const uint8_t reduction : {2, 4}) {
        const Frame frame = RenderTestFrame (LoadTestScene ("Demo/wall.lws", [&] (QuarnSceneDescription& d) {
            d.causticsScale = 1;
            d.glowEnabled = 1;
            d.glowReduction = reduction;
            d.glowColor[0] = d.glowColor[1] = d.glowColor[2] = 0.5f;
            d.glowColor[3] = 1;
        }), 0);
        const int centre = frame.At (kTestWidth / 2, kTestHeight / 2, 0);
        EXPECT_GT (centre, 0.2f * 255 + 60) << "the glow is added";
        const int xs[] = {0, 1, kTestWidth / 2, kTestWidth - 2, kTestWidth - 1};
        const int ys[] = {0, 1, kTestHeight / 2, kTestHeight - 2, kTestHeight - 1};
        for (const int x : xs)
            for (const int y : ys)
                EXPECT_NEAR (frame.At (x, y, 0), centre, 2) << "reduction " << int (reduction) << " at (" << x << ", " << y << ")";
    }
}

TEST_F (GlowSceneTest, AFrameDrawnBeforePlaybackRunsEveryGlowPass)
{
    // A scene whose first frame has no glow alpha would skip the shrink and the blurs, leaving the
    // driver to build their code in the middle of playback: the frame drawn during the load runs
    // them all, and playback afterwards gives the frame it gives without it.
    QuarnRenderBuffer* state = UseRenderTestState ();
    constexpr int kTiles = ((kTestWidth + kGlowTilePixels - 1) / kGlowTilePixels) * ((kTestHeight + kGlowTilePixels - 1) / kGlowTilePixels);
    QuarnScene* scene = LoadTestScene ("Demo/grey.lws", [] (QuarnSceneDescription& d) {
        d.causticsScale = 1;
        d.glowEnabled = 1;
        d.glowReduction = 2;
        d.glowColor[0] = d.glowColor[3] = 1;
    });
    const Frame before = RenderTestFrame (scene, 0);
    EXPECT_EQ (state->screen.glowTiles.blurredTiles, 0);
    state->drawingUnseen = 1;
    RenderTestFrame (scene, 0);
    state->drawingUnseen = 0;
    EXPECT_EQ (state->screen.glowTiles.blurredTiles, kTiles);
    EXPECT_EQ (glGetError (), GLenum (GL_NO_ERROR));
    EXPECT_EQ (RenderTestFrame (scene, 0).pixels, before.pixels);
    EXPECT_EQ (state->screen.glowTiles.blurredTiles, 0);
}

TEST_F (GlowSceneTest, OnlyTheTilesTheGlowReachesAreBlurredAndTheFrameIsTheSame)
{
    // Each frame drawn twice: blurring only where the picture's glow alpha can reach, and blurring
    // the whole picture. The frames are the same byte for byte, in the picture textures and in the
    // window, while the first blurs only what it must: around the lamp, nothing in a grey picture
    // without glow (which is still graded), everything under a wall that glows all over.
    QuarnRenderBuffer* state = UseRenderTestState ();
    constexpr int kTiles = ((kTestWidth + kGlowTilePixels - 1) / kGlowTilePixels) * ((kTestHeight + kGlowTilePixels - 1) / kGlowTilePixels);
    const struct {
        const char* what;
        const char* scene;
        uint8_t reduction;
        int fewest, most;                 // tiles blurred
    } cases[] = {
        // The lamp lies in the middle: at least the picture's four corner tiles are out of reach.
        {"lamp, reduction 2", "Demo/lamp.lws", 2, 1, kTiles - 4},
        {"lamp, reduction 4", "Demo/lamp.lws", 4, 1, kTiles - 4},
        {"glowing wall", "Demo/wall.lws", 2, kTiles, kTiles},
        {"grey without glow", "Demo/grey.lws", 2, 0, 0},
    };
    for (const auto& c : cases)
        for (const uint8_t window : {0, 1}) {
            QuarnScene* scene = LoadTestScene (c.scene, [&] (QuarnSceneDescription& d) {
                d.causticsScale = 1;
                d.glowEnabled = 1;
                d.glowReduction = c.reduction;
                d.glowColor[0] = d.glowColor[3] = 1;
                d.glowColor[1] = 0.5f;
                const float offset[3] = {0.05f, -0.1f, 0.02f};
                AppendColorStep (&d.colorTransform, kColorOffset, kColorFromConstants, offset, nullptr);
            });
            state->screen.pictureTargets.unavailable = window;
            state->screen.glowTiles.unavailable = 1;
            const Frame everywhere = RenderTestFrame (scene, 0);
            EXPECT_EQ (state->screen.glowTiles.blurredTiles, kTiles) << c.what;
            state->screen.glowTiles.unavailable = 0;
            const Frame tiles = RenderTestFrame (scene, 0);
            state->screen.pictureTargets.unavailable = 0;
            EXPECT_GE (state->screen.glowTiles.blurredTiles, c.fewest) << c.what << (window ? " in the window" : "");
            EXPECT_LE (state->screen.glowTiles.blurredTiles, c.most) << c.what << (window ? " in the window" : "");
            int apart = 0;
            for (size_t i = 0; i < tiles.pixels.size (); ++i)
                apart += tiles.pixels[i] != everywhere.pixels[i];
            EXPECT_EQ (apart, 0) << c.what << (window ? " in the window" : "");
        }
    const Frame lamp = RenderTestFrame (LoadTestScene ("Demo/lamp.lws", [] (QuarnSceneDescription& d) {
        d.causticsScale = 1;
        d.glowEnabled = 1;
        d.glowReduction = 2;
        d.glowColor[0] = d.glowColor[3] = 1;
    }), 0);
    EXPECT_GT (lamp.At (ScreenPoint ({0.5f, 0, 0})[0] + 4, kTestHeight / 2, 0), 8) << "the glow is there";
}

TEST_F (GlowSceneTest, ColourMatrixGradesAFlatGrey)
{
    struct Step {
        uint8_t kind;
        float values[3];
    };
    const struct {
        const char* what;
        std::vector<Step> steps;
        uint8_t glow;
        float expected[3];
    } cases[] = {
        {"no chain", {}, 1, {0.5f, 0.5f, 0.5f}},
        {"offset", {{kColorOffset, {0.1f, 0, -0.1f}}}, 1, {0.6f, 0.5f, 0.4f}},
        {"per channel", {{kColorScale, {1, 0.5f, 0}}}, 1, {0.5f, 0.25f, 0}},
        {"contrast, then an offset", {{kColorOffset, {-0.25f, -0.25f, -0.25f}}, {kColorContrast, {2, 2, 2}}}, 1,
         {0.25f, 0.25f, 0.25f}},
        {"glow off: no grading either", {{kColorOffset, {0.1f, 0.1f, 0.1f}}}, 0, {0.5f, 0.5f, 0.5f}},
    };
    for (const auto& c : cases) {
        QuarnScene* scene = LoadTestScene ("Demo/grey.lws", [&] (QuarnSceneDescription& d) {
            d.glowEnabled = c.glow;
            d.glowReduction = 2;
            for (const Step& s : c.steps)
                AppendColorStep (&d.colorTransform, s.kind, kColorFromConstants, s.values, nullptr);
        });
        const Frame frame = RenderTestFrame (scene, 0);
        ExpectColor (frame, kTestWidth / 2, kTestHeight / 2, {c.expected[0], c.expected[1], c.expected[2]}, 2, c.what);
        ExpectColor (frame, 3, kTestHeight - 3, {c.expected[0], c.expected[1], c.expected[2]}, 2, c.what);
    }
}

}  // namespace
