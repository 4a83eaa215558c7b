// The timeline script's two sections, and segment scheduling on the timeline list.
#include "core/timeline.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "assets/scene.h"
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

struct ScriptReader {
    ArchiveFile* file;
    const char* path;
    QuarnError* error;                    // where the first fault goes
    bool failed;                          // a fault was met: the reader stops at once
    char token[kMaxScriptToken + 2];      // one byte more than a token may hold, to see over-long ones
};

// Records the script's first fault; the reading functions then return false all the way up.
__attribute__ ((format (printf, 2, 3))) bool Fail (ScriptReader& reader, const char* format, ...)
{
    if (reader.failed)
        return false;
    reader.failed = true;
    char text[sizeof (QuarnError::message)];
    va_list arguments;
    va_start (arguments, format);
    std::vsnprintf (text, sizeof text, format, arguments);
    va_end (arguments);
    return Failf (reader.error, 1, "%s", text);
}

// A fault that a step below the reader already described (a scene, an object, a program).
bool Failed (ScriptReader& reader)
{
    reader.failed = true;
    return false;
}

// Reads the next white-space-delimited token; false at the end of the script, or at a fault.
bool ReadToken (ScriptReader& reader)
{
    if (reader.failed || FileScan (reader.file, "%128s", reader.token) != 1) {
        reader.token[0] = 0;
        return false;
    }
    if (std::strlen (reader.token) > size_t (kMaxScriptToken))
        return Fail (reader, "%s: the word \"%.40s...\" is longer than %d characters", reader.path, reader.token,
                     kMaxScriptToken);
    return true;
}

bool Is (const ScriptReader& reader, const char* word)
{
    return std::strcmp (reader.token, word) == 0;
}

// The line of the current token, from 1: the line breaks before the reader's position.
int TokenLine (const ScriptReader& reader)
{
    const uint8_t* bytes = FileData (reader.file);
    const size_t read = reader.file->position - reader.file->start;
    return 1 + int (std::count (bytes, bytes + read, uint8_t ('\n')));
}

// A warning about the current token, with its line: what the script does there is skipped.
__attribute__ ((format (printf, 2, 3))) void ScriptWarning (const ScriptReader& reader, const char* format, ...)
{
    char what[512];
    va_list arguments;
    va_start (arguments, format);
    std::vsnprintf (what, sizeof what, format, arguments);
    va_end (arguments);
    Warning ("%s: line %d: %s", reader.path, TokenLine (reader), what);
}

// A time written m:s:ms, its three parts read as tokens (signs allowed, wide so that a part too large
// for an int cannot come back wrapped round); any time they do not make is out of range.
bool ReadTime (ScriptReader& reader, const char* command, int32_t* time)
{
    long long m = 0, s = 0, ms = 0;
    if (FileScan (reader.file, "%lld", &m) != 1 || FileScan (reader.file, ":%lld", &s) != 1 ||
        FileScan (reader.file, ":%lld", &ms) != 1)
        return Fail (reader, "%s: \"%s\" expects a time written minutes:seconds:milliseconds", reader.path, command);
    if (ComposeDemoTime (m, s, ms, kTimeScript, time) != DemoTimeResult::kOk)
        return Fail (reader, "%s: the time %lld:%lld:%lld after \"%s\" is out of range", reader.path, m, s, ms,
                     command);
    return true;
}

// Reads one integer (the slot count), read wide for the same reason.
bool ReadInteger (ScriptReader& reader, const char* command, int32_t* out)
{
    long long value = 0;
    if (FileScan (reader.file, "%lld", &value) != 1)
        return Fail (reader, "%s: \"%s\" expects a number", reader.path, command);
    if (value < INT32_MIN || value > INT32_MAX)
        return Fail (reader, "%s: \"%s %lld\" is out of range", reader.path, command, value);
    *out = int32_t (value);
    return true;
}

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

void InsertAfter (QuarnSettings* timeline, TimelineEntry* after, TimelineEntry* entry)
{
    entry->prev = after;
    entry->next = after->next;
    if (after->next != nullptr)
        after->next->prev = entry;
    else
        timeline->timelineLast = entry;
    after->next = entry;
}

