// The looks file: blocks as scenes take them, located errors for bad blocks, the built-in looks
// written out and read back, and the renamed seabed of the sample production.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/archive.h"
#include "base/report.h"
#include "core/scene_looks.h"
#include "core/scene_presets.h"
#include "tests/must_succeed.h"
#include "tests/run_command.h"
#include "tools/writers/archive_writer.h"
#include "tools/writers/envelope_writer.h"

namespace {

namespace fs = std::filesystem;

// Follows scene looks from their text to their effect: parsing and writing blocks, reading the
// looks file out of an archive built in memory, applying a look to a scene description, and
// finally comparing pictures drawn by the real program. Parse fails the running test with the
// parser's message but still returns, so callers assert the number of looks before indexing them.
// The archive and the table of looks are shared by the process: an archive has to be opened before
// ReadSceneLooks, and the looks must be read before ApplyScenePreset can find a block. The last
// test works through separate processes and a temporary folder instead.
std::vector<SceneLook> Parse (const std::string& text)
{
    std::vector<SceneLook> looks;
    QuarnError error {};
    EXPECT_TRUE (ParseSceneLooks (kLooksFile, text.data (), text.size (), &looks, &error)) << error.message;
    return looks;
}

// A field set to "keep" is held as NaN, which never equals itself, so two NaNs have to be matched
// explicitly. NaN against 0.3 is still a difference.
bool SameFloat (float a, float b)
{
    return (std::isnan (a) && std::isnan (b)) || a == b;
}

// Every field of two looks, the name aside.
void ExpectSameLook (const SceneLook& a, const SceneLook& b)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (SameFloat (a.fog[i], b.fog[i])) << "fog " << i;
    EXPECT_TRUE (SameFloat (a.caustics, b.caustics));
    EXPECT_EQ (a.period, b.period);
    EXPECT_EQ (a.glow, b.glow);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (a.glowColor[i], b.glowColor[i]) << "glowColor " << i;
    EXPECT_EQ (a.reduction, b.reduction);
    EXPECT_EQ (a.shadowStyle, b.shadowStyle);
    // Shadow values count only when shadows are on. A block that says "shadows none" after "like"
    // may still carry the values it took over, and those are not compared.
    if (a.shadowStyle != 0) {
        EXPECT_TRUE (SameFloat (a.shadowFloor, b.shadowFloor));
        EXPECT_TRUE (SameFloat (a.shadowGradient, b.shadowGradient));
        EXPECT_TRUE (SameFloat (a.shadowDepthScale, b.shadowDepthScale));
        EXPECT_STREQ (a.shadowStem, b.shadowStem);
    }
    // The counts must agree before the loop indexes both lists. A failed assert leaves only this
    // helper; the calling test goes on.
    ASSERT_EQ (a.stepCount, b.stepCount);
    for (int s = 0; s < a.stepCount; ++s) {
        // A step's line and word are not compared: a parsed step keeps its place in the text
        // there, which a look filled in by hand does not have.
        EXPECT_EQ (a.steps[s].kind, b.steps[s].kind) << "step " << s;
        EXPECT_EQ (a.steps[s].source, b.steps[s].source) << "step " << s;
        EXPECT_EQ (a.steps[s].x, b.steps[s].x) << "step " << s;
        EXPECT_EQ (a.steps[s].y, b.steps[s].y) << "step " << s;
        EXPECT_EQ (a.steps[s].z, b.steps[s].z) << "step " << s;
        EXPECT_STREQ (a.steps[s].envelopeFile, b.steps[s].envelopeFile) << "step " << s;
    }
    EXPECT_EQ (a.surfaces, b.surfaces);
    // Asserted for the same reason as the step count: the loop below reads both lists up to a's
    // count.
    ASSERT_EQ (a.transferCount, b.transferCount);
    for (int i = 0; i < a.transferCount; ++i)
        EXPECT_STREQ (a.transfer[i], b.transfer[i]);
}

