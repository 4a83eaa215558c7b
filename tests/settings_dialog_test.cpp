// The dialogs' logic without a display: the lists from given platform answers, the command line's
// preselection, what Start writes or refuses, the diagnostics rows and the gamma bars and curves.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/report.h"
#include "core/render_buffer.h"
#include "shell/capabilities.h"
#include "shell/diagnostics_dialog.h"
#include "shell/gamma.h"
#include "shell/gamma_dialog.h"
#include "shell/options.h"
#include "shell/settings_dialog.h"
#include "shell/settings_file.h"
#include "tests/launch_arguments.h"

namespace {

// Runs the dialogs' logic on made-up platform answers and checks the lists, the selections and the
// values written. TestDisplayMode and TestWindowFormat answer from the vectors displayModes and
// windowFormats, which the tests share, so a test has to set them before a call that asks for
// them. The settings dialog is followed from filling its lists, through opening it with saved
// choices and a command line, to StartSettings, which writes the choices or refuses. The
// diagnostics rows and the gamma bars need no such answers and are checked by themselves.
const QuarnSavedSettings kNothingSaved = NoSavedSettings ();

// Copies the first count items into strings, so that a list is compared as a whole, in both its
// order and its length.
std::vector<std::string> Items (const QuarnDialogList& list)
{
    return std::vector<std::string> (list.items, list.items + list.count);
}

// The starting point for the tests that take single extensions away. One status stays NOT_FOUND,
// and a start has to succeed all the same. The renderer text is left null.
QuarnCapabilities AllFound ()
{
    QuarnCapabilities capabilities {};
    for (uint8_t& status : capabilities.status)
        status = FOUND;
    capabilities.status[kNV_fragment_program] = NOT_FOUND;
    return capabilities;
}

// The display modes a test display offers.
std::vector<PlatformDisplayMode> displayModes;

// Modes count from 0, and false past the last one is how a caller learns where the display's list
// ends.
bool TestDisplayMode (int index, PlatformDisplayMode* mode)
{
    if (index < 0 || size_t (index) >= displayModes.size ())
        return false;
    *mode = displayModes[size_t (index)];
    return true;
}

// The window formats a test platform offers: {sample buffers, samples}, and formats it cannot
// describe.
struct TestFormat {
    int sampleBuffers;
    int samples;
    bool describable;
};
std::vector<TestFormat> windowFormats;

// Formats count from 1, unlike the display modes: format 1 is windowFormats[0]. False may also
// come from the middle of the range, for a format that can't be described, so a caller has to go
// on to the next number and not stop there.
bool TestWindowFormat (int format, PlatformWindowFormat* described)
{
    if (format < 1 || size_t (format) > windowFormats.size () || !windowFormats[size_t (format - 1)].describable)
        return false;
    *described = {1, 32, 8, 24, 8, windowFormats[size_t (format - 1)].sampleBuffers,
                  windowFormats[size_t (format - 1)].samples};
    return true;
}

TEST (SettingsDialog, AnisotropyListFromTheDriversMaximum)
{
    struct Case {
        bool extension;
        int maxAnisotropy;
        std::vector<std::string> items;
    };
    // The values are the maximum halved again and again while they stay above 1, shown from the
    // smallest up: 12 gives 12, 6 and 3, and 16 gives 16, 8, 4 and 2. A maximum of 1 or 0 leaves
    // just "none", and so does a missing extension, whatever maximum comes with it.
    const Case cases[] = {
        {true, 16, {"none", "x2", "x4", "x8", "x16"}},
        {true, 12, {"none", "x3", "x6", "x12"}},
        {true, 2, {"none", "x2"}},
        {true, 1, {"none"}},
        {true, 0, {"none"}},
        {false, 16, {"none"}},
    };
    for (const Case& c : cases) {
        QuarnCapabilities capabilities = AllFound ();
        if (!c.extension)
            capabilities.status[kEXT_texture_filter_anisotropic] = NOT_FOUND;
        QuarnDialogList list;
        FillAnisotropyList (&list, &capabilities, c.maxAnisotropy);
        EXPECT_EQ (Items (list), c.items) << c.maxAnisotropy;
        // The last item is the driver's maximum, so the dialog starts at the highest filtering, or
        // at "none" where that is the whole list.
        EXPECT_EQ (list.selected, list.count - 1) << c.maxAnisotropy;
    }
}

TEST (SettingsDialog, AntialiasingListFromTheWindowFormats)
{
    // The items follow the order of the formats and not their size: 4, 2, then 8 samples. The
    // fourth format repeats 4, the fifth has samples but no sample buffer, and the sixth can't be
    // described.
    windowFormats = {{0, 0, true}, {1, 4, true}, {1, 2, true}, {1, 4, true}, {0, 8, true},
                    {1, 16, false}, {1, 8, true}};
    struct Case {
        int statusIndex;                  // an extension taken away, -1 none
        std::vector<std::string> items;
    };
    const Case cases[] = {
        // Two formats with 4 samples add the text once; a format without sample buffers or that the
        // platform cannot describe adds nothing.
        {-1, {"none", "4 samples", "2 samples", "8 samples"}},
        {kARB_multisample, {"none"}},
        {kMultisampleFormats, {"none"}},
    };
    for (const Case& c : cases) {
        // Taken anew for each case, so that an extension removed in one case is back for the next.
        QuarnCapabilities capabilities = AllFound ();
        if (c.statusIndex >= 0)
            capabilities.status[c.statusIndex] = NOT_FOUND;
        QuarnDialogList list;
        FillAntialiasingList (&list, &capabilities, int (windowFormats.size ()), TestWindowFormat);
        EXPECT_EQ (Items (list), c.items) << c.statusIndex;
        // The last item is selected because of its place in the list. With all extensions found
        // that is "8 samples", the last format that added anything.
        EXPECT_EQ (list.selected, list.count - 1) << c.statusIndex;
    }
}

TEST (SettingsDialog, ScreenModeListFromTheDisplayModes)
{
    struct Case {
        std::vector<PlatformDisplayMode> modes;
        std::vector<std::string> items;
        int selected;
    };
    // The nearest mode fits the distance in width plus that in height: from 640 x 480, 800 x 600
    // is 160 + 120 = 280 away and 320 x 240 is 320 + 240 = 560, so index 2 wins. 720 x 480 and 560
    // x 480 are both 80 away, and the first of them is taken.
    const Case cases[] = {
        // 32-bit modes only, each size once whatever its refresh rates, in the display's order.
        {{{1024, 768, 32, 75}, {1024, 768, 32, 60}, {800, 600, 16, 60}, {800, 600, 32, 60}, {640, 480, 32, 60}},
         {"1024x768 32 bpp", "800x600 32 bpp", "640x480 32 bpp"},
         2},
        // The search starts after the second item and wraps to the front.
        {{{640, 480, 32, 60}, {800, 600, 32, 60}, {1024, 768, 32, 60}},
         {"640x480 32 bpp", "800x600 32 bpp", "1024x768 32 bpp"},
         0},
        {{{640, 480, 32, 60}}, {"640x480 32 bpp"}, 0},
        // No 640 x 480 32-bit mode: the nearest listed mode, the first of equals; never nothing.
        {{{1280, 1024, 32, 60}, {640, 480, 16, 60}}, {"1280x1024 32 bpp"}, 0},
        {{{1024, 768, 32, 0}}, {"1024x768 32 bpp"}, 0},
        {{{1600, 1200, 32, 60}, {320, 240, 32, 60}, {800, 600, 32, 60}, {1024, 768, 32, 60}},
         {"1600x1200 32 bpp", "320x240 32 bpp", "800x600 32 bpp", "1024x768 32 bpp"},
         2},
        {{{720, 480, 32, 60}, {560, 480, 32, 60}}, {"720x480 32 bpp", "560x480 32 bpp"}, 0},
        // No 32-bit mode at all: 640 x 480 is offered.
        {{{800, 600, 16, 60}}, {"640x480 32 bpp"}, 0},
        {{}, {"640x480 32 bpp"}, 0},
    };
    for (const Case& c : cases) {
        displayModes = c.modes;
        QuarnDialogList list;
        FillScreenModeList (&list, TestDisplayMode);
        EXPECT_EQ (Items (list), c.items);
        EXPECT_EQ (list.selected, c.selected);
    }
}

TEST (SettingsDialog, AListStopsAtItsCapacityWithAWarning)
{
    displayModes.clear ();
    // Ten modes more than a list can hold, each with a width of its own, so that none is dropped
    // as a repeat.
    for (int i = 0; i < kMaxDialogItems + 10; ++i)
        displayModes.push_back ({640 + i, 480, 32, 60});
    QuarnDialogList list;
    const int warnings = WarningCount ();
    // Capturing has to begin before the list is filled, since the warning is written while that
    // happens.
    testing::internal::CaptureStderr ();
    FillScreenModeList (&list, TestDisplayMode);
    const std::string err = testing::internal::GetCapturedStderr ();
    EXPECT_EQ (list.count, kMaxDialogItems);
    // Ten modes don't fit, yet there is one warning for the list and not one for each mode.
    EXPECT_EQ (WarningCount (), warnings + 1);
    EXPECT_NE (err.find ("at most 64 items"), std::string::npos) << err;
    // The widths start at 640, so the item at index 63 is 640 + 63 = 703: the first modes are kept
    // and the later ones dropped.
    EXPECT_STREQ (list.items[kMaxDialogItems - 1], "703x480 32 bpp");
    EXPECT_EQ (list.selected, 0);
}

TEST (SettingsDialog, CommandLinePreselectsTheDialog)
{
    displayModes = {{1024, 768, 32, 60}, {800, 600, 32, 60}, {640, 480, 32, 60}};
    windowFormats = {{0, 0, true}, {1, 2, true}, {1, 4, true}};
    static QuarnRenderBuffer state {};
    InitSettings (&state.settings, &state.geometry, &state.schedule);
    QuarnCapabilities capabilities = AllFound ();
    state.capabilities = &capabilities;
    // With this maximum the list is none, x2, x4 and x8, and the formats above give none, 2 and 4
    // samples. The last item of each is the dialog's own choice in the cases below.
    state.limits.maxAnisotropy = 8;
    // The number of formats is copied here, so windowFormats has to be filled before this line.
    const QuarnDialogQueries queries {TestDisplayMode, int32_t (windowFormats.size ()), TestWindowFormat};
    struct Case {
        std::vector<std::string> arguments;
        int scriptLoop;
        const char* mode;
        const char* samples;
        const char* anisotropy;
        const char* shadowMapSize;
        int windowed, noMusic, loop;
        int warnings;
    };
    // An anisotropy of 0 on the command line stands for the item "none". In the last case the
    // mode, the samples and the anisotropy each miss their list, which makes the 3 warnings.
    const Case cases[] = {
        // Windowed starts unticked: Start plays full screen.
        {{}, 0, "640x480 32 bpp", "4 samples", "x8", "512 x 512", 0, 0, 0, 0},
        {{"--windowed"}, 0, "640x480 32 bpp", "4 samples", "x8", "512 x 512", 1, 0, 0, 0},
        // The script's loop ticks the box.
        {{}, 1, "640x480 32 bpp", "4 samples", "x8", "512 x 512", 0, 0, 1, 0},
        {{"--fullscreen", "--mode", "800x600", "--samples", "2", "--anisotropy", "0", "--shadow-map", "1024",
          "--no-music", "--loop"},
         0, "800x600 32 bpp", "2 samples", "none", "1024 x 1024", 0, 1, 1, 0},
        // Choices the lists do not offer keep the dialog's own, with a warning each.
        {{"--mode", "320x200", "--samples", "8", "--anisotropy", "16"}, 0, "640x480 32 bpp", "4 samples", "x8",
         "512 x 512", 0, 0, 0, 3},
    };
    for (const Case& c : cases) {
        ParsedLaunch parsed = ParseArguments (c.arguments);
        QuarnLaunchOptions& options = parsed.options;
        char (&error)[sizeof parsed.error] = parsed.error;
        const std::string& joined = parsed.line;
        ASSERT_TRUE (parsed.ok) << error;
        // The state lives on from case to case, so the script's loop is set again before each
        // dialog is opened.
        state.schedule.loop = c.scriptLoop;
        QuarnSettingsDialog dialog;
        const int warnings = WarningCount ();
        // The expected warnings are counted and not read; capturing them keeps them out of the
        // test's own output.
        testing::internal::CaptureStderr ();
        OpenSettingsDialog (&dialog, &state, &options, &kNothingSaved, &queries);
        testing::internal::GetCapturedStderr ();
        // WarningCount runs on through the whole program, so the difference is what belongs to
        // this case.
        EXPECT_EQ (WarningCount () - warnings, c.warnings) << joined;
        EXPECT_STREQ (SelectedDialogItem (&dialog.screenMode), c.mode) << joined;
        EXPECT_STREQ (SelectedDialogItem (&dialog.antialiasing), c.samples) << joined;
        EXPECT_STREQ (SelectedDialogItem (&dialog.anisotropy), c.anisotropy) << joined;
        EXPECT_STREQ (SelectedDialogItem (&dialog.shadowMapSize), c.shadowMapSize) << joined;
        EXPECT_EQ (dialog.windowed, c.windowed) << joined;
        EXPECT_EQ (dialog.noMusic, c.noMusic) << joined;
        EXPECT_EQ (dialog.loop, c.loop) << joined;
    }
}

TEST (SettingsDialog, SoftwareRendererStartsWithoutAntialiasingAndAnisotropy)
{
    displayModes = {{640, 480, 32, 60}};
    windowFormats = {{0, 0, true}, {1, 2, true}, {1, 4, true}};
    static QuarnRenderBuffer state {};
    InitSettings (&state.settings, &state.geometry, &state.schedule);
    // The formats go up to 4 samples and this maximum to x16. Those are the values a hardware
    // renderer starts with below, so a "none" comes from the renderer's text and not from an empty
    // list.
    state.limits.maxAnisotropy = 16;
    const QuarnDialogQueries queries {TestDisplayMode, int32_t (windowFormats.size ()), TestWindowFormat};
    struct Case {
        const char* renderer;
        std::vector<std::string> arguments;
        const char* samples;
        const char* anisotropy;
        bool note;
    };
    // The texts are renderer names as drivers report them. LLVM occurs in the names of a software
    // and of a hardware renderer, so that word alone can't decide between them. A null text counts
    // as hardware.
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", {}, "none", "none", true},
        {"softpipe", {}, "none", "none", true},
        {"Mesa X11 SWRAST", {}, "none", "none", true},
        // The command line still chooses more.
        {"llvmpipe (LLVM 15.0.6, 256 bits)", {"--samples", "2", "--anisotropy", "4"}, "2 samples", "x4", true},
        // Hardware drivers keep the highest of each, even one built with LLVM.
        {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", {}, "4 samples", "x16", false},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", {}, "4 samples", "x16", false},
        {nullptr, {}, "4 samples", "x16", false},
    };
    for (const Case& c : cases) {
        QuarnCapabilities capabilities = AllFound ();
        // The field is a plain char pointer while the cases hold literals, which must not be
        // written to, so whatever uses this record may only read the text.
        capabilities.renderer = const_cast<char*> (c.renderer);
        // Points to a local of this round, so it has to be set again in each round before the
        // dialog is opened.
        state.capabilities = &capabilities;
        ParsedLaunch parsed = ParseArguments (c.arguments);
        const QuarnLaunchOptions& options = parsed.options;
        ASSERT_TRUE (parsed.ok) << parsed.error;
        QuarnSettingsDialog dialog;
        OpenSettingsDialog (&dialog, &state, &options, &kNothingSaved, &queries);
        const char* what = c.renderer != nullptr ? c.renderer : "no renderer text";
        EXPECT_STREQ (SelectedDialogItem (&dialog.antialiasing), c.samples) << what;
        EXPECT_STREQ (SelectedDialogItem (&dialog.anisotropy), c.anisotropy) << what;
        char note[256];
        EXPECT_EQ (RendererNote (&capabilities, note, sizeof note), c.note) << what;
        // The buffer is read even when RendererNote returns false, so it has to hold a terminated
        // string in that case too.
        EXPECT_EQ (std::string (note).find ("Software renderer") != std::string::npos, c.note) << what << note;
    }
}

