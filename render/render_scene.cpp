// The frame renderer. Until scenes carry prepared objects there is nothing to draw: the frame is
// cleared to black like an empty timeline slot.
#include "render/render_scene.h"

#include <GL/gl.h>

#include "core/render_buffer.h"

void RenderScene (QuarnRenderBuffer* state, int localTime)
{
    (void) state;
    (void) localTime;
    glClearColor (0.0f, 0.0f, 0.0f, 0.0f);
    glClear (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}
