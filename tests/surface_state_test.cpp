// The surface state applied as a difference: after every step of a table of steps, the GL state is
// what the step asks for, however much of it the tracker believed was already there; and the
// sample production draws the same pictures with every change forced.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "render/gl_state.h"
#include "tests/gl_test_context.h"
#include "tests/run_command.h"

namespace {

// The fields are wrap S, wrap T, the minifying filter and the magnifying filter. This one and the
// next differ in all four, so a switch between them that skips a field shows.
constexpr QuarnLayerSampling kRepeatSmooth {GL_REPEAT, GL_REPEAT, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR};
constexpr QuarnLayerSampling kEdgeNearest {GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST};
// A wrap of 0 asks for the texture's own wrap to be left alone, and Check then does not compare
// it.
constexpr QuarnLayerSampling kKeepWrapSmooth {0, 0, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR};

// One step: a state, then the units bound as (texture index, sampling) with the rest turned off.
struct Step {
    const char* what;
    uint32_t bits;
    std::vector<std::pair<int, const QuarnLayerSampling*>> units;  // texture index into the fixture's, per unit
};

// What GL should report for a step's bits. A blendDestination of -1 means that it is not compared.
struct Expected {
    GLint blend, depthMask, blendDestination;
};

// The additive bit is tested first and so wins when both blend bits are set, as in the sixth step
// of the table, which expects GL_ONE. Depth writing follows its own bit in each case.
Expected ExpectedFor (uint32_t bits)
{
    if (bits & kStateBlendAdd)
        return {GL_TRUE, (bits & kStateNoDepthWrite) ? GL_FALSE : GL_TRUE, GL_ONE};
    if (bits & kStateBlendAlpha)
        return {GL_TRUE, (bits & kStateNoDepthWrite) ? GL_FALSE : GL_TRUE, GL_ONE_MINUS_SRC_ALPHA};
    return {GL_FALSE, (bits & kStateNoDepthWrite) ? GL_FALSE : GL_TRUE, -1};
}

// GL reads a parameter only from a bound texture, so this borrows the last state unit, then puts
// back that unit's binding and the active unit. Without that, the reading itself would change the
// state that the tracker believes in and that Check is still walking through.
GLint TexParameter (GLuint texture, GLenum parameter)
{
    GLint active = 0, bound = 0, value = 0;
    glGetIntegerv (GL_ACTIVE_TEXTURE, &active);
    glExt.glActiveTextureARB (GL_TEXTURE0_ARB + kMaxStateUnits - 1);
    glGetIntegerv (GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture (GL_TEXTURE_2D, texture);
    glGetTexParameteriv (GL_TEXTURE_2D, parameter, &value);
    glBindTexture (GL_TEXTURE_2D, GLuint (bound));
    glExt.glActiveTextureARB (GLenum (active));
    return value;
}

// Runs each test twice: with only the differences applied and with every change forced.
class SurfaceStateTest : public testing::TestWithParam<bool> {
protected:
    // Set while the fixture is constructed, so the GL context is there before SetUp makes its
    // textures.
    QuarnRenderBuffer* state = UseGLTestContext ();
    GLuint textures[3] = {};

    void SetUp () override
    {
        glGenTextures (3, textures);
        for (GLuint texture : textures) {
            glBindTexture (GL_TEXTURE_2D, texture);
            // No sampling above uses mirrored wraps, so a wrap that was never written is noticed.
            // GL's initial GL_REPEAT would hide it for kRepeatSmooth.
            glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_MIRRORED_REPEAT);
            glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_MIRRORED_REPEAT);
        }
        glBindTexture (GL_TEXTURE_2D, 0);
        SetGLStateForceAll (GetParam ());
    }
    void TearDown () override
    {
        // The setting outlives the fixture, so it is switched off again for the tests that follow.
        SetGLStateForceAll (false);
        glDeleteTextures (3, textures);
        glBlendFunc (GL_ONE, GL_ZERO);
    }

