// The player and the tool among hostile files: FIFOs, folders and links at the names they read and
// write, outputs named like their inputs, a full disk, and SIGTERM at any moment. Nothing hangs,
// nothing outside the folders asked for is written, and every case says what it refused.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/run_command.h"
#include "tools/writers/archive_writer.h"
#include "tools/writers/image_writer.h"

namespace {

namespace fs = std::filesystem;

const std::string kQuarn = std::string (QUARN_BINARY_DIR) + "/quarn";
const std::string kTool = std::string (QUARN_BINARY_DIR) + "/quarn-tool";
const fs::path kProduction = fs::path (QUARN_BINARY_DIR) / "production";

std::string Contents (const fs::path& path)
{
    std::ifstream in (path, std::ios::binary);
    return std::string ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char> ());
}

// The sample production copied into a folder of its own, with a file outside every output's
// folder that no case may touch, and a cache of its own.
class FileSafetyTest : public testing::Test {
protected:
    fs::path folder = fs::temp_directory_path () / ("quarn-file-safety-" + std::to_string (getpid ()));
    void SetUp () override
    {
        fs::remove_all (folder);
        fs::create_directories (folder / "play");
        fs::create_directories (folder / "cache");
        fs::copy_file (kProduction / "demo.dat", folder / "play/demo.dat");
        fs::copy_file (kProduction / "Ondrel.mp3", folder / "play/Ondrel.mp3");
        std::ofstream (folder / "outside.txt") << "not ours";
    }
    void TearDown () override { fs::remove_all (folder); }

    // The player in the production's folder; a hang ends after 60 s with status 124. The tests'
    // shared cache, or the fixture's own.
    CommandRun Quarn (const std::string& arguments, bool ownCache = false)
    {
        const std::string cache = ownCache ? "XDG_CACHE_HOME=" + (folder / "cache").string () + " " : "";
        return RunCommand ("cd " + (folder / "play").string () + " && " + cache + "timeout 60 " + kQuarn +
                           " --headless --mode 320x240 " + arguments);
    }
    void ExpectOutsideUntouched () { EXPECT_EQ (Contents (folder / "outside.txt"), "not ours"); }
};

// Special files at the names the player reads: refused or skipped with a message, never waited on.
TEST_F (FileSafetyTest, SpecialFilesAtTheInputsNamesNeverHangThePlayer)
{
    const struct {
        const char* setup;                // shell commands in the production's folder
        const char* arguments;
        int status;
        const char* message;
    } cases[] = {
        {"rm demo.dat && mkfifo demo.dat", "--frames 2 demo.dat", 1,
         "demo.dat: cannot read the archive (it is a FIFO, not a file)"},
        {"rm Ondrel.mp3 && mkfifo Ondrel.mp3", "--frames 2 demo.dat", 0,
         "Ondrel.mp3 is a FIFO, not a file: playing without music"},
        {"rm Ondrel.mp3 && mkfifo Ondrel.mp3", "--no-music --frames 2 demo.dat", 0, "frames 2"},
        {"rm Ondrel.mp3 && mkdir Ondrel.mp3", "--frames 2 demo.dat", 0,
         "Ondrel.mp3 is a folder, not a file: playing without music"},
        // The old types log goes at the start, whatever it is, and a new one is written.
        {"mkdir log && mkfifo log/types.log", "--no-music --frames 2 demo.dat", 0, "frames 2"},
        {"mkdir log && ln ../outside.txt log/types.log", "--no-music --frames 2 demo.dat", 0, "frames 2"},
    };
    for (const auto& c : cases) {
        SetUp ();
        ASSERT_EQ (RunCommand ("cd " + (folder / "play").string () + " && " + c.setup).status, 0) << c.setup;
        const CommandRun run = Quarn (c.arguments);
        EXPECT_EQ (run.status, c.status) << c.setup << "\n" << run.out;
        EXPECT_NE (run.out.find (c.message), std::string::npos) << c.setup << "\n" << run.out;
        ExpectOutsideUntouched ();
        if (fs::exists (folder / "play/log")) {
            EXPECT_TRUE (fs::is_regular_file (folder / "play/log/types.log")) << c.setup;
            EXPECT_NE (Contents (folder / "play/log/types.log").find ("Envelope size: "), std::string::npos) << c.setup;
        }
    }
}

