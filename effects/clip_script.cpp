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

#include "base/archive.h"
#include "base/demo_time.h"
#include "base/report.h"
#include "base/status.h"
#include "effects/clip_programs.h"
#include "render/render_state.h"
#include "render/textures.h"
#include "shaders/program_builder.h"

namespace {

// The script's words with where each one stands, for the messages.
struct ClipScriptReader {
    const char* path;
    std::vector<char> text;
    // Must be filled before the first word is read: resizing it later would leave word pointing at
    // freed bytes.
    size_t position;                      // next byte to look at
    int line;                             // line of the next byte, from 1
    // A view into text, not a copy, so it has no terminating zero and has to be printed with a
    // length.
    std::string_view word;                // the current word
    // Kept apart from line, which has already moved over the trailing newlines when the script
    // ends; messages then still name the line of the last word.
    int wordLine;
    int wordNumber;                       // of the current word within its line, from 1
    QuarnError* error;                    // where the first fault goes
};

// Steps over white space while counting newlines, then takes the run of other bytes as the word.
// There is no quoting and no comment syntax, so a name cannot hold a blank.
bool NextWord (ClipScriptReader& reader)
{
    const std::vector<char>& text = reader.text;
    auto isSpace = [] (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (reader.position < text.size () && isSpace (text[reader.position])) {
        if (text[reader.position] == '\n')
            ++reader.line;
        ++reader.position;
    }
    if (reader.position >= text.size ())
        return false;  // the last word stays current, for the messages
    const size_t start = reader.position;
    while (reader.position < text.size () && !isSpace (text[reader.position]))
        ++reader.position;
    // The count restarts when the word stands on another line than the one before it: in "play
    // clip sky" the words get 1, 2 and 3. The first word of the script gets 1 because wordLine
    // starts at 0 and line at 1.
    reader.wordNumber = reader.line == reader.wordLine ? reader.wordNumber + 1 : 1;
    reader.wordLine = reader.line;
    reader.word = std::string_view (text.data () + start, reader.position - start);
    return true;
}

// Whole words and exact case: "Begin" does not match "begin".
bool Is (const ClipScriptReader& reader, const char* word)
{
    return reader.word == word;
}

// A fault at the current word: false, with the message naming the file, the line and the word.
__attribute__ ((format (printf, 2, 3))) bool ScriptError (const ClipScriptReader& reader, const char* format, ...)
{
    char what[512];
    va_list arguments;
    va_start (arguments, format);
    std::vsnprintf (what, sizeof what, format, arguments);
    va_end (arguments);
    // The precision of %.*s has to be an int, and the cut at 60 characters keeps a damaged script
    // without blanks from flooding the message.
    const int shown = reader.word.size () > 60 ? 60 : int (reader.word.size ());
    return Failf (reader.error, 1, "%s: line %d, word %d \"%.*s%s\": %s", reader.path, reader.wordLine,
                  reader.wordNumber, shown, reader.word.data (), reader.word.size () > 60 ? "..." : "", what);
}

// Names the place as ScriptError does, but leaves reader.error alone and returns nothing: reading
// goes on after it.
__attribute__ ((format (printf, 2, 3))) void ScriptWarning (const ClipScriptReader& reader, const char* format, ...)
{
    char what[512];
    va_list arguments;
    va_start (arguments, format);
    std::vsnprintf (what, sizeof what, format, arguments);
    va_end (arguments);
    Warning ("%s: line %d, word %d: %s", reader.path, reader.wordLine, reader.wordNumber, what);
}

// The next word of a command; the script ending there is an error.
bool ExpectWord (ClipScriptReader& reader, const char* command, const char* what)
{
    // At the end of the text NextWord keeps the last word current, which is why the message can
    // say "after this word".
    if (!NextWord (reader))
        return ScriptError (reader, "the script ends after this word, inside \"%s\" before its %s", command, what);
    return true;
}

// The next word, copied into out when it fits size - 1 characters.
bool ReadName (ClipScriptReader& reader, const char* command, const char* what, char* out, size_t size)
{
    if (!ExpectWord (reader, command, what))
        return false;
    // One byte is kept for the terminating zero: a buffer of 64 bytes takes a word of 63
    // characters and refuses one of 64.
    if (reader.word.size () >= size)
        return ScriptError (reader, "the %s of \"%s\" is longer than %zu characters", what, command, size - 1);
    std::memcpy (out, reader.word.data (), reader.word.size ());
    out[reader.word.size ()] = 0;
    return true;
}

// minutes:seconds:milliseconds, value ms + 1000 s + 60000 m, at most INT32_MAX and not negative.
bool ReadTime (ClipScriptReader& reader, const char* what, uint32_t* out)
{
    if (!ExpectWord (reader, "play clip", what))
        return false;
    int32_t time = 0;
    long long value = 0;
    // For example 1:2:500 is 500 + 2000 + 60000 = 62500 ms. The out-of-range messages print value,
    // the wider of the two results.
    switch (ParseDemoTime (reader.word, kTimeClip, &time, &value)) {
    case DemoTimeResult::kOk:
        break;
    case DemoTimeResult::kNotATime:
        return ScriptError (reader, "the %s of \"play clip\" is not a time written minutes:seconds:milliseconds",
                            what);
    case DemoTimeResult::kTooEarly:
        return ScriptError (reader, "the %s of \"play clip\" is %lld ms, before the demo starts", what, value);
    case DemoTimeResult::kTooLate:
        return ScriptError (reader, "the %s of \"play clip\" is %lld ms, past the longest demo time", what, value);
    }
    *out = uint32_t (time);
    return true;
}

// Reads the next word as a float without regard to the locale, so the decimal sign is a point.
// *out is written only when the whole word is accepted.
bool ReadNumber (ClipScriptReader& reader, const char* what, float* out)
{
    if (!ExpectWord (reader, "play clip", what))
        return false;
    const char* first = reader.word.data ();
    const char* last = first + reader.word.size ();
    // from_chars takes a minus sign but no plus, so "+0.5" is read from its second character.
    if (first != last && *first == '+')
        ++first;
    float value = 0.0f;
    const auto result = std::from_chars (first, last, value);
    // Three checks are needed: ec catches words that are no number or overflow a float, such as
    // 1e99; ptr catches a tail, as in "0.5x"; isfinite catches "inf" and "nan", which from_chars
    // accepts.
    if (result.ec != std::errc () || result.ptr != last || !std::isfinite (value))
        return ScriptError (reader, "the %s of \"play clip\" is not a decimal number", what);
    *out = value;
    return true;
}

// The slot the name refers to, the last one loaded under it when several are; kNoClipSlot for
// "null" and, with a warning, for a name nothing was loaded under.
int32_t FindImage (const ClipScriptReader& reader, const QuarnClipState& clips, const char* what)
{
    // "null" is tested before the table, so a picture loaded under that name cannot be reached.
    if (Is (reader, "null"))
        return kNoClipSlot;
    // Searching from the end lets a later load hide an earlier one of the same name. Clips keep
    // the slot and not the name, so those listed before that load still show the earlier picture.
    for (int32_t i = clips.imageCount - 1; i >= 0; --i)
        if (reader.word == clips.images[i].name)
            return i;
    ScriptWarning (reader, "no picture was loaded as \"%.*s\" before this %s", int (reader.word.size ()),
                   reader.word.data (), what);
    return kNoClipSlot;
}

// Works as FindImage does, on the envelope table: the last load of a name wins, and kNoClipSlot
// makes DrawClips use a neutral value.
int32_t FindEnvelope (const ClipScriptReader& reader, const QuarnClipState& clips, const char* what)
{
    if (Is (reader, "null"))
        return kNoClipSlot;
    for (int32_t i = clips.envelopeCount - 1; i >= 0; --i)
        if (reader.word == clips.envelopeNames[i])
            return i;
    ScriptWarning (reader, "no envelope was loaded as \"%.*s\" before this %s envelope: the clip goes without it",
                   int (reader.word.size ()), reader.word.data (), what);
    return kNoClipSlot;
}

// Fills the slot after the last one in use and counts it only once the picture is loaded, so
// FindImage and ReleaseClipScript do not look at a slot whose load failed.
bool LoadPicture (ClipScriptReader& reader, QuarnSettings* settings, QuarnClipState& clips)
{
    if (clips.imageCount >= kMaxClipImages)
        return ScriptError (reader, "more than %d pictures are loaded", kMaxClipImages);
    QuarnSimpleImage& image = clips.images[clips.imageCount];
    // Resets what an earlier script may have left here, since ReleaseClipScript lowers the counts
    // without clearing the entries itself.
    image = {};
    char clipName[kMaxImageName + 1];
    // The order matters: the file name goes into image.name because LoadScreenPicture is given no
    // other name, and the clip name waits in a buffer of its own until the load is done.
    if (!ReadName (reader, "load texture", "file name", image.name, sizeof image.name) ||
        !ReadName (reader, "load texture", "clip name", clipName, sizeof clipName) ||
        !LoadScreenPicture (&image, settings, reader.error))
        return false;

    // From here on the slot answers to its clip name, which is what FindImage compares.
    std::strcpy (image.name, clipName);
    ++clips.imageCount;
    return true;
}

// Reads the file name, then the clip name straight into the table. Until envelopeCount goes up
// FindEnvelope does not see that name, so a failed load needs no clearing of it.
bool LoadEnvelope (ClipScriptReader& reader, QuarnClipState& clips)
{
    if (clips.envelopeCount >= kMaxClipEnvelopes)
        return ScriptError (reader, "more than %d envelopes are loaded", kMaxClipEnvelopes);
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

// Expects 19 words after "play clip": picture, mask, a free word, start, a free word, end, eight
// numbers, four envelopes and the closing word. The entry is built in a local and stored only when
// all have been read, so the table holds no half-read clip.
bool PlayClip (ClipScriptReader& reader, QuarnClipState& clips)
{
    if (clips.clipCount >= kMaxClips)
        return ScriptError (reader, "more than %d clips are listed", kMaxClips);
    QuarnClip clip = {};
    // The line of the word "clip". The command may run over several lines, so the warnings below
    // use this to name it.
    const int line = reader.wordLine;

    if (!ExpectWord (reader, "play clip", "picture"))
        return false;
    clip.picture = FindImage (reader, clips, "clip's picture: the clip is not drawn");
    if (!ExpectWord (reader, "play clip", "mask"))
        return false;
    clip.mask = FindImage (reader, clips, "clip's mask: the clip is drawn without one");
    // The word before each time is read and dropped, whatever it says. The chain stops at the
    // first fault, which has by then put its message in the error.
    if (!ExpectWord (reader, "play clip", "word before the start time") || !ReadTime (reader, "start time", &clip.startTime) ||
        !ExpectWord (reader, "play clip", "word before the end time") || !ReadTime (reader, "end time", &clip.endTime))
        return false;
    // This is the order of the numbers in the script, and numberNames must follow it entry by
    // entry or the messages name the wrong one.
    float* numbers[] = {&clip.x, &clip.y, &clip.width, &clip.height,
                        &clip.windowLeft, &clip.windowTop, &clip.windowRight, &clip.windowBottom};
    const char* numberNames[] = {"x", "y", "width", "height", "window left", "window top", "window right", "window bottom"};
    for (int i = 0; i < 8; ++i)
        if (!ReadNumber (reader, numberNames[i], numbers[i]))
            return false;
    // Script order again, matched by envelopeNames. An envelope that is "null" or unknown does not
    // stop the clip.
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
    if (!Is (reader, "electro") && !Is (reader, "null"))
        ScriptWarning (reader, "the clip of line %d ends in neither \"null\" nor \"electro\": it is drawn plain", line);
    // Equal times pass without a warning: DrawClips includes both ends, so such a clip shows at
    // that one millisecond. A clip warned about here is still stored.
    if (clip.endTime < clip.startTime)
        ScriptWarning (reader, "the clip of line %d ends (%u ms) before it starts (%u ms): it is never shown", line,
                       clip.endTime, clip.startTime);
    // Entries are appended in script order, which is also the drawing order: a later clip lies
    // over an earlier one.
    clips.clips[clips.clipCount++] = clip;
    return true;
}

}  // namespace

void ReleaseClipScript (QuarnClipState* clips)
{
    for (int i = 0; i < clips->imageCount; ++i)
        ReleaseImageTextures (&clips->images[i]);
    for (int i = 0; i < clips->envelopeCount; ++i)
        FreeEnvelope (&clips->envelopes[i]);
    // Clips hold slot numbers into the two tables, so their count has to fall together with the
    // others. With all three at 0, DrawClips returns at once and a second call here releases
    // nothing.
    clips->imageCount = 0;
    clips->envelopeCount = 0;
    clips->clipCount = 0;
}

namespace {

// The commands between "begin" and "end"; false at the first fault.
bool ReadClipCommands (ClipScriptReader& reader, QuarnSettings* settings, QuarnClipState& clips, bool* begun,
                       bool* ended)
{
    // Words before "begin" go by without a warning, load and play commands among them.
    while (NextWord (reader))
        if (Is (reader, "begin")) {
            *begun = true;
            break;
        }
    // Not a fault here: the caller sees *begun still false and warns.
    if (!*begun)
        return true;
    while (NextWord (reader)) {
        if (Is (reader, "end")) {
            *ended = true;
            return true;
        }
        // Turns false only for faults. Words that are merely unknown give a warning and leave it
        // true.
        bool ok = true;
        if (Is (reader, "load")) {
            if (!ExpectWord (reader, "load", "kind (\"texture\" or \"envelope\")"))
                return false;
            // With an unknown kind only that word is skipped; the names after it are then taken as
            // commands, each with a warning of its own, until a known command comes.
            if (Is (reader, "texture"))
                ok = LoadPicture (reader, settings, clips);
            else if (Is (reader, "envelope"))
                ok = LoadEnvelope (reader, clips);
            else
                ScriptWarning (reader, "\"load\" is followed by neither \"texture\" nor \"envelope\": skipped");
        } else if (Is (reader, "play")) {
            if (!ExpectWord (reader, "play", "kind (\"clip\")"))
                return false;
            if (Is (reader, "clip"))
                ok = PlayClip (reader, clips);
            else
                ScriptWarning (reader, "\"play\" is not followed by \"clip\": skipped");
        } else {
            ScriptWarning (reader, "\"%.*s\" is not a command (load, play or end): skipped",
                           int (reader.word.size () > 60 ? 60 : reader.word.size ()), reader.word.data ());
        }
        if (!ok)
            return false;
    }
    // The text ran out between two commands: what was read counts, and *ended stays false for the
    // caller's warning.
    return true;
}

}  // namespace

// The counts are set to 0 without releasing anything, so a state that is already loaded has to go
// through ReleaseClipScript first or its textures and keys are lost track of.
bool LoadClipScript (const char* path, QuarnSettings* settings, QuarnClipState* clipState, QuarnError* error)
{
    QuarnClipState& clips = *clipState;
    clips.clipCount = 0;
    clips.imageCount = 0;
    clips.envelopeCount = 0;

    ClipScriptReader reader {path, {}, 0, 1, {}, 0, 0, error};
    ArchiveFile* file = nullptr;
    if (!FileOpenChecked (path, &file, error))
        return false;
    reader.text.resize (file->size);
    const bool read = FileRead (reader.text.data (), 1, reader.text.size (), file) == reader.text.size ();
    // Rewound before the result is looked at, so the archive file is back at its start after a
    // short read too.
    FileRewind (file);
    if (!read)
        return Failf (error, 1, "%s: the script could not be read whole", path);

    bool begun = false, ended = false;
    // The slots filled before the fault are counted, so ReleaseClipScript finds them.
    if (!ReadClipCommands (reader, settings, clips, &begun, &ended)) {
        ReleaseClipScript (clipState);
        return false;
    }
    if (!begun)
        Warning ("%s: no \"begin\": the script lists no clips", path);
    else if (!ended)
        Warning ("%s: no \"end\" after line %d: the %d clips read are kept", path, reader.line, clips.clipCount);

    // Comes after the commands because the clip table decides whether the electro path is built. A
    // failure here also gives back the pictures and envelopes already loaded.
    if (!BuildClipPrograms (clipState, error) || !CheckProgramBuilder (error)) {
        ReleaseClipScript (clipState);
        return false;
    }
    return true;
}
