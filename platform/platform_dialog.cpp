// Dialogs over Dear ImGui: a window, GL context and ImGui context per dialog, its events, its controls.
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_impl_opengl2.h>
#include <imgui_impl_sdl.h>

#include <GL/gl.h>

#include <cstring>

#include "platform/platform_internal.h"

// Runs dialogs as immediate-mode passes: each open dialog owns a window, a GL context and an ImGui
// context, and sits in openDialogs so that events can find it by window id. PlatformDialogWait
// pumps SDL events into Dispatch, which feeds the right ImGui context and notes close, Escape and
// Return in the dialog. PlatformDialogBegin takes those notes and starts a frame, the control
// calls draw into it, and PlatformDialogEnd renders and swaps. The state of a pass is shared by
// the file, so one dialog's pass must end before another's begins.
struct PlatformDialog {
    PlatformWindow* window;
    PlatformGLContext* context;
    ImGuiContext* imgui;
    PlatformDialogKey key;     // what the user asked since the last pass
    bool returnPressed;        // Return since the last pass, for the default button
    bool returnNow;            // this pass: the default button is pressed
    bool enabled;              // this pass
};

namespace {

constexpr int kMaxOpenDialogs = 4;        // the settings dialog and one modal child at a time, with room
constexpr float kGroupPadding = 8.0f;     // pixels between a group box's frame and its controls
// PlatformDialogButtonRow centres a row by this width and PlatformDialogButton draws with it, so
// both must use the same value.
constexpr float kButtonWidth = 88.0f;
// Bytes of a message after its tabs are expanded, ending zero included; longer text is cut.
constexpr int kMaxMessageLength = 512;

// SDL delivers the events of every window to the process: each is handed to the open dialog of its
// window. The controls' calls name no dialog (as ImGui's do not): they draw into the pass that
// PlatformDialogBegin started, which current, group and buttonsInRow describe.
PlatformDialog* openDialogs[kMaxOpenDialogs];
PlatformDialog* current = nullptr;        // the dialog between PlatformDialogBegin and PlatformDialogEnd

// The group box being filled. PlatformDialogGroupBegin sets it and PlatformDialogGroupEnd draws
// the frame from it; check boxes and rows read it to find their right edge. There is one, so
// groups cannot nest.
struct Group {
    bool open;
    // Only the pointer is kept, so the text must live until PlatformDialogGroupEnd.
    const char* title;
    ImVec2 start;                         // screen position of the frame's top left corner
    float width;
};
Group group {};
int buttonsInRow = 0;                     // buttons already placed in the button row

// SDL numbers its windows from 1, so the 0 that EventWindow gives for other events finds no
// dialog.
PlatformDialog* DialogOfWindow (Uint32 windowID)
{
    for (PlatformDialog* dialog : openDialogs)
        if (dialog != nullptr && SDL_GetWindowID (dialog->window->sdl) == windowID)
            return dialog;
    return nullptr;
}

// The window an input event belongs to; 0 for events of no window.
Uint32 EventWindow (const SDL_Event& event)
{
    switch (event.type) {
    case SDL_WINDOWEVENT:
        return event.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        return event.key.windowID;
    case SDL_TEXTINPUT:
        return event.text.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return event.button.windowID;
    case SDL_MOUSEWHEEL:
        return event.wheel.windowID;
    default:
        return 0;
    }
}

void Dispatch (const SDL_Event& event)
{
    // A quit request names no window, so it counts as a close request for every open dialog.
    if (event.type == SDL_QUIT) {
        for (PlatformDialog* dialog : openDialogs)
            if (dialog != nullptr)
                dialog->key = kDialogKeyClose;
        return;
    }
    PlatformDialog* dialog = DialogOfWindow (EventWindow (event));
    if (dialog == nullptr)
        return;
    // Close overwrites a waiting Escape, while Escape is noted only when nothing waits: close wins
    // whichever came first.
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)
        dialog->key = kDialogKeyClose;
    // Repeats of a held key are skipped, so holding Return presses the default button once and not
    // in pass after pass.
    if (event.type == SDL_KEYDOWN && event.key.repeat == 0) {
        const SDL_Keycode key = event.key.keysym.sym;
        if (key == SDLK_RETURN || key == SDLK_KP_ENTER)
            dialog->returnPressed = true;
        else if (key == SDLK_ESCAPE && dialog->key == kDialogKeyNone)
            dialog->key = kDialogKeyEscape;
    }
    // The SDL back end works on ImGui's current context, so the dialog's own is put in place for
    // the call and the earlier one restored.
    ImGuiContext* previous = ImGui::GetCurrentContext ();
    ImGui::SetCurrentContext (dialog->imgui);
    ImGui_ImplSDL2_ProcessEvent (&event);
    ImGui::SetCurrentContext (previous);
}

