// Windows, events, display modes, the gamma ramp, the cursor and the screen saver over SDL.
#include <cstring>

#include "platform/platform_internal.h"

namespace {

// The display has one mode for every window of the process: a change waits here for the next popup
// window, which becomes the one window shown full screen.
SDL_DisplayMode pendingMode {};
// Stays set after a popup has taken the mode, so the pending mode can still be read until
// PlatformRestoreDisplayMode clears it.
bool modePending = false;
bool desktopPending = false;             // the pending full screen keeps the desktop's mode
SDL_Window* fullscreenWindow = nullptr;
Uint32 quitEventType = 0;               // SDL registers event types per process: ours once

// The number comes from SDL at run time, so both the sender and the poller ask here, and whichever
// comes first registers it.
Uint32 QuitEventType ()
{
    if (quitEventType == 0)
        quitEventType = SDL_RegisterEvents (1);
    return quitEventType;
}

// The key code follows the keyboard layout, not the key's place. Keys outside the list still reach
// the caller, as kKeyOther.
PlatformKey KeyOf (SDL_Keycode code)
{
    switch (code) {
    case SDLK_ESCAPE: return kKeyEscape;
    case SDLK_F1: return kKeyF1;
    case SDLK_F2: return kKeyF2;
    case SDLK_SPACE: return kKeySpace;
    case SDLK_LEFT: return kKeyLeft;
    case SDLK_RIGHT: return kKeyRight;
    case SDLK_PAGEUP: return kKeyPageUp;
    case SDLK_PAGEDOWN: return kKeyPageDown;
    case SDLK_HOME: return kKeyHome;
    case SDLK_COMMA: return kKeyComma;
    case SDLK_PERIOD: return kKeyPeriod;
    default: return kKeyOther;
    }
}

// Wayland offers no real mode change: full screen there always covers the display as it is.
bool DesktopOnly ()
{
    const char* driver = SDL_GetCurrentVideoDriver ();
    return driver != nullptr && SDL_strcmp (driver, "wayland") == 0;
}

// A 24-bit colour format stored in four bytes counts as 32, and a 15-bit one stored in two bytes
// as 16. PlatformGetDisplayMode and PlatformChangeDisplayMode both count this way, so a mode
// listed by one is found again by the other.
int BitsPerPixel (Uint32 format)
{
    // Windows counts the unused byte of 32-bit modes; SDL_BITSPERPIXEL does not.
    return SDL_BYTESPERPIXEL (format) * 8;
}

void MakeFullscreen (SDL_Window* sdl)
{
    if (desktopPending || DesktopOnly ()) {
        SDL_SetWindowFullscreen (sdl, SDL_WINDOW_FULLSCREEN_DESKTOP);
        return;
    }
    // The mode has to be set first: SDL switches the display to the window's stored mode at the
    // moment the window goes full screen.
    SDL_SetWindowDisplayMode (sdl, &pendingMode);
    SDL_SetWindowFullscreen (sdl, SDL_WINDOW_FULLSCREEN);
}

}  // namespace

Uint32 PlatformWindowFlags (PlatformWindowStyle style)
{
    // Windows start hidden, so nothing shows until PlatformShowWindow. High DPI makes the
    // drawable's pixels differ from the window's size units, which is why sizes for drawing come
    // from SDL_GL_GetDrawableSize.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI;
    if (style == kWindowPopup)
        flags |= SDL_WINDOW_BORDERLESS;
    else
        flags |= SDL_WINDOW_RESIZABLE;
    return flags;
}

const SDL_DisplayMode* PlatformPendingDisplayMode ()
{
    return modePending ? &pendingMode : nullptr;
}

SDL_Window* PlatformFullscreenWindow ()
{
    return fullscreenWindow;
}

