// The timeline script's two sections, and segment scheduling on the timeline list.
#include "core/timeline.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "assets/scene.h"
#include "assets/script_words.h"
#include "base/archive.h"
#include "base/demo_time.h"
#include "base/report.h"
#include "base/status.h"
#include "core/release.h"
#include "core/render_buffer.h"
#include "core/scene_looks.h"
#include "core/scene_presets.h"
#include "effects/glow.h"
#include "render/object_prepare.h"
#include "shaders/program_builder.h"

namespace {

// The state of one pass through a script, handed by reference to each reading function. ReadToken
// gives false both at the end of the script and after a fault, so a command that runs out of words
// returns !reader.failed: true lets the caller carry on to its own end-of-script handling, false
// stops it.
struct ScriptReader {
    ScriptWords words;
    QuarnError* error;                    // where the first fault goes
    bool failed;                          // a fault was met: the reader stops at once
};

// Records the script's first fault, at the current word; the reading functions then return false
// all the way up.
__attribute__ ((format (printf, 2, 3))) bool Fail (ScriptReader& reader, const char* format, ...)
{
    // A later call returns before it reaches the error, so the message of the first fault stays.
    if (reader.failed)
        return false;
    reader.failed = true;
    // The message is formatted here and passed on as an argument of "%s", so a percent sign in a
    // script word is not taken as a format. Text beyond 639 characters is cut off.
    char text[640];
    va_list arguments;
    va_start (arguments, format);
    std::vsnprintf (text, sizeof text, format, arguments);
    va_end (arguments);
    return ScriptFail (reader.words, reader.error, "%s", text);
}

// A fault that a step below the reader already described (a scene, an object, a program).
bool Failed (ScriptReader& reader)
{
    // The failing step was given reader.error itself, so only the flag is set here; calling Fail
    // would write a second message over the first.
    reader.failed = true;
    return false;
}

// Makes the next word current; false at the end of the script, or at a fault.
bool ReadToken (ScriptReader& reader)
{
    return !reader.failed && NextScriptWord (&reader.words);
}

// Compares the current word without moving on, so a chain of tests can look at the same word.
bool Is (const ScriptReader& reader, const char* word)
{
    return ScriptWordIs (reader.words, word);
}

// The result is a temporary that lives to the end of the full expression: use its text directly in
// a message call and keep no pointer into it.
ScriptWordShown Show (const ScriptReader& reader)
{
    return ShowScriptWord (reader.words);
}

// What a number read gave: a value, a word that is none (warned about and left for the next read,
// as formatted input leaves it), or the end of the script.
enum class NumberRead { kRead, kKept, kEnd };

// A time written m:s:ms. A word that is no time, or a time out of the 32-bit range, leaves *time as
// it was; `kept` says what then happens.
NumberRead ReadTime (ScriptReader& reader, const char* command, const char* kept, int32_t* time)
{
    if (!ReadToken (reader))
        return NumberRead::kEnd;
    long long total = 0;
    switch (ParseDemoTime (reader.words.word, kTimeScript, time, &total)) {
    case DemoTimeResult::kOk:
        return NumberRead::kRead;
    case DemoTimeResult::kNotATime:
        ScriptWarning (&reader.words, "\"%s\" expects a time written minutes:seconds:milliseconds, not \"%s\": %s", command,
                    Show (reader).text, kept);
        // A word that begins no number is handed back, since it may be the next command after a
        // forgotten time. Other bad words are used up here.
        if (ScriptWordBeginsNoNumber (reader.words))
            ScriptWordAgain (&reader.words);
        return NumberRead::kKept;
    // Both ends of the range share the warning below. The word was a time, so it is used up and
    // not handed back.
    case DemoTimeResult::kTooEarly:
    case DemoTimeResult::kTooLate:
        break;
    }
    ScriptWarning (&reader.words, "the time %s (%lld ms) after \"%s\" is out of range: %s", Show (reader).text, total, command,
                kept);
    return NumberRead::kKept;
}

// One whole number (the slot count); one that does not read, or does not fit 32 bits, leaves *out.
NumberRead ReadInteger (ScriptReader& reader, const char* command, const char* kept, int32_t* out)
{
    if (!ReadToken (reader))
        return NumberRead::kEnd;
    long long value = 0;
    if (!ScriptWordInteger (reader.words, &value)) {
        ScriptWarning (&reader.words, "\"%s\" expects a number, not \"%s\": %s", command, Show (reader).text, kept);
        // With "set maxscenes end_init", the warning names end_init and the word is handed back;
        // the init loop then reads it again and closes the section as usual.
        if (ScriptWordBeginsNoNumber (reader.words))
            ScriptWordAgain (&reader.words);
        return NumberRead::kKept;
    }
    // The value is held in 64 bits until this test, so 3000000000 is refused and shown in full in
    // the warning instead of wrapping to a negative count.
    if (value < INT32_MIN || value > INT32_MAX) {
        ScriptWarning (&reader.words, "\"%s %lld\" is out of range: %s", command, value, kept);
        return NumberRead::kKept;
    }
    *out = int32_t (value);
    return NumberRead::kRead;
}

// A word at a command's place that is no command: skipped, with a warning unless the word was
// already warned about (a number that did not read leaves its word for the next read).
void SkipWord (ScriptReader& reader, const char* what)
{
    if (!ScriptWordWarned (reader.words))
        ScriptWarning (&reader.words, "\"%s\" is not a command %s: skipped", Show (reader).text, what);
}

// Makes an entry that is not linked yet: calloc leaves prev and next null. The caller owns it
// until it is in the list, after which FreeTimeline or TimelinePlay frees it. On failure the error
// is filled in and nullptr returned.
TimelineEntry* NewEntry (int time, int offset, QuarnScene* scene, QuarnCamera* camera, QuarnError* error)
{
    TimelineEntry* entry = static_cast<TimelineEntry*> (std::calloc (1, sizeof (TimelineEntry)));
    if (entry == nullptr) {
        Failf (error, 1, "out of memory while building the timeline");
        return nullptr;
    }
    entry->time = time;
    entry->offset = offset;
    entry->scene = scene;
    entry->camera = camera;
    return entry;
}

// Links an entry behind one that is already in the list and keeps timelineLast right when that one
// was the last. It doesn't compare times; the caller must choose a place that keeps the list in
// time order.
void InsertAfter (QuarnSchedule* timeline, TimelineEntry* after, TimelineEntry* entry)
{
    entry->prev = after;
    entry->next = after->next;
    if (after->next != nullptr)
        after->next->prev = entry;
    else
        timeline->timelineLast = entry;
    after->next = entry;
}

// Finds a loaded scene by its exact name. An empty name marks a free slot, so free slots are
// passed over and an empty search name finds nothing. The pointer leads into the slot array and is
// good until ReleaseScenes frees it.
QuarnScene* FindScene (QuarnRenderBuffer* state, const char* name)
{
    for (int i = 0; i < state->slots.sceneCount; ++i)
        if (state->slots.scenes[i].name[0] != 0 && std::strcmp (state->slots.scenes[i].name, name) == 0)
            return &state->slots.scenes[i];
    return nullptr;
}

// The first slot with an empty name, or nullptr when all are taken. The slot counts as free until
// its caller writes a name into it, and again once ReleaseScene has cleared that name.
QuarnScene* FirstFreeSlot (QuarnRenderBuffer* state)
{
    for (int i = 0; i < state->slots.sceneCount; ++i)
        if (state->slots.scenes[i].name[0] == 0)
            return &state->slots.scenes[i];
    return nullptr;
}

// Finds a camera of a scene by exact name; the first one wins if a name occurs twice. The search
// stops at kMaxCameras even when cameraCount is larger.
QuarnCamera* FindCamera (QuarnScene* scene, const char* name)
{
    for (int i = 0; i < scene->cameraCount && i < kMaxCameras; ++i)
        if (std::strcmp (scene->cameras[i].name, name) == 0)
            return &scene->cameras[i];
    return nullptr;
}

// The current word into a name field of capacity + 1 bytes; false when it is longer.
bool CopyWord (const ScriptReader& reader, char* out, size_t capacity)
{
    const std::string_view word = reader.words.word;
    // A word of exactly `capacity` bytes still fits: with capacity 4, "abcd" fills out[0] to
    // out[3] and the zero goes to out[4]. When the word is too long, `out` is left untouched.
    if (word.size () > capacity)
        return false;
    std::memcpy (out, word.data (), word.size ());
    out[word.size ()] = 0;
    return true;
}

// "load scene NAME FILE". False only at a fault; what the script gets wrong otherwise is warned
// about and skipped.
bool LoadSceneCommand (ScriptReader& reader, QuarnRenderBuffer* state)
{
    if (!ReadToken (reader))
        return !reader.failed;
    if (!Is (reader, "scene")) {
        ScriptWarning (&reader.words, "\"load %s\": only \"load scene\" is known; the command is skipped", Show (reader).text);
        return true;
    }
    if (!ReadToken (reader))
        return !reader.failed;
    char name[kMaxSceneName + 1];
    if (!CopyWord (reader, name, kMaxSceneName))
        return Fail (reader, "the scene name \"%s\" is longer than %d characters", Show (reader).text, kMaxSceneName);
    // FindScene returns the first match, so a second scene under the same name could not be
    // reached by "play scene". That is why names are kept unique here.
    if (FindScene (state, name) != nullptr) {
        ScriptWarning (&reader.words, "a scene is already loaded as \"%s\": this \"load scene\" is skipped", name);
        return true;
    }
    QuarnScene* slot = FirstFreeSlot (state);
    if (slot == nullptr) {
        ScriptWarning (&reader.words, "all %d scene slots are taken: \"%s\" is not loaded", state->slots.sceneCount, name);
        return true;
    }
    if (!ReadToken (reader)) {
        if (!reader.failed)
            ScriptWarning (&reader.words, "the script ends before the scene file of \"load scene %s\": it is not loaded", name);
        return !reader.failed;
    }
    char file[kMaxScriptToken + 1];
    if (!CopyWord (reader, file, kMaxScriptToken))
        return Fail (reader, "the scene file \"%s\" is longer than %d characters", Show (reader).text, kMaxScriptToken);

    // The preset, the scene file with its parents, then the glow targets sized for this scene. A
    // scene that fails leaves its slot free again.
    std::strcpy (slot->name, name);
    if (!ApplyScenePreset (&slot->description, file, reader.error)) {
        ReleaseScene (state, slot);
        return Failed (reader);
    }
    // Parents are resolved only once LoadScene has succeeded. Either failure gives back the preset
    // applied above along with the scene.
    if (!LoadScene (state, slot, file, reader.error) || !ResolveSceneParents (slot, reader.error)) {
        ReleaseScene (state, slot);
        return Failed (reader);
    }
    PrepareSceneScreenTargets (&state->screen, state, slot);
    if (!CheckProgramBuilder (reader.error)) {
        ReleaseScene (state, slot);
        return Failed (reader);
    }
    // Reached only when every step has succeeded, so currentScene is the scene loaded last.
    // ReleaseScene sets it back to nullptr if that scene goes.
    state->slots.currentScene = slot;
    return true;
}

// "play scene NAME CAMERA" and three times: the place on the timeline, then the local start and
// end. Mistakes in the script are warned about and return true, so reading goes on; false means a
// fault. The segment itself is placed by TimelinePlay once all the words have been read.
bool PlaySceneCommand (ScriptReader& reader, QuarnRenderBuffer* state, std::vector<char>* played)
{
    if (!ReadToken (reader))
        return !reader.failed;
    if (!Is (reader, "scene")) {
        ScriptWarning (&reader.words, "\"play %s\": only \"play scene\" is known; the command is skipped", Show (reader).text);
        return true;
    }
    if (!ReadToken (reader))
        return !reader.failed;
    char name[kMaxSceneName + 1] = "";
    // A name too long for the field can't belong to a loaded scene, so it is treated as unknown
    // and not as a fault, unlike in LoadSceneCommand.
    QuarnScene* scene = CopyWord (reader, name, kMaxSceneName) ? FindScene (state, name) : nullptr;
    // The warning has to come before the next read, because Show gives the current word. The
    // camera word is then used up before the command is dropped.
    if (scene == nullptr)
        ScriptWarning (&reader.words, "no scene is loaded as \"%s\": this \"play scene\" is skipped", Show (reader).text);
    if (!ReadToken (reader))
        return !reader.failed;
    if (scene == nullptr)
        return true;
    char cameraName[kMaxItemName + 1] = "";
    QuarnCamera* camera = CopyWord (reader, cameraName, kMaxItemName) ? FindCamera (scene, cameraName) : nullptr;
    if (camera == nullptr) {
        ScriptWarning (&reader.words, "scene \"%s\" has no camera \"%s\": this \"play scene\" is skipped", scene->name,
                    Show (reader).text);
        return true;
    }
    (*played)[size_t (scene - state->slots.scenes)] = 1;
    int32_t times[3] = {};
    bool timed = true;
    // The loop goes on after a bad time so that the command still takes its remaining words;
    // `timed` remembers that one of them failed.
    for (int32_t& time : times) {
        // Each time takes two reads: ReadToken passes over one word without looking at it, and
        // ReadTime then reads the next one as the time.
        const NumberRead read = ReadToken (reader) ? ReadTime (reader, "play scene", "this \"play scene\" is skipped", &time)
                                                   : NumberRead::kEnd;
        if (read == NumberRead::kEnd) {
            if (!reader.failed)
                ScriptWarning (&reader.words, "the script ends before the three times of \"play scene %s\": it is skipped",
                            scene->name);
            return !reader.failed;
        }
        timed = timed && read == NumberRead::kRead;
    }
    if (!timed)
        return true;
    // Equal local times are let through: they make a segment of no length, which TimelinePlay
    // handles as a case of its own.
    if (times[2] < times[1]) {
        ScriptWarning (&reader.words, "\"play scene %s\" runs backwards: its local end time %d ms is before its start %d ms; it "
                            "is skipped", scene->name, times[2], times[1]);
        return true;
    }
    if (!TimelinePlay (&state->schedule, times[0], times[1], times[2], scene, camera, reader.error))
        return Failed (reader);
    return true;
}

// Reads the time of a release point and hands it to AddReleasePoint. As with a time of "play
// scene", the word in front of the time is read and passed over.
bool GarbageCollectionCommand (ScriptReader& reader, QuarnRenderBuffer* state)
{
    int32_t time = 0;
    const NumberRead read = ReadToken (reader) ? ReadTime (reader, "garbage_collection", "no release point is placed", &time)
                                               : NumberRead::kEnd;
    if (read == NumberRead::kEnd) {
        if (!reader.failed)
            ScriptWarning (&reader.words, "the script ends before the time of \"garbage_collection\": no release point is placed");
        return !reader.failed;
    }
    // `time` is still 0 here, so going on would place a release point at the very start.
    if (read == NumberRead::kKept)
        return true;
    if (!AddReleasePoint (state, time, reader.error))
        return Failed (reader);
    return true;
}

// The script's words, from its first byte.
bool OpenScript (const char* path, ScriptReader* reader, QuarnError* error)
{
    ArchiveFile* file = nullptr;
    if (!FileOpenChecked (path, &file, error))
        return false;
    StartScriptWords (&reader->words, path, reinterpret_cast<const char*> (FileData (file)), file->size);
    reader->error = error;
    reader->failed = false;
    return true;
}

// "set ...": the word after "set" is current.
void SetCommand (ScriptReader& reader, QuarnSchedule& schedule)
{
    // The results of the reads below are not needed: a value that does not read leaves its field
    // as it was and has already been warned about. If the script ends instead, the field also
    // stays, without a warning.
    const char* const kept = "the setting keeps its value";
    if (Is (reader, "maxscenes")) {
        ReadInteger (reader, "set maxscenes", kept, &schedule.maxScenes);
    } else if (Is (reader, "global")) {
        if (!ReadToken (reader))
            return;
        if (Is (reader, "duration"))
            ReadTime (reader, "set global duration", kept, &schedule.duration);
        else if (Is (reader, "start"))
            ReadTime (reader, "set global start", kept, &schedule.startTime);
        else if (Is (reader, "end"))
            ReadTime (reader, "set global end", kept, &schedule.endTime);
        else if (Is (reader, "loop"))
            schedule.loop = 1;
        else
            ScriptWarning (&reader.words, "\"set global %s\" is not a setting (duration, start, end or loop): skipped",
                        Show (reader).text);
    } else {
        ScriptWarning (&reader.words, "\"set %s\" is not a setting (maxscenes or global): skipped", Show (reader).text);
    }
}

}  // namespace

