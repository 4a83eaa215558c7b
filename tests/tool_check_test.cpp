// quarn-tool check: a small production, whole and damaged, from its folder and its archive: every
// error and warning once under the file it is about, and the exit status a script can gate on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/run_command.h"
#include "tools/writers/envelope_writer.h"
#include "tools/writers/image_writer.h"
#include "tools/writers/mp3_writer.h"
#include "tools/writers/scene_writer.h"

namespace {

namespace fs = std::filesystem;

// The value x * 4 + y is cut to a byte: at size 32 it peaks at 31 * 4 + 31 = 155, while at size 64
// the far corner's 315 wraps to 59.
RasterImage Grey (int size)
{
    return MakeRasterImage (size, size, 3, [] (int x, int y, uint8_t* p) { p[0] = p[1] = p[2] = uint8_t (x * 4 + y); });
}

// Each test works in one scratch folder: the production goes in data, and the soundtrack and the
// packed archive lie beside it. Nothing exists until a test calls MakeProduction, so a test can
// rebuild the production as often as it needs.
class ToolCheckTest : public testing::Test {
protected:
    // The process id keeps test processes running at the same time out of each other's files.
    // Tests within one process share the path, which is why it is emptied both before and after
    // each of them.
    fs::path folder = fs::temp_directory_path () / ("quarn-tool-check-" + std::to_string (getpid ()));
    fs::path data = folder / "data";
    void SetUp () override { fs::remove_all (folder); }
    void TearDown () override { fs::remove_all (folder); }

    // Replaces the whole file if it exists. The stream creates no directories, so the parent must
    // already be there.
    void Put (const std::string& name, const std::string& text) { std::ofstream (data / name, std::ios::binary) << text; }

