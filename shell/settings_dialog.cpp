// The settings dialog: its lists from the platform's answers, the command line's preselection,
// Start's refusal and what it writes, and the modal loop with the dialogs it opens.
#include "shell/settings_dialog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "base/report.h"
#include "core/render_buffer.h"
#include "shell/capabilities.h"
#include "shell/diagnostics_dialog.h"
#include "shell/gamma_dialog.h"
#include "shell/options.h"
#include "shell/settings_file.h"
#include "shell/window.h"

namespace {

// Turns the platform's answers, the last Start's choices and the command line into four text lists
// and three check boxes, then turns the user's picks back into numbers. The item text is itself
// the data format: the fill functions print it, and SavedDialogChoices and StartSettings parse it
// with sscanf, so a changed format must change on both sides. SettingsDialog sets the order:
// OpenSettingsDialog fills the lists and applies choices from weakest to strongest, the loop draws
// from that one QuarnSettingsDialog, and Start writes the render buffer's settings, geometry and
// schedule before the choices are kept.
constexpr int kDialogWaitMs = 50;         // the loop redraws at least this often while nothing happens
constexpr int kComboGroupWidth = 260;     // pixels: the column of group boxes
// Has to match the text FillScreenModeList prints for this mode character by character, because it
// is both searched for and added as an item.
constexpr char kDefaultScreenMode[] = "640x480 32 bpp";
constexpr int kScreenModeBits = 32;       // the only depth the dialog offers

// True means there is no room, the opposite sense of AddDialogItem's result. The warning speaks of
// "the rest", so the loops over formats and modes stop at the first refusal; a loop that went on
// would warn again for each further item.
bool ListFull (QuarnDialogList* list, const char* text)
{
    if (list->count < kMaxDialogItems)
        return false;
    Warning ("the settings dialog offers at most %d items in a list: \"%s\" and the rest are left out",
             kMaxDialogItems, text);
    return true;
}

// Selects the item with exactly this text; false when the list has none.
bool SelectText (QuarnDialogList* list, const char* text)
{
    // Compares whole texts, where FindDialogItem compares only the front. A miss leaves the
    // selection untouched, so a caller can try a choice and fall back on the one already made.
    for (int i = 0; i < list->count; ++i)
        if (std::strcmp (list->items[i], text) == 0) {
            list->selected = i;
            return true;
        }
    return false;
}

// A command-line choice preselected in its list; one the list does not offer is reported.
void Preselect (QuarnDialogList* list, const char* flag, const char* text)
{
    if (!SelectText (list, text))
        Warning ("%s: the settings dialog does not offer \"%s\"; it shows its own choice", flag, text);
}

void DrawList (const char* title, const char* id, QuarnDialogList* list)
{
    PlatformDialogGroupBegin (title, kComboGroupWidth);
    // The texts go over as one flat block with a stride of kDialogItemLength bytes, so items has
    // to stay a plain two-dimensional array.
    PlatformDialogCombo (id, &list->items[0][0], kDialogItemLength, list->count, &list->selected);
    PlatformDialogGroupEnd ();
}

}  // namespace

bool AddDialogItem (QuarnDialogList* list, const char* text)
{
    return InsertDialogItem (list, list->count, text);
}

bool InsertDialogItem (QuarnDialogList* list, int position, const char* text)
{
    if (ListFull (list, text))
        return false;
    // A position outside the list appends. It also keeps the byte count below from going negative:
    // with 3 items and position 5, count - position would be -2, which as a size_t is enormous.
    if (position < 0 || position > list->count)
        position = list->count;
    // Opens a gap by moving the tail up one slot: with 4 items and position 1, three items (96
    // bytes) move from slot 1 to slot 2. The ranges overlap, hence memmove. The selection is not
    // shifted along, so callers set it after their last insert.
    std::memmove (list->items[position + 1], list->items[position],
                  size_t (list->count - position) * kDialogItemLength);
    std::snprintf (list->items[position], kDialogItemLength, "%s", text);
    ++list->count;
    return true;
}