// The choices of the last Start preselect the dialog where its lists still offer them; the command
// line wins over them, and a kept choice the lists no longer offer gives way silently.
TEST (SettingsDialog, KeptChoicesPreselectTheDialogAndTheCommandLineWins)
{
    displayModes = {{1024, 768, 32, 60}, {800, 600, 32, 60}, {640, 480, 32, 60}};
    windowFormats = {{0, 0, true}, {1, 2, true}, {1, 4, true}};
    static QuarnRenderBuffer state {};
    InitSettings (&state.settings, &state.geometry, &state.schedule);
    QuarnCapabilities capabilities = AllFound ();
    state.capabilities = &capabilities;
    state.limits.maxAnisotropy = 8;
    const QuarnDialogQueries queries {TestDisplayMode, int32_t (windowFormats.size ()), TestWindowFormat};
    // {width, height, samples, anisotropy, shadow map, windowed, no music, loop}
    const QuarnSavedSettings kept {800, 600, 2, 0, 1024, 1, 1, 0};
    struct Case {
        const char* what;
        QuarnSavedSettings saved;
        std::vector<std::string> arguments;
        int scriptLoop;
        const char* mode;
        const char* samples;
        const char* anisotropy;
        const char* shadowMapSize;
        int windowed, noMusic, loop;
    };
    // Each choice is settled by itself. In the command line case Windowed is overruled by
    // --fullscreen, while the kept No music stays ticked because no argument speaks of it. In the
    // case that is not offered, mode, samples and anisotropy fall back to the dialog's own, while
    // the kept Loop still counts.
    const Case cases[] = {
        {"kept", kept, {}, 0, "800x600 32 bpp", "2 samples", "none", "1024 x 1024", 1, 1, 0},
        // An unticked Loop kept wins over the script's loop; --loop over both.
        {"kept over the script", kept, {}, 1, "800x600 32 bpp", "2 samples", "none", "1024 x 1024", 1, 1, 0},
        {"command line", kept,
         {"--fullscreen", "--mode", "1024x768", "--samples", "4", "--anisotropy", "8", "--shadow-map", "256", "--loop"},
         0, "1024x768 32 bpp", "4 samples", "x8", "256 x 256", 0, 1, 1},
        {"not offered", {1280, 1024, 8, 16, 512, 0, 0, 1}, {}, 0, "640x480 32 bpp", "4 samples", "x8", "512 x 512",
         0, 0, 1},
        {"nothing kept", kNothingSaved, {}, 0, "640x480 32 bpp", "4 samples", "x8", "512 x 512", 0, 0, 0},
    };
    for (const Case& c : cases) {
        ParsedLaunch parsed = ParseArguments (c.arguments);
        ASSERT_TRUE (parsed.ok) << parsed.error;
        state.schedule.loop = c.scriptLoop;
        QuarnSettingsDialog dialog;
        // No output is captured here, since no case may warn: even the kept choices that the lists
        // don't offer have to give way without a word.
        const int warnings = WarningCount ();
        OpenSettingsDialog (&dialog, &state, &parsed.options, &c.saved, &queries);
        EXPECT_EQ (WarningCount (), warnings) << c.what;
        EXPECT_STREQ (SelectedDialogItem (&dialog.screenMode), c.mode) << c.what;
        EXPECT_STREQ (SelectedDialogItem (&dialog.antialiasing), c.samples) << c.what;
        EXPECT_STREQ (SelectedDialogItem (&dialog.anisotropy), c.anisotropy) << c.what;
        EXPECT_STREQ (SelectedDialogItem (&dialog.shadowMapSize), c.shadowMapSize) << c.what;
        EXPECT_EQ (dialog.windowed, c.windowed) << c.what;
        EXPECT_EQ (dialog.noMusic, c.noMusic) << c.what;
        EXPECT_EQ (dialog.loop, c.loop) << c.what;
        // What Start keeps is what the dialog shows.
        const QuarnSavedSettings chosen = SavedDialogChoices (&dialog);
        char shown[kDialogItemLength];
        // Turns the chosen numbers back into an item's text, so a mode is compared in the same
        // form as the list shows it.
        std::snprintf (shown, sizeof shown, "%dx%d 32 bpp", chosen.width, chosen.height);
        EXPECT_STREQ (shown, c.mode) << c.what;
        // The expected texts are turned into numbers. Reading stops at the first character that is
        // no digit, so "4 samples" gives 4 and "1024 x 1024" gives 1024; for "x8" it starts after
        // the x. "None" stands for 0.
        EXPECT_EQ (chosen.samples, std::strcmp (c.samples, "none") == 0 ? 0 : std::atoi (c.samples)) << c.what;
        EXPECT_EQ (chosen.anisotropy, std::strcmp (c.anisotropy, "none") == 0 ? 0 : std::atoi (c.anisotropy + 1))
            << c.what;
        EXPECT_EQ (chosen.shadowMapSize, std::atoi (c.shadowMapSize)) << c.what;
        EXPECT_EQ (chosen.windowed, c.windowed) << c.what;
        EXPECT_EQ (chosen.noMusic, c.noMusic) << c.what;
        EXPECT_EQ (chosen.loop, c.loop) << c.what;
    }
}