TEST (SceneLooks, TheBuiltInLooksReadBackAsTheyAre)
{
    const std::vector<SceneLook> looks = Parse (WriteBuiltInLooks ());
    // One block for each built-in row and one more for the fallback, which comes first.
    ASSERT_EQ (looks.size (), size_t (kScenePresetKeyCount + 1));
    EXPECT_STREQ (looks[0].name, kFallbackLook);
    for (int i = 0; i <= kScenePresetKeyCount; ++i) {
        // The fallback at index 0 shifts the rows by one, so block 1 is row 0.
        const char* name = i == 0 ? kFallbackLook : ScenePresetKey (i - 1);
        SCOPED_TRACE (name);
        EXPECT_STREQ (looks[size_t (i)].name, name);
        SceneLook builtIn;
        EXPECT_TRUE (BuiltInLook (name, &builtIn));
        ExpectSameLook (looks[size_t (i)], builtIn);
    }
    // The tool prints the same text.
    const CommandRun run = RunQuarnTool ("looks");
    EXPECT_EQ (run.status, 0);
    // RunCommand joins standard error to the output, so a stray warning from the tool would break
    // this equality too.
    EXPECT_EQ (run.out, WriteBuiltInLooks ());
}

TEST (SceneLooks, BlocksStartFromTheFallbackOrFromWhatTheyAreLike)
{
    // Blank lines part the blocks: two in a row count as one break, and a line of only a tab and a
    // space is blank as well. Comment lines part nothing, whether before a block or inside it.
    const std::vector<SceneLook> looks = Parse (
        "# a comment line neither begins nor ends a block\n"
        "Demo/Mine.lws\n"
        "caustics 0.3   # a comment after a field\n"
        "\n"
        "\n"
        "Demo/Other.lws\n"
        "like Demo/Scena_z_wielorybem_skacze.lws\n"
        "# inside a block\n"
        "glowColor 0.5 0.25 1\n"
        "step hue 30\n"
        "step offset from Demo/Fade.env\n"
        "fog keep\n"
        "surfaces lightwave\n"
        "\t \n"
        "Demo/Third.lws\n"
        "like Demo/Other.lws\n"
        "shadows none\n"
        "steps none\n"
        "texturePeriod 0\n");
    ASSERT_EQ (looks.size (), 3u);

    // A block without "like" starts from the fallback, so the expected look is the fallback with
    // the one field the block writes.
    SceneLook expected;
    BuiltInLook (kFallbackLook, &expected);
    expected.caustics = 0.3f;
    EXPECT_STREQ (looks[0].name, "Demo/Mine.lws");
    ExpectSameLook (looks[0], expected);

    // Filled afresh from the built-in row that the second block names, then changed field by field
    // as its lines do.
    BuiltInLook ("Demo/Scena_z_wielorybem_skacze.lws", &expected);
    expected.glowColor[0] = 0.5f;
    expected.glowColor[1] = 0.25f;
    expected.glowColor[2] = 1;
    // The line gives three numbers; the fourth component is expected to be 1.
    expected.glowColor[3] = 1;
    // "fog keep" is held as NaN in all three components.
    expected.fog[0] = expected.fog[1] = expected.fog[2] = std::nanf ("");
    expected.stepCount = 2;  // the first step line replaces the steps "like" gave
    expected.steps[0] = {kColorHue, kColorFromConstants, 30, 0, 0, "", 0, 0};
    expected.steps[1] = {kColorOffset, kColorFromEnvelope, 0, 0, 0, "Demo/Fade.env", 0, 0};
    expected.surfaces = kSurfacesLightWave;
    ExpectSameLook (looks[1], expected);
    // Lines and words count from 1, and comment and blank lines are counted too. In "step offset
    // from Demo/Fade.env" the file is word 4, which is the place an error about that file will
    // name.
    EXPECT_EQ (looks[1].steps[1].line, 11);
    EXPECT_EQ (looks[1].steps[1].word, 4);

    // Not reset from a built-in look: the third block is like the second, so the glow colour, the
    // kept fog and the LightWave surfaces carry over, and only these three fields change.
    expected.shadowStyle = 0;
    expected.stepCount = 0;
    expected.period = 0;
    ExpectSameLook (looks[2], expected);
}

