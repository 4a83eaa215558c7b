// Small scenes for rendering tests: objects, images and a scene file written with the format
// writers into an archive in memory, loaded as the timeline's "load" does, drawn with RenderScene
// and read back with glReadPixels.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <initializer_list>
#include <vector>

#include "assets/scene.h"
#include "base/archive.h"
#include "core/frame_driver.h"
#include "core/release.h"
#include "core/render_buffer.h"
#include "core/scene_presets.h"
#include "core/timeline.h"
#include "effects/glow.h"
#include "render/object_prepare.h"
#include "render/render_scene.h"
#include "render/screenshot.h"
#include "tests/engine_record.h"
#include "tests/gl_test_context.h"
#include "tools/writers/archive_writer.h"
#include "tools/writers/image_writer.h"
#include "tools/writers/lwo_writer.h"
#include "tools/writers/scene_writer.h"
#include "tests/must_succeed.h"

// The picture of every rendering test: the whole 256 x 192 client area of the test window.
constexpr int kTestWidth = 256;
constexpr int kTestHeight = 192;

// The engine record with the test context current and the engine initialised once (fixed
// programs, render targets), the picture filling the client area.
inline bool renderTestStateStarted = false;

// The settings as the engine's initialisation left them, which every test starts from.
inline QuarnSettings& InitialTestSettings ()
{
    static QuarnSettings settings {};
    return settings;
}

inline QuarnRenderBuffer* UseRenderTestState ()
{
    static QuarnRenderBuffer* state = [] {
        renderTestStateStarted = true;
        QuarnRenderBuffer* s = UseGLTestContext ();
        InitRenderState (s, s->window, s->glContext, MustSucceed ());
        InitialTestSettings () = s->settings;
        return s;
    }();
    PlatformMakeCurrent (state->window, state->glContext);
    state->geometry.clientWidth = state->geometry.renderWidth = state->geometry.screenWidth = kTestWidth;
    state->geometry.clientHeight = state->geometry.renderHeight = state->geometry.screenHeight = kTestHeight;
    state->projectionDirty = 1;
    return state;
}

struct TestArchive {
    std::vector<ArchiveEntryData> entries;

    void Add (const std::string& name, std::vector<uint8_t> bytes) { entries.push_back ({name, std::move (bytes)}); }
    void AddText (const std::string& name, const std::string& text)
    {
        entries.push_back ({name, std::vector<uint8_t> (text.begin (), text.end ())});
    }
    void Open () const
    {
        std::vector<uint8_t> image;
        std::string error;
        ASSERT_TRUE (BuildArchive (entries, false, &image, &error)) << error;
        // The archive layer keeps its own copy of the body.
        char message[256];
        ASSERT_TRUE (OpenArchiveFromMemory (image.data (), image.size (), "test.dat", message, sizeof message)) << message;
    }
};

// A square of half-size h centred at c, in the plane of two axes, facing +axis or -axis
// (0 = x, 1 = y, 2 = z), with UVs from 0 to 1 in uvMap when one is named.
inline void AddSquare (LwoObjectData& object, std::array<float, 3> c, float h, int axis, bool facingPlus,
                       uint16_t tag = 0, const std::string& uvMap = "")
{
    const int a = (axis + 1) % 3, b = (axis + 2) % 3;  // the plane's axes, a x b = +axis
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    const uint32_t first = static_cast<uint32_t> (object.points.size ());
    for (const auto& corner : corners) {
        std::array<float, 3> p = c;
        p[a] += corner[0] * h;
        p[b] += corner[1] * h;
        object.points.push_back (p);
    }
    if (!uvMap.empty ()) {
        LwoVertexMap* map = nullptr;
        for (LwoVertexMap& m : object.uvMaps)
            if (m.name == uvMap)
                map = &m;
        if (map == nullptr) {
            object.uvMaps.push_back ({uvMap, {}});
            map = &object.uvMaps.back ();
        }
        for (int i = 0; i < 4; ++i)
            map->entries.push_back ({first + i, {(corners[i][0] + 1) / 2, (corners[i][1] + 1) / 2}});
    }
    // The reader's face normal is (P0 - P1) x (P0 - P2): corners 0-1-2 face +axis.
    if (facingPlus) {
        object.polygons.push_back ({{first, first + 1, first + 2}, tag});
        object.polygons.push_back ({{first, first + 2, first + 3}, tag});
    } else {
        object.polygons.push_back ({{first, first + 3, first + 2}, tag});
        object.polygons.push_back ({{first, first + 2, first + 1}, tag});
    }
}

