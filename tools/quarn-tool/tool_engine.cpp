// The player's engine inside quarn-tool, on a hidden offscreen context.
#include "tools/quarn-tool/tool_engine.h"

#include <cstdio>

#include "base/status.h"
#include "core/render_buffer.h"
#include "platform/platform.h"
#include "shell/capabilities.h"
#include "shell/demo_load.h"

// Brings up a hidden 256 by 192 window with a current OpenGL context and, for commands that need
// it, the render state on top. StartToolEngine runs StartToolContext first, because
// InitRenderState takes the window and context made there. Failures up to the context print a line
// naming the subcommand and return false; a failure in InitRenderState goes to FatalStatus
// instead.
bool StartToolContext (QuarnRenderBuffer* state, const char* command, PlatformWindow** window,
                       PlatformGLContext** context)
{
    char error[256] = "";
    if (!PlatformInit (true, error, sizeof error)) {
        std::fprintf (stderr, "quarn-tool %s: no video driver: %s\n", command, error);
        return false;
    }
    *window = PlatformCreateWindow ("quarn-tool", kWindowOverlapped, 0, 0, 256, 192);
    *context = *window != nullptr ? PlatformCreateContext (*window, nullptr) : nullptr;
    // A null window leaves the context null, so this one test covers both, and PlatformMakeCurrent
    // runs only when both exist.
    if (*context == nullptr || !PlatformMakeCurrent (*window, *context)) {
        std::fprintf (stderr, "quarn-tool %s: no OpenGL context\n", command);
        return false;
    }
    DetectCapabilities (state);
    return true;
}

bool StartToolEngine (QuarnRenderBuffer* state, const char* command)
{
    PlatformWindow* window = nullptr;
    PlatformGLContext* context = nullptr;
    if (!StartToolContext (state, command, &window, &context))
        return false;
    QuarnError error {};
    if (!InitRenderState (state, window, context, &error))
        FatalStatus (error);
    return true;
}
