// quarn-tool check: loads a production as the player does before its first frame (offscreen) and
// prints every warning and error once, grouped by the file they are about; the exit status says
// clean (0), errors (1) or warnings only (3), for a maker's own scripts to gate on.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/archive.h"
#include "base/report.h"
#include "base/status.h"
#include "core/render_buffer.h"
#include "core/timeline.h"
#include "shell/capabilities.h"
#include "shell/demo_load.h"
#include "shell/loading_screen.h"
#include "shell/music.h"
#include "shell/options.h"
#include "tools/quarn-tool/tool_commands.h"
#include "tools/quarn-tool/tool_engine.h"
#include "tools/quarn-tool/tool_input.h"

namespace {

constexpr int kCheckWarnings = 3;         // the exit status of a production with warnings only

struct Finding {
    bool error;
    std::string text;                     // the whole message, its file included
    int times;
};

struct FileFindings {
    std::string file;                     // what the messages are about; "" for the production as a whole
    std::vector<Finding> findings;
};

// What the report listener (which has no data of its own) collects during the one check of the run.
std::vector<FileFindings> groups;
const char* checked = "";

// Whether a word names a file: no space in it, and a dot or a slash.
bool LooksLikeFile (const std::string& word)
{
    return !word.empty () && word.find_first_of (" \t") == std::string::npos &&
           word.find_first_of ("./") != std::string::npos;
}

// The file a message is about: its first word, up to the colon or space after it, when that names a
// file (on its first line, else on its last: a message may open with the box's own words).
std::string FileOf (const std::string& text, size_t* after)
{
    size_t lineStart = 0;
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            const size_t lastBreak = text.rfind ('\n');
            if (lastBreak == std::string::npos)
                break;
            lineStart = lastBreak + 1;
        }
        const size_t end = text.find_first_of (": \n", lineStart);
        const std::string word = text.substr (lineStart, end == std::string::npos ? std::string::npos : end - lineStart);
        if (end != std::string::npos && text[end] != '\n' && LooksLikeFile (word)) {
            *after = end;
            return word;
        }
    }
    *after = std::string::npos;
    return "";
}

void Collect (ReportKind kind, const char*, const char* message);

void PrintReport ()
{
    SetReportListener (nullptr);
    int errors = 0, warnings = 0, files = 0;
    for (const FileFindings& group : groups) {
        std::printf ("%s\n", group.file.empty () ? "(the production)" : group.file.c_str ());
        files += group.file.empty () ? 0 : 1;
        for (const Finding& finding : group.findings) {
            (finding.error ? errors : warnings) += 1;
            std::string text = finding.text;
            size_t after = 0;
            const std::string file = FileOf (text, &after);
            if (!file.empty ()) {
                // The file is the group's heading: the line says the rest, from after ": " or " ".
                const size_t lineStart = text.rfind ('\n', after) == std::string::npos ? 0 : text.rfind ('\n', after) + 1;
                size_t restStart = after + (text[after] == ':' ? 1 : 0);
                while (restStart < text.size () && text[restStart] == ' ')
                    ++restStart;
                text = text.substr (0, lineStart) + text.substr (restStart);
            }
            for (size_t at = 0; (at = text.find ('\n', at)) != std::string::npos; at += 2)
                text.replace (at, 1, "\n    ");
            std::printf ("  %s: %s", finding.error ? "error" : "warning", text.c_str ());
            if (finding.times > 1)
                std::printf (" (%d times)", finding.times);
            std::printf ("\n");
        }
    }
    if (errors == 0 && warnings == 0)
        std::printf ("%s: no errors, no warnings\n", checked);
    else
        std::printf ("%s: %d error%s, %d warning%s\n", checked, errors, errors == 1 ? "" : "s", warnings,
                     warnings == 1 ? "" : "s");
    std::fflush (stdout);
}

