// The clip script reader: "begin", the load and play commands, "end"; every word and number checked.
#include "effects/clips.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "assets/script_words.h"
#include "base/archive.h"
#include "base/demo_time.h"
#include "base/report.h"
#include "base/status.h"
#include "effects/clip_programs.h"
#include "render/render_state.h"
#include "render/textures.h"
#include "shaders/program_builder.h"

namespace {

// Turns the clip script into the picture, envelope and clip tables of the clip state, then has the
// programs built that those clips need. LoadClipScript opens the file and hands this reader to
// ReadClipCommands, which picks a handler by the command words; LoadPicture and LoadEnvelope fill
// slots, and PlayClip refers to them by index, so a load must stand before the play that names it.
// The helpers return false both for a fault, which sets the error, and for a script that ends
// inside a command, which sets cut instead. A fault makes LoadClipScript release what was loaded,
// while a cut keeps the commands completed before it.
struct ClipScriptReader {
    ScriptWords words;
    QuarnError* error;                    // where the first fault goes
    bool cut;                             // the script ended inside a command (told at that word)
};

bool NextWord (ClipScriptReader& reader)
{
    return NextScriptWord (&reader.words);
}

bool Is (const ClipScriptReader& reader, const char* word)
{
    return ScriptWordIs (reader.words, word);
}

// The result is a temporary at each caller, so its text has to be used within the same statement.
ScriptWordShown Show (const ClipScriptReader& reader)
{
    return ShowScriptWord (reader.words);
}

// The next word of a command. The script ending there ends the reading with a warning: what was
// read before the command stays, the command itself is dropped.
bool ExpectWord (ClipScriptReader& reader, const char* command, const char* what)
{
    if (NextWord (reader))
        return true;
    ScriptWarning (&reader.words, "the script ends after \"%s\", inside \"%s\" before its %s: the command is dropped",
                   Show (reader).text, command, what);
    // Tells this false apart from a fault: *error is not written here, and ReadClipCommands turns
    // a false with cut set into a normal end of reading.
    reader.cut = true;
    return false;
}

// The next word, copied into out when it fits size - 1 characters.
bool ReadName (ClipScriptReader& reader, const char* command, const char* what, char* out, size_t size)
{
    if (!ExpectWord (reader, command, what))
        return false;
    // The terminator needs one place of the field, hence >= and not >: with size 8 a word of 7
    // characters fits and one of 8 is refused.
    if (reader.words.word.size () >= size)
        return ScriptFail (reader.words, reader.error, "the %s \"%s\" of \"%s\" is longer than %zu characters", what,
                           Show (reader).text, command, size - 1);
    // The word is a view with a length, so it is copied by its size and terminated here.
    std::memcpy (out, reader.words.word.data (), reader.words.word.size ());
    out[reader.words.word.size ()] = 0;
    return true;
}

// minutes:seconds:milliseconds, value ms + 1000 s + 60000 m, at most INT32_MAX and not negative. A
// word that is no time is left for the next read and *out keeps its value, as does a time out of
// that range; both with a warning.
bool ReadTime (ClipScriptReader& reader, const char* what, uint32_t* out)
{
    if (!ExpectWord (reader, "play clip", what))
        return false;
    int32_t time = 0;
    long long value = 0;
    // For 1:02:500 the value is 60000 + 2000 + 500 = 62500 ms. Only kOk writes *out; the other
    // results keep what PlayClip put there, which is 0.
    switch (ParseDemoTime (reader.words.word, kTimeClip, &time, &value)) {
    case DemoTimeResult::kOk:
        *out = uint32_t (time);
        break;
    case DemoTimeResult::kNotATime:
        ScriptWarning (&reader.words, "the %s of \"play clip\" is not a time written minutes:seconds:milliseconds "
                                      "(\"%s\"): it stays %u ms", what, Show (reader).text, *out);
        // A word that doesn't even begin like a number probably belongs to the next field, so it
        // is handed back. One that does is used up as a misspelt time, which keeps the fields
        // after it in step.
        if (ScriptWordBeginsNoNumber (reader.words))
            ScriptWordAgain (&reader.words);
        break;
    case DemoTimeResult::kTooEarly:
        ScriptWarning (&reader.words, "the %s of \"play clip\" is %lld ms, before the demo starts: it stays %u ms", what,
                       value, *out);
        break;
    case DemoTimeResult::kTooLate:
        ScriptWarning (&reader.words, "the %s of \"play clip\" is %lld ms, past the longest demo time: it stays %u ms",
                       what, value, *out);
        break;
    }
    return true;
}

// A decimal number; a word that is none is left for the next read and *out keeps its value.
bool ReadNumber (ClipScriptReader& reader, const char* what, float* out)
{
    if (!ExpectWord (reader, "play clip", what))
        return false;
    if (!ScriptWordFloat (reader.words, out)) {
        if (!ScriptWordWarned (reader.words))
            ScriptWarning (&reader.words, "the %s of \"play clip\" is not a decimal number (\"%s\"): it stays %g",
                           what, Show (reader).text, double (*out));
        // Handing the word back lets a short list of numbers recover. With "10 20 null null null
        // null electro" after the times, x is 10 and y is 20; width meets the first "null", and it
        // is handed back there and for the five numbers after it, which stay 0. The four envelopes
        // and the last word then read their own words.
        if (ScriptWordBeginsNoNumber (reader.words))
            ScriptWordAgain (&reader.words);
    }
    return true;
}

// The slot the name refers to, the last one loaded under it when several are; kNoClipSlot for
// "null" and, with a warning, for a name nothing was loaded under.
int32_t FindImage (ClipScriptReader& reader, const QuarnClipState& clips, const char* what)
{
    // Tested before the names, so a picture loaded under the name "null" can't be reached.
    if (Is (reader, "null"))
        return kNoClipSlot;
    // Walks from the newest slot down, so a later load hides an earlier one of the same name for
    // the plays that follow: with the name in slots 0 and 3 the result is 3. Clips read before the
    // second load keep index 0.
    for (int32_t i = clips.imageCount - 1; i >= 0; --i)
        if (reader.words.word == clips.images[i].name)
            return i;
    if (!ScriptWordWarned (reader.words))
        ScriptWarning (&reader.words, "no picture was loaded as \"%s\" before this %s", Show (reader).text, what);
    return kNoClipSlot;
}

int32_t FindEnvelope (ClipScriptReader& reader, const QuarnClipState& clips, const char* what)
{
    if (Is (reader, "null"))
        return kNoClipSlot;
    for (int32_t i = clips.envelopeCount - 1; i >= 0; --i)
        if (reader.words.word == clips.envelopeNames[i])
            return i;
    if (!ScriptWordWarned (reader.words))
        ScriptWarning (&reader.words, "no envelope was loaded as \"%s\" before this %s envelope: the clip goes without it",
                       Show (reader).text, what);
    return kNoClipSlot;
}

// Fills the first free slot but counts it only once the picture has loaded, so a failure or a cut
// leaves the table as it was and ReleaseClipScript doesn't visit the half-filled slot.
bool LoadPicture (ClipScriptReader& reader, QuarnSettings* settings, QuarnClipState& clips)
{
    if (clips.imageCount >= kMaxClipImages)
        return ScriptFail (reader.words, reader.error, "more than %d pictures are loaded", kMaxClipImages);
    QuarnSimpleImage& image = clips.images[clips.imageCount];
    // The slot may still hold values of an earlier load, since releasing resets only the counts.
    image = {};
    char clipName[kMaxImageName + 1];
    if (!ReadName (reader, "load texture", "file name", image.name, sizeof image.name) ||
        !ReadName (reader, "load texture", "clip name", clipName, sizeof clipName) ||
        !LoadScreenPicture (&image, settings, reader.error))
        return false;

    // Until here the name field held the file name, which LoadScreenPicture takes from the image.
    // From now on it holds the name that FindImage compares with, so the copy must come after the
    // load.
    std::strcpy (image.name, clipName);
    ++clips.imageCount;
    return true;
}

// The clip name goes straight into the slot's name entry, before the file is read. That does no
// harm on failure, because FindEnvelope looks only at slots below envelopeCount.
bool LoadEnvelope (ClipScriptReader& reader, QuarnClipState& clips)
{
    if (clips.envelopeCount >= kMaxClipEnvelopes)
        return ScriptFail (reader.words, reader.error, "more than %d envelopes are loaded", kMaxClipEnvelopes);
    char file[kMaxArchiveName + 1];
    if (!ReadName (reader, "load envelope", "file name", file, sizeof file) ||
        !ReadName (reader, "load envelope", "clip name", clips.envelopeNames[clips.envelopeCount],
                   kClipEnvelopeNameSize))
        return false;
    // A refused file leaves the slot without keys: the caller releases the slots before it.
    if (!LoadEnvelopeFile (&clips.envelopes[clips.envelopeCount], file, reader.error))
        return false;
    ++clips.envelopeCount;
    return true;
}

// Reads the fields in the fixed order of the script into a local clip and appends it at the very
// end, so a command that is cut short adds nothing to the table.
bool PlayClip (ClipScriptReader& reader, QuarnClipState& clips)
{
    if (clips.clipCount >= kMaxClips)
        return ScriptFail (reader.words, reader.error, "more than %d clips are listed", kMaxClips);
    // The zeros are the values that the "it stays" warnings speak of when a time or number does
    // not read.
    QuarnClip clip = {};
    // Kept now because the reads below may move on to later lines, while the closing warnings
    // should name the line where the command stands.
    const int line = reader.words.wordLine;

    if (!ExpectWord (reader, "play clip", "picture"))
        return false;
    clip.picture = FindImage (reader, clips, "clip's picture: the clip is not drawn");
    if (!ExpectWord (reader, "play clip", "mask"))
        return false;
    clip.mask = FindImage (reader, clips, "clip's mask: the clip is drawn without one");
    // The word before each time is required but not compared with anything, so whatever stands
    // there is accepted.
    if (!ExpectWord (reader, "play clip", "word before the start time") || !ReadTime (reader, "start time", &clip.startTime) ||
        !ExpectWord (reader, "play clip", "word before the end time") || !ReadTime (reader, "end time", &clip.endTime))
        return false;
    // The order is the order of the words in the script, and numberNames must run parallel to it.
    float* numbers[] = {&clip.x, &clip.y, &clip.width, &clip.height,
                        &clip.windowLeft, &clip.windowTop, &clip.windowRight, &clip.windowBottom};
    const char* numberNames[] = {"x", "y", "width", "height", "window left", "window top", "window right", "window bottom"};
    for (int i = 0; i < 8; ++i)
        if (!ReadNumber (reader, numberNames[i], numbers[i]))
            return false;
    int32_t* envelopes[] = {&clip.xOffsetEnvelope, &clip.yOffsetEnvelope, &clip.alphaEnvelope, &clip.scaleEnvelope};
    const char* envelopeNames[] = {"x offset", "y offset", "alpha", "scale"};
    for (int i = 0; i < 4; ++i) {
        if (!ExpectWord (reader, "play clip", envelopeNames[i]))
            return false;
        *envelopes[i] = FindEnvelope (reader, clips, envelopeNames[i]);
    }
    if (!ExpectWord (reader, "play clip", "last word (\"null\" or \"electro\")"))
        return false;
    clip.electro = Is (reader, "electro") ? 1 : 0;
    if (!Is (reader, "electro") && !Is (reader, "null") && !ScriptWordWarned (reader.words))
        ScriptWarning (&reader.words, "the clip of line %d ends in neither \"null\" nor \"electro\": it is drawn plain",
                       line);
    // Only warned about; the clip is still stored. An end time that did not read also lands here:
    // with a start of 5000 ms the end stays 0.
    if (clip.endTime < clip.startTime)
        ScriptWarning (&reader.words, "the clip of line %d ends (%u ms) before it starts (%u ms): it is never shown", line,
                       clip.endTime, clip.startTime);
    clips.clips[clips.clipCount++] = clip;
    return true;
}

}  // namespace