PlatformWindow* PlatformCreateWindow (const char* title, PlatformWindowStyle style, int x, int y, int width,
                                      int height)
{
    const PlatformWindowFormat* format = PlatformFormatEntry (1);
    if (format == nullptr)
        return nullptr;
    // SDL reads the GL attributes while it creates the window, so they must be in place before the
    // call below.
    PlatformApplyFormatAttributes (*format);
    SDL_Window* sdl = SDL_CreateWindow (title, x, y, width > 0 ? width : 1, height > 0 ? height : 1,
                                        PlatformWindowFlags (style));
    if (sdl == nullptr)
        return nullptr;
    if (style == kWindowPopup && modePending) {
        // The changed display mode belongs to the popup window: full screen once it is shown.
        MakeFullscreen (sdl);
        fullscreenWindow = sdl;
    }
    PlatformWindow* window = new PlatformWindow {};
    window->sdl = sdl;
    window->style = style;
    window->format = 1;
    return window;
}

void PlatformDestroyWindow (PlatformWindow* window)
{
    if (window == nullptr || window->sdl == nullptr)
        return;
    // Forgotten before the window goes, or PlatformRestoreDisplayMode would later use a destroyed
    // window.
    if (window->sdl == fullscreenWindow)
        fullscreenWindow = nullptr;
    SDL_DestroyWindow (window->sdl);
    delete window;
}

void PlatformMoveWindow (PlatformWindow* window, int x, int y, int width, int height)
{
    // The full-screen window's size belongs to the display mode, so moves and resizes leave it
    // alone.
    if (window->sdl == nullptr || window->sdl == fullscreenWindow)
        return;
    SDL_SetWindowSize (window->sdl, width > 0 ? width : 1, height > 0 ? height : 1);
    SDL_SetWindowPosition (window->sdl, x, y);
}

void PlatformShowWindow (PlatformWindow* window)
{
    SDL_ShowWindow (window->sdl);
}

void PlatformRaiseWindow (PlatformWindow* window)
{
    SDL_RaiseWindow (window->sdl);
}

void PlatformSetWindowTitle (PlatformWindow* window, const char* title)
{
    SDL_SetWindowTitle (window->sdl, title);
}

void PlatformGetClientSize (PlatformWindow* window, int* width, int* height)
{
    // In pixels, as glViewport wants them, not in the units PlatformMoveWindow takes.
    SDL_GL_GetDrawableSize (window->sdl, width, height);
}

void PlatformGetScreenSize (int* width, int* height)
{
    // Asks for the mode in force now, so during a mode change the answer is the changed size. Both
    // sizes are zero when SDL can't tell.
    SDL_DisplayMode mode {};
    if (SDL_GetCurrentDisplayMode (0, &mode) != 0) {
        *width = 0;
        *height = 0;
        return;
    }
    *width = mode.w;
    *height = mode.h;
}

// Callers can count the index up from 0 until this returns false; on false the mode is left
// untouched.
bool PlatformGetDisplayMode (int index, PlatformDisplayMode* mode)
{
    SDL_DisplayMode sdl {};
    if (index < 0 || index >= SDL_GetNumDisplayModes (0) || SDL_GetDisplayMode (0, index, &sdl) != 0)
        return false;
    mode->width = sdl.w;
    mode->height = sdl.h;
    mode->bitsPerPixel = BitsPerPixel (sdl.format);
    mode->frequency = sdl.refresh_rate;
    return true;
}

// Nothing switches here: the first matching mode is only noted for the next popup window. A
// frequency of 0 accepts any refresh rate. When no mode matches, an earlier pending change stays
// as it was.
bool PlatformChangeDisplayMode (const PlatformDisplayMode* mode)
{
    const int count = SDL_GetNumDisplayModes (0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode sdl {};
        if (SDL_GetDisplayMode (0, i, &sdl) != 0)
            continue;
        if (sdl.w != mode->width || sdl.h != mode->height || BitsPerPixel (sdl.format) != mode->bitsPerPixel)
            continue;
        if (mode->frequency != 0 && sdl.refresh_rate != mode->frequency)
            continue;
        pendingMode = sdl;
        modePending = true;
        desktopPending = false;
        return true;
    }
    return false;
}

void PlatformUseDesktopMode ()
{
    // Filled in so that PlatformPendingDisplayMode has a size to give; MakeFullscreen does not use
    // it while desktopPending is set.
    SDL_GetDesktopDisplayMode (0, &pendingMode);
    modePending = true;
    desktopPending = true;
}

