// Full-screen passes over the screen copy: the shared set-up, the copy's size and its undo.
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

void BeginScreenPass (QuarnRenderState* state, QuarnScreenCopy* copy)
{
    const QuarnSettings& settings = state->settings;
    glMatrixMode (GL_PROJECTION);
    glPushMatrix ();
    glLoadIdentity ();
    glOrtho (-1.0, 1.0, -1.0, 1.0, -1.0, 1.0);
    glMatrixMode (GL_MODELVIEW);
    glPushMatrix ();
    glLoadIdentity ();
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
    copy->x = settings.clientWidth > settings.renderWidth ? (settings.clientWidth - settings.renderWidth) / 2 : 0;
    copy->y = settings.clientHeight > settings.renderHeight ? (settings.clientHeight - settings.renderHeight) / 2 : 0;
    // Larger than the driver's largest texture only when the shell let such a mode through.
    copy->width = settings.renderWidth < width ? settings.renderWidth : width;
    copy->height = settings.renderHeight < height ? settings.renderHeight : height;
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

void EndScreenPass ()
{
    glDisable (GL_TEXTURE_2D);
    glBindTexture (GL_TEXTURE_2D, 0);
    glEnable (GL_DEPTH_TEST);
    glDepthMask (GL_TRUE);
    glMatrixMode (GL_PROJECTION);
    glPopMatrix ();
    glMatrixMode (GL_MODELVIEW);
    glPopMatrix ();
}
