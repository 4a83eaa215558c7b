// The platform layer: the fixed list of calls the engine makes to the operating system.
// Only the files in platform/ talk to SDL, SDL2_mixer and ImGui.
#pragma once

#include <cstdint>

// A message box with a caption and a text. With no display (headless runs, tools, tests)
// it prints "caption: text" on stderr instead and returns at once.
void PlatformMessageBox (const char* caption, const char* text);

// The process clock in milliseconds (monotonic, starts near 0 at process start).
uint32_t PlatformClockMs ();

// A GL entry point of the driver; nullptr when there is none.
void* PlatformGetProcAddress (const char* name);
