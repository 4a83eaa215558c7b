// Capability detection: extension tests, entry-point fetching, the requirement and path rules.
#include "shell/capabilities.h"

#include <cstdlib>
#include <initializer_list>
#include <cstring>

#include "core/render_buffer.h"

namespace {

// Detects which OpenGL and window-system extensions the running driver and platform offer, and
// fetches the entry points that go with them into glExt. DetectCapabilities creates the record,
// checks the window-system rows and then the OpenGL ones, and reads two driver limits. Both checks
// look a name up in one table, whose row number is also the index into the record's status array.
// CapabilitiesMeetRequirements later judges those statuses alone, and FreeCapabilities releases
// the record with the strings copied into it.
constexpr int kMaxEntryPoints = 13;

// Pairs a function's name with the address of the glExt pointer that receives it. Entries a row
// leaves out are zero-initialised, so a null name marks the end of a shorter list.
struct EntryPoint {
    const char* name;
    void** slot;
};

// When an extension with entry points records FOUND: after all were fetched, before fetching
// (multitexture, blend_func_separate), or after fetching whatever the result (GL multisample).
enum FoundWhen : int {
    kFoundWhenAllFetched,
    kFoundBeforeFetching,
    kFoundAfterFetching,
};

struct Extension {
    const char* name;
    FoundWhen when;
    EntryPoint entries[kMaxEntryPoints];
};

// Lets the table hold function pointers of different types as plain void* slots. This relies on
// function and data pointers having the same size and representation on the platform.
template <typename T>
void** Slot (T& pointer)
{
    return reinterpret_cast<void**> (&pointer);
}

#define ENTRY(function) {#function, Slot (glExt.function)}

// Row order must match the capability constants, because status[i] and kExtensions[i] describe the
// same extension. A row with an empty entry list has nothing to fetch, so it counts as fetched as
// soon as its name is accepted.
const Extension kExtensions[kCapabilityCount] = {
    {"GL_ARB_multitexture", kFoundBeforeFetching,
     {ENTRY (glMultiTexCoord2fARB), ENTRY (glMultiTexCoord3fARB), ENTRY (glMultiTexCoord4fARB),
      ENTRY (glActiveTextureARB), ENTRY (glClientActiveTextureARB)}},
    {"GL_ARB_multisample", kFoundAfterFetching, {ENTRY (glSampleCoverageARB)}},
    {"GL_ARB_texture_border_clamp", kFoundWhenAllFetched, {}},
    {"GL_ARB_texture_compression", kFoundWhenAllFetched,
     {ENTRY (glCompressedTexImage2DARB), ENTRY (glGetCompressedTexImageARB)}},
    {"GL_ARB_transpose_matrix", kFoundWhenAllFetched, {}},
    {"GL_ARB_vertex_program", kFoundWhenAllFetched,
     {ENTRY (glGenProgramsARB), ENTRY (glDeleteProgramsARB), ENTRY (glBindProgramARB), ENTRY (glProgramStringARB),
      ENTRY (glProgramEnvParameter4fARB), ENTRY (glEnableVertexAttribArrayARB),
      ENTRY (glDisableVertexAttribArrayARB), ENTRY (glProgramLocalParameter4fvARB),
      ENTRY (glVertexAttribPointerARB), ENTRY (glGetProgramEnvParameterfvARB), ENTRY (glGetProgramivARB)}},
    {"GL_ARB_fragment_program", kFoundWhenAllFetched, {}},
    {"GL_ARB_vertex_buffer_object", kFoundWhenAllFetched,
     {ENTRY (glBindBufferARB), ENTRY (glDeleteBuffersARB), ENTRY (glGenBuffersARB), ENTRY (glIsBufferARB),
      ENTRY (glBufferDataARB), ENTRY (glBufferSubDataARB), ENTRY (glGetBufferSubDataARB), ENTRY (glMapBufferARB),
      ENTRY (glUnmapBufferARB), ENTRY (glGetBufferParameterivARB), ENTRY (glGetBufferPointervARB)}},
    {"GL_ARB_texture_cube_map", kFoundWhenAllFetched, {}},
    {"GL_EXT_bgra", kFoundWhenAllFetched, {}},
    {"GL_EXT_blend_func_separate", kFoundBeforeFetching, {ENTRY (glBlendFuncSeparateEXT)}},
    {"GL_EXT_texture_filter_anisotropic", kFoundWhenAllFetched, {}},
    {"GL_EXT_texture3D", kFoundWhenAllFetched, {ENTRY (glTexImage3DEXT), ENTRY (glTexSubImage3DEXT)}},
    {"GL_EXT_texture_edge_clamp", kFoundWhenAllFetched, {}},
    {"GL_SGIS_generate_mipmap", kFoundWhenAllFetched, {}},
    // The window system's rows: decided by what the platform offers (CheckWindowSystemExtension).
    {"WGL_ARB_extensions_string", kFoundWhenAllFetched, {}},
    {"WGL_ARB_pixel_format", kFoundWhenAllFetched, {}},
    {"WGL_ARB_render_texture", kFoundWhenAllFetched, {}},
    {"WGL_ARB_pbuffer", kFoundWhenAllFetched, {}},
    {"WGL_ARB_multisample", kFoundWhenAllFetched, {}},
    {"GL_NV_fragment_program", kFoundWhenAllFetched,
     {ENTRY (glBindProgramNV), ENTRY (glExecuteProgramNV), ENTRY (glGenProgramsNV), ENTRY (glAreProgramsResidentNV),
      ENTRY (glRequestResidentProgramsNV), ENTRY (glLoadProgramNV), ENTRY (glProgramParameter4fNV),
      ENTRY (glProgramParameter4fvNV), ENTRY (glProgramParameters4fvNV), ENTRY (glVertexAttribPointerNV),
      ENTRY (glTrackMatrixNV), ENTRY (glProgramNamedParameter4fNV), ENTRY (glProgramNamedParameter4fvNV)}},
};

#undef ENTRY

// The window-system rows lie between GL_SGIS_generate_mipmap and GL_NV_fragment_program, which is
// why the last row is tested separately. A new row must keep this split true.
bool IsGLIndex (int index)
{
    return index <= kSGIS_generate_mipmap || index == kNV_fragment_program;
}

// Matches the whole name within one family of rows, so an OpenGL check cannot land on a
// window-system row; -1 means the name has no row there.
int FindExtension (const char* name, bool gl)
{
    for (int i = 0; i < kCapabilityCount; ++i)
        if (IsGLIndex (i) == gl && std::strcmp (kExtensions[i].name, name) == 0)
            return i;
    return -1;
}

// Fetches the entry points in their order; false at the first one the driver does not give.
bool FetchEntryPoints (const Extension& extension)
{
    for (const EntryPoint& entry : extension.entries) {
        // Ends a short list. The 13-entry NV row has no null entry and stops at the array bound
        // instead.
        if (entry.name == nullptr)
            break;
        *entry.slot = PlatformGetProcAddress (entry.name);
        // Slots fetched before the failure keep their pointers, this one is left null and the
        // later ones are untouched.
        if (*entry.slot == nullptr)
            return false;
    }
    return true;
}

// Sets the status per the extension's rule; returns the check's result.
int FetchAndRecord (QuarnCapabilities* capabilities, int index)
{
    const Extension& extension = kExtensions[index];
    // Recorded ahead of the fetch, so the status stays FOUND even when an entry point is missing
    // and the result is 0.
    if (extension.when == kFoundBeforeFetching)
        capabilities->status[index] = FOUND;
    const bool fetched = FetchEntryPoints (extension);
    // For example, GL_ARB_multisample without glSampleCoverageARB ends FOUND with result 0, while
    // GL_EXT_texture3D missing one of its two functions keeps its earlier status.
    if (extension.when == kFoundAfterFetching || (fetched && extension.when == kFoundWhenAllFetched))
        capabilities->status[index] = FOUND;
    return fetched ? 1 : 0;
}

// Returns a malloc'd copy the caller must free. Null text becomes an empty string, and a null
// result means the allocation failed.
char* CopyText (const char* text)
{
    const char* source = text != nullptr ? text : "";
    const size_t length = std::strlen (source);
    char* copy = static_cast<char*> (std::malloc (length + 1));
    if (copy != nullptr)
        std::memcpy (copy, source, length + 1);
    return copy;
}

// Whether the platform offers what a window-system row stands for.
bool WindowSystemOffers (int index)
{
    switch (index) {
    case kWindowFormatChoice:
        return PlatformChooseWindowFormat (&kPlainWindowFormat) != 0;
    case kFramebufferTextures:
    case kFramebufferTargets:
        return PlatformHasFramebuffers ();
    case kMultisampleFormats:
        // Window formats are numbered from 1, so the count itself is a valid number; one format
        // with sample buffers is enough.
        for (int format = 1; format <= PlatformWindowFormatCount (); ++format) {
            PlatformWindowFormat described {};
            if (PlatformDescribeWindowFormat (format, &described) && described.sampleBuffers != 0)
                return true;
        }
        return false;
    default:
        return false;
    }
}

const char* GLText (GLenum name)
{
    return reinterpret_cast<const char*> (glGetString (name));
}

}  // namespace