// A plain surface named name with a colour, registered as the object's next tag.
inline uint16_t AddSurface (LwoObjectData& object, const std::string& name, std::array<float, 3> color)
{
    LwoSurface surface;
    surface.name = name;
    surface.color = color;
    object.tags.push_back (name);
    object.surfaces.push_back (surface);
    return static_cast<uint16_t> (object.tags.size () - 1);
}

// An envelope that holds one value.
inline void ConstantEnvelope (Envelope* envelope, float value)
{
    AllocateEnvelopeKeys (envelope, 1);
    envelope->keys[0].value = value;
    envelope->keys[0].shape = kShapeLinear;
    envelope->preBehavior = envelope->postBehavior = kBehaviorConstant;
}

// A flat image of one colour as a 24-bit TGA.
inline std::vector<uint8_t> FlatImage (uint8_t r, uint8_t g, uint8_t b, int size = 8)
{
    return WriteTGA (MakeRasterImage (size, size, 3, [&] (int, int, uint8_t* p) { p[0] = r; p[1] = g; p[2] = b; }), 24,
                     false);
}

// Every scene LoadTestScene made, given back with everything the engine record loaded once the
// test program ends (while the test context is still current), so that leak checks see none.
inline std::vector<QuarnScene*>& LoadedTestScenes ()
{
    static std::vector<QuarnScene*> scenes;
    return scenes;
}

inline void FreeTestScene (QuarnScene* scene)
{
    ReleaseSceneObjects (scene);
    ReleaseScenePreset (&scene->description);
    std::free (scene);
}

// What a test loaded into the engine record, given back: its scenes, the engine's scene slots with
// their timeline and release points, the mesh and texture tables, the program caches, the clips and
// the archive; the settings and counters are as the engine's initialisation left them. The next
// test of the same program starts where a test run alone starts.
inline void ReleaseTestState (QuarnRenderBuffer* state)
{
    for (QuarnScene* scene : LoadedTestScenes ())
        FreeTestScene (scene);
    LoadedTestScenes ().clear ();
    QuarnError error {};
    if (!ReleaseLoadedScenes (state, &error))
        std::fprintf (stderr, "the test's engine state: %s\n", error.message);
    ReleaseScenes (state);
    ReleaseClipScript (&state->clips);
    FreeTimeline (&state->schedule);
    state->settings = InitialTestSettings ();
    state->schedule.timelineFirst = state->schedule.timelineLast = nullptr;
    state->schedule.releaseFirst = state->schedule.releaseLast = nullptr;
    if (!TimelineInit (&state->schedule, &error))
        std::fprintf (stderr, "the test's engine state: %s\n", error.message);
    state->shellCalls = {};
    state->startClock = 0;
    CloseArchive ("test.dat");
}

// Each test's state is given back when it ends, whether it passed or not; the record with its
// context is given back when the program ends, while the context is still current.
struct ReleaseEachTestsState : testing::EmptyTestEventListener {
    void OnTestEnd (const testing::TestInfo&) override
    {
        if (renderTestStateStarted)
            ReleaseTestState (UseRenderTestState ());
    }
};

struct ReleaseTestScenes : testing::Environment {
    void TearDown () override
    {
        if (!renderTestStateStarted)
            return;
        QuarnRenderBuffer* state = UseRenderTestState ();
        ReleaseTestState (state);
        ReleaseRenderState (state);
        ReleaseScreenState (&state->screen);
        ReleaseRenderTargets (&state->renderTargets);
    }
};
inline testing::Environment* const kReleaseTestScenes = testing::AddGlobalTestEnvironment (new ReleaseTestScenes);
inline const bool kReleaseEachTestsState =
    (testing::UnitTest::GetInstance ()->listeners ().Append (new ReleaseEachTestsState), true);

