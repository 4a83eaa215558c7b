// Render targets: the textures, depth buffers and framebuffer objects of the shadow map and the
// bake chain, and the passes that draw into them.
#include "render/render_target.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "base/status.h"
#include "platform/platform.h"
#include "render/render_state.h"

// Turns a target number into a size and pixel type, and from that builds a texture, a depth buffer
// where one is wanted, and a framebuffer, kept in the caller's table under the same number.
// CreateRenderTarget and BeginRenderTarget both take the size from here, so the viewport matches
// the texture as long as the settings' shadow map size stays the same between the two calls.
// Drawing is bracketed by BeginRenderTarget, which returns part of the state it found, and
// EndRenderTarget, which needs that record back; afterwards the texture can be bound for reading.
bool RenderTargetLayout (const QuarnSettings* settings, int target, QuarnRenderTargetLayout* layout)
{
    switch (target) {
    case 0: *layout = {settings->shadowMapSize, settings->shadowMapSize, false}; return true;
    case 2: *layout = {1024, 1024, false}; return true;
    case 3: *layout = {1024, 1024, true}; return true;
    // From here the float targets shrink one dimension at a time by 8 and then by 4: the width
    // goes 1024, 128, 32, then the height does the same, ending at 32 x 32.
    case 4: *layout = {128, 1024, true}; return true;
    case 5: *layout = {32, 1024, true}; return true;
    case 6: *layout = {32, 128, true}; return true;
    case 7: *layout = {32, 32, true}; return true;
    default: return false;
    }
}

namespace {

constexpr int kNoTargetFormatExitCode = 100;

// The target's picture, sampled as its reader wants it: the shadow map by the scene pass, filtered
// and white beyond its edges (nothing there casts a shadow); the bake's passes at texel centres.
uint32_t MakeTargetTexture (const QuarnSettings* settings, int target, const QuarnRenderTargetLayout& layout)
{
    // Errors left by earlier calls are drained first; otherwise the check at the end would blame
    // them on this texture and report a working format as missing.
    while (glGetError () != GL_NO_ERROR) {
    }
    GLint previous = 0;
    glGetIntegerv (GL_TEXTURE_BINDING_2D, &previous);
    GLuint texture = 0;
    glGenTextures (1, &texture);
    glBindTexture (GL_TEXTURE_2D, texture);
    glTexImage2D (GL_TEXTURE_2D, 0, layout.floatPixels ? GL_RGBA32F_ARB : GL_RGBA8, layout.width, layout.height, 0,
                  GL_RGBA, layout.floatPixels ? GL_FLOAT : GL_UNSIGNED_BYTE, nullptr);
    // Both branches set a minifying filter without mipmaps: only level 0 exists, and OpenGL's
    // default filter would leave the texture incomplete.
    if (target == kShadowMapTarget) {
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER_ARB);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER_ARB);
        const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        glTexParameterfv (GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, white);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // The extension rejects values below 1 with an error, so passing 0 (off) would make the
        // check below discard the texture.
        if (settings->anisotropy != 0)
            glTexParameterf (GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                             static_cast<float> (settings->anisotropy));
    } else {
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    glBindTexture (GL_TEXTURE_2D, static_cast<GLuint> (previous));
    // An error from any call since the drain counts as failure, not just one from glTexImage2D;
    // the caller sees it as texture 0.
    if (glGetError () != GL_NO_ERROR) {
        glDeleteTextures (1, &texture);
        return 0;
    }
    return texture;
}

// Also used on a half-made target, whose missing parts are still 0. Zero-filling the entry marks
// it as not created, so a later release passes over it.
void DeleteTarget (QuarnRenderTarget* entry)
{
    PlatformDeleteFramebuffer (entry->framebuffer);
    PlatformDeleteDepthBuffer (entry->depthBuffer);
    if (entry->texture != 0)
        glDeleteTextures (1, &entry->texture);
    *entry = {};
}

}  // namespace

