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

namespace {

// The script's words with where each one stands, for the messages.
struct ClipScriptReader {
    const char* path;
    std::vector<char> text;
    size_t position;                      // next byte to look at
    int line;                             // line of the next byte, from 1
    std::string_view word;                // the current word
    int wordLine;
    int wordNumber;                       // of the current word within its line, from 1
};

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
    reader.wordNumber = reader.line == reader.wordLine ? reader.wordNumber + 1 : 1;
    reader.wordLine = reader.line;
    reader.word = std::string_view (text.data () + start, reader.position - start);
    return true;
}

bool Is (const ClipScriptReader& reader, const char* word)
{
    return reader.word == word;
}

[[noreturn]] __attribute__ ((format (printf, 2, 3))) void ScriptError (const ClipScriptReader& reader,
                                                                       const char* format, ...)
{
    char what[512];
    va_list arguments;
    va_start (arguments, format);
    std::vsnprintf (what, sizeof what, format, arguments);
    va_end (arguments);
    const int shown = reader.word.size () > 60 ? 60 : int (reader.word.size ());
    FatalError ("Error", "%s: line %d, word %d \"%.*s%s\": %s", reader.path, reader.wordLine, reader.wordNumber, shown,
                reader.word.data (), reader.word.size () > 60 ? "..." : "", what);
}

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
void ExpectWord (ClipScriptReader& reader, const char* command, const char* what)
{
    if (!NextWord (reader))
        ScriptError (reader, "the script ends after this word, inside \"%s\" before its %s", command, what);
}

// The next word, copied into out when it fits size - 1 characters.
void ReadName (ClipScriptReader& reader, const char* command, const char* what, char* out, size_t size)
{
    ExpectWord (reader, command, what);
    if (reader.word.size () >= size)
        ScriptError (reader, "the %s of \"%s\" is longer than %zu characters", what, command, size - 1);
    std::memcpy (out, reader.word.data (), reader.word.size ());
    out[reader.word.size ()] = 0;
}

// minutes:seconds:milliseconds, value ms + 1000 s + 60000 m, at most INT32_MAX and not negative.
uint32_t ReadTime (ClipScriptReader& reader, const char* what)
{
    ExpectWord (reader, "play clip", what);
    int32_t time = 0;
    long long value = 0;
    switch (ParseDemoTime (reader.word, kTimeClip, &time, &value)) {
    case DemoTimeResult::kOk:
        break;
    case DemoTimeResult::kNotATime:
        ScriptError (reader, "the %s of \"play clip\" is not a time written minutes:seconds:milliseconds", what);
    case DemoTimeResult::kTooEarly:
        ScriptError (reader, "the %s of \"play clip\" is %lld ms, before the demo starts", what, value);
    case DemoTimeResult::kTooLate:
        ScriptError (reader, "the %s of \"play clip\" is %lld ms, past the longest demo time", what, value);
    }
    return uint32_t (time);
}

float ReadNumber (ClipScriptReader& reader, const char* what)
{
    ExpectWord (reader, "play clip", what);
    const char* first = reader.word.data ();
    const char* last = first + reader.word.size ();
    if (first != last && *first == '+')
        ++first;
    float value = 0.0f;
    const auto result = std::from_chars (first, last, value);
    if (result.ec != std::errc () || result.ptr != last || !std::isfinite (value))
        ScriptError (reader, "the %s of \"play clip\" is not a decimal number", what);
    return value;
}

// The slot the name refers to, the last one loaded under it when several are; kNoClipSlot for
// "null" and, with a warning, for a name nothing was loaded under.
int32_t FindImage (const ClipScriptReader& reader, const QuarnClipState& clips, const char* what)
{
    if (Is (reader, "null"))
        return kNoClipSlot;
    for (int32_t i = clips.imageCount - 1; i >= 0; --i)
        if (reader.word == clips.images[i].name)
            return i;
    ScriptWarning (reader, "no picture was loaded as \"%.*s\" before this %s", int (reader.word.size ()),
                   reader.word.data (), what);
    return kNoClipSlot;
}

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

void LoadPicture (ClipScriptReader& reader, QuarnSettings* settings, QuarnClipState& clips)
{
    if (clips.imageCount >= kMaxClipImages)
        ScriptError (reader, "more than %d pictures are loaded", kMaxClipImages);
    QuarnSimpleImage& image = clips.images[clips.imageCount];
    image = {};
    char clipName[kMaxImageName + 1];
    ReadName (reader, "load texture", "file name", image.name, sizeof image.name);
    ReadName (reader, "load texture", "clip name", clipName, sizeof clipName);
    LoadScreenPicture (&image, settings);

    std::strcpy (image.name, clipName);
    ++clips.imageCount;
}

