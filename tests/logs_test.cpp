// The diagnostic logs: old ones removed, the types log written only where a "log" folder exists.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "base/logs.h"
#include "core/types_log.h"

namespace {

namespace fs = std::filesystem;

class LogsTest : public testing::Test {
protected:
    fs::path folder = fs::temp_directory_path () / ("quarn-logs-test-" + std::to_string (getpid ()));
    fs::path previous;
    void SetUp () override
    {
        fs::remove_all (folder);
        fs::create_directories (folder);
        previous = fs::current_path ();
        fs::current_path (folder);
    }
    void TearDown () override
    {
        fs::current_path (previous);
        fs::remove_all (folder);
    }
};

TEST_F (LogsTest, WithoutALogFolderNothingIsWritten)
{
    RemoveOldLogs ();
    WriteTypesLog ();
    EXPECT_TRUE (fs::is_empty (folder));
}

TEST_F (LogsTest, TheTypesLogHoldsOneRunOfEntriesOnOneLine)
{
    fs::create_directories ("log");
    std::ofstream ("log/types.log") << "old run";
    std::ofstream ("log/files.log") << "old";
    std::ofstream ("log/shader.log") << "kept";
    RemoveOldLogs ();
    WriteTypesLog ();
    EXPECT_FALSE (fs::exists ("log/files.log"));
    EXPECT_TRUE (fs::exists ("log/shader.log"));  // the shader log has another name than the removed one
    std::stringstream text;
    text << std::ifstream ("log/types.log").rdbuf ();
    const std::string pattern =
        "Envelope size: \\d+Key size: \\d+QuarnScene size: \\d+QuarnObject size: \\d+QuarnLight size: \\d+"
        "QuarnCamera size: \\d+QuarnRenderBuffer size: \\d+QuarnSceneDescription size: \\d+QuarnEffect size: \\d+"
        "QuarnSimpleImage size: \\d+QuarnObjectData size: \\d+QuarnSurfaceData size: \\d+"
        "QuarnSimpleTriangleObject size: \\d+QuarnShaderHashTable size: \\d+QuarnBone size: \\d+";
    EXPECT_TRUE (std::regex_match (text.str (), std::regex (pattern))) << text.str ();
}

std::string Text (const fs::path& path)
{
    std::stringstream text;
    text << std::ifstream (path).rdbuf ();
    return text.str ();
}

// A "log" that is a link is refused with a warning: nothing in the folder it points to is removed
// or written.
TEST_F (LogsTest, ALogLinkIsNotFollowed)
{
    fs::create_directories ("elsewhere");
    std::ofstream ("elsewhere/files.log") << "theirs";
    std::ofstream ("elsewhere/types.log") << "theirs";
    fs::create_directory_symlink ("elsewhere", "log");
    testing::internal::CaptureStderr ();
    RemoveOldLogs ();
    WriteTypesLog ();
    const std::string messages = testing::internal::GetCapturedStderr ();
    EXPECT_NE (messages.find ("warning: \"log\" is a symbolic link, not a folder"), std::string::npos) << messages;
    EXPECT_EQ (Text ("elsewhere/files.log"), "theirs");
    EXPECT_EQ (Text ("elsewhere/types.log"), "theirs");
    EXPECT_EQ (OpenLogFile ("shader.log", "w"), nullptr);
    EXPECT_FALSE (fs::exists ("elsewhere/shader.log"));
}

// Links inside a real log folder: a removed name takes the link away, never its target, and a log
// is not written through one.
TEST_F (LogsTest, LinksInsideTheLogFolderAreNotFollowed)
{
    fs::create_directories ("log");
    std::ofstream ("outside.txt") << "theirs";
    fs::create_symlink ("../outside.txt", "log/files.log");
    RemoveOldLogs ();
    EXPECT_FALSE (fs::is_symlink ("log/files.log"));
    EXPECT_EQ (Text ("outside.txt"), "theirs");
    fs::create_symlink ("../outside.txt", "log/shader.log");
    EXPECT_EQ (OpenLogFile ("shader.log", "w"), nullptr);
    fs::create_symlink ("../outside.txt", "log/types.log");
    WriteTypesLog ();
    EXPECT_EQ (Text ("outside.txt"), "theirs");
}

// A FIFO or a second name of another file at a log's name is not opened for writing: the run
// neither waits on the FIFO nor cuts the other file short.
TEST_F (LogsTest, AFifoOrAHardLinkAtALogsNameIsLeftAlone)
{
    fs::create_directories ("log");
    std::ofstream ("precious.txt") << "theirs";
    fs::create_hard_link ("precious.txt", "log/shader.log");
    ASSERT_EQ (mkfifo ("log/types.log", 0600), 0);
    testing::internal::CaptureStderr ();
    EXPECT_EQ (OpenLogFile ("shader.log", "w"), nullptr);
    WriteTypesLog ();  // returns: a blocking open of the FIFO would wait for a reader for good
    const std::string messages = testing::internal::GetCapturedStderr ();
    EXPECT_EQ (Text ("precious.txt"), "theirs");
    EXPECT_NE (messages.find ("\"log/shader.log\" is a file with another name too"), std::string::npos) << messages;
    EXPECT_NE (messages.find ("\"log/types.log\" is a FIFO"), std::string::npos) << messages;
    EXPECT_EQ (messages.find ("types.log", messages.find ("types.log") + 1), std::string::npos) << "said once: " << messages;
}

}  // namespace
