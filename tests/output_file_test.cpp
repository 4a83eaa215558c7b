// Writing outputs: a new file renamed onto its name when whole, never through a link, never over a
// file the run reads, over an existing file only when asked; inputs opened without blocking.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/input_file.h"
#include "base/output_file.h"

namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes. A path that cannot be opened gives an empty string, so
// matching non-empty text also proves the file is there. Symbolic links are followed.
std::string Contents (const fs::path& path)
{
    std::ifstream in (path, std::ios::binary);
    return std::string ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char> ());
}

// Each case starts from the same folder: plain files, two symbolic links, a hard link to the
// archive, a FIFO and a subfolder. SetUp rebuilds it, so a case may replace or damage these files
// without affecting the next one.
class OutputFileTest : public testing::Test {
protected:
    // The process id keeps test processes running at the same time out of each other's folder.
    fs::path folder = fs::temp_directory_path () / ("quarn-output-test-" + std::to_string (getpid ()));
    void SetUp () override
    {
        // Clears what an earlier run with the same process id left behind; mkfifo and the link
        // calls fail on names that already exist.
        fs::remove_all (folder);
        fs::create_directories (folder / "sub");
        // Each unnamed stream is closed at the end of its statement, so the text is on file before
        // later lines link to it or read it.
        std::ofstream (folder / "old.png") << "old picture";
        std::ofstream (folder / "demo.dat") << "the archive";
        std::ofstream (folder / "outside.txt") << "not ours";
        fs::create_symlink (folder / "outside.txt", folder / "link.png");
        // The target is never created, so if nowhere.txt exists later, something wrote through the
        // link.
        fs::create_symlink (folder / "nowhere.txt", folder / "dangling.png");
        // A second name for the same file as demo.dat: comparing paths would not reveal that it is
        // the archive.
        fs::create_hard_link (folder / "demo.dat", folder / "same.png");
        ASSERT_EQ (mkfifo ((folder / "fifo.png").c_str (), 0600), 0);
        // The noted inputs are held outside the fixture, so they are cleared before the archive is
        // noted and again in TearDown. The text given with the path is what a refusal calls the
        // file: "is the archive".
        ForgetInputFiles ();
        NoteInputFile ((folder / "demo.dat").c_str (), "the archive");
    }
    void TearDown () override
    {
        ForgetInputFiles ();
        fs::remove_all (folder);
    }
    // Nothing but the fixture's own files and what the case wrote: no temporary file left.
    int Leftovers ()
    {
        // Counts only names ending in .tmp directly in the folder; "sub" is not searched.
        int count = 0;
        for (const auto& entry : fs::directory_iterator (folder))
            count += entry.path ().extension () == ".tmp" ? 1 : 0;
        return count;
    }
};

// The cases share one folder and run in order. All the refusals but the first ask for replacement,
// so permission to overwrite does not lift them.
TEST_F (OutputFileTest, EachNameIsWrittenOrRefusedWithItsReason)
{
    const struct {
        const char* name;
        bool replace;
        const char* refusal;              // nullptr: written
    } cases[] = {
        {"new.png", false, nullptr},
        {"old.png", false, "already exists (--overwrite replaces it)"},
        {"old.png", true, nullptr},
        {"link.png", true, "is a symbolic link; an output is never written through one"},
        {"dangling.png", true, "is a symbolic link"},
        {"fifo.png", true, "is a FIFO, not a file to write"},
        {"sub", true, "is a folder, not a file to write"},
        {"demo.dat", true, "is the archive"},
        {"same.png", true, "is the archive"},
        {"missing/new.png", true, "the folder"},
    };
    for (const auto& c : cases) {
        const std::string path = (folder / c.name).string ();
        char error[kOutputPathLength + 256] = "";
        const bool written = WriteOutputFile (path.c_str (), "new", 3, c.replace, error, sizeof error);
        EXPECT_EQ (written, c.refusal == nullptr) << c.name << ": " << error;
        if (c.refusal != nullptr) {
            // Matched as a part of the message, since some reasons go on after the words listed,
            // such as "the folder".
            EXPECT_NE (std::string (error).find (c.refusal), std::string::npos) << c.name << ": " << error;
            // Searching backwards from position 0 can match only at the very start, so this is a
            // starts-with test.
            EXPECT_EQ (std::string (error).rfind (path, 0), 0u) << "the message starts with the name: " << error;
        } else {
            EXPECT_EQ (Contents (path), "new") << c.name;
        }
    }
    EXPECT_EQ (Contents (folder / "outside.txt"), "not ours");
    EXPECT_FALSE (fs::exists (folder / "nowhere.txt"));
    // demo.dat and same.png share their contents, so a write in place through either name would
    // show here.
    EXPECT_EQ (Contents (folder / "demo.dat"), "the archive");
    // Renaming a new file onto the link would leave outside.txt intact but replace the link
    // itself, which the contents check above cannot tell.
    EXPECT_TRUE (fs::is_symlink (folder / "link.png"));
    EXPECT_EQ (Leftovers (), 0);
}

