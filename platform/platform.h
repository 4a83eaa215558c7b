// The platform layer: the fixed list of calls the engine makes to the operating system.
// Only the files in platform/ talk to SDL, SDL2_mixer and ImGui.
//
// How the original platform's calls map onto this layer (SDL2 + SDL2_mixer):
//
//  Windows. A PlatformWindow is an SDL window with its GL drawable: CreateWindowEx / DestroyWindow
//  are PlatformCreateWindow / PlatformDestroyWindow. MoveWindow, ShowWindow, BringWindowToTop and
//  SetWindowText map onto SDL_SetWindowPosition/Size, SDL_ShowWindow, SDL_RaiseWindow and
//  SDL_SetWindowTitle. WS_POPUP is a borderless window, WS_OVERLAPPEDWINDOW a decorated resizable
//  one. GetSystemMetrics (SM_CXSCREEN, SM_CYSCREEN) is the primary display's current mode. The
//  client size is the GL drawable in pixels (HiDPI displays included). The demo window is created
//  hidden: "shown" once the create handler shows it.
//
//  Window formats (the pixel formats chosen and set on a window). SDL fixes a window's visual /
//  EGL config when the SDL window is made, from the SDL_GL attributes of that moment. The layer
//  keeps a small numbered table of the formats it can really give a window: double-buffered RGBA8
//  with depth 24 and stencil 8, one per multisample count the driver makes a drawable with. A
//  format request (PlatformWindowFormat) is matched against that table: the buffering exactly,
//  the bit counts and samples as minimums. PlatformSetWindowFormat sets the SDL_GL attributes and
//  re-creates the still hidden SDL window when they differ from those it was made with.
//
//  Contexts. PlatformCreateContext (window, shareWith) makes a context sharing lists, textures,
//  buffers and programs with another: SDL can only share with the current context at creation, so
//  the layer makes shareWith current for the call and then restores what was current. Making
//  current, deleting and swapping are SDL_GL_MakeCurrent / SDL_GL_DeleteContext /
//  SDL_GL_SwapWindow; entry points come from the driver (SDL_GL_GetProcAddress). The window
//  system's own interface under the contexts (EGL, or GLX on X11) tells its extensions
//  (PlatformWindowSystemExtensions).
//
//  Off-screen targets (the off-screen buffers read back as textures). Everything draws in the one
//  context of its window: a target off the screen is a texture with a framebuffer object
//  (PlatformCreateFramebuffer) and, when it needs one, a depth buffer (PlatformCreateDepthBuffer).
//
//  Display modes. EnumDisplaySettings is PlatformGetDisplayMode over SDL_GetDisplayMode;
//  ChangeDisplaySettings (CDS_FULLSCREEN) checks that the display offers the mode and records it;
//  the next popup window is made full screen in that mode (SDL_SetWindowDisplayMode); the null
//  reset leaves full screen, which restores the desktop mode.
//
//  Gamma ramp. GetDeviceGammaRamp / SetDeviceGammaRamp map onto SDL_GetWindowGammaRamp /
//  SDL_SetWindowGammaRamp (3 x 256 16-bit entries, red first). Drivers without gamma report
//  failure; the shell then keeps the identity ramp and skips the restore.
//
//  Screen saver. The swallowed SC_SCREENSAVE / SC_MONITORPOWER commands become
//  SDL_DisableScreenSaver while the demo plays (PlatformKeepDisplayAwake).
//
//  Cursor. ShowCursor (TRUE / FALSE) is SDL_ShowCursor; SDL keeps no show count.
//
//  Message boxes. MessageBox (no owner, OK) is SDL_ShowSimpleMessageBox; with no display (the
//  offscreen or dummy driver) the text is printed on stderr and the call returns at once.
//
//  Dialogs. DialogBoxParam and its controls become Dear ImGui windows: each dialog is a window of
//  its own with a GL context and an ImGui context (see the Dialogs section below).
//
//  Message loop. GetMessage / DispatchMessage become PlatformPollEvent; the paint message that
//  Win32 keeps sending while the queue is empty is the shell drawing a frame whenever
//  PlatformPollEvent has nothing left. PostQuitMessage is PlatformPostQuit.
//
//  Clock. The process clock (timeGetTime) is PlatformClockMs (SDL_GetTicks); PlatformTimerMs is
//  a high-resolution reading for statistics.
//
//  Audio. The closed audio library's device and memory stream map onto SDL2_mixer: BASS_Init is
//  PlatformAudioOpen (44100 Hz stereo on the default device, or SDL's dummy driver when asked),
//  BASS_StreamCreateFile from memory is PlatformAudioLoad over an SDL_RWops of the bytes (decoded
//  as it plays), BASS_StreamPlay is PlatformAudioPlay, BASS_StreamFree / BASS_Free / BASS_Stop are
//  PlatformAudioFree and PlatformAudioClose.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Message boxes and the clock -----------------------------------------------------------

