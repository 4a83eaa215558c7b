// The clip script and the overlay clips: the reader's cases and bad scripts, and clips drawn on
// the headless context at their envelopes' place, alpha and scale, inside their time span only.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "base/status.h"
#include "effects/clip_programs.h"
#include "effects/clips.h"
#include "tests/allocation_counter.h"
#include "tests/render_fixture.h"
#include "tools/writers/envelope_writer.h"
#include "tests/must_succeed.h"

namespace {

// Drives the clip script reader and the overlay drawing end to end through one shared render
// state. A case writes a small archive holding its script, loads that script from it into the
// state's clip tables, and then checks those tables or draws from them. The drawing cases clear to
// black, draw the loaded clips at a chosen demo time and read the pixels back, so an expected
// colour follows from picture, mask and envelopes alone. Tables stay in the shared state between
// calls, so a load must come before its draw and replaces what the previous case left.
constexpr char kScriptPath[] = "Demo/ClipScript.txt";

// An archive with the script and what scripts load: flat pictures "Demo/red.tga", "Demo/white.tga",
// a two-colour picture (green top half, blue bottom half), a mask (white left half, black right
// half), and envelopes "Demo/half.env" (0.5), "Demo/two.env" (2), "Demo/zero.env" (0),
// "Demo/tenth.env" (0.1) and "Demo/ramp.env" (0 at 0 s to 1 at 1 s).
void OpenClipArchive (const std::string& script)
{
    // Every case gets the same files, whether its script names them or not, so a failed load comes
    // from the script's own words and not from a changed archive.
    TestArchive archive;
    archive.Add ("Demo/red.tga", FlatImage (255, 0, 0, 16));
    archive.Add ("Demo/white.tga", FlatImage (255, 255, 255, 16));
    // Bytes run red, green, blue and y counts from the top row: rows 0 to 7 get (0, 255, 0), rows
    // 8 to 15 get (0, 0, 255).
    archive.Add ("Demo/split.tga", WriteTGA (MakeRasterImage (16, 16, 3, [] (int, int y, uint8_t* p) {
                                                 p[0] = 0;
                                                 p[1] = y < 8 ? 255 : 0;
                                                 p[2] = y < 8 ? 0 : 255;
                                             }),
                                             24, false));
    // Split left to right, where the picture above is split top to bottom, so a test can tell the
    // mask's cut from the window's.
    archive.Add ("Demo/mask.tga", WriteTGA (MakeRasterImage (16, 16, 3, [] (int x, int, uint8_t* p) {
                                                p[0] = p[1] = p[2] = x < 8 ? 255 : 0;
                                            }),
                                            24, false));
    for (const auto& [name, value] : {std::pair {"half", 0.5f}, {"two", 2.0f}, {"zero", 0.0f}, {"tenth", 0.1f}})
        archive.AddText (std::string ("Demo/") + name + ".env", WriteEnvelopeBlock (MakeEnvelopeData ({{0, value}}, 3)));
    // The one envelope here whose value changes with time; the drawing test uses it to show which
    // moment an envelope's time is counted from.
    archive.AddText ("Demo/ramp.env", WriteEnvelopeBlock (MakeEnvelopeData ({{0, 0}, {1, 1}}, 3)));
    archive.AddText (kScriptPath, script);
    // The builder goes out of scope when this function returns, while the load reads the files
    // afterwards, so the opened archive has to outlast it.
    archive.Open ();
}

// Returns the shared state's own tables, not a copy: the next call releases and refills what an
// earlier reference points to. Cases that expect a failing load open the archive and call the
// loader themselves, because this helper demands success.
QuarnClipState& LoadScript (const std::string& script)
{
    QuarnRenderBuffer* state = UseRenderTestState ();
    // Has to come before the load, which fills the same tables again; slot numbers in the tests
    // assume that they start empty.
    ReleaseClipScript (&state->clips);    // the previous case's pictures and envelopes
    OpenClipArchive (script);
    LoadClipScript (kScriptPath, &state->settings, &state->clips, MustSucceed ());
    return state->clips;
}

const char kLoads[] = "begin\n"
                      "load texture Demo/red.tga Red\n"
                      "load texture Demo/white.tga White\n"
                      "load texture Demo/split.tga Split\n"
                      "load texture Demo/mask.tga Mask\n"
                      "load envelope Demo/half.env Half\n"
                      "load envelope Demo/two.env Two\n"
                      "load envelope Demo/zero.env Zero\n"
                      "load envelope Demo/tenth.env Tenth\n"
                      "load envelope Demo/ramp.env Ramp\n";

TEST (ClipScriptTest, CommandsFillTheTables)
{
    // One script covers the whole grammar. The words between the names and the times differ in the
    // two clips ("from" and "to", "at" and "until"), which shows that the reader takes a word
    // there without caring which. The second clip's numbers try a plus sign, a minus sign, an
    // exponent and a bare leading point.
    const QuarnClipState& clips = LoadScript (std::string ("words before begin are skipped ") + kLoads +
                                              "comment words are skipped too\n"
                                              "play clip Red Mask from 0:1:500 to 1:2:3 0.1 0.2 0.3 0.4 0 0.25 1 0.75 "
                                              "Tenth null Half Two electro\n"
                                              "load textures skipped\n"
                                              "play clip White null at 0:0:0 until 0:0:10 +1 -2 3e-1 .5 0 0 1 1 null "
                                              "Ramp null null null\n"
                                              "end\n"
                                              "play clip Red null from 0:0:0 to 0:0:1 0 0 1 1 0 0 1 1 null null null "
                                              "null null\n");
    // The counts are asserted, not just expected, because the lines below index the tables by
    // them.
    ASSERT_EQ (clips.imageCount, 4);
    EXPECT_STREQ (clips.images[0].name, "Red") << "the clip name replaces the file name";
    EXPECT_NE (clips.images[0].textures, nullptr);
    ASSERT_EQ (clips.envelopeCount, 5);
    EXPECT_STREQ (clips.envelopeNames[4], "Ramp");
    // Three "play clip" commands stand in the script, the third one after "end", so a count of 3
    // would mean the reader ran on.
    ASSERT_EQ (clips.clipCount, 2) << "nothing after \"end\" is read";
    EXPECT_NE (clips.maskedProgram, 0u);
    EXPECT_NE (clips.plainProgram, 0u);

    const QuarnClip& a = clips.clips[0];
    EXPECT_EQ (a.picture, 0);
    EXPECT_EQ (a.mask, 3);
    // Minutes, seconds and milliseconds add up: 0:1:500 is 1000 + 500, and 1:2:3 is 60000 + 2000 +
    // 3 = 62003.
    EXPECT_EQ (a.startTime, 1500u);
    EXPECT_EQ (a.endTime, 62003u);
    // Eight different values, in script order, so two fields swapped by the reader cannot pass
    // unnoticed.
    const float expected[8] = {0.1f, 0.2f, 0.3f, 0.4f, 0.0f, 0.25f, 1.0f, 0.75f};
    const float read[8] = {a.x, a.y, a.width, a.height, a.windowLeft, a.windowTop, a.windowRight, a.windowBottom};
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ (read[i], expected[i]) << "number " << i;
    // The names come in the order x offset, y offset, alpha, scale: "Tenth null Half Two" gives
    // slots 3, none, 0 and 1.
    EXPECT_EQ (a.xOffsetEnvelope, 3);
    EXPECT_EQ (a.yOffsetEnvelope, kNoClipSlot);
    EXPECT_EQ (a.alphaEnvelope, 0);
    EXPECT_EQ (a.scaleEnvelope, 1);
    EXPECT_EQ (a.electro, 1);
    EXPECT_NE (clips.electroProgram, 0u) << "an electro clip gets its program";

    const QuarnClip& b = clips.clips[1];
    EXPECT_EQ (b.picture, 1);
    EXPECT_EQ (b.mask, kNoClipSlot);
    EXPECT_EQ (b.startTime, 0u);
    EXPECT_EQ (b.endTime, 10u);
    EXPECT_FLOAT_EQ (b.x, 1.0f);
    EXPECT_FLOAT_EQ (b.y, -2.0f);
    EXPECT_FLOAT_EQ (b.width, 0.3f);
    EXPECT_FLOAT_EQ (b.height, 0.5f);
    EXPECT_EQ (b.yOffsetEnvelope, 4);
    EXPECT_EQ (b.electro, 0);
}

TEST (ClipScriptTest, LenientCases)
{
    // Input the reader accepts without failing the load. In the first case the loads fill picture
    // slots 0 to 3 and envelope slots 0 to 4, so the second "Red" takes slot 4 and the second
    // "Half" slot 5, and lookups must return those.
    const struct Case {
        const char* what;
        std::string script;
        int clipCount;
        int picture, mask, alpha;         // of the last clip
        // Whether anything at all reached stderr; the wording is checked in the next test.
        bool warns;
    } cases[] = {
        {"a name loaded twice finds the later slot",
         std::string (kLoads) + "load texture Demo/white.tga Red\nload envelope Demo/two.env Half\n"
                                "play clip Red Red - 0:0:0 - 0:0:1 0 0 1 1 0 0 1 1 null null Half null null\nend\n",
         1, 4, 4, 5, false},
        {"unknown names give no picture, mask or envelope",
         std::string (kLoads) + "play clip Blue Nothing - 0:0:0 - 0:0:1 0 0 1 1 0 0 1 1 null null Faint null null\nend\n",
         1, kNoClipSlot, kNoClipSlot, kNoClipSlot, true},
        {"a script without \"end\" keeps what it read",
         std::string (kLoads) + "play clip Red null - 0:0:0 - 0:0:1 0 0 1 1 0 0 1 1 null null null null null\n", 1, 0,
         kNoClipSlot, kNoClipSlot, true},
        {"a script without \"begin\" lists nothing", "load texture Demo/red.tga Red\n", 0, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr ();
        const QuarnClipState& clips = LoadScript (c.script);
        // Taken before any assertion, since an ASSERT that returned early would leave stderr
        // captured, and gtest allows one capture at a time.
        const std::string warnings = testing::internal::GetCapturedStderr ();
        ASSERT_EQ (clips.clipCount, c.clipCount) << c.what;
        EXPECT_EQ (!warnings.empty (), c.warns) << c.what << ": " << warnings;
        // Without a clip there is no last one to look at: the index below would be -1.
        if (c.clipCount == 0)
            continue;
        const QuarnClip& clip = clips.clips[c.clipCount - 1];
        EXPECT_EQ (clip.picture, c.picture) << c.what;
        EXPECT_EQ (clip.mask, c.mask) << c.what;
        EXPECT_EQ (clip.alphaEnvelope, c.alpha) << c.what;
    }
}

// A number or time that does not read leaves its field as it was, with one warning naming the line
// and the word; a word that begins no number stays for the next read, as formatted input leaves it.
// A script that ends inside a command drops that command and keeps what came before.
TEST (ClipScriptTest, OddWordsReadOnWithAWarning)
{
    // Words are counted from 1 within the line: play 1, clip 2, picture 3, mask 4, start time 6,
    // end time 8, x 9, width 11, window bottom 16, and the electro word 21.
    const std::string at = "Demo/ClipScript.txt: line 11, ";  // the line after the loads
    const struct Case {
        const char* what;
        std::string play;                 // line 11, after the loads
        // The full expected list in order, so a surplus warning fails the case as much as an
        // absent one.
        std::vector<std::string> warnings;
        int clipCount;
        // Zero for a field whose word was refused, since that is the value it held before the
        // read. 40000:0:0 comes to 40000 x 60000 = 2400000000 ms, which uint32_t could still hold,
        // so the reader has to refuse it by its own limit.
        uint32_t start, end;              // of the clip
        float width, windowBottom;
    } cases[] = {
        {"a time without its milliseconds", "play clip Red null from 0:0 to 0:0:1 0 0 1 1 0 0 1 1 null null null null null\nend",
         {at + "word 6: the start time of \"play clip\" is not a time written minutes:seconds:milliseconds (\"0:0\"): "
               "it stays 0 ms"},
         1, 0, 1, 1.0f, 1.0f},
        {"a time with a letter", "play clip Red null from 0:0:0 to 0:x:5 0 0 1 1 0 0 1 1 null null null null null\nend",
         {at + "word 8: the end time of \"play clip\" is not a time written minutes:seconds:milliseconds (\"0:x:5\"): "
               "it stays 0 ms"},
         1, 0, 0, 1.0f, 1.0f},
        {"a time before the demo", "play clip Red null from 0:0:0 to 0:0:-5 0 0 1 1 0 0 1 1 null null null null null\nend",
         {at + "word 8: the end time of \"play clip\" is -5 ms, before the demo starts: it stays 0 ms"}, 1, 0, 0, 1.0f,
         1.0f},
        {"a time past the longest", "play clip Red null from 0:0:0 to 40000:0:0 0 0 1 1 0 0 1 1 null null null null null\nend",
         {at + "word 8: the end time of \"play clip\" is 2400000000 ms, past the longest demo time: it stays 0 ms"}, 1,
         0, 0, 1.0f, 1.0f},
        {"a number with two points", "play clip Red null from 0:0:0 to 0:0:1 0 0 1.5.0 1 0 0 1 1 null null null null null\nend",
         {at + "word 11: the width of \"play clip\" is not a decimal number (\"1.5.0\"): it stays 0"}, 1, 0, 1, 0.0f,
         1.0f},
        // "nan" is left for the next read: it becomes the x-offset envelope's name, and the last "null"
        // is left over as a command word.
        {"a number that is not finite", "play clip Red null from 0:0:0 to 0:0:1 0 0 1 1 0 0 1 nan null null null null null\nend",
         {at + "word 16: the window bottom of \"play clip\" is not a decimal number (\"nan\"): it stays 0",
          at + "word 21: \"null\" is not a command (load, play or end): skipped"},
         1, 0, 1, 1.0f, 0.0f},
        {"a script ending inside a clip", "play clip Red null from 0:0:0 to",
         {at + "word 7: the script ends after \"to\", inside \"play clip\" before its end time: the command is dropped"},
         0, 0, 0, 0.0f, 0.0f},
        {"a script ending inside a load", "load texture Demo/red.tga",
         {at + "word 3: the script ends after \"Demo/red.tga\", inside \"load texture\" before its clip name: the "
               "command is dropped"},
         0, 0, 0, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr ();
        const QuarnClipState& clips = LoadScript (std::string (kLoads) + c.play);
        const std::string err = testing::internal::GetCapturedStderr ();
        std::vector<std::string> warnings;
        // Cuts the captured text into lines; next is the place of the newline, and the step to
        // next + 1 skips over it.
        for (size_t from = 0, next; from < err.size (); from = next + 1) {
            next = err.find ('\n', from);
            const std::string line = err.substr (from, next - from);
            // The prefix "warning: " is 9 characters long. A line without it is kept whole, so
            // unexpected output shows up in the comparison.
            warnings.push_back (line.starts_with ("warning: ") ? line.substr (9) : line);
        }
        EXPECT_EQ (warnings, c.warnings) << c.what;
        // Four also in the case that ends inside a load: the half-read command must not take a
        // fifth slot.
        EXPECT_EQ (clips.imageCount, 4) << c.what;  // the loads before stay
        ASSERT_EQ (clips.clipCount, c.clipCount) << c.what;
        if (c.clipCount == 0)
            continue;
        const QuarnClip& clip = clips.clips[0];
        EXPECT_EQ (clip.picture, 0) << c.what;
        EXPECT_EQ (clip.startTime, c.start) << c.what;
        EXPECT_EQ (clip.endTime, c.end) << c.what;
        // Exact comparison is fine here, as the widths and window bottoms are all 0 or 1, which a
        // float holds exactly.
        EXPECT_EQ (clip.width, c.width) << c.what;
        EXPECT_EQ (clip.windowBottom, c.windowBottom) << c.what;
        // Holds for the "nan" case too: the word ends up as an envelope name, and no loaded
        // envelope is called that.
        EXPECT_EQ (clip.xOffsetEnvelope, kNoClipSlot) << c.what;
    }
}

TEST (ClipScriptTest, BadScriptsNameTheLineAndWordAndGiveBackWhatTheyLoaded)
{
    const std::string play = "play clip Red null from 0:0:0 to 0:0:1 0 0 1 1 0 0 1 1 null null null null null\n";
    std::string manyPictures = "begin\n", manyEnvelopes = "begin\n", manyClips = std::string (kLoads);
    for (int i = 0; i <= kMaxClipImages; ++i)
        manyPictures += "load texture Demo/red.tga Red" + std::to_string (i) + "\n";
    for (int i = 0; i <= kMaxClipEnvelopes; ++i)
        manyEnvelopes += "load envelope Demo/half.env E" + std::to_string (i) + "\n";
    for (int i = 0; i <= kMaxClips; ++i)
        manyClips += play;
    // The two long names are one character over their limits, 64 against 63 and 128 against 127.
    // Messages are matched as substrings, so a case lists just the part it is about.
    const struct Case {
        std::string script;
        const char* message;
    } cases[] = {
        {"begin\nload envelope Demo/half.env " + std::string (64, 'n'), "of \"load envelope\" is longer than 63 characters"},
        {"begin\nload texture Demo/red.tga " + std::string (128, 'n'), "of \"load texture\" is longer than 127 characters"},
        {manyPictures, "Demo/ClipScript.txt: line 18, word 2: more than 16 pictures are loaded"},
        {manyEnvelopes, "Demo/ClipScript.txt: line 66, word 2: more than 64 envelopes are loaded"},
        {manyClips, "Demo/ClipScript.txt: line 139, word 2: more than 128 clips are listed"},
        // Files the script names but the archive lacks or cannot read, after pictures and envelopes were loaded.
        {std::string (kLoads) + "load texture Demo/missing.tga Gone\nend\n", "Demo/missing.tga: the archive holds no such file"},
        {std::string (kLoads) + "load envelope Demo/missing.env Gone\nend\n", "Demo/missing.env: the archive holds no such file"},
        {std::string (kLoads) + "load envelope Demo/red.tga Red\nend\n", "Demo/red.tga"},
    };
    QuarnRenderBuffer* state = UseRenderTestState ();
    for (const Case& c : cases) {
        OpenClipArchive (c.script);
        // A fresh error for each case, so a message left by the previous one cannot satisfy the
        // check.
        QuarnError error {};
        EXPECT_FALSE (LoadClipScript (kScriptPath, &state->settings, &state->clips, &error)) << c.script.substr (0, 80);
        EXPECT_THAT (error.message, testing::HasSubstr (c.message)) << c.script.substr (0, 80);
        EXPECT_EQ (error.exitCode, 1);
        // Counts are not negative, so a sum of 0 means that pictures, envelopes and clips are all
        // gone, including those loaded before the failure.
        EXPECT_EQ (state->clips.imageCount + state->clips.envelopeCount + state->clips.clipCount, 0)
            << c.script.substr (0, 80);
    }
}

// Clips drawn over a black picture at demo time t, read back (top row first).
Frame DrawClipsAt (int time)
{
    // Fetches the shared state without losing the loaded clips, which is why the tests can load
    // first and then call this.
    QuarnRenderBuffer* state = UseRenderTestState ();
    glViewport (0, 0, kTestWidth, kTestHeight);
    // Black everywhere, so any lit pixel in the frame comes from a clip.
    glClearColor (0, 0, 0, 0);
    glClear (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawClips (&state->clips, time);
    Frame frame;
    // Four bytes a pixel; the loop that counts lit pixels steps by the same 4.
    frame.pixels.resize (size_t (kTestWidth) * kTestHeight * 4);
    ReadFramePixels (0, 0, kTestWidth, kTestHeight, frame.pixels.data ());
    // QUARN_TEST_PICTURES=folder keeps every frame as a picture to look at.
    if (const char* folder = std::getenv ("QUARN_TEST_PICTURES")) {
        // Static, so the numbering runs on through all tests of the process and no frame
        // overwrites an earlier one.
        static int count = 0;
        const std::string path = std::string (folder) + "/clips." + std::to_string (count++) + ".png";
        SaveFramePNG (path.c_str (), 0, 0, kTestWidth, kTestHeight);
    }
    // OpenGL keeps an error until it is asked for, so this one query covers the clear, the drawing
    // and the read-back together.
    EXPECT_EQ (glGetError (), static_cast<GLenum> (GL_NO_ERROR));
    return frame;
}

// The pixel at screen place (u, v) of the 0..1 clip screen, origin lower left.
int At (const Frame& frame, float u, float v, int channel)
{
    // Rows count from the top while v counts from the bottom, so v is turned over: v = 0 gives the
    // last row. Both u and v must stay below 1, as v = 1 would give row -1.
    return frame.At (int (u * kTestWidth), kTestHeight - 1 - int (v * kTestHeight), channel);
}

struct Rect {
    float left, bottom, right, top;
};

// Expects red of the given level inside the rectangle (a margin in from its edges) and black in a
// ring just outside it.
void ExpectRedRect (const Frame& frame, Rect r, int level, const std::string& what)
{
    // Keeps the samples off the edge itself, where rounding to pixels decides. The rectangle needs
    // at least this much screen around it: the widest one used, 0.1 to 0.9, is probed at 0.08 and
    // 0.92.
    const float m = 0.02f;
    // Three places across by three up, nine samples, so a shifted or shrunken rectangle misses at
    // least at one side.
    for (float u : {r.left + m, 0.5f * (r.left + r.right), r.right - m})
        for (float v : {r.bottom + m, 0.5f * (r.bottom + r.top), r.top - m}) {
            EXPECT_NEAR (At (frame, u, v, 0), level, 3) << what << " inside at (" << u << ", " << v << ")";
            EXPECT_EQ (At (frame, u, v, 1), 0) << what;
        }
    for (float u : {r.left - m, r.right + m})
        EXPECT_EQ (At (frame, u, 0.5f * (r.bottom + r.top), 0), 0) << what << " outside at x " << u;
    for (float v : {r.bottom - m, r.top + m})
        EXPECT_EQ (At (frame, 0.5f * (r.left + r.right), v, 0), 0) << what << " outside at y " << v;
}

// Both ends of the time span are included: 2000 and 3000 ms draw, 1999 and 3001 do not. Offsets
// add to the position, so Tenth moves 0.3 to 0.4. Scale works about the clip's centre at 0.5: Half
// turns the 0.4 width into 0.2, from 0.4 to 0.6, and Two into 0.8, from 0.1 to 0.9.
TEST (DrawClipsTest, PlaceAlphaAndScaleFollowTheEnvelopes)
{
    // One clip per case, 0.4 x 0.4 at (0.3, 0.3), shown from 2000 to 3000 ms.
    const struct Case {
        const char* envelopes;            // x offset, y offset, alpha, scale
        int time;
        Rect rect;                        // where it lands, empty for not drawn
        // Alpha x 255 over black: 0.5 gives 128. Ramp at 2750 ms gives 0.75 x 255 = 191, because
        // envelope time counts from the clip's start at 2000 ms, not from the start of the demo.
        // Zero marks a case where nothing may be drawn.
        int red;
    } cases[] = {
        {"null null null null", 2000, {0.3f, 0.3f, 0.7f, 0.7f}, 255},
        {"null null null null", 3000, {0.3f, 0.3f, 0.7f, 0.7f}, 255},
        {"null null null null", 1999, {}, 0},
        {"null null null null", 3001, {}, 0},
        {"Tenth null Half null", 2500, {0.4f, 0.3f, 0.8f, 0.7f}, 128},
        {"null Tenth null null", 2500, {0.3f, 0.4f, 0.7f, 0.8f}, 255},
        {"null null Ramp null", 2750, {0.3f, 0.3f, 0.7f, 0.7f}, 191},
        {"null null null Half", 2000, {0.4f, 0.4f, 0.6f, 0.6f}, 255},
        {"null null null Two", 2000, {0.1f, 0.1f, 0.9f, 0.9f}, 255},
        {"null null null Zero", 2000, {}, 0},
    };
    for (const Case& c : cases) {
        LoadScript (std::string (kLoads) + "play clip Red null from 0:2:0 to 0:3:0 0.3 0.3 0.4 0.4 0 0 1 1 " +
                    c.envelopes + " null\nend\n");
        const Frame frame = DrawClipsAt (c.time);
        const std::string what = std::string (c.envelopes) + " at " + std::to_string (c.time);
        if (c.red == 0) {
            // Looks at the whole frame, since a clip that should be absent has no rectangle to
            // probe. Red alone is enough because the picture is pure red.
            int lit = 0;
            for (size_t i = 0; i < frame.pixels.size (); i += 4)
                lit += frame.pixels[i] != 0;
            EXPECT_EQ (lit, 0) << what;
        } else {
            ExpectRedRect (frame, c.rect, c.red, what);
        }
    }
}

// Two clips side by side, each filling half of the screen, so one frame checks both ways of
// cutting.
TEST (DrawClipsTest, WindowAndMaskCutThePicture)
{
    // The split picture's top half is green: window top 0 to bottom 0.5 shows only green, stretched
    // over the rectangle. The mask's left half is white: only the left half of that clip shows.
    LoadScript (std::string (kLoads) +
                "play clip Split null - 0:0:0 - 0:1:0 0 0 0.5 1 0 0 1 0.5 null null null null null\n"
                "play clip White Mask - 0:0:0 - 0:1:0 0.5 0 0.5 1 0 0 1 1 null null Half null null\nend\n");
    // Both clips run from 0 to 0:1:0, that is 1000 ms, so 500 shows them together.
    const Frame frame = DrawClipsAt (500);
    // Away from the window's lower edge, where the filter reaches into the blue half.
    for (float v : {0.2f, 0.5f, 0.95f}) {
        EXPECT_NEAR (At (frame, 0.25f, v, 1), 255, 3) << "window, v " << v;
        EXPECT_EQ (At (frame, 0.25f, v, 2), 0) << "window, v " << v;
        // The clip spans 0.5 to 1 across, so the mask's white half covers 0.5 to 0.75: 0.6 is lit
        // and 0.9 is masked out. White x the Half envelope's 0.5 gives 128.
        EXPECT_NEAR (At (frame, 0.6f, v, 0), 128, 3) << "mask white x clip alpha, v " << v;
        EXPECT_EQ (At (frame, 0.9f, v, 0), 0) << "mask black, v " << v;
    }
}

TEST (DrawClipsTest, ElectroClipStaysInItsRectangleAndStateIsRestored)
{
    QuarnRenderBuffer* state = UseRenderTestState ();
    LoadScript (std::string (kLoads) + "play clip White Mask - 0:0:0 - 0:9:0 0.25 0.25 0.5 0.5 0 0 1 1 null null null "
                                       "null electro\nend\n");
    // Turned on so that the checks at the end can tell a restored state from one that was merely
    // left off.
    glEnable (GL_DEPTH_TEST);
    glEnable (GL_CULL_FACE);
    // The driver compiles its variants of the state on first use (in C++): count a second round.
    for (int round = 0; round < 2; ++round) {
        // The running count kept by the allocation counter; equal values before and after the 20
        // draws of a round mean no allocation in between.
        const long before = allocations;
        for (int time = 0; time < 5000; time += 250)
            DrawClips (&state->clips, time);
        if (round == 1) {
            EXPECT_EQ (allocations, before) << "drawing clips allocates nothing";
        }
    }
    // Two moments inside the clip's 0 to 9000 ms, since a single one would not show the effect
    // straying from its rectangle at another time.
    for (int time : {100, 2300}) {
        const Frame frame = DrawClipsAt (time);
        int inside = 0, outside = 0;
        for (int y = 0; y < kTestHeight; ++y)
            for (int x = 0; x < kTestWidth; ++x) {
                // Uses the pixel's centre, and turns y over because row 0 is the top of the frame.
                const float u = (x + 0.5f) / kTestWidth, v = 1.0f - (y + 0.5f) / kTestHeight;
                // The clip's 0.25 to 0.75 widened by 0.01 on each side, so pixels on the border do
                // not count as outside.
                const bool in = u > 0.24f && u < 0.76f && v > 0.24f && v < 0.76f;
                const bool lit = frame.At (x, y, 0) + frame.At (x, y, 1) + frame.At (x, y, 2) > 0;
                (in ? inside : outside) += lit;
            }
        // The clip covers a quarter of the screen and the mask leaves half of that, an eighth.
        // Asking for more than a sixteenth leaves room for dark places in the effect.
        EXPECT_GT (inside, kTestWidth * kTestHeight / 16) << "the masked half shows, t " << time;
        EXPECT_EQ (outside, 0) << "t " << time;
    }
    EXPECT_TRUE (glIsEnabled (GL_DEPTH_TEST));
    EXPECT_TRUE (glIsEnabled (GL_CULL_FACE));
    EXPECT_FALSE (glIsEnabled (GL_BLEND));
    EXPECT_FALSE (glIsEnabled (GL_FRAGMENT_PROGRAM_ARB));
    GLint unit = 0;
    glGetIntegerv (GL_ACTIVE_TEXTURE_ARB, &unit);
    EXPECT_EQ (unit, GL_TEXTURE0_ARB);
    // The texture enables belong to the active unit, so each unit has to be selected before it is
    // asked.
    for (int u = 0; u < 3; ++u) {
        glExt.glActiveTextureARB (GL_TEXTURE0_ARB + u);
        EXPECT_FALSE (glIsEnabled (GL_TEXTURE_2D)) << "unit " << u;
        EXPECT_FALSE (glIsEnabled (GL_TEXTURE_3D)) << "unit " << u;
    }
    // Back to unit 0 after the loop, which ends on unit 2; the next test would otherwise bind its
    // textures there.
    glExt.glActiveTextureARB (GL_TEXTURE0_ARB);
}

TEST (ClipProgramsTest, AnElectroClipWithout3DTexturesIsAnErrorTheCallerGets)
{
    // A driver without 3D textures gets the two plain programs and an error naming the script;
    // with them, the electro path's program and noise.
    UseRenderTestState ();
    // Filled by hand, with no script read: one clip marked electro is enough to make the builder
    // want the electro program.
    static QuarnClipState clips;
    for (const bool threeD : {false, true}) {
        // Clears the handles of the previous round, so the checks below see what this round built.
        clips = {};
        clips.clipCount = 1;
        clips.clips[0].electro = 1;
        // A null entry point is how the test plays a driver without 3D textures. The pointer
        // belongs to the table all tests share, so it is kept here and put back right after the
        // build, before any check.
        const auto texImage3D = glExt.glTexImage3DEXT;
        if (!threeD)
            glExt.glTexImage3DEXT = nullptr;
        QuarnError error {};
        const bool built = BuildClipPrograms (&clips, &error);
        glExt.glTexImage3DEXT = texImage3D;
        EXPECT_EQ (built, threeD);
        EXPECT_NE (clips.plainProgram, 0u);
        EXPECT_NE (clips.maskedProgram, 0u);
        // With 3D textures both handles must be set; without them it is enough that one of the two
        // is 0.
        EXPECT_EQ (clips.electroProgram != 0 && clips.electroNoise != 0, threeD);
        if (!threeD) {
            // The builder is given no path, yet its message names the script, so the name comes
            // from the builder itself.
            EXPECT_STREQ (error.message,
                          "Demo/ClipScript.txt: an electro clip needs 3D textures, which this driver does not offer");
            EXPECT_EQ (error.exitCode, 1);
        }
    }
}

}  // namespace
