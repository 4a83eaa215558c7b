// The player's engine inside quarn-tool, on a hidden offscreen context.
#include "tools/quarn-tool/tool_engine.h"

#include <cstdio>

#include "core/render_buffer.h"
#include "platform/platform.h"
#include "shell/capabilities.h"

bool StartToolEngine (QuarnRenderBuffer* state, const char* command)
{
    char error[256] = "";
    if (!PlatformInit (true, error, sizeof error)) {
        std::fprintf (stderr, "quarn-tool %s: no video driver: %s\n", command, error);
        return false;
    }
    PlatformWindow* window = PlatformCreateWindow ("quarn-tool", kWindowOverlapped, 0, 0, 256, 192);
    PlatformGLContext* context = window != nullptr ? PlatformCreateContext (window, nullptr) : nullptr;
    if (context == nullptr || !PlatformMakeCurrent (window, context)) {
        std::fprintf (stderr, "quarn-tool %s: no OpenGL context\n", command);
        return false;
    }
    DetectCapabilities (state, window);
    InitRenderState (state, window, context, window);
    return true;
}