// A message box with a caption and a text. With no display (headless runs, tools, tests)
// it prints "caption: text" on stderr instead and returns at once.
void PlatformMessageBox (const char* caption, const char* text);

// The same box where there is a display; prints nothing, and with no display does nothing (for a
// message that the caller tells on stderr in its own form).
void PlatformMessageBoxOnDisplay (const char* caption, const char* text);

// The process clock in milliseconds (monotonic, starts near 0 at process start).
uint32_t PlatformClockMs ();

// A high-resolution clock in milliseconds, for timing statistics.
double PlatformTimerMs ();

// The cores this process may run on (a batch system's share of the machine, or all of it); at least 1.
int PlatformUsableCores ();

// ---- Start and end ---------------------------------------------------------------------------

// Starts the video layer. With headless set, or when no display can be opened, the offscreen
// driver (EGL) is used: the same code path, no window shown, message boxes on stderr.
// Returns false with SDL's reason in error when no video driver starts.
bool PlatformInit (bool headless, char* error, size_t errorSize);

// True when the layer runs on the offscreen driver.
bool PlatformIsHeadless ();

// Ends the video layer (after every window and context is gone).
void PlatformShutdown ();

// ---- Windows -------------------------------------------------------------------------------------

struct PlatformWindow;         // a window with its GL drawable
struct PlatformGLContext;      // an OpenGL rendering context

enum PlatformWindowStyle : int {
    kWindowOverlapped = 0,     // decorated, resizable
    kWindowPopup = 1,          // borderless; full screen when a display mode was changed
};

// Makes a hidden window with its outer size. Its drawable exists from the start, with the default
// window format (format 1, see PlatformSetWindowFormat). nullptr when the window system refuses.
PlatformWindow* PlatformCreateWindow (const char* title, PlatformWindowStyle style, int x, int y, int width,
                                      int height);
void PlatformDestroyWindow (PlatformWindow* window);
// Position and outer size.
void PlatformMoveWindow (PlatformWindow* window, int x, int y, int width, int height);
void PlatformShowWindow (PlatformWindow* window);
void PlatformRaiseWindow (PlatformWindow* window);
void PlatformSetWindowTitle (PlatformWindow* window, const char* title);
// The drawable's size in pixels (larger than the window's size on HiDPI displays).
void PlatformGetClientSize (PlatformWindow* window, int* width, int* height);
// The primary display's current mode.
void PlatformGetScreenSize (int* width, int* height);

// ---- Window formats ----------------------------------------------------------------------------

// A window format: what the layer's table holds for each format, and what a request asks for.
struct PlatformWindowFormat {
    int32_t doubleBuffer;      // 1 = double-buffered
    int32_t colorBits;         // colour bits including alpha
    int32_t alphaBits;
    int32_t depthBits;
    int32_t stencilBits;
    int32_t sampleBuffers;     // 1 = multisampled
    int32_t samples;           // samples per pixel, 0 when single-sampled
};