// Skips to "init", reads settings up to "end_init" into the schedule, checks them and allocates
// the scene slots. Settings the script leaves out keep what the schedule held before. It must run
// before TimelineInit, which uses the duration, and before ReadScriptMain, which fills the slots.
bool ReadScriptInit (const char* path, QuarnRenderBuffer* state, QuarnError* error)
{
    ScriptReader reader {};
    if (!OpenScript (path, &reader, error))
        return false;
    QuarnSchedule& schedule = state->schedule;
    bool found = false;
    while (ReadToken (reader))
        if (Is (reader, "init")) {
            found = true;
            break;
        }
    bool ended = !found;
    while (found && ReadToken (reader)) {
        if (Is (reader, "end_init")) {
            ended = true;
            break;
        }
        if (Is (reader, "set")) {
            if (ReadToken (reader))
                SetCommand (reader, schedule);
        } else {
            SkipWord (reader, "of the init section (set or end_init)");
        }
    }
    if (!found)
        Warning ("%s: no \"init\": the defaults apply (%d scene slots, %d ms long)", path, schedule.maxScenes,
                 schedule.duration);
    else if (!ended)
        Warning ("%s: the init section has no \"end_init\"; it ends at the end of the file", path);

    // The checks wait until the whole section is read, so the script may give its settings in any
    // order, such as the start time before the duration. They also cover values the script did not
    // set.
    if (schedule.maxScenes < 0)
        return Failf (error, 1, "%s: \"set maxscenes %d\": a count of scene slots cannot be negative", path,
                      schedule.maxScenes);
    if (schedule.maxScenes > kMaxSceneSlots)
        return Failf (error, 1, "%s: \"set maxscenes %d\": at most %d scene slots", path, schedule.maxScenes,
                      kMaxSceneSlots);
    // Equal times pass: only a start later than the end or the duration is refused.
    if (schedule.startTime > schedule.endTime || schedule.startTime > schedule.duration)
        return Failf (error, 1, "%s: the start time %d ms is after the end time %d ms or the duration %d ms", path,
                      schedule.startTime, schedule.endTime, schedule.duration);
    // Zero slots are handled apart because calloc may return nullptr for a size of 0, which the
    // test below would report as a failed allocation.
    if (schedule.maxScenes == 0) {
        Warning ("%s: \"set maxscenes 0\": there is no scene slot, so no scene is loaded", path);
        state->slots.scenes = nullptr;
        state->slots.sceneCount = 0;
        return true;
    }
    // Zeroed memory gives every slot an empty name, which is how FirstFreeSlot recognises a free
    // one.
    state->slots.scenes = static_cast<QuarnScene*> (std::calloc (size_t (schedule.maxScenes), sizeof (QuarnScene)));
    if (state->slots.scenes == nullptr)
        return Failf (error, 1, "%s: cannot allocate %d scene slots", path, schedule.maxScenes);
    state->slots.sceneCount = schedule.maxScenes;
    return true;
}

