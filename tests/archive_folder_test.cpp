// A production folder read as the archive packed from it: the same directory and bytes, the same
// refusals, and the sample production drawing the same pictures from its folder as from demo.dat.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/archive.h"
#include "tests/run_command.h"

namespace {

namespace fs = std::filesystem;

// Checks that a folder on disk and the archive packed from it look the same to a reader. The
// fixture lays out a temporary folder, the tool packs it, and both forms go in turn through
// TryOpenArchive into one process-wide archive layer. Since the second open replaces the first,
// Directory copies names and bytes out before that happens. A table of folders then tests the
// refusals, and a last test runs the real programs on the sample production in both forms and
// compares pictures and printed output.
struct Listed {
    std::string name;
    std::string bytes;
    bool operator== (const Listed&) const = default;
};

// The directory and contents of the archive layer as it stands.
std::vector<Listed> Directory ()
{
    std::vector<Listed> listed;
    for (int i = 0; i < ArchiveEntryCount (); ++i) {
        const ArchiveFile* entry = ArchiveEntry (i);
        // The size is passed explicitly because entry bytes may hold zeros, as the mesh below
        // does, and are not a terminated string.
        listed.push_back ({entry->name, std::string (reinterpret_cast<const char*> (FileData (entry)), entry->size)});
    }
    return listed;
}

// A file that cannot be opened gives an empty string and no error, so a caller comparing two
// results must also check that they are not empty.
std::string Read (const fs::path& path)
{
    std::ifstream in (path, std::ios::binary);
    return std::string (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char> ());
}

class ArchiveFolderTest : public testing::Test {
protected:
    // The process id keeps test processes that run at the same time out of each other's folder.
    fs::path folder = fs::temp_directory_path () / ("quarn-archive-folder-" + std::to_string (getpid ()));
    fs::path data = folder / "data";
    void SetUp () override
    {
        // Whatever an earlier run with the same process id left behind would otherwise show up as
        // extra entries.
        fs::remove_all (folder);
        fs::create_directories (data / "Demo/Sub");
    }
    void TearDown () override
    {
        CloseArchive (nullptr);
        fs::remove_all (folder);
    }
    // Writes below data, replacing a file that exists; the parent folder must be there already.
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // next step reads them.
    void Put (const std::string& name, const std::string& bytes)
    {
        std::ofstream (data / name, std::ios::binary) << bytes;
    }
};

TEST_F (ArchiveFolderTest, AFolderReadsAsTheArchivePackedFromIt)
{
    Put ("Demo/Skrypt.txt", "init end_init begin end\n");
    // The length 12 is 4 + 4 + 4 bytes. Without it the string would end at the first zero, after
    // "FORM".
    Put ("Demo/Sub/Mesh.lwo", std::string ("FORM\0\0\0\4LWO2", 12));
    Put ("Demo/Empty.txt", "");
    Put ("Demo/Case.TXT", "upper");
    Put ("Demo/case.txt", "lower");
    Put ("Demo/back\\slash.txt", "a backslash is a separator in an archive name");
    fs::create_symlink ("Sub/Mesh.lwo", data / "Demo/Alias.lwo");  // inside: read under its own name
    fs::create_directory_symlink ("Sub", data / "Demo/SubLink");   // a folder link: not followed
    fs::create_symlink ("Nowhere.txt", data / "Demo/Dangling.txt");
    // A pipe with no writer would block a plain open for reading, so the walk has to recognise it
    // by its type.
    ASSERT_EQ (mkfifo ((data / "Demo/Pipe").c_str (), 0600), 0);

    const fs::path archive = folder / "demo.dat";
    const CommandRun pack = RunQuarnTool ("pack " + data.string () + " -o " + archive.string ());
    ASSERT_EQ (pack.status, 0) << pack.out;
    char message[512] = "";
    ASSERT_TRUE (TryOpenArchive (archive.c_str (), message, sizeof message)) << message;
    const std::vector<Listed> packed = Directory ();

    // Captured only around the folder's open, so the warnings checked below come from reading the
    // folder and not from the archive.
    testing::internal::CaptureStderr ();
    ASSERT_TRUE (TryOpenArchive (data.c_str (), message, sizeof message)) << message;
    const std::string warnings = testing::internal::GetCapturedStderr ();
    EXPECT_EQ (Directory (), packed);
    // Seven remain once the folder link, the dangling link and the pipe are left out. Names sort
    // by byte value, capitals first: Alias, Case.TXT, Empty, Skrypt, Sub/Mesh, back/slash,
    // case.txt, which is why the mesh is at index 4.
    ASSERT_EQ (packed.size (), 7u);
    EXPECT_EQ (packed[0].name, "Demo/Alias.lwo");
    EXPECT_EQ (packed[4].name, "Demo/Sub/Mesh.lwo");
    EXPECT_EQ (packed[0].bytes, packed[4].bytes);
    EXPECT_EQ (packed[1].name, "Demo/Case.TXT");
    EXPECT_NE (FileFind ("Demo/back/slash.txt"), nullptr);
    EXPECT_NE (FileFind ("Demo/Empty.txt"), nullptr);
    for (const char* left : {"Demo/SubLink: a link to a folder is not followed",
                             "Demo/Dangling.txt: the link to \"Nowhere.txt\" leads nowhere",
                             "Demo/Pipe: not a regular file"})
        EXPECT_NE (warnings.find (left), std::string::npos) << left << "\n" << warnings;
    // Read again, the folder gives what it holds now.
    Put ("Demo/Empty.txt", "no longer empty");
    // The trailing slash also checks that such a path gives the same entry names, since the lookup
    // below uses the plain one.
    ASSERT_TRUE (TryOpenArchive ((data.string () + "/").c_str (), message, sizeof message)) << message;
    ArchiveFile* file = FileFind ("Demo/Empty.txt");
    ASSERT_NE (file, nullptr);
    EXPECT_EQ (file->size, 15u);
}

TEST_F (ArchiveFolderTest, WhatAFolderCannotBeIsRefusedWithItsReason)
{
    // Each make function fills a fresh folder that holds only an empty Demo, and message is the
    // part of the refusal that must appear.
    const struct {
        const char* what;
        void (*make) (const fs::path& data);
        const char* message;
    } cases[] = {
        {"no timeline script", [] (const fs::path&) {},
         ": not a production folder: it holds no Demo/Skrypt.txt (give the folder that holds Demo/, or an archive)"},
        {"a timeline script in the wrong case",
         [] (const fs::path& d) { std::ofstream (d / "Demo/skrypt.txt") << "x"; }, ": not a production folder"},
        {"a link leaving the folder",
         [] (const fs::path& d) {
             // The script has to exist, or the folder would be refused for lacking it before the
             // link mattered.
             std::ofstream (d / "Demo/Skrypt.txt") << "x";
             fs::create_symlink ("/etc/hostname", d / "Demo/Out.txt");
         },
         "Demo/Out.txt: the link to \"/etc/hostname\" leaves the folder"},
        {"a name longer than an archive name",
         [] (const fs::path& d) {
             std::ofstream (d / "Demo/Skrypt.txt") << "x";
             fs::path deep = d / "Demo";
             // Each part stays at 100 characters because file systems commonly limit a single name
             // to 255. The whole name is 4 for "Demo", 3 x 101 for the folders with their slashes
             // and 2 for "/f", which makes 309.
             for (int i = 0; i < 3; ++i)
                 fs::create_directories (deep /= std::string (100, 'a'));
             std::ofstream (deep / "f") << "x";
         },
         ": the name is 309 bytes long; an archive name holds at most 255"},
        {"more than an archive's body may hold",
         [] (const fs::path& d) {
             std::ofstream (d / "Demo/Skrypt.txt") << "x";
             std::ofstream (d / "Demo/Huge.bin");
             // One byte over the limit in this file alone, so the total is too large whatever the
             // script adds.
             fs::resize_file (d / "Demo/Huge.bin", kMaxArchiveBodyBytes + 1);  // sparse: nothing is written
         },
         " bytes, more than "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE (c.what);
        fs::remove_all (data);
        fs::create_directories (data / "Demo");
        c.make (data);
        char message[512] = "";
        EXPECT_FALSE (TryOpenArchive (data.c_str (), message, sizeof message));
        EXPECT_NE (std::string (message).find (c.message), std::string::npos) << message;
        // A refused open must leave no entries behind, not a partly read directory.
        EXPECT_EQ (ArchiveEntryCount (), 0);
    }
}

// The sample production, played and read by the tool from its folder and from its archive.
TEST (ProductionFolder, PlaysAndReadsAsItsArchive)
{
    const fs::path production = fs::path (QUARN_BINARY_DIR) / "production";
    const fs::path pictures = fs::temp_directory_path () / ("quarn-production-folder-" + std::to_string (getpid ()));
    fs::create_directories (pictures);
    std::string shots[2];
    // Pass 0 plays the archive and pass 1 the folder. The pass number starts each picture's name,
    // so the second run cannot overwrite or reuse the first one's files.
    for (int i = 0; i < 2; ++i) {
        const fs::path input = production / (i == 0 ? "demo.dat" : "data");
        std::string command = std::string (QUARN_BINARY_DIR) + "/quarn --headless --no-music --mode 320x240";
        for (const char* time : {"0:12:0", "0:40:0", "1:06:0"})
            command += std::string (" --shot ") + time + " " + (pictures / (std::to_string (i) + time + ".png")).string ();
        const CommandRun run = RunCommand (command + " " + input.string ());
        ASSERT_EQ (run.status, 0) << run.out;
        EXPECT_EQ (run.out.find ("warning"), std::string::npos) << run.out;
        for (const char* time : {"0:12:0", "0:40:0", "1:06:0"})
            shots[i] += Read (pictures / (std::to_string (i) + time + ".png"));
    }
    // Guards the comparison below: two runs that wrote no pictures would compare equal.
    EXPECT_FALSE (shots[0].empty ());
    // Compared inside EXPECT_TRUE so that a difference does not print the binary picture data.
    EXPECT_TRUE (shots[0] == shots[1]) << "the folder's pictures differ from the archive's";
    fs::remove_all (pictures);

    for (const std::string command : {"list ", "timeline ", "looks "}) {
        const CommandRun archive = RunQuarnTool (command + (production / "demo.dat").string ());
        const CommandRun folder = RunQuarnTool (command + (production / "data").string ());
        EXPECT_EQ (archive.status, 0) << command << archive.out;
        EXPECT_EQ (folder.status, 0) << command << folder.out;
        // Equal output also means that none of these commands may print the path it was given.
        EXPECT_EQ (folder.out, archive.out) << command;
    }
    const CommandRun scene = RunQuarnTool ("scene " + (production / "data").string () + ":Demo/Tunel.lws");
    EXPECT_EQ (scene.status, 0) << scene.out;
    EXPECT_EQ (scene.out, RunQuarnTool ("scene " + (production / "demo.dat").string () + ":Demo/Tunel.lws").out);
}

}  // namespace