// A software rasterizer starts at 640 x 480 the first time, even on a display that lists only its
// own size: the mode is added and Windowed ticked, since full screen could not change to it.
TEST (SettingsDialog, SoftwareRendererStartsAt640x480)
{
    windowFormats = {};
    static QuarnRenderBuffer state {};
    InitSettings (&state.settings, &state.geometry, &state.schedule);
    // No window formats are offered, as the antialiasing list plays no part in this test.
    const QuarnDialogQueries queries {TestDisplayMode, 0, TestWindowFormat};
    // Holds a mode alone; -1 in the other fields means that nothing was kept for them, which
    // differs from a kept 0.
    const QuarnSavedSettings keptMode {1280, 1024, -1, -1, -1, -1, -1, -1};
    struct Case {
        const char* renderer;
        std::vector<PlatformDisplayMode> modes;
        QuarnSavedSettings saved;
        std::vector<std::string> arguments;
        std::vector<std::string> items;
        const char* mode;
        int windowed;
    };
    const std::vector<PlatformDisplayMode> desktopOnly = {{1280, 1024, 32, 60}};
    const std::vector<PlatformDisplayMode> withVga = {{1280, 1024, 32, 60}, {640, 480, 32, 60}};
    const char* llvmpipe = "llvmpipe (LLVM 15.0.6, 256 bits)";
    const char* hardware = "Mesa Intel(R) UHD Graphics 620 (KBL GT2)";
    // With the desktop's mode alone, 640 x 480 is added after it and Windowed becomes 1. An
    // explicit --fullscreen sets Windowed back to 0 but leaves the added mode in the list. Where
    // the display lists 640 x 480 itself, nothing is added and Windowed stays 0.
    const Case cases[] = {
        {llvmpipe, desktopOnly, kNothingSaved, {}, {"1280x1024 32 bpp", "640x480 32 bpp"}, "640x480 32 bpp", 1},
        {llvmpipe, desktopOnly, kNothingSaved, {"--fullscreen"}, {"1280x1024 32 bpp", "640x480 32 bpp"},
         "640x480 32 bpp", 0},
        {llvmpipe, withVga, kNothingSaved, {}, {"1280x1024 32 bpp", "640x480 32 bpp"}, "640x480 32 bpp", 0},
        // A mode kept or asked for is no first time.
        {llvmpipe, desktopOnly, keptMode, {}, {"1280x1024 32 bpp"}, "1280x1024 32 bpp", 0},
        {llvmpipe, desktopOnly, kNothingSaved, {"--mode", "1280x1024"}, {"1280x1024 32 bpp"}, "1280x1024 32 bpp", 0},
        // A hardware driver gets the display's nearest mode.
        {hardware, desktopOnly, kNothingSaved, {}, {"1280x1024 32 bpp"}, "1280x1024 32 bpp", 0},
    };
    for (const Case& c : cases) {
        QuarnCapabilities capabilities = AllFound ();
        capabilities.renderer = const_cast<char*> (c.renderer);
        state.capabilities = &capabilities;
        displayModes = c.modes;
        ParsedLaunch parsed = ParseArguments (c.arguments);
        ASSERT_TRUE (parsed.ok) << parsed.error;
        QuarnSettingsDialog dialog;
        OpenSettingsDialog (&dialog, &state, &parsed.options, &c.saved, &queries);
        const std::string what = std::string (c.renderer) + " " + parsed.line;
        // The whole list is compared and not just the selection, since a mode added where it
        // should not be would leave the selected text unchanged.
        EXPECT_EQ (Items (dialog.screenMode), c.items) << what;
        EXPECT_STREQ (SelectedDialogItem (&dialog.screenMode), c.mode) << what;
        EXPECT_EQ (dialog.windowed, c.windowed) << what;
    }
}