    // A whole production: a scene with its look, the loading picture, a clip with its picture and
    // envelope, the soundtrack beside the folder.
    void MakeProduction ()
    {
        // Creates data and Demo in one call, and has to come before the first Put.
        fs::create_directories (data / "Demo");
        SceneRecord room;
        room.cameras.push_back (SceneCameraRecord {});
        room.lights.push_back (SceneLightRecord {});
        Put ("Demo/Room.lws", WriteScene (room));
        // The script is four lines up to the play command, with "end" on the fifth. The scene
        // plays from 0 to 2 s, which fills the whole duration.
        Put ("Demo/Skrypt.txt", "init set global duration 0:2:0 end_init\nbegin\nload scene Room Demo/Room.lws\n"
                                "play scene Room Camera at 0:0:0 from 0:0:0 to 0:2:0\nend\n");
        Put ("Demo/Looks.txt", "Demo/Room.lws\nlike fallback\n");
        // Pic.bmp is loaded under two names on purpose: when it is damaged, both loads fail alike
        // and the report has to fold them into one finding marked "(2 times)".
        Put ("Demo/ClipScript.txt", "begin\nload texture Demo/Pic.bmp Pic\nload texture Demo/Pic.bmp Again\n"
                                    "load envelope Demo/Fade.env Fade\n"
                                    "play clip Pic null from 0:0:0 to 0:1:0 0.1 0.1 0.5 0.5 0 0 1 1 null null Fade null null\n"
                                    "end\n");
        Put ("Demo/Fade.env", WriteEnvelopeBlock (MakeEnvelopeData ({{0.0f, 0.0f}, {1.0f, 1.0f}}, 3)));
        EXPECT_TRUE (SaveFileBytes ((data / "Demo/Pic.bmp").string (), WriteBMP (Grey (32), 24)));
        EXPECT_TRUE (SaveFileBytes ((data / "Demo/VodidAvore.jpg").string (), WriteJPEG (Grey (64), 90)));
        // Value-initialised samples are zero: 4410 stereo frames at 44100 Hz make 0.1 s of
        // silence.
        std::vector<int16_t> silence (4410 * 2);
        std::vector<uint8_t> mp3;
        std::string error;
        // Fatal, so that a failed encoding is not written out as a soundtrack.
        ASSERT_TRUE (EncodeMp3 ({silence.data (), 4410, 2, 44100}, kMp3DefaultBitrate, &mp3, &error)) << error;
        ASSERT_TRUE (SaveFileBytes ((folder / "Ondrel.mp3").string (), mp3));
    }
};

// Each case rebuilds the production, damages it in one way and runs the check on the folder. The
// expected status is 0 with no findings, 3 when there are only warnings and 1 as soon as there is
// an error, even with a warning beside it.
TEST_F (ToolCheckTest, EveryFindingOnceUnderItsFileAndTheVerdictInTheStatus)
{
    const struct {
        const char* what;
        std::function<void (const fs::path& data, const fs::path& folder)> damage;
        int status;
        // These are pieces of text to search for, not whole lines, so a piece may span a line
        // break to tie a finding to the file heading above it.
        std::vector<std::string> lines;   // each in the report, in this order
    } cases[] = {
        {"whole", [] (const fs::path&, const fs::path&) {}, 0, {"data: no errors, no warnings"}},
        {"a scene without a look",
         [] (const fs::path& d, const fs::path&) { fs::remove (d / "Demo/Looks.txt"); }, 3,
         {"Demo/Room.lws\n  warning: neither Demo/Looks.txt nor the built-in looks name this scene: it takes the "
          "fallback look",
          "data: 0 errors, 1 warning"}},
        {"no soundtrack", [] (const fs::path&, const fs::path& f) { fs::remove (f / "Ondrel.mp3"); }, 3,
         {"Ondrel.mp3\n  warning: ", "not found beside data: playing without music", "data: 0 errors, 1 warning"}},
        {"warnings in two files",
         [] (const fs::path& d, const fs::path& f) {
             fs::remove (d / "Demo/Looks.txt");
             fs::remove (f / "Ondrel.mp3");
             std::ofstream (d / "Demo/Skrypt.txt", std::ios::binary)
                 << "init set global duration 0:2:0 end_init\nbegin\nload scene Room Demo/Room.lws\n"
                    "play scene Room Camera at 0:0:0 from 0:0:0 to 0:2:0\nshow\nend\n";
         },
         3,
         {"Ondrel.mp3\n", "Demo/Room.lws\n  warning: neither",
          "Demo/Skrypt.txt\n  warning: line 5, word 1: \"show\" is not a command", "data: 0 errors, 3 warnings"}},
        // A picture loaded twice fails twice the same way: told once, with its count.
        {"a damaged picture",
         [] (const fs::path& d, const fs::path&) { fs::resize_file (d / "Demo/Pic.bmp", 20); }, 1,
         {"Demo/Pic.bmp\n  error: Bitmap Header reading failed", "(2 times)",
          "\n  warning: the picture cannot be decoded; a magenta and black checker stands in for it (2 times)",
          "data: 1 error, 1 warning"}},
        {"a looks file with a misspelt field",
         [] (const fs::path& d, const fs::path&) {
             std::ofstream (d / "Demo/Looks.txt") << "Demo/Room.lws\nlike fallback\ncaustic 0.3\n";
         },
         1, {"Demo/Looks.txt\n  error: line 3, word 1: \"caustic\" is not a field of a look", "data: 1 error, 0 warnings"}},
        {"no timeline script", [] (const fs::path& d, const fs::path&) { fs::remove (d / "Demo/Skrypt.txt"); }, 1,
         {"(the production)\n  error: data: not a production folder: it holds no Demo/Skrypt.txt",
          "data: 1 error, 0 warnings"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE (c.what);
        // Starting from an empty folder keeps the damage of one case from reaching the next.
        fs::remove_all (folder);
        MakeProduction ();
        c.damage (data, folder);
        const CommandRun run = RunQuarnTool ("check " + data.string ());
        EXPECT_EQ (run.status, c.status) << run.out;
        size_t at = 0;
        for (const std::string& line : c.lines) {
            // The search resumes after the previous match, which is what checks the order. After a
            // miss the position stays put, so the remaining pieces are still looked for and
            // reported.
            const size_t found = run.out.find (line, at);
            EXPECT_NE (found, std::string::npos) << "missing, or out of order: " << line << "\n" << run.out;
            at = found == std::string::npos ? at : found + line.size ();
        }
        // Nothing is told twice.
        EXPECT_EQ (run.out.find ("warning: neither"), run.out.rfind ("warning: neither")) << run.out;
    }
}

// Packs a production with one known warning, checks the archive and the folder, and compares the
// two reports.
TEST_F (ToolCheckTest, AnArchiveIsCheckedAsItsFolder)
{
    MakeProduction ();
    // Without the looks file both reports hold a warning, so the comparison covers a finding and
    // not just an empty report.
    fs::remove (data / "Demo/Looks.txt");
    const CommandRun pack = RunQuarnTool ("pack " + data.string () + " -o " + (folder / "demo.dat").string ());
    ASSERT_EQ (pack.status, 0) << pack.out;
    const CommandRun archive = RunQuarnTool ("check " + (folder / "demo.dat").string ());
    // The trailing slash also exercises a folder path written that way.
    const CommandRun unpacked = RunQuarnTool ("check " + data.string () + "/");
    EXPECT_EQ (archive.status, 3) << archive.out;
    EXPECT_EQ (unpacked.status, 3) << unpacked.out;
    // Drops the last line, the verdict, which begins with the name of what was checked. Starting
    // at size - 2 steps over the final newline: "a\nb\n" has size 4, the search from index 2 finds
    // the newline at 1, and "a" remains.
    const auto body = [] (const std::string& out) { return out.substr (0, out.rfind ('\n', out.size () - 2)); };
    EXPECT_EQ (body (archive.out), body (unpacked.out));
    // With no path to check, the command exits with 2, distinct from the statuses for errors and
    // warnings.
    EXPECT_EQ (RunQuarnTool ("check").status, 2);
}

}  // namespace
