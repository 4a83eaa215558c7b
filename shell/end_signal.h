// SIGINT and SIGTERM end the player at any moment as Escape does: the desktop's gamma ramp and
// display mode come back, and the exit code says which signal it was (128 + its number).
#pragma once

// Holds the two signals back (they wait, pending) until InstallEndSignals: called before any
// thread is started and before the platform installs its own handlers.
void HoldEndSignals ();

// Installs the handlers, then lets a signal that waited through; called once the platform is up,
// so a quit event still reaches the loops that read events (the platform's own handlers are
// called after ours).
void InstallEndSignals ();

// The signal that asked the player to end, or 0.
int EndSignal ();

// Says that the run ends and ends it (the display is restored on the way out).
[[noreturn]] void EndAtSignal ();

// The exit code of a run ended by a signal: 128 + its number; code itself when none came.
int EndSignalExitCode (int code);
