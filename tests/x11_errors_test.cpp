// The player on an X server: a request that reaches the server after its window has gone does not
// end the player, while every other complaint of the server is handled as before.
#include <gtest/gtest.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "tests/run_command.h"

namespace {

// The case runs itself again under an X server of its own; this is set there.
constexpr char kOnTheServer[] = "QUARN_X11_ERRORS_ON_SERVER";

TEST (X11ErrorsTest, ARequestToAWindowAlreadyGoneDoesNotEndThePlayer)
{
    if (std::getenv (kOnTheServer) == nullptr) {
        const CommandRun run = RunCommand (std::string ("env -u SDL_VIDEODRIVER ") + kOnTheServer + "=1 " +
                                           UnderXvfb ("640x480x24", std::string (QUARN_BINARY_DIR) +
                                                                        "/x11_errors_test --gtest_filter=X11ErrorsTest.*"));
        // It goes on past the window that has gone, and then ends at the complaint about an atom
        // that does not exist, with the server's message, as before.
        const size_t wentOn = run.out.find ("went on past the gone window");
        EXPECT_NE (wentOn, std::string::npos) << run.out;
        EXPECT_NE (run.out.find ("BadAtom", wentOn == std::string::npos ? 0 : wentOn), std::string::npos) << run.out;
        EXPECT_EQ (run.out.find ("ended without a complaint"), std::string::npos) << run.out;
        EXPECT_NE (run.status, 0) << run.out;
        return;
    }
    char error[256] = "";
    ASSERT_TRUE (PlatformInit (false, error, sizeof error)) << error;
    ASSERT_FALSE (PlatformIsHeadless ()) << "the player is not on the X server";

    Display* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr);
    const Window gone = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 8, 8, 0, 0, 0);
    XDestroyWindow (display, gone);
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = gone;
    event.xclient.format = 32;
    XSendEvent (display, gone, False, NoEventMask, &event);
    XSync (display, False);
    std::printf ("went on past the gone window\n");

    std::fflush (stdout);
    // Any other complaint still ends the process.
    XGetAtomName (display, Atom (0x7fffffff));
    XSync (display, False);
    std::printf ("ended without a complaint\n");
    XCloseDisplay (display);
    PlatformShutdown ();
}

}  // namespace