// A dialog whose lists hold the given texts, with the given one selected ("" = nothing).
void Choose (QuarnDialogList* list, std::vector<std::string> texts, const std::string& chosen)
{
    *list = {};
    // Stays at -1 when no text matches, so an empty chosen text gives a list that has items but no
    // selection.
    list->selected = -1;
    for (const std::string& text : texts) {
        // This comes before the item is added, while count is still the index that the item is
        // about to get.
        if (text == chosen)
            list->selected = list->count;
        AddDialogItem (list, text.c_str ());
    }
}

TEST (SettingsDialog, StartWritesTheChoices)
{
    // The frequency is the highest among modes of the same size and depth: 800 x 600 has 60 and 85
    // at 32 bits, so 85 is expected, and the 100 of the 16-bit mode must not count. 1024 x 768
    // reports 0, which is passed on as it is.
    displayModes = {{800, 600, 32, 60}, {800, 600, 32, 85}, {800, 600, 16, 100}, {640, 480, 32, 60},
                    {1024, 768, 32, 0}};
    struct Case {
        std::string mode, samples, anisotropy, shadowMapSize;
        int windowed, noMusic, loop;
        int width, height, colorBits, frequency, samplesOut, anisotropyOut, shadowOut, fullscreen;
    };
    // Fullscreen is the opposite of Windowed in each row. The shadow map size of 512 in the row
    // without a selection is the one InitSettings left there.
    const Case cases[] = {
        {"800x600 32 bpp", "4 samples", "x8", "1024 x 1024", 0, 1, 1, 800, 600, 32, 85, 4, 8, 1024, 1},
        {"640x480 32 bpp", "none", "none", "256 x 256", 1, 0, 0, 640, 480, 32, 60, 3, 5, 256, 0},
        // Nothing selected, or "none": the settings keep what they had (here 400 x 300, 3 samples,
        // anisotropy 5); the frequency is that of the mode kept, none here.
        {"", "", "", "", 1, 0, 0, 400, 300, 32, 0, 3, 5, 512, 0},
        {"1024x768 32 bpp", "2 samples", "x16", "512 x 512", 0, 0, 0, 1024, 768, 32, 0, 2, 16, 512, 1},
    };
    const QuarnCapabilities capabilities = AllFound ();
    for (const Case& c : cases) {
        QuarnSettingsDialog dialog {};
        Choose (&dialog.screenMode, {"800x600 32 bpp", "640x480 32 bpp", "1024x768 32 bpp"}, c.mode);
        Choose (&dialog.antialiasing, {"none", "2 samples", "4 samples"}, c.samples);
        Choose (&dialog.anisotropy, {"none", "x2", "x4", "x8", "x16"}, c.anisotropy);
        Choose (&dialog.shadowMapSize, {"256 x 256", "512 x 512", "1024 x 1024"}, c.shadowMapSize);
        dialog.windowed = c.windowed;
        dialog.noMusic = c.noMusic;
        dialog.loop = c.loop;
        QuarnSettings settings {};
        QuarnSchedule schedule {};
        QuarnWindowGeometry geometry {};
        InitSettings (&settings, &geometry, &schedule);
        // No list in this test offers 3 samples or an anisotropy of 5, so finding them afterwards
        // proves that the old values were kept and not chosen again.
        settings.samples = 3;
        settings.anisotropy = 5;
        // Starts as the opposite of the expected value, so the check fails unless StartSettings
        // really writes the loop, in whichever direction.
        schedule.loop = 1 - c.loop;
        ASSERT_TRUE (StartSettings (&dialog, &capabilities, &settings, &geometry, &schedule, TestDisplayMode)) << c.mode;
        EXPECT_EQ (geometry.renderWidth, c.width) << c.mode;
        EXPECT_EQ (geometry.renderHeight, c.height) << c.mode;
        EXPECT_EQ (settings.colorBits, c.colorBits) << c.mode;
        EXPECT_EQ (settings.displayFrequency, c.frequency) << c.mode;
        EXPECT_EQ (settings.samples, c.samplesOut) << c.mode;
        EXPECT_EQ (settings.anisotropy, c.anisotropyOut) << c.mode;
        EXPECT_EQ (settings.shadowMapSize, c.shadowOut) << c.mode;
        EXPECT_EQ (settings.fullscreen, c.fullscreen) << c.mode;
        EXPECT_EQ (settings.noMusic, c.noMusic) << c.mode;
        EXPECT_EQ (schedule.loop, c.loop) << c.mode;
    }
}