// A plain dialog look: light, square corners, framed controls, tight spacing.
void SetDialogStyle ()
{
    ImGui::StyleColorsLight ();
    ImGuiStyle& style = ImGui::GetStyle ();
    style.WindowRounding = 0.0f;
    style.WindowBorderSize = 0.0f;
    style.FrameRounding = 0.0f;
    style.FrameBorderSize = 1.0f;
    style.PopupRounding = 0.0f;
    style.GrabRounding = 0.0f;
    style.WindowPadding = ImVec2 (8.0f, 8.0f);
    style.FramePadding = ImVec2 (4.0f, 2.0f);
    style.ItemSpacing = ImVec2 (6.0f, 4.0f);
}

// Tabs have no glyph in ImGui's font: a message's tab becomes four spaces.
void ExpandTabs (const char* text, char* out, size_t size)
{
    size_t n = 0;
    // Each step needs room for four spaces and the ending zero. With size 512 the last step starts
    // at n = 506 at the latest, a tab there fills 506 to 509, and the zero lands at 510. Size must
    // be at least 1.
    for (const char* p = text; *p != 0 && n + 5 < size; ++p) {
        if (*p == '\t') {
            std::memcpy (out + n, "    ", 4);
            n += 4;
        } else {
            out[n++] = *p;
        }
    }
    out[n] = 0;
}

// Takes 0xRRGGBB and gives an opaque colour: 0xFF8000 becomes red 255, green 128, blue 0. The top
// byte is ignored.
ImU32 Colour (uint32_t rgb)
{
    return IM_COL32 ((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, 0xFF);
}

}  // namespace

// Returns null when every slot is taken or the window or context cannot be made, after releasing
// what was made. On success no GL context is current, so a caller that draws elsewhere must make
// its own current again.
PlatformDialog* PlatformDialogOpen (const char* caption, int x, int y, int width, int height)
{
    // The slot is looked for first, so a full table is refused before anything is created.
    int slot = 0;
    while (slot < kMaxOpenDialogs && openDialogs[slot] != nullptr)
        ++slot;
    if (slot == kMaxOpenDialogs)
        return nullptr;
    PlatformWindow* window = PlatformCreateWindow (caption, kWindowOverlapped, x, y, width, height);
    if (window == nullptr)
        return nullptr;
    SDL_SetWindowResizable (window->sdl, SDL_FALSE);
    SDL_SetWindowPosition (window->sdl, x, y);
    PlatformGLContext* context = PlatformCreateContext (window, nullptr);
    if (context == nullptr || !PlatformMakeCurrent (window, context)) {
        // PlatformDeleteContext accepts null, so this branch serves both a context that was not
        // made and one that could not be made current.
        PlatformDeleteContext (context);
        PlatformDestroyWindow (window);
        return nullptr;
    }
    // The swap interval applies to the current context, so it is set while the dialog's is; it
    // asks the swap in PlatformDialogEnd to wait for the display.
    SDL_GL_SetSwapInterval (1);

    // Read before CreateContext, which makes the new context current when there was none.
    ImGuiContext* previous = ImGui::GetCurrentContext ();
    ImGuiContext* imgui = ImGui::CreateContext ();
    ImGui::SetCurrentContext (imgui);
    ImGuiIO& io = ImGui::GetIO ();
    io.IniFilename = nullptr;             // dialogs keep no layout file
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    SetDialogStyle ();
    ImGui_ImplSDL2_InitForOpenGL (window->sdl, context->sdl);
    ImGui_ImplOpenGL2_Init ();
    ImGui::SetCurrentContext (previous);

    PlatformDialog* dialog = new PlatformDialog {window, context, imgui, kDialogKeyNone, false, false, true};
    openDialogs[slot] = dialog;
    SDL_ShowWindow (window->sdl);
    SDL_RaiseWindow (window->sdl);
    PlatformMakeCurrent (nullptr, nullptr);
    return dialog;
}