// The first format of the table (1-based) with exactly the asked buffering and at least the asked
// bits, sample buffers and samples; 0 when none has them.
int PlatformChooseWindowFormat (const PlatformWindowFormat* request);
// The table's entry for a format; false for a number outside 1 … PlatformWindowFormatCount ().
bool PlatformDescribeWindowFormat (int format, PlatformWindowFormat* described);
// The number of formats in the table.
int PlatformWindowFormatCount ();
// Gives the window its format; false when the format is unknown or the driver cannot make a
// drawable with it (the window then keeps its old one).
bool PlatformSetWindowFormat (PlatformWindow* window, int format);

// ---- Contexts --------------------------------------------------------------------------------

// A new context for the window, starting from GL's default state and sharing lists, textures,
// buffers and programs with shareWith when it is not null. What was current before stays current.
// nullptr when the driver refuses.
PlatformGLContext* PlatformCreateContext (PlatformWindow* window, PlatformGLContext* shareWith);
void PlatformDeleteContext (PlatformGLContext* context);
// Makes the context current on the window; (nullptr, nullptr) releases the thread's.
bool PlatformMakeCurrent (PlatformWindow* window, PlatformGLContext* context);
// The window and context made current last through PlatformMakeCurrent (null, null: none).
void PlatformGetCurrent (PlatformWindow** window, PlatformGLContext** context);
void PlatformSwapBuffers (PlatformWindow* window);
// The current context's swaps wait for the display's vertical retrace (on) or not (off); false when
// the driver cannot.
bool PlatformSetSwapInterval (bool vsync);
// A GL entry point of the driver; nullptr when there is none.
void* PlatformGetProcAddress (const char* name);
// The extension names of the window system's interface under the current context, separated by
// spaces: EGL's for its display, or GLX's for the context's screen. nullptr with no context current
// or an interface the layer does not know. The text belongs to the driver.
const char* PlatformWindowSystemExtensions ();

// ---- Off-screen targets ---------------------------------------------------------------------------

// Framebuffer objects of the current context that draw into texture objects (framebuffers are not
// shared between contexts; textures and depth buffers are). All return 0 / false when the driver
// has no framebuffer objects or the attachment is incomplete.
bool PlatformHasFramebuffers ();
// A depth buffer of width x height pixels with at least depthBits bits (16, 24 or 32), and with 8
// stencil bits beside 24 depth bits when withStencil is set; 0 for more than 32 bits.
uint32_t PlatformCreateDepthBuffer (int width, int height, int depthBits, bool withStencil);
void PlatformDeleteDepthBuffer (uint32_t depthBuffer);
// A framebuffer drawing into colorTexture's level 0 with depthBuffer (0 = none), which is also its
// stencil buffer when it has stencil; it is left unbound.
uint32_t PlatformCreateFramebuffer (uint32_t colorTexture, uint32_t depthBuffer);
void PlatformDeleteFramebuffer (uint32_t framebuffer);
// Draws into framebuffer from now on; 0 is the window's own.
void PlatformBindFramebuffer (uint32_t framebuffer);
// Copies the colour of a width x height rectangle at (x, y) of framebuffer from into framebuffer to
// at (toX, toY), pixel for pixel; the framebuffer drawn into afterwards is to.
void PlatformBlitFramebuffer (uint32_t from, int x, int y, int width, int height, uint32_t to, int toX, int toY);

// ---- Display ---------------------------------------------------------------------------------

struct PlatformDisplayMode {
    int32_t width;             // pixels
    int32_t height;
    int32_t bitsPerPixel;
    int32_t frequency;         // Hz, 0 = unknown
};

// Display mode index of the primary display (EnumDisplaySettings); false past the last one.
bool PlatformGetDisplayMode (int index, PlatformDisplayMode* mode);
// Full-screen mode change: true when the display offers exactly that size (and depth, and the
// frequency when it is not 0); the next popup window is then made full screen in it.
bool PlatformChangeDisplayMode (const PlatformDisplayMode* mode);
// Full screen in the desktop's own mode, without a mode change: the next popup window covers the
// display.
void PlatformUseDesktopMode ();
// Back to the desktop mode.
void PlatformRestoreDisplayMode ();
// The name of the window system's video driver ("x11", "wayland", "offscreen", ...).
const char* PlatformVideoDriver ();