TEST (SettingsDialog, StartRefusesWhenARequiredExtensionIsMissing)
{
    struct Case {
        std::vector<std::pair<int, uint8_t>> changes;  // statuses changed from "everything found"
        bool starts;
    };
    // NOT_REQUIRED lets a start through, while a single NOT_FOUND in a required row is enough to
    // stop it. The fragment program row that AllFound leaves missing is not a required one, so the
    // first case, without changes, starts.
    const Case cases[] = {
        {{}, true},
        {{{kNV_fragment_program, FOUND}}, true},
        // The off-screen target rows ("WGL_ARB_render_texture", "WGL_ARB_pbuffer") start at
        // NOT_REQUIRED and never block.
        {{{kFramebufferTextures, NOT_REQUIRED}, {kFramebufferTargets, NOT_REQUIRED}}, true},
        {{{kARB_multitexture, NOT_FOUND}}, false},
        {{{kARB_fragment_program, NOT_FOUND}}, false},
        {{{kSGIS_generate_mipmap, NOT_FOUND}}, false},
        {{{kMultisampleFormats, NOT_FOUND}}, false},
        // A platform that tells no window-system extensions: those rows keep their starting values.
        {{{kWindowSystemExtensions, NOT_FOUND}, {kWindowFormatChoice, NOT_FOUND},
          {kFramebufferTextures, NOT_REQUIRED}, {kFramebufferTargets, NOT_REQUIRED},
          {kMultisampleFormats, NOT_FOUND}},
         false},
    };
    displayModes = {{640, 480, 32, 60}};
    for (const Case& c : cases) {
        QuarnCapabilities capabilities = AllFound ();
        for (const auto& [index, status] : c.changes)
            capabilities.status[index] = status;
        QuarnSettingsDialog dialog {};
        // This mode and the shadow map size below differ from the 400 x 300 and 512 that
        // InitSettings sets, so a refused start that wrote either of them would be noticed.
        Choose (&dialog.screenMode, {"640x480 32 bpp"}, "640x480 32 bpp");
        Choose (&dialog.shadowMapSize, {"256 x 256"}, "256 x 256");
        QuarnSettings settings {};
        QuarnSchedule schedule {};
        QuarnWindowGeometry geometry {};
        InitSettings (&settings, &geometry, &schedule);
        // Both records are copied after InitSettings and compared byte for byte after a refusal:
        // the requirements have to be checked before the first value is written, or a refused
        // start would leave half of the choices behind.
        const QuarnSettings before = settings;
        const QuarnWindowGeometry geometryBefore = geometry;
        EXPECT_EQ (StartSettings (&dialog, &capabilities, &settings, &geometry, &schedule, TestDisplayMode), c.starts)
            << c.changes.size () << " changes";
        if (!c.starts) {
            EXPECT_EQ (std::memcmp (&settings, &before, sizeof settings), 0);
            EXPECT_EQ (std::memcmp (&geometry, &geometryBefore, sizeof geometry), 0);
        }
    }
    EXPECT_STREQ (kRequirementsMessage, "Sorry but your graphics does not meet the requirements!\n\tCheck "
                                        "\"Diagnostics\" panel for explanation.");
}