QuarnScene* FindScene (QuarnRenderBuffer* state, const char* name)
{
    for (int i = 0; i < state->sceneCount; ++i)
        if (state->scenes[i].name[0] != 0 && std::strcmp (state->scenes[i].name, name) == 0)
            return &state->scenes[i];
    return nullptr;
}

QuarnScene* FirstFreeSlot (QuarnRenderBuffer* state)
{
    for (int i = 0; i < state->sceneCount; ++i)
        if (state->scenes[i].name[0] == 0)
            return &state->scenes[i];
    return nullptr;
}

QuarnCamera* FindCamera (QuarnScene* scene, const char* name)
{
    for (int i = 0; i < scene->cameraCount && i < kMaxCameras; ++i)
        if (std::strcmp (scene->cameras[i].name, name) == 0)
            return &scene->cameras[i];
    return nullptr;
}

// "load scene NAME FILE". False only at a fault; what the script gets wrong otherwise is warned
// about and skipped.
bool LoadSceneCommand (ScriptReader& reader, QuarnRenderBuffer* state)
{
    if (!ReadToken (reader))
        return !reader.failed;
    if (!Is (reader, "scene")) {
        ScriptWarning (reader, "\"load %s\": only \"load scene\" is known; the command is skipped", reader.token);
        return true;
    }
    if (!ReadToken (reader))
        return !reader.failed;
    if (std::strlen (reader.token) > size_t (kMaxSceneName))
        return Fail (reader, "%s: the scene name \"%s\" is longer than %d characters", reader.path, reader.token,
                     kMaxSceneName);
    if (FindScene (state, reader.token) != nullptr) {
        ScriptWarning (reader, "a scene is already loaded as \"%s\": this \"load scene\" is skipped", reader.token);
        return true;
    }
    QuarnScene* slot = FirstFreeSlot (state);
    if (slot == nullptr) {
        ScriptWarning (reader, "all %d scene slots are taken: \"%s\" is not loaded", state->sceneCount, reader.token);
        return true;
    }
    char name[kMaxSceneName + 1];
    std::strcpy (name, reader.token);
    if (!ReadToken (reader))
        return Fail (reader, "%s: \"load scene %s\" has no scene file", reader.path, name);
    char file[kMaxScriptToken + 1];
    std::strcpy (file, reader.token);

    // The preset, the scene file with its parents, then the glow targets sized for this scene. A
    // scene that fails leaves its slot free again.
    std::strcpy (slot->name, name);
    if (!ApplyScenePreset (&slot->description, file, reader.error)) {
        ReleaseScene (state, slot);
        return Failed (reader);
    }
    if (!LoadScene (state, slot, file, reader.error) || !ResolveSceneParents (slot, reader.error)) {
        ReleaseScene (state, slot);
        return Failed (reader);
    }
    PrepareSceneScreenTargets (state, slot);
    if (!CheckProgramBuilder (reader.error)) {
        ReleaseScene (state, slot);
        return Failed (reader);
    }
    state->currentScene = slot;
    return true;
}

bool PlaySceneCommand (ScriptReader& reader, QuarnRenderBuffer* state, std::vector<char>* played)
{
    if (!ReadToken (reader))
        return !reader.failed;
    if (!Is (reader, "scene")) {
        ScriptWarning (reader, "\"play %s\": only \"play scene\" is known; the command is skipped", reader.token);
        return true;
    }
    if (!ReadToken (reader))
        return !reader.failed;
    QuarnScene* scene = FindScene (state, reader.token);
    if (scene == nullptr)
        ScriptWarning (reader, "no scene is loaded as \"%s\": this \"play scene\" is skipped", reader.token);
    if (!ReadToken (reader))
        return !reader.failed;
    if (scene == nullptr)
        return true;
    QuarnCamera* camera = FindCamera (scene, reader.token);
    if (camera == nullptr) {
        ScriptWarning (reader, "scene \"%s\" has no camera \"%s\": this \"play scene\" is skipped", scene->name,
                       reader.token);
        return true;
    }
    (*played)[size_t (scene - state->scenes)] = 1;
    int32_t times[3];
    for (int32_t& time : times) {
        if (!ReadToken (reader)) {
            if (reader.failed)
                return false;
            return Fail (reader, "%s: \"play scene %s\" ends before its three times", reader.path, scene->name);
        }
        if (!ReadTime (reader, "play scene", &time))
            return false;
    }
    if (times[2] < times[1])
        return Fail (reader,
                     "%s: \"play scene %s\" runs backwards: its local end time %d ms is before its start %d ms",
                     reader.path, scene->name, times[2], times[1]);
    if (!TimelinePlay (&state->settings, times[0], times[1], times[2], scene, camera, reader.error))
        return Failed (reader);
    return true;
}

