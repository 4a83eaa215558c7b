// Fatal errors and warnings: the one way every subsystem tells the user that something is wrong.
#pragma once

#include <cstddef>

// Shows a message box with the caption (printed on stderr when there is no display), then ends the
// process with exit code 1. Loaders call it with a message naming the file and what is wrong.
[[noreturn]] void FatalError (const char* caption, const char* format, ...)
    __attribute__ ((format (printf, 2, 3)));

// As FatalError, with a chosen exit code (the few internal conditions that keep their own codes).
[[noreturn]] void FatalErrorCode (int exitCode, const char* caption, const char* format, ...)
    __attribute__ ((format (printf, 3, 4)));

// Shows a message box with the caption (printed on stderr when there is no display) and returns:
// loading goes on. For failures the run survives, such as a picture that cannot be decoded.
void ShowMessage (const char* caption, const char* format, ...) __attribute__ ((format (printf, 2, 3)));

// Copies text into out (size bytes, always terminated) with every control character written as
// "\x1b" (ESC, CR, DEL, ... and, unless keepNewlines, LF and TAB too), so names from a file never
// drive the terminal or break a line. Every message and warning is printed through it.
void EscapeControls (const char* text, char* out, size_t size, bool keepNewlines);

// A line "warning: ..." on stderr; playback goes on.
void Warning (const char* format, ...) __attribute__ ((format (printf, 1, 2)));

// What a listener is told about.
enum ReportKind {
    kReportWarning,                       // Warning: the run goes on
    kReportMessage,                       // ShowMessage: a failure the run goes on past (a picture that does not decode)
    kReportFatal,                         // FatalError: the process ends when the listener returns
};

// Hands every warning, message and fatal error to the listener instead of stderr and the message
// box (quarn-tool check collects them); nullptr restores that. Warnings are counted either way.
using ReportListener = void (*) (ReportKind kind, const char* caption, const char* text);
void SetReportListener (ReportListener listener);

// Quiet: warnings are counted but not printed (the player's and the tool's --quiet).
void SetWarningsQuiet (bool quiet);
bool WarningsQuiet ();

// Counts the warnings issued so far (smoke runs fail on any).
int WarningCount ();