// Opens the script again from its first byte, skips to "begin" and runs the commands up to "end".
// The slots from ReadScriptInit and the two entries from TimelineInit must exist by then. After a
// fault, scenes loaded earlier stay in their slots until ReleaseScenes.
bool ReadScriptMain (const char* path, QuarnRenderBuffer* state, QuarnError* error)
{
    ScriptReader reader {};
    // The looks file, when the production has one, gives scenes their looks before any loads.
    if (!ReadSceneLooks (error) || !OpenScript (path, &reader, error))
        return false;
    bool found = false;
    while (ReadToken (reader))
        if (Is (reader, "begin")) {
            found = true;
            break;
        }
    bool ended = false;
    // One flag per scene slot, with the same index as the slot array; PlaySceneCommand sets them.
    std::vector<char> played (size_t (state->slots.sceneCount), 0);
    while (found && ReadToken (reader)) {
        if (Is (reader, "end")) {
            ended = true;
            break;
        }
        bool ok = true;
        if (Is (reader, "load"))
            ok = LoadSceneCommand (reader, state);
        else if (Is (reader, "play"))
            ok = PlaySceneCommand (reader, state, &played);
        else if (Is (reader, "garbage_collection"))
            ok = GarbageCollectionCommand (reader, state);
        else
            SkipWord (reader, "(load, play, garbage_collection or end)");
        if (!ok)
            break;
    }
    // A command that returns false has also set reader.failed, so this one test catches every
    // fault and leaves out the closing warnings, which would say little about a script read only
    // in part.
    if (reader.failed)
        return false;
    if (!found)
        Warning ("%s: no \"begin\": no scene is loaded or played, the demo shows black", path);
    else if (!ended)
        Warning ("%s: the main section has no \"end\"; it ends at the end of the file", path);
    int loaded = 0;
    for (int i = 0; i < state->slots.sceneCount; ++i)
        if (state->slots.scenes[i].name[0] != 0) {
            ++loaded;
            // The flag is set once a play command names a known scene and camera, even if its
            // times are then refused. Such a scene has had its own warning and does not get this
            // one too.
            if (played[size_t (i)] == 0)
                Warning ("%s: scene \"%s\" is loaded but never played", path, state->slots.scenes[i].name);
        }
    // Without a "begin", the warning above has already said that the demo shows black.
    if (found && loaded == 0)
        Warning ("%s: the main section loads no scene: the demo shows black", path);
    CheckReleasePoints (state, path);
    return true;
}