const char* PlatformVideoDriver ()
{
    const char* driver = SDL_GetCurrentVideoDriver ();
    return driver != nullptr ? driver : "none";
}

void PlatformRestoreDisplayMode ()
{
    modePending = false;
    desktopPending = false;
    // Leaving full screen makes SDL put the desktop's mode back. The window itself lives on as an
    // ordinary one.
    if (fullscreenWindow != nullptr)
        SDL_SetWindowFullscreen (fullscreenWindow, 0);
    fullscreenWindow = nullptr;
}

bool PlatformGetGammaRamp (PlatformWindow* window, uint16_t ramp[768])
{
    // The ramp is three runs of 256 entries: red from 0, green from 256, blue from 512.
    return window->sdl != nullptr && SDL_GetWindowGammaRamp (window->sdl, ramp, ramp + 256, ramp + 512) == 0;
}

bool PlatformSetGammaRamp (PlatformWindow* window, const uint16_t ramp[768])
{
    return window->sdl != nullptr && SDL_SetWindowGammaRamp (window->sdl, ramp, ramp + 256, ramp + 512) == 0;
}

void PlatformShowCursor (bool show)
{
    SDL_ShowCursor (show ? SDL_ENABLE : SDL_DISABLE);
}

void PlatformKeepDisplayAwake (bool awake)
{
    if (awake)
        SDL_DisableScreenSaver ();
    else
        SDL_EnableScreenSaver ();
}

// Takes events off SDL's queue until one has a meaning here, dropping the others, so false means
// the queue is empty.
bool PlatformPollEvent (PlatformEvent* event)
{
    SDL_Event sdl;
    while (SDL_PollEvent (&sdl) != 0) {
        *event = PlatformEvent {};
        // Tested before the switch because a number known only at run time can't be a case label.
        if (sdl.type == QuitEventType ()) {
            event->type = kEventQuit;
            event->quitCode = sdl.user.code;
            return true;
        }
        switch (sdl.type) {
        case SDL_QUIT:
            event->type = kEventClose;
            return true;
        case SDL_WINDOWEVENT:
            // When the last window closes, SDL may also send SDL_QUIT, so one click can bring
            // kEventClose twice.
            if (sdl.window.event == SDL_WINDOWEVENT_CLOSE) {
                event->type = kEventClose;
                return true;
            }
            // Sent for size changes made by the program as well as by the user. The event carries
            // window units, so the pixel size is asked for anew.
            if (sdl.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                SDL_Window* window = SDL_GetWindowFromID (sdl.window.windowID);
                if (window == nullptr)
                    break;
                event->type = kEventSize;
                SDL_GL_GetDrawableSize (window, &event->width, &event->height);
                return true;
            }
            break;
        case SDL_KEYDOWN:
            event->type = kEventKeyDown;
            event->key = KeyOf (sdl.key.keysym.sym);
            return true;
        default:
            break;
        }
    }
    return false;
}

void PlatformPostQuit (int code)
{
    // SDL copies the event into its queue, so a local one will do. The code comes out of
    // PlatformPollEvent as quitCode, after events already waiting.
    SDL_Event event {};
    event.type = QuitEventType ();
    event.user.code = code;
    SDL_PushEvent (&event);
}

// The PlatformWindow stays valid, but its SDL window and window ID are new, so copies of the old
// pointer go stale. The new window starts hidden and has to be shown again.
bool PlatformRecreateWindow (PlatformWindow* window)
{
    int x, y, width, height;
    SDL_GetWindowPosition (window->sdl, &x, &y);
    SDL_GetWindowSize (window->sdl, &width, &height);
    SDL_Window* sdl = SDL_CreateWindow (SDL_GetWindowTitle (window->sdl), x, y, width, height,
                                        PlatformWindowFlags (window->style));
    if (sdl == nullptr)
        return false;
    // Full screen passes to the new window before the old one is destroyed, so fullscreenWindow
    // never points at a dead window.
    if (window->sdl == fullscreenWindow) {
        MakeFullscreen (sdl);
        fullscreenWindow = sdl;
    }
    SDL_DestroyWindow (window->sdl);
    window->sdl = sdl;
    return true;
}
