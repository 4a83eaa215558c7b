// Window formats, contexts, entry points, and the framebuffer objects off-screen targets draw into.
#include <SDL_opengl.h>

#include <cstring>

#include "platform/platform_internal.h"

namespace {

// Keeps the table of window formats, the GL contexts and the framebuffer objects of the platform
// layer. Formats are known by numbers from 1, found by making hidden trial windows on first use;
// windows and contexts are then made under the attributes of their format. SDL holds those
// attributes as global state, so they are set again before each creation here. PlatformMakeCurrent
// records the pair that PlatformGetCurrent reports, and the framebuffer entry points are looked up
// the first time they are asked for with a context current.
constexpr int kMaxFormats = 8;
// Kept ascending: PlatformChooseWindowFormat takes the first match, which is then the smallest
// sufficient count.
constexpr int kProbedSampleCounts[] = {2, 4, 8, 16};

// The window format table, built once on the first window: the driver's visuals do not change
// while the process runs, and each probe makes a window.
PlatformWindowFormat formats[kMaxFormats];
// 0 means not built yet; building adds the base format unconditionally, so it happens once.
int formatCount = 0;

// The window and context made current last through the layer: every context is made current on
// the main thread, so one pair answers PlatformGetCurrent.
PlatformGLContext* currentContext = nullptr;
PlatformWindow* currentWindow = nullptr;

// Framebuffer objects (GL 3.0 / GL_ARB_framebuffer_object, or GL_EXT_framebuffer_object): looked
// up once, under the first context current, since the driver's entry points serve every context.
bool framebuffersChecked = false;
PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
// Also the sign that the required set was found: CheckFramebuffers puts it back to null when an
// entry point is lacking, though others may then stay set.
PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
PFNGLFRAMEBUFFERTEXTURE2DPROC framebufferTexture2D = nullptr;
PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;
PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;
PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage = nullptr;
PFNGLGETRENDERBUFFERPARAMETERIVPROC getRenderbufferParameteriv = nullptr;
// Fetched apart from the rest, and only after they were all found, so a set pointer here means
// that bindFramebuffer is set too.
PFNGLBLITFRAMEBUFFERPROC blitFramebuffer = nullptr;

// Finds whole names only: a match must start the list or follow a space, and end at a space or the
// end, so a longer name that merely contains this one does not count. A null list gives false.
bool HasGLExtension (const char* extensions, const char* name)
{
    const size_t length = std::strlen (name);
    for (const char* p = extensions; p != nullptr && (p = std::strstr (p, name)) != nullptr; p += length)
        if ((p == extensions || p[-1] == ' ') && (p[length] == ' ' || p[length] == 0))
            return true;
    return false;
}

// Tries the core name first, then the EXT one; the pointer is null when neither is found.
template <typename T>
bool Fetch (T& pointer, const char* core, const char* ext)
{
    pointer = reinterpret_cast<T> (SDL_GL_GetProcAddress (core));
    if (pointer == nullptr)
        pointer = reinterpret_cast<T> (SDL_GL_GetProcAddress (ext));
    return pointer != nullptr;
}

// Formats beyond the table's end are dropped; the base and four probed counts need five of the
// eight places.
void AddFormat (const PlatformWindowFormat& format)
{
    if (formatCount < kMaxFormats)
        formats[formatCount++] = format;
}

void BuildWindowFormats ()
{
    const PlatformWindowFormat base {1, 32, 8, 24, 8, 0, 0};
    // Added without a probe, so the table is never empty and number 1 is the base format.
    AddFormat (base);
    // A multisampled format exists when the driver makes a drawable with it.
    for (int samples : kProbedSampleCounts) {
        PlatformWindowFormat format = base;
        format.sampleBuffers = 1;
        format.samples = samples;
        // Set before the window is made, because SDL chooses the window's visual at creation.
        PlatformApplyFormatAttributes (format);
        SDL_Window* probe = SDL_CreateWindow ("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (probe == nullptr)
            continue;
        SDL_DestroyWindow (probe);
        AddFormat (format);
    }
    // The last probe's attributes would otherwise stay in force for the next window made.
    PlatformApplyFormatAttributes (base);
}

void EnsureWindowFormats ()
{
    if (formatCount == 0)
        BuildWindowFormats ();
}

// Decided once, the first time it is asked with a context current.
void CheckFramebuffers ()
{
    // Without a context nothing is marked as checked, so a later call can still decide.
    if (framebuffersChecked || SDL_GL_GetCurrentContext () == nullptr)
        return;
    framebuffersChecked = true;
    const char* version = reinterpret_cast<const char*> (glGetString (GL_VERSION));
    const char* extensions = reinterpret_cast<const char*> (glGetString (GL_EXTENSIONS));
    // Judged by the first digit: "3.3" or "4.6" passes, "2.1" must name an extension. The entry
    // points alone prove nothing, since a driver may return an address for a function it does not
    // support.
    const bool gl3 = version != nullptr && version[0] >= '3' && version[0] <= '9';
    if (!gl3 && !HasGLExtension (extensions, "GL_ARB_framebuffer_object") &&
        !HasGLExtension (extensions, "GL_EXT_framebuffer_object"))
        return;
    const bool entries =
        Fetch (genFramebuffers, "glGenFramebuffers", "glGenFramebuffersEXT") &&
        Fetch (deleteFramebuffers, "glDeleteFramebuffers", "glDeleteFramebuffersEXT") &&
        Fetch (bindFramebuffer, "glBindFramebuffer", "glBindFramebufferEXT") &&
        Fetch (framebufferTexture2D, "glFramebufferTexture2D", "glFramebufferTexture2DEXT") &&
        Fetch (framebufferRenderbuffer, "glFramebufferRenderbuffer", "glFramebufferRenderbufferEXT") &&
        Fetch (checkFramebufferStatus, "glCheckFramebufferStatus", "glCheckFramebufferStatusEXT") &&
        Fetch (genRenderbuffers, "glGenRenderbuffers", "glGenRenderbuffersEXT") &&
        Fetch (deleteRenderbuffers, "glDeleteRenderbuffers", "glDeleteRenderbuffersEXT") &&
        Fetch (bindRenderbuffer, "glBindRenderbuffer", "glBindRenderbufferEXT") &&
        Fetch (renderbufferStorage, "glRenderbufferStorage", "glRenderbufferStorageEXT") &&
        Fetch (getRenderbufferParameteriv, "glGetRenderbufferParameteriv", "glGetRenderbufferParameterivEXT");
    if (!entries) {
        bindFramebuffer = nullptr;
        return;
    }
    // The result is not needed here: a missing blit leaves the pointer null, which
    // PlatformHasFramebuffers tests.
    Fetch (blitFramebuffer, "glBlitFramebuffer", "glBlitFramebufferEXT");
}

// Double buffering must be equal, everything else at least what is asked: a request for 4 samples
// refuses a format with 2 and accepts one with 8.
bool Matches (const PlatformWindowFormat& format, const PlatformWindowFormat& request)
{
    return format.doubleBuffer == request.doubleBuffer && format.colorBits >= request.colorBits &&
           format.alphaBits >= request.alphaBits && format.depthBits >= request.depthBits &&
           format.stencilBits >= request.stencilBits && format.sampleBuffers >= request.sampleBuffers &&
           format.samples >= request.samples;
}

}  // namespace

// ---- Window formats ------------------------------------------------------------------------------

const PlatformWindowFormat* PlatformFormatEntry (int format)
{
    EnsureWindowFormats ();
    // Numbers start at 1, so 0 and numbers past the count give null. The entry lies in the static
    // table and stays valid for the run.
    return format >= 1 && format <= formatCount ? &formats[format - 1] : nullptr;
}

// Affects windows and contexts made afterwards, not existing ones. The colour channels are fixed
// at 8 bits each, whatever colorBits says.
void PlatformApplyFormatAttributes (const PlatformWindowFormat& format)
{
    SDL_GL_SetAttribute (SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute (SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute (SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute (SDL_GL_ALPHA_SIZE, format.alphaBits);
    SDL_GL_SetAttribute (SDL_GL_DEPTH_SIZE, format.depthBits);
    SDL_GL_SetAttribute (SDL_GL_STENCIL_SIZE, format.stencilBits);
    SDL_GL_SetAttribute (SDL_GL_DOUBLEBUFFER, format.doubleBuffer);
    SDL_GL_SetAttribute (SDL_GL_MULTISAMPLEBUFFERS, format.sampleBuffers);
    SDL_GL_SetAttribute (SDL_GL_MULTISAMPLESAMPLES, format.samples);
}

// Returns the number of the first format that satisfies the request, or 0. If every probe
// succeeded, asking for 3 samples on top of the base values gives number 3, the format with 4.
int PlatformChooseWindowFormat (const PlatformWindowFormat* request)
{
    EnsureWindowFormats ();
    for (int f = 0; f < formatCount; ++f)
        if (Matches (formats[f], *request))
            return f + 1;
    return 0;
}

bool PlatformDescribeWindowFormat (int format, PlatformWindowFormat* described)
{
    const PlatformWindowFormat* entry = PlatformFormatEntry (format);
    if (entry == nullptr)
        return false;
    *described = *entry;
    return true;
}

int PlatformWindowFormatCount ()
{
    EnsureWindowFormats ();
    return formatCount;
}

// A window's visual is fixed when it is made, so a new format means making the window again; the
// same format returns at once.
bool PlatformSetWindowFormat (PlatformWindow* window, int format)
{
    const PlatformWindowFormat* entry = PlatformFormatEntry (format);
    if (window == nullptr || window->sdl == nullptr || entry == nullptr)
        return false;
    if (window->format == format)
        return true;
    PlatformApplyFormatAttributes (*entry);
    if (!PlatformRecreateWindow (window)) {
        // The window keeps its old number, so the attributes go back to that format.
        PlatformApplyFormatAttributes (*PlatformFormatEntry (window->format));
        return false;
    }
    window->format = format;
    return true;
}

// ---- Contexts ------------------------------------------------------------------------------------

PlatformGLContext* PlatformCreateContext (PlatformWindow* window, PlatformGLContext* shareWith)
{
    if (window == nullptr || window->sdl == nullptr)
        return nullptr;
    // Creating a context makes it current, and sharing needs the other one current, so the
    // caller's pair is saved here and put back on each way out.
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow ();
    SDL_GLContext previous = SDL_GL_GetCurrentContext ();
    // The entry is used without a test, so window->format must hold a number of the table.
    PlatformApplyFormatAttributes (*PlatformFormatEntry (window->format));
    if (shareWith != nullptr) {
        // SDL can share objects only with the context that is current at creation.
        if (SDL_GL_MakeCurrent (shareWith->window->sdl, shareWith->sdl) != 0) {
            SDL_GL_MakeCurrent (previous != nullptr ? previousWindow : nullptr, previous);
            return nullptr;
        }
        SDL_GL_SetAttribute (SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    }
    SDL_GLContext sdl = SDL_GL_CreateContext (window->sdl);
    // The attribute stays in force until changed; left at 1 it would make the next context share
    // as well.
    SDL_GL_SetAttribute (SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    // Goes to SDL directly: the recorded pair was not touched above, so it needs no update.
    SDL_GL_MakeCurrent (previous != nullptr ? previousWindow : nullptr, previous);
    if (sdl == nullptr)
        return nullptr;
    PlatformGLContext* context = new PlatformGLContext {};
    context->sdl = sdl;
    context->window = window;
    return context;
}

// Null does nothing. A context current through the layer is released first, so currentContext
// never points at deleted memory.
void PlatformDeleteContext (PlatformGLContext* context)
{
    if (context == nullptr)
        return;
    if (context == currentContext)
        PlatformMakeCurrent (nullptr, nullptr);
    SDL_GL_DeleteContext (context->sdl);
    delete context;
}

// A null on either side releases the current context, but only a null context counts as success; a
// context without a window gives false. When SDL refuses, the recorded pair stays as it was.
bool PlatformMakeCurrent (PlatformWindow* window, PlatformGLContext* context)
{
    if (context == nullptr || window == nullptr) {
        SDL_GL_MakeCurrent (nullptr, nullptr);
        currentContext = nullptr;
        currentWindow = nullptr;
        return context == nullptr;
    }
    if (window->sdl == nullptr || SDL_GL_MakeCurrent (window->sdl, context->sdl) != 0)
        return false;
    currentContext = context;
    currentWindow = window;
    return true;
}

void PlatformGetCurrent (PlatformWindow** window, PlatformGLContext** context)
{
    *window = currentWindow;
    *context = currentContext;
}

void PlatformSwapBuffers (PlatformWindow* window)
{
    SDL_GL_SwapWindow (window->sdl);
}

// Applies to the context that is current; false when the driver refuses the setting.
bool PlatformSetSwapInterval (bool vsync)
{
    return SDL_GL_SetSwapInterval (vsync ? 1 : 0) == 0;
}

void* PlatformGetProcAddress (const char* name)
{
    return SDL_GL_GetProcAddress (name);
}

// ---- Off-screen targets --------------------------------------------------------------------------

bool PlatformHasFramebuffers ()
{
    CheckFramebuffers ();
    return bindFramebuffer != nullptr && blitFramebuffer != nullptr;
}

// Needs a context current. Returns 0 without framebuffer support, or when more depth is asked than
// a format offers: 24 bits with stencil, 32 without.
uint32_t PlatformCreateDepthBuffer (int width, int height, int depthBits, bool withStencil)
{
    if (!PlatformHasFramebuffers () || depthBits > (withStencil ? 24 : 32))
        return 0;
    // Rounds up to the next format: 16 stays 16, 17 to 24 give 24, more gives 32. With stencil it
    // is 24 and 8 together, even when 16 was asked.
    const GLenum format = withStencil       ? GL_DEPTH24_STENCIL8
                          : depthBits <= 16 ? GL_DEPTH_COMPONENT16
                          : depthBits <= 24 ? GL_DEPTH_COMPONENT24
                                            : GL_DEPTH_COMPONENT32;
    GLuint buffer = 0;
    genRenderbuffers (1, &buffer);
    bindRenderbuffer (GL_RENDERBUFFER, buffer);
    renderbufferStorage (GL_RENDERBUFFER, format, width, height);
    bindRenderbuffer (GL_RENDERBUFFER, 0);
    return buffer;
}

void PlatformDeleteDepthBuffer (uint32_t depthBuffer)
{
    if (depthBuffer != 0 && deleteRenderbuffers != nullptr)
        deleteRenderbuffers (1, &depthBuffer);
}

// Joins level 0 of the texture with an optional depth buffer, 0 for none. Both still belong to the
// caller. Returns 0 when the combination is not complete.
uint32_t PlatformCreateFramebuffer (uint32_t colorTexture, uint32_t depthBuffer)
{
    if (!PlatformHasFramebuffers ())
        return 0;
    // The caller's binding is remembered, so making a target does not change where drawing goes.
    GLint previous = 0;
    glGetIntegerv (GL_FRAMEBUFFER_BINDING, &previous);
    GLuint framebuffer = 0;
    genFramebuffers (1, &framebuffer);
    bindFramebuffer (GL_FRAMEBUFFER, framebuffer);
    framebufferTexture2D (GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTexture, 0);
    framebufferRenderbuffer (GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer);
    GLint stencilBits = 0;
    if (depthBuffer != 0) {
        bindRenderbuffer (GL_RENDERBUFFER, depthBuffer);
        // The caller passes only a name, so the buffer itself is asked for stencil bits. One made
        // with stencil reports them and is attached a second time, as the stencil buffer.
        getRenderbufferParameteriv (GL_RENDERBUFFER, GL_RENDERBUFFER_STENCIL_SIZE, &stencilBits);
        bindRenderbuffer (GL_RENDERBUFFER, 0);
    }
    if (stencilBits != 0)
        framebufferRenderbuffer (GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthBuffer);
    const bool complete = checkFramebufferStatus (GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // The check above needs the new framebuffer bound. Binding the old one before a failed one is
    // deleted matters, since deleting a bound framebuffer falls back to 0.
    bindFramebuffer (GL_FRAMEBUFFER, GLuint (previous));
    if (!complete) {
        deleteFramebuffers (1, &framebuffer);
        return 0;
    }
    return framebuffer;
}

void PlatformDeleteFramebuffer (uint32_t framebuffer)
{
    if (framebuffer != 0 && deleteFramebuffers != nullptr)
        deleteFramebuffers (1, &framebuffer);
}

// 0 binds the window's own framebuffer.
void PlatformBindFramebuffer (uint32_t framebuffer)
{
    if (bindFramebuffer != nullptr)
        bindFramebuffer (GL_FRAMEBUFFER, framebuffer);
}

// Copies colour only, at equal size, so nothing is scaled: 100 by 50 from (10, 20) reads up to
// (110, 70).
void PlatformBlitFramebuffer (uint32_t from, int x, int y, int width, int height, uint32_t to, int toX, int toY)
{
    if (blitFramebuffer == nullptr)
        return;
    bindFramebuffer (GL_READ_FRAMEBUFFER, from);
    bindFramebuffer (GL_DRAW_FRAMEBUFFER, to);
    blitFramebuffer (x, y, x + width, y + height, toX, toY, toX + width, toY + height, GL_COLOR_BUFFER_BIT,
                     GL_NEAREST);
    // Binds the target for reading as well as drawing, so the source does not stay behind as the
    // read framebuffer.
    bindFramebuffer (GL_FRAMEBUFFER, to);
}
