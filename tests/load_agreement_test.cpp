// quarn-tool timeline and the player load a production the same way: over a table of damaged
// archives both refuse (exit 1) or both accept, with the same error and warning lines.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tools/writers/archive_writer.h"
#include "tools/writers/envelope_writer.h"
#include "tools/writers/image_writer.h"
#include "tools/writers/mp3_writer.h"
#include "tools/writers/scene_writer.h"
#include "tests/run_command.h"

namespace {

namespace fs = std::filesystem;

using Entries = std::vector<ArchiveEntryData>;

// Builds a small production in memory, changes an entry, a script or a byte of the finished
// archive, stores the result as demo.dat and runs both programs on it. Their outputs are cut down
// to the error and warning lines and compared as ordered lists, next to the exit statuses. The
// fixture owns one folder per process, and every write replaces the same demo.dat, so a run sees
// the archive written last.
std::vector<uint8_t> Bytes (const std::string& text)
{
    return std::vector<uint8_t> (text.begin (), text.end ());
}

// Three equal channels, a slope that is steeper across than down. At size 32 the largest value is
// 31 * 4 + 31 = 155; at size 64 the sum reaches 315 and wraps to 59, which does no harm because no
// test here compares the pixels.
RasterImage Grey (int size)
{
    return MakeRasterImage (size, size, 3, [] (int x, int y, uint8_t* p) { p[0] = p[1] = p[2] = uint8_t (x * 4 + y); });
}

const char kScript[] =
    "init set global duration 0:2:0 set global end 0:0:300 end_init\n"
    "begin\n"
    "load scene Room Demo/Room.lws\n"
    "play scene Room Camera at 0:0:0 from 0:0:0 to 0:2:0\n"
    "end\n";

const char kClipScript[] =
    "begin\n"
    "load texture Demo/Pic.bmp Pic\n"
    "load envelope Demo/Fade.env Fade\n"
    "play clip Pic null from 0:0:0 to 0:1:0 0.1 0.1 0.5 0.5 0 0 1 1 null null Fade null null\n"
    "end\n";

// A small whole production: a scene with a camera on the timeline, the loading picture, a clip with
// its picture and envelope.
Entries GoodProduction ()
{
    SceneRecord room;
    room.cameras.push_back (SceneCameraRecord {});
    room.lights.push_back (SceneLightRecord {});
    return {
        {"Demo/ClipScript.txt", Bytes (kClipScript)},
        {"Demo/Fade.env", Bytes (WriteEnvelopeBlock (MakeEnvelopeData ({{0.0f, 0.0f}, {1.0f, 1.0f}}, 3)))},
        {"Demo/Looks.txt", Bytes ("Demo/Room.lws\nlike fallback\n")},
        {"Demo/Pic.bmp", WriteBMP (Grey (32), 24)},
        {"Demo/Room.lws", Bytes (WriteScene (room))},
        {"Demo/Skrypt.txt", Bytes (kScript)},
        {"Demo/VodidAvore.jpg", WriteJPEG (Grey (64), 90)},
    };
}

// Returns a reference into the vector, which removing entries can invalidate. An unknown name
// records a test failure and yields the first entry, so the caller goes on with a valid reference
// as long as the list is not empty.
ArchiveEntryData& Entry (Entries& entries, const std::string& name)
{
    for (ArchiveEntryData& entry : entries)
        if (entry.name == name)
            return entry;
    ADD_FAILURE () << "no entry " << name;
    return entries.front ();
}

// An absent name removes nothing and raises no failure here; the case then shows it by loading
// without the expected error.
void Remove (Entries& entries, const std::string& name)
{
    std::erase_if (entries, [&] (const ArchiveEntryData& e) { return e.name == name; });
}

// Changes the first occurrence only. The text is edited as a copy and stored back whole, so the
// new piece may be longer or shorter than the old one.
void Replace (Entries& entries, const std::string& name, const std::string& from, const std::string& to)
{
    std::string text (Entry (entries, name).bytes.begin (), Entry (entries, name).bytes.end ());
    const size_t at = text.find (from);
    // Stops before text.replace, which would throw for npos. The assertion leaves only this
    // function: the failure is recorded, and the calling case still runs with the entry unchanged.
    ASSERT_NE (at, std::string::npos) << from;
    text.replace (at, from.size (), to);
    Entry (entries, name).bytes = Bytes (text);
}

// The lines both programs print about the production: errors (the captions "Error" and "Failure")
// and warnings, in order.
std::vector<std::string> Verdict (const std::string& out)
{
    // Only captions at the very start of a line count, so indented continuation lines and ordinary
    // progress output may differ between the two programs.
    std::vector<std::string> lines;
    std::istringstream in (out);
    for (std::string line; std::getline (in, line);)
        if (line.starts_with ("Error") || line.starts_with ("Failure") || line.starts_with ("warning:"))
            lines.push_back (line);
    return lines;
}

struct Runs {
    CommandRun tool;
    CommandRun player;
};

class LoadAgreementTest : public testing::Test {
protected:
    fs::path folder = fs::temp_directory_path () / ("quarn-agreement-test-" + std::to_string (getpid ()));
    void SetUp () override
    {
        // Clears what an interrupted run with the same process id may have left behind.
        fs::remove_all (folder);
        fs::create_directories (folder);
        // Value-initialised to zero, so silent: 4410 frames of two channels, a tenth of a second
        // at 44100 Hz.
        std::vector<int16_t> silence (4410 * 2);
        std::vector<uint8_t> mp3;
        std::string error;
        // A fatal failure in SetUp makes the test framework skip the test body, so no case runs
        // against a half-prepared folder.
        ASSERT_TRUE (EncodeMp3 ({silence.data (), 4410, 2, 44100}, kMp3DefaultBitrate, &mp3, &error)) << error;
        // The music lies beside demo.dat as a loose file and is not an entry of the archive.
        ASSERT_TRUE (SaveFileBytes ((folder / "Ondrel.mp3").string (), mp3));
    }
    void TearDown () override { fs::remove_all (folder); }

