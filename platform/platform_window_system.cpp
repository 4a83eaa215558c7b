// The window system's interface under the GL contexts (EGL, or GLX on X11): its extension names,
// and what becomes of the X server's complaints. Apart from the other platform files, since GLX
// brings Xlib's macros with it.
#include <EGL/egl.h>
#include <GL/glx.h>
#include <SDL.h>

#include <cstring>

#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace {

// The handler Xlib had before ours (SDL's, which puts the display mode back and then ends the
// process). Process-wide because Xlib keeps one handler for the whole process.
XErrorHandler earlierXErrorHandler = nullptr;

// A request can reach the server after the window it names has gone: SDL wakes a waiting event
// loop by sending an event to one of its windows, and that window may be destroyed meanwhile.
// The request had nothing left to do, so the player goes on; every other complaint goes to the
// handler before.
int IgnoreGoneWindows (Display* display, XErrorEvent* error)
{
    if (error->error_code == BadWindow)
        return 0;
    return earlierXErrorHandler != nullptr ? earlierXErrorHandler (display, error) : 0;
}

}  // namespace

void KeepGoingPastGoneWindows ()
{
    const char* driver = SDL_GetCurrentVideoDriver ();
    if (driver == nullptr || std::strcmp (driver, "x11") != 0)
        return;
    const XErrorHandler earlier = XSetErrorHandler (IgnoreGoneWindows);
    if (earlier != IgnoreGoneWindows)
        earlierXErrorHandler = earlier;
}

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
