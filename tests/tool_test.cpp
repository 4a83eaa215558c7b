// quarn-tool as creators use it: pack a folder, list it, print its timeline.
#include <gtest/gtest.h>

#include "tests/run_command.h"
#include "tools/writers/image_writer.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

CommandRun Tool (const std::string& arguments)
{
    return RunQuarnTool (arguments);
}

// Binary mode keeps the byte counts exact, which matters because the listings are compared by
// size. The stream is a temporary, so the file is closed when the statement ends and is complete
// before the tool runs.
void Write (const fs::path& path, const std::string& text)
{
    fs::create_directories (path.parent_path ());
    std::ofstream (path, std::ios::binary) << text;
}

// Gives each test an empty place to work in. The folder itself is not created here; the first
// Write makes it along with the parents of its file.
class ToolTest : public testing::Test {
protected:
    // The process id keeps test programs that run at the same time out of each other's files.
    fs::path folder = fs::temp_directory_path () / ("quarn-tool-test-" + std::to_string (getpid ()));
    // Clears what an interrupted run with the same process id may have left; a folder that does
    // not exist is no error for remove_all. Symbolic links are removed themselves and not
    // followed, which the link test relies on.
    void SetUp () override { fs::remove_all (folder); }
    void TearDown () override { fs::remove_all (folder); }
};

// Covers an ordinary file, an empty one and one of 70000 bytes, more than a 16-bit size could
// express. The listing gives unpacked sizes and must be the same with and without --stored.
TEST_F (ToolTest, PackThenListRoundTripsAFolder)
{
    Write (folder / "data/Demo/Skrypt.txt", "init end_init begin end");
    Write (folder / "data/Demo/b.bin", std::string (70000, 'x'));
    Write (folder / "data/a.txt", "");
    for (const char* mode : {"", " --stored"}) {
        const std::string archive = (folder / "demo.dat").string ();
        CommandRun pack = Tool ("pack " + (folder / "data").string () + " -o " + archive + mode);
        ASSERT_EQ (pack.status, 0) << pack.out;
        CommandRun list = Tool ("list " + archive);
        EXPECT_EQ (list.status, 0);
        EXPECT_EQ (list.out, "23 Demo/Skrypt.txt\n70000 Demo/b.bin\n0 a.txt\n") << mode;
    }
}

// Links: one to a file inside the folder is packed under its own name, a dangling one is warned
// about, one leaving the folder is refused; an archive written into the folder is not packed on the
// next run.
TEST_F (ToolTest, PackFollowsLinksOnlyInsideTheFolder)
{
    const fs::path data = folder / "data";
    Write (data / "Demo/Skrypt.txt", "init end_init begin end");
    Write (data / "Demo/real.txt", "real");
    // A relative target counts from the folder of the link, so this one leads to Demo/real.txt and
    // the next leads to a file that does not exist.
    fs::create_symlink ("real.txt", data / "Demo/alias.txt");
    fs::create_symlink ("nothing.txt", data / "dangling.txt");
    Write (folder / "secret.txt", "secret");
    const std::string archive = (data / "demo.dat").string ();
    // The first run writes demo.dat into the folder being packed; the second finds it there and
    // must still produce the same three entries.
    for (int run = 0; run < 2; ++run) {
        CommandRun pack = Tool ("pack " + data.string () + " -o " + archive);
        EXPECT_EQ (pack.status, 0) << pack.out;
        EXPECT_NE (pack.out.find ("dangling.txt: the link to \"nothing.txt\" leads nowhere"), std::string::npos)
            << pack.out;
        CommandRun list = Tool ("list " + archive);
        EXPECT_EQ (list.out, "23 Demo/Skrypt.txt\n4 Demo/alias.txt\n4 Demo/real.txt\n") << "run " << run;
    }

    struct Case {
        const char* link;
        const char* target;
    };
    // Three ways out of the folder: a relative path that climbs from data/Demo to the secret file
    // beside data, a link to the parent folder itself, and an absolute path.
    const Case leaving[] = {{"Demo/leak.txt", "../../secret.txt"}, {"up", ".."}, {"absolute.txt", "/etc/hostname"}};
    for (const Case& c : leaving) {
        fs::create_symlink (c.target, data / c.link);
        CommandRun pack = Tool ("pack " + data.string () + " -o " + (folder / "other.dat").string ());
        EXPECT_EQ (pack.status, 1) << c.link << "\n" << pack.out;
        EXPECT_NE (pack.out.find (std::string (c.link) + ": the link to \"" + c.target + "\" leaves the folder"),
                   std::string::npos) << pack.out;
        // A refused run must not leave an archive behind, not even a partial one.
        EXPECT_FALSE (fs::exists (folder / "other.dat"));
        // Takes away the link and not its target, so that the next case is refused on account of
        // its own link.
        fs::remove (data / c.link);
    }
}

