// Render targets: sizes and pixel types of the table, drawn into in their own contexts and
// sampled back from the main context through the texture binding.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "base/status.h"
#include "gl_test_context.h"
#include "render/render_target.h"
#include "tests/must_succeed.h"

namespace {

// Creates render targets from a shared GL state, draws into them through their own contexts and
// reads the results back from the main context. StateWithTargets sets the shadow map size and
// makes the seven targets, and each test then switches between MakeRenderTargetCurrent and
// MakeMainContextCurrent. Between BindRenderTargetTexture and ReleaseRenderTargetTexture a target
// supplies the image of whichever texture object is bound. Texture state belongs to the main
// context, so a test has to return there before it samples. The last test asks for targets that
// cannot be made and checks that the state keeps what it had.
struct TargetCase {
    int target;
    int width;
    int height;
    GLint internalFormat;
    bool depth;
};

// The size has to be set before the targets are made, because creation reads it. Target 1 is left
// out of the list since asking for it is an error. MustSucceed supplies the error argument, so
// callers need no check of their own.
QuarnRenderBuffer* StateWithTargets (int shadowMapSize)
{
    QuarnRenderBuffer* state = UseGLTestContext ();
    state->settings.shadowMapSize = shadowMapSize;
    for (int target : {0, 2, 3, 4, 5, 6, 7})
        CreateRenderTarget (state, state->deviceContext, target, MustSucceed ());
    return state;
}

TEST (RenderTarget, TargetsHaveTheSizesAndFormatsOfTheTable)
{
    QuarnRenderBuffer* state = StateWithTargets (1024);
    const TargetCase cases[] = {
        {0, 1024, 1024, GL_RGBA8, true},     {2, 1024, 1024, GL_RGBA8, true},
        {3, 1024, 1024, GL_RGBA32F, false},  {4, 128, 1024, GL_RGBA32F, false},
        {5, 32, 1024, GL_RGBA32F, false},    {6, 32, 128, GL_RGBA32F, false},
        {7, 32, 32, GL_RGBA32F, false},
    };
    // Nothing creates entry 1, so it has to stay null between its neighbours.
    EXPECT_EQ (state->renderTargets[1].pbuffer, nullptr);
    for (const TargetCase& c : cases) {
        const QuarnRenderTarget& entry = state->renderTargets[c.target];
        // An assertion rather than an expectation, because every query below needs a real pbuffer.
        ASSERT_NE (entry.pbuffer, nullptr) << c.target;
        int width = 0, height = 0;
        // The size is asked of the pbuffer itself, so it shows what was really allocated rather
        // than what was requested.
        glExt.wglQueryPbufferARB (entry.pbuffer, WGL_PBUFFER_WIDTH_ARB, &width);
        glExt.wglQueryPbufferARB (entry.pbuffer, WGL_PBUFFER_HEIGHT_ARB, &height);
        EXPECT_EQ (width, c.width) << c.target;
        EXPECT_EQ (height, c.height) << c.target;

        GLint format = 0;
        // The format is read in the main context from the pbuffer's own texture, at level 0, and
        // the binding is then cleared so that the next case starts without one.
        glBindTexture (GL_TEXTURE_2D, PlatformPbufferTexture (entry.pbuffer));
        glGetTexLevelParameteriv (GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
        glBindTexture (GL_TEXTURE_2D, 0);
        EXPECT_EQ (format, c.internalFormat) << c.target;

        // A fresh target context starts from GL's defaults, its viewport covering the target.
        MakeRenderTargetCurrent (state, c.target);
        // GL sets the viewport to the drawable's size when a context is first made current, so
        // elements 2 and 3 give width and height. For target 4 that is 128 and 1024.
        GLint viewport[4] = {};
        glGetIntegerv (GL_VIEWPORT, viewport);
        GLint depthBits = 0;
        glGetIntegerv (GL_DEPTH_BITS, &depthBits);
        EXPECT_EQ (viewport[2], c.width) << c.target;
        EXPECT_EQ (viewport[3], c.height) << c.target;
        // Compares presence, not the number of bits: any depth above zero satisfies targets 0 and
        // 2, and the float targets must have none.
        EXPECT_EQ (depthBits > 0, c.depth) << c.target;
        EXPECT_FALSE (glIsEnabled (GL_DEPTH_TEST));
        // The next case starts with a texture query, which needs the main context.
        MakeMainContextCurrent (state);
    }
}

TEST (RenderTarget, ShadowTargetFollowsTheShadowMapSize)
{
    QuarnRenderBuffer* state = StateWithTargets (256);
    int width = 0;
    glExt.wglQueryPbufferARB (state->renderTargets[0].pbuffer, WGL_PBUFFER_WIDTH_ARB, &width);
    EXPECT_EQ (width, 256);
}

TEST (RenderTarget, DrawnInItsContextAndSampledFromTheMainOne)
{
    QuarnRenderBuffer* state = StateWithTargets (512);

    // Draw a red square over the left half of the shadow target, with depth testing.
    MakeRenderTargetCurrent (state, 0);
    glClearColor (0.0f, 0.0f, 1.0f, 1.0f);
    // Depth is cleared together with colour, because the square drawn at z 0 must pass the depth
    // test against the cleared far value.
    glClear (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable (GL_DEPTH_TEST);
    glColor3f (1.0f, 0.0f, 0.0f);
    glBegin (GL_QUADS);
    // With no matrix set, x from -1 to 0 covers the left half of the target and leaves the blue
    // clear colour on the right.
    glVertex3f (-1, -1, 0);
    glVertex3f (0, -1, 0);
    glVertex3f (0, 1, 0);
    glVertex3f (-1, 1, 0);
    glEnd ();
    glDisable (GL_DEPTH_TEST);

    // A float target keeps values past 1.
    MakeRenderTargetCurrent (state, 7);
    // One value above 1, one below 0, one between and a large alpha: a clamping 8-bit target would
    // give back 1, 0, about 0.25 and 1.
    glClearColor (2.5f, -1.0f, 0.25f, 1000.0f);
    glClear (GL_COLOR_BUFFER_BIT);
    MakeMainContextCurrent (state);

    // The main context samples the shadow target through its own texture object.
    GLuint object = 0;
    glGenTextures (1, &object);
    glBindTexture (GL_TEXTURE_2D, object);
    // The default minifying filter expects mipmaps, which would leave a texture with a single
    // level incomplete. Nearest sampling also keeps red and blue from mixing at the middle.
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    BindRenderTargetTexture (state, 0);
    glViewport (0, 0, 64, 64);
    glClearColor (0, 0, 0, 0);
    glClear (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable (GL_DEPTH_TEST);
    glEnable (GL_TEXTURE_2D);
    glColor3f (1, 1, 1);
    glBegin (GL_QUADS);
    glTexCoord2f (0, 0);
    glVertex2f (-1, -1);
    glTexCoord2f (1, 0);
    glVertex2f (1, -1);
    glTexCoord2f (1, 1);
    glVertex2f (1, 1);
    glTexCoord2f (0, 1);
    glVertex2f (-1, 1);
    glEnd ();
    glDisable (GL_TEXTURE_2D);
    ReleaseRenderTargetTexture (state, 0);
    GLint bound = 0;
    glGetIntegerv (GL_TEXTURE_BINDING_2D, &bound);
    // Releasing the target must leave the caller's own object bound; the float target below is
    // bound through it too.
    EXPECT_EQ (GLuint (bound), object);

    unsigned char left[4] = {}, right[4] = {};
    // The square spans the 64-pixel viewport, so column 8 samples s = 8.5 / 64, about 0.13, in the
    // red half, and column 56 samples about 0.88 in the blue half.
    glReadPixels (8, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, left);
    glReadPixels (56, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, right);
    EXPECT_EQ (left[0], 255);
    EXPECT_EQ (left[2], 0);
    EXPECT_EQ (right[0], 0);
    EXPECT_EQ (right[2], 255);

    BindRenderTargetTexture (state, 7);
    // glGetTexImage writes the whole level, so the buffer holds target 7's 32 x 32 texels with
    // four floats each. The clear was uniform, so checking the first texel is enough.
    std::vector<float> texels (32 * 32 * 4);
    glGetTexImage (GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data ());
    ReleaseRenderTargetTexture (state, 7);
    EXPECT_FLOAT_EQ (texels[0], 2.5f);
    EXPECT_FLOAT_EQ (texels[1], -1.0f);
    EXPECT_FLOAT_EQ (texels[2], 0.25f);
    EXPECT_FLOAT_EQ (texels[3], 1000.0f);
    glDeleteTextures (1, &object);
    EXPECT_EQ (glGetError (), GLenum (GL_NO_ERROR));
}

TEST (RenderTarget, BoundTargetSamplesWithEveryParameterOfTheObject)
{
    QuarnRenderBuffer* state = StateWithTargets (512);
    MakeRenderTargetCurrent (state, 0);
    // Black with alpha 0 differs from the white border in all four channels, so each channel can
    // tell texel from border.
    glClearColor (0.0f, 0.0f, 0.0f, 0.0f);
    glClear (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    MakeMainContextCurrent (state);

    // The shadow map's own texture object: clamped to a white border, linear, anisotropic.
    const float anisotropy = state->settings.maxAnisotropy > 1 ? 2.0f : 1.0f;
    const GLfloat white[4] = {1, 1, 1, 1};
    GLuint object = 0;
    glGenTextures (1, &object);
    glBindTexture (GL_TEXTURE_2D, object);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    glTexParameterfv (GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, white);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameterf (GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropy);
    // Bound after the parameters are set, so the loop below shows whether binding the target
    // disturbs them.
    BindRenderTargetTexture (state, 0);

    const struct {
        GLenum parameter;
        float value;
    } cases[] = {
        {GL_TEXTURE_WRAP_S, float (GL_CLAMP_TO_BORDER)}, {GL_TEXTURE_WRAP_T, float (GL_CLAMP_TO_BORDER)},
        {GL_TEXTURE_MIN_FILTER, float (GL_LINEAR)},      {GL_TEXTURE_MAG_FILTER, float (GL_LINEAR)},
        {GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropy},
    };
    // The enum values are small integers that a float holds exactly, so one float query and an
    // exact comparison serve all five parameters.
    for (const auto& c : cases) {
        GLfloat value = 0;
        glGetTexParameterfv (GL_TEXTURE_2D, c.parameter, &value);
        EXPECT_EQ (value, c.value) << std::hex << c.parameter;
    }

    // The black target read beyond its edges gives the border's white.
    glViewport (0, 0, 64, 64);
    glClear (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable (GL_DEPTH_TEST);
    glEnable (GL_TEXTURE_2D);
    glColor3f (1, 1, 1);
    glBegin (GL_QUADS);
    // From left to right s runs from -1 to 0.5, and from bottom to top t runs from 0.5 to 2, so
    // the upper left lies outside the texture and the lower right inside it.
    glTexCoord2f (-1, 0.5f);
    glVertex2f (-1, -1);
    glTexCoord2f (0.5f, 0.5f);
    glVertex2f (1, -1);
    glTexCoord2f (0.5f, 2);
    glVertex2f (1, 1);
    glTexCoord2f (-1, 2);
    glVertex2f (-1, 1);
    glEnd ();
    glDisable (GL_TEXTURE_2D);
    ReleaseRenderTargetTexture (state, 0);
    unsigned char outside[4] = {}, inside[4] = {};
    // Pixel (4, 60) samples s about -0.89 and t about 1.92, both outside. Pixel (60, 4) samples
    // about 0.42 and 0.61, well away from the edges, so linear filtering takes in no border.
    glReadPixels (4, 60, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, outside);
    glReadPixels (60, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, inside);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ (outside[c], 255) << "border, channel " << c;
        EXPECT_EQ (inside[c], 0) << "the target's texels, channel " << c;
    }
    glDeleteTextures (1, &object);
    EXPECT_EQ (glGetError (), GLenum (GL_NO_ERROR));
}

// A target that cannot be made is refused with its message and exit code, and is not made.
TEST (RenderTargetTest, TargetsThatCannotBeMadeAreRefused)
{
    QuarnRenderBuffer* state = UseGLTestContext ();
    // May be null or a target made earlier; the test needs only that a refused creation leaves it
    // as it was.
    const PlatformPbuffer* before = state->renderTargets[0].pbuffer;
    QuarnError error {};
    EXPECT_FALSE (CreateRenderTarget (state, state->deviceContext, 1, &error));
    EXPECT_EQ (error.exitCode, 1);
    EXPECT_STREQ (error.message, "render target 1 does not exist (targets are 0 and 2 to 7)");

    state->settings.depthBits = 64;  // more than any format has
    // Cleared so that the second refusal is judged by its own code and message.
    error = {};
    EXPECT_FALSE (CreateRenderTarget (state, state->deviceContext, 0, &error));
    // Put back before the checks, so the setting is restored whatever they find.
    state->settings.depthBits = 24;
    EXPECT_EQ (error.exitCode, 100);
    // The size is matched as a pattern because this test does not set the shadow map size itself.
    EXPECT_THAT (error.message, testing::ContainsRegex ("^Cannot create render target 0 \\([0-9]+ x [0-9]+, RGBA 8-bit "
                                                        "with depth\\): no pixel format fits it$"));
    EXPECT_EQ (state->renderTargets[0].pbuffer, before);
}

}  // namespace
