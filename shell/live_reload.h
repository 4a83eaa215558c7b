// Live reload: a production folder played in a window is watched, and a save below it is read
// again and shown at the same demo time, paused or playing; a save that does not load keeps the
// picture as it was, with its message on stderr and in the overlay.
#pragma once

struct QuarnShell;
struct QuarnRenderBuffer;

constexpr double kLiveReloadQuietMs = 150.0;  // a save is read once the folder has been quiet this long

// Starts watching when the production is a folder and the run shows a window; the archive then
// stays open while the demo plays, so that a failed save can fall back on it.
void StartLiveReload (QuarnShell* shell, QuarnRenderBuffer* state, const char* folder);

// Once per pass of the message loop: reads the folder's notifications and, once saves have come to
// rest, loads the production again. Needs the demo window's context free to take.
void PollLiveReload (QuarnShell* shell, QuarnRenderBuffer* state);

// The last failed save's message for the overlay, or nullptr after a save that loaded.
const char* LiveReloadMessage (const QuarnShell* shell);

void StopLiveReload (QuarnShell* shell);