// The display's gamma ramp as seen by the window: 3 x 256 entries, red, green, blue.
bool PlatformGetGammaRamp (PlatformWindow* window, uint16_t ramp[768]);
bool PlatformSetGammaRamp (PlatformWindow* window, const uint16_t ramp[768]);

void PlatformShowCursor (bool show);
// While set, neither the screen saver nor monitor power-saving interrupts the program.
void PlatformKeepDisplayAwake (bool awake);

// ---- Events ---------------------------------------------------------------------------------

enum PlatformEventType : int {
    kEventQuit = 1,            // PostQuitMessage, or the window system asks the program to end
    kEventClose,               // the user closed the window
    kEventSize,                // the client area's size changed (width, height in pixels)
    kEventKeyDown,             // key pressed (key)
};

enum PlatformKey : int {
    kKeyOther = 0,
    kKeyEscape,
    kKeyF1,
    kKeyF2,
    kKeySpace,
    kKeyLeft,
    kKeyRight,
    kKeyPageUp,
    kKeyPageDown,
    kKeyHome,
    kKeyComma,
    kKeyPeriod,
};

struct PlatformEvent {
    PlatformEventType type;
    PlatformKey key;
    int32_t width;
    int32_t height;
    int32_t quitCode;          // kEventQuit: the code given to PlatformPostQuit
};

// The next event for the program's windows, false when the queue is empty. Never blocks.
bool PlatformPollEvent (PlatformEvent* event);
// Queues a quit event with the code.
void PlatformPostQuit (int code);

// ---- Audio ---------------------------------------------------------------------------------

struct PlatformAudioStream;

// Opens the audio device: 44100 Hz stereo; with dummy set, SDL's dummy driver (nothing is heard but
// streams decode and play). false with SDL's reason in error.
bool PlatformAudioOpen (bool dummy, char* error, size_t errorSize);
// A stream over mp3 bytes held by the caller (they must outlive the stream). nullptr with the
// decoder's reason in error when the bytes are not music it can play.
PlatformAudioStream* PlatformAudioLoad (const void* bytes, size_t length, char* error, size_t errorSize);
// Length of the stream in seconds, negative when unknown.
double PlatformAudioDuration (PlatformAudioStream* stream);
// Plays the stream once from its start.
bool PlatformAudioPlay (PlatformAudioStream* stream);
bool PlatformAudioPlaying ();
// The playing stream's position in seconds, as the mixer last advanced it (in steps of its buffer);
// negative when the decoder cannot tell.
double PlatformAudioPosition (PlatformAudioStream* stream);
// Moves the playing (or paused) stream to the position in seconds; false when the decoder cannot.
bool PlatformAudioSetPosition (double seconds);
// Pauses or resumes the stream; a paused stream still counts as playing.
void PlatformAudioPause (bool paused);
// Stops the stream; it no longer counts as playing.
void PlatformAudioHalt ();
void PlatformAudioFree (PlatformAudioStream* stream);
void PlatformAudioClose ();

// ---- The overlay ---------------------------------------------------------------------------------
//
// Text lines in a translucent box over the demo window's picture, drawn with Dear ImGui into the
// current context's back buffer before the swap. It keeps a Dear ImGui context of its own, made on
// first use; GL state is left as it was found.

// Draws the lines at the top left of the rectangle (client pixels, origin at the bottom left).
// The context and its font texture live as long as the process, like the engine's objects.
void PlatformDrawOverlay (PlatformWindow* window, const char* const* lines, int count, int x, int y, int width,
                          int height);

