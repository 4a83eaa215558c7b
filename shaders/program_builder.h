// The program text builder: the one text area, program headers, compiling through the driver.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>

struct QuarnError;

constexpr uint32_t kProgramTextSize = 65536;  // bytes of the text area, terminating zero included

// Text of the program being built; zero-terminated only after EndProgram / EndProgramText.
const char* ProgramText ();
uint32_t ProgramTextLength ();

// Names what the next program is built for ("vertex program of object X, surface Y"); the
// overflow and rejection messages quote it. Cleared when that program is closed.
void SetProgramOwner (const char* format, ...) __attribute__ ((format (printf, 1, 2)));
const char* ProgramOwner ();              // "program" when nothing was named

// Failures are sticky: the first one (a text that does not fit, a driver without the dialect, a
// rejected text, a generator's own fault) is kept with its message, and until CheckProgramBuilder
// takes it no program is made (*program stays 0), no text is written and nothing reaches the
// driver. The generators therefore need no checks of their own: their callers check once.
void FailProgram (const char* format, ...) __attribute__ ((format (printf, 1, 2)));
bool ProgramBuilderFailed ();
// True when nothing failed since the last call; otherwise copies the first failure into *error
// (when not null), clears it and returns false.
bool CheckProgramBuilder (QuarnError* error);

// Creates a program object of the target's kind, stores its name in *program, binds it, empties
// the text and writes the target's header. GL_FRAGMENT_PROGRAM_NV needs a driver that offers it.
void BeginProgram (uint32_t* program, uint32_t target);

// Appends the text without its terminator. A text that would not fit the area, terminator
// included, fails with a message naming the program's owner.
void AppendProgramText (const char* text);

// As AppendProgramText, for one piece with printf fields ("%d", "%s", "%c").
void AppendProgramFormat (const char* format, ...) __attribute__ ((format (printf, 1, 2)));

// Appends "END\n", terminates the text, hands it to the driver for the program made by
// BeginProgram, checks the verdict and empties the used part of the area. The program stays bound.
// False when this program or one before it failed (see CheckProgramBuilder).
bool EndProgram (uint32_t program, uint32_t target);

// The text-only half of BeginProgram / EndProgram, for tools and tests that want the text of a
// program without compiling it (the NV dialect on a driver that lacks it). EndProgramText leaves
// the finished, terminated text in the area until the next program begins.
void BeginProgramText (uint32_t target);
void EndProgramText ();

// Loads a ready-made program file from the archive ("END" must be in it; nothing is appended or
// prepended), compiles it into a new program object stored in *program and checks the verdict.
// A file that does not fit the area fails with a message naming it.
bool LoadProgramFile (uint32_t* program, uint32_t target, const char* fileName);

// After a program was handed to the driver: when the driver names an error position (the text
// was rejected), or the hand-over itself raised an error, writes the program text to
// "log/shader.log" (when the folder exists) and fails (false) with the driver's message, the
// program's owner and the error position, under the caption "error: %x".
// Errors left pending by earlier code are cleared when the program is made (BeginProgram,
// LoadProgramFile) and do not count.
bool CheckProgramErrors ();
