// The screen-pass toolkit: the picture rectangle, the overlay set-up and its undo, the screen copy.
#include "effects/screen_pass.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "base/gl_extensions.h"
#include "effects/glow.h"
#include "render/render_state.h"

namespace {

// The power of two the picture needs, within what the driver can hold.
int FittingSize (int picture, int current)
{
    GLint maxSize = 0;
    glGetIntegerv (GL_MAX_TEXTURE_SIZE, &maxSize);
    const int wanted = GlowTextureSize (picture);
    const int size = wanted <= maxSize ? wanted : picture <= maxSize ? int (maxSize) : current;
    return size > current ? size : current;
}

}  // namespace

QuarnRect PictureViewport (const QuarnSettings* settings)
{
    const int x = settings->clientWidth > settings->renderWidth ? (settings->clientWidth - settings->renderWidth) / 2 : 0;
    const int y = settings->clientHeight > settings->renderHeight ? (settings->clientHeight - settings->renderHeight) / 2 : 0;
    return {x, y, settings->renderWidth, settings->renderHeight};
}

void BeginOverlay (QuarnOverlay* overlay, QuarnOverlaySquare square, uint32_t attributes, uint32_t programTarget)
{
    overlay->programTarget = programTarget;
    overlay->program = 0;
    if (programTarget == GL_FRAGMENT_PROGRAM_NV) {
        GLint bound = 0;
        glGetIntegerv (GL_FRAGMENT_PROGRAM_BINDING_NV, &bound);
        overlay->program = uint32_t (bound);
    } else if (programTarget != 0) {
        GLint bound = 0;
        glExt.glGetProgramivARB (programTarget, GL_PROGRAM_BINDING_ARB, &bound);
        overlay->program = uint32_t (bound);
    }
    glPushAttrib (attributes | GL_TRANSFORM_BIT);
    const double low = square == kUnitSquare ? 0.0 : -1.0;
    glMatrixMode (GL_PROJECTION);
    glPushMatrix ();
    glLoadIdentity ();
    glOrtho (low, 1.0, low, 1.0, -1.0, 1.0);
    glMatrixMode (GL_MODELVIEW);
    glPushMatrix ();
    glLoadIdentity ();
}

void EndOverlay (const QuarnOverlay& overlay)
{
    glMatrixMode (GL_PROJECTION);
    glPopMatrix ();
    glMatrixMode (GL_MODELVIEW);
    glPopMatrix ();
    glPopAttrib ();
    if (overlay.programTarget != 0)
        BindFragmentProgram (overlay.programTarget, overlay.program);
}

void BindFragmentProgram (uint32_t target, uint32_t program)
{
    if (target == GL_FRAGMENT_PROGRAM_NV)
        glExt.glBindProgramNV (target, program);
    else
        glExt.glBindProgramARB (target, program);
}

void CreateScreenCopyTexture (QuarnRenderState* state, int width, int height)
{
    glGenTextures (1, &state->screenCopyTexture);
    glBindTexture (GL_TEXTURE_2D, state->screenCopyTexture);
    glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture (GL_TEXTURE_2D, 0);
    state->screenCopyWidth = width;
    state->screenCopyHeight = height;
}

void BeginScreenPass (QuarnRenderState* state, uint32_t programTarget, QuarnScreenCopy* copy)
{
    const QuarnSettings& settings = state->settings;
    BeginOverlay (&copy->overlay, kCentredSquare,
                  GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_TEXTURE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT,
                  programTarget);
    glDisable (GL_DEPTH_TEST);
    glDepthMask (GL_FALSE);
    glExt.glActiveTextureARB (GL_TEXTURE0_ARB);
    glEnable (GL_TEXTURE_2D);
    glBindTexture (GL_TEXTURE_2D, state->screenCopyTexture);

    // Only a resize of the window lands here; the frames after it copy into the grown texture.
    const int width = FittingSize (settings.renderWidth, state->screenCopyWidth);
    const int height = FittingSize (settings.renderHeight, state->screenCopyHeight);
    if (width != state->screenCopyWidth || height != state->screenCopyHeight) {
        glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        state->screenCopyWidth = width;
        state->screenCopyHeight = height;
    }
    const QuarnRect picture = PictureViewport (&settings);
    copy->x = picture.x;
    copy->y = picture.y;
    // Larger than the driver's largest texture only when the shell let such a mode through.
    copy->width = picture.width < width ? picture.width : width;
    copy->height = picture.height < height ? picture.height : height;
    copy->textureWidth = float (width);
    copy->textureHeight = float (height);
}

void ScreenCopyEdge (const QuarnScreenCopy& copy, int width, int height, float edge[4])
{
    edge[0] = (float (width > 0 ? width : 1) - 0.5f) / copy.textureWidth;
    edge[1] = (float (height > 0 ? height : 1) - 0.5f) / copy.textureHeight;
    edge[2] = 0.0f;
    edge[3] = 0.0f;
}

void EndScreenPass (const QuarnScreenCopy& copy)
{
    EndOverlay (copy.overlay);
}
