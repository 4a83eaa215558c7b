// The screen passes' own state given back.
#include "effects/screen_state.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <initializer_list>

#include "base/alloc.h"
#include "base/gl_extensions.h"
#include "platform/platform.h"

// Gives back the GL objects and the heap block the screen passes made, then zeroes the record that
// names them. The deletions come first because the record holds the handles they need; after the
// reset, zero again means not made.
void ReleaseScreenState (QuarnScreenState* screen)
{
    if (screen->screenCopyTexture != 0)
        glDeleteTextures (1, &screen->screenCopyTexture);
    QuarnPictureTargets& t = screen->pictureTargets;
    PlatformGLContext* current = nullptr;
    PlatformWindow* window = nullptr;
    PlatformGetCurrent (&window, &current);
    for (int i = 0; i < 2; ++i) {
        // Framebuffers are not shared: another context's are left to it.
        if (t.context == current)
            PlatformDeleteFramebuffer (t.framebuffer[i]);
        if (t.texture[i] != 0)
            glDeleteTextures (1, &t.texture[i]);
    }
    PlatformDeleteDepthBuffer (t.depthBuffer);
    // A zero name was never made, so the extension's entry point is called only for programs that
    // exist.
    for (uint32_t* program : {&screen->glowFirstProgram, &screen->glowSecondProgram, &screen->glowTiles.blockProgram,
                              &screen->glowTiles.gradeProgram, &screen->stillBlurProgram})
        if (*program != 0)
            glExt.glDeleteProgramsARB (1, program);
    // Freed before the reset below clears this pointer.
    QuarnFree (screen->glowTiles.blocks);
    *screen = {};
}