// Starts the list with an opening entry at 0 and a closing entry at the duration, neither with a
// scene. TimelinePlay relies on both being there and cuts segments in between. If either
// allocation fails, nothing is linked and the schedule's list pointers are unchanged.
bool TimelineInit (QuarnSchedule* timeline, QuarnError* error)
{
    TimelineEntry* opening = NewEntry (0, 0, nullptr, nullptr, error);
    TimelineEntry* closing = opening != nullptr ? NewEntry (timeline->duration, 0, nullptr, nullptr, error) : nullptr;
    if (closing == nullptr) {
        std::free (opening);
        return false;
    }
    opening->next = closing;
    closing->prev = opening;
    timeline->timelineFirst = opening;
    timeline->timelineLast = closing;
    return true;
}

// Empties one slot for reuse. The preset must be released before the description is cleared, since
// the description holds the only way to its envelopes and colour chain. Timeline entries that
// point to the scene are not changed here.
void ReleaseScene (QuarnRenderBuffer* state, QuarnScene* scene)
{
    ReleaseSceneObjects (scene);
    ReleaseScenePreset (&scene->description);
    scene->description = {};
    scene->name[0] = 0;
    if (state->slots.currentScene == scene) {
        state->slots.currentScene = nullptr;
        state->slots.currentCamera = nullptr;
    }
}