bool GarbageCollectionCommand (ScriptReader& reader, QuarnRenderBuffer* state)
{
    if (!ReadToken (reader)) {
        if (reader.failed)
            return false;
        return Fail (reader, "%s: \"garbage_collection\" ends before its time", reader.path);
    }
    int32_t time = 0;
    if (!ReadTime (reader, "garbage_collection", &time))
        return false;
    if (!AddReleasePoint (&state->settings, time, reader.error))
        return Failed (reader);
    return true;
}

}  // namespace

bool ReadScriptInit (const char* path, QuarnRenderBuffer* state, QuarnError* error)
{
    ScriptReader reader {nullptr, path, error, false, {}};
    if (!FileOpenChecked (path, &reader.file, error))
        return false;
    QuarnSettings& settings = state->settings;
    bool found = false;
    while (ReadToken (reader))
        if (Is (reader, "init")) {
            found = true;
            break;
        }
    bool ended = !found;
    if (found && ReadToken (reader))
        while (!Is (reader, "end_init")) {
            if (Is (reader, "set") && ReadToken (reader)) {
                if (Is (reader, "maxscenes")) {
                    ReadInteger (reader, "set maxscenes", &settings.maxScenes);
                } else if (Is (reader, "global") && ReadToken (reader)) {
                    if (Is (reader, "duration"))
                        ReadTime (reader, "set global duration", &settings.duration);
                    else if (Is (reader, "start"))
                        ReadTime (reader, "set global start", &settings.startTime);
                    else if (Is (reader, "end"))
                        ReadTime (reader, "set global end", &settings.endTime);
                    else if (Is (reader, "loop"))
                        settings.loop = 1;
                    else
                        ScriptWarning (reader, "\"set global %s\" is not a setting (duration, start, end or loop): "
                                               "skipped", reader.token);
                } else if (!Is (reader, "global") && !reader.failed) {
                    ScriptWarning (reader, "\"set %s\" is not a setting (maxscenes or global): skipped", reader.token);
                }
            } else if (!Is (reader, "set") && !reader.failed) {
                ScriptWarning (reader, "\"%s\" is not a command of the init section (set or end_init): skipped",
                               reader.token);
            }
            if (!ReadToken (reader))
                break;
        }
    FileRewind (reader.file);
    if (reader.failed)
        return false;
    if (found && Is (reader, "end_init"))
        ended = true;
    if (!found)
        Warning ("%s: no \"init\": the defaults apply (%d scene slots, %d ms long)", path, settings.maxScenes,
                 settings.duration);
    else if (!ended)
        Warning ("%s: the init section has no \"end_init\"; it ends at the end of the file", path);

    if (settings.maxScenes <= 0)
        return Failf (error, 1, "%s: \"set maxscenes %d\": a production needs at least one scene slot", path,
                      settings.maxScenes);
    if (settings.maxScenes > kMaxSceneSlots)
        return Failf (error, 1, "%s: \"set maxscenes %d\": at most %d scene slots", path, settings.maxScenes,
                      kMaxSceneSlots);
    if (settings.startTime > settings.endTime || settings.startTime > settings.duration)
        return Failf (error, 1, "%s: the start time %d ms is after the end time %d ms or the duration %d ms", path,
                      settings.startTime, settings.endTime, settings.duration);
    state->scenes = static_cast<QuarnScene*> (std::calloc (size_t (settings.maxScenes), sizeof (QuarnScene)));
    if (state->scenes == nullptr)
        return Failf (error, 1, "%s: cannot allocate %d scene slots", path, settings.maxScenes);
    state->sceneCount = settings.maxScenes;
    return true;
}