TEST_F (OutputFileTest, AnAbandonedOrFailedOutputLeavesTheOldFileWholeAndNoTemporary)
{
    const std::string path = (folder / "old.png").string ();
    char error[kOutputPathLength + 256] = "";
    QuarnOutputFile out;
    ASSERT_TRUE (BeginOutputFile (&out, path.c_str (), true, error, sizeof error)) << error;
    EXPECT_TRUE (WriteOutputBytes (&out, "half", 4, error, sizeof error));
    EXPECT_EQ (Contents (path), "old picture");  // nothing reaches the name before it is whole
    AbandonOutputFile (&out);
    EXPECT_EQ (Contents (path), "old picture");
    EXPECT_EQ (Leftovers (), 0);

    // A write that fails (here: the descriptor taken away, as a full disk fails it) names the
    // system's reason, and finishing then puts nothing at the name.
    ASSERT_TRUE (BeginOutputFile (&out, path.c_str (), true, error, sizeof error)) << error;
    close (out.fd);
    // Writing to a descriptor opened read-only fails with EBADF, the "Bad file descriptor"
    // expected below. The real descriptor is closed first so that it does not leak.
    out.fd = open ("/dev/null", O_RDONLY);
    EXPECT_FALSE (WriteOutputBytes (&out, "new", 3, error, sizeof error));
    EXPECT_NE (std::string (error).find (path + ": cannot be written (Bad file descriptor)"), std::string::npos) << error;
    AbandonOutputFile (&out);
    EXPECT_EQ (Contents (path), "old picture");
    EXPECT_EQ (Leftovers (), 0);
}

TEST_F (OutputFileTest, AFileThatAppearsWhileTheOutputIsWrittenIsKeptWithoutOverwrite)
{
    const std::string path = (folder / "late.png").string ();
    char error[kOutputPathLength + 256] = "";
    QuarnOutputFile out;
    // The name is still free here, so beginning succeeds even without permission to replace.
    ASSERT_TRUE (BeginOutputFile (&out, path.c_str (), false, error, sizeof error)) << error;
    EXPECT_TRUE (WriteOutputBytes (&out, "new", 3, error, sizeof error));
    // Takes the name between begin and finish, so a check made only at the beginning would miss
    // it.
    std::ofstream (path) << "someone else's";
    EXPECT_FALSE (FinishOutputFile (&out, error, sizeof error));
    EXPECT_NE (std::string (error).find ("already exists"), std::string::npos) << error;
    EXPECT_EQ (Contents (path), "someone else's");
    // Nothing abandons the output after the failed finish, so finishing has to remove its
    // temporary file itself.
    EXPECT_EQ (Leftovers (), 0);
}

TEST_F (OutputFileTest, InputsOpenWithoutBlockingAndOnlyAsPlainFiles)
{
    const struct {
        const char* name;
        bool noFollow;
        const char* refusal;
    } cases[] = {
        {"old.png", false, nullptr},
        {"link.png", false, nullptr},
        {"link.png", true, "is a symbolic link, not a file"},
        {"fifo.png", false, "is a FIFO, not a file"},  // no writer: a blocking open would wait for good
        {"sub", false, "is a folder, not a file"},
        {"nothing.png", false, "cannot be opened (No such file or directory)"},
    };
    for (const auto& c : cases) {
        const std::string path = (folder / c.name).string ();
        struct stat info {};
        char error[kOutputPathLength + 256] = "";
        const int fd = OpenInputFile (path.c_str (), c.noFollow, &info, error, sizeof error);
        EXPECT_EQ (fd >= 0, c.refusal == nullptr) << c.name << ": " << error;
        if (fd >= 0)
            close (fd);
        else
            EXPECT_EQ (std::string (error), path + ": " + c.refusal) << c.name;
    }
    std::vector<uint8_t> bytes;
    char error[kOutputPathLength + 256] = "";
    // "old picture" is 11 bytes long: a limit of 5 refuses it, while the limit of 11 below accepts
    // it, so the limit itself is still allowed.
    EXPECT_FALSE (ReadInputFile ((folder / "old.png").c_str (), 5, &bytes, error, sizeof error));
    EXPECT_NE (std::string (error).find ("is 11 bytes, more than the 5 bytes"), std::string::npos) << error;
    ASSERT_TRUE (ReadInputFile ((folder / "old.png").c_str (), 11, &bytes, error, sizeof error)) << error;
    EXPECT_EQ (std::string (bytes.begin (), bytes.end ()), "old picture");
}

}  // namespace