    // Both from the archive's folder, so that both name it "demo.dat" in their messages.
    Runs Run (const std::string& options = "")
    {
        // The change of folder happens before the program starts, so QUARN_BINARY_DIR has to be an
        // absolute path.
        const std::string here = "cd " + folder.string () + " && " + std::string (QUARN_BINARY_DIR);
        // The options are appended directly after the archive name and therefore need a leading
        // blank, as in " --quiet". Braced initialisation runs the tool first and the player
        // second.
        return {RunCommand (here + "/quarn-tool timeline demo.dat" + options),
                RunCommand (here + "/quarn --headless --no-music --frames 1 demo.dat" + options)};
    }

    // Stores finished archive bytes unchanged, which lets a test damage the directory itself. The
    // check is an EXPECT because the ASSERT macros cannot be used in a function that returns a
    // value.
    std::string Write (const std::vector<uint8_t>& image)
    {
        const std::string archive = (folder / "demo.dat").string ();
        EXPECT_TRUE (SaveFileBytes (archive, image));
        return archive;
    }
    // Packs the entries first and hands the bytes to the other overload; the argument type alone
    // selects between the two.
    std::string Write (const Entries& entries)
    {
        std::vector<uint8_t> image;
        std::string error;
        EXPECT_TRUE (BuildArchive (entries, false, &image, &error)) << error;
        return Write (image);
    }
};

TEST_F (LoadAgreementTest, ToolAndPlayerRefuseTheSameArchives)
{
    struct Case {
        const char* what;
        std::function<void (Entries&)> damage;
        int status;
        const char* message;              // in the first error or warning line
    };
    const Case cases[] = {
        {"whole", [] (Entries&) {}, 0, nullptr},
        {"no loading picture", [] (Entries& e) { Remove (e, "Demo/VodidAvore.jpg"); }, 1, "Demo/VodidAvore.jpg"},
        // A picture that does not decode is shown as a checker and the film goes on, in both.
        {"loading picture cut short",
         [] (Entries& e) { Entry (e, "Demo/VodidAvore.jpg").bytes.resize (40); }, 0, "Demo/VodidAvore.jpg"},
        {"no clip script", [] (Entries& e) { Remove (e, "Demo/ClipScript.txt"); }, 1, "Demo/ClipScript.txt"},
        {"clip picture missing", [] (Entries& e) { Remove (e, "Demo/Pic.bmp"); }, 1, "Demo/Pic.bmp"},
        {"clip picture damaged", [] (Entries& e) { Entry (e, "Demo/Pic.bmp").bytes.resize (20); }, 0, "Demo/Pic.bmp"},
        {"clip envelope missing", [] (Entries& e) { Remove (e, "Demo/Fade.env"); }, 1, "Demo/Fade.env"},
        {"clip envelope damaged", [] (Entries& e) { Entry (e, "Demo/Fade.env").bytes = Bytes ("{ Envelope\n  9\n"); },
         1, "Demo/Fade.env"},
        {"clip time malformed", [] (Entries& e) { Replace (e, "Demo/ClipScript.txt", "to 0:1:0", "to 0:1"); }, 0,
         "Demo/ClipScript.txt: line 4, word 8: the end time of \"play clip\" is not a time"},
        {"scene file missing", [] (Entries& e) { Remove (e, "Demo/Room.lws"); }, 1, "Demo/Room.lws"},
        // A time that does not read skips its command with a warning; the film plays on.
        {"timeline time malformed", [] (Entries& e) { Replace (e, "Demo/Skrypt.txt", "to 0:2:0", "to 0-2-0"); }, 0,
         "Demo/Skrypt.txt: line 4, word 10: \"play scene\" expects a time written minutes:seconds:milliseconds, not "
         "\"0-2-0\": this \"play scene\" is skipped"},
        {"start after the end",
         [] (Entries& e) { Replace (e, "Demo/Skrypt.txt", "end_init", "set global start 0:1:0 end_init"); }, 1,
         "start time"},
        {"a flipped bit in a command word", [] (Entries& e) { Replace (e, "Demo/Skrypt.txt", "load scene", "load wcene"); },
         0, "Demo/Skrypt.txt: line 3, word 2: \"load wcene\""},
        {"a looks file with a misspelt field",
         [] (Entries& e) { Replace (e, "Demo/Looks.txt", "like fallback", "lik fallback"); }, 1,
         "Demo/Looks.txt: line 2, word 1: \"lik\" is not a field of a look"},
        {"a scene nothing gives a look", [] (Entries& e) { Remove (e, "Demo/Looks.txt"); }, 0,
         "Demo/Room.lws: neither Demo/Looks.txt nor the built-in looks name this scene: it takes the fallback look"},
        {"an unknown clip command", [] (Entries& e) { Replace (e, "Demo/ClipScript.txt", "begin", "begin shwo"); }, 0,
         "Demo/ClipScript.txt: line 1, word 2: \"shwo\""},
    };
    for (const Case& c : cases) {
        Entries entries = GoodProduction ();
        c.damage (entries);
        Write (entries);
        const Runs runs = Run ();
        const CommandRun& tool = runs.tool;
        const CommandRun& player = runs.player;
        EXPECT_EQ (tool.status, c.status) << c.what << "\n" << tool.out;
        EXPECT_EQ (player.status, c.status) << c.what << "\n" << player.out;
        const std::vector<std::string> told = Verdict (tool.out);
        EXPECT_EQ (told, Verdict (player.out)) << c.what << "\ntool:\n" << tool.out << "\nplayer:\n" << player.out;
        if (c.message == nullptr)
            EXPECT_TRUE (told.empty ()) << c.what << "\n" << tool.out;
        else
            EXPECT_TRUE (!told.empty () && told.front ().find (c.message) != std::string::npos)
                << c.what << "\n" << tool.out;
    }
}

// A directory whose sizes leave a byte after the last entry: both read the entries as the directory
// gives them and say so; the entries after the short one then start a byte early, which both meet
// alike (here the scene file no longer begins with its header).
TEST_F (LoadAgreementTest, AnEntrySizeOffByOneIsTakenAlikeByBoth)
{
    std::vector<uint8_t> image;
    std::string error;
    Entries entries = GoodProduction ();
    ASSERT_TRUE (BuildArchive (entries, false, &image, &error)) << error;
    // The first record's size field sits after the flag, the count, its flag byte, name and 16 bytes.
    const size_t sizeField = 1 + 4 + 1 + entries[0].name.size () + 1 + 16;
    --image[sizeField];
    Write (image);
    const Runs runs = Run ();
    const CommandRun& tool = runs.tool;
    const CommandRun& player = runs.player;
    EXPECT_EQ (tool.status, 1) << tool.out;
    EXPECT_EQ (player.status, 1) << player.out;
    EXPECT_NE (tool.out.find ("warning: demo.dat: 1 bytes after the last entry are not used"), std::string::npos)
        << tool.out;
    EXPECT_EQ (Verdict (tool.out), Verdict (player.out)) << player.out;
}

// Scripts that would play black or drop a scene without a word: each warns, with its line, the same
// in the tool and the player; --quiet silences both, and the run goes on as before.
TEST_F (LoadAgreementTest, SilentScriptsWarnAlike)
{
    struct Case {
        const char* what;
        const char* script;
        std::vector<std::string> warnings;  // each in some warning line
    };
    const Case cases[] = {
        {"empty", "", {"no \"init\": the defaults apply", "no \"begin\": no scene is loaded or played"}},
        {"mistyped begin", "init end_init\nbgein\nload scene Room Demo/Room.lws\nend\n",
         {"no \"begin\": no scene is loaded or played"}},
        {"nothing loaded", "init end_init\nbegin\nend\n", {"the main section loads no scene"}},
        {"loaded, never played", "init end_init\nbegin\nload scene Room Demo/Room.lws\nend\n",
         {"scene \"Room\" is loaded but never played"}},
        {"unknown words", "init sett end_init\nbegin\nload scene Room Demo/Room.lws\n"
                          "play scene Room Camera at 0:0:0 from 0:0:0 to 0:1:0\nfrobnicate\nend\n",
         {"Demo/Skrypt.txt: line 1, word 2: \"sett\" is not a command of the init section",
          "Demo/Skrypt.txt: line 5, word 1: \"frobnicate\" is not a command"}},
        {"unknown camera", "init end_init\nbegin\nload scene Room Demo/Room.lws\nplay scene Room Cam at 0:0:0 from "
                           "0:0:0 to 0:1:0\nend\n",
         {"line 4, word 4: scene \"Room\" has no camera \"Cam\"", "line 4, word 5: \"at\" is not a command",
          "scene \"Room\" is loaded but never played"}},
    };
    for (const Case& c : cases) {
        Entries entries = GoodProduction ();
        Entry (entries, "Demo/Skrypt.txt").bytes = Bytes (c.script);
        Write (entries);
        const Runs runs = Run ();
        EXPECT_EQ (runs.tool.status, 0) << c.what << "\n" << runs.tool.out;
        EXPECT_EQ (runs.player.status, 0) << c.what << "\n" << runs.player.out;
        const std::vector<std::string> told = Verdict (runs.tool.out);
        EXPECT_EQ (told, Verdict (runs.player.out)) << c.what << "\n" << runs.player.out;
        for (const std::string& warning : c.warnings) {
            bool found = false;
            for (const std::string& line : told)
                found = found || (line.starts_with ("warning: ") && line.find (warning) != std::string::npos);
            EXPECT_TRUE (found) << c.what << ": no warning \"" << warning << "\" in\n" << runs.tool.out;
        }
        const Runs quiet = Run (" --quiet");
        EXPECT_EQ (quiet.tool.status, 0) << c.what;
        EXPECT_EQ (quiet.player.status, 0) << c.what;
        EXPECT_TRUE (Verdict (quiet.tool.out).empty ()) << c.what << "\n" << quiet.tool.out;
        EXPECT_TRUE (Verdict (quiet.player.out).empty ()) << c.what << "\n" << quiet.player.out;
    }
}

}  // namespace