void LoadEnvelope (ClipScriptReader& reader, QuarnClipState& clips)
{
    if (clips.envelopeCount >= kMaxClipEnvelopes)
        ScriptError (reader, "more than %d envelopes are loaded", kMaxClipEnvelopes);
    char file[kMaxArchiveName + 1];
    ReadName (reader, "load envelope", "file name", file, sizeof file);
    ReadName (reader, "load envelope", "clip name", clips.envelopeNames[clips.envelopeCount], kClipEnvelopeNameSize);
    LoadEnvelopeFile (&clips.envelopes[clips.envelopeCount], file);
    ++clips.envelopeCount;
}

void PlayClip (ClipScriptReader& reader, QuarnClipState& clips)
{
    if (clips.clipCount >= kMaxClips)
        ScriptError (reader, "more than %d clips are listed", kMaxClips);
    QuarnClip clip = {};
    const int line = reader.wordLine;

    ExpectWord (reader, "play clip", "picture");
    clip.picture = FindImage (reader, clips, "clip's picture: the clip is not drawn");
    ExpectWord (reader, "play clip", "mask");
    clip.mask = FindImage (reader, clips, "clip's mask: the clip is drawn without one");
    ExpectWord (reader, "play clip", "word before the start time");
    clip.startTime = ReadTime (reader, "start time");
    ExpectWord (reader, "play clip", "word before the end time");
    clip.endTime = ReadTime (reader, "end time");
    float* numbers[] = {&clip.x, &clip.y, &clip.width, &clip.height,
                        &clip.windowLeft, &clip.windowTop, &clip.windowRight, &clip.windowBottom};
    const char* numberNames[] = {"x", "y", "width", "height", "window left", "window top", "window right", "window bottom"};
    for (int i = 0; i < 8; ++i)
        *numbers[i] = ReadNumber (reader, numberNames[i]);
    int32_t* envelopes[] = {&clip.xOffsetEnvelope, &clip.yOffsetEnvelope, &clip.alphaEnvelope, &clip.scaleEnvelope};
    const char* envelopeNames[] = {"x offset", "y offset", "alpha", "scale"};
    for (int i = 0; i < 4; ++i) {
        ExpectWord (reader, "play clip", envelopeNames[i]);
        *envelopes[i] = FindEnvelope (reader, clips, envelopeNames[i]);
    }
    ExpectWord (reader, "play clip", "last word (\"null\" or \"electro\")");
    clip.electro = Is (reader, "electro") ? 1 : 0;
    if (!Is (reader, "electro") && !Is (reader, "null"))
        ScriptWarning (reader, "the clip of line %d ends in neither \"null\" nor \"electro\": it is drawn plain", line);
    if (clip.endTime < clip.startTime)
        ScriptWarning (reader, "the clip of line %d ends (%u ms) before it starts (%u ms): it is never shown", line,
                       clip.endTime, clip.startTime);
    clips.clips[clips.clipCount++] = clip;
}

}  // namespace

void LoadClipScript (const char* path, QuarnSettings* settings, QuarnClipState* clipState)
{
    QuarnClipState& clips = *clipState;
    clips.clipCount = 0;
    clips.imageCount = 0;
    clips.envelopeCount = 0;

    ClipScriptReader reader {path, {}, 0, 1, {}, 0, 0};
    ArchiveFile* file = FileOpen (path, "rb");
    reader.text.resize (file->size);
    if (FileRead (reader.text.data (), 1, reader.text.size (), file) != reader.text.size ())
        FatalError ("Error", "%s: the script could not be read whole", path);
    FileRewind (file);

    bool begun = false;
    while (NextWord (reader))
        if (Is (reader, "begin")) {
            begun = true;
            break;
        }
    bool ended = false;
    if (begun) {
        while (NextWord (reader)) {
            if (Is (reader, "end")) {
                ended = true;
                break;
            }
            if (Is (reader, "load")) {
                ExpectWord (reader, "load", "kind (\"texture\" or \"envelope\")");
                if (Is (reader, "texture"))
                    LoadPicture (reader, settings, clips);
                else if (Is (reader, "envelope"))
                    LoadEnvelope (reader, clips);
                else
                    ScriptWarning (reader, "\"load\" is followed by neither \"texture\" nor \"envelope\": skipped");
            } else if (Is (reader, "play")) {
                ExpectWord (reader, "play", "kind (\"clip\")");
                if (Is (reader, "clip"))
                    PlayClip (reader, clips);
                else
                    ScriptWarning (reader, "\"play\" is not followed by \"clip\": skipped");
            } else {
                ScriptWarning (reader, "\"%.*s\" is not a command (load, play or end): skipped",
                               int (reader.word.size () > 60 ? 60 : reader.word.size ()), reader.word.data ());
            }
        }
    }
    if (!begun)
        Warning ("%s: no \"begin\": the script lists no clips", path);
    else if (!ended)
        Warning ("%s: no \"end\" after line %d: the %d clips read are kept", path, reader.line, clips.clipCount);

    QuarnError error {};
    if (!BuildClipPrograms (clipState, &error))
        FatalErrorCode (error.exitCode, error.caption, "%s", error.message);
}
