// Installing as a Linux user does: cmake --install into a prefix of one's own gives programs that
// run from there (the video module found beside them), man pages that say what --help says, a
// desktop entry, an icon and bash completion; cpack -G DEB gives a package that depends on the
// libraries it links.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/run_command.h"

namespace {

namespace fs = std::filesystem;

const std::string kBuild = QUARN_BINARY_DIR;

std::string FileText (const fs::path& path)
{
    std::ifstream in (path);
    std::stringstream text;
    text << in.rdbuf ();
    return text.str ();
}

// Runs of blanks as one space, none at either end: the man page's text as filled, whatever its
// width, against the help's lines.
std::string Collapsed (const std::string& text)
{
    std::string out;
    for (char c : text) {
        const bool blank = c == ' ' || c == '\t' || c == '\n';
        if (blank && (out.empty () || out.back () == ' '))
            continue;
        out.push_back (blank ? ' ' : c);
    }
    while (!out.empty () && out.back () == ' ')
        out.pop_back ();
    return out;
}

std::string Rendered (const fs::path& page)
{
    const CommandRun run = RunCommand ("LC_ALL=C MANWIDTH=400 man -l -P cat '" + page.string () + "'");
    EXPECT_EQ (run.status, 0) << run.out;
    return Collapsed (run.out);
}

// Every line of a help text is in the page: items, paragraphs, headings (in capitals, as sections).
void ExpectPageSaysTheHelp (const std::string& page, const std::string& help, const std::string& what)
{
    std::istringstream stream (help);
    std::vector<std::string> lines;
    for (std::string line; std::getline (stream, line);)
        lines.push_back (line);
    int checked = 0;
    for (size_t i = 0; i < lines.size (); ++i) {
        const std::string& line = lines[i];
        std::string text = Collapsed (line);
        if (text.empty () || text.rfind ("usage: quarn [", 0) == 0 || text == "usage: quarn-tool COMMAND [ARGS]")
            continue;
        if (text.rfind ("usage: ", 0) == 0)
            text = text.substr (7);
        // A heading is a line ending in ':' with an item below it.
        if (line[0] != ' ' && text.back () == ':' && i + 1 < lines.size () && lines[i + 1].rfind ("  ", 0) == 0)
            for (char& c : text.erase (text.size () - 1))
                c = char (std::toupper (static_cast<unsigned char> (c)));
        EXPECT_NE (page.find (text), std::string::npos) << what << ": the man page lacks \"" << text << "\"";
        ++checked;
    }
    EXPECT_GT (checked, 0) << what << ":\n" << help;
}

class InstallTest : public testing::Test {
protected:
    fs::path folder = fs::temp_directory_path () / ("quarn-install-test-" + std::to_string (getpid ()));
    void SetUp () override
    {
        fs::remove_all (folder);
        fs::create_directories (folder);
    }
    void TearDown () override { fs::remove_all (folder); }
};

TEST_F (InstallTest, APrefixOfOnesOwnGetsProgramsThatRunAndTheirPages)
{
    const fs::path prefix = folder / "prefix";
    const CommandRun install = RunCommand ("cmake --install '" + kBuild + "' --prefix '" + prefix.string () + "'");
    ASSERT_EQ (install.status, 0) << install.out;
    for (const char* file : {"bin/quarn", "bin/quarn-tool", "lib/quarn/quarn-video.so", "share/man/man1/quarn.1",
                             "share/man/man1/quarn-tool.1", "share/applications/quarn.desktop",
                             "share/icons/hicolor/scalable/apps/quarn.svg", "share/bash-completion/completions/quarn",
                             "share/bash-completion/completions/quarn-tool", "share/quarn/demo.dat",
                             "share/quarn/Ondrel.mp3"})
        EXPECT_TRUE (fs::is_regular_file (prefix / file)) << file;

    const std::string quarn = (prefix / "bin/quarn").string (), tool = (prefix / "bin/quarn-tool").string ();
    CommandRun run = RunCommand ("'" + quarn + "' --version");
    EXPECT_EQ (run.status, 0) << run.out;
    EXPECT_EQ (run.out.rfind ("quarn ", 0), 0u) << run.out;

    // The pages render, and say what the installed programs' help says, command by command.
    const std::string player = Rendered (prefix / "share/man/man1/quarn.1");
    EXPECT_NE (player.find ("NAME quarn - play a real-time 3D demo production"), std::string::npos) << player;
    EXPECT_NE (player.find ("EXIT STATUS"), std::string::npos) << player;
    ExpectPageSaysTheHelp (player, RunCommand ("'" + quarn + "' --help").out, "quarn --help");
    const std::string tools = Rendered (prefix / "share/man/man1/quarn-tool.1");
    const CommandRun toolHelp = RunCommand ("'" + tool + "' --help");
    ExpectPageSaysTheHelp (tools, toolHelp.out, "quarn-tool --help");
    std::istringstream lines (toolHelp.out);
    bool listing = false;
    int commands = 0;
    for (std::string line; std::getline (lines, line);) {
        if (line == "commands:") {
            listing = true;
        } else if (listing && line.rfind ("  ", 0) == 0) {
            const std::string command = line.substr (2, line.find (' ', 2) - 2);
            ExpectPageSaysTheHelp (tools, RunCommand ("'" + tool + "' " + command + " --help").out,
                                   "quarn-tool " + command + " --help");
            ++commands;
        } else {
            listing = false;
        }
    }
    EXPECT_GE (commands, 8) << toolHelp.out;

    // The installed player finds its video module under the prefix, nowhere else.
    const fs::path video = folder / "film.mp4";
    run = RunCommand ("cd '" + folder.string () + "' && SDL_AUDIODRIVER=dummy '" + quarn +
                      "' --headless --mode 64x48 --frames 3 --fps 5 --video film.mp4 '" +
                      (prefix / "share/quarn/demo.dat").string () + "'");
    EXPECT_EQ (run.status, 0) << run.out;
    EXPECT_GT (fs::exists (video) ? fs::file_size (video) : 0, 1000u) << run.out;

    // The desktop entry plays the installed production with the installed player.
    const std::string entry = FileText (prefix / "share/applications/quarn.desktop");
    EXPECT_NE (entry.find ("\nExec=" + quarn + " " + (prefix / "share/quarn/demo.dat").string () + "\n"),
               std::string::npos)
        << entry;
    EXPECT_NE (entry.find ("\nIcon=quarn\n"), std::string::npos) << entry;
    run = RunCommand ("desktop-file-validate '" + (prefix / "share/applications/quarn.desktop").string () + "'");
    EXPECT_EQ (run.status, 0) << run.out;
    EXPECT_EQ (run.out, "");

    // Bash completes the options and commands the installed programs have.
    const struct {
        const char* file;
        const char* function;
        const char* words;
        const char* completions;
    } completions[] = {
        {"quarn", "_quarn", "quarn --sh", "--shadow-map --shot"},
        {"quarn", "_quarn", "quarn --shadow-map ''", "1024 256 512"},
        {"quarn", "_quarn", "quarn --vsync o", "off on"},
        {"quarn-tool", "_quarn_tool", "quarn-tool p", "pack programs"},
        {"quarn-tool", "_quarn_tool", "quarn-tool pack -", "--help --stored -o"},
    };
    for (const auto& c : completions) {
        const std::string script = "PATH='" + (prefix / "bin").string () + "':$PATH; . '" +
                                   (prefix / "share/bash-completion/completions" / c.file).string () +
                                   "'; COMP_WORDS=(" + c.words + "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); " +
                                   c.function + "; printf \"%s\\n\" \"${COMPREPLY[@]}\" | sort | paste -sd \" \"";
        run = RunCommand ("bash -c '" + [&] {
            std::string quoted;
            for (char ch : script)
                quoted += ch == '\'' ? std::string ("'\\''") : std::string (1, ch);
            return quoted;
        }() + "'");
        EXPECT_EQ (run.out, std::string (c.completions) + "\n") << c.words;
    }
}

TEST_F (InstallTest, TheDebianPackageDependsOnTheLibrariesItLinks)
{
    const CommandRun pack =
        RunCommand ("cd '" + kBuild + "' && cpack -G DEB --config CPackConfig.cmake -B '" + folder.string () + "'");
    ASSERT_EQ (pack.status, 0) << pack.out;
    fs::path deb;
    for (const auto& entry : fs::directory_iterator (folder))
        if (entry.path ().extension () == ".deb")
            deb = entry.path ();
    ASSERT_FALSE (deb.empty ()) << pack.out;
    const CommandRun depends = RunCommand ("dpkg-deb -f '" + deb.string () + "' Depends");
    ASSERT_EQ (depends.status, 0) << depends.out;
    // The libraries of the player, of its video module and of the C++ runtime, each by the package
    // that holds it.
    for (const char* package : {"libc6", "libstdc++6", "libsdl2-2.0-0", "libsdl2-mixer-2.0-0", "libjpeg62-turbo",
                                "libpng16-16", "zlib1g", "libxxhash0", "libavcodec59", "libavformat59",
                                "libswscale6"})
        EXPECT_NE (depends.out.find (std::string (package) + " ("), std::string::npos) << package << ": " << depends.out;
    const CommandRun contents = RunCommand ("dpkg-deb -c '" + deb.string () + "'");
    for (const char* file : {"./usr/bin/quarn\n", "./usr/bin/quarn-tool\n", "./usr/lib/quarn/quarn-video.so\n",
                             "./usr/share/man/man1/quarn.1\n", "./usr/share/applications/quarn.desktop\n",
                             "./usr/share/quarn/demo.dat\n"})
        EXPECT_NE (contents.out.find (file), std::string::npos) << file << contents.out;
    const CommandRun entry =
        RunCommand ("dpkg-deb --fsys-tarfile '" + deb.string () + "' | tar -xO ./usr/share/applications/quarn.desktop");
    EXPECT_NE (entry.out.find ("\nExec=/usr/bin/quarn /usr/share/quarn/demo.dat\n"), std::string::npos) << entry.out;
}

}  // namespace