// Every cache entry replaced by a FIFO: the next start reads none of them, bakes and decodes again
// and plays.
TEST_F (FileSafetyTest, FifosAtTheCachesEntriesAreNoEntries)
{
    const CommandRun first = Quarn ("--no-music --frames 2 demo.dat", true);
    ASSERT_EQ (first.status, 0) << first.out;
    int entries = 0;
    for (const auto& entry : fs::recursive_directory_iterator (folder / "cache"))
        if (entry.is_regular_file ()) {
            const fs::path path = entry.path ();
            fs::remove (path);
            ASSERT_EQ (mkfifo (path.c_str (), 0600), 0);
            ++entries;
        }
    ASSERT_GT (entries, 0) << "the first start keeps something in the cache";
    const CommandRun second = Quarn ("--no-music --frames 2 demo.dat", true);
    EXPECT_EQ (second.status, 0) << second.out;
    EXPECT_NE (second.out.find ("frames 2"), std::string::npos) << second.out;
}

// Outputs at names that are links, special files, inputs or existing files: refused before
// anything is loaded, each with its reason, nothing written anywhere.
TEST_F (FileSafetyTest, OutputsOverInputsLinksAndOldFilesAreRefusedBeforeTheLoad)
{
    const std::string play = (folder / "play").string ();
    const struct {
        const char* setup;
        const char* arguments;
        const char* message;
    } cases[] = {
        {"ln demo.dat film.mp4", "--video film.mp4 --fps 5", "film.mp4: is the archive (demo.dat)"},
        {"ln Ondrel.mp3 music.mp4", "--video music.mp4 --fps 5 --overwrite", "music.mp4: is the soundtrack (Ondrel.mp3)"},
        {"ln -s demo.dat shot.png", "--shot 1000 shot.png --overwrite", "shot.png: is a symbolic link"},
        {"ln -s ../outside.txt shot.png", "--shot 1000 shot.png", "shot.png: is a symbolic link"},
        {"ln -s ../outside.txt film.mkv", "--video film.mkv --fps 5", "film.mkv: is a symbolic link"},
        {"mkfifo shot.png", "--shot 1000 shot.png --overwrite", "shot.png: is a FIFO, not a file to write"},
        {"echo old > shot.jpg", "--shot 1000 shot.jpg", "shot.jpg: already exists (--overwrite replaces it)"},
        {"mkdir frames && ln -s ../../outside.txt frames/frame_000000.png", "--capture frames --fps 5 --overwrite",
         "frames/frame_000000.png: is a symbolic link, not a frame"},
    };
    for (const auto& c : cases) {
        SetUp ();
        ASSERT_EQ (RunCommand ("cd " + play + " && " + c.setup).status, 0) << c.setup;
        const CommandRun run = Quarn (std::string ("--no-music ") + c.arguments + " demo.dat");
        EXPECT_EQ (run.status, 1) << c.setup << "\n" << run.out;
        EXPECT_NE (run.out.find (c.message), std::string::npos) << c.setup << "\n" << run.out;
        EXPECT_EQ (run.out.find ("loading"), std::string::npos) << "refused before the load: " << run.out;
        EXPECT_EQ (fs::file_size (folder / "play/demo.dat"), fs::file_size (kProduction / "demo.dat"));
        EXPECT_EQ (fs::file_size (folder / "play/Ondrel.mp3"), fs::file_size (kProduction / "Ondrel.mp3"));
        ExpectOutsideUntouched ();
    }
}