TEST (SceneLooks, BadBlocksAreNamedByLineAndWord)
{
    // The place points at the word at fault. With a value missing it is the last word present, so
    // "fog 1 2" gives word 3; with one too many it is the first surplus word, so "fog 1 2 3 4"
    // gives word 5. A block that lacks something as a whole, such as a shadowPath, is named by its
    // own first line.
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"Demo/A.lws\ngloww on\n", "line 2, word 1: \"gloww\" is not a field of a look"},
        {"Demo/A.lws\ntransfer\n", "line 2, word 1: \"transfer\" is written \"transfer SURFACE\""},
        {"Demo/A.lws\ntransfer A\ntransfer B\ntransfer C\ntransfer D\ntransfer E\ntransfer F\ntransfer G\ntransfer H\n"
         "transfer I\n",
         "line 10, word 1: at most 8 surfaces get radiance transfer in one look"},
        {"Demo/A.lws\ncaustics 0,3\n", "line 2, word 2: \"0,3\" is not a number"},
        {"Demo/A.lws\ncaustics\n", "line 2, word 1: \"caustics\" is written \"caustics S\""},
        {"Demo/A.lws\nfog 1 2\n", "line 2, word 3: \"fog\" is written \"fog X Y Z\" or \"fog keep\""},
        {"Demo/A.lws\nfog 1 2 3 4\n", "line 2, word 5: \"fog\" is written"},
        {"Demo/A.lws\ncaustics inf\n", "line 2, word 2: \"inf\" is not a number"},
        {"Demo/A.lws\ntexturePeriod -5\n", "line 2, word 2: \"-5\" is not a period"},
        {"Demo/A.lws\nglow maybe\n", "line 2, word 2: \"maybe\" is not on or off"},
        {"Demo/A.lws\nglowReduction 3\n", "line 2, word 2: \"3\": the glow works on the picture reduced 2 or 4 times"},
        {"Demo/A.lws\nshadows soft\n", "line 2, word 2: \"soft\" is not none, plain or graded"},
        {"Demo/A.lws\nshadows plain\n", "line 1, word 1: the look of \"Demo/A.lws\" has shadows but no shadowPath"},
        {"Demo/A.lws\nstep blur 1\n", "line 2, word 2: \"blur\" is not a colour step"},
        {"Demo/A.lws\nstep offset from\n", "line 2, word 3: \"step\" is written"},
        {"Demo/A.lws\nstep offset 1 2 3 4\n", "line 2, word 6: \"step\" is written"},
        {"Demo/A.lws\nsurfaces maya\n", "line 2, word 2: \"maya\" is not engine or lightwave"},
        {"Demo/A.lws\ncaustics 1\nlike Demo/Login.lws\n", "line 3, word 1: \"like\" must come first in its block, "
                                                          "before \"caustics\" on line 2"},
        {"Demo/A.lws\nlike Demo/B.lws\n\nDemo/B.lws\n", "line 2, word 2: \"Demo/B.lws\" is neither a block above"},
        {"Demo/A.lws\ncaustics 1\ncaustics 2\n", "line 3, word 1: \"caustics\" is given twice in this block (first on line 2)"},
        {"Demo/A.lws\n\nDemo/A.lws\n", "line 3, word 1: \"Demo/A.lws\" has a block above already"},
        {"Demo/A.lws caustics 1\n", "line 1, word 2: a block's first line names its scene file alone"},
        {"Demo/A.lws\ncaustics 1\n\nglow on\n", "line 4, word 1: a block begins with the scene file it is for, not with "
                                                "\"glow\""},
        {"Demo/A.lws\nsteps some\n", "line 2, word 2: \"steps\" takes only \"none\""},
        {"Demo/A.lws\ncaustics 1\0\n", "line 2, word 1: the line holds a zero byte"},
    };
    // strlen stops at the zero byte, so the row that holds one needs two characters more: the zero
    // itself and the newline after it.
    for (const auto& c : cases) {
        // The texts with a zero byte in them run to their last newline.
        const std::string text (c.text, std::strlen (c.text) + (std::strstr (c.message, "zero byte") ? 2 : 0));
        SCOPED_TRACE (text);
        std::vector<SceneLook> looks;
        QuarnError error {};
        EXPECT_FALSE (ParseSceneLooks (kLooksFile, text.data (), text.size (), &looks, &error));
        // Position 0 means the message starts with the expected words. The table may therefore
        // give only the beginning of a long message, but never a wrong file name or place.
        EXPECT_EQ (std::string (error.message).find (std::string (kLooksFile) + ": " + c.message), 0u) << error.message;
    }
    // More steps than a look holds.
    std::string many = "Demo/A.lws\n";
    for (int i = 0; i <= kMaxLookSteps; ++i)
        many += "step offset 0 0 0\n";
    std::vector<SceneLook> looks;
    QuarnError error {};
    EXPECT_FALSE (ParseSceneLooks (kLooksFile, many.data (), many.size (), &looks, &error));
    EXPECT_NE (std::string (error.message).find ("line 18, word 1: a look has at most 16 colour steps"),
               std::string::npos)
        << error.message;
}

