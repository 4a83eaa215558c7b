// Start and end of the video layer, message boxes and the clocks.
#include <SDL.h>
#include <sched.h>
#include <unistd.h>

#include <cstdio>

#include "platform/platform_internal.h"

namespace {
bool IsOffscreenDriver ()
{
    const char* driver = SDL_GetCurrentVideoDriver ();
    return driver != nullptr && (SDL_strcmp (driver, "offscreen") == 0 || SDL_strcmp (driver, "dummy") == 0);
}

// The OpenGL library is loaded once for the run: each window made for OpenGL holds it, and the
// last one destroyed would unload it, so that the format probes, the driver's test window and the
// demo window would each start the driver anew. A library that cannot be loaded here is left for
// the first window to report. PlatformShutdown gives the hold back.
bool glLibraryHeld = false;

void KeepGLLoaded ()
{
    glLibraryHeld = SDL_GL_LoadLibrary (nullptr) == 0;
}

}  // namespace

bool PlatformInit (bool headless, char* error, size_t errorSize)
{
    // Monitor power-saving and the screen saver stay allowed until the demo plays.
    SDL_SetHint (SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint (SDL_HINT_VIDEO_HIGHDPI_DISABLED, "0");
    // With no display to talk to, go straight to the offscreen driver: probing the window
    // systems first only prints their complaints.
    const bool noDisplay = SDL_getenv ("DISPLAY") == nullptr && SDL_getenv ("WAYLAND_DISPLAY") == nullptr;
    if (headless || noDisplay)
        SDL_SetHint (SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem (SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) == 0) {
        KeepGLLoaded ();
        KeepGoingPastGoneWindows ();
        return true;
    }
    // No display: play on the offscreen driver instead.
    SDL_QuitSubSystem (SDL_INIT_VIDEO);
    SDL_SetHint (SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem (SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) == 0) {
        KeepGLLoaded ();
        return true;
    }
    std::snprintf (error, errorSize, "%s", SDL_GetError ());
    return false;
}

bool PlatformIsHeadless ()
{
    return SDL_WasInit (SDL_INIT_VIDEO) == 0 || IsOffscreenDriver ();
}

void PlatformShutdown ()
{
    if (glLibraryHeld)
        SDL_GL_UnloadLibrary ();
    glLibraryHeld = false;
    SDL_Quit ();
}

void PlatformMessageBox (const char* caption, const char* text)
{
    std::fprintf (stderr, "%s: %s\n", caption, text);
    PlatformMessageBoxOnDisplay (caption, text);
}

void PlatformMessageBoxOnDisplay (const char* caption, const char* text)
{
    if (SDL_WasInit (SDL_INIT_VIDEO) != 0 && !IsOffscreenDriver ())
        // Over a full-screen demo window the box belongs to it, so it is shown above it, not behind.
        SDL_ShowSimpleMessageBox (SDL_MESSAGEBOX_ERROR, caption, text, PlatformFullscreenWindow ());
}

uint32_t PlatformClockMs ()
{
    return SDL_GetTicks ();
}

double PlatformTimerMs ()
{
    static const double frequency = double (SDL_GetPerformanceFrequency ());
    return double (SDL_GetPerformanceCounter ()) * 1000.0 / frequency;
}

int PlatformUsableCores ()
{
    cpu_set_t cores;
    CPU_ZERO (&cores);
    if (sched_getaffinity (0, sizeof cores, &cores) == 0 && CPU_COUNT (&cores) > 0)
        return CPU_COUNT (&cores);
    const long online = sysconf (_SC_NPROCESSORS_ONLN);
    return online > 0 ? int (online) : 1;
}
