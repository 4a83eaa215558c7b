// The player's engine inside quarn-tool: for commands that load scenes as the player does.
#pragma once

struct QuarnRenderBuffer;
struct PlatformWindow;
struct PlatformGLContext;

// A hidden offscreen window with its OpenGL context current, and the driver's capabilities
// detected on it. False with a message on stderr.
bool StartToolContext (QuarnRenderBuffer* state, const char* command, PlatformWindow** window,
                       PlatformGLContext** context);

// Starts the engine on a hidden offscreen context: capabilities, the OpenGL defaults, the fixed
// programs and the render targets, as the demo window has them before scenes load. The settings
// (InitSettings, the script's init section) are the caller's. False with a message on stderr.
bool StartToolEngine (QuarnRenderBuffer* state, const char* command);