    // Asks GL itself and not the tracker, since a wrong belief in the tracker is what the test
    // looks for. It covers the given number of units, including those the step leaves out.
    void Check (const Step& step, int units)
    {
        const Expected e = ExpectedFor (step.bits);
        EXPECT_EQ (glIsEnabled (GL_BLEND), e.blend) << step.what;
        GLint depthMask = 0, destination = 0;
        glGetIntegerv (GL_DEPTH_WRITEMASK, &depthMask);
        glGetIntegerv (GL_BLEND_DST_RGB, &destination);
        EXPECT_EQ (depthMask, e.depthMask) << step.what;
        // With blending off the destination factor has no effect, so an old one may remain.
        if (e.blendDestination >= 0) {
            EXPECT_EQ (destination, e.blendDestination) << step.what;
        }
        GLint active = 0;
        glGetIntegerv (GL_ACTIVE_TEXTURE, &active);
        for (int unit = 0; unit < units; ++unit) {
            glExt.glActiveTextureARB (GL_TEXTURE0_ARB + unit);
            // A unit beyond the step's list must be off: after a step with one layer, units 1 and
            // up are expected disabled.
            const bool on = unit < int (step.units.size ()) && step.units[unit].first >= 0;
            EXPECT_EQ (glIsEnabled (GL_TEXTURE_2D), on) << step.what << ", unit " << unit;
            if (!on)
                continue;
            GLint bound = 0;
            glGetIntegerv (GL_TEXTURE_BINDING_2D, &bound);
            const GLuint texture = textures[step.units[unit].first];
            EXPECT_EQ (GLuint (bound), texture) << step.what << ", unit " << unit;
            const QuarnLayerSampling& s = *step.units[unit].second;
            if (s.wrapS != 0) {
                EXPECT_EQ (TexParameter (texture, GL_TEXTURE_WRAP_S), s.wrapS) << step.what << ", unit " << unit;
            }
            EXPECT_EQ (TexParameter (texture, GL_TEXTURE_MIN_FILTER), s.minFilter) << step.what << ", unit " << unit;
            EXPECT_EQ (TexParameter (texture, GL_TEXTURE_MAG_FILTER), s.magFilter) << step.what << ", unit " << unit;
        }
        glExt.glActiveTextureARB (GLenum (active));
    }
};

// The order of the steps matters, because each is applied over what the one before left. Wraps and
// filters belong to the texture and not to the unit, so the steps move one texture between units
// with different samplings to catch a tracker that remembers them by unit.
TEST_P (SurfaceStateTest, EveryStepLeavesTheStateItAsksFor)
{
    // The smaller of what the driver has and what the tracker handles.
    const int units = state->limits.maxTextureUnits < kMaxStateUnits ? state->limits.maxTextureUnits : kMaxStateUnits;
    const Step steps[] = {
        {"one smooth layer", 0, {{0, &kRepeatSmooth}}},
        {"the same again", 0, {{0, &kRepeatSmooth}}},
        {"the same picture sampled another way", 0, {{0, &kEdgeNearest}}},
        {"alpha-blended, two layers", kStateBlendAlpha | kStateNoDepthWrite, {{0, &kEdgeNearest}, {1, &kRepeatSmooth}}},
        {"the first picture on the second unit, sampled as before", kStateBlendAlpha | kStateNoDepthWrite,
         {{1, &kRepeatSmooth}, {0, &kRepeatSmooth}}},
        {"the first picture back on the first unit: it samples as this surface says",
         kStateBlendAdd | kStateBlendAlpha | kStateNoDepthWrite, {{0, &kEdgeNearest}, {0, &kEdgeNearest}}},
        {"additive over three units, wraps kept", kStateBlendAdd | kStateNoDepthWrite,
         {{2, &kKeepWrapSmooth}, {1, &kRepeatSmooth}, {0, &kEdgeNearest}}},
        {"one layer again: the others off", 0, {{2, &kEdgeNearest}}},
        {"no layers", 0, {}},
    };
    QuarnGLState current {};
    // Starts the tracking that the calls in the loop build on; EndSurfaceStates below closes it.
    BeginSurfaceStates (&current, units, 0);
    QuarnSurfaceState surface {};
    for (const Step& step : steps) {
        surface.bits = step.bits;
        ApplyStateBits (&current, surface.bits);
        ApplyMaterial (&current, surface);
        // One bit for each unit in use: two layers give 1 | 2 = 3, and DisableUnitsBut turns off
        // the units whose bit is missing.
        uint32_t on = 0;
        for (size_t unit = 0; unit < step.units.size (); ++unit) {
            BindUnitTexture (&current, int (unit), textures[step.units[unit].first], step.units[unit].second);
            on |= 1u << unit;
        }
        DisableUnitsBut (&current, on);
        // Checked inside the loop, since a later step could cover up an earlier mistake.
        Check (step, units);
    }
    // Ending must leave blending off, depth writing on, the units off and unit 0 active, even
    // though the tests before it changed them.
    EndSurfaceStates (&current);
    Check ({"the resting state", 0, {}}, units);
    GLint active = 0;
    glGetIntegerv (GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ (active, GL_TEXTURE0);
    // GL keeps an error until it is asked for, so this one question also covers the calls in the
    // steps above.
    EXPECT_EQ (glGetError (), GLenum (GL_NO_ERROR));
}

// The material the programs read is the surface's after each change, and a repeated one stays.
TEST_P (SurfaceStateTest, TheMaterialIsTheSurfaces)
{
    QuarnGLState current {};
    BeginSurfaceStates (&current, 1, 0);
    // The second surface repeats the first, to show that a skipped change does no harm. The third
    // changes diffuse and shininess but keeps specular; its 128 is the highest shininess GL
    // accepts.
    const QuarnSurfaceState surfaces[] = {
        {.diffuse = {0.5f, 0.25f, 1.0f, 1.0f}, .specular = {0.1f, 0.2f, 0.3f, 1.0f}, .shininess = 20},
        {.diffuse = {0.5f, 0.25f, 1.0f, 1.0f}, .specular = {0.1f, 0.2f, 0.3f, 1.0f}, .shininess = 20},
        {.diffuse = {0.0f, 1.0f, 0.0f, 1.0f}, .specular = {0.1f, 0.2f, 0.3f, 1.0f}, .shininess = 128},
    };
    for (const QuarnSurfaceState& surface : surfaces) {
        ApplyMaterial (&current, surface);
        GLfloat diffuse[4] = {}, specular[4] = {}, shininess = 0;
        glGetMaterialfv (GL_FRONT, GL_DIFFUSE, diffuse);
        glGetMaterialfv (GL_FRONT, GL_SPECULAR, specular);
        glGetMaterialfv (GL_FRONT, GL_SHININESS, &shininess);
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ (diffuse[c], surface.diffuse[c]) << c;
            EXPECT_EQ (specular[c], surface.specular[c]) << c;
        }
        EXPECT_EQ (shininess, float (surface.shininess));
    }
    EndSurfaceStates (&current);
}