// Visits each item once, starting at start: with 3 items and start 2 it looks at 2, 0, 1. A start
// past the end wraps too, and an empty list never reaches the modulo. A negative start would give
// a negative index, so callers pass 0 or more.
int FindDialogItem (const QuarnDialogList* list, int start, const char* prefix)
{
    const size_t length = std::strlen (prefix);
    for (int k = 0; k < list->count; ++k) {
        const int i = (start + k) % list->count;
        if (std::strncmp (list->items[i], prefix, length) == 0)
            return i;
    }
    return -1;
}

// The pointer leads into the list itself, so inserting in front of that item or refilling the list
// changes the text behind it.
const char* SelectedDialogItem (const QuarnDialogList* list)
{
    return list->selected >= 0 && list->selected < list->count ? list->items[list->selected] : nullptr;
}

void FillShadowMapSizeList (QuarnDialogList* list)
{
    *list = {};
    for (const char* text : {"256 x 256", "512 x 512", "1024 x 1024"})
        AddDialogItem (list, text);
    list->selected = 1;
}

void FillAnisotropyList (QuarnDialogList* list, const QuarnCapabilities* capabilities, int maxAnisotropy)
{
    *list = {};
    AddDialogItem (list, "none");
    // Halves from the maximum down and inserts each value at position 1, right behind "none",
    // which turns the falling sequence into a rising list: 16, 8, 4, 2 become "none", "x2", "x4",
    // "x8", "x16". The value 1 is skipped because "none" stands for it, and 1 / 2 = 0 ends the
    // loop.
    if (capabilities->status[kEXT_texture_filter_anisotropic] == FOUND)
        for (int b = maxAnisotropy; b > 0; b /= 2)
            if (b != 1) {
                char text[kDialogItemLength];
                std::snprintf (text, sizeof text, "x%d", b);
                InsertDialogItem (list, 1, text);
            }
    // The last item is the highest factor, or "none" when nothing was inserted.
    list->selected = list->count - 1;
}

void FillAntialiasingList (QuarnDialogList* list, const QuarnCapabilities* capabilities, int formatCount,
                           QuarnWindowFormatQuery query)
{
    *list = {};
    AddDialogItem (list, "none");
    if (capabilities->status[kARB_multisample] == FOUND && capabilities->status[kMultisampleFormats] == FOUND &&
        query != nullptr) {
        // Format numbers start at 1, so formatCount itself is included.
        for (int format = 1; format <= formatCount; ++format) {
            PlatformWindowFormat described {};
            // A format the platform cannot describe offers nothing.
            if (!query (format, &described) || described.sampleBuffers == 0)
                continue;
            char text[kDialogItemLength];
            std::snprintf (text, sizeof text, "%d samples", described.samples);
            // The prefix search works as an exact one here, since no "%d samples" text is the
            // front of a different one. The second half runs only for a new count, so the loop
            // breaks on a full list and not on a duplicate. Formats with 0, 2, 4, 4 and 8 samples,
            // the first without sample buffers, give "none", "2 samples", "4 samples", "8
            // samples".
            if (FindDialogItem (list, 0, text) < 0 && !AddDialogItem (list, text))
                break;
        }
    }
    list->selected = list->count - 1;
}