// The tool reads no FIFO and writes through no link; pack warns about what it leaves out.
TEST_F (FileSafetyTest, TheToolRefusesSpecialFilesAndLinks)
{
    const std::string play = (folder / "play").string ();
    ASSERT_EQ (RunCommand ("cd " + play + " && mkfifo pipe.dat && mkdir pack && echo hi > pack/a.txt && "
                           "mkfifo pack/b.txt && ln -s ../outside.txt out.dat && ln -s ../outside.txt picture.png")
                  .status,
              0);
    const struct {
        std::string arguments;
        int status;
        std::string message;
    } cases[] = {
        {"list pipe.dat", 1, "pipe.dat: cannot read the archive (it is a FIFO, not a file)"},
        {"scene pipe.dat", 1, "pipe.dat: is a FIFO, not a file"},
        {"pack pack -o out.dat", 1, "out.dat: is a symbolic link; an output is never written through one"},
        {"image demo.dat:Demo/VodidAvore.jpg -o picture.png", 1, "picture.png: is a symbolic link"},
        {"image demo.dat:Demo/VodidAvore.jpg -o demo.dat", 1, "demo.dat: is the archive"},
        {"join --overwrite Ondrel.mp3 demo.dat Ondrel.mp3", 1, "Ondrel.mp3: is a part of the film"},
        {"join nofolder/film.mp4 out.dat", 1, "nofolder/film.mp4: the folder"},
    };
    for (const auto& c : cases) {
        const CommandRun run = RunCommand ("cd " + play + " && timeout 60 " + kTool + " " + c.arguments);
        EXPECT_EQ (run.status, c.status) << c.arguments << "\n" << run.out;
        EXPECT_NE (run.out.find (c.message), std::string::npos) << c.arguments << "\n" << run.out;
    }
    const CommandRun pack = RunCommand ("cd " + play + " && timeout 60 " + kTool + " pack pack -o packed.dat");
    EXPECT_EQ (pack.status, 0) << pack.out;
    EXPECT_NE (pack.out.find ("b.txt: is a FIFO, not a file: left out"), std::string::npos) << pack.out;
    EXPECT_EQ (fs::file_size (folder / "play/demo.dat"), fs::file_size (kProduction / "demo.dat"));
    ExpectOutsideUntouched ();
}

// On a full disk every output fails with the system's reason, leaves the old file whole and no
// temporary file behind. Needs a small tmpfs of our own (a mount namespace).
TEST_F (FileSafetyTest, AFullDiskLeavesTheOldFilesWhole)
{
    const std::string disk = (folder / "disk").string ();
    fs::create_directories (disk);
    const CommandRun probe = RunCommand ("unshare -rm sh -c 'mount -t tmpfs -o size=64k none " + disk + "'");
    if (probe.status != 0)
        GTEST_SKIP () << "no tmpfs can be mounted here (unshare -rm, mount -t tmpfs): " << probe.out;
    const std::string play = (folder / "play").string ();
    const std::string quarn = "XDG_CACHE_HOME=" + (folder / "cache").string () + " " + kQuarn +
                              " --headless --no-music --mode 320x240 --overwrite ";
    // One mount for the whole script: old outputs written first, then the disk filled up.
    const std::string script =
        "set -u; mount -t tmpfs -o size=3m none " + disk + " || exit 99; cd " + play + "; "
        "cp demo.dat " + disk + "/demo.dat; echo old > " + disk + "/shot.png; echo old > " + disk + "/film.mp4; "
        "mkdir " + disk + "/frames; "
        "head -c $(( $(stat -f -c %a " + disk + ") * $(stat -f -c %S " + disk + ") )) /dev/zero > " + disk + "/filler 2>/dev/null; "
        "echo \"[pack]\"; " + kTool + " pack " + (kProduction / "data").string () + " -o " + disk + "/demo.dat; echo \"status $?\"; "
        "echo \"[shot]\"; " + quarn + "--shot 1000 " + disk + "/shot.png demo.dat; echo \"status $?\"; "
        "echo \"[video]\"; " + quarn + "--fps 10 --frames 5 --video " + disk + "/film.mp4 demo.dat; echo \"status $?\"; "
        "echo \"[frames]\"; " + quarn + "--fps 10 --frames 5 --capture " + disk + "/frames demo.dat; echo \"status $?\"; "
        "echo \"[left]\"; ls -a " + disk + " " + disk + "/frames; "
        "cmp demo.dat " + disk + "/demo.dat && echo archive-whole; cat " + disk + "/shot.png " + disk + "/film.mp4";
    const CommandRun run = RunCommand ("unshare -rm sh -c '" + script + "'");
    ASSERT_NE (run.status, 99) << run.out;
    const auto section = [&run] (const std::string& name) {
        const size_t start = run.out.find ("[" + name + "]");
        const size_t end = run.out.find ("\n[", start + 1);
        return start == std::string::npos ? std::string () : run.out.substr (start, end - start);
    };
    for (const char* name : {"pack", "shot", "video", "frames"}) {
        const std::string text = section (name);
        EXPECT_NE (text.find ("No space left on device"), std::string::npos) << name << ":\n" << run.out;
        EXPECT_EQ (text.find ("status 0"), std::string::npos) << name << ":\n" << run.out;
    }
    const std::string left = section ("left");
    EXPECT_EQ (left.find (".tmp"), std::string::npos) << "no temporary file stays:\n" << left;
    EXPECT_EQ (left.find ("frame_"), std::string::npos) << "no frame, not even an empty one:\n" << left;
    EXPECT_NE (run.out.find ("archive-whole\nold\nold"), std::string::npos) << run.out;
}