// The parameter's name ends the test's name, so a failure tells which of the two ways broke.
INSTANTIATE_TEST_SUITE_P (Tracked, SurfaceStateTest, testing::Values (false, true),
                          [] (const testing::TestParamInfo<bool>& info) { return info.param ? "ForceAll" : "Differences"; });

// The sample production drawn with every change forced draws exactly the pictures it draws when
// only the differences are applied.
TEST (SurfaceStateProduction, EveryChangeForcedDrawsTheSamePictures)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path () / ("quarn-surface-state-" + std::to_string (getpid ()));
    fs::create_directories (folder);
    std::vector<std::string> pictures[2];
    // The variable is set in front of the player's command alone, so it reaches the second run and
    // not this test process.
    for (int forced = 0; forced < 2; ++forced) {
        std::string command = std::string (forced ? "QUARN_GL_STATE=all " : "") + QUARN_BINARY_DIR +
                              "/quarn --headless --no-music --overwrite --mode 320x240";
        // The five times are shot in one run, so the later pictures are drawn with state left by
        // the earlier ones.
        for (const char* time : {"0:10:0", "0:23:0", "0:40:0", "0:52:0", "1:05:0"}) {
            const fs::path file = folder / (std::to_string (forced) + "-" + time + ".png");
            command += std::string (" --shot ") + time + " " + file.string ();
            pictures[forced].push_back (file.string ());
        }
        // ASSERT, because comparing pictures that were not written would only bury the real
        // failure.
        const CommandRun run = RunCommand ("cd / && " + command + " " + QUARN_BINARY_DIR + "/production/demo.dat");
        ASSERT_EQ (run.status, 0) << run.out;
    }
    for (size_t i = 0; i < pictures[0].size (); ++i) {
        // cmp exits with 0 only when the two files are the same byte for byte.
        const CommandRun same = RunCommand ("cmp " + pictures[0][i] + " " + pictures[1][i]);
        EXPECT_EQ (same.status, 0) << pictures[0][i] << " and " << pictures[1][i] << " differ";
    }
    fs::remove_all (folder);
}

}  // namespace