// Loads a scene file of the archive into a new slot as the timeline's "load" does: the
// description is what setup leaves in it (instead of a preset), then the scene, its parents and
// its glow targets. A load that fails fails the test; with error given, it is the caller's to
// check instead, and the result is null.
template <typename Setup>
QuarnScene* LoadTestScene (const char* path, Setup setup, QuarnError* error = nullptr)
{
    QuarnRenderBuffer* state = UseRenderTestState ();
    QuarnScene* scene = static_cast<QuarnScene*> (std::calloc (1, sizeof (QuarnScene)));
    setup (scene->description);
    MustSucceedRecord must;
    if (!LoadScene (state, scene, path, error != nullptr ? error : static_cast<QuarnError*> (must))) {
        FreeTestScene (scene);
        return nullptr;
    }
    ResolveSceneParents (scene, must);
    PrepareSceneScreenTargets (&state->screen, state, scene);
    LoadedTestScenes ().push_back (scene);
    return scene;
}

// Loads the archive's scene files into the engine's own slots, as the timeline's "load" does (the
// release and the warm-up look for scenes there); the slots are the engine record's from then on.
inline void LoadEngineSlots (QuarnRenderBuffer* state, std::initializer_list<const char*> files)
{
    state->slots.sceneCount = int32_t (files.size ());
    state->slots.scenes = static_cast<QuarnScene*> (std::calloc (files.size (), sizeof (QuarnScene)));
    QuarnScene* slot = state->slots.scenes;
    for (const char* file : files) {
        slot->description.causticsScale = 1;
        LoadScene (state, slot, file, MustSucceed ());
        ResolveSceneParents (slot, MustSucceed ());
        PrepareSceneScreenTargets (&state->screen, state, slot);
        ++slot;
    }
}

// Draws the scene through its first camera at scene time t and reads the whole client area,
// top row first.
struct Frame {
    std::vector<uint8_t> pixels;  // RGBA, kTestWidth x kTestHeight
    // Pixel (x, y) from the top left, channel c.
    int At (int x, int y, int c) const { return pixels[(static_cast<size_t> (y) * kTestWidth + x) * 4 + c]; }
};

inline Frame RenderTestFrame (QuarnScene* scene, int t, int camera = 0)
{
    QuarnRenderBuffer* state = UseRenderTestState ();
    state->slots.currentScene = scene;
    state->slots.currentCamera = &scene->cameras[camera];
    RenderScene (state, t);
    Frame frame;
    frame.pixels.resize (static_cast<size_t> (kTestWidth) * kTestHeight * 4);
    ReadFramePixels (0, 0, kTestWidth, kTestHeight, frame.pixels.data ());
    // QUARN_TEST_PICTURES=folder keeps every frame as a picture to look at.
    if (const char* folder = std::getenv ("QUARN_TEST_PICTURES")) {
        static int count = 0;
        const testing::TestInfo* test = testing::UnitTest::GetInstance ()->current_test_info ();
        const std::string path = std::string (folder) + "/" + test->test_suite_name () + "." + test->name () + "." +
                                 std::to_string (count++) + ".png";
        SaveFramePNG (path.c_str (), 0, 0, kTestWidth, kTestHeight);
    }
    EXPECT_EQ (glGetError (), static_cast<GLenum> (GL_NO_ERROR));
    return frame;
}

// Where a scene point lands in the last frame, in pixels from the top left: the projection holds
// the frustum and the camera view, the model-view of an unmoved object the base rotation.
inline std::array<int, 2> ScreenPoint (std::array<float, 3> p)
{
    float m[16];
    glGetFloatv (GL_PROJECTION_MATRIX, m);
    const float b[4] = {-p[0], p[1], -p[2], 1};  // the base rotation of 180 degrees about Y
    float clip[4];
    for (int r = 0; r < 4; ++r)
        clip[r] = m[r] * b[0] + m[4 + r] * b[1] + m[8 + r] * b[2] + m[12 + r] * b[3];
    const float x = (clip[0] / clip[3] * 0.5f + 0.5f) * kTestWidth;
    const float y = (clip[1] / clip[3] * 0.5f + 0.5f) * kTestHeight;
    return {static_cast<int> (x), kTestHeight - 1 - static_cast<int> (y)};
}

// Expects pixel (x, y) within tolerance of an expected colour given as 0-1 floats.
inline void ExpectColor (const Frame& frame, int x, int y, std::array<float, 3> expected, int tolerance,
                         const std::string& what)
{
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR (frame.At (x, y, c), expected[c] * 255.0f, tolerance) << what << " at (" << x << ", " << y
                                                                          << ") channel " << c;
}
