// Opening quarn-tool FILE arguments through the archive layer.
#include "tools/quarn-tool/tool_input.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "base/archive.h"
#include "base/archive_folder.h"
#include "base/input_file.h"
#include "base/output_file.h"
#include "base/report.h"
#include "base/status.h"
#include "tools/writers/archive_writer.h"

// Turns a command's FILE argument into an open archive and the entry name to ask it for.
// OpenToolScene looks for a production folder around the scene's path and otherwise hands over to
// OpenToolInput, which tries an archive prefix, then a folder prefix, then wraps a plain file in
// an archive held in memory. What is opened is also given to NoteInputFile, so this has to happen
// before WriteToolOutput runs.
void EndWithError (const QuarnError& error)
{
    // The message goes through "%s" so that a percent sign in it, say from a file name, is printed
    // and not read as a format.
    FatalErrorCode (error.exitCode, error.caption, "%s", error.message);
}

void OpenToolArchive (const char* path)
{
    char error[512];
    if (!TryOpenArchive (path, error, sizeof error))
        FatalError ("Error", "%s", error);
    NoteInputFile (path, "the archive");
}

std::string OpenToolInput (const char* argument)
{
    const std::string text (argument);
    // In "demo.dat:Demo/x.lws" the match is at 4, so the archive path is the first 4 + 4 = 8
    // characters and the entry name starts at 4 + 5 = 9.
    const size_t colon = text.find (".dat:");
    if (colon != std::string::npos) {
        const std::string archivePath = text.substr (0, colon + 4);
        OpenToolArchive (archivePath.c_str ());
        return text.substr (colon + 5);
    }
    // FOLDER:NAME, a file of an unpacked production, read as it would be from its archive.
    for (size_t at = text.find (':'); at != std::string::npos; at = text.find (':', at + 1)) {
        // Each colon is tried in turn, so a folder with a colon in its own name is still found.
        // When no prefix is a production folder, the whole text is taken as a path on disk.
        const std::string folder = text.substr (0, at);
        if (!folder.empty () && IsProductionFolder (folder.c_str ())) {
            OpenToolArchive (folder.c_str ());
            return text.substr (at + 1);
        }
    }
    ArchiveEntryData entry;
    char message[kOutputPathLength + 256];
    if (!ReadInputFile (argument, kMaxToolInputBytes, &entry.bytes, message, sizeof message))
        FatalError ("Error", "%s", message);
    NoteInputFile (argument, "the input");
    entry.name = text;
    // The changed name is both stored in the archive and returned, so the caller's lookup matches:
    // "art\x.png" is opened as "art/x.png".
    for (char& c : entry.name)
        if (c == '\\')
            c = '/';
    std::vector<uint8_t> image;
    std::string error;
    if (!BuildArchive ({entry}, false, &image, &error))
        FatalError ("Error", "%s: %s", argument, error.c_str ());
    if (!OpenArchiveFromMemory (image.data (), image.size (), argument, message, sizeof message))
        FatalError ("Error", "%s", message);
    return entry.name;
}

std::string OpenToolScene (const char* argument)
{
    const std::string text (argument);
    // A scene on disk inside an unpacked production: the production opened as its archive, so the
    // scene's objects and images (named from the production's top) are found, and the scene goes
    // by its name there.
    if (text.find (':') == std::string::npos) {
        // The search runs from the right, so the innermost production wins: "a/Demo/b/Demo/x.lws"
        // tries folder "a/Demo/b", then "a". A match at 0 must end the loop, since at - 1 would
        // wrap around and start again from the end.
        for (size_t at = text.rfind ("Demo/"); at != std::string::npos; at = at == 0 ? std::string::npos : text.rfind ("Demo/", at - 1)) {
            // The match must begin a path component: "MyDemo/x.lws" does not count.
            if (at != 0 && text[at - 1] != '/')
                continue;
            const std::string folder = at == 0 ? "." : text.substr (0, at - 1);
            if (IsProductionFolder (folder.c_str ())) {
                OpenToolArchive (folder.c_str ());
                return text.substr (at);
            }
        }
    }
    return OpenToolInput (argument);
}

bool WriteToolOutput (const char* command, const char* path, const void* bytes, size_t count)
{
    char error[kOutputPathLength + 256];
    if (WriteOutputFile (path, bytes, count, true, error, sizeof error))
        return true;
    std::fprintf (stderr, "quarn-tool %s: %s\n", command, error);
    return false;
}

bool IsHelp (const char* argument)
{
    return std::strcmp (argument, "--help") == 0 || std::strcmp (argument, "-h") == 0;
}
