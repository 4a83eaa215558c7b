// quarn-tool as creators use it: pack a folder, list it, print its timeline.
#include <gtest/gtest.h>

#include "tests/run_command.h"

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

void Write (const fs::path& path, const std::string& text)
{
    fs::create_directories (path.parent_path ());
    std::ofstream (path, std::ios::binary) << text;
}

class ToolTest : public testing::Test {
protected:
    fs::path folder = fs::temp_directory_path () / ("quarn-tool-test-" + std::to_string (getpid ()));
    void SetUp () override { fs::remove_all (folder); }
    void TearDown () override { fs::remove_all (folder); }
};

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

TEST_F (ToolTest, TimelinePrintsEntriesAndReleasePoints)
{
    Write (folder / "data/Demo/Skrypt.txt",
           "init set global duration 0:30:0 end_init\nbegin garbage_collection at 0:10:0 end\n");
    ASSERT_EQ (Tool ("pack " + (folder / "data").string () + " -o " + (folder / "demo.dat").string ()).status, 0);
    CommandRun timeline = Tool ("timeline " + (folder / "demo.dat").string ());
    EXPECT_EQ (timeline.status, 0) << timeline.out;
    EXPECT_EQ (timeline.out, "0 0 - -\n30000 0 - -\nrelease 10000\n");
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
        {"frobnicate", 2, "unknown command"},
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