// Frees the textures and envelopes of the counted slots, then empties the tables, so a second call
// finds nothing to free. Clips hold only numbers and slot indexes and need no freeing of their
// own. The programs and the electro textures are left alone.
void ReleaseClipScript (QuarnClipState* clips)
{
    for (int i = 0; i < clips->imageCount; ++i)
        ReleaseImageTextures (&clips->images[i]);
    for (int i = 0; i < clips->envelopeCount; ++i)
        FreeEnvelope (&clips->envelopes[i]);
    clips->imageCount = 0;
    clips->envelopeCount = 0;
    clips->clipCount = 0;
}

namespace {

// The commands between "begin" and "end"; false at the first fault.
bool ReadClipCommands (ClipScriptReader& reader, QuarnSettings* settings, QuarnClipState& clips, bool* begun,
                       bool* ended)
{
    // Words before "begin" are passed over without a warning. If it never comes, this loop has
    // used up the script and LoadClipScript reports it.
    while (NextWord (reader))
        if (Is (reader, "begin")) {
            *begun = true;
            break;
        }
    if (!*begun)
        return true;
    while (NextWord (reader)) {
        if (Is (reader, "end")) {
            *ended = true;
            return true;
        }
        bool ok = true;
        if (Is (reader, "load")) {
            // A missing word here can only be a cut, already warned about, so the reading ends as
            // a success.
            if (!ExpectWord (reader, "load", "kind (\"texture\" or \"envelope\")"))
                return true;
            if (Is (reader, "texture"))
                ok = LoadPicture (reader, settings, clips);
            else if (Is (reader, "envelope"))
                ok = LoadEnvelope (reader, clips);
            else
                ScriptWarning (&reader.words, "\"load\" is followed by neither \"texture\" nor \"envelope\": skipped");
        } else if (Is (reader, "play")) {
            if (!ExpectWord (reader, "play", "kind (\"clip\")"))
                return true;
            if (Is (reader, "clip"))
                ok = PlayClip (reader, clips);
            else
                ScriptWarning (&reader.words, "\"play\" is not followed by \"clip\": skipped");
        } else if (!ScriptWordWarned (reader.words)) {
            // Skipping takes one word at a time. After "play movie a b" the warning for "movie" is
            // followed by one each for "a" and "b", and reading resumes at the next word that is a
            // command. A word already warned about, such as one handed back by a read, is not
            // reported twice.
            ScriptWarning (&reader.words, "\"%s\" is not a command (load, play or end): skipped", Show (reader).text);
        }
        if (!ok)
            return reader.cut;  // a cut command ends the reading; anything else is a fault
    }
    return true;
}

}  // namespace

