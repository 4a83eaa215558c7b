// The window system's interface under the GL contexts (EGL, or GLX on X11): its extension names.
// Apart from the other platform files, since GLX brings Xlib's macros with it.
#include <EGL/egl.h>
#include <GL/glx.h>

#include "platform/platform.h"

const char* PlatformWindowSystemExtensions ()
{
    // SDL makes its contexts through EGL on the offscreen driver and on Wayland, through GLX on X11;
    // the one that has a context current is the one in use.
    if (eglGetCurrentContext () != EGL_NO_CONTEXT) {
        const EGLDisplay display = eglGetCurrentDisplay ();
        return display != EGL_NO_DISPLAY ? eglQueryString (display, EGL_EXTENSIONS) : nullptr;
    }
    const GLXContext context = glXGetCurrentContext ();
    Display* display = glXGetCurrentDisplay ();
    if (context == nullptr || display == nullptr)
        return nullptr;
    int screen = 0;
    if (glXQueryContext (display, context, GLX_SCREEN, &screen) != Success)
        return nullptr;
    return glXQueryExtensionsString (display, screen);
}
