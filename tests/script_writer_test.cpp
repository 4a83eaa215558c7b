// The script writers: times in the scripts' notation, and scripts that the player reads back.
#include <gtest/gtest.h>

#include "base/archive.h"
#include "core/release.h"
#include "core/render_buffer.h"
#include "core/timeline.h"
#include "tools/writers/archive_writer.h"
#include "tools/writers/script_writer.h"
#include "tests/must_succeed.h"
#include "tests/engine_record.h"

namespace {

// Writes timeline and clip scripts and checks them in two ways: some are compared as text, others
// are packed into an archive and read back by the player's own reader. For reading back, the
// archive has to be open first, then ReadScriptInit takes the init section, and ReadScriptMain
// follows once the scene slots and the timeline are set up.
void OpenScriptArchive (const std::string& script)
{
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE (BuildArchive ({{"Demo/Skrypt.txt", std::vector<uint8_t> (script.begin (), script.end ())}}, false,
                               &image, &error))
        << error;
    char message[256];
    ASSERT_TRUE (OpenArchiveFromMemory (image.data (), image.size (), "script test", message, sizeof message)) << message;
}

TEST (ScriptWriter, FormatsTimesAsMinutesSecondsMilliseconds)
{
    // 65250 ms is 1 minute, 5 seconds and 250 ms, so 1:05:250. Seconds are padded to two digits
    // and milliseconds to three, while minutes are not padded. A negative time comes out without
    // padding, its sign on the milliseconds.
    const struct {
        int ms;
        const char* text;
    } cases[] = {{0, "0:00:000"}, {65250, "1:05:250"}, {999, "0:00:999"}, {600000, "10:00:000"}, {-500, "0:0:-500"}};
    for (const auto& c : cases)
        EXPECT_EQ (FormatScriptTime (c.ms), c.text);
}

TEST (ScriptWriter, InitSectionReadsBack)
{
    TimelineScript script;
    script.maxScenes = 6;
    script.duration = 83500;
    script.startTime = 1200;
    script.endTime = 83000;
    script.loop = true;
    OpenScriptArchive (WriteTimelineScript (script));
    QuarnRenderBuffer* state = TestEngineRecord ();
    InitSettings (&state->settings, &state->geometry, &state->schedule);
    ReadScriptInit ("Demo/Skrypt.txt", state, MustSucceed ());
    EXPECT_EQ (state->schedule.maxScenes, 6);
    EXPECT_EQ (state->schedule.duration, 83500);
    EXPECT_EQ (state->schedule.startTime, 1200);
    EXPECT_EQ (state->schedule.endTime, 83000);
    EXPECT_EQ (state->schedule.loop, 1);
}

TEST (ScriptWriter, ReleasePointsReadBackInOrder)
{
    TimelineScript script;
    script.duration = 90000;
    AddGarbageCollection (&script, 20000);
    AddGarbageCollection (&script, 61500);
    OpenScriptArchive (WriteTimelineScript (script));
    QuarnRenderBuffer* state = TestEngineRecord ();
    InitSettings (&state->settings, &state->geometry, &state->schedule);
    ReadScriptInit ("Demo/Skrypt.txt", state, MustSucceed ());
    InitSceneSlots (&state->slots);
    TimelineInit (&state->schedule, MustSucceed ());
    ReadScriptMain ("Demo/Skrypt.txt", state, MustSucceed ());
    // ASSERT and not EXPECT, since the next line reads through the pointer and a null would end
    // the whole test program.
    ASSERT_NE (state->schedule.releaseFirst, nullptr);
    EXPECT_EQ (state->schedule.releaseFirst->time, 20000);
    ASSERT_NE (state->schedule.releaseFirst->next, nullptr);
    EXPECT_EQ (state->schedule.releaseFirst->next->time, 61500);
}

TEST (ScriptWriter, PlayCommandCarriesItsSeparatorWords)
{
    TimelineScript script;
    AddSceneLoad (&script, "Intro", "Demo/Wstep.lws");
    // The three times go to the words at, from and to in that order: 1000 becomes 0:01:000, 0
    // becomes 0:00:000 and 9500 becomes 0:09:500.
    AddScenePlay (&script, "Intro", "Camera", 1000, 0, 9500);
    const std::string text = WriteTimelineScript (script);
    // Looks for the line anywhere in the text, so the indentation and the rest of the script are
    // left open here.
    EXPECT_NE (text.find ("load scene Intro Demo/Wstep.lws\n"), std::string::npos);
    EXPECT_NE (text.find ("play scene Intro Camera at 0:01:000 from 0:00:000 to 0:09:500\n"), std::string::npos);
}

TEST (ScriptWriter, ClipLineHasEveryWordInOrder)
{
    ClipScript script;
    script.textures.push_back ({"Demo/Title.tga", "title"});
    script.envelopes.push_back ({"Demo/Fade.env", "fade"});
    // Empty names are written as null, so that every word keeps its place in the line. The four
    // names at the end give null null fade null, and one more null closes the line. Numbers are
    // written short, 0.1 and not 0.100000.
    ClipEntry clip = {"title", "", 2000, 7500, 0.1f, 0.6f, 0.8f, 0.25f, 0, 0, 1, 0.5f, "", "", "fade", ""};
    script.clips.push_back (clip);
    EXPECT_EQ (WriteClipScript (script), "begin\n"
                                         "\tload texture Demo/Title.tga title\n"
                                         "\tload envelope Demo/Fade.env fade\n"
                                         "\tplay clip title null from 0:02:000 to 0:07:500 0.1 0.6 0.8 0.25 0 0 1 0.5 "
                                         "null null fade null null\n"
                                         "end\n");
}

}  // namespace