// An archive of the named texts and one-key envelope files.
void OpenArchiveOf (const std::vector<std::pair<std::string, std::string>>& files)
{
    // Returns nothing because the fatal asserts need a void function; when one fails it ends this
    // helper, not the test that called it.
    std::vector<ArchiveEntryData> entries;
    for (const auto& [name, text] : files)
        entries.push_back ({name, std::vector<uint8_t> (text.begin (), text.end ())});
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE (BuildArchive (entries, false, &image, &error)) << error;
    char message[512];
    ASSERT_TRUE (OpenArchiveFromMemory (image.data (), image.size (), "looks", message, sizeof message)) << message;
}

std::string Curve (float value)
{
    // A single key makes the curve hold one value, so a test can give each file its own number and
    // tell from the result which file was read.
    return WriteEnvelopeBlock (MakeEnvelopeData ({{0, value}}, 0));
}

// The shadow map is looked up through the caustics projection: a block with shadows and a caustics
// scale of 0 (written, or kept at the slot's 0) would draw every surface in shadow, and says so
// where the block begins.
TEST (SceneLooks, ShadowsWithoutACausticsScaleAreWarnedAbout)
{
    // The last row writes no caustics line at all: the block then has the fallback's scale of
    // 0.45, and no warning is due.
    const struct {
        const char* caustics;
        bool warned;
    } cases[] = {{"caustics 0\n", true}, {"caustics keep\n", true}, {"caustics 0.2\n", false}, {"", false}};
    for (const auto& c : cases) {
        const std::string text = std::string ("\nDemo/Dark.lws\nshadows plain\nshadowPath Demo/Sh\n") + c.caustics;
        // The warning is printed while the text is parsed, so the capture has to start before
        // Parse.
        testing::internal::CaptureStderr ();
        const std::vector<SceneLook> looks = Parse (text);
        const std::string err = testing::internal::GetCapturedStderr ();
        ASSERT_EQ (looks.size (), 1u) << c.caustics;
        EXPECT_EQ (err.find ("warning: Demo/Looks.txt: line 2, word 1: the look of \"Demo/Dark.lws\" has shadows and a "
                             "caustics scale of 0") != std::string::npos,
                   c.warned)
            << c.caustics << err;
    }
}