// Null does nothing. The slot is emptied first, so that later events no longer reach the dialog.
// The back ends shut down while both of the dialog's contexts are current, since they free GL
// objects and ImGui state there; the GL context and the window go after them.
void PlatformDialogClose (PlatformDialog* dialog)
{
    if (dialog == nullptr)
        return;
    for (PlatformDialog*& slot : openDialogs)
        if (slot == dialog)
            slot = nullptr;
    PlatformMakeCurrent (dialog->window, dialog->context);
    ImGuiContext* previous = ImGui::GetCurrentContext ();
    ImGui::SetCurrentContext (dialog->imgui);
    ImGui_ImplOpenGL2_Shutdown ();
    ImGui_ImplSDL2_Shutdown ();
    ImGui::DestroyContext (dialog->imgui);
    // PlatformDialogEnd leaves the dialog's ImGui context current, so the earlier context is often
    // the one just destroyed; null then replaces the dead pointer.
    ImGui::SetCurrentContext (previous == dialog->imgui ? nullptr : previous);
    PlatformMakeCurrent (nullptr, nullptr);
    PlatformDeleteContext (dialog->context);
    PlatformDestroyWindow (dialog->window);
    delete dialog;
}

PlatformWindow* PlatformDialogWindow (PlatformDialog* dialog)
{
    return dialog->window;
}

// Sleeps until an event comes or the time is up, then empties the queue, so that the next pass
// sees all waiting input. Apart from a quit request, events of windows that are no open dialog are
// taken off the queue and dropped.
void PlatformDialogWait (int timeoutMs)
{
    SDL_Event event;
    if (SDL_WaitEventTimeout (&event, timeoutMs) == 0)
        return;
    Dispatch (event);
    while (SDL_PollEvent (&event) != 0)
        Dispatch (event);
}

// Starts a pass and returns the request noted since the last enabled one. Both contexts of the
// dialog stay current for the control calls until PlatformDialogEnd, which must follow with the
// same dialog.
PlatformDialogKey PlatformDialogBegin (PlatformDialog* dialog, bool enabled)
{
    current = dialog;
    PlatformMakeCurrent (dialog->window, dialog->context);
    ImGui::SetCurrentContext (dialog->imgui);
    // Read before the new frame: the frame itself closes a drop-down list on Escape.
    const bool popupOpen = ImGui::GetCurrentContext ()->OpenPopupStack.Size > 0;
    // A disabled dialog keeps a close request for when its child is gone; its Escape is dropped.
    PlatformDialogKey key = kDialogKeyNone;
    if (enabled) {
        // Taking the request clears it, so each is reported once. With a list or message open,
        // Escape belongs to that popup and is dropped here, but a close request still goes
        // through.
        key = dialog->key;
        dialog->key = kDialogKeyNone;
        if (popupOpen && key == kDialogKeyEscape)
            key = kDialogKeyNone;
    } else if (dialog->key == kDialogKeyEscape) {
        dialog->key = kDialogKeyNone;
    }
    // Return is forgotten after this pass even when it could not be used, so it does not press a
    // button later, once a popup or child has gone.
    dialog->returnNow = dialog->returnPressed && enabled && !popupOpen;
    dialog->returnPressed = false;
    dialog->enabled = enabled;

    // The back ends go first: they supply the display size, time and input that NewFrame reads.
    ImGui_ImplOpenGL2_NewFrame ();
    ImGui_ImplSDL2_NewFrame ();
    ImGui::NewFrame ();
    const ImGuiIO& io = ImGui::GetIO ();
    // The ImGui window is laid over the whole client area, so the system window's own frame is the
    // only one seen.
    ImGui::SetNextWindowPos (ImVec2 (0.0f, 0.0f));
    ImGui::SetNextWindowSize (io.DisplaySize);
    ImGui::Begin ("##dialog", nullptr,
                  ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                      ImGuiWindowFlags_NoBringToFrontOnFocus);
    if (!enabled)
        ImGui::BeginDisabled ();
    buttonsInRow = 0;
    return key;
}