void FillScreenModeList (QuarnDialogList* list, QuarnDisplayModeQuery modes)
{
    *list = {};
    list->selected = -1;
    PlatformDisplayMode mode {};
    for (int i = 0; modes (i, &mode); ++i) {
        if (mode.bitsPerPixel != kScreenModeBits)
            continue;
        char text[kDialogItemLength];
        std::snprintf (text, sizeof text, "%dx%d %d bpp", mode.width, mode.height, kScreenModeBits);
        bool listed = false;
        // Modes that differ only in refresh rate print the same text and become one item. The rate
        // is picked later, by HighestDisplayFrequency.
        for (int k = 0; k < list->count && !listed; ++k)
            listed = std::strcmp (list->items[k], text) == 0;
        if (!listed && !AddDialogItem (list, text))
            break;
    }
    // The search starts after the second item and wraps; each text is listed once, so it finds the
    // one 640 x 480 item wherever it is.
    list->selected = FindDialogItem (list, 2, kDefaultScreenMode);
    if (list->selected >= 0)
        return;
    // A display without 640 x 480 (a virtual one lists just its own size) offers the mode nearest
    // to it, the first of equals; a display with no 32-bit mode at all still offers 640 x 480.
    if (list->count == 0) {
        AddDialogItem (list, kDefaultScreenMode);
        list->selected = 0;
        return;
    }
    // -1 means no distance measured yet, so the first item that parses is taken whatever its size.
    int nearest = -1;
    for (int i = 0; i < list->count; ++i) {
        int width = 0, height = 0;
        if (std::sscanf (list->items[i], "%dx%d", &width, &height) != 2)
            continue;
        // The sum of both edges' differences: against 640 x 480, a mode of 800 x 600 is 160 + 120
        // = 280 away and one of 1920 x 1080 is 1280 + 600 = 1880 away, so 800 x 600 wins.
        const int distance = std::abs (width - kDefaultModeWidth) + std::abs (height - kDefaultModeHeight);
        if (nearest < 0 || distance < nearest) {
            nearest = distance;
            list->selected = i;
        }
    }
}

void OpenSettingsDialog (QuarnSettingsDialog* dialog, const QuarnRenderBuffer* state,
                         const QuarnLaunchOptions* options, const QuarnSavedSettings* saved,
                         const QuarnDialogQueries* queries)
{
    const QuarnSettings& settings = state->settings;
    *dialog = {};
    FillShadowMapSizeList (&dialog->shadowMapSize);
    FillAnisotropyList (&dialog->anisotropy, state->capabilities, state->limits.maxAnisotropy);
    FillAntialiasingList (&dialog->antialiasing, state->capabilities, queries->formatCount, queries->windowFormat);
    FillScreenModeList (&dialog->screenMode, queries->displayMode);
    // A software rasterizer draws a few frames a second with multisampling and anisotropic
    // filtering: there both lists start at "none" (the diagnostics window says why).
    if (IsSoftwareRenderer (state->capabilities->renderer)) {
        dialog->antialiasing.selected = 0;
        dialog->anisotropy.selected = 0;
    }
    // The check boxes start as the command line, the last Start and the script say: the script's
    // loop is not lost by a box nobody ticked. Windowed starts unticked (Start plays full screen).
    dialog->windowed = options->fullscreen >= 0 ? (options->fullscreen == 0 ? 1 : 0) : saved->windowed == 1 ? 1 : 0;
    // The whole "or" is the condition of the outer choice. The option can tick the box but not
    // untick it; without it a kept 0 or 1 beats the script's value, which counts only when nothing
    // was kept (-1).
    dialog->noMusic = options->noMusic || (saved->noMusic >= 0 ? saved->noMusic != 0 : settings.noMusic != 0) ? 1 : 0;
    dialog->loop = options->loop || (saved->loop >= 0 ? saved->loop != 0 : state->schedule.loop != 0) ? 1 : 0;

    // The last Start's choices, where the lists still offer them (another driver or display may not).
    char text[kDialogItemLength];
    // A kept choice the list no longer has is passed over silently and the list's own selection
    // stays; only command-line choices go through Preselect, which warns.
    if (saved->width > 0) {
        std::snprintf (text, sizeof text, "%dx%d %d bpp", saved->width, saved->height, kScreenModeBits);
        SelectText (&dialog->screenMode, text);
    }
    // 0 is a real choice here, "none", and only a negative value means nothing was kept. A kept
    // count also replaces the "none" set above for a software renderer.
    if (saved->samples >= 0) {
        std::snprintf (text, sizeof text, saved->samples == 0 ? "none" : "%d samples", saved->samples);
        SelectText (&dialog->antialiasing, text);
    }
    if (saved->anisotropy >= 0) {
        std::snprintf (text, sizeof text, saved->anisotropy == 0 ? "none" : "x%d", saved->anisotropy);
        SelectText (&dialog->anisotropy, text);
    }
    if (saved->shadowMapSize > 0) {
        std::snprintf (text, sizeof text, "%d x %d", saved->shadowMapSize, saved->shadowMapSize);
        SelectText (&dialog->shadowMapSize, text);
    }
    // A software rasterizer draws a desktop-sized frame several times slower than 640 x 480: that is
    // the first mode it starts with, in a window when the display cannot change to it.
    if (IsSoftwareRenderer (state->capabilities->renderer) && saved->width <= 0 && options->width == 0 &&
        !SelectText (&dialog->screenMode, kDefaultScreenMode) && AddDialogItem (&dialog->screenMode, kDefaultScreenMode)) {
        // Reached only when the display did not list the mode and it was just appended, so it is
        // the last item. Had the list offered it, SelectText would have selected it already and
        // ended the condition.
        dialog->screenMode.selected = dialog->screenMode.count - 1;
        // Windowed is ticked only if neither the command line nor the last Start decided it.
        if (options->fullscreen < 0 && saved->windowed < 0)
            dialog->windowed = 1;
    }

    // Width 0 means no mode was asked for, while samples and anisotropy use a negative value for
    // that, because their 0 asks for "none".
    if (options->width != 0) {
        std::snprintf (text, sizeof text, "%dx%d %d bpp", options->width, options->height, kScreenModeBits);
        Preselect (&dialog->screenMode, "--mode", text);
    }
    if (options->samples >= 0) {
        std::snprintf (text, sizeof text, options->samples == 0 ? "none" : "%d samples", options->samples);
        Preselect (&dialog->antialiasing, "--samples", text);
    }
    if (options->anisotropy >= 0) {
        std::snprintf (text, sizeof text, options->anisotropy == 0 ? "none" : "x%d", options->anisotropy);
        Preselect (&dialog->anisotropy, "--anisotropy", text);
    }
    if (options->shadowMapSize > 0) {
        std::snprintf (text, sizeof text, "%d x %d", options->shadowMapSize, options->shadowMapSize);
        Preselect (&dialog->shadowMapSize, "--shadow-map", text);
    }
}