bool ReadScriptMain (const char* path, QuarnRenderBuffer* state, QuarnError* error)
{
    ScriptReader reader {nullptr, path, error, false, {}};
    // The looks file, when the production has one, gives scenes their looks before any loads.
    if (!ReadSceneLooks (error) || !FileOpenChecked (path, &reader.file, error))
        return false;
    bool found = false;
    while (ReadToken (reader))
        if (Is (reader, "begin")) {
            found = true;
            break;
        }
    bool ended = false;
    std::vector<char> played (size_t (state->sceneCount), 0);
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
            ScriptWarning (reader, "\"%s\" is not a command (load, play, garbage_collection or end): skipped",
                           reader.token);
        if (!ok)
            break;
    }
    FileRewind (reader.file);
    if (reader.failed)
        return false;
    if (!found)
        Warning ("%s: no \"begin\": no scene is loaded or played, the demo shows black", path);
    else if (!ended)
        Warning ("%s: the main section has no \"end\"; it ends at the end of the file", path);
    int loaded = 0;
    for (int i = 0; i < state->sceneCount; ++i)
        if (state->scenes[i].name[0] != 0) {
            ++loaded;
            if (played[size_t (i)] == 0)
                Warning ("%s: scene \"%s\" is loaded but never played", path, state->scenes[i].name);
        }
    if (found && loaded == 0)
        Warning ("%s: the main section loads no scene: the demo shows black", path);
    CheckReleasePoints (&state->settings, path);
    return true;
}

bool TimelineInit (QuarnSettings* timeline, QuarnError* error)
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

void ReleaseScene (QuarnRenderBuffer* state, QuarnScene* scene)
{
    ReleaseSceneObjects (scene);
    ReleaseScenePreset (&scene->description);
    scene->description = {};
    scene->name[0] = 0;
    if (state->currentScene == scene) {
        state->currentScene = nullptr;
        state->currentCamera = nullptr;
    }
}

void ReleaseScenes (QuarnRenderBuffer* state)
{
    for (int i = 0; i < state->sceneCount; ++i)
        ReleaseScene (state, &state->scenes[i]);
    std::free (state->scenes);
    state->scenes = nullptr;
    state->sceneCount = 0;
}

void FreeTimeline (QuarnSettings* timeline)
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

bool TimelinePlay (QuarnSettings* timeline, int t1, int t2, int t3, QuarnScene* scene, QuarnCamera* camera,
                   QuarnError* error)
{
    TimelineEntry* const closing = timeline->timelineLast;
    // Wide, so that a segment reaching far past the closing entry cannot wrap round.
    const int64_t end = int64_t (t1) + t3 - t2;
    if (t1 < 0 || t1 > closing->time || end < t1)
        return true;

    // What is in effect at the segment's end, before anything changes.
    bool remembered = false;
    QuarnScene* resumeScene = nullptr;
    QuarnCamera* resumeCamera = nullptr;
    int64_t resumeOffset = 0;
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
        while (before->next != nullptr && !(before->time < t1 && t1 < before->next->time))
            before = before->next;
        if (before->next == nullptr)
            return true;
        placed = NewEntry (t1, t2, scene, camera, error);
        if (placed == nullptr)
            return false;
        InsertAfter (timeline, before, placed);
    }

    // What the segment covers goes; what was there resumes at its end.
    TimelineEntry* e = placed->next;
    while (e != nullptr) {
        if (e->time < end) {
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
                TimelineEntry* resume = NewEntry (int (end), int (std::clamp<int64_t> (resumeOffset, INT32_MIN, INT32_MAX)),
                                                  resumeScene, resumeCamera, error);
                if (resume == nullptr)
                    return false;
                InsertAfter (timeline, e->prev, resume);
            }
            return true;
        }
    }
    return true;
}

TimelineEntry* TimelineLookup (const QuarnSettings* timeline, int t)
{
    TimelineEntry* entry = timeline->timelineFirst;
    while (entry->next != nullptr && t > entry->next->time)
        entry = entry->next;
    if (entry->next == nullptr)
        return nullptr;
    return entry;
}