void InitCapabilities (QuarnCapabilities** capabilities)
{
    QuarnCapabilities* record = static_cast<QuarnCapabilities*> (std::calloc (1, sizeof (QuarnCapabilities)));
    if (record == nullptr)
        std::abort ();
    // calloc has already nulled the string pointers, which the checks rely on to tell that no list
    // has been read yet.
    for (uint8_t& status : record->status)
        status = NOT_FOUND;
    // These two rows start as NOT_REQUIRED, so their absence does not fail
    // CapabilitiesMeetRequirements; a successful check still raises them to FOUND.
    record->status[kFramebufferTextures] = NOT_REQUIRED;
    record->status[kFramebufferTargets] = NOT_REQUIRED;
    // glGetString needs a current context, and copying lets the three texts outlive it.
    record->renderer = CopyText (GLText (GL_RENDERER));
    record->vendor = CopyText (GLText (GL_VENDOR));
    record->version = CopyText (GLText (GL_VERSION));
    *capabilities = record;
}

void FreeCapabilities (QuarnCapabilities** capabilities)
{
    QuarnCapabilities* record = *capabilities;
    if (record == nullptr)
        return;
    // glExtensions is left out because it points at the driver's own string. free accepts null, as
    // when no window-system list was copied.
    for (char* text : {record->renderer, record->vendor, record->version, record->windowSystemExtensions})
        std::free (text);
    std::free (record);
    *capabilities = nullptr;
}

