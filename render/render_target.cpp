// Render targets: the pixel formats and pixel buffers of the shadow map and the bake chain.
#include "render/render_target.h"

#include "base/gl_extensions.h"
#include "base/status.h"
#include "platform/platform.h"
#include "render/render_state.h"

// Holds the fixed table of target sizes and pixel types, and the life cycle built on it.
// CreateRenderTarget looks the layout up, picks a pixel format, makes the pixel buffer with its
// device context and its own OpenGL context, and stores the three handles in state->renderTargets,
// where the other functions find them by target number. Creating and releasing both go back to the
// main context, while MakeRenderTargetCurrent leaves the target current until another context is
// chosen. The make-current and texture functions do not check the entry, so they need a target
// that was created.
bool RenderTargetLayout (const QuarnRenderState* state, int target, QuarnRenderTargetLayout* layout)
{
    switch (target) {
    // The one size taken from the settings; the others are fixed.
    case 0: *layout = {state->settings.shadowMapSize, state->settings.shadowMapSize, false}; return true;
    case 2: *layout = {1024, 1024, false}; return true;
    case 3: *layout = {1024, 1024, true}; return true;
    // From here on each target shrinks one side of the one before: width 1024 to 128 to 32 (by 8,
    // then 4), then height 1024 to 128 to 32 by the same steps.
    case 4: *layout = {128, 1024, true}; return true;
    case 5: *layout = {32, 1024, true}; return true;
    case 6: *layout = {32, 128, true}; return true;
    case 7: *layout = {32, 32, true}; return true;
    default: return false;
    }
}

namespace {

constexpr int kNoPixelFormatExitCode = 100;

// Gives back a pixel buffer that did not become a target: its device context, then the buffer.
void DestroyPbuffer (PlatformPbuffer* pbuffer, PlatformWindow* dc)
{
    // CreateRenderTarget does not test for these two entry points, so each is tested here before
    // its call.
    if (glExt.wglReleasePbufferDCARB != nullptr)
        glExt.wglReleasePbufferDCARB (pbuffer, dc);
    if (glExt.wglDestroyPbufferARB != nullptr)
        glExt.wglDestroyPbufferARB (pbuffer);
}

}  // namespace