// The surfaces a LightWave-meaning look gives radiance transfer: one a line, a name the rest of its
// line; a block's first line replaces what "like" gave, and the block writes out as it reads.
TEST (SceneLooks, TransferNamesSurfacesOneALine)
{
    const std::vector<SceneLook> looks = Parse ("Demo/A.lws\nsurfaces lightwave\ntransfer Marble\ntransfer Old  Stone\n\n"
                                                "Demo/B.lws\nlike Demo/A.lws\n\nDemo/C.lws\nlike Demo/A.lws\ntransfer Glass\n");
    ASSERT_EQ (looks.size (), 3u);
    ASSERT_EQ (looks[0].transferCount, 2);
    EXPECT_STREQ (looks[0].transfer[0], "Marble");
    // The text has two spaces between the words and the name comes out with one, so a surface name
    // is put together again from its words.
    EXPECT_STREQ (looks[0].transfer[1], "Old Stone");
    EXPECT_EQ (looks[1].transferCount, 2);
    // "like" brought two names; the block's own first transfer line drops both before adding
    // Glass, which leaves one.
    ASSERT_EQ (looks[2].transferCount, 1);
    EXPECT_STREQ (looks[2].transfer[0], "Glass");
    // The written block has to stand alone as a looks file, with its scene name first, or parsing
    // it again would fail.
    const std::vector<SceneLook> again = Parse (WriteSceneLook (looks[0]));
    ASSERT_EQ (again.size (), 1u);
    ExpectSameLook (again[0], looks[0]);
}

TEST (SceneLooks, AScenesBlockWinsOverItsRowAndOnlyTheFallbackIsWarnedAbout)
{
    // The five curves hold 1 to 5, one number per file, so the checks further down can tell the W
    // shadow curve (4) from the fade (5). The last two blocks name scenes the archive does not
    // hold, the second of them only by letter case.
    OpenArchiveOf ({{kLooksFile, "Demo/Login.lws\nlike fallback\ncaustics 0.7\n\n"
                                 "Demo/Mine.lws\nshadows plain\nshadowPath Demo/Sh\nstep offset from Demo/Fade.env\n\n"
                                 "Demo/Typo.lws\n\nDemo/mine.LWS\n"},
                    {"Demo/Mine.lws", ""},
                    {"Demo/ShX.env", Curve (1)},
                    {"Demo/ShY.env", Curve (2)},
                    {"Demo/ShZ.env", Curve (3)},
                    {"Demo/ShW.env", Curve (4)},
                    {"Demo/Fade.env", Curve (5)}});
    testing::internal::CaptureStderr ();
    // Blocks that match no file are warned about but do not fail the read; the remaining blocks
    // stay usable.
    ASSERT_TRUE (ReadSceneLooks (MustSucceed ()));
    const std::string readWarnings = testing::internal::GetCapturedStderr ();
    EXPECT_NE (readWarnings.find ("warning: Demo/Looks.txt: the block \"Demo/Typo.lws\" names no file of the archive"),
               std::string::npos)
        << readWarnings;
    EXPECT_NE (readWarnings.find ("the block \"Demo/mine.LWS\" names no file of the archive, which holds "
                                  "\"Demo/Mine.lws\": names differ in letter case"),
               std::string::npos)
        << readWarnings;

    const struct {
        const char* scene;
        float caustics;
        uint8_t shadows;
        bool warned;
    } cases[] = {
        {"Demo/Login.lws", 0.7f, 0, false},              // its block, not its row (0.01)
        {"Demo/Mine.lws", 0.45f, 1, false},              // its block, from the fallback
        {"Demo/Scena_z_fraktalem.lws", 0.2f, 1, false},  // its row
        {"Demo/Nobody.lws", 0.45f, 0, true},             // the fallback, with a warning
    };
    for (const auto& c : cases) {
        SCOPED_TRACE (c.scene);
        QuarnSceneDescription d {};
        // The warning counter runs on from case to case, so only its growth during this one call
        // is checked.
        const int warnings = WarningCount ();
        testing::internal::CaptureStderr ();
        QuarnError error {};
        const bool applied = ApplyScenePreset (&d, c.scene, &error);
        const std::string err = testing::internal::GetCapturedStderr ();
        // The failure itself shows that the built-in row was chosen: the fallback has no shadows,
        // so it would not have asked for a shadow file. The call applied nothing, so the checks
        // below are skipped.
        if (std::strcmp (c.scene, "Demo/Scena_z_fraktalem.lws") == 0) {
            // The archive lacks the row's files: its shadow envelope is named, without a place.
            EXPECT_FALSE (applied);
            EXPECT_STREQ (error.message, "Demo/Shadow_scena_fraktalemX.env: the archive holds no such file");
            continue;
        }
        EXPECT_TRUE (applied) << error.message;
        EXPECT_FLOAT_EQ (d.causticsScale, c.caustics);
        EXPECT_EQ (d.shadows, c.shadows);
        // One warning for the scene that fell back and none for the others. This catches a second
        // warning, which searching the text would miss.
        EXPECT_EQ (WarningCount (), warnings + (c.warned ? 1 : 0));
        if (c.warned) {
            EXPECT_NE (err.find ("warning: Demo/Nobody.lws: neither Demo/Looks.txt nor the built-in looks name this "
                                 "scene: it takes the fallback look (glow on, glow reduction 4, no shadows"),
                       std::string::npos)
                << err;
        }
        // Of the scenes that get this far only Demo/Mine.lws has shadows. Its shadowPath is a stem
        // to which a letter and ".env" are added, so Demo/Sh leads to Demo/ShW.env and the value
        // 4.
        if (c.shadows != 0) {
            EXPECT_EQ (d.shadowW.keys[0].value, 4);
            // Asserted because the next line reads through the pointer.
            ASSERT_NE (d.colorTransform, nullptr);
            EXPECT_EQ (d.colorTransform->envelopes[0].keys[0].value, 5);
        }
        // Gives back the envelopes loaded for this scene before d goes out of scope.
        ReleaseScenePreset (&d);
    }
    // The table outlives the test; left in place, it would go on giving Demo/Login.lws its 0.7 in
    // later ones.
    ForgetSceneLooks ();
}

