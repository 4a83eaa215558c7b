// The load the player runs before its first frame, once its window and main context exist.
#pragma once

struct QuarnRenderBuffer;
struct QuarnLoadProgress;
struct PlatformWindow;
struct PlatformGLContext;
struct QuarnError;

constexpr char kTimelineScript[] = "Demo/Skrypt.txt";

// In order: the loading picture (into progress); then pictureShown (data), when given, where the window shows its
// first loading frame; the engine's initialisation (InitRenderState); the main section of the
// timeline script with every scene; the clip script with its pictures and envelopes; the scene
// effects. The demo window's create handler and quarn-tool timeline both run it, so the tool refuses
// exactly what the player refuses. Needs the main context current. False with the first fault's
// message; what was loaded before it stays in the record (ReleaseRenderState gives it back).
bool LoadDemo (QuarnRenderBuffer* state, QuarnLoadProgress* progress, PlatformWindow* window,
               PlatformGLContext* context, void (*pictureShown) (void* data), void* data, QuarnError* error);

// The scenes loaded again from the archive as LoadDemo loaded them: everything the main section of
// the timeline script made is given back (ReleaseLoadedScenes), the section is read again with
// every scene, its timeline and its release points (none of them run), and the scene effects are
// built again. The loading picture, the engine's initialisation and the clips stay as they are.
// Needs the archive open and the main context current. False with the first fault's message.
bool ReloadDemo (QuarnRenderBuffer* state, QuarnError* error);

// Ends the process with the failure: its message under its caption, with its exit code.
[[noreturn]] void FatalStatus (const QuarnError& error);
