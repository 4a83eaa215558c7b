// Every pass and overlay leaves the main context's GL state as it found it: one table of passes,
// one snapshot of the state each of them could leak, compared before and after, from the state the
// engine keeps between passes and, for the passes over the finished frame, from one it never keeps.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "effects/clips.h"
#include "effects/gaussian_blur.h"
#include "render/render_scene.h"
#include "shell/loading_screen.h"
#include "shell/window.h"
#include "tests/render_fixture.h"

#include "core/frame_driver.h"
#include "tests/must_succeed.h"

namespace {

// Upper limit on the texture units compared: a driver with 4 units has 4 snapshotted, one with 16
// has the first 8, and a change on a unit above those goes unnoticed.
constexpr int kSnapshotUnits = 8;

// One named entry of a snapshot. A double holds a 32-bit integer, a flag or a float exactly, so
// all kinds of state fit one list and can be compared with plain inequality.
struct StateValue {
    std::string name;
    double value;
};

// What a pass may change and must put back, by name; with bindings, the textures bound on each
// unit too (the scene pass resets its units by disabling them and leaves its textures bound).
std::vector<StateValue> SnapshotGLState (const QuarnRenderBuffer* state, bool bindings)
{
    std::vector<StateValue> values;
    // Starts from 0 because a failed query writes nothing; the value then reads 0 in both
    // snapshots and the GL error stays pending for the check in the test.
    auto integer = [&] (const std::string& name, GLenum what) {
        GLint v = 0;
        glGetIntegerv (what, &v);
        values.push_back ({name, double (v)});
    };
    auto enabled = [&] (const std::string& name, GLenum what) { values.push_back ({name, double (glIsEnabled (what))}); };
    // The first entry fixes the element type, so the others can be plain braces.
    for (const auto& [name, cap] : {std::pair {"blend", GL_BLEND}, {"depth test", GL_DEPTH_TEST},
                                    {"cull face", GL_CULL_FACE}, {"fog", GL_FOG}, {"lighting", GL_LIGHTING},
                                    {"alpha test", GL_ALPHA_TEST}, {"scissor test", GL_SCISSOR_TEST},
                                    {"vertex program", GLenum (GL_VERTEX_PROGRAM_ARB)},
                                    {"fragment program", GLenum (GL_FRAGMENT_PROGRAM_ARB)}})
        enabled (name, cap);
    integer ("active unit", GL_ACTIVE_TEXTURE);
    integer ("client active unit", GL_CLIENT_ACTIVE_TEXTURE);
    integer ("depth mask", GL_DEPTH_WRITEMASK);
    // The four write flags are packed into one number: all on gives 1 + 2 + 4 + 8 = 15, red alone
    // off gives 14.
    GLboolean mask[4] = {};
    glGetBooleanv (GL_COLOR_WRITEMASK, mask);
    values.push_back ({"colour mask", double (mask[0] | mask[1] << 1 | mask[2] << 2 | mask[3] << 3)});
    GLint program = 0;
    // Each program target has its own binding, which stays when the target is disabled, so the
    // bindings are read apart from the enable flags above.
    glExt.glGetProgramivARB (GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_BINDING_ARB, &program);
    values.push_back ({"bound vertex program", double (program)});
    glExt.glGetProgramivARB (GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_BINDING_ARB, &program);
    values.push_back ({"bound fragment program", double (program)});
    integer ("pack alignment", GL_PACK_ALIGNMENT);
    integer ("unpack alignment", GL_UNPACK_ALIGNMENT);
    GLint viewport[4] = {};
    glGetIntegerv (GL_VIEWPORT, viewport);
    for (int i = 0; i < 4; ++i)
        values.push_back ({"viewport " + std::to_string (i), double (viewport[i])});
    GLfloat colour[4] = {};
    glGetFloatv (GL_CURRENT_COLOR, colour);
    for (int i = 0; i < 4; ++i)
        values.push_back ({"current colour " + std::to_string (i), double (colour[i])});
    integer ("blend source", GL_BLEND_SRC);
    integer ("blend destination", GL_BLEND_DST);
    integer ("matrix mode", GL_MATRIX_MODE);
    // A push without its pop shows up as a changed depth. The matrices themselves are not
    // compared.
    integer ("model-view stack depth", GL_MODELVIEW_STACK_DEPTH);
    integer ("projection stack depth", GL_PROJECTION_STACK_DEPTH);
    // The loop below has to switch units to query them. The unit active on entry is kept here and
    // set again after the loop; otherwise taking the first snapshot would itself change the state
    // the pass starts from.
    GLint active = GL_TEXTURE0;
    glGetIntegerv (GL_ACTIVE_TEXTURE, &active);
    const int units = state->limits.maxTextureUnits < kSnapshotUnits ? state->limits.maxTextureUnits : kSnapshotUnits;
    for (int unit = 0; unit < units; ++unit) {
        // The enable flags, the texture stack depth and the bindings queried below belong to the
        // active unit, so the switch must come first.
        glExt.glActiveTextureARB (GL_TEXTURE0_ARB + unit);
        const std::string prefix = "unit " + std::to_string (unit) + " ";
        for (const auto& [name, target] : {std::pair {"1D", GL_TEXTURE_1D}, {"2D", GL_TEXTURE_2D},
                                           {"3D", GL_TEXTURE_3D}, {"cube map", GLenum (GL_TEXTURE_CUBE_MAP)}})
            enabled (prefix + name, target);
        integer (prefix + "texture stack depth", GL_TEXTURE_STACK_DEPTH);
        // Only 2D and 3D bindings are recorded; for 1D and cube map textures just the enable flags
        // count.
        if (bindings) {
            integer (prefix + "2D binding", GL_TEXTURE_BINDING_2D);
            integer (prefix + "3D binding", GL_TEXTURE_BINDING_3D);
        }
    }
    glExt.glActiveTextureARB (GLenum (active));
    return values;
}

// The names whose values differ, with both values.
std::string Differences (const std::vector<StateValue>& before, const std::vector<StateValue>& after)
{
    std::string text;
    // Entries are paired by index, not by name. That works because both snapshots are taken with
    // the same units and the same bindings flag, which gives the same order. Should the lengths
    // differ, only the common part is compared.
    for (size_t i = 0; i < before.size () && i < after.size (); ++i)
        if (before[i].value != after[i].value)
            text += "\n  " + before[i].name + ": " + std::to_string (before[i].value) + " -> " +
                    std::to_string (after[i].value);
    return text;
}

// One archive for every pass: a floor with a caustics layer under two casters (shadows, fog), a
// glowing square, the clip pictures and script, the loading picture.
void OpenPassArchive ()
{
    TestArchive archive;
    archive.Add ("Demo/white.tga", FlatImage (255, 255, 255));
    archive.Add ("Demo/red.tga", FlatImage (255, 0, 0, 16));
    archive.Add ("Demo/loading.jpg", WriteJPEG (MakeRasterImage (64, 64, 3, [] (int, int, uint8_t* p) {
                                                    p[0] = p[1] = p[2] = 90;
                                                }),
                                                90));
    LwoObjectData floor;
    AddSurface (floor, "Floor", {1, 1, 1});
    LwoLayer caustics;
    caustics.channel = "SPEC";
    floor.surfaces[0].layers = {caustics};
    floor.clips = {{"Demo/white.tga"}};
    // Two squares in one object: the floor reaches 4 units from its centre, and the small one
    // hangs 1 unit above that centre.
    AddSquare (floor, {0, 0, 0}, 4, 1, true);
    AddSquare (floor, {0, 1, 0}, 0.5f, 1, true);
    archive.Add ("Demo/floor.lwo", WriteLwoObject (floor));
    LwoObjectData lamp;
    AddSurface (lamp, "Lamp", {1, 1, 1});
    lamp.surfaces[0].glow = 1;
    AddSquare (lamp, {0, 0, 0}, 0.5f, 2, false);
    archive.Add ("Demo/lamp.lwo", WriteLwoObject (lamp));

    SceneRecord floorScene, lampScene;
    SceneObjectRecord item;
    item.name = "Demo/floor.lwo";
    floorScene.objects = {item};
    floorScene.lights.resize (1);
    // The passes render through cameras[0], so a scene needs at least one camera.
    floorScene.cameras.resize (1);
    // The camera is 8 up and 8 back, and a tilt of a quarter of pi, 45 degrees, points it at the
    // floor's centre: 8 down over 8 forward.
    floorScene.cameras[0].motion = StillCameraMotion (0, 8, -8, 0, 3.14159265f / 4);
    archive.AddText ("Demo/floor.lws", WriteScene (floorScene));
    // The record can be reused, since the floor scene holds its own copy of it.
    item.name = "Demo/lamp.lwo";
    lampScene.objects = {item};
    lampScene.lights.resize (1);
    lampScene.cameras.resize (1);
    archive.AddText ("Demo/lamp.lws", WriteScene (lampScene));
    // One clip names a mask picture and the other has null in that place, so both ways of drawing
    // a clip are covered.
    archive.AddText ("Demo/ClipScript.txt", "begin\n"
                                            "load texture Demo/red.tga Red\n"
                                            "load texture Demo/white.tga Mask\n"
                                            "play clip Red Mask from 0:0:0 to 0:9:0 0.1 0.1 0.3 0.3 0 0 1 1 "
                                            "null null null null null\n"
                                            "play clip Red null from 0:0:0 to 0:9:0 0.5 0.5 0.3 0.3 0 0 1 1 "
                                            "null null null null null\n"
                                            "end\n");
    archive.Open ();
}

// Each pass is run between two snapshots, and the test passes when no value differs. The first
// round runs all ten passes from the engine's state, the second only the six marked anyState from
// the unusual one, 16 runs in all. The checks are EXPECTs, so one leaking pass does not stop the
// others from being tested.
TEST (GLStateTest, EveryPassLeavesTheStateItFound)
{
    QuarnRenderBuffer* state = UseRenderTestState ();
    OpenPassArchive ();
    QuarnScene* plain = LoadTestScene ("Demo/floor.lws", [] (QuarnSceneDescription& d) { d.causticsScale = 1; });
    QuarnScene* fogged = LoadTestScene ("Demo/floor.lws", [] (QuarnSceneDescription& d) {
        d.causticsScale = 1;
        d.fogType = 1;
        d.fogColor[0] = d.fogColor[3] = 1;
    });
    QuarnScene* shadowed = LoadTestScene ("Demo/floor.lws", [] (QuarnSceneDescription& d) {
        d.causticsScale = 1;
        d.shadows = 1;
        d.shadowStyle = 1;
        d.shadowFloor = 0.2f;
        d.shadowDepthScale = 0.1f;
        ConstantEnvelope (&d.shadowX, 0);
        ConstantEnvelope (&d.shadowY, 10);
        ConstantEnvelope (&d.shadowZ, 0);
        ConstantEnvelope (&d.shadowW, 2);
    });
    QuarnScene* glowing = LoadTestScene ("Demo/lamp.lws", [] (QuarnSceneDescription& d) {
        d.causticsScale = 1;
        d.glowEnabled = 1;
        d.glowReduction = 4;
        d.glowColor[0] = d.glowColor[3] = 1;
    });
    // Static, like the progress record below, so the pass lambdas can name it without capturing
    // it.
    static QuarnEffect blur = {};
    ConstantEnvelope (&blur.motion[0], 0.05f);
    GaussianBlurInit (&state->screen, state, plain, &blur);
    LoadClipScript ("Demo/ClipScript.txt", &state->settings, &state->clips, MustSucceed ());
    static QuarnLoadProgress progress {};
    LoadLoadingPicture (&progress, &state->settings, "Demo/loading.jpg", MustSucceed ());
    // The process id keeps test processes running side by side from writing the same file.
    const std::string shot = (std::filesystem::temp_directory_path () / ("quarn-state-" + std::to_string (getpid ()) + ".png")).string ();

    // Returns a closure for the table. The current scene and camera are set when it runs, not when
    // it is made, because each scene entry replaces them.
    auto render = [state] (QuarnScene* scene) {
        return [state, scene] {
            state->slots.currentScene = scene;
            state->slots.currentCamera = &scene->cameras[0];
            RenderScene (state, 0);
        };
    };
    const struct {
        const char* pass;
        std::function<void ()> run;
        bool anyState;                    // also from a state the engine never keeps, bindings included
    } passes[] = {
        {"scene pass", render (plain), false},
        {"scene pass without clips", [state, plain] {
             // The clips are hidden for this run only. The count must come back, since later
             // entries draw from the same clip record.
             const int32_t count = state->clips.clipCount;
             state->clips.clipCount = 0;
             state->slots.currentScene = plain;
             state->slots.currentCamera = &plain->cameras[0];
             RenderScene (state, 0);
             state->clips.clipCount = count;
         }, false},
        {"scene pass with fog", render (fogged), false},
        {"shadow pass", render (shadowed), false},
        {"glow", [state, glowing] { GlowPass (&state->screen, state, glowing, 0); }, true},
        {"blur", [state] { GaussianBlurRender (&state->screen, state, &blur, 0); }, true},
        {"clips", [state] { DrawClips (&state->clips, 1000); }, true},
        {"loading screen", [state] { DrawLoadingScreen (&progress, state); }, true},
        {"letterbox bars", [state] {
             // A picture smaller than the test frame, to leave room for bars: a height of 192
             // would give 256 - 16 = 240 by 180. The sizes are put back afterwards because the
             // other passes share this geometry.
             state->geometry.renderWidth = kTestHeight * 4 / 3 - 16;
             state->geometry.renderHeight = kTestHeight - 12;
             DrawLetterbox (state);
             state->geometry.renderWidth = kTestWidth;
             state->geometry.renderHeight = kTestHeight;
         }, true},
        {"shot", [&shot] { EXPECT_TRUE (SaveFramePNG (shot.c_str (), 0, 0, kTestWidth, kTestHeight)); }, true},
    };
    // The state the engine keeps between passes: unit 0 active, no program bound. The other one
    // has depth test and writes off, blending on with other factors, no face culling, unit 1
    // active and textured, a picture bound on unit 0, a clip program bound, the projection
    // current and a grey colour.
    const auto engineState = [] {
        // Set before every run, so a pass that leaks one of these values is reported itself and
        // does not upset the next.
        glViewport (0, 0, kTestWidth, kTestHeight);
        glExt.glActiveTextureARB (GL_TEXTURE0_ARB);
        glExt.glBindProgramARB (GL_VERTEX_PROGRAM_ARB, 0);
        glExt.glBindProgramARB (GL_FRAGMENT_PROGRAM_ARB, 0);
    };
    const auto unusualState = [state] {
        glViewport (3, 5, kTestWidth - 7, kTestHeight - 9);
        glDisable (GL_DEPTH_TEST);
        glDepthMask (GL_FALSE);
        glEnable (GL_BLEND);
        glBlendFunc (GL_ONE, GL_ONE);
        glDisable (GL_CULL_FACE);
        glExt.glActiveTextureARB (GL_TEXTURE0_ARB);
        // Binding acts on the active unit, so this must come before unit 1 is made active.
        glBindTexture (GL_TEXTURE_2D, state->clips.images[0].textures[0]);
        glExt.glActiveTextureARB (GL_TEXTURE1_ARB);
        glEnable (GL_TEXTURE_2D);
        // The program is bound but its target is not enabled, so only the binding differs from the
        // engine's state.
        glExt.glBindProgramARB (GL_FRAGMENT_PROGRAM_ARB, state->clips.plainProgram);
        // Catches a pass that ends by selecting the model-view matrix instead of the mode it
        // found.
        glMatrixMode (GL_PROJECTION);
        glColor4f (0.5f, 0.25f, 0.75f, 0.5f);
    };
    const auto undoUnusualState = [] {
        // Puts back fixed values, not saved ones, so every change added to unusualState needs its
        // counterpart here. The viewport is the exception: engineState sets it before the next
        // run. Unit 1 is switched off before unit 0 becomes active and loses its texture.
        glMatrixMode (GL_MODELVIEW);
        glExt.glBindProgramARB (GL_FRAGMENT_PROGRAM_ARB, 0);
        glExt.glActiveTextureARB (GL_TEXTURE1_ARB);
        glDisable (GL_TEXTURE_2D);
        glExt.glActiveTextureARB (GL_TEXTURE0_ARB);
        glBindTexture (GL_TEXTURE_2D, 0);
        glEnable (GL_CULL_FACE);
        glBlendFunc (GL_ONE, GL_ZERO);
        glDisable (GL_BLEND);
        glDepthMask (GL_TRUE);
        glEnable (GL_DEPTH_TEST);
        glColor4f (1.0f, 1.0f, 1.0f, 1.0f);
    };
    for (const bool unusual : {false, true}) {
        for (const auto& p : passes) {
            if (unusual && !p.anyState)
                continue;
            PlatformMakeCurrent (state->window, state->glContext);
            engineState ();
            if (unusual)
                unusualState ();
            // Taken after the state is set up, so the reference is exactly what the pass starts
            // from.
            const std::vector<StateValue> before = SnapshotGLState (state, p.anyState);
            p.run ();
            // GL queries answer for the current context. Should a pass leave another one current,
            // the second snapshot would describe the wrong context.
            PlatformMakeCurrent (state->window, state->glContext);
            // Read before the second snapshot, so its queries cannot add errors here. An error
            // left by the setup or the first snapshot would be reported under this pass too.
            EXPECT_EQ (glGetError (), GLenum (GL_NO_ERROR)) << p.pass;
            // An empty text means nothing changed; a leak reads like "blend: 0.000000 ->
            // 1.000000".
            EXPECT_EQ (Differences (before, SnapshotGLState (state, p.anyState)), "")
                << p.pass << (unusual ? " from the unusual state" : "") << " leaves state changed";
            // Must follow the comparison, or it would hide what the pass left changed.
            if (unusual)
                undoUnusualState ();
        }
    }
    // The shot pass runs in both rounds and writes the same file, so it is removed once at the
    // end.
    std::filesystem::remove (shot);
    CloseArchive ("test.dat");
}

}  // namespace
