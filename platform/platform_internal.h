// Records the platform files share: windows and contexts over SDL objects.
#pragma once

#include <SDL.h>

#include "platform/platform.h"

struct PlatformWindow {
    SDL_Window* sdl;
    PlatformWindowStyle style;
    int format;                // 1-based index into the window format table
};

struct PlatformGLContext {
    SDL_GLContext sdl;
    PlatformWindow* window;    // the window whose surface the context draws on
};

// The window format table (built on first use). Returns the entry for a 1-based index, or null.
const PlatformWindowFormat* PlatformFormatEntry (int format);
// Sets the SDL_GL attributes that make drawables and contexts of this format.
void PlatformApplyFormatAttributes (const PlatformWindowFormat& format);
// SDL window flags of a style.
Uint32 PlatformWindowFlags (PlatformWindowStyle style);
// The window of the display mode change still to be applied, if any (full-screen popups).
const SDL_DisplayMode* PlatformPendingDisplayMode ();
// The window shown full screen in a changed display mode, or null.
SDL_Window* PlatformFullscreenWindow ();
// Makes the window's SDL window again with the current SDL_GL attributes (same title, style,
// position and size); false, with the old one kept, when the driver refuses.
bool PlatformRecreateWindow (PlatformWindow* window);
// On X11: an X server's complaint about a window that has already gone no longer ends the
// process (platform_window_system.cpp); every other complaint is handled as before.
void KeepGoingPastGoneWindows ();