// Builds the target in a local record and stores it in the table as the last step, so a failure
// leaves the table as it was. The entry must be empty beforehand: the store overwrites the old
// names without deleting what they refer to.
bool CreateRenderTarget (QuarnRenderTargets* targets, const QuarnSettings* settings, int target, QuarnError* error)
{
    QuarnRenderTargetLayout layout {};
    if (!RenderTargetLayout (settings, target, &layout))
        return Failf (error, 1, "render target %d does not exist (targets are 0 and 2 to 7)", target);
    const char* kind = layout.floatPixels ? "RGBA 32-bit float" : "RGBA 8-bit with depth";
    if (!PlatformHasFramebuffers ())
        return Failf (error, kNoTargetFormatExitCode,
                      "Cannot create render target %d (%d x %d, %s): the driver offers no framebuffer objects", target,
                      layout.width, layout.height, kind);

    QuarnRenderTarget made {};
    made.texture = MakeTargetTexture (settings, target, layout);
    if (made.texture == 0)
        return Failf (error, kNoTargetFormatExitCode,
                      "Cannot create render target %d (%d x %d, %s): the driver has no texture of that kind", target,
                      layout.width, layout.height, kind);
    if (!layout.floatPixels) {
        // Only the 8-bit targets get here; for the float ones depthBuffer stays 0 and the
        // framebuffer is made without depth. A missing depth buffer also fails with code 100,
        // while a framebuffer that cannot be made fails with 1.
        made.depthBuffer = PlatformCreateDepthBuffer (layout.width, layout.height, settings->depthBits, false);
        if (made.depthBuffer == 0) {
            DeleteTarget (&made);
            return Failf (error, kNoTargetFormatExitCode,
                          "Cannot create render target %d (%d x %d, %s): the driver has no %d-bit depth buffer", target,
                          layout.width, layout.height, kind, settings->depthBits);
        }
    }
    made.framebuffer = PlatformCreateFramebuffer (made.texture, made.depthBuffer);
    if (made.framebuffer == 0) {
        DeleteTarget (&made);
        return Failf (error, 1, "Cannot create render target %d: the driver cannot draw into a %d x %d %s buffer",
                      target, layout.width, layout.height, kind);
    }
    targets->target[target] = made;
    return true;
}

// The texture name alone tells whether the target exists. The number indexes the table unchecked,
// so it must lie between 0 and 7.
void ReleaseRenderTarget (QuarnRenderTargets* targets, int target)
{
    QuarnRenderTarget& entry = targets->target[target];
    if (entry.texture != 0)
        DeleteTarget (&entry);
}

void ReleaseRenderTargets (QuarnRenderTargets* targets)
{
    for (int target = 0; target < kMaxRenderTargets; ++target)
        ReleaseRenderTarget (targets, target);
    *targets = {};
}

QuarnTargetPass BeginRenderTarget (const QuarnRenderTargets* targets, const QuarnSettings* settings, int target)
{
    QuarnTargetPass pass {};
    GLint framebuffer = 0;
    // The framebuffer binding belongs to no attribute group, so glPushAttrib would not save it; it
    // travels in the returned record.
    glGetIntegerv (GL_FRAMEBUFFER_BINDING, &framebuffer);
    pass.framebuffer = static_cast<uint32_t> (framebuffer);
    glGetFloatv (GL_CURRENT_COLOR, pass.colour);
    glPushAttrib (GL_ALL_ATTRIB_BITS);
    glPushClientAttrib (GL_CLIENT_ALL_ATTRIB_BITS);
    // The matrix mode changes after glPushAttrib has saved it, so the final glPopAttrib brings
    // back the caller's mode. OpenGL guarantees just two levels of projection stack, and this push
    // may take the last one.
    glMatrixMode (GL_PROJECTION);
    glPushMatrix ();
    glMatrixMode (GL_MODELVIEW);
    glPushMatrix ();
    PlatformBindFramebuffer (targets->target[target].framebuffer);
    QuarnRenderTargetLayout layout {};
    RenderTargetLayout (settings, target, &layout);
    glViewport (0, 0, layout.width, layout.height);
    return pass;
}

void EndRenderTarget (const QuarnTargetPass& pass)
{
    // The caller's framebuffer comes back before glPopAttrib, because the popped attributes
    // include the draw buffer, which must be set on the framebuffer it was saved from.
    PlatformBindFramebuffer (pass.framebuffer);
    glMatrixMode (GL_PROJECTION);
    glPopMatrix ();
    glMatrixMode (GL_MODELVIEW);
    glPopMatrix ();
    glPopClientAttrib ();
    glPopAttrib ();
    // Last, since glPopAttrib writes the current colour as well.
    glColor4fv (pass.colour);
}

void BindRenderTargetTexture (const QuarnRenderTargets* targets, int target)
{
    glBindTexture (GL_TEXTURE_2D, targets->target[target].texture);
}
