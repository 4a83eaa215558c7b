// Full-screen passes over the screen copy: the shared set-up and its undo.
#include "effects/screen_pass.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "core/render_buffer.h"
#include "shell/capabilities.h"

void BeginScreenPass (const QuarnRenderBuffer* state)
{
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
