// Message boxes and the process clock.
#include <SDL.h>

#include <cstdio>

#include "platform/platform.h"

void PlatformMessageBox (const char* caption, const char* text)
{
    std::fprintf (stderr, "%s: %s\n", caption, text);
    if (SDL_WasInit (SDL_INIT_VIDEO) != 0) {
        const char* driver = SDL_GetCurrentVideoDriver ();
        if (driver != nullptr && SDL_strcmp (driver, "offscreen") != 0 && SDL_strcmp (driver, "dummy") != 0)
            SDL_ShowSimpleMessageBox (SDL_MESSAGEBOX_ERROR, caption, text, nullptr);
    }
}

uint32_t PlatformClockMs ()
{
    return SDL_GetTicks ();
}

// Weak: the GL layer's definition (which adds the WGL stand-ins) takes precedence once it is in.
__attribute__ ((weak)) void* PlatformGetProcAddress (const char* name)
{
    return SDL_GL_GetProcAddress (name);
}