bool CreateRenderTarget (QuarnRenderState* state, PlatformWindow* deviceContext, int target, QuarnError* error)
{
    QuarnRenderTargetLayout layout {};
    // This also guards the array index below: only 0 and 2 to 7 pass, all under kMaxRenderTargets.
    if (!RenderTargetLayout (state, target, &layout))
        return Failf (error, 1, "render target %d does not exist (targets are 0 and 2 to 7)", target);
    const QuarnSettings& settings = state->settings;
    const char* kind = layout.floatPixels ? "RGBA 32-bit float" : "RGBA 8-bit with depth";
    if (glExt.wglChoosePixelFormatARB == nullptr || glExt.wglCreatePbufferARB == nullptr ||
        glExt.wglGetPbufferDCARB == nullptr)
        return Failf (error, kNoPixelFormatExitCode,
                      "Cannot create render target %d (%d x %d, %s): the driver offers no pixel buffers", target,
                      layout.width, layout.height, kind);

    // Name and value pairs, ended by a single 0. Colour bits leave alpha out, so a float target
    // asks for 96 (3 x 32) plus 32 for alpha. Only the 8-bit kind gets a depth buffer, which the
    // shadow pass needs for its depth test.
    const int attributes[] = {
        WGL_DRAW_TO_PBUFFER_ARB, 1,
        WGL_ACCELERATION_ARB, WGL_FULL_ACCELERATION_ARB,
        WGL_SUPPORT_OPENGL_ARB, 1,
        WGL_DOUBLE_BUFFER_ARB, 0,
        WGL_PIXEL_TYPE_ARB, layout.floatPixels ? WGL_TYPE_RGBA_FLOAT_ATI : WGL_TYPE_RGBA_ARB,
        WGL_COLOR_BITS_ARB, layout.floatPixels ? 96 : settings.colorBits,
        WGL_ALPHA_BITS_ARB, layout.floatPixels ? 32 : 8,
        WGL_DEPTH_BITS_ARB, layout.floatPixels ? 0 : settings.depthBits,
        WGL_STENCIL_BITS_ARB, 0,
        WGL_BIND_TO_TEXTURE_RGBA_ARB, 1,
        0,
    };
    int format = 0;
    unsigned formatCount = 0;
    // The call can succeed and still match nothing, so the count is tested as well. One format at
    // most is asked for.
    if (glExt.wglChoosePixelFormatARB (deviceContext, attributes, nullptr, 1, &format, &formatCount) == 0 ||
        formatCount == 0)
        return Failf (error, kNoPixelFormatExitCode,
                      "Cannot create render target %d (%d x %d, %s): no pixel format fits it", target, layout.width,
                      layout.height, kind);

    // Without these the buffer could not be bound as a 2D RGBA texture later; the pixel format's
    // bind attribute alone is not enough.
    const int pbufferAttributes[] = {WGL_TEXTURE_FORMAT_ARB, WGL_TEXTURE_RGBA_ARB, WGL_TEXTURE_TARGET_ARB,
                                     WGL_TEXTURE_2D_ARB, 0};
    PlatformPbuffer* pbuffer =
        glExt.wglCreatePbufferARB (deviceContext, format, layout.width, layout.height, pbufferAttributes);
    if (pbuffer == nullptr)
        return Failf (error, 1, "Cannot create render target %d: the driver refused a %d x %d %s pixel buffer",
                      target, layout.width, layout.height, kind);
    PlatformWindow* dc = glExt.wglGetPbufferDCARB (pbuffer);
    PlatformGLContext* context = PlatformCreateContext (dc, state->glContext);
    if (context == nullptr) {
        DestroyPbuffer (pbuffer, dc);
        return Failf (error, 1, "Cannot create render target %d: no OpenGL context sharing the main one", target);
    }
    // Drawing into it once proves it complete, while the reason can still be told.
    const bool drawable = PlatformMakeCurrent (dc, context);
    // Done before the result is looked at, so the new context is no longer current if it has to be
    // deleted, and a successful return leaves the main context current too.
    MakeMainContextCurrent (state);
    if (!drawable) {
        PlatformDeleteContext (context);
        DestroyPbuffer (pbuffer, dc);
        return Failf (error, 1, "Cannot create render target %d: the driver cannot draw into a %d x %d %s buffer",
                      target, layout.width, layout.height, kind);
    }

    // The entry is written only once everything has worked, so a failure leaves it as it was. It
    // overwrites whatever handles are there: release an existing target before creating it again.
    state->renderTargets[target] = {pbuffer, dc, context};
    return true;
}

void ReleaseRenderTarget (QuarnRenderState* state, int target)
{
    QuarnRenderTarget& entry = state->renderTargets[target];
    if (entry.pbuffer == nullptr)
        return;
    // The target's own context may be the current one; it must not be while it is deleted.
    MakeMainContextCurrent (state);
    if (entry.glContext != nullptr)
        PlatformDeleteContext (entry.glContext);
    DestroyPbuffer (entry.pbuffer, entry.deviceContext);
    // Clearing the handles makes a second release return at the null test above.
    entry = {};
}

void MakeRenderTargetCurrent (QuarnRenderState* state, int target)
{
    const QuarnRenderTarget& entry = state->renderTargets[target];
    PlatformMakeCurrent (entry.deviceContext, entry.glContext);
}

void MakeMainContextCurrent (QuarnRenderState* state)
{
    PlatformMakeCurrent (state->deviceContext, state->glContext);
}

void BindRenderTargetTexture (QuarnRenderState* state, int target)
{
    // The pixel format is single-buffered, so the front left buffer is the one that was drawn
    // into. While it is bound as a texture the target must not be drawn into: call
    // ReleaseRenderTargetTexture first.
    glExt.wglBindTexImageARB (state->renderTargets[target].pbuffer, WGL_FRONT_LEFT_ARB);
}

void ReleaseRenderTargetTexture (QuarnRenderState* state, int target)
{
    glExt.wglReleaseTexImageARB (state->renderTargets[target].pbuffer, WGL_FRONT_LEFT_ARB);
}
