// Pixel formats, contexts, entry points, and the WGL stand-ins: pixel formats, pixel buffers over
// framebuffer objects, render-to-texture, the extensions string.
#include <SDL_opengl.h>

#include <cstdio>
#include <cstring>

#include "platform/platform_internal.h"

namespace {

constexpr int kMaxFormats = 8;
constexpr int kMaxContexts = 32;
constexpr int kProbedSampleCounts[] = {2, 4, 8, 16};
constexpr int kMaxExtensionsString = 256;

PlatformFormat formats[kMaxFormats];
int formatCount = 0;
bool pbufferFormatsChecked = false;

PlatformGLContext* contexts[kMaxContexts];
PlatformGLContext* currentContext = nullptr;
PlatformWindow* currentDC = nullptr;

// Framebuffer objects (GL 3.0 / GL_ARB_framebuffer_object, or GL_EXT_framebuffer_object).
PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
PFNGLFRAMEBUFFERTEXTURE2DPROC framebufferTexture2D = nullptr;
PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;
PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;
PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage = nullptr;
PFNGLGETRENDERBUFFERPARAMETERIVPROC getRenderbufferParameteriv = nullptr;
PFNGLACTIVETEXTUREPROC activeTexture = nullptr;
PFNGLBLITFRAMEBUFFERPROC blitFramebuffer = nullptr;
bool anisotropicFiltering = false;        // GL_EXT_texture_filter_anisotropic: the parameter exists

bool HasGLExtension (const char* extensions, const char* name)
{
    const size_t length = std::strlen (name);
    for (const char* p = extensions; p != nullptr && (p = std::strstr (p, name)) != nullptr; p += length)
        if ((p == extensions || p[-1] == ' ') && (p[length] == ' ' || p[length] == 0))
            return true;
    return false;
}

template <typename T>
bool Fetch (T& pointer, const char* core, const char* ext)
{
    pointer = reinterpret_cast<T> (SDL_GL_GetProcAddress (core));
    if (pointer == nullptr)
        pointer = reinterpret_cast<T> (SDL_GL_GetProcAddress (ext));
    return pointer != nullptr;
}

void AddFormat (const PlatformFormat& format)
{
    if (formatCount < kMaxFormats)
        formats[formatCount++] = format;
}

void BuildWindowFormats ()
{
    const PlatformFormat base {1, 0, 1, WGL_TYPE_RGBA_ARB, 32, 8, 24, 8, 0, 0, 0};
    AddFormat (base);
    // A multisampled format exists when the driver makes a drawable with it.
    int lastSamples = 0;
    for (int samples : kProbedSampleCounts) {
        PlatformFormat format = base;
        format.sampleBuffers = 1;
        format.samples = samples;
        PlatformApplyFormatAttributes (format);
        SDL_Window* probe = SDL_CreateWindow ("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (probe == nullptr)
            continue;
        SDL_DestroyWindow (probe);
        AddFormat (format);
        lastSamples = samples;
    }
    (void) lastSamples;
    PlatformApplyFormatAttributes (base);
}

// Pixel buffers need framebuffer objects (and float textures for the float type) in the current
// context; decided once, the first time a context is current.
void CheckPbufferFormats ()
{
    if (pbufferFormatsChecked || SDL_GL_GetCurrentContext () == nullptr)
        return;
    pbufferFormatsChecked = true;
    const char* version = reinterpret_cast<const char*> (glGetString (GL_VERSION));
    const char* extensions = reinterpret_cast<const char*> (glGetString (GL_EXTENSIONS));
    const bool gl3 = version != nullptr && version[0] >= '3' && version[0] <= '9';
    const bool fbo = gl3 || HasGLExtension (extensions, "GL_ARB_framebuffer_object") ||
                     HasGLExtension (extensions, "GL_EXT_framebuffer_object");
    anisotropicFiltering = HasGLExtension (extensions, "GL_EXT_texture_filter_anisotropic") ||
                           HasGLExtension (extensions, "GL_ARB_texture_filter_anisotropic");
    if (!fbo)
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
        Fetch (getRenderbufferParameteriv, "glGetRenderbufferParameteriv", "glGetRenderbufferParameterivEXT") &&
        Fetch (activeTexture, "glActiveTexture", "glActiveTextureARB");
    if (!entries)
        return;
    Fetch (blitFramebuffer, "glBlitFramebuffer", "glBlitFramebufferEXT");
    AddFormat ({0, 1, 0, WGL_TYPE_RGBA_ARB, 32, 8, 24, 0, 0, 0, 1});
    if (gl3 || HasGLExtension (extensions, "GL_ARB_texture_float"))
        AddFormat ({0, 1, 0, WGL_TYPE_RGBA_FLOAT_ATI, 128, 32, 0, 0, 0, 0, 1});
}

void EnsureFormats ()
{
    if (formatCount == 0)
        BuildWindowFormats ();
    CheckPbufferFormats ();
}

bool HasPbufferFormats ()
{
    EnsureFormats ();
    for (int i = 0; i < formatCount; ++i)
        if (formats[i].drawToPbuffer != 0)
            return true;
    return false;
}

bool HasMultisampleFormats ()
{
    EnsureFormats ();
    for (int i = 0; i < formatCount; ++i)
        if (formats[i].sampleBuffers != 0)
            return true;
    return false;
}

// The value of a WGL attribute for a format; false for an attribute the layer does not know.
bool FormatAttribute (const PlatformFormat& format, int attribute, int* value)
{
    switch (attribute) {
    case WGL_DRAW_TO_WINDOW_ARB: *value = format.drawToWindow; return true;
    case WGL_DRAW_TO_PBUFFER_ARB: *value = format.drawToPbuffer; return true;
    case WGL_ACCELERATION_ARB: *value = WGL_FULL_ACCELERATION_ARB; return true;
    case WGL_SUPPORT_OPENGL_ARB: *value = 1; return true;
    case WGL_DOUBLE_BUFFER_ARB: *value = format.doubleBuffer; return true;
    case WGL_PIXEL_TYPE_ARB: *value = format.pixelType; return true;
    case WGL_COLOR_BITS_ARB: *value = format.colorBits; return true;
    case WGL_ALPHA_BITS_ARB: *value = format.alphaBits; return true;
    case WGL_DEPTH_BITS_ARB: *value = format.depthBits; return true;
    case WGL_STENCIL_BITS_ARB: *value = format.stencilBits; return true;
    case WGL_SAMPLE_BUFFERS_ARB: *value = format.sampleBuffers; return true;
    case WGL_SAMPLES_ARB: *value = format.samples; return true;
    case WGL_BIND_TO_TEXTURE_RGBA_ARB: *value = format.bindToTextureRGBA; return true;
    default: return false;
    }
}

// WGL's matching rules: bit counts and samples are minimums, everything else must be equal.
bool IsMinimumAttribute (int attribute)
{
    switch (attribute) {
    case WGL_COLOR_BITS_ARB:
    case WGL_ALPHA_BITS_ARB:
    case WGL_DEPTH_BITS_ARB:
    case WGL_STENCIL_BITS_ARB:
    case WGL_SAMPLE_BUFFERS_ARB:
    case WGL_SAMPLES_ARB:
        return true;
    default:
        return false;
    }
}

constexpr int WGL_NUMBER_PIXEL_FORMATS_ARB = 0x2000;
constexpr int kMaxAttributePairs = 64;

void RegisterContext (PlatformGLContext* context)
{
    for (PlatformGLContext*& slot : contexts)
        if (slot == nullptr) {
            slot = context;
            return;
        }
}

// Binds the context's framebuffer object with the pixel buffer's images attached.
bool AttachPbuffer (PlatformGLContext* context, PlatformPbuffer* pbuffer)
{
    if (bindFramebuffer == nullptr)
        return false;
    if (context->framebuffer == 0)
        genFramebuffers (1, &context->framebuffer);
    bindFramebuffer (GL_FRAMEBUFFER, context->framebuffer);
    if (context->framebufferFor == pbuffer)
        return true;
    const bool first = context->framebufferFor == nullptr;
    framebufferTexture2D (GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, pbuffer->texture, 0);
    framebufferRenderbuffer (GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, pbuffer->depth);
    if (checkFramebufferStatus (GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        bindFramebuffer (GL_FRAMEBUFFER, 0);
        return false;
    }
    if (first) {
        // As when a context first meets a drawable: viewport and scissor box cover it.
        glViewport (0, 0, pbuffer->width, pbuffer->height);
        glScissor (0, 0, pbuffer->width, pbuffer->height);
    }
    context->framebufferFor = pbuffer;
    return true;
}

// ---- The stand-ins -----------------------------------------------------------------------------

const char* GetExtensionsString (PlatformWindow* dc)
{
    static char text[kMaxExtensionsString];
    (void) dc;
    std::snprintf (text, sizeof text, "WGL_ARB_extensions_string WGL_ARB_pixel_format%s%s",
                   HasMultisampleFormats () ? " WGL_ARB_multisample" : "",
                   HasPbufferFormats () ? " WGL_ARB_pbuffer WGL_ARB_render_texture" : "");
    return text;
}

int GetPixelFormatAttribiv (PlatformWindow* dc, int format, int layer, unsigned count, const int* attributes,
                            int* values)
{
    (void) dc;
    EnsureFormats ();
    if (layer != 0)
        return 0;
    for (unsigned i = 0; i < count; ++i) {
        if (attributes[i] == WGL_NUMBER_PIXEL_FORMATS_ARB) {
            values[i] = formatCount;
            continue;
        }
        const PlatformFormat* entry = PlatformFormatEntry (format);
        if (entry == nullptr || !FormatAttribute (*entry, attributes[i], &values[i]))
            return 0;
    }
    return 1;
}

int GetPixelFormatAttribfv (PlatformWindow* dc, int format, int layer, unsigned count, const int* attributes,
                            float* values)
{
    for (unsigned i = 0; i < count; ++i) {
        int value = 0;
        if (GetPixelFormatAttribiv (dc, format, layer, 1, &attributes[i], &value) == 0)
            return 0;
        values[i] = float (value);
    }
    return 1;
}

int ChoosePixelFormat (PlatformWindow* dc, const int* attributes, const float* floatAttributes, unsigned maxFormats,
                       int* chosen, unsigned* chosenCount)
{
    (void) dc;
    EnsureFormats ();
    *chosenCount = 0;
    if (floatAttributes != nullptr && floatAttributes[0] != 0.0f)
        return 0;  // no float criteria are understood
    int pairs = 0;
    if (attributes != nullptr)
        while (attributes[2 * pairs] != 0) {
            int unused;
            if (pairs == kMaxAttributePairs || !FormatAttribute (formats[0], attributes[2 * pairs], &unused))
                return 0;
            ++pairs;
        }
    for (int f = 0; f < formatCount && *chosenCount < maxFormats; ++f) {
        bool match = true;
        for (int p = 0; p < pairs && match; ++p) {
            int value = 0;
            FormatAttribute (formats[f], attributes[2 * p], &value);
            const int wanted = attributes[2 * p + 1];
            match = IsMinimumAttribute (attributes[2 * p]) ? value >= wanted : value == wanted;
        }
        if (match)
            chosen[(*chosenCount)++] = f + 1;
    }
    return 1;
}

PlatformPbuffer* CreatePbuffer (PlatformWindow* dc, int format, int width, int height, const int* attributes)
{
    EnsureFormats ();
    const PlatformFormat* entry = PlatformFormatEntry (format);
    if (entry == nullptr || entry->drawToPbuffer == 0 || SDL_GL_GetCurrentContext () == nullptr || dc == nullptr ||
        dc->sdl == nullptr)
        return nullptr;
    GLint maxSize = 0;
    glGetIntegerv (GL_MAX_TEXTURE_SIZE, &maxSize);
    if (width <= 0 || height <= 0 || width > maxSize || height > maxSize)
        return nullptr;
    for (int i = 0; attributes != nullptr && attributes[i] != 0; i += 2) {
        const int attribute = attributes[i];
        const int value = attributes[i + 1];
        if (attribute == WGL_TEXTURE_FORMAT_ARB && value != WGL_TEXTURE_RGBA_ARB && value != WGL_NO_TEXTURE_ARB)
            return nullptr;
        if (attribute == WGL_TEXTURE_TARGET_ARB && value != WGL_TEXTURE_2D_ARB)
            return nullptr;
    }

    while (glGetError () != GL_NO_ERROR) {
    }
    GLint previous = 0;
    glGetIntegerv (GL_TEXTURE_BINDING_2D, &previous);
    PlatformPbuffer* pbuffer = new PlatformPbuffer {};
    const bool isFloat = entry->pixelType == WGL_TYPE_RGBA_FLOAT_ATI;
    glGenTextures (1, &pbuffer->texture);
    glBindTexture (GL_TEXTURE_2D, pbuffer->texture);
    glTexImage2D (GL_TEXTURE_2D, 0, isFloat ? GL_RGBA32F_ARB : GL_RGBA8, width, height, 0, GL_RGBA,
                  isFloat ? GL_FLOAT : GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture (GL_TEXTURE_2D, GLuint (previous));
    if (entry->depthBits != 0) {
        genRenderbuffers (1, &pbuffer->depth);
        bindRenderbuffer (GL_RENDERBUFFER, pbuffer->depth);
        renderbufferStorage (GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
        bindRenderbuffer (GL_RENDERBUFFER, 0);
    }
    if (glGetError () != GL_NO_ERROR) {
        glDeleteTextures (1, &pbuffer->texture);
        if (pbuffer->depth != 0)
            deleteRenderbuffers (1, &pbuffer->depth);
        delete pbuffer;
        return nullptr;
    }
    pbuffer->dc.pbuffer = pbuffer;
    pbuffer->dc.format = format;
    pbuffer->owner = dc;
    pbuffer->format = format;
    pbuffer->width = width;
    pbuffer->height = height;
    return pbuffer;
}

PlatformWindow* GetPbufferDC (PlatformPbuffer* pbuffer)
{
    return pbuffer != nullptr ? &pbuffer->dc : nullptr;
}

int ReleasePbufferDC (PlatformPbuffer* pbuffer, PlatformWindow* dc)
{
    return pbuffer != nullptr && dc == &pbuffer->dc ? 1 : 0;
}

int DestroyPbuffer (PlatformPbuffer* pbuffer)
{
    if (pbuffer == nullptr)
        return 0;
    PlatformForgetPbuffer (pbuffer);
    if (SDL_GL_GetCurrentContext () != nullptr) {
        glDeleteTextures (1, &pbuffer->texture);
        if (pbuffer->depth != 0)
            deleteRenderbuffers (1, &pbuffer->depth);
    }
    delete pbuffer;
    return 1;
}

int QueryPbuffer (PlatformPbuffer* pbuffer, int attribute, int* value)
{
    if (pbuffer == nullptr)
        return 0;
    switch (attribute) {
    case WGL_PBUFFER_WIDTH_ARB: *value = pbuffer->width; return 1;
    case WGL_PBUFFER_HEIGHT_ARB: *value = pbuffer->height; return 1;
    case WGL_PBUFFER_LOST_ARB: *value = 0; return 1;
    case WGL_TEXTURE_FORMAT_ARB: *value = WGL_TEXTURE_RGBA_ARB; return 1;
    case WGL_TEXTURE_TARGET_ARB: *value = WGL_TEXTURE_2D_ARB; return 1;
    default: return 0;
    }
}

// The pixel buffer's texture takes the place of the texture object bound on the unit, which keeps
// its sampling: every parameter the object has (filters, wraps, border colour, level and LOD
// range, anisotropy) goes with the image, as if the object itself held the picture.
void BindKeepingSampling (GLuint image)
{
    static const GLenum parameters[] = {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER, GL_TEXTURE_WRAP_S,
                                        GL_TEXTURE_WRAP_T,     GL_TEXTURE_WRAP_R,     GL_TEXTURE_BORDER_COLOR,
                                        GL_TEXTURE_MIN_LOD,    GL_TEXTURE_MAX_LOD,    GL_TEXTURE_BASE_LEVEL,
                                        GL_TEXTURE_MAX_LEVEL,  GL_TEXTURE_LOD_BIAS,
                                        GL_TEXTURE_MAX_ANISOTROPY_EXT};
    constexpr int kCount = sizeof parameters / sizeof parameters[0];
    GLfloat values[kCount][4] = {};
    const int count = anisotropicFiltering ? kCount : kCount - 1;
    for (int i = 0; i < count; ++i)
        glGetTexParameterfv (GL_TEXTURE_2D, parameters[i], values[i]);
    glBindTexture (GL_TEXTURE_2D, image);
    for (int i = 0; i < count; ++i)
        glTexParameterfv (GL_TEXTURE_2D, parameters[i], values[i]);
}

int BindTexImage (PlatformPbuffer* pbuffer, int buffer)
{
    if (pbuffer == nullptr || buffer != WGL_FRONT_LEFT_ARB || pbuffer->bound || activeTexture == nullptr)
        return 0;
    GLint user = 0;
    GLint unit = GL_TEXTURE0;
    glGetIntegerv (GL_TEXTURE_BINDING_2D, &user);
    glGetIntegerv (GL_ACTIVE_TEXTURE, &unit);
    if (user != 0 && GLuint (user) != pbuffer->texture)
        BindKeepingSampling (pbuffer->texture);
    else
        glBindTexture (GL_TEXTURE_2D, pbuffer->texture);
    pbuffer->userTexture = GLuint (user);
    pbuffer->userUnit = unit;
    pbuffer->bound = true;
    return 1;
}

int ReleaseTexImage (PlatformPbuffer* pbuffer, int buffer)
{
    if (pbuffer == nullptr || buffer != WGL_FRONT_LEFT_ARB || !pbuffer->bound)
        return 0;
    GLint unit = GL_TEXTURE0;
    glGetIntegerv (GL_ACTIVE_TEXTURE, &unit);
    activeTexture (GLenum (pbuffer->userUnit));
    GLint bound = 0;
    glGetIntegerv (GL_TEXTURE_BINDING_2D, &bound);
    if (GLuint (bound) == pbuffer->texture)
        glBindTexture (GL_TEXTURE_2D, pbuffer->userTexture);
    activeTexture (GLenum (unit));
    pbuffer->bound = false;
    return 1;
}

int SetPbufferAttrib (PlatformPbuffer* pbuffer, const int* attributes)
{
    // Mipmap levels and cube faces do not apply to 2D buffers without mipmaps.
    return pbuffer != nullptr && (attributes == nullptr || attributes[0] == 0) ? 1 : 0;
}

struct StandIn {
    const char* name;
    void* function;
};

const StandIn kStandIns[] = {
    {"wglGetExtensionsStringARB", reinterpret_cast<void*> (static_cast<PlatformGetExtensionsStringProc> (GetExtensionsString))},
    {"wglGetPixelFormatAttribivARB", reinterpret_cast<void*> (static_cast<PlatformGetPixelFormatAttribivProc> (GetPixelFormatAttribiv))},
    {"wglGetPixelFormatAttribfvARB", reinterpret_cast<void*> (static_cast<PlatformGetPixelFormatAttribfvProc> (GetPixelFormatAttribfv))},
    {"wglChoosePixelFormatARB", reinterpret_cast<void*> (static_cast<PlatformChoosePixelFormatProc> (ChoosePixelFormat))},
    {"wglBindTexImageARB", reinterpret_cast<void*> (static_cast<PlatformBindTexImageProc> (BindTexImage))},
    {"wglReleaseTexImageARB", reinterpret_cast<void*> (static_cast<PlatformReleaseTexImageProc> (ReleaseTexImage))},
    {"wglSetPbufferAttribARB", reinterpret_cast<void*> (static_cast<PlatformSetPbufferAttribProc> (SetPbufferAttrib))},
    {"wglCreatePbufferARB", reinterpret_cast<void*> (static_cast<PlatformCreatePbufferProc> (CreatePbuffer))},
    {"wglGetPbufferDCARB", reinterpret_cast<void*> (static_cast<PlatformGetPbufferDCProc> (GetPbufferDC))},
    {"wglReleasePbufferDCARB", reinterpret_cast<void*> (static_cast<PlatformReleasePbufferDCProc> (ReleasePbufferDC))},
    {"wglDestroyPbufferARB", reinterpret_cast<void*> (static_cast<PlatformDestroyPbufferProc> (DestroyPbuffer))},
    {"wglQueryPbufferARB", reinterpret_cast<void*> (static_cast<PlatformQueryPbufferProc> (QueryPbuffer))},
};

}  // namespace

// ---- Formats -------------------------------------------------------------------------------------

const PlatformFormat* PlatformFormatEntry (int format)
{
    EnsureFormats ();
    return format >= 1 && format <= formatCount ? &formats[format - 1] : nullptr;
}

void PlatformApplyFormatAttributes (const PlatformFormat& format)
{
    const int channel = format.pixelType == WGL_TYPE_RGBA_FLOAT_ATI ? 32 : 8;
    SDL_GL_SetAttribute (SDL_GL_RED_SIZE, channel);
    SDL_GL_SetAttribute (SDL_GL_GREEN_SIZE, channel);
    SDL_GL_SetAttribute (SDL_GL_BLUE_SIZE, channel);
    SDL_GL_SetAttribute (SDL_GL_ALPHA_SIZE, format.alphaBits);
    SDL_GL_SetAttribute (SDL_GL_DEPTH_SIZE, format.depthBits);
    SDL_GL_SetAttribute (SDL_GL_STENCIL_SIZE, format.stencilBits);
    SDL_GL_SetAttribute (SDL_GL_DOUBLEBUFFER, format.doubleBuffer);
    SDL_GL_SetAttribute (SDL_GL_MULTISAMPLEBUFFERS, format.sampleBuffers);
    SDL_GL_SetAttribute (SDL_GL_MULTISAMPLESAMPLES, format.samples);
}

int PlatformChoosePixelFormat (PlatformWindow* window, const PlatformPixelFormatDescriptor* descriptor)
{
    (void) window;
    EnsureFormats ();
    // The closest window format: single-sampled, double-buffered as asked when possible.
    int fallback = 0;
    for (int f = 0; f < formatCount; ++f) {
        const PlatformFormat& format = formats[f];
        if (format.drawToWindow == 0 || format.sampleBuffers != 0)
            continue;
        if (format.doubleBuffer == (descriptor->doubleBuffer != 0 ? 1 : 0))
            return f + 1;
        if (fallback == 0)
            fallback = f + 1;
    }
    return fallback;
}

bool PlatformSetPixelFormat (PlatformWindow* window, int format)
{
    const PlatformFormat* entry = PlatformFormatEntry (format);
    if (window == nullptr || window->sdl == nullptr || entry == nullptr || entry->drawToWindow == 0)
        return false;
    if (window->format == format)
        return true;
    PlatformApplyFormatAttributes (*entry);
    if (!PlatformRecreateWindow (window)) {
        PlatformApplyFormatAttributes (*PlatformFormatEntry (window->format));
        return false;
    }
    window->format = format;
    return true;
}

int PlatformPixelFormatCount (PlatformWindow* window)
{
    (void) window;
    EnsureFormats ();
    return formatCount;
}

// ---- Contexts ------------------------------------------------------------------------------------

PlatformGLContext* PlatformCreateContext (PlatformWindow* dc, PlatformGLContext* shareWith)
{
    if (dc == nullptr)
        return nullptr;
    PlatformWindow* window = dc->pbuffer != nullptr ? dc->pbuffer->owner : dc;
    if (window->sdl == nullptr)
        return nullptr;
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow ();
    SDL_GLContext previous = SDL_GL_GetCurrentContext ();
    PlatformApplyFormatAttributes (*PlatformFormatEntry (window->format));
    if (shareWith != nullptr) {
        if (SDL_GL_MakeCurrent (shareWith->window->sdl, shareWith->sdl) != 0) {
            SDL_GL_MakeCurrent (previous != nullptr ? previousWindow : nullptr, previous);
            return nullptr;
        }
        SDL_GL_SetAttribute (SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    }
    SDL_GLContext sdl = SDL_GL_CreateContext (window->sdl);
    SDL_GL_SetAttribute (SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    SDL_GL_MakeCurrent (previous != nullptr ? previousWindow : nullptr, previous);
    if (sdl == nullptr)
        return nullptr;
    PlatformGLContext* context = new PlatformGLContext {};
    context->sdl = sdl;
    context->window = window;
    RegisterContext (context);
    return context;
}

void PlatformDeleteContext (PlatformGLContext* context)
{
    if (context == nullptr)
        return;
    if (context == currentContext)
        PlatformMakeCurrent (nullptr, nullptr);
    for (PlatformGLContext*& slot : contexts)
        if (slot == context)
            slot = nullptr;
    SDL_GL_DeleteContext (context->sdl);
    delete context;
}

bool PlatformMakeCurrent (PlatformWindow* dc, PlatformGLContext* context)
{
    // What was drawn into a pixel buffer is complete before another context samples it. A flush
    // only hands the work to the driver, whose rasteriser may still be writing the buffer while the
    // other context reads it: the switch waits for the work to finish.
    if (currentContext != nullptr && currentContext->framebufferFor != nullptr && currentContext != context)
        glFinish ();
    if (context == nullptr || dc == nullptr) {
        SDL_GL_MakeCurrent (nullptr, nullptr);
        currentContext = nullptr;
        currentDC = nullptr;
        return context == nullptr;
    }
    PlatformWindow* surface = dc->pbuffer != nullptr ? dc->pbuffer->owner : dc;
    if (surface->sdl == nullptr || SDL_GL_MakeCurrent (surface->sdl, context->sdl) != 0)
        return false;
    currentContext = context;
    currentDC = dc;
    if (dc->pbuffer != nullptr)
        return AttachPbuffer (context, dc->pbuffer);
    if (context->framebuffer != 0 && bindFramebuffer != nullptr)
        bindFramebuffer (GL_FRAMEBUFFER, 0);
    return true;
}

void PlatformGetCurrent (PlatformWindow** dc, PlatformGLContext** context)
{
    *dc = currentDC;
    *context = currentContext;
}

void PlatformSwapBuffers (PlatformWindow* window)
{
    SDL_GL_SwapWindow (window->sdl);
}

bool PlatformSetSwapInterval (bool vsync)
{
    return SDL_GL_SetSwapInterval (vsync ? 1 : 0) == 0;
}

void* PlatformGetProcAddress (const char* name)
{
    if (std::strncmp (name, "wgl", 3) == 0) {
        for (const StandIn& standIn : kStandIns)
            if (std::strcmp (standIn.name, name) == 0)
                return standIn.function;
        return nullptr;
    }
    return SDL_GL_GetProcAddress (name);
}

uint32_t PlatformPbufferTexture (const PlatformPbuffer* pbuffer)
{
    return pbuffer->texture;
}

bool PlatformHasFramebuffers ()
{
    EnsureFormats ();
    return bindFramebuffer != nullptr && blitFramebuffer != nullptr;
}

uint32_t PlatformCreateDepthBuffer (int width, int height)
{
    if (!PlatformHasFramebuffers ())
        return 0;
    GLuint buffer = 0;
    genRenderbuffers (1, &buffer);
    bindRenderbuffer (GL_RENDERBUFFER, buffer);
    renderbufferStorage (GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    bindRenderbuffer (GL_RENDERBUFFER, 0);
    return buffer;
}

uint32_t PlatformCreateDepthOnlyBuffer (int width, int height, int depthBits)
{
    if (!PlatformHasFramebuffers () || depthBits > 32)
        return 0;
    const GLenum format = depthBits <= 16 ? GL_DEPTH_COMPONENT16 : depthBits <= 24 ? GL_DEPTH_COMPONENT24 : GL_DEPTH_COMPONENT32;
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

uint32_t PlatformCreateFramebuffer (uint32_t colorTexture, uint32_t depthBuffer)
{
    if (!PlatformHasFramebuffers ())
        return 0;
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
        getRenderbufferParameteriv (GL_RENDERBUFFER, GL_RENDERBUFFER_STENCIL_SIZE, &stencilBits);
        bindRenderbuffer (GL_RENDERBUFFER, 0);
    }
    if (stencilBits != 0)
        framebufferRenderbuffer (GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthBuffer);
    const bool complete = checkFramebufferStatus (GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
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

void PlatformBindFramebuffer (uint32_t framebuffer)
{
    if (bindFramebuffer != nullptr)
        bindFramebuffer (GL_FRAMEBUFFER, framebuffer);
}

void PlatformBlitFramebuffer (uint32_t from, int x, int y, int width, int height, uint32_t to, int toX, int toY)
{
    if (blitFramebuffer == nullptr)
        return;
    bindFramebuffer (GL_READ_FRAMEBUFFER, from);
    bindFramebuffer (GL_DRAW_FRAMEBUFFER, to);
    blitFramebuffer (x, y, x + width, y + height, toX, toY, toX + width, toY + height, GL_COLOR_BUFFER_BIT,
                     GL_NEAREST);
    bindFramebuffer (GL_FRAMEBUFFER, to);
}

void PlatformForgetPbuffer (PlatformPbuffer* pbuffer)
{
    for (PlatformGLContext* context : contexts)
        if (context != nullptr && context->framebufferFor == pbuffer)
            context->framebufferFor = nullptr;
}
