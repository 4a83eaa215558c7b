// The settings dialog: what its lists offer, what Start writes into the settings, its modal loop.
#pragma once

#include <cstdint>

#include "platform/platform.h"

struct QuarnCapabilities;
struct QuarnLaunchOptions;
struct QuarnRenderBuffer;
struct QuarnSavedSettings;
struct QuarnSettings;
struct QuarnSchedule;
struct QuarnWindowGeometry;
struct QuarnShell;

constexpr int kMaxDialogItems = 64;       // items of one drop-down list
constexpr int kDialogItemLength = 32;     // bytes of one item's text, with its terminating zero
constexpr int kSettingsDialogWidth = 410; // pixels
constexpr int kSettingsDialogHeight = 320;
constexpr char kSettingsCaption[] = "Quarn";

constexpr char kRequirementsMessage[] =
    "Sorry but your graphics does not meet the requirements!\n\tCheck \"Diagnostics\" panel for explanation.";

// A drop-down list: its texts in the order added (unsorted) and the selection.
struct QuarnDialogList {
    char items[kMaxDialogItems][kDialogItemLength];
    int32_t count;
    int32_t selected;                     // index into items, -1 = none
};

// The settings dialog's controls.
struct QuarnSettingsDialog {
    QuarnDialogList screenMode;           // "%dx%d %d bpp"
    QuarnDialogList antialiasing;         // "none", "%d samples"
    QuarnDialogList anisotropy;           // "none", "x%d"
    QuarnDialogList shadowMapSize;        // "256 x 256", "512 x 512", "1024 x 1024"
    int32_t windowed;                     // check boxes: 1 = ticked
    int32_t noMusic;
    int32_t loop;
    bool refused;                         // the requirement message is showing
};

// The display-mode enumeration the lists are built from (PlatformGetDisplayMode in the player).
using QuarnDisplayModeQuery = bool (*) (int index, PlatformDisplayMode* mode);

// A window format of the platform's table (PlatformDescribeWindowFormat in the player); false for
// one it cannot describe.
using QuarnWindowFormatQuery = bool (*) (int format, PlatformWindowFormat* described);

// What the dialog asks of the platform as it opens; tests give their own answers.
struct QuarnDialogQueries {
    QuarnDisplayModeQuery displayMode;
    int32_t formatCount;                  // window formats 1 … formatCount
    QuarnWindowFormatQuery windowFormat;  // null: no multisampled formats to list
};

// Appends a text; false, with a warning, when the list is full. At most kDialogItemLength - 1
// bytes are kept (every text the dialog makes is shorter).
bool AddDialogItem (QuarnDialogList* list, const char* text);
// Inserts a text at a position (0 … count); false, with a warning, when the list is full.
bool InsertDialogItem (QuarnDialogList* list, int position, const char* text);
// The index of the first item at or after start, wrapping to the front, whose text begins with
// prefix; -1 when none does.
int FindDialogItem (const QuarnDialogList* list, int start, const char* prefix);
// The selected text, or null when nothing is selected.
const char* SelectedDialogItem (const QuarnDialogList* list);

// "256 x 256", "512 x 512", "1024 x 1024" with "512 x 512" selected.
void FillShadowMapSizeList (QuarnDialogList* list);
// "none", then with GL_EXT_texture_filter_anisotropic found every power-of-two fraction of
// maxAnisotropy above 1, smallest first ("x2" … "x16" for 16); the last item selected.
void FillAnisotropyList (QuarnDialogList* list, const QuarnCapabilities* capabilities, int maxAnisotropy);
// "none", then with GL multisampling and multisampled window formats found "%d samples" for every
// multisampled window format (formats 1 … formatCount, asked through query), each count once; the
// last selected.
void FillAntialiasingList (QuarnDialogList* list, const QuarnCapabilities* capabilities, int formatCount,
                           QuarnWindowFormatQuery query);
// Every 32-bit display mode as "%dx%d %d bpp", each text once, in the display's order;
// "640x480 32 bpp" selected, or, when the display has no such mode, the listed mode nearest to it.
// A display with no 32-bit mode gets the one item "640x480 32 bpp": something is always selected.
void FillScreenModeList (QuarnDialogList* list, QuarnDisplayModeQuery modes);

// The controls as the dialog opens: the four lists (on a software renderer antialiasing and
// anisotropy at "none") and the check boxes (Windowed unticked); then the choices of the last Start
// that the lists still offer (saved); then the command line's choices (a choice the lists do not
// offer is reported and left at the dialog's own). On a software renderer with no mode kept or
// asked for, 640 x 480 is preselected: a display without that mode gets it added, with Windowed
// ticked, since full screen could only show the display's own size.
void OpenSettingsDialog (QuarnSettingsDialog* dialog, const QuarnRenderBuffer* state,
                         const QuarnLaunchOptions* options, const QuarnSavedSettings* saved,
                         const QuarnDialogQueries* queries);

// The dialog's choices as the settings file keeps them: a list with nothing selected is not kept.
QuarnSavedSettings SavedDialogChoices (const QuarnSettingsDialog* dialog);

// The Start button: false when a required extension is missing (nothing is written); otherwise
// the chosen lists, the check boxes and the display frequency of the chosen mode go into the
// settings. A list showing "none" or nothing leaves its setting as it was.
bool StartSettings (const QuarnSettingsDialog* dialog, const QuarnCapabilities* capabilities,
                    QuarnSettings* settings, QuarnWindowGeometry* geometry, QuarnSchedule* schedule,
                    QuarnDisplayModeQuery modes);

// The highest refresh rate among the display modes of exactly that size and depth; 0 when none.
int32_t HighestDisplayFrequency (QuarnDisplayModeQuery modes, int width, int height, int bitsPerPixel);

// Runs the dialog modally on its own window, with the diagnostics and gamma dialogs it opens:
// 1 when the user chose Start (the settings are written, and the choices kept in the settings
// file for the next start), 0 for Exit.
int SettingsDialog (QuarnShell* shell, QuarnRenderBuffer* state, const QuarnLaunchOptions* options);