TEST (DiagnosticsDialog, RowsAndStatusLooks)
{
    // ASSERT, because the loop below takes the count as its limit; with another number of rows the
    // test stops here.
    ASSERT_EQ (kDiagnosticsRowCount, 20);
    for (int i = 0; i < kDiagnosticsRowCount; ++i) {
        // A row's place in the table has to equal its index, so that a table position can also
        // serve as the index of a status or an extension name.
        EXPECT_EQ (kDiagnosticsRows[i].index, i);
        // The label is the extension's name without its "GL_" prefix.
        const std::string name = ExtensionName (i);
        // Compare gives 0 when the name begins with the prefix, and the label then starts at its
        // fourth character. A name such as WGL_ARB_pbuffer begins with another letter and is kept
        // whole.
        EXPECT_EQ (name.substr (name.compare (0, 3, "GL_") == 0 ? 3 : 0), kDiagnosticsRows[i].label);
    }
    struct Case {
        uint8_t status;
        const char* text;
        uint32_t rgb;
    };
    // 7 is none of the three statuses and looks like NOT_FOUND, so an unknown value is shown as a
    // failure and not as a success.
    const Case cases[] = {
        {FOUND, "FOUND", 0x009B37}, {NOT_REQUIRED, "NOT_REQUIRED", 0x0037A0}, {NOT_FOUND, "NOT_FOUND", 0xC80000},
        {7, "NOT_FOUND", 0xC80000}};
    for (const Case& c : cases) {
        EXPECT_STREQ (StatusLook (c.status).text, c.text);
        EXPECT_EQ (StatusLook (c.status).rgb, c.rgb) << c.text;
    }
}

