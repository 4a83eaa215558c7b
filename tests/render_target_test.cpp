// Render targets: sizes and pixel types of the table, drawn into through their framebuffers in the
// one context and sampled back through their textures.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "base/status.h"
#include "gl_test_context.h"
#include "render/render_target.h"
#include "tests/must_succeed.h"

namespace {

// Builds the render targets on the shared GL context and asks GL itself whether they came out as
// wanted: their size, format and sampling, what a pass draws into them, and what it leaves behind.
// The tests get their state from StateWithTargets, which remakes the targets, because the context
// and its settings outlive a single test. Drawing into a target happens between BeginRenderTarget
// and EndRenderTarget; the results are then read back through the target's texture, either drawn
// as a square into the framebuffer bound before or fetched as raw texels.
struct TargetCase {
    int target;
    int width;
    int height;
    GLint internalFormat;
    bool depth;
};

// Remakes the targets at the given shadow map size. Each one is released before it is created, so
// nothing sized by an earlier test stays in its slot. Index 1 is left out because
// CreateRenderTarget refuses it.
QuarnRenderBuffer* StateWithTargets (int shadowMapSize, int anisotropy = 0)
{
    QuarnRenderBuffer* state = UseGLTestContext ();
    state->settings.shadowMapSize = shadowMapSize;
    state->settings.anisotropy = anisotropy;
    for (int target : {0, 2, 3, 4, 5, 6, 7}) {
        ReleaseRenderTarget (&state->renderTargets, target);
        CreateRenderTarget (&state->renderTargets, &state->settings, target, MustSucceed ());
    }
    // The filtering degree is already stored in the textures at this point, so the setting can go
    // back to 0 without changing them, and later creations do not inherit it.
    state->settings.anisotropy = 0;
    return state;
}

// Draws the bound texture over the whole viewport.
void DrawTexturedSquare (float s0, float t0, float s1, float t1)
{
    // The corners at -1 and 1 fill the viewport only while the projection and modelview matrices
    // are identity.
    glEnable (GL_TEXTURE_2D);
    // Under GL's default modulate mode the texel is multiplied by the current colour, so white
    // passes it through, while a colour left by an earlier draw would tint it.
    glColor3f (1, 1, 1);
    glBegin (GL_QUADS);
    glTexCoord2f (s0, t0);
    glVertex2f (-1, -1);
    glTexCoord2f (s1, t0);
    glVertex2f (1, -1);
    glTexCoord2f (s1, t1);
    glVertex2f (1, 1);
    glTexCoord2f (s0, t1);
    glVertex2f (-1, 1);
    glEnd ();
    glDisable (GL_TEXTURE_2D);
}

TEST (RenderTarget, TargetsHaveTheSizesAndFormatsOfTheTable)
{
    QuarnRenderBuffer* state = StateWithTargets (1024);
    // At a shadow map size of 1024 the float targets shrink one side at a time: the width goes
    // 1024, 128, 32 while the height stays 1024, then the height goes 1024, 128, 32 while the
    // width stays 32.
    const TargetCase cases[] = {
        {0, 1024, 1024, GL_RGBA8, true},     {2, 1024, 1024, GL_RGBA8, true},
        {3, 1024, 1024, GL_RGBA32F, false},  {4, 128, 1024, GL_RGBA32F, false},
        {5, 32, 1024, GL_RGBA32F, false},    {6, 32, 128, GL_RGBA32F, false},
        {7, 32, 32, GL_RGBA32F, false},
    };
    EXPECT_EQ (state->renderTargets.target[1].texture, 0u);
    for (const TargetCase& c : cases) {
        const QuarnRenderTarget& entry = state->renderTargets.target[c.target];
        // Stops here on a missing texture, because binding name 0 would make the queries below
        // describe GL's default texture instead.
        ASSERT_NE (entry.texture, 0u) << c.target;
        GLint width = 0, height = 0, format = 0;
        glBindTexture (GL_TEXTURE_2D, entry.texture);
        glGetTexLevelParameteriv (GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        glGetTexLevelParameteriv (GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        glGetTexLevelParameteriv (GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
        glBindTexture (GL_TEXTURE_2D, 0);
        EXPECT_EQ (width, c.width) << c.target;
        EXPECT_EQ (height, c.height) << c.target;
        EXPECT_EQ (format, c.internalFormat) << c.target;

        // A pass into the target draws over all of it, with a depth buffer exactly for the 8-bit ones.
        const QuarnTargetPass pass = BeginRenderTarget (&state->renderTargets, &state->settings, c.target);
        GLint viewport[4] = {};
        glGetIntegerv (GL_VIEWPORT, viewport);
        // These two queries describe the framebuffer bound at the moment, so they have to run
        // before EndRenderTarget.
        GLint depthBits = 0, stencilBits = 0;
        glGetIntegerv (GL_DEPTH_BITS, &depthBits);
        glGetIntegerv (GL_STENCIL_BITS, &stencilBits);
        EndRenderTarget (pass);
        EXPECT_EQ (viewport[2], c.width) << c.target;
        EXPECT_EQ (viewport[3], c.height) << c.target;
        EXPECT_EQ (depthBits, c.depth ? state->settings.depthBits : 0) << c.target;
        EXPECT_EQ (stencilBits, 0) << c.target;
    }
    // GL keeps an error flag until it is read, so one check at the end covers the calls of the
    // whole test.
    EXPECT_EQ (glGetError (), GLenum (GL_NO_ERROR));
}

TEST (RenderTarget, ShadowTargetFollowsTheShadowMapSize)
{
    // No other test here uses 256, so a target left over at 512 or 1024 would fail the width
    // check.
    QuarnRenderBuffer* state = StateWithTargets (256);
    GLint width = 0;
    glBindTexture (GL_TEXTURE_2D, state->renderTargets.target[0].texture);
    glGetTexLevelParameteriv (GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glBindTexture (GL_TEXTURE_2D, 0);
    EXPECT_EQ (width, 256);
}

TEST (RenderTarget, DrawnInItsPassAndSampledAfterIt)
{
    QuarnRenderBuffer* state = StateWithTargets (512);

    // Draw a red square over the left half of the shadow target, with depth testing.
    QuarnTargetPass pass = BeginRenderTarget (&state->renderTargets, &state->settings, 0);
    // Blue is the background that should remain on the right half, where the red square does not
    // reach.
    glClearColor (0.0f, 0.0f, 1.0f, 1.0f);
    // Depth is cleared along with colour: the square at z 0 lands at depth 0.5, which passes
    // against a cleared 1.0 but might not against old contents.
    glClear (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable (GL_DEPTH_TEST);
    glColor3f (1.0f, 0.0f, 0.0f);
    glBegin (GL_QUADS);
    glVertex3f (-1, -1, 0);
    glVertex3f (0, -1, 0);
    glVertex3f (0, 1, 0);
    glVertex3f (-1, 1, 0);
    glEnd ();
    EndRenderTarget (pass);

    // A float target keeps values past 1.
    pass = BeginRenderTarget (&state->renderTargets, &state->settings, 7);
    glClearColor (2.5f, -1.0f, 0.25f, 1000.0f);
    // Only colour is cleared, since target 7 has no depth buffer.
    glClear (GL_COLOR_BUFFER_BIT);
    EndRenderTarget (pass);

    glViewport (0, 0, 64, 64);
    glClearColor (0, 0, 0, 0);
    glClear (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable (GL_DEPTH_TEST);
    BindRenderTargetTexture (&state->renderTargets, 0);
    DrawTexturedSquare (0, 0, 1, 1);
    glBindTexture (GL_TEXTURE_2D, 0);
    unsigned char left[4] = {}, right[4] = {};
    // The 512 texels are squeezed into 64 pixels, 8 to a pixel. Column 8 has its centre at texel
    // 68, in the red half, and column 56 at texel 452, past the edge at 256 and so in the blue
    // half.
    glReadPixels (8, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, left);
    glReadPixels (56, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, right);
    EXPECT_EQ (left[0], 255);
    EXPECT_EQ (left[2], 0);
    EXPECT_EQ (right[0], 0);
    EXPECT_EQ (right[2], 255);

    BindRenderTargetTexture (&state->renderTargets, 7);
    // glGetTexImage writes the whole level and takes no buffer size, so the vector must hold all
    // 32 x 32 texels of four floats, 4096 values.
    std::vector<float> texels (32 * 32 * 4);
    glGetTexImage (GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data ());
    glBindTexture (GL_TEXTURE_2D, 0);
    // The clear values lie on both sides of the 0 to 1 range and are all exact in binary floating
    // point, so a clamped or rounded channel would show.
    EXPECT_FLOAT_EQ (texels[0], 2.5f);
    EXPECT_FLOAT_EQ (texels[1], -1.0f);
    EXPECT_FLOAT_EQ (texels[2], 0.25f);
    EXPECT_FLOAT_EQ (texels[3], 1000.0f);
    EXPECT_EQ (glGetError (), GLenum (GL_NO_ERROR));
}

TEST (RenderTarget, TheShadowMapSamplesFilteredWithAWhiteBorderAndTheBakeAtTexelCentres)
{
    // The context is fetched once just for its limit, because the anisotropy has to be chosen
    // before the targets are made.
    QuarnRenderBuffer* probe = UseGLTestContext ();
    // A limit of 16 gives 2; a limit of 1 gives 0, and the table below then expects 1.0, GL's own
    // default.
    const int anisotropy = probe->limits.maxAnisotropy > 1 ? 2 : 0;
    QuarnRenderBuffer* state = StateWithTargets (512, anisotropy);
    // The wrap and filter names are compared as floats because glGetTexParameterfv returns them
    // so; they are small enough for a float to hold exactly.
    const struct {
        int target;
        GLenum parameter;
        float value;
    } cases[] = {
        {0, GL_TEXTURE_WRAP_S, float (GL_CLAMP_TO_BORDER)}, {0, GL_TEXTURE_WRAP_T, float (GL_CLAMP_TO_BORDER)},
        {0, GL_TEXTURE_MIN_FILTER, float (GL_LINEAR)},      {0, GL_TEXTURE_MAG_FILTER, float (GL_LINEAR)},
        {0, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropy != 0 ? float (anisotropy) : 1.0f},
        {2, GL_TEXTURE_WRAP_S, float (GL_CLAMP_TO_EDGE)},   {2, GL_TEXTURE_MIN_FILTER, float (GL_NEAREST)},
        {5, GL_TEXTURE_WRAP_T, float (GL_CLAMP_TO_EDGE)},   {5, GL_TEXTURE_MAG_FILTER, float (GL_NEAREST)},
    };
    for (const auto& c : cases) {
        BindRenderTargetTexture (&state->renderTargets, c.target);
        GLfloat value = 0;
        glGetTexParameterfv (GL_TEXTURE_2D, c.parameter, &value);
        EXPECT_EQ (value, c.value) << "target " << c.target << ", 0x" << std::hex << c.parameter;
    }
    GLfloat border[4] = {};
    BindRenderTargetTexture (&state->renderTargets, 0);
    // GL's default border is 0 in all four channels, so reading 1 shows that the target's creation
    // set it.
    glGetTexParameterfv (GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ (border[c], 1.0f) << c;

    // The black map read beyond its edges gives the border's white.
    const QuarnTargetPass pass = BeginRenderTarget (&state->renderTargets, &state->settings, 0);
    glClearColor (0.0f, 0.0f, 0.0f, 0.0f);
    glClear (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    EndRenderTarget (pass);
    glViewport (0, 0, 64, 64);
    glClear (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable (GL_DEPTH_TEST);
    // Target 0's texture was bound before the pass and is bound again after it, so no new bind is
    // needed. The coordinates run from -1 to 0.5 across and from 0.5 to 2 upwards, which leaves
    // only the lower right part of the square inside the map.
    DrawTexturedSquare (-1, 0.5f, 0.5f, 2);
    glBindTexture (GL_TEXTURE_2D, 0);
    unsigned char outside[4] = {}, inside[4] = {};
    // Pixel (4, 60) samples about s -0.89, t 1.92, beyond the map both ways; pixel (60, 4) samples
    // about s 0.42, t 0.61, well inside it.
    glReadPixels (4, 60, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, outside);
    glReadPixels (60, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, inside);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ (outside[c], 255) << "border, channel " << c;
        EXPECT_EQ (inside[c], 0) << "the target's texels, channel " << c;
    }
    EXPECT_EQ (glGetError (), GLenum (GL_NO_ERROR));
}

// What a pass sets for its target stays with it: the state and the framebuffer drawn into before
// are back after it, even when the pass began inside another framebuffer.
TEST (RenderTarget, APassLeavesTheStateItFound)
{
    QuarnRenderBuffer* state = StateWithTargets (512);
    // Flattens the state into one list of 52 numbers, so that a single comparison covers it. A
    // double holds the integers and the floats alike without rounding.
    auto snapshot = [] {
        std::vector<double> values;
        GLint ints[4] = {};
        GLfloat floats[16] = {};
        for (GLenum what : {GLenum (GL_FRAMEBUFFER_BINDING), GLenum (GL_MATRIX_MODE), GLenum (GL_ACTIVE_TEXTURE),
                            GLenum (GL_TEXTURE_BINDING_2D), GLenum (GL_ARRAY_BUFFER_BINDING),
                            GLenum (GL_PACK_ALIGNMENT), GLenum (GL_FRONT_FACE)}) {
            glGetIntegerv (what, ints);
            values.push_back (ints[0]);
        }
        glGetIntegerv (GL_VIEWPORT, ints);
        values.insert (values.end (), ints, ints + 4);
        for (GLenum what : {GLenum (GL_BLEND), GLenum (GL_DEPTH_TEST), GLenum (GL_CULL_FACE), GLenum (GL_SCISSOR_TEST),
                            GLenum (GL_VERTEX_ARRAY)})
            values.push_back (glIsEnabled (what));
        for (GLenum what : {GLenum (GL_COLOR_CLEAR_VALUE), GLenum (GL_PROJECTION_MATRIX), GLenum (GL_MODELVIEW_MATRIX)}) {
            glGetFloatv (what, floats);
            values.insert (values.end (), floats, floats + (what == GL_COLOR_CLEAR_VALUE ? 4 : 16));
        }
        return values;
    };
    GLuint picture = 0;
    glGenTextures (1, &picture);
    // The picture stays bound, so the snapshot holds a texture binding other than 0 for the pass
    // to bring back.
    glBindTexture (GL_TEXTURE_2D, picture);
    glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    const uint32_t framebuffer = PlatformCreateFramebuffer (picture, 0);
    ASSERT_NE (framebuffer, 0u);
    for (const uint32_t drawnInto : {0u, framebuffer}) {
        PlatformBindFramebuffer (drawnInto);
        // A viewport this odd cannot be mistaken for a target's own, and the projection below is
        // likewise not the identity, so a value that was not restored stands out.
        glViewport (1, 2, 3, 4);
        glMatrixMode (GL_PROJECTION);
        glLoadIdentity ();
        glOrtho (0, 2, 0, 3, -1, 1);
        glMatrixMode (GL_MODELVIEW);
        // Taken once for both targets: the second pass begins from whatever the first one left,
        // and must still match.
        const std::vector<double> before = snapshot ();
        for (int target : {0, 3}) {
            const QuarnTargetPass pass = BeginRenderTarget (&state->renderTargets, &state->settings, target);
            glClearColor (0.5f, 0.25f, 0.125f, 1.0f);
            glEnable (GL_BLEND);
            glDisable (GL_DEPTH_TEST);
            glEnable (GL_SCISSOR_TEST);
            glFrontFace (GL_CCW);
            glPixelStorei (GL_PACK_ALIGNMENT, 1);
            glEnableClientState (GL_VERTEX_ARRAY);
            // The unit is switched before the bind, so both the active unit and the binding seen
            // through it differ from the snapshot until the pass ends.
            glExt.glActiveTextureARB (GL_TEXTURE2_ARB);
            glBindTexture (GL_TEXTURE_2D, state->renderTargets.target[2].texture);
            glMatrixMode (GL_PROJECTION);
            glLoadIdentity ();
            glMatrixMode (GL_MODELVIEW);
            glTranslatef (1, 2, 3);
            EndRenderTarget (pass);
            EXPECT_EQ (snapshot (), before) << "target " << target << ", begun in framebuffer " << drawnInto;
        }
    }
    // The passes bring back the projection set by this test, so the test itself must return it to
    // identity for the tests that draw squares after it.
    glMatrixMode (GL_PROJECTION);
    glLoadIdentity ();
    glMatrixMode (GL_MODELVIEW);
    PlatformBindFramebuffer (0);
    PlatformDeleteFramebuffer (framebuffer);
    glDeleteTextures (1, &picture);
    EXPECT_EQ (glGetError (), GLenum (GL_NO_ERROR));
}

// A target that cannot be made is refused with its message and exit code, and is not made.
TEST (RenderTargetTest, TargetsThatCannotBeMadeAreRefused)
{
    QuarnRenderBuffer* state = StateWithTargets (512);
    const uint32_t before = state->renderTargets.target[0].texture;
    QuarnError error {};
    EXPECT_FALSE (CreateRenderTarget (&state->renderTargets, &state->settings, 1, &error));
    EXPECT_EQ (error.exitCode, 1);
    EXPECT_STREQ (error.message, "render target 1 does not exist (targets are 0 and 2 to 7)");

    // Copied by value, so it still holds the old framebuffer should the refused call below change
    // the entry.
    QuarnRenderTarget kept = state->renderTargets.target[0];
    state->settings.depthBits = 64;  // more than any depth buffer has
    error = {};
    EXPECT_FALSE (CreateRenderTarget (&state->renderTargets, &state->settings, 0, &error));
    // StateWithTargets does not set the depth bits, so a 64 left in the shared settings would make
    // the next test's targets fail.
    state->settings.depthBits = 24;
    EXPECT_EQ (error.exitCode, 100);
    EXPECT_STREQ (error.message,
                  "Cannot create render target 0 (512 x 512, RGBA 8-bit with depth): the driver has no 64-bit depth buffer");
    // A refusal leaves the target already in the slot as it was, with the same texture and
    // framebuffer.
    EXPECT_EQ (state->renderTargets.target[0].texture, before);
    EXPECT_EQ (state->renderTargets.target[0].framebuffer, kept.framebuffer);
    EXPECT_EQ (glGetError (), GLenum (GL_NO_ERROR));
}

}  // namespace
