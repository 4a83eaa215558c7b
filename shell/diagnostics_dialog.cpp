// The diagnostics window: its rows, how a status is written, and the window's passes.
#include "shell/diagnostics_dialog.h"

#include <cstdio>

#include "base/report.h"
#include "shell/capabilities.h"

// The window shows the rows in this order. Each pairs a label with an index into the capabilities'
// status array, so rows can be moved freely, but kDiagnosticsRowCount must follow the number of
// entries: a row left without an initialiser would have a null label.
const QuarnDiagnosticsRow kDiagnosticsRows[kDiagnosticsRowCount] = {
    {"ARB_multitexture", kARB_multitexture},
    {"ARB_multisample", kARB_multisample},
    {"ARB_texture_border_clamp", kARB_texture_border_clamp},
    {"ARB_texture_compression", kARB_texture_compression},
    {"ARB_transpose_matrix", kARB_transpose_matrix},
    {"ARB_vertex_program", kARB_vertex_program},
    {"ARB_fragment_program", kARB_fragment_program},
    {"ARB_vertex_buffer_object", kARB_vertex_buffer_object},
    {"ARB_texture_cube_map", kARB_texture_cube_map},
    {"EXT_bgra", kEXT_bgra},
    {"EXT_blend_func_separate", kEXT_blend_func_separate},
    {"EXT_texture_filter_anisotropic", kEXT_texture_filter_anisotropic},
    {"EXT_texture3D", kEXT_texture3D},
    {"EXT_texture_edge_clamp", kEXT_texture_edge_clamp},
    {"SGIS_generate_mipmap", kSGIS_generate_mipmap},
    {"WGL_ARB_extensions_string", kWindowSystemExtensions},
    {"WGL_ARB_pixel_format", kWindowFormatChoice},
    {"WGL_ARB_render_texture", kFramebufferTextures},
    {"WGL_ARB_pbuffer", kFramebufferTargets},
    {"WGL_ARB_multisample", kMultisampleFormats},
};

namespace {

// A driver text that is null becomes an empty string, so the dialog is always given a valid
// pointer.
const char* TextOrEmpty (const char* text)
{
    return text != nullptr ? text : "";
}

}  // namespace

QuarnStatusLook StatusLook (uint8_t status)
{
    if (status == FOUND)
        return {"FOUND", 0x009B37};
    if (status == NOT_REQUIRED)
        return {"NOT_REQUIRED", 0x0037A0};
    return {"NOT_FOUND", 0xC80000};
}

bool RendererNote (const QuarnCapabilities* capabilities, char* text, size_t size)
{
    // Cleared before the test, so text is a valid empty string on false too; size must therefore
    // be at least 1.
    text[0] = 0;
    if (!IsSoftwareRenderer (capabilities->renderer))
        return false;
    std::snprintf (text, size, "Software renderer: antialiasing, anisotropy start at \"none\" for speed");
    return true;
}

PlatformDialog* OpenDiagnosticsDialog (const QuarnCapabilities* capabilities)
{
    int screenWidth = 0, screenHeight = 0;
    PlatformGetScreenSize (&screenWidth, &screenHeight);
    char note[256];
    // Only the answer matters here, the note's text is dropped. DiagnosticsDialogPass asks the
    // same function, so the height and the content agree: 510 pixels without the note, 528 with
    // it.
    const int height = kDiagnosticsDialogHeight + (RendererNote (capabilities, note, sizeof note) ? kDiagnosticsNoteHeight : 0);
    // Centred across the screen: 1920 pixels wide gives x = (1920 - 534) / 2 = 693. The y position
    // does not depend on height, so the note leaves it unchanged.
    PlatformDialog* window = PlatformDialogOpen (kDiagnosticsCaption, (screenWidth - kDiagnosticsDialogWidth) / 2,
                                                 (screenHeight - 500) / 2, kDiagnosticsDialogWidth, height);
    if (window == nullptr)
        Warning ("the diagnostics window cannot open");
    return window;
}

// The whole content is declared anew on every pass, between PlatformDialogBegin and
// PlatformDialogEnd, and each group is ended before the next begins.
bool DiagnosticsDialogPass (PlatformDialog* window, const QuarnCapabilities* capabilities)
{
    const PlatformDialogKey key = PlatformDialogBegin (window, true);
    PlatformDialogGroupBegin ("Renderer", 0);
    PlatformDialogText (TextOrEmpty (capabilities->renderer));
    char note[256];
    if (RendererNote (capabilities, note, sizeof note))
        PlatformDialogText (note);
    PlatformDialogGroupEnd ();
    PlatformDialogGroupBegin ("Vendor", 0);
    PlatformDialogText (TextOrEmpty (capabilities->vendor));
    PlatformDialogGroupEnd ();
    PlatformDialogGroupBegin ("GL Version", 0);
    PlatformDialogText (TextOrEmpty (capabilities->version));
    PlatformDialogGroupEnd ();
    PlatformDialogGroupBegin ("Extension Manager", 0);
    for (const QuarnDiagnosticsRow& row : kDiagnosticsRows) {
        // Looked up by the row's index, not its position in the table.
        const QuarnStatusLook look = StatusLook (capabilities->status[row.index]);
        PlatformDialogRow (row.label, look.text, look.rgb);
    }
    PlatformDialogGroupEnd ();
    PlatformDialogButtonRow (1);
    const bool close = PlatformDialogButton ("Close", true);
    PlatformDialogEnd (window);
    // The key came from PlatformDialogBegin, but it is acted on only here, once the pass has
    // ended. Any key other than kDialogKeyNone closes the window, as the button does; after false
    // the caller must not use the pointer again.
    if (!close && key == kDialogKeyNone)
        return true;
    PlatformDialogClose (window);
    return false;
}