TEST (GammaDialog, BarPositionsAndGammas)
{
    struct Case {
        float gamma;
        int position;
    };
    // The bar runs against the gamma, with 90 steps for the 3.0 between 3.5 and 0.5, or 30 steps
    // for 1.0. Gamma 2.2 gives (3.5 - 2.2) x 30 = 39. 1.05 falls halfway, at 73.5, and goes to 73.
    // Gammas outside the range stop at the ends: 9.0 at 0 and 0.1 at 90.
    const Case cases[] = {{3.5f, 0}, {0.5f, 90}, {1.0f, 75}, {2.2f, 39}, {1.05f, 73}, {1.0333334f, 74},
                          {9.0f, 0}, {0.1f, 90}};
    for (const Case& c : cases)
        EXPECT_EQ (GammaBarPosition (c.gamma), c.position) << c.gamma;
    // Every position stands for a gamma that gives that position back.
    for (int p = 0; p <= kGammaBarRange; ++p)
        EXPECT_EQ (GammaBarPosition (GammaOfBarPosition (p)), p) << p;
    EXPECT_FLOAT_EQ (GammaOfBarPosition (0), 3.5f);
    EXPECT_FLOAT_EQ (GammaOfBarPosition (75), 1.0f);
    EXPECT_FLOAT_EQ (GammaOfBarPosition (90), 0.5f);
}

