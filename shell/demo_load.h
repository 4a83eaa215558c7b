// The load the player runs before its first frame, once its window and main context exist.
#pragma once

struct QuarnRenderBuffer;
struct PlatformWindow;
struct PlatformGLContext;
struct QuarnError;

constexpr char kTimelineScript[] = "Demo/Skrypt.txt";

// In order: the loading picture; then pictureShown (data), when given, where the window shows its
// first loading frame; the engine's initialisation (InitRenderState); the main section of the
// timeline script with every scene; the clip script with its pictures and envelopes; the scene
// effects. The demo window's create handler and quarn-tool timeline both run it, so the tool refuses
// exactly what the player refuses. Needs the main context current. False with the first fault's
// message; what was loaded before it stays in the record (ReleaseRenderState gives it back).
bool LoadDemo (QuarnRenderBuffer* state, PlatformWindow* window, PlatformGLContext* context,
               void (*pictureShown) (void* data), void* data, QuarnError* error);

// Ends the process with the failure: its message under its caption, with its exit code.
[[noreturn]] void FatalStatus (const QuarnError& error);