TEST (SceneLooks, AMissingFileOfABlockIsNamedWithItsPlace)
{
    OpenArchiveOf ({{kLooksFile, "Demo/Mine.lws\nstep offset from Demo/Gone.env\n"}, {"Demo/Mine.lws", ""}});
    // Reading succeeds although the envelope is missing: a block's files are looked for only when
    // the look is applied to a scene.
    ASSERT_TRUE (ReadSceneLooks (MustSucceed ()));
    QuarnSceneDescription d {};
    QuarnError error {};
    EXPECT_FALSE (ApplyScenePreset (&d, "Demo/Mine.lws", &error));
    // The place is the one the parser stored with the step, word 4 being the file name after "step
    // offset from".
    EXPECT_STREQ (error.message, "Demo/Looks.txt: line 2, word 4: Demo/Gone.env: the archive holds no such file");
    // A failed call leaves no half-built colour transform behind.
    EXPECT_EQ (d.colorTransform, nullptr);
    // A bad looks file empties the table; without one, the built-in looks alone apply.
    OpenArchiveOf ({{kLooksFile, "Demo/Login.lws\ncaustics x\n"}});
    EXPECT_FALSE (ReadSceneLooks (&error));
    // This block came from the earlier, good file, so finding nothing shows that the failed read
    // also dropped what was there before.
    EXPECT_EQ (FindFileLook ("Demo/Mine.lws"), nullptr);
    OpenArchiveOf ({{"Demo/Mine.lws", ""}});
    // An archive without a looks file is not an error; the read succeeds and leaves the table
    // empty.
    EXPECT_TRUE (ReadSceneLooks (MustSucceed ()));
    EXPECT_EQ (FileLookAt (0), nullptr);
}

// The sample production's seabed under a name of the maker's: with a block like the original it
// draws the original's shot exactly; without one it warns and takes the fallback look.
class RenamedSeabedTest : public testing::Test {
protected:
    // The process number in the name keeps test runs going on at the same time out of each other's
    // files.
    fs::path folder = fs::temp_directory_path () / ("quarn-renamed-seabed-" + std::to_string (getpid ()));
    // Cleared beforehand as well, since a run that was cut short may have left a folder of this
    // name, and the recursive copy fails on files that already exist.
    void SetUp () override { fs::remove_all (folder); }
    void TearDown () override { fs::remove_all (folder); }

