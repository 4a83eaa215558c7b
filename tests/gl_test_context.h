// A headless OpenGL context for tests: the offscreen driver (EGL, Mesa), a hidden window with the
// player's pixel format, the capability record and entry-point table filled, the settings limits
// read. Made once per test process and kept current; the engine record holds the window and
// context as InitRenderState would store them (render targets can be made with CreateRenderTarget).
#pragma once

#include <cstdio>
#include <cstdlib>

#include "core/render_buffer.h"
#include "platform/platform.h"
#include "shell/capabilities.h"
#include "tests/engine_record.h"

// Returns the test program's engine record with the test context current. Ends the test process when no
// context can be had (no GL driver): every GL test would fail for the same reason.
inline QuarnRenderBuffer* UseGLTestContext ()
{
    static QuarnRenderBuffer* state = [] {
        QuarnRenderBuffer* s = TestEngineRecord ();
        char error[256] = "";
        if (!PlatformInit (true, error, sizeof error)) {
            std::fprintf (stderr, "gl test context: no video driver: %s\n", error);
            std::exit (1);
        }
        InitSettings (&s->settings, &s->geometry, &s->schedule);
        PlatformWindow* window = PlatformCreateWindow ("QuarnTest", kWindowOverlapped, 0, 0, 256, 192);
        PlatformGLContext* context = window != nullptr ? PlatformCreateContext (window, nullptr) : nullptr;
        if (context == nullptr || !PlatformMakeCurrent (window, context)) {
            std::fprintf (stderr, "gl test context: no OpenGL context on the offscreen driver\n");
            std::exit (1);
        }
        DetectCapabilities (s);
        s->window = window;
        s->glContext = context;
        return s;
    }();
    PlatformMakeCurrent (state->window, state->glContext);
    return state;
}
