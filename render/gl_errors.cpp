// The OpenGL error check after each pass of a frame: which pass left an error behind.
#include "render/gl_errors.h"

#include <GL/gl.h>

#include "base/report.h"

namespace {

// glGetError returns one recorded error a call; a driver records at most one per kind.
constexpr int kMaxPendingErrors = 16;

// One switch for the process, as the build type sets it; a test or a debugger turns it on anywhere.
#ifdef NDEBUG
bool passErrorChecks = false;
#else
bool passErrorChecks = true;
#endif

}  // namespace

bool CheckGLErrors (const char* pass)
{
    bool found = false;
    for (int i = 0; i < kMaxPendingErrors; ++i) {
        const GLenum error = glGetError ();
        if (error == GL_NO_ERROR)
            break;
        Warning ("OpenGL error 0x%x left by the %s", static_cast<unsigned> (error), pass);
        found = true;
    }
    return found;
}

bool PassErrorChecks ()
{
    return passErrorChecks;
}

void SetPassErrorChecks (bool on)
{
    passErrorChecks = on;
}