QuarnSavedSettings SavedDialogChoices (const QuarnSettingsDialog* dialog)
{
    // Starts with every field at -1, so a list without a selection stays "not kept" and
    // WriteSettingsFile leaves its line out.
    QuarnSavedSettings saved = NoSavedSettings ();
    const char* text = nullptr;
    int a = 0, b = 0;
    // Reads only the front of the text: "640x480 32 bpp" gives 640 and 480, and the depth is not
    // kept.
    if ((text = SelectedDialogItem (&dialog->screenMode)) != nullptr && std::sscanf (text, "%dx%d", &a, &b) == 2) {
        saved.width = a;
        saved.height = b;
    }
    // "none" does not scan as a number and is kept as 0, so the next opening selects "none" again
    // instead of the list's last item.
    if ((text = SelectedDialogItem (&dialog->antialiasing)) != nullptr)
        saved.samples = std::sscanf (text, "%d samples", &a) == 1 ? a : 0;
    if ((text = SelectedDialogItem (&dialog->anisotropy)) != nullptr)
        saved.anisotropy = std::sscanf (text, "x%d", &a) == 1 ? a : 0;
    if ((text = SelectedDialogItem (&dialog->shadowMapSize)) != nullptr && std::sscanf (text, "%d x", &a) == 1)
        saved.shadowMapSize = a;
    saved.windowed = dialog->windowed != 0 ? 1 : 0;
    saved.noMusic = dialog->noMusic != 0 ? 1 : 0;
    saved.loop = dialog->loop != 0 ? 1 : 0;
    return saved;
}