void Collect (ReportKind kind, const char*, const char* message)
{
    const std::string text (message);
    size_t after = 0;
    const std::string file = FileOf (text, &after);
    const bool error = kind != kReportWarning;
    FileFindings* group = nullptr;
    for (FileFindings& g : groups)
        if (g.file == file)
            group = &g;
    if (group == nullptr) {
        groups.push_back ({file, {}});
        group = &groups.back ();
    }
    bool seen = false;
    for (Finding& finding : group->findings)
        if (finding.error == error && finding.text == text) {
            ++finding.times;
            seen = true;
        }
    if (!seen)
        group->findings.push_back ({error, text, 1});
    // A fatal error ends the process when this returns: the report goes out first.
    if (kind == kReportFatal)
        PrintReport ();
}

int Verdict ()
{
    PrintReport ();
    bool errors = false, warnings = false;
    for (const FileFindings& group : groups)
        for (const Finding& finding : group.findings)
            (finding.error ? errors : warnings) = true;
    return errors ? 1 : warnings ? kCheckWarnings : 0;
}

int Failed (const QuarnError& error)
{
    Collect (kReportMessage, error.caption, error.message);
    return Verdict ();
}

}  // namespace

int ToolCheck (int argc, char** argv)
{
    if (argc != 2 || IsHelp (argv[1]) || argv[1][0] == '-') {
        const bool help = argc == 2 && IsHelp (argv[1]);
        std::fprintf (help ? stdout : stderr,
                      "usage: quarn-tool check PRODUCTION\n"
                      "Loads the production (an archive, or a folder holding Demo/Skrypt.txt) as the player does\n"
                      "before its first frame, on an offscreen context, soundtrack beside it included, and prints\n"
                      "every error and warning once, grouped by the file it is about.\n"
                      "Exit status: 0 clean, 1 errors, 3 warnings only, 2 bad usage.\n");
        return help ? 0 : 2;
    }
    // As the player: the production's folder is the working folder, where the soundtrack lies.
    static std::string path;
    path = argv[1];
    while (path.size () > 1 && path.back () == '/')
        path.pop_back ();
    checked = argv[1];
    const size_t slash = path.rfind ('/');
    if (slash != std::string::npos) {
        const std::string folder = slash == 0 ? "/" : path.substr (0, slash);
        if (chdir (folder.c_str ()) != 0) {
            std::fprintf (stderr, "quarn-tool check: the folder \"%s\" cannot be entered\n", folder.c_str ());
            return 1;
        }
        path = path.substr (slash + 1);
    }
    SetWarningsQuiet (true);  // and no message boxes: everything comes to Collect
    SetReportListener (Collect);

    char message[1024] = "";
    QuarnError error {};
    if (!TryOpenArchive (path.c_str (), message, sizeof message)) {
        Failf (&error, 1, "%s", message);
        return Failed (error);
    }
    static QuarnRenderBuffer engine {};  // the command's one engine record, as the player's
    QuarnRenderBuffer* state = &engine;
    QuarnLoadProgress progress {};
    InitSettings (&state->settings, &state->geometry, &state->schedule);
    if (!ReadScriptInit (kTimelineScript, state, &error))
        return Failed (error);
    PlatformWindow* window = nullptr;
    PlatformGLContext* context = nullptr;
    if (!StartToolContext (state, "check", &window, &context))
        return 1;
    if (!CapabilitiesMeetRequirements (state->capabilities)) {
        std::fprintf (stderr, "quarn-tool check: the driver does not meet the player's requirements\n");
        return 1;
    }
    QuarnLaunchOptions options {};
    char noArguments[] = "quarn";
    char* arguments[] = {noArguments, nullptr};
    char optionError[256];
    ParseLaunchOptions (1, arguments, &options, optionError, sizeof optionError);
    ApplyLaunchOptions (&options, &state->settings, &state->geometry, &state->schedule);
    MusicInit (path.c_str (), false);
    MusicFree ();
    if (!LoadDemo (state, &progress, window, context, nullptr, nullptr, &error))
        return Failed (error);
    ReleaseLoadProgress (&progress);
    ReleaseRenderState (state);
    return Verdict ();
}
