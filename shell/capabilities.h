// OpenGL capability detection: the driver's texts, the extension tests that fill the status of each
// extension and the entry-point table, and the rules the demo's start depends on.
#pragma once

#include "base/gl_extensions.h"
#include "platform/platform.h"

struct QuarnRenderBuffer;

// Reads the driver's texts in the current context and makes a new record with every status at its
// starting value and both extension lists empty; stores its pointer in *capabilities.
void InitCapabilities (QuarnCapabilities** capabilities);

// Frees the record of InitCapabilities with its copied texts; *capabilities becomes null.
void FreeCapabilities (QuarnCapabilities** capabilities);

// The window format every start can fall back on (the driver's test window, and the demo window
// when its own request finds nothing): double-buffered RGBA, 32 colour and 16 depth bits.
constexpr PlatformWindowFormat kPlainWindowFormat = {1, 32, 0, 16, 0, 0, 0};

// Tests a row of the window system, named as the diagnostics window shows it, under the current
// context; 1 or 0. The window system's own row ("WGL_ARB_extensions_string") is found when the
// platform tells the extensions of its EGL or GLX, and keeps a copy of them; the others need it
// found first, and then stand for what the platform offers: window formats chosen by their bits
// ("WGL_ARB_pixel_format", found when the plain format can be chosen), framebuffer objects for the
// targets ("WGL_ARB_pbuffer", "WGL_ARB_render_texture") and a multisampled window format
// ("WGL_ARB_multisample"). Another name gives 1 when the window system lists it, recording nothing.
int CheckWindowSystemExtension (const char* name, QuarnCapabilities* capabilities);

// Tests a GL extension of the current context and fetches its entry points; 1 or 0.
int CheckGLExtension (const char* name, QuarnCapabilities* capabilities);

// The whole detection, with a context current: the record, the five window-system and sixteen GL
// tests in their order, then the two limits (maxAnisotropy, maxTextureUnits) in the settings.
void DetectCapabilities (QuarnRenderBuffer* state);

// The requirement rule: the demo may start only when no status of index 0 to 19 is NOT_FOUND.
bool CapabilitiesMeetRequirements (const QuarnCapabilities* capabilities);

// The extension's name for an index ("GL_ARB_multitexture", "WGL_ARB_pbuffer"…).
const char* ExtensionName (int index);