int CheckGLExtension (const char* name, QuarnCapabilities* capabilities)
{
    // Read once and kept for the following checks; DetectCapabilities clears it at the end.
    if (capabilities->glExtensions == nullptr)
        capabilities->glExtensions = GLText (GL_EXTENSIONS);
    // A plain substring search, as the driver's list is read: a prefix of a longer name counts.
    if (capabilities->glExtensions == nullptr || std::strstr (capabilities->glExtensions, name) == nullptr)
        return 0;
    const int index = FindExtension (name, true);
    // The driver lists the name but the table has no row for it: the answer is yes, with no status
    // to record.
    if (index < 0)
        return 1;
    return FetchAndRecord (capabilities, index);
}

int CheckWindowSystemExtension (const char* name, QuarnCapabilities* capabilities)
{
    if (std::strcmp (name, kExtensions[kWindowSystemExtensions].name) == 0) {
        const char* names = PlatformWindowSystemExtensions ();
        if (names == nullptr)
            return 1;
        capabilities->status[kWindowSystemExtensions] = FOUND;
        // A repeated check replaces the earlier copy, which has to be freed first.
        std::free (capabilities->windowSystemExtensions);
        capabilities->windowSystemExtensions = CopyText (names);
        return 1;
    }
    // The other window-system names are refused until the extensions-string row has been found.
    if (capabilities->status[kWindowSystemExtensions] != FOUND || capabilities->windowSystemExtensions == nullptr)
        return 0;
    const int index = FindExtension (name, false);
    if (index < 0)
        return std::strstr (capabilities->windowSystemExtensions, name) != nullptr ? 1 : 0;
    // Names with a row are decided by asking the platform, not by searching the string.
    if (!WindowSystemOffers (index))
        return 0;
    capabilities->status[index] = FOUND;
    return 1;
}

void DetectCapabilities (QuarnRenderBuffer* state)
{
    InitCapabilities (&state->capabilities);
    QuarnCapabilities* capabilities = state->capabilities;
    // kWindowSystemExtensions must come first, since the other four checks return 0 until it is
    // FOUND.
    for (int index : {kWindowSystemExtensions, kWindowFormatChoice, kFramebufferTargets, kFramebufferTextures,
                      kMultisampleFormats})
        CheckWindowSystemExtension (kExtensions[index].name, capabilities);
    for (const char* name :
         {"GL_ARB_multitexture", "GL_ARB_multisample", "GL_ARB_texture_border_clamp", "GL_ARB_transpose_matrix",
          "GL_ARB_texture_compression", "GL_ARB_vertex_program", "GL_ARB_vertex_buffer_object",
          "GL_ARB_texture_cube_map", "GL_ARB_fragment_program", "GL_EXT_bgra", "GL_EXT_blend_func_separate",
          "GL_EXT_texture_filter_anisotropic", "GL_EXT_texture3D", "GL_EXT_texture_edge_clamp",
          "GL_SGIS_generate_mipmap", "GL_NV_fragment_program"})
        CheckGLExtension (name, capabilities);

    // Queried whatever the statuses say; a driver without the name leaves 0.
    GLint value = 0;
    glGetIntegerv (GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &value);
    state->limits.maxAnisotropy = value;
    // A failed query leaves the variable unchanged, so without this reset the anisotropy value
    // could pass for the texture unit count.
    value = 0;
    glGetIntegerv (GL_MAX_TEXTURE_UNITS_ARB, &value);
    state->limits.maxTextureUnits = value;
    // Clears errors raised by the queries above, so that a later glGetError does not report them.
    while (glGetError () != GL_NO_ERROR) {
    }
    // The driver's list belongs to the detection context, which is about to go.
    capabilities->glExtensions = nullptr;
}

bool CapabilitiesMeetRequirements (const QuarnCapabilities* capabilities)
{
    // The bound leaves out the NV fragment program row, making that dialect optional. Every row
    // before it counts, window-system ones included, and NOT_REQUIRED passes.
    for (int i = 0; i < kNV_fragment_program; ++i)
        if (capabilities->status[i] == NOT_FOUND)
            return false;
    return true;
}

const char* ExtensionName (int index)
{
    // An index outside the table gives an empty string, never null.
    return index >= 0 && index < kCapabilityCount ? kExtensions[index].name : "";
}