// Releases every slot, free ones included, and then the array itself. Scene and camera pointers
// kept in timeline entries lead into that array and must not be followed afterwards.
void ReleaseScenes (QuarnRenderBuffer* state)
{
    for (int i = 0; i < state->slots.sceneCount; ++i)
        ReleaseScene (state, &state->slots.scenes[i]);
    std::free (state->slots.scenes);
    state->slots.scenes = nullptr;
    state->slots.sceneCount = 0;
}

// Frees the entries and the release points, but not the scenes and cameras the entries point to,
// which belong to the slots.
void FreeTimeline (QuarnSchedule* timeline)
{
    for (TimelineEntry* e = timeline->timelineFirst; e != nullptr;) {
        TimelineEntry* next = e->next;
        std::free (e);
        e = next;
    }
    timeline->timelineFirst = nullptr;
    timeline->timelineLast = nullptr;
    FreeReleasePoints (timeline);
}

// Shows `scene` from t1 on, with local time running from t2 to t3, over whatever was there.
// Example: A runs from 10000 to 30000 with offset 0, then B is played with t1 15000, t2 2000, t3
// 7000. B ends at 20000, where A resumes with offset 0 + (20000 - 10000) = 10000, as if it had run
// on underneath.
bool TimelinePlay (QuarnSchedule* timeline, int t1, int t2, int t3, QuarnScene* scene, QuarnCamera* camera,
                   QuarnError* error)
{
    TimelineEntry* const closing = timeline->timelineLast;
    // Wide, so that a segment reaching far past the closing entry cannot wrap round.
    const int64_t end = int64_t (t1) + t3 - t2;
    // A segment that starts outside the timeline or runs backwards is ignored and still returns
    // true; false is kept for running out of memory.
    if (t1 < 0 || t1 > closing->time || end < t1)
        return true;

    // What is in effect at the segment's end, before anything changes.
    bool remembered = false;
    QuarnScene* resumeScene = nullptr;
    QuarnCamera* resumeCamera = nullptr;
    int64_t resumeOffset = 0;
    // Both comparisons are strict: when an entry starts exactly at `end`, it already says what
    // comes next and nothing needs to resume. The search has to come first, because the entry
    // found may be overwritten or freed below.
    for (TimelineEntry* e = timeline->timelineFirst; e->next != nullptr; e = e->next)
        if (e->time < end && end < e->next->time) {
            remembered = true;
            resumeScene = e->scene;
            resumeCamera = e->camera;
            resumeOffset = e->offset + (end - e->time);
            break;
        }
    // A segment of no length at an entry's own time: the entry is about to be overwritten, so
    // what it showed is what resumes at once (from its time on, its local time unchanged).
    if (end == t1)
        for (TimelineEntry* e = timeline->timelineFirst; e != nullptr; e = e->next)
            if (e->time == t1) {
                remembered = true;
                resumeScene = e->scene;
                resumeCamera = e->camera;
                resumeOffset = e->offset;
                break;
            }

    // The segment's start: overwrite an entry at t1, or insert one after the entry before it.
    TimelineEntry* placed = nullptr;
    // Overwriting keeps the entry's place and links, so this case needs no allocation.
    for (TimelineEntry* e = timeline->timelineFirst; e != nullptr; e = e->next)
        if (e->time == t1) {
            placed = e;
            placed->scene = scene;
            placed->camera = camera;
            placed->offset = t2;
            break;
        }
    if (placed == nullptr) {
        TimelineEntry* before = timeline->timelineFirst;
        // No entry lies at t1 here, so the search is for the gap that has t1 strictly inside it.
        while (before->next != nullptr && !(before->time < t1 && t1 < before->next->time))
            before = before->next;
        if (before->next == nullptr)
            return true;
        // If this allocation fails, the list is still exactly as it was before the call.
        placed = NewEntry (t1, t2, scene, camera, error);
        if (placed == nullptr)
            return false;
        InsertAfter (timeline, before, placed);
    }

    // What the segment covers goes; what was there resumes at its end.
    TimelineEntry* e = placed->next;
    while (e != nullptr) {
        if (e->time < end) {
            // The segment reaches past the end of the timeline. The closing entry is never freed,
            // so it cuts the segment off at its own time and timelineLast stays valid.
            if (e == closing)
                return true;
            TimelineEntry* next = e->next;
            e->prev->next = next;
            next->prev = e->prev;
            std::free (e);
            e = next;
        } else if (e->time == end) {
            return true;
        } else {
            if (remembered) {
                // `end` fits an int, since it is not negative and lies before e->time. The offset
                // has no such bound and is clamped. All entries covered have been removed by now,
                // so e->prev is the segment just placed.
                TimelineEntry* resume = NewEntry (int (end), int (std::clamp<int64_t> (resumeOffset, INT32_MIN, INT32_MAX)),
                                                  resumeScene, resumeCamera, error);
                // On this failure the segment is already in place and the entries it covered are
                // gone; the list is still linked correctly, but nothing resumes at `end`.
                if (resume == nullptr)
                    return false;
                InsertAfter (timeline, e->prev, resume);
            }
            return true;
        }
    }
    return true;
}

// Gives the entry in effect at time t, or nullptr past the closing entry. An entry holds for times
// after its own, up to and including the time of the next one. With entries at 0, 10000 and 30000,
// time 10000 gives the first, 10001 and 30000 the second, and 30001 nullptr. The list must not be
// empty.
TimelineEntry* TimelineLookup (const QuarnSchedule* timeline, int t)
{
    TimelineEntry* entry = timeline->timelineFirst;
    while (entry->next != nullptr && t > entry->next->time)
        entry = entry->next;
    if (entry->next == nullptr)
        return nullptr;
    return entry;
}
