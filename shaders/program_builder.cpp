// The program text builder: one text area shared by every generator, headers, driver hand-over.
#include "shaders/program_builder.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/archive.h"
#include "base/gl_extensions.h"
#include "base/loading.h"
#include "base/logs.h"
#include "base/status.h"

namespace {

constexpr int kMaxOwner = 255;
// glGetError returns one recorded error a call; a driver records at most one per kind.
constexpr int kMaxPendingErrors = 16;

// Only one program is built at a time: a program is closed before the next one begins.
struct ProgramBuilder {
    char text[kProgramTextSize];
    uint32_t length;                      // bytes used, without the terminator
    char owner[kMaxOwner + 1];            // what the program is made for, for messages
    bool failed;                          // a program failed since the last CheckProgramBuilder
    QuarnError error;                     // the first failure; later ones are not recorded
};

// The generators append to the program being built without handing it around: there is one.
ProgramBuilder builder;

const char* Owner ()
{
    return builder.owner[0] != 0 ? builder.owner : "program";
}

// Records the first failure; until it is taken, programs are neither written nor handed to the driver.
__attribute__ ((format (printf, 2, 3))) void Fail (const char* caption, const char* format, ...)
{
    if (builder.failed)
        return;
    builder.failed = true;
    va_list args;
    va_start (args, format);
    std::vsnprintf (builder.error.message, sizeof builder.error.message, format, args);
    va_end (args);
    std::snprintf (builder.error.caption, sizeof builder.error.caption, "%s", caption);
    builder.error.exitCode = 1;
}

const char* Header (uint32_t target)
{
    switch (target) {
    case GL_VERTEX_PROGRAM_ARB: return "!!ARBvp1.0\n";
    // No line break after the option: the first piece of the program continues that line.
    case GL_FRAGMENT_PROGRAM_ARB: return "!!ARBfp1.0\nOPTION ARB_precision_hint_fastest;";
    case GL_FRAGMENT_PROGRAM_NV: return "!!FP1.0\n";
    default: return "";
    }
}

// Errors that earlier code left pending are not this program's: they are dropped before the
// program is made, so that what CheckProgramErrors reads afterwards is the program's own.
void ClearPendingErrors ()
{
    for (int i = 0; i < kMaxPendingErrors && glGetError () != GL_NO_ERROR; ++i) {
    }
}

void CreateProgram (uint32_t* program, uint32_t target)
{
    *program = 0;
    if (builder.failed)
        return;
    ClearPendingErrors ();
    GLuint name = 0;
    if (target == GL_FRAGMENT_PROGRAM_NV) {
        // Only a driver that offers the NV dialect has these entry points.
        if (glExt.glGenProgramsNV == nullptr || glExt.glLoadProgramNV == nullptr)
            return Fail ("Error", "The %s is an NV fragment program, which this driver does not offer", Owner ());
        glExt.glGenProgramsNV (1, &name);
        glExt.glBindProgramNV (target, name);
    } else {
        if (glExt.glGenProgramsARB == nullptr || glExt.glProgramStringARB == nullptr)
            return Fail ("Error", "The %s needs ARB programs, which this driver does not offer", Owner ());
        glExt.glGenProgramsARB (1, &name);
        glExt.glBindProgramARB (target, name);
    }
    *program = name;
}

void LoadText (uint32_t program, uint32_t target, uint32_t length)
{
    const GLubyte* text = reinterpret_cast<const GLubyte*> (builder.text);
    BeginLoadPhase (kLoadCompile);
    if (target == GL_FRAGMENT_PROGRAM_NV)
        glExt.glLoadProgramNV (GL_FRAGMENT_PROGRAM_NV, program, static_cast<GLsizei> (length), text);
    else
        glExt.glProgramStringARB (target, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei> (length), text);
    EndLoadPhase ();
}

void Append (const char* text, size_t length)
{
    if (builder.failed)
        return;
    // The terminator written at the end must fit as well.
    if (length >= kProgramTextSize - builder.length)
        return Fail ("Error", "The text of the %s does not fit the %u-byte program area", Owner (),
                     kProgramTextSize);
    std::memcpy (builder.text + builder.length, text, length);
    builder.length += static_cast<uint32_t> (length);
}

}  // namespace

const char* ProgramOwner ()
{
    return Owner ();
}

void FailProgram (const char* format, ...)
{
    if (builder.failed)
        return;
    char text[sizeof builder.error.message];
    va_list args;
    va_start (args, format);
    std::vsnprintf (text, sizeof text, format, args);
    va_end (args);
    Fail ("Error", "%s", text);
}