// ---- Dialogs ---------------------------------------------------------------------------------
//
// A dialog is a window of its own, with a GL context and a Dear ImGui context. Its owner runs the
// modal loop: PlatformDialogWait, then, for each open dialog, PlatformDialogBegin, the controls in
// the resource's order and grouping, PlatformDialogEnd. A control's call returns what the user did
// to it since the last pass. A modal child dialog is a second dialog drawn in the same loop while
// its owner is drawn disabled. Texts are drawn as given; the layout follows ImGui's flow.

struct PlatformDialog;

// What the user asked of the dialog as a whole since the last pass.
enum PlatformDialogKey : int {
    kDialogKeyNone = 0,
    kDialogKeyEscape,          // the Escape key (the dialog's cancel)
    kDialogKeyClose,           // the window's close box, or the window system asks the program to end
};

// A dialog window with the caption at the position and size (pixels), shown and raised.
// nullptr when the window system or the driver refuses.
PlatformDialog* PlatformDialogOpen (const char* caption, int x, int y, int width, int height);
void PlatformDialogClose (PlatformDialog* dialog);
// The dialog's window (its gamma ramp).
PlatformWindow* PlatformDialogWindow (PlatformDialog* dialog);

// Waits for the user's next input, at most timeoutMs, and hands every waiting event to its dialog.
void PlatformDialogWait (int timeoutMs);

// Starts a pass of the dialog's controls; with enabled false they are drawn greyed out and do not
// react, and the dialog reports no key (a modal child is open). While a drop-down list or a message
// is open, the keys belong to it.
PlatformDialogKey PlatformDialogBegin (PlatformDialog* dialog, bool enabled);
// Ends the pass and shows it.
void PlatformDialogEnd (PlatformDialog* dialog);

// A group box with a title around the controls up to PlatformDialogGroupEnd, centred across the
// dialog; width in pixels, 0 = the whole dialog. Groups do not nest.
void PlatformDialogGroupBegin (const char* title, int width);
void PlatformDialogGroupEnd ();
// A drop-down list over count texts laid itemSize bytes apart; selected is an index or -1 (none).
// True when the user chose an item.
bool PlatformDialogCombo (const char* id, const char* items, int itemSize, int count, int32_t* selected);
// A check box with its text on the left; ticked is 0 or 1. True when the user changed it.
bool PlatformDialogCheckbox (const char* text, int32_t* ticked);
void PlatformDialogText (const char* text);
// A label with a value in its colour (0xRRGGBB) at a fixed column to its right.
void PlatformDialogRow (const char* label, const char* value, uint32_t rgb);
// A vertical scroll bar of the curve's height: position 0 at the top to range at the bottom.
// True when the user moved it.
bool PlatformDialogScrollBar (const char* id, int32_t* position, int32_t range);
// A black square of count × count pixels with a curve in its colour (0xRRGGBB): from the bottom
// left corner to the points (1 + i, heights[i]), heights counted up from the bottom edge.
void PlatformDialogCurve (const uint8_t* heights, int count, uint32_t rgb);
// The next control goes on the same line as the last.
void PlatformDialogSameLine ();
// Empty space of that many pixels before the next line of controls.
void PlatformDialogSpace (int pixels);
// Starts the row of count buttons at the foot of the dialog, centred.
void PlatformDialogButtonRow (int count);
// A push button; the default button is also pressed by Return (keypad Enter too).
bool PlatformDialogButton (const char* text, bool isDefault);
// A modal message box with an OK button over the dialog while *open; OK, Return or Escape clear it.
void PlatformDialogMessage (const char* caption, const char* text, bool* open);

// ---- Watching a folder ---------------------------------------------------------------------------
// The kernel's file notifications (inotify) on a folder and every folder below it, new ones
// included: a file written and closed, created, moved or removed there.
struct PlatformFolderWatch;
// nullptr when the folder cannot be watched.
PlatformFolderWatch* PlatformWatchFolder (const char* folder);
// What happened since the last call, without waiting: true when anything below the folder changed.
bool PlatformFolderChanged (PlatformFolderWatch* watch);
void PlatformUnwatchFolder (PlatformFolderWatch* watch);
