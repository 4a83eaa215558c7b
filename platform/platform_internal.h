// Records the platform files share: windows, contexts and pixel buffers over SDL objects.
#pragma once

#include <SDL.h>

#include "platform/platform.h"

// One entry of the layer's pixel-format table (WGL attribute values).
struct PlatformFormat {
    int drawToWindow;
    int drawToPbuffer;
    int doubleBuffer;
    int pixelType;             // WGL_TYPE_RGBA_ARB or WGL_TYPE_RGBA_FLOAT_ATI
    int colorBits;             // including alpha
    int alphaBits;
    int depthBits;
    int stencilBits;
    int sampleBuffers;
    int samples;
    int bindToTextureRGBA;
};

struct PlatformWindow {
    SDL_Window* sdl;           // null for a pixel buffer's device context
    PlatformPbuffer* pbuffer;  // the pixel buffer this device context draws into, or null
    PlatformWindowStyle style;
    int format;                // 1-based index into the format table
};

struct PlatformPbuffer {
    PlatformWindow dc;         // its device context
    PlatformWindow* owner;     // the window whose surface its contexts are made current on
    int format;
    int width;                 // pixels
    int height;
    uint32_t texture;          // colour texture object (shared between contexts)
    uint32_t depth;            // depth renderbuffer, 0 for formats without depth
    uint32_t userTexture;      // texture object displaced by wglBindTexImageARB, 0 when not bound
    int userUnit;              // GL_TEXTURE0 + unit on which it was bound
    bool bound;
};

struct PlatformGLContext {
    SDL_GLContext sdl;
    PlatformWindow* window;    // the window whose surface the context draws on
    uint32_t framebuffer;      // framebuffer object of this context for a pixel buffer, 0 = none yet
    PlatformPbuffer* framebufferFor;
};

// The format table (built on first use). Returns the entry for a 1-based index, or null.
const PlatformFormat* PlatformFormatEntry (int format);
// Sets the SDL_GL attributes that make drawables and contexts of this format.
void PlatformApplyFormatAttributes (const PlatformFormat& format);
// SDL window flags of a style.
Uint32 PlatformWindowFlags (PlatformWindowStyle style);
// The window of the display mode change still to be applied, if any (full-screen popups).
const SDL_DisplayMode* PlatformPendingDisplayMode ();
// The window shown full screen in a changed display mode, or null.
SDL_Window* PlatformFullscreenWindow ();
// Forgets every context's framebuffer object for the pixel buffer (it is being destroyed).
void PlatformForgetPbuffer (PlatformPbuffer* pbuffer);
// Makes the window's SDL window again with the current SDL_GL attributes (same title, style,
// position and size); false, with the old one kept, when the driver refuses.
bool PlatformRecreateWindow (PlatformWindow* window);