// Needs the contexts PlatformDialogBegin made current. The disabled state is closed before the
// window, in reverse order of opening, by the flag stored at the start of the pass.
void PlatformDialogEnd (PlatformDialog* dialog)
{
    if (!dialog->enabled)
        ImGui::EndDisabled ();
    ImGui::End ();
    ImGui::Render ();
    int width = 0, height = 0;
    // The drawable is measured in pixels and can be larger than the window's size on a
    // high-density display, so the viewport uses it.
    SDL_GL_GetDrawableSize (dialog->window->sdl, &width, &height);
    const ImVec4 background = ImGui::GetStyle ().Colors[ImGuiCol_WindowBg];
    glViewport (0, 0, width, height);
    glClearColor (background.x, background.y, background.z, 1.0f);
    glClear (GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL2_RenderDrawData (ImGui::GetDrawData ());
    PlatformSwapBuffers (dialog->window);
    PlatformMakeCurrent (nullptr, nullptr);
    current = nullptr;
}

// A width of 0 or less, or one too wide, takes all the space. A narrower box is centred: 200 wide
// in 300 available starts 50 further in.
void PlatformDialogGroupBegin (const char* title, int width)
{
    IM_ASSERT (!group.open);
    const float available = ImGui::GetContentRegionAvail ().x;
    const float w = width > 0 && float (width) < available ? float (width) : available;
    ImGui::SetCursorPosX (ImGui::GetCursorPosX () + (available - w) * 0.5f);
    group = {true, title, ImGui::GetCursorScreenPos (), w};
    ImGui::BeginGroup ();
    // The title sits on the frame's top line; the controls start below it.
    ImGui::Dummy (ImVec2 (w, ImGui::GetTextLineHeight () * 0.5f + kGroupPadding * 0.5f));
    ImGui::Indent (kGroupPadding);
    ImGui::PushItemWidth (w - 2.0f * kGroupPadding);
    // The cursor already stands one padding in, so text wraps one padding before the right edge:
    // in a box 200 wide it runs from 8 to 192.
    ImGui::PushTextWrapPos (ImGui::GetCursorPosX () + w - 2.0f * kGroupPadding);
}

// The frame is drawn only now because its height depends on the controls placed since
// PlatformDialogGroupBegin.
void PlatformDialogGroupEnd ()
{
    IM_ASSERT (group.open);
    ImGui::PopTextWrapPos ();
    ImGui::PopItemWidth ();
    ImGui::Unindent (kGroupPadding);
    ImGui::Dummy (ImVec2 (group.width, kGroupPadding * 0.5f));
    ImGui::EndGroup ();
    group.open = false;

    ImDrawList* draw = ImGui::GetWindowDrawList ();
    const ImGuiStyle& style = ImGui::GetStyle ();
    // Half a text line down, so that the frame's top line runs through the middle of the title.
    const float top = group.start.y + ImGui::GetTextLineHeight () * 0.5f;
    // The last item is the group just ended, so its rectangle gives the bottom; another item
    // placed before this line would change the answer.
    const ImVec2 bottomRight (group.start.x + group.width, ImGui::GetItemRectMax ().y);
    draw->AddRect (ImVec2 (group.start.x, top), bottomRight, ImGui::GetColorU32 (ImGuiCol_Border));
    if (group.title[0] != 0) {
        const ImVec2 size = ImGui::CalcTextSize (group.title);
        const ImVec2 at (group.start.x + kGroupPadding, group.start.y);
        // The draw list paints in call order: a patch in the window's colour first breaks the
        // frame line, then the title is written over it.
        draw->AddRectFilled (ImVec2 (at.x - 2.0f, at.y), ImVec2 (at.x + size.x + 2.0f, at.y + size.y),
                             ImGui::GetColorU32 (style.Colors[ImGuiCol_WindowBg]));
        draw->AddText (at, ImGui::GetColorU32 (ImGuiCol_Text), group.title);
    }
}

// The items are count zero-ended texts in one block, each in a field of itemSize bytes: with
// fields of 32 bytes, item 3 starts at byte 96. The selection is written only when the user picks
// an entry.
bool PlatformDialogCombo (const char* id, const char* items, int itemSize, int count, int32_t* selected)
{
    struct Items {
        const char* texts;
        int size;
    } list {items, itemSize};
    // ImGui takes a plain function pointer, so the lambda captures nothing and gets the list
    // through data.
    auto text = [] (void* data, int index, const char** out) {
        const Items* l = static_cast<const Items*> (data);
        *out = l->texts + size_t (index) * size_t (l->size);
        return true;
    };
    int choice = *selected;
    if (!ImGui::Combo (id, &choice, text, &list, count))
        return false;
    *selected = choice;
    return true;
}

// The text is also the ImGui id, so two check boxes with the same text in one window would clash.
// Any nonzero value counts as ticked and is stored back as 1, even when nothing changed.
bool PlatformDialogCheckbox (const char* text, int32_t* ticked)
{
    ImGui::PushID (text);
    ImGui::AlignTextToFramePadding ();
    ImGui::TextUnformatted (text);
    // A click on the text toggles too. ImGui flips the value itself for a click on the box, so it
    // is flipped by hand only when the text alone was clicked.
    bool changed = ImGui::IsItemClicked ();
    // The box at the right end of the line, as a check box with its text on the left has it.
    const float box = ImGui::GetFrameHeight ();
    const float right = group.open ? group.start.x + group.width - kGroupPadding
                                   : ImGui::GetWindowPos ().x + ImGui::GetWindowContentRegionMax ().x;
    ImGui::SameLine ();
    ImGui::SetCursorScreenPos (ImVec2 (right - box, ImGui::GetCursorScreenPos ().y));
    bool value = *ticked != 0;
    if (ImGui::Checkbox ("##box", &value))
        changed = true;
    else if (changed)
        value = !value;
    *ticked = value ? 1 : 0;
    ImGui::PopID ();
    return changed;
}

// Passed through a format, so that percent signs in the text show as they are.
void PlatformDialogText (const char* text)
{
    ImGui::TextWrapped ("%s", text);
}

void PlatformDialogRow (const char* label, const char* value, uint32_t rgb)
{
    ImGui::TextUnformatted (label);
    const float right = group.open ? group.start.x + group.width - kGroupPadding
                                   : ImGui::GetWindowPos ().x + ImGui::GetWindowContentRegionMax ().x;
    ImGui::SameLine ();
    // The value's width is taken off the right edge to align it there: with the edge at 292, a
    // value 40 wide starts at 252.
    ImGui::SetCursorScreenPos (ImVec2 (right - ImGui::CalcTextSize (value).x, ImGui::GetCursorScreenPos ().y));
    ImGui::PushStyleColor (ImGuiCol_Text, Colour (rgb));
    ImGui::TextUnformatted (value);
    ImGui::PopStyleColor ();
}

// Position 0 is the top and range the bottom; returns true only when the position changed. With
// range 10 and position 3 the slider stands at 7, and one wheel step up makes it 8, which is
// position 2.
bool PlatformDialogScrollBar (const char* id, int32_t* position, int32_t range)
{
    // ImGui's vertical slider has its maximum at the top; the scroll bar its position 0.
    int value = range - *position;
    const float height = 64.0f;
    bool moved = ImGui::VSliderInt (id, ImVec2 (16.0f, height), &value, 0, range, "");
    // The wheel over the bar scrolls it a line at a time.
    const float wheel = ImGui::GetIO ().MouseWheel;
    // The hover test refers to the slider just drawn, so it must follow it directly. Only the
    // wheel's sign counts.
    if (ImGui::IsItemHovered () && wheel != 0.0f && current != nullptr && current->enabled) {
        value += wheel > 0.0f ? 1 : -1;
        moved = true;
    }
    if (!moved)
        return false;
    // Clamped, since the wheel can step past an end: at position 0 of 10, a step up gives 11, is
    // held to 10, and leaves the position unchanged.
    const int32_t next = range - (value < 0 ? 0 : value > range ? range : value);
    if (next == *position)
        return false;
    *position = next;
    return true;
}

// Draws one column per entry in a square box of count pixels a side. Heights should stay below
// count: 256 entries fit the whole byte range.
void PlatformDialogCurve (const uint8_t* heights, int count, uint32_t rgb)
{
    const ImVec2 corner = ImGui::GetCursorScreenPos ();
    const float edge = float (count);
    const float bottom = corner.y + edge;
    ImDrawList* draw = ImGui::GetWindowDrawList ();
    draw->AddRect (corner, ImVec2 (corner.x + edge + 1.0f, bottom + 1.0f), IM_COL32 (0, 0, 0, 255));
    // The line starts in the bottom left corner; the half pixels put its points on pixel centres.
    ImVec2 from (corner.x + 0.5f, bottom + 0.5f);
    for (int i = 0; i < count; ++i) {
        const ImVec2 to (corner.x + 1.5f + float (i), bottom + 0.5f - float (heights[i]));
        draw->AddLine (from, to, Colour (rgb));
        from = to;
    }
    // Draw list calls take no room in the layout, so the box is reserved here for the next control
    // to go below it.
    ImGui::Dummy (ImVec2 (edge + 1.0f, edge + 1.0f));
}

void PlatformDialogSameLine ()
{
    ImGui::SameLine ();
}

void PlatformDialogSpace (int pixels)
{
    ImGui::Dummy (ImVec2 (0.0f, float (pixels)));
}

// Count must match the buttons that follow, or the row is off centre. Two take 2 * 88 + 6 = 182
// pixels, so in 284 available they start 51 in. The row sits at the window's bottom, or right
// below the controls when these reach further down.
void PlatformDialogButtonRow (int count)
{
    const ImGuiStyle& style = ImGui::GetStyle ();
    const float width = float (count) * kButtonWidth + float (count - 1) * style.ItemSpacing.x;
    const float available = ImGui::GetWindowContentRegionMax ().x - ImGui::GetWindowContentRegionMin ().x;
    const float bottom = ImGui::GetWindowContentRegionMax ().y - ImGui::GetFrameHeight ();
    ImGui::SetCursorPos (ImVec2 (ImGui::GetWindowContentRegionMin ().x + (available - width) * 0.5f,
                                 bottom > ImGui::GetCursorPosY () ? bottom : ImGui::GetCursorPosY ()));
    buttonsInRow = 0;
}

// The first button takes the place PlatformDialogButtonRow set; later ones continue its line.
bool PlatformDialogButton (const char* text, bool isDefault)
{
    if (buttonsInRow++ > 0)
        ImGui::SameLine ();
    // The default button wears a heavier frame.
    if (isDefault)
        ImGui::PushStyleVar (ImGuiStyleVar_FrameBorderSize, 2.0f);
    bool pressed = ImGui::Button (text, ImVec2 (kButtonWidth, 0.0f));
    if (isDefault) {
        ImGui::PopStyleVar ();
        if (current != nullptr && current->returnNow) {
            // Return is used up, so a second default button in the same pass is not pressed as
            // well.
            current->returnNow = false;
            pressed = true;
        }
    }
    return pressed;
}

// Called in each pass while the message may show; sets *open to false when the user dismisses it.
// The caption is also the popup's id. PlatformDialogBegin sees the open popup and withholds Return
// and Escape from the dialog, so they close only the message.
void PlatformDialogMessage (const char* caption, const char* text, bool* open)
{
    if (*open && !ImGui::IsPopupOpen (caption))
        ImGui::OpenPopup (caption);
    const ImGuiIO& io = ImGui::GetIO ();
    ImGui::SetNextWindowPos (ImVec2 (io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Appearing,
                             ImVec2 (0.5f, 0.5f));
    // False means that no popup was begun, and EndPopup must then not be called.
    if (!ImGui::BeginPopupModal (caption, nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove))
        return;
    char shown[kMaxMessageLength];
    ExpandTabs (text, shown, sizeof shown);
    ImGui::TextUnformatted (shown);
    ImGui::Spacing ();
    ImGui::SetCursorPosX ((ImGui::GetWindowWidth () - kButtonWidth) * 0.5f);
    // The key that opened the message does not also close it.
    const bool keys = !ImGui::IsWindowAppearing ();
    if (ImGui::Button ("OK", ImVec2 (kButtonWidth, 0.0f)) ||
        (keys && (ImGui::IsKeyPressed (ImGui::GetKeyIndex (ImGuiKey_Enter), false) ||
                  ImGui::IsKeyPressed (ImGui::GetKeyIndex (ImGuiKey_KeyPadEnter), false) ||
                  ImGui::IsKeyPressed (ImGui::GetKeyIndex (ImGuiKey_Escape), false)))) {
        *open = false;
        ImGui::CloseCurrentPopup ();
    }
    ImGui::EndPopup ();
}