// Names with control characters are shown escaped, one line each, by the tool's list and in the
// player's messages: no escape sequence reaches the terminal, no name breaks a line.
TEST_F (FileSafetyTest, ControlCharactersInNamesArePrintedEscaped)
{
    const auto bytes = [] (const std::string& text) { return std::vector<uint8_t> (text.begin (), text.end ()); };
    const std::vector<ArchiveEntryData> entries = {
        {"Demo/Skrypt.txt", bytes ("init\n set maxscenes 1\nend_init\nbegin\n load scene A Demo/\x1b[2Jgone.lws\nend\n")},
        {"two\nlines.txt", bytes ("x")},
        {"back\rover.txt", bytes ("y")},
        {"Demo/VodidAvore.jpg", WriteJPEG (MakeRasterImage (16, 16, 3, [] (int, int, uint8_t* p) { p[0] = p[1] = p[2] = 90; }), 90)},
    };
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE (BuildArchive (entries, true, &image, &error)) << error;
    const std::string path = (folder / "names.dat").string ();
    ASSERT_TRUE (SaveFileBytes (path, image));

    const CommandRun list = RunCommand (kTool + " list " + path);
    EXPECT_EQ (list.status, 0) << list.out;
    EXPECT_EQ (list.out.substr (0, list.out.find ("Demo/VodidAvore.jpg")),
               std::to_string (entries[0].bytes.size ()) + " Demo/Skrypt.txt\n1 two\\x0alines.txt\n1 back\\x0dover.txt\n" +
                   std::to_string (entries[3].bytes.size ()) + " ");
    const CommandRun play = RunCommand ("cd " + folder.string () + " && timeout 60 " + kQuarn +
                                        " --headless --no-music names.dat");
    EXPECT_EQ (play.status, 1) << play.out;
    EXPECT_NE (play.out.find ("Demo/\\x1b[2Jgone.lws"), std::string::npos) << play.out;
    EXPECT_EQ (play.out.find ('\x1b'), std::string::npos) << play.out;
}

// SIGTERM at any moment ends a windowed run at once with its status, as Escape does: before the
// player has started (nothing to restore yet), during the load, and during playback, where it
// says so.
TEST_F (FileSafetyTest, SigtermEndsAWindowedRunAtAnyMoment)
{
    for (const char* wait : {"0.1", "0.5", "4"}) {
        const std::string script = "cd " + (folder / "play").string () + "; " + kQuarn +
                                   " --windowed --no-dialog --no-music --mode 320x240 demo.dat > out.txt 2>&1 & pid=$!; "
                                   "sleep " + wait + "; kill -TERM $pid; wait $pid; echo \"status $?\"; cat out.txt";
        const CommandRun run = RunCommand ("env -u SDL_VIDEODRIVER timeout 60 " + UnderXvfb ("640x480x24", script));
        EXPECT_NE (run.out.find ("status 143"), std::string::npos) << "after " << wait << " s:\n" << run.out;
        if (std::string (wait) == "4") {
            EXPECT_NE (run.out.find ("quarn: ended by SIGTERM"), std::string::npos) << "after " << wait << " s:\n" << run.out;
        }
    }
}

}  // namespace