bool ProgramBuilderFailed ()
{
    return builder.failed;
}

bool CheckProgramBuilder (QuarnError* error)
{
    if (!builder.failed)
        return true;
    if (error != nullptr)
        *error = builder.error;
    builder.failed = false;
    return false;
}

const char* ProgramText ()
{
    return builder.text;
}

uint32_t ProgramTextLength ()
{
    return builder.length;
}

void SetProgramOwner (const char* format, ...)
{
    va_list args;
    va_start (args, format);
    vsnprintf (builder.owner, sizeof builder.owner, format, args);
    va_end (args);
}

void BeginProgramText (uint32_t target)
{
    std::memset (builder.text, 0, builder.length + 1);
    builder.length = 0;
    AppendProgramText (Header (target));
}

void EndProgramText ()
{
    AppendProgramText ("END\n");
    builder.text[builder.length] = 0;
}

void BeginProgram (uint32_t* program, uint32_t target)
{
    CreateProgram (program, target);
    BeginProgramText (target);
}

void AppendProgramText (const char* text)
{
    Append (text, std::strlen (text));
}

void AppendProgramFormat (const char* format, ...)
{
    char piece[1024];
    va_list args;
    va_start (args, format);
    const int length = vsnprintf (piece, sizeof piece, format, args);
    va_end (args);
    if (length < 0 || length >= static_cast<int> (sizeof piece))
        return Fail ("Error", "A piece of the %s is longer than %zu bytes", Owner (), sizeof piece - 1);
    Append (piece, static_cast<size_t> (length));
}

bool EndProgram (uint32_t program, uint32_t target)
{
    EndProgramText ();
    if (!builder.failed) {
        LoadText (program, target, builder.length);
        CheckProgramErrors ();
    }
    std::memset (builder.text, 0, builder.length + 1);
    builder.length = 0;
    builder.owner[0] = 0;
    return !builder.failed;
}

bool LoadProgramFile (uint32_t* program, uint32_t target, const char* fileName)
{
    *program = 0;
    if (builder.failed)
        return false;
    std::memset (builder.text, 0, sizeof builder.text);
    builder.length = 0;
    SetProgramOwner ("program file %s", fileName);

    ArchiveFile* file = nullptr;
    if (QuarnError missing; !FileOpenChecked (fileName, &file, &missing)) {
        builder.owner[0] = 0;
        Fail (missing.caption, "%s", missing.message);
        return false;
    }
    FileSeek (file, 0, 2);
    const uint32_t size = file->position - file->start;
    FileSeek (file, 0, 0);
    if (size >= kProgramTextSize) {
        FileRewind (file);
        builder.owner[0] = 0;
        Fail ("Error", "Program file %s: %u bytes do not fit the %u-byte program area", fileName, size,
              kProgramTextSize);
        return false;
    }
    const size_t got = FileRead (builder.text, 1, size, file);
    builder.text[got] = 0;
    FileRewind (file);

    CreateProgram (program, target);
    if (!builder.failed) {
        // The driver gets the text up to its first zero byte, as the file's own text.
        builder.length = static_cast<uint32_t> (std::strlen (builder.text));
        LoadText (*program, target, builder.length);
        CheckProgramErrors ();
    }
    builder.owner[0] = 0;
    return !builder.failed;
}

bool CheckProgramErrors ()
{
    // The driver marks a rejected text with the byte where it stopped, and -1 for an accepted one
    // (the NV dialect's position query is the same enum). The error code only names the failure.
    GLint position = -1;
    glGetIntegerv (GL_PROGRAM_ERROR_POSITION_ARB, &position);
    const GLenum error = glGetError ();
    if (position < 0 && error == GL_NO_ERROR)
        return true;

    // The log holds the program text byte for byte, nothing else.
    if (FILE* log = OpenLogFile ("shader.log", "w")) {
        std::fwrite (builder.text, 1, builder.length, log);
        std::fclose (log);
    }

    const char* driverText = reinterpret_cast<const char*> (glGetString (GL_PROGRAM_ERROR_STRING_ARB));
    char caption[sizeof builder.error.caption];
    std::snprintf (caption, sizeof caption, "error: %x", error);
    if (position >= 0)
        Fail (caption, "%s\n(%s, byte %d of its text)", driverText != nullptr ? driverText : "", Owner (),
              static_cast<int> (position));
    else
        // No position, yet the hand-over itself failed (errors from before were cleared when the
        // program was made): the driver refused the target or the call, not the text.
        Fail (caption, "The driver refused the %s without naming a place in its text", Owner ());
    return false;
}