// Starts by setting the counts to 0 without freeing anything, so the results of an earlier load
// have to be given back with ReleaseClipScript first. A script without "begin" or "end" is no
// failure: it gives a warning and the clips read so far.
bool LoadClipScript (const char* path, QuarnSettings* settings, QuarnClipState* clipState, QuarnError* error)
{
    QuarnClipState& clips = *clipState;
    clips.clipCount = 0;
    clips.imageCount = 0;
    clips.envelopeCount = 0;

    ClipScriptReader reader {{}, error, false};
    ArchiveFile* file = nullptr;
    if (!FileOpenChecked (path, &file, error))
        return false;
    StartScriptWords (&reader.words, path, reinterpret_cast<const char*> (FileData (file)), file->size);

    bool begun = false, ended = false;
    if (!ReadClipCommands (reader, settings, clips, &begun, &ended)) {
        ReleaseClipScript (clipState);
        return false;
    }
    // A cut script has no "end" either, but ExpectWord has already told of that, so it gets no
    // second warning.
    if (!begun)
        Warning ("%s: no \"begin\": the script lists no clips", path);
    else if (!ended && !reader.cut)
        Warning ("%s: no \"end\" after line %d: the %d clips read are kept", path, reader.words.line, clips.clipCount);

    // Must follow the reading, because BuildClipPrograms looks through the clip table to decide
    // whether the electro program is needed. It runs for an empty table too, which still gets the
    // masked and plain programs.
    if (!BuildClipPrograms (clipState, error) || !CheckProgramBuilder (error)) {
        ReleaseClipScript (clipState);
        return false;
    }
    return true;
}
