// The engine's fixed OpenGL state, given to the main context and, with the fastest hints, to each shadow pass.
#include "render/render_state.h"

#include <GL/gl.h>
#include <GL/glext.h>

void ApplyEngineGLState (uint32_t hint)
{
    glEnable (GL_DEPTH_TEST);
    glEnable (GL_CULL_FACE);
    glEnable (GL_DITHER);
    glFrontFace (GL_CW);
    glDisable (GL_LIGHTING);
    glDisable (GL_COLOR_MATERIAL);
    glShadeModel (GL_SMOOTH);
    glPixelStorei (GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei (GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei (GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei (GL_UNPACK_SKIP_PIXELS, 0);
    glHint (GL_PERSPECTIVE_CORRECTION_HINT, hint);
    glHint (GL_TEXTURE_COMPRESSION_HINT_ARB, hint);
    glHint (GL_GENERATE_MIPMAP_HINT_SGIS, hint);
}