TEST_F (ToolTest, TimelinePrintsEntriesAndReleasePoints)
{
    Write (folder / "data/Demo/Skrypt.txt",
           "init set global duration 0:30:0 end_init\nbegin garbage_collection at 0:10:0 end\n");
    // What the player loads besides: the loading picture and the clip script.
    Write (folder / "data/Demo/ClipScript.txt", "begin end");
    ASSERT_TRUE (SaveFileBytes ((folder / "data/Demo/VodidAvore.jpg").string (),
                                WriteJPEG (MakeRasterImage (16, 16, 3, [] (int, int, uint8_t* p) { p[0] = p[1] = p[2] = 9; }), 90)));
    ASSERT_EQ (Tool ("pack " + (folder / "data").string () + " -o " + (folder / "demo.dat").string ()).status, 0);
    // A timeline without scenes is warned about; --quiet leaves the timeline alone on the output.
    CommandRun timeline = Tool ("timeline --quiet " + (folder / "demo.dat").string ());
    EXPECT_EQ (timeline.status, 0) << timeline.out;
    EXPECT_EQ (timeline.out, "0 0 - -\n30000 0 - -\nrelease 10000\n");
    // Without it, the warnings the load gave and their count close the output.
    timeline = Tool ("timeline " + (folder / "demo.dat").string ());
    EXPECT_EQ (timeline.status, 0) << timeline.out;
    EXPECT_NE (timeline.out.find ("warning: Demo/Skrypt.txt: the main section loads no scene"), std::string::npos)
        << timeline.out;
    EXPECT_NE (timeline.out.find ("release 10000\n1 warning while loading\n"), std::string::npos) << timeline.out;

    // A release point past the timeline's end is bad input, as for the tool's other commands.
    Write (folder / "data/Demo/Skrypt.txt",
           "init set global duration 0:30:0 end_init\nbegin garbage_collection at 2:00:0 end\n");
    ASSERT_EQ (Tool ("pack " + (folder / "data").string () + " -o " + (folder / "demo.dat").string ()).status, 0);
    timeline = Tool ("timeline --quiet " + (folder / "demo.dat").string ());
    EXPECT_EQ (timeline.status, 1) << timeline.out;
    EXPECT_NE (timeline.out.find ("garbage_collection at 120000 ms lies beyond the end of the timeline"), std::string::npos)
        << timeline.out;
}

// The tool says its version, and takes a scene on disk inside an unpacked production as the
// archive names it: its objects are found and the production's own looks apply.
TEST_F (ToolTest, VersionAndAProductionsSceneOnDisk)
{
    const CommandRun version = Tool ("--version");
    EXPECT_EQ (version.status, 0);
    EXPECT_EQ (version.out.rfind ("quarn-tool ", 0), 0u) << version.out;
    EXPECT_EQ (std::count (version.out.begin (), version.out.end (), '\n'), 1) << version.out;

    const std::string data = std::string (QUARN_BINARY_DIR) + "/production/data";
    const CommandRun list = Tool ("list " + std::string (QUARN_BINARY_DIR) + "/production/demo.dat");
    const size_t at = list.out.find (".lws\n");
    ASSERT_NE (at, std::string::npos) << list.out;
    const size_t start = list.out.rfind (' ', at) + 1;
    const std::string scene = list.out.substr (start, at + 4 - start);  // "Demo/NAME.lws"
    const CommandRun fromDisk = Tool ("programs --nv " + data + "/" + scene);
    const CommandRun fromArchive = Tool ("programs --nv " + std::string (QUARN_BINARY_DIR) + "/production/demo.dat:" + scene);
    EXPECT_EQ (fromDisk.status, 0) << fromDisk.out;
    EXPECT_EQ (fromArchive.status, 0) << fromArchive.out;
    EXPECT_EQ (fromDisk.out, fromArchive.out) << scene;
    EXPECT_NE (fromDisk.out.find ("object 0 "), std::string::npos) << fromDisk.out;
}

TEST_F (ToolTest, FailuresExitNonZeroWithAMessage)
{
    struct Case {
        std::string arguments;
        int status;
        const char* message;
    };
    Write (folder / "bad.dat", "c\x01\x02");
    const Case cases[] = {
        {"", 2, "usage"},
        {"frobnicate", 2, "quarn-tool: unknown command \"frobnicate\"\nsee quarn-tool --help\n"},
        {"list " + (folder / "missing.dat").string (), 1, "missing.dat"},
        {"list " + (folder / "bad.dat").string (), 1, "bad.dat"},
        {"pack " + (folder / "nowhere").string () + " -o " + (folder / "x.dat").string (), 1, "not a folder"},
        {"timeline " + (folder / "bad.dat").string (), 1, "too short"},
    };
    for (const Case& c : cases) {
        CommandRun run = Tool (c.arguments);
        EXPECT_EQ (run.status, c.status) << c.arguments << "\n" << run.out;
        EXPECT_NE (run.out.find (c.message), std::string::npos) << c.arguments << "\n" << run.out;
    }
    EXPECT_EQ (Tool ("--help").status, 0);
}

}  // namespace