    // Reads in binary so that pictures and scripts come back byte for byte. A file that cannot be
    // opened gives an empty string.
    static std::string Read (const fs::path& path)
    {
        std::ifstream in (path, std::ios::binary);
        return std::string (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char> ());
    }

    // The sample's folder with the seabed renamed, and looks appended to its looks file; packed.
    fs::path Production (const std::string& name, const std::string& looks)
    {
        const fs::path data = folder / name / "data";
        // Only the parent is made here; the recursive copy creates the data folder itself.
        fs::create_directories (data.parent_path ());
        fs::copy (fs::path (QUARN_BINARY_DIR) / "production/data", data, fs::copy_options::recursive);
        fs::rename (data / "Demo/Scena_z_dziadem_dno.lws", data / "Demo/MySeabed.lws");
        std::string script = Read (data / "Demo/Skrypt.txt");
        const std::string from = "Demo/Scena_z_dziadem_dno.lws";
        // The script has to follow the renamed file. Just the first mention is replaced, and a
        // script without one would throw, because find then gives a position past the end.
        script.replace (script.find (from), from.size (), "Demo/MySeabed.lws");
        // The stream is a temporary that closes at the end of the statement, so the whole script
        // is on disk before the pack command reads it.
        std::ofstream (data / "Demo/Skrypt.txt", std::ios::binary) << script;
        // Appended, so the blocks the sample already has stay in force. The added text must open
        // with an empty line, or it would run on into the last of them.
        std::ofstream (data / "Demo/Looks.txt", std::ios::binary | std::ios::app) << looks;
        const fs::path archive = folder / name / "demo.dat";
        const CommandRun pack = RunQuarnTool ("pack " + data.string () + " -o " + archive.string ());
        EXPECT_EQ (pack.status, 0) << pack.out;
        return archive;
    }

    // The pictures are taken with the same mode and the same moment, so two of them can be
    // compared byte for byte.
    CommandRun Shoot (const fs::path& archive, const fs::path& picture)
    {
        return RunCommand (std::string (QUARN_BINARY_DIR) + "/quarn --headless --no-music --mode 320x240 --shot 0:12:0 " +
                           picture.string () + " " + archive.string ());
    }
};

TEST_F (RenamedSeabedTest, ABlockLikeTheOriginalDrawsTheOriginalsShot)
{
    // The first picture is written before Production has made any folder, so this one must exist
    // already.
    fs::create_directories (folder);
    const CommandRun original = Shoot (fs::path (QUARN_BINARY_DIR) / "production/demo.dat", folder / "original.png");
    // The exit status is checked before any pictures are compared: Read gives an empty string for
    // a missing file, so two pictures that were never written would count as equal.
    ASSERT_EQ (original.status, 0) << original.out;

    const fs::path renamed = Production ("renamed", "\nDemo/MySeabed.lws\nlike Demo/Scena_z_dziadem_dno.lws\n");
    const CommandRun like = Shoot (renamed, folder / "like.png");
    ASSERT_EQ (like.status, 0) << like.out;
    // The run's output includes standard error, where warnings go, so this also shows that the new
    // block was found.
    EXPECT_EQ (like.out.find ("warning"), std::string::npos) << like.out;
    EXPECT_EQ (Read (folder / "like.png"), Read (folder / "original.png"));

    // Nothing is appended, so the renamed scene has neither a block nor a built-in row and must
    // take the fallback.
    const fs::path bare = Production ("bare", "");
    const CommandRun fallback = Shoot (bare, folder / "fallback.png");
    ASSERT_EQ (fallback.status, 0) << fallback.out;
    EXPECT_NE (fallback.out.find ("warning: Demo/MySeabed.lws: neither Demo/Looks.txt nor the built-in looks name this "
                                  "scene: it takes the fallback look"),
               std::string::npos)
        << fallback.out;
    // The fallback has to look different here; otherwise the equal pictures above would prove
    // nothing about "like".
    EXPECT_NE (Read (folder / "fallback.png"), Read (folder / "original.png"));
}

}  // namespace