// Walks the whole enumeration, as the modes may come in any order: rates of 60, 75 and 59 for one
// size give 75.
int32_t HighestDisplayFrequency (QuarnDisplayModeQuery modes, int width, int height, int bitsPerPixel)
{
    int32_t frequency = 0;
    PlatformDisplayMode mode {};
    for (int i = 0; modes (i, &mode); ++i)
        if (mode.width == width && mode.height == height && mode.bitsPerPixel == bitsPerPixel &&
            mode.frequency > frequency)
            frequency = mode.frequency;
    return frequency;
}

bool StartSettings (const QuarnSettingsDialog* dialog, const QuarnCapabilities* capabilities,
                    QuarnSettings* settings, QuarnWindowGeometry* geometry, QuarnSchedule* schedule,
                    QuarnDisplayModeQuery modes)
{
    // Has to come before the first write, so that a refused Start leaves settings, geometry and
    // schedule as they were.
    if (!CapabilitiesMeetRequirements (capabilities))
        return false;
    const char* text = nullptr;
    int a = 0, b = 0, c = 0;
    if ((text = SelectedDialogItem (&dialog->shadowMapSize)) != nullptr && std::sscanf (text, "%d x", &a) == 1)
        settings->shadowMapSize = a;
    if ((text = SelectedDialogItem (&dialog->screenMode)) != nullptr &&
        std::sscanf (text, "%dx%d %d bpp", &a, &b, &c) == 3) {
        geometry->renderWidth = a;
        geometry->renderHeight = b;
        settings->colorBits = c;
    }
    if ((text = SelectedDialogItem (&dialog->anisotropy)) != nullptr && std::sscanf (text, "x%d", &a) == 1)
        settings->anisotropy = a;
    if ((text = SelectedDialogItem (&dialog->antialiasing)) != nullptr && std::sscanf (text, "%d samples", &a) == 1)
        settings->samples = a;
    settings->noMusic = dialog->noMusic != 0 ? 1 : 0;
    settings->fullscreen = dialog->windowed != 0 ? 0 : 1;
    schedule->loop = dialog->loop != 0 ? 1 : 0;
    // Comes after the screen mode is stored, because it looks up the size and depth just written.
    // A size the display does not list, such as the 640 x 480 added for a software renderer, gives
    // 0.
    settings->displayFrequency =
        HighestDisplayFrequency (modes, geometry->renderWidth, geometry->renderHeight, settings->colorBits);
    return true;
}

