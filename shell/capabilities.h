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

// Tests a WGL extension of the platform layer for the device context; 1 or 0.
int CheckWGLExtension (const char* name, QuarnCapabilities* capabilities, PlatformWindow* dc);

// Tests a GL extension of the current context and fetches its entry points; 1 or 0.
int CheckGLExtension (const char* name, QuarnCapabilities* capabilities);

// The whole detection, with a context current on dc: the record, the five WGL and sixteen GL
// tests in their order, then the two limits (maxAnisotropy, maxTextureUnits) in the settings.
void DetectCapabilities (QuarnRenderBuffer* state, PlatformWindow* dc);

// The requirement rule: the demo may start only when no status of index 0 to 19 is NOT_FOUND.
bool CapabilitiesMeetRequirements (const QuarnCapabilities* capabilities);

// The extension's name for an index ("GL_ARB_multitexture", "WGL_ARB_pbuffer"…).
const char* ExtensionName (int index);