TEST (GammaDialog, CurveFollowsTheRamp)
{
    const float gamma[3] = {1.0f, 2.0f, 0.5f};
    // Three channels of 256 entries one after another: red from 0, green from 256 and blue from
    // 512.
    uint16_t ramp[768];
    BuildGammaRamp (gamma, ramp);
    uint8_t heights[kGammaCurvePoints];
    // The second argument picks the channel. Point 32 stands for ramp entry 128 and point 16 for
    // entry 64, and a height is the ramp value divided by 1024, plus 1, so the curve runs from 1
    // to 64.
    GammaCurve (ramp, 0, heights);
    EXPECT_EQ (heights[0], 1);
    EXPECT_EQ (heights[32], 33);          // identity: 65536 × 128/256 / 1024 = 32
    EXPECT_EQ (heights[63], 64);          // 65280 / 1024 = 63
    GammaCurve (ramp, 1, heights);
    EXPECT_EQ (heights[16], 33);          // gamma 2: sqrt (64/256) = 0.5
    GammaCurve (ramp, 2, heights);
    // Entry 128 is half of the range, and 0.5 squared is 0.25, which is 16 of 64 steps; with the 1
    // added that makes 17.
    EXPECT_EQ (heights[32], 17);          // gamma 0.5: 0.5 squared
}

TEST (GammaDialog, MovingABarThenCancelRestoresGammaAndRamp)
{
    float gamma[3] = {1.0f, 1.8f, 2.2f};
    uint16_t ramp[768];
    BuildGammaRamp (gamma, ramp);
    // ApplyGammaBars writes into the ramp itself, so the comparison after Cancel needs a copy made
    // before.
    uint16_t before[768];
    std::memcpy (before, ramp, sizeof ramp);

    QuarnGammaDialog dialog {};
    // Has to run before a bar is moved: it sets the bars from the gammas, and Cancel later goes
    // back to the gammas of this moment.
    InitGammaDialog (&dialog, gamma);
    EXPECT_EQ (dialog.position[0], 75);
    dialog.position[0] = 0;               // the red bar at the top
    ApplyGammaBars (&dialog, gamma, ramp);
    EXPECT_FLOAT_EQ (gamma[0], 3.5f);
    // Entry 64 belongs to red, the channel that moved. At gamma 1 it holds a quarter of full
    // brightness; at 3.5 it is 0.25 to the power 1 / 3.5, about 0.67, so it has to grow.
    EXPECT_GT (ramp[64], before[64]);
    CancelGammaDialog (&dialog, gamma, ramp);
    EXPECT_FLOAT_EQ (gamma[0], 1.0f);
    EXPECT_FLOAT_EQ (gamma[1], 1.8f);
    EXPECT_FLOAT_EQ (gamma[2], 2.2f);
    // Compares all 768 entries, so the ramp has to follow the restored gammas in the three
    // channels and not in red alone.
    EXPECT_EQ (std::memcmp (ramp, before, sizeof ramp), 0);
}

}  // namespace