int SettingsDialog (QuarnShell* shell, QuarnRenderBuffer* state, const QuarnLaunchOptions* options)
{
    int screenWidth = 0, screenHeight = 0;
    PlatformGetScreenSize (&screenWidth, &screenHeight);
    PlatformDialog* window =
        PlatformDialogOpen (kSettingsCaption, (screenWidth - kSettingsDialogWidth) / 2, (screenHeight - 440) / 2,
                            kSettingsDialogWidth, kSettingsDialogHeight);
    if (window == nullptr)
        FatalError ("Error", "Cannot open the settings dialog's window");
    const QuarnDialogQueries queries {PlatformGetDisplayMode, PlatformWindowFormatCount (),
                                      PlatformDescribeWindowFormat};
    // The choices of the last Start come back; without a home folder nothing is kept.
    char settingsPath[kSettingsPathLength];
    const bool keep = SettingsFilePath (settingsPath);
    QuarnSavedSettings saved = NoSavedSettings ();
    if (keep)
        ReadSettingsFile (settingsPath, &saved);
    // Static keeps the four lists, 2048 bytes of text each, off the stack. OpenSettingsDialog
    // clears it first, so nothing carries over from an earlier call.
    static QuarnSettingsDialog dialog;
    OpenSettingsDialog (&dialog, state, options, &saved, &queries);

    PlatformDialog* diagnostics = nullptr;
    QuarnGammaDialog gamma {};
    // -1 keeps the loop going, 1 is Start and 0 is Exit. Setting it does not leave the pass, so
    // PlatformDialogEnd still follows PlatformDialogBegin.
    int result = -1;
    int framesDrawn = 0;
    while (result < 0) {
        PlatformDialogWait (kDialogWaitMs);
        // The window is passed as disabled while a child is open. The Gamma and Diagnostics
        // buttons rely on that: they open a child without checking for one already there.
        const bool enabled = diagnostics == nullptr && gamma.window == nullptr;
        // Escape is the dialog's Exit button, as is its close box.
        if (PlatformDialogBegin (window, enabled) != kDialogKeyNone)
            result = 0;
        DrawList ("Screen Mode", "##screenMode", &dialog.screenMode);
        DrawList ("Antialiasing", "##antialiasing", &dialog.antialiasing);
        DrawList ("Anisotropy", "##anisotropy", &dialog.anisotropy);
        DrawList ("Depth Shadow Map Size", "##shadowMapSize", &dialog.shadowMapSize);
        PlatformDialogGroupBegin ("", kComboGroupWidth);
        PlatformDialogCheckbox ("Windowed", &dialog.windowed);
        PlatformDialogCheckbox ("No Music", &dialog.noMusic);
        PlatformDialogCheckbox ("Loop", &dialog.loop);
        PlatformDialogGroupEnd ();
        PlatformDialogButtonRow (4);
        if (PlatformDialogButton ("Start", true)) {
            if (StartSettings (&dialog, state->capabilities, &state->settings, &state->geometry, &state->schedule,
                               PlatformGetDisplayMode)) {
                result = 1;
                // Only an accepted Start is kept. A failed write does not hold up the run:
                // WriteSettingsFile warns, and its result is not used here.
                if (keep) {
                    const QuarnSavedSettings chosen = SavedDialogChoices (&dialog);
                    WriteSettingsFile (settingsPath, &chosen);
                }
            } else {
                // The result stays -1, so the dialog goes on with the message, which is drawn
                // further down in this same pass.
                dialog.refused = true;
                std::fprintf (stderr, "Error: %s\n", kRequirementsMessage);
                std::fprintf (stderr, "the OpenGL driver lacks extensions the demo needs: the Diagnostics window "
                                      "shows them as NOT_FOUND\n");
            }
        }
        if (PlatformDialogButton ("Gamma", false))
            OpenGammaDialog (&gamma, shell);
        if (PlatformDialogButton ("Diagnostics", false))
            diagnostics = OpenDiagnosticsDialog (state->capabilities);
        if (PlatformDialogButton ("Exit", false))
            result = 0;
        PlatformDialogMessage ("Error", kRequirementsMessage, &dialog.refused);
        PlatformDialogEnd (window);
        // What a script driving the dialog waits for (--verbose): its second frame, drawn whole.
        if (shell->verbose && ++framesDrawn == 2) {
            // Flushed at once, since output to a pipe is buffered and the waiting script would not
            // see the line yet.
            std::printf ("dialog shown\n");
            std::fflush (stdout);
        }

        // False means the child is finished. Dropping the pointer enables the main window on the
        // next pass and keeps the cleanup after the loop from closing the child a second time.
        if (diagnostics != nullptr && !DiagnosticsDialogPass (diagnostics, state->capabilities))
            diagnostics = nullptr;
        if (gamma.window != nullptr && !GammaDialogPass (&gamma, shell))
            gamma.window = nullptr;
    }
    // A quit request ends the open children with their owner: the gamma as the dialog opened.
    if (diagnostics != nullptr)
        PlatformDialogClose (diagnostics);
    if (gamma.window != nullptr) {
        CancelGammaDialog (&gamma, shell->gamma, shell->gammaRamp);
        // The ramp is put back through the gamma dialog's own window, so this has to happen before
        // that window closes, and only if a ramp was saved.
        if (shell->savedRampValid)
            PlatformSetGammaRamp (PlatformDialogWindow (gamma.window), shell->savedRamp);
        PlatformDialogClose (gamma.window);
    }
    PlatformDialogClose (window);
    return result;
}
