// The timeline: segment scheduling, the script's two sections, and the frame driver's time cases.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "assets/scene.h"
#include "base/archive.h"
#include "core/release.h"
#include "core/render_buffer.h"
#include "core/timeline.h"
#include "tests/gl_test_context.h"
#include "tools/writers/archive_writer.h"
#include "tests/must_succeed.h"

namespace {

// Entries are compared by scene address, so these three need distinct identities and otherwise
// only a name for failure messages. They are shared by the cases of the scheduling test, which
// fills in the names.
QuarnScene sceneA {}, sceneB {}, sceneC {};

// One timeline entry as a test expects it: from demo time `time` on, `scene` is in effect and its
// own time counts from `offset`. A null scene means that nothing is scheduled there.
struct Expected {
    int time;
    int offset;
    const QuarnScene* scene;
};

// Arguments for one TimelinePlay call. t1 is the demo time where the scene starts, t2 and t3 are
// the scene's own start and end times, so the segment ends at t1 + (t3 - t2). {3000, 700, 2700}
// runs from 3000 to 5000.
struct Segment {
    int t1, t2, t3;
    QuarnScene* scene;
};

std::vector<Expected> Entries (const QuarnSchedule& timeline)
{
    std::vector<Expected> out;
    for (const TimelineEntry* e = timeline.timelineFirst; e != nullptr; e = e->next) {
        out.push_back ({e->time, e->offset, e->scene});
        if (e->next != nullptr) {
            EXPECT_EQ (e->next->prev, e);
        }
    }
    EXPECT_EQ (timeline.timelineLast->next, nullptr);
    return out;
}

// Lets EXPECT_EQ compare whole vectors of entries. Scenes are equal when they are the same object;
// their names play no part.
bool operator== (const Expected& a, const Expected& b)
{
    return a.time == b.time && a.offset == b.offset && a.scene == b.scene;
}

// GoogleTest prints values through this operator when a comparison fails, so a mismatch reads as
// {5000, 5000, A}, with "-" for no scene.
std::ostream& operator<< (std::ostream& out, const Expected& e)
{
    return out << "{" << e.time << ", " << e.offset << ", " << (e.scene == nullptr ? "-" : e.scene->name) << "}";
}

TEST (TimelinePlayTest, SegmentsAreScheduled)
{
    std::strcpy (sceneA.name, "A");
    std::strcpy (sceneB.name, "B");
    std::strcpy (sceneC.name, "C");
    struct Case {
        const char* what;
        std::vector<Segment> segments;
        std::vector<Expected> entries;
    };
    const Case cases[] = {
        {"sequential",
         {{0, 0, 10000, &sceneA}, {10000, 0, 5000, &sceneB}},
         {{0, 0, &sceneA}, {10000, 0, &sceneB}, {15000, 15000, nullptr}, {60000, 0, nullptr}}},
        {"nested",
         {{0, 0, 10000, &sceneA}, {3000, 700, 2700, &sceneB}},
         {{0, 0, &sceneA}, {3000, 700, &sceneB}, {5000, 5000, &sceneA}, {10000, 10000, nullptr}, {60000, 0, nullptr}}},
        {"end equals an entry",
         {{0, 0, 10000, &sceneA}, {20000, 500, 900, &sceneC}, {5000, 0, 5000, &sceneB}},
         {{0, 0, &sceneA}, {5000, 0, &sceneB}, {10000, 10000, nullptr}, {20000, 500, &sceneC}, {20400, 20400, nullptr},
          {60000, 0, nullptr}}},
        {"past the closing entry",
         {{0, 0, 10000, &sceneA}, {20000, 0, 1000, &sceneC}, {5000, 0, 90000, &sceneB}},
         {{0, 0, &sceneA}, {5000, 0, &sceneB}, {60000, 0, nullptr}}},
        {"after the closing entry",
         {{0, 0, 10000, &sceneA}, {70000, 0, 1000, &sceneB}},
         {{0, 0, &sceneA}, {10000, 10000, nullptr}, {60000, 0, nullptr}}},
        {"at the closing entry",
         {{60000, 0, 1000, &sceneB}},
         {{0, 0, nullptr}, {60000, 0, &sceneB}}},
        {"a later segment overrides what it covers",
         {{1000, 0, 8000, &sceneA}, {0, 100, 3100, &sceneB}},
         {{0, 100, &sceneB}, {3000, 2000, &sceneA}, {9000, 9000, nullptr}, {60000, 0, nullptr}}},
        {"an end past the largest time reaches past the closing entry",
         {{0, 0, 10000, &sceneA}, {10, -2100000000, 2100000000, &sceneB}},
         {{0, 0, &sceneA}, {10, -2100000000, &sceneB}, {60000, 0, nullptr}}},
        // Zero-length segments: what was in effect resumes at once, whether or not an entry
        // already stood at their time; the segment's own entry is never in effect.
        {"zero length between entries",
         {{0, 0, 10000, &sceneA}, {4000, 300, 300, &sceneB}},
         {{0, 0, &sceneA}, {4000, 300, &sceneB}, {4000, 4000, &sceneA}, {10000, 10000, nullptr}, {60000, 0, nullptr}}},
        {"zero length at an entry",
         {{0, 0, 10000, &sceneA}, {5000, 200, 3200, &sceneC}, {5000, 700, 700, &sceneB}},
         {{0, 0, &sceneA}, {5000, 700, &sceneB}, {5000, 200, &sceneC}, {8000, 8000, &sceneA}, {10000, 10000, nullptr},
          {60000, 0, nullptr}}},
        {"zero length at the opening entry",
         {{0, 100, 5100, &sceneA}, {0, 0, 0, &sceneB}},
         {{0, 0, &sceneB}, {0, 100, &sceneA}, {5000, 5000, nullptr}, {60000, 0, nullptr}}},
        {"zero length at its own continuation",
         {{0, 0, 10000, &sceneA}, {4000, 300, 300, &sceneB}, {4000, 900, 900, &sceneC}},
         {{0, 0, &sceneA}, {4000, 900, &sceneC}, {4000, 4000, &sceneA}, {10000, 10000, nullptr}, {60000, 0, nullptr}}},
        {"backwards segment is ignored",
         {{1000, 5000, 4000, &sceneA}},
         {{0, 0, nullptr}, {60000, 0, nullptr}}},
    };
    for (const Case& c : cases) {
        QuarnSettings settings {};
        QuarnSchedule timeline {};
        QuarnWindowGeometry geometry {};
        InitSettings (&settings, &geometry, &timeline);
        TimelineInit (&timeline, MustSucceed ());
        for (const Segment& s : c.segments)
            TimelinePlay (&timeline, s.t1, s.t2, s.t3, s.scene, nullptr, MustSucceed ());
        EXPECT_EQ (Entries (timeline), c.entries) << c.what;
        FreeTimeline (&timeline);
    }
}

// Runs the script sections on an archive holding just the script.
void OpenScript (const std::string& script)
{
    std::vector<uint8_t> image;
    std::string error;
    // The entry's path must match the one the tests give to ReadScriptInit and ReadScriptMain.
    // ASSERT_TRUE works here because the function returns void, and a failure leaves this helper
    // but not the calling test.
    ASSERT_TRUE (BuildArchive ({{"Demo/Skrypt.txt", std::vector<uint8_t> (script.begin (), script.end ())}}, false,
                               &image, &error));
    char message[256];
    ASSERT_TRUE (OpenArchiveFromMemory (image.data (), image.size (), "test.dat", message, sizeof message)) << message;
}

// A fresh engine record after the script's init section; false with the message when it is refused.
bool ReadInit (const std::string& script, QuarnRenderBuffer** out, QuarnError* error)
{
    OpenScript (script);
    QuarnRenderBuffer* state = TestEngineRecord ();
    FreeTimeline (&state->schedule);
    ReleaseScenes (state);
    // The record starts afresh but for the test context's detection, which it keeps.
    QuarnCapabilities* capabilities = state->capabilities;
    *state = QuarnRenderBuffer {};
    state->capabilities = capabilities;
    InitSettings (&state->settings, &state->geometry, &state->schedule);
    *out = state;
    return ReadScriptInit ("Demo/Skrypt.txt", state, error);
}

// Declared ahead because FreshState calls it and its definition follows further down.
void NameSlots (QuarnRenderBuffer* state);

// A fresh engine record with slots named A (cameras "Cam", "Top") and B (camera "Cam"), as if loaded.
QuarnRenderBuffer* FreshState (const std::string& script)
{
    QuarnRenderBuffer* state = nullptr;
    ReadInit (script, &state, MustSucceed ());
    InitSceneSlots (&state->slots);
    TimelineInit (&state->schedule, MustSucceed ());
    NameSlots (state);
    return state;
}

// Slots A (cameras "Cam", "Top") and B (camera "Cam"), as if loaded.
void NameSlots (QuarnRenderBuffer* state)
{
    std::strcpy (state->slots.scenes[0].name, "A");
    state->slots.scenes[0].cameraCount = 2;
    std::strcpy (state->slots.scenes[0].cameras[0].name, "Cam");
    std::strcpy (state->slots.scenes[0].cameras[1].name, "Top");
    std::strcpy (state->slots.scenes[1].name, "B");
    state->slots.scenes[1].cameraCount = 1;
    std::strcpy (state->slots.scenes[1].cameras[0].name, "Cam");
}

TEST (ScriptTest, InitSectionSetsTheSchedule)
{
    QuarnRenderBuffer* state = FreshState (
        "begin end\n"
        "init\n set maxscenes 3\n set global duration 1:05:250\n set global start 0:02:0\n"
        " set global end 0:90:0\n set global loop\n set global whatever\n set nothing\n end_init\n");
    EXPECT_EQ (state->slots.sceneCount, 3);
    EXPECT_EQ (state->schedule.duration, 65250);
    EXPECT_EQ (state->schedule.startTime, 2000);
    EXPECT_EQ (state->schedule.endTime, 90000);
    EXPECT_EQ (state->schedule.loop, 1);
}

// Large productions: slot counts past the old bound of 1024, up to the bound itself, are all free
// slots that scenes can be loaded into.
TEST (ScriptTest, SlotCountsUpToTheBoundAreTaken)
{
    for (const int slots : {1025, 5000, kMaxSceneSlots}) {
        QuarnRenderBuffer* state = FreshState ("init set maxscenes " + std::to_string (slots) + " end_init");
        ASSERT_EQ (state->slots.sceneCount, slots);
        EXPECT_EQ (state->slots.scenes[slots - 1].name[0], 0) << slots;
    }
}

TEST (ScriptTest, MainSectionSchedulesAndPlacesReleasePoints)
{
    QuarnRenderBuffer* state = FreshState (
        "init set global duration 0:30:0 end_init\n"
        "begin\n"
        " play scene A Top from 0:00:0 at 0:00:0 to 0:10:0\n"
        " play scene B Cam from 0:03:0 at 0:00:700 to 0:02:700\n"
        " play scene Nobody Cam w 0:20:0 w 0:00:0 w 0:05:0\n"  // unknown: the rest is read as commands
        " play scene A Nocam w 0:20:0 w 0:00:0 w 0:05:0\n"
        " garbage_collection at 0:12:0\n"
        " garbage_collection at 0:12:0\n"
        "end\n"
        " play scene A Cam w 0:20:0 w 0:00:0 w 0:05:0\n");  // after "end": not read
    ReadScriptMain ("Demo/Skrypt.txt", state, MustSucceed ());
    const QuarnSchedule& schedule = state->schedule;
    const std::vector<Expected> expected = {{0, 0, &state->slots.scenes[0]}, {3000, 700, &state->slots.scenes[1]},
                                            {5000, 5000, &state->slots.scenes[0]}, {10000, 10000, nullptr},
                                            {30000, 0, nullptr}};
    EXPECT_EQ (Entries (schedule), expected);
    EXPECT_EQ (state->schedule.timelineFirst->camera, &state->slots.scenes[0].cameras[1]);
    ASSERT_NE (state->schedule.releaseFirst, nullptr);
    EXPECT_EQ (state->schedule.releaseFirst->time, 12000);
    EXPECT_EQ (state->schedule.releaseFirst->next, nullptr);
}

TEST (ScriptTest, BadScriptsAreRefused)
{
    struct Case {
        const char* what;
        const char* script;
        int exitCode;
        const char* message;
    };
    const Case cases[] = {
        {"start after end", "init set global start 0:02:0 set global end 0:01:0 end_init", 1, "start time"},
        {"start after duration", "init set global duration 0:01:0 set global start 0:02:0 end_init", 1, "start time"},
        {"negative slots", "init set maxscenes -3 end_init", 1, "maxscenes -3\": a count of scene slots cannot be negative"},
        {"gigabytes of slots", "init set maxscenes 999999 end_init", 1, "maxscenes 999999\": at most 16384"},
        {"one slot past the bound", "init set maxscenes 16385 end_init", 1, "maxscenes 16385\": at most 16384"},
        {"over-long scene name", "begin load scene xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx a.lws end", 1, "longer than 63"},
        {"release out of order", "begin garbage_collection w 0:05:0 garbage_collection w 0:04:0 end", 102, "time order"},
        {"release past the timeline", "begin garbage_collection w 2:00:0 end", 102, "beyond the end"},
    };
    for (const Case& c : cases) {
        QuarnRenderBuffer* state = nullptr;
        QuarnError error {};
        bool read = ReadInit (c.script, &state, &error);
        if (read) {
            InitSceneSlots (&state->slots);
            TimelineInit (&state->schedule, MustSucceed ());
            NameSlots (state);
            read = ReadScriptMain ("Demo/Skrypt.txt", state, &error);
        }
        EXPECT_FALSE (read) << c.what;
        EXPECT_EQ (error.exitCode, c.exitCode) << c.what;
        EXPECT_THAT (error.message, testing::ContainsRegex (c.message)) << c.what;
    }
}

// Scripts with one odd word read on as written: one warning names the script, the line and the word,
// the setting keeps its value or the command is skipped, and the words after it are read as before.
TEST (ScriptTest, OddWordsReadOnWithAWarning)
{
    const std::string longWord (130, 'x');
    struct Case {
        const char* what;
        std::string script;
        std::vector<std::string> warnings;  // every warning but the slots A and B never played
        int duration;
        int slots;
    };
    const Case cases[] = {
        {"a duration in plain milliseconds", "init set global duration 12 end_init begin end",
         {"Demo/Skrypt.txt: line 1, word 5: \"set global duration\" expects a time written "
          "minutes:seconds:milliseconds, not \"12\": the setting keeps its value"},
         60000, 8},
        // A word that begins no number is left for the next read, as formatted input leaves it.
        {"a duration in words", "init set global duration soon end_init begin end",
         {"Demo/Skrypt.txt: line 1, word 5: \"set global duration\" expects a time written "
          "minutes:seconds:milliseconds, not \"soon\": the setting keeps its value"},
         60000, 8},
        {"minutes past the int range", "init set global duration 4294967296:0:0 end_init begin end",
         {"Demo/Skrypt.txt: line 1, word 5: the time 4294967296:0:0 (257698037760000 ms) after \"set global "
          "duration\" is out of range: the setting keeps its value"},
         60000, 8},
        {"slots past the int range", "init set maxscenes 4294967297 end_init begin end",
         {"Demo/Skrypt.txt: line 1, word 4: \"set maxscenes 4294967297\" is out of range: the setting keeps its value"},
         60000, 8},
        {"slots in words", "init\nset maxscenes many\nend_init begin end",
         {"Demo/Skrypt.txt: line 2, word 3: \"set maxscenes\" expects a number, not \"many\": the setting keeps its "
          "value"},
         60000, 8},
        {"no slots", "init set maxscenes 0 end_init begin end",
         {"Demo/Skrypt.txt: \"set maxscenes 0\": there is no scene slot, so no scene is loaded",
          "Demo/Skrypt.txt: the main section loads no scene: the demo shows black"},
         60000, 0},
        {"an over-long word", "init end_init\nbegin " + longWord + " end",
         {"Demo/Skrypt.txt: line 2, word 2: \"" + longWord.substr (0, 60) + "...\" is not a command (load, play, "
          "garbage_collection or end): skipped"},
         60000, 8},
        {"a segment running backwards", "init end_init\nbegin\nplay scene A Cam w 0:01:0 w 0:05:0 w 0:02:0\nend",
         {"Demo/Skrypt.txt: line 3, word 10: \"play scene A\" runs backwards: its local end time 2000 ms is before "
          "its start 5000 ms; it is skipped"},
         60000, 8},
        // The word before the first time is missing: the time is read as that word, and the word that
        // follows as the time; the words after it fall into place again and "end" ends the section.
        {"a time without its word", "init end_init\nbegin play scene A Cam 0:00:0 w 0:00:0 w 0:10:0 end",
         {"Demo/Skrypt.txt: line 2, word 7: \"play scene\" expects a time written minutes:seconds:milliseconds, "
          "not \"w\": this \"play scene\" is skipped"},
         60000, 8},
        {"a release time cut short", "init end_init\nbegin garbage_collection at 0:5 end",
         {"Demo/Skrypt.txt: line 2, word 4: \"garbage_collection\" expects a time written "
          "minutes:seconds:milliseconds, not \"0:5\": no release point is placed"},
         60000, 8},
        {"a script ending inside a segment", "init end_init\nbegin\nplay scene A Cam w 0:00:0 w",
         {"Demo/Skrypt.txt: line 3, word 7: the script ends before the three times of \"play scene A\": it is "
          "skipped",
          "Demo/Skrypt.txt: the main section has no \"end\"; it ends at the end of the file"},
         60000, 8},
        {"a script ending before a scene file", "init end_init\nbegin load scene C",
         {"Demo/Skrypt.txt: line 2, word 4: the script ends before the scene file of \"load scene C\": it is not "
          "loaded",
          "Demo/Skrypt.txt: the main section has no \"end\"; it ends at the end of the file"},
         60000, 8},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr ();
        QuarnRenderBuffer* state = nullptr;
        const bool init = ReadInit (c.script, &state, MustSucceed ());
        bool main = false;
        if (init) {
            InitSceneSlots (&state->slots);
            TimelineInit (&state->schedule, MustSucceed ());
            if (state->slots.sceneCount >= 2)
                NameSlots (state);
            main = ReadScriptMain ("Demo/Skrypt.txt", state, MustSucceed ());
        }
        const std::string err = testing::internal::GetCapturedStderr ();
        ASSERT_TRUE (init && main) << c.what;
        std::vector<std::string> warnings;
        for (size_t at = 0, next; at < err.size (); at = next + 1) {
            next = err.find ('\n', at);
            const std::string line = err.substr (at, next - at);
            if (line.find ("is loaded but never played") == std::string::npos)
                warnings.push_back (line.starts_with ("warning: ") ? line.substr (9) : line);
        }
        EXPECT_EQ (warnings, c.warnings) << c.what;
        EXPECT_EQ (state->schedule.duration, c.duration) << c.what;
        EXPECT_EQ (state->slots.sceneCount, c.slots) << c.what;
        // Nothing odd reaches the timeline: it holds its opening and closing entries only.
        const std::vector<Expected> empty = {{0, 0, nullptr}, {c.duration, 0, nullptr}};
        EXPECT_EQ (Entries (state->schedule), empty) << c.what;
        EXPECT_EQ (state->schedule.releaseFirst, nullptr) << c.what;
    }
}

TEST (ScriptTest, UnterminatedSectionsStopAtTheEndOfTheFile)
{
    QuarnRenderBuffer* state = FreshState ("init set maxscenes 2 set global loop");
    EXPECT_EQ (state->slots.sceneCount, 2);
    EXPECT_EQ (state->schedule.loop, 1);
    OpenScript ("begin play scene A Cam w 0:00:0 w 0:00:0 w 0:01:0");
    ReadScriptMain ("Demo/Skrypt.txt", state, MustSucceed ());
    EXPECT_EQ (state->schedule.timelineFirst->scene, &state->slots.scenes[0]);
}

// The frame driver: which entry, camera and local time a demo time gives, and the end of the demo.
int endedCount = 0;
// Stands in for the engine's endDemo callback, so that reaching the end can be counted. The
// counter is shared by the tests, and each one that reads it sets it to 0 first.
void CountEnd (QuarnRenderBuffer*)
{
    ++endedCount;
}

TEST (FrameDriverTest, DemoTimesPickTheEntryInEffect)
{
    UseGLTestContext ();  // the frames of the two scenes are drawn
    QuarnRenderBuffer* state = FreshState ("init set global duration 0:20:0 set global end 0:15:0 end_init");
    state->shellCalls.endDemo = CountEnd;
    TimelinePlay (&state->schedule, 0, 0, 10000, &state->slots.scenes[0], &state->slots.scenes[0].cameras[0], MustSucceed ());
    TimelinePlay (&state->schedule, 10000, 0, 5000, &state->slots.scenes[1], &state->slots.scenes[1].cameras[0], MustSucceed ());
    struct Case {
        int t;
        const QuarnScene* scene;
        int frameTime;
        bool ended;
    };
    const Case cases[] = {
        {0, &state->slots.scenes[0], 0, false},         // the first entry at t = 0
        {10000, &state->slots.scenes[0], 10000, false}, // at an entry's own time the previous one is still in effect
        {10001, &state->slots.scenes[1], 10001, false},
        {12000, &state->slots.scenes[1], 12000, false},
        {15000, &state->slots.scenes[1], 15000, false},  // at endTime: still drawn
        {15001, nullptr, 0, true},                 // past endTime
    };
    for (const Case& c : cases) {
        endedCount = 0;
        state->slots.currentScene = nullptr;
        RenderDemoFrame (c.t, state);
        EXPECT_EQ (state->slots.currentScene, c.scene) << c.t;
        EXPECT_EQ (endedCount, c.ended ? 1 : 0) << c.t;
        if (c.scene != nullptr) {
            EXPECT_EQ (c.scene->frameTime, c.frameTime) << c.t;
        }
    }
}

TEST (FrameDriverTest, TheDemoEndsAtTheShorterOfEndTimeAndDuration)
{
    QuarnRenderBuffer* state = FreshState ("init set global duration 0:10:0 set global end 0:20:0 end_init");
    state->shellCalls.endDemo = CountEnd;
    endedCount = 0;
    RenderDemoFrame (10000, state);
    EXPECT_EQ (endedCount, 0);
    RenderDemoFrame (10001, state);
    EXPECT_EQ (endedCount, 1);
}

TEST (FrameDriverTest, LoopingRestartsTheClock)
{
    QuarnRenderBuffer* state = FreshState ("init set global loop set global end 0:01:0 end_init");
    state->shellCalls.endDemo = CountEnd;
    endedCount = 0;
    state->startClock = -5;
    RenderDemoFrame (1001, state);
    EXPECT_EQ (endedCount, 0);
    EXPECT_NE (state->startClock, -5);
}

// The demo times the record was asked to load again for.
std::vector<int> reloads;
void CountReload (QuarnRenderBuffer* state, int t)
{
    reloads.push_back (t);
    // As a load again does: a new timeline whose points have not run.
    for (ReleasePoint* p = state->schedule.releaseFirst; p != nullptr; p = p->next)
        p->done = 0;
}

std::vector<int> Done (const QuarnSchedule& schedule)
{
    std::vector<int> out;
    for (const ReleasePoint* p = schedule.releaseFirst; p != nullptr; p = p->next)
        out.push_back (p->done);
    return out;
}

TEST (FrameDriverTest, WhatIsReleasedDependsOnTheDemoTimeAlone)
{
    // Points at 1, 2 and 3 s; each row is the next frame's time, played, sought or looped to.
    struct Case {
        int t;
        std::vector<int> done;
        std::vector<int> reloads;
    };
    const Case cases[] = {
        {1000, {0, 0, 0}, {}},          // not strictly past the first point yet
        {2500, {1, 1, 0}, {}},          // passes two points in one frame: both run
        {2600, {1, 1, 0}, {}},
        {1500, {1, 0, 0}, {1500}},      // back before the second point: loaded again, the first runs again
        {3500, {1, 1, 1}, {1500}},      // a seek forward over the rest
        {0, {0, 0, 0}, {1500, 0}},      // back to the start
    };
    for (const char* script : {"init end_init", "init set global loop end_init"}) {
        QuarnRenderBuffer* state = FreshState (script);
        state->shellCalls.reloadDemo = CountReload;
        reloads.clear ();
        for (int t : {1000, 2000, 3000})
            AddReleasePoint (state, t, MustSucceed ());
        for (const Case& c : cases) {
            RenderDemoFrame (c.t, state);
            EXPECT_EQ (Done (state->schedule), c.done) << script << " at " << c.t;
            EXPECT_EQ (reloads, c.reloads) << script << " at " << c.t;
        }
        state->shellCalls.reloadDemo = nullptr;
    }
}

}  // namespace
