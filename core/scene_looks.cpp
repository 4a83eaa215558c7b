// The looks file: reading its blocks (one line naming the scene file, then one line per field)
// from the script word reader's words, the table of the blocks read last, and writing looks back in the same form.
#include "core/scene_looks.h"

#include <strings.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "assets/script_words.h"
#include "base/archive.h"
#include "base/report.h"
#include "base/status.h"

namespace {

// [SECTION] Words and lines

struct LookWord {
    // A view that owns no text: the words are read after SplitLines and its word reader have gone,
    // so what the view points at has to outlive both.
    std::string_view text;
    int number;                           // from 1 within its line
};

// One line that holds words. The first word is the field's name, or the scene file on a block's
// first line, and the values follow: "fog 1 2 3" gives four words, with X at index 1 and word
// number 2.
struct LookLine {
    int number;                           // from 1
    std::vector<LookWord> words;          // without the comment
};

// The file's lines that hold words, from the script word reader; a word that begins with '#'
// begins a comment to the end of its line. kinds[n] tells line n apart: blank, comment only, words.
enum LineKind : char { kBlankLine, kCommentLine, kWordLine };

void SplitLines (const char* label, const char* text, size_t length, std::vector<LookLine>* lines,
                 std::vector<char>* kinds)
{
    ScriptWords words;
    StartScriptWords (&words, label, text, length);
    // 0 matches no line, as lines count from 1.
    int commentLine = 0;
    while (NextScriptWord (&words)) {
        // The rest of a line whose comment has begun is dropped word by word.
        if (words.wordLine == commentLine)
            continue;
        // Grown before either branch below writes to the entry of this line.
        if (size_t (words.wordLine) >= kinds->size ())
            kinds->resize (size_t (words.wordLine) + 1, kBlankLine);
        // Only the first character of a word counts: "a#b" is an ordinary word, while "fog 1 2 3
        // #x" has a comment after its values.
        if (words.word[0] == '#') {
            commentLine = words.wordLine;
            // A line that already has words stays a word line when a comment follows them.
            if ((*kinds)[size_t (words.wordLine)] == kBlankLine)
                (*kinds)[size_t (words.wordLine)] = kCommentLine;
            continue;
        }
        (*kinds)[size_t (words.wordLine)] = kWordLine;
        // Words come in line order, so comparing with the last line collected is enough to tell
        // when a new one starts.
        if (lines->empty () || lines->back ().number != words.wordLine)
            lines->push_back ({words.wordLine, {}});
        lines->back ().words.push_back ({words.word, words.wordNumber});
    }
}

// What the reading functions need to report an error and to look back. looks points at the very
// vector FinishBlock appends to, so a block can be named by "like" as soon as it is finished, and
// not while it is still being read.
struct LookReader {
    const char* label;
    QuarnError* error;
    const std::vector<SceneLook>* looks;  // the blocks read so far, for "like"
};

// The reader's one message form, about the word at line and word: "FILE: line L, word W: what".
__attribute__ ((format (printf, 4, 5))) bool Fail (const LookReader& reader, int line, int word, const char* format,
                                                   ...)
{
    // A longer message is cut by vsnprintf. Words from the file go in through Text, which keeps
    // them to 120 bytes, so one long word cannot push the explanation out.
    char what[600];
    va_list arguments;
    va_start (arguments, format);
    std::vsnprintf (what, sizeof what, format, arguments);
    va_end (arguments);
    // No reading goes on here: the record carries just the label and the position that ScriptFail
    // reports.
    ScriptWords at {};
    at.path = reader.label;
    at.wordLine = line;
    at.wordNumber = word;
    // The finished message goes through "%s", because words quoted from the file may hold percent
    // signs that must not be taken as a format. Callers return the result as their own failure.
    return ScriptFail (at, reader.error, "%s", what);
}

// Makes a terminated copy for "%s" in a message, since a string_view need not end in a zero byte.
// Cut at 120 bytes, so it is for display and not for comparing names.
std::string Text (std::string_view word)
{
    return std::string (word.substr (0, 120));
}

// [SECTION] Values

bool ReadFloat (const LookReader& reader, const LookLine& line, const LookWord& word, float* value)
{
    // from_chars ignores the locale and takes no leading plus sign. The whole word has to be used
    // up: "1.5x" stops at the x and is refused.
    const char* end = word.text.data () + word.text.size ();
    const auto [stop, code] = std::from_chars (word.text.data (), end, *value);
    // from_chars also reads "inf" and "nan". Both are refused, and for NaN this matters twice: it
    // is the mark for "keep", which must come from that word alone.
    if (code != std::errc () || stop != end || !std::isfinite (*value))
        return Fail (reader, line.number, word.number, "\"%s\" is not a number", Text (word.text).c_str ());
    return true;
}

// A float field's one value: a number, or "keep".
bool ReadFloatOrKeep (const LookReader& reader, const LookLine& line, const LookWord& word, float* value)
{
    // "keep" is stored as NaN, which AppendFloat turns back into the word. Code that tests such a
    // field has to use isnan, as NaN compares unequal to everything.
    if (word.text == "keep") {
        *value = std::nanf ("");
        return true;
    }
    return ReadFloat (reader, line, word, value);
}

// The field's words after its name: between least and most of them.
bool Count (const LookReader& reader, const LookLine& line, int least, int most, const char* form)
{
    // The field's name is not counted as a value.
    const int given = int (line.words.size ()) - 1;
    if (given >= least && given <= most)
        return true;
    // With too many values the error points at the first surplus one, with too few at the last
    // word there is. For "caustics 1 2", where most is 1, that is index 2, the word "2".
    const LookWord& at = given > most ? line.words[size_t (most) + 1] : line.words.back ();
    // form stands between quotes in the message, so a field with two spellings passes a form that
    // closes and reopens them, as in ReadFog and ReadStep.
    return Fail (reader, line.number, at.number, "\"%s\" is written \"%s\"", Text (line.words[0].text).c_str (), form);
}

// Copies the word with a terminating zero. The limit itself is allowed, as the array has one byte
// more than kMaxPresetFileName; taking the array by reference makes the compiler refuse a buffer
// of another size.
bool ReadFileName (const LookReader& reader, const LookLine& line, const LookWord& word, char (&name)[kMaxPresetFileName + 1])
{
    if (word.text.size () > size_t (kMaxPresetFileName))
        return Fail (reader, line.number, word.number, "the file name is longer than %d bytes", kMaxPresetFileName);
    std::memcpy (name, word.text.data (), word.text.size ());
    name[word.text.size ()] = 0;
    return true;
}

// Pairs the word used in the file with the stored kind, for both directions: ReadStep searches by
// name, StepKindName by kind.
struct StepKind {
    const char* name;
    uint8_t kind;
};
// A kind added here is read and written without further changes, but the error message in ReadStep
// spells the names out and has to be extended by hand.
constexpr StepKind kStepKinds[] = {
    {"contrast", kColorContrast}, {"offset", kColorOffset}, {"hue", kColorHue},
    {"saturation", kColorSaturation}, {"scale", kColorScale},
};

// The "?" for a kind missing from the table is not a word ReadStep accepts.
const char* StepKindName (uint8_t kind)
{
    for (const StepKind& k : kStepKinds)
        if (k.kind == kind)
            return k.name;
    return "?";
}

// [SECTION] Fields

// The fields a block may give, in the order WriteSceneLook writes them.
constexpr const char* kFields[] = {"like",          "fog",         "caustics",       "texturePeriod",
                                   "glow",          "glowColor",   "glowReduction",  "shadows",
                                   "shadowFloor",   "shadowGradient", "shadowDepthScale", "shadowPath",
                                   "steps",         "step",        "surfaces",       "transfer"};

// Lets StartBlock tell a field line that has lost its block from the name of a scene file. It
// follows that no scene file can have the bare name of a field.
bool IsField (std::string_view word)
{
    for (const char* field : kFields)
        if (word == field)
            return true;
    return false;
}

// What the block being read has given so far.
struct BlockState {
    // Filled from the fallback look first, then changed field by field; it joins the table only
    // when FinishBlock accepts it.
    SceneLook look;
    // Errors that concern the block as a whole are reported at this line.
    int headerLine;
    // Runs parallel to kFields, so FieldIndex gives the place in both. For a field that may be
    // repeated it keeps the first line.
    int fieldLines[std::size (kFields)];  // the line each field was given on, 0 = not yet
    bool stepsGiven;                      // a "step" or "steps" line replaced the chain "like" gave
};

// Returns -1 for a word that is no field, which ReadField has to rule out before using the result
// as an index.
int FieldIndex (std::string_view word)
{
    for (size_t i = 0; i < std::size (kFields); ++i)
        if (word == kFields[i])
            return int (i);
    return -1;
}

// Replaces the whole look by a copy of another and then puts the block's own name back. Steps
// copied from an earlier block keep the line and word at which they were first read.
bool ReadLike (const LookReader& reader, const LookLine& line, BlockState& block)
{
    if (!Count (reader, line, 1, 1, "like NAME"))
        return false;
    // The copy below would wipe out fields already read, so any earlier field is an error. The
    // entry for "like" itself is still 0 here, because ReadField records a line after its values
    // have been read.
    for (size_t i = 0; i < std::size (kFields); ++i)
        if (block.fieldLines[i] != 0)
            return Fail (reader, line.number, 1, "\"like\" must come first in its block, before \"%s\" on line %d",
                         kFields[i], block.fieldLines[i]);
    const std::string name (line.words[1].text);
    // Saved because the assignment, or BuiltInLook, overwrites the look with its name.
    char keep[sizeof block.look.name];
    std::memcpy (keep, block.look.name, sizeof keep);
    bool found = false;
    // Blocks of the file are searched before the built-in looks, so a block wins over a built-in
    // look of the same name. StartBlock refuses a second block of one name, so at most one entry
    // matches.
    for (const SceneLook& earlier : *reader.looks)
        if (name == earlier.name) {
            block.look = earlier;
            found = true;
        }
    if (!found && !BuiltInLook (name.c_str (), &block.look))
        return Fail (reader, line.number, 2,
                     "\"%s\" is neither a block above this one nor a built-in look (quarn-tool looks lists them)",
                     Text (name).c_str ());
    std::memcpy (block.look.name, keep, sizeof keep);
    return true;
}

// Adds one colour step to the end of the chain. The order of the lines is the order of the steps.
bool ReadStep (const LookReader& reader, const LookLine& line, BlockState& block)
{
    SceneLook& look = block.look;
    // The first step line of a block drops the steps it started with, and later ones append. If
    // "like" brought two steps, "step hue 30" leaves one and a further step line makes two.
    if (!block.stepsGiven) {
        look.stepCount = 0;
        block.stepsGiven = true;
    }
    if (!Count (reader, line, 2, 4, "step KIND X [Y [Z]]\" or \"step KIND from FILE.env"))
        return false;
    // Tested before the step is built, since stepCount is the index written to at the end.
    if (look.stepCount >= kMaxLookSteps)
        return Fail (reader, line.number, 1, "a look has at most %d colour steps", kMaxLookSteps);
    SceneLookStep step {};
    const LookWord& kind = line.words[1];
    bool known = false;
    for (const StepKind& k : kStepKinds)
        if (kind.text == k.name) {
            step.kind = k.kind;
            known = true;
        }
    if (!known)
        return Fail (reader, line.number, kind.number,
                     "\"%s\" is not a colour step: contrast, offset, hue, saturation or scale",
                     Text (kind.text).c_str ());
    // The word "from" in the place of X selects an envelope file. The general count above lets
    // through both "step hue from" and "step hue from a.env b"; the exact count here refuses them,
    // and also guarantees that words[3] exists.
    if (line.words[2].text == "from") {
        if (!Count (reader, line, 3, 3, "step KIND from FILE.env"))
            return false;
        step.source = kColorFromEnvelope;
        // The position of the file name is kept with the step, as the parser itself does not open
        // the envelope.
        step.line = line.number;
        step.word = line.words[3].number;
        if (!ReadFileName (reader, line, line.words[3], step.envelopeFile))
            return false;
    } else {
        step.source = kColorFromConstants;
        // Values start at word index 2, after "step" and the kind. The count of at most 4 above
        // keeps i at 4 or less, so the index into values is at most 2.
        float* values[3] = {&step.x, &step.y, &step.z};
        for (size_t i = 2; i < line.words.size (); ++i)
            if (!ReadFloat (reader, line, line.words[i], values[i - 2]))
                return false;
    }
    // Stored only once all its values have been read, so a failed line leaves the chain without a
    // half-filled step.
    look.steps[look.stepCount++] = step;
    return true;
}

// "fog X Y Z", or "fog keep".
bool ReadFog (const LookReader& reader, const LookLine& line, SceneLook& look)
{
    // "keep" stands for all three numbers together. "fog 1 keep 2" is refused, because the single
    // values go through ReadFloat, which does not know the word.
    if (line.words.size () == 2 && line.words[1].text == "keep") {
        look.fog[0] = look.fog[1] = look.fog[2] = std::nanf ("");
        return true;
    }
    // Count has to come first: the && chain stops at a failure, so words[3] is not touched on a
    // line that is too short.
    return Count (reader, line, 3, 3, "fog X Y Z\" or \"fog keep") && ReadFloat (reader, line, line.words[1], &look.fog[0]) &&
           ReadFloat (reader, line, line.words[2], &look.fog[1]) && ReadFloat (reader, line, line.words[3], &look.fog[2]);
}

// A field of one number, or "keep"; form is how the field is written.
bool ReadOneFloat (const LookReader& reader, const LookLine& line, const char* form, float* value)
{
    return Count (reader, line, 1, 1, form) && ReadFloatOrKeep (reader, line, line.words[1], value);
}

// "texturePeriod MS", a whole number of milliseconds, or "keep".
bool ReadTexturePeriod (const LookReader& reader, const LookLine& line, SceneLook& look)
{
    if (!Count (reader, line, 1, 1, "texturePeriod MS"))
        return false;
    const LookWord& word = line.words[1];
    // -1 marks a kept period. The file cannot give it as a number, because from_chars takes no
    // minus sign for an unsigned type.
    if (word.text == "keep") {
        look.period = -1;
        return true;
    }
    uint32_t value = 0;
    const char* end = word.text.data () + word.text.size ();
    const auto [stop, code] = std::from_chars (word.text.data (), end, value);
    // A fraction such as "1.5" stops at the point and fails the second test; 4294967296 is one too
    // large for 32 bits and fails the first.
    if (code != std::errc () || stop != end)
        return Fail (reader, line.number, word.number, "\"%s\" is not a period: a whole number of milliseconds, 0 to %u",
                     Text (word.text).c_str (), UINT32_MAX);
    look.period = value;
    return true;
}

// "glow on|off", or a digit, as WriteSceneLook writes a value other than 0 and 1.
bool ReadGlow (const LookReader& reader, const LookLine& line, SceneLook& look)
{
    if (!Count (reader, line, 1, 1, "glow on|off"))
        return false;
    // "glow 1" means the same as "glow on". Just one digit is taken, so "glow 10" is an error.
    const std::string_view value = line.words[1].text;
    if (value == "on")
        look.glow = 1;
    else if (value == "off")
        look.glow = 0;
    else if (value.size () == 1 && value[0] >= '0' && value[0] <= '9')
        look.glow = uint8_t (value[0] - '0');
    else
        return Fail (reader, line.number, 2, "\"%s\" is not on or off", Text (value).c_str ());
    return true;
}

// "glowColor R G B [A]"; the alpha is 1 when left out.
bool ReadGlowColor (const LookReader& reader, const LookLine& line, SceneLook& look)
{
    // Set before the values are read, so that a fourth one overwrites it. An alpha that came from
    // "like" is not kept: "glowColor 1 0.5 0" gives 1, 0.5, 0, 1.
    look.glowColor[3] = 1;
    bool ok = Count (reader, line, 3, 4, "glowColor R G B [A]");
    // ok ends the loop at the first bad value, so one line yields one error message.
    for (size_t i = 1; ok && i < line.words.size (); ++i)
        ok = ReadFloat (reader, line, line.words[i], &look.glowColor[i - 1]);
    return ok;
}

// "glowReduction 2|4", or "keep".
bool ReadGlowReduction (const LookReader& reader, const LookLine& line, SceneLook& look)
{
    if (!Count (reader, line, 1, 1, "glowReduction 2|4"))
        return false;
    // 0 is the mark for "keep" here, as it is no valid reduction.
    const std::string_view value = line.words[1].text;
    if (value == "2" || value == "4")
        look.reduction = uint8_t (value[0] - '0');
    else if (value == "keep")
        look.reduction = 0;
    else
        return Fail (reader, line.number, 2, "\"%s\": the glow works on the picture reduced 2 or 4 times",
                     Text (value).c_str ());
    return true;
}

// "shadows none|plain|graded".
bool ReadShadows (const LookReader& reader, const LookLine& line, SceneLook& look)
{
    if (!Count (reader, line, 1, 1, "shadows none|plain|graded"))
        return false;
    // 0 means no shadow map. Any other style needs a stem, which FinishBlock checks, since
    // "shadowPath" may come after this line.
    const std::string_view value = line.words[1].text;
    if (value == "none")
        look.shadowStyle = 0;
    else if (value == "plain")
        look.shadowStyle = 1;
    else if (value == "graded")
        look.shadowStyle = 2;
    else
        return Fail (reader, line.number, 2, "\"%s\" is not none, plain or graded", Text (value).c_str ());
    return true;
}

// "shadowPath STEM": the stem takes the suffix "X.env" and its like, so five bytes must be left
// for them.
bool ReadShadowPath (const LookReader& reader, const LookLine& line, SceneLook& look)
{
    if (!Count (reader, line, 1, 1, "shadowPath STEM"))
        return false;
    // "X.env" is five bytes, so a stem of exactly kMaxPresetFileName - 5 bytes still fits with its
    // suffix. ReadFileName alone would allow a stem with no room left for it.
    if (line.words[1].text.size () + 5 > size_t (kMaxPresetFileName))
        return Fail (reader, line.number, 2, "the stem is longer than %d bytes", kMaxPresetFileName - 5);
    if (!ReadFileName (reader, line, line.words[1], look.shadowStem))
        return false;
    // The place of the stem is kept with the look. Words count from 1, so the stem after the
    // field's name is word 2.
    look.shadowLine = line.number;
    look.shadowWord = 2;
    return true;
}

// "steps none": no colour steps, whatever "like" gave.
bool ReadNoSteps (const LookReader& reader, const LookLine& line, BlockState& block)
{
    if (!Count (reader, line, 1, 1, "steps none"))
        return false;
    if (line.words[1].text != "none")
        return Fail (reader, line.number, 2, "\"steps\" takes only \"none\"; give each step on a \"step\" line");
    // Steps given earlier in the same block go too: "step hue 30" followed by "steps none" leaves
    // an empty chain. Setting stepsGiven records that the inherited chain is already gone.
    block.look.stepCount = 0;
    block.stepsGiven = true;
    return true;
}

// "surfaces engine|lightwave".
bool ReadSurfaces (const LookReader& reader, const LookLine& line, SceneLook& look)
{
    if (!Count (reader, line, 1, 1, "surfaces engine|lightwave"))
        return false;
    const std::string_view value = line.words[1].text;
    if (value == "engine")
        look.surfaces = kSurfacesEngine;
    else if (value == "lightwave")
        look.surfaces = kSurfacesLightWave;
    else
        return Fail (reader, line.number, 2, "\"%s\" is not engine or lightwave", Text (value).c_str ());
    return true;
}

// "transfer SURFACE": one surface a line, its name the rest of the line; the block's first such
// line replaces what "like" gave.
bool ReadTransfer (const LookReader& reader, const LookLine& line, bool firstLine, SceneLook& look)
{
    if (!Count (reader, line, 1, 64, "transfer SURFACE"))
        return false;
    // A block that inherits two surfaces and then names one of its own ends with one; its next
    // transfer line makes two.
    if (firstLine)
        look.transferCount = 0;
    std::string surface;
    // Surface names may hold spaces, but the word reader has split them. They are joined with a
    // single space, however wide the gap in the file, and a word beginning with '#' ends the name
    // as a comment.
    for (size_t w = 1; w < line.words.size (); ++w) {
        if (w > 1)
            surface.push_back (' ');
        surface.append (line.words[w].text);
    }
    // Refused here, because a name silently cut short by snprintf would no longer match its
    // surface.
    if (surface.size () > size_t (kMaxTransferSurfaceName))
        return Fail (reader, line.number, 2, "a surface name is at most %d bytes", kMaxTransferSurfaceName);
    // transferCount is the next index to write, so it is checked before the write. It comes after
    // the reset above, so inherited surfaces do not count against the limit.
    if (look.transferCount >= kMaxTransferSurfaces)
        return Fail (reader, line.number, 1, "at most %d surfaces get radiance transfer in one look",
                     kMaxTransferSurfaces);
    std::snprintf (look.transfer[look.transferCount++], sizeof look.transfer[0], "%s", surface.c_str ());
    return true;
}

// The values of the field the line names (a field of kFields); firstLine: the block has not
// given it before.
bool ReadFieldValues (const LookReader& reader, const LookLine& line, bool firstLine, BlockState& block)
{
    // Passes the line to the reader of its field. The name has been checked against kFields by
    // ReadField, so each reader only has to check the values.
    const std::string_view name = line.words[0].text;
    SceneLook& look = block.look;
    if (name == "like")
        return ReadLike (reader, line, block);
    if (name == "fog")
        return ReadFog (reader, line, look);
    if (name == "caustics")
        return ReadOneFloat (reader, line, "caustics S", &look.caustics);
    if (name == "texturePeriod")
        return ReadTexturePeriod (reader, line, look);
    if (name == "glow")
        return ReadGlow (reader, line, look);
    if (name == "glowColor")
        return ReadGlowColor (reader, line, look);
    if (name == "glowReduction")
        return ReadGlowReduction (reader, line, look);
    if (name == "shadows")
        return ReadShadows (reader, line, look);
    if (name == "shadowFloor")
        return ReadOneFloat (reader, line, "shadowFloor F", &look.shadowFloor);
    if (name == "shadowGradient")
        return ReadOneFloat (reader, line, "shadowGradient F", &look.shadowGradient);
    if (name == "shadowDepthScale")
        return ReadOneFloat (reader, line, "shadowDepthScale F", &look.shadowDepthScale);
    if (name == "shadowPath")
        return ReadShadowPath (reader, line, look);
    if (name == "steps")
        return ReadNoSteps (reader, line, block);
    if (name == "step")
        return ReadStep (reader, line, block);
    if (name == "surfaces")
        return ReadSurfaces (reader, line, look);
    if (name == "transfer")
        return ReadTransfer (reader, line, firstLine, look);
    // A name that is in kFields but has no branch above would end here and be accepted with its
    // values ignored, so a new field needs both an entry there and a branch here.
    return true;
}

// A line of a block after its first: a field the block may give, given once ("step" and
// "transfer" may come again), with its values.
bool ReadField (const LookReader& reader, const LookLine& line, BlockState& block)
{
    const LookWord& name = line.words[0];
    const int field = FieldIndex (name.text);
    if (field < 0)
        return Fail (reader, line.number, 1,
                     "\"%s\" is not a field of a look (a block ends at a blank line; quarn-tool looks lists the "
                     "fields)",
                     Text (name.text).c_str ());
    const bool repeatable = name.text == "step" || name.text == "transfer";
    if (!repeatable && block.fieldLines[field] != 0)
        return Fail (reader, line.number, 1, "\"%s\" is given twice in this block (first on line %d)",
                     kFields[field], block.fieldLines[field]);
    // Taken before the values are read and recorded after them: ReadTransfer needs to know whether
    // it is the block's first such line, and ReadLike expects its own entry still to be 0.
    const bool firstLine = block.fieldLines[field] == 0;
    if (!ReadFieldValues (reader, line, firstLine, block))
        return false;
    if (firstLine)
        block.fieldLines[field] = line.number;
    return true;
}

// A block is whole at its blank line (or the end of the file).
bool FinishBlock (const LookReader& reader, const BlockState& block, std::vector<SceneLook>* looks)
{
    // Tested at the end of the block and not on the "shadows" line, because fields may come in any
    // order and the stem may also come from "like".
    if (block.look.shadowStyle != 0 && block.look.shadowStem[0] == 0)
        return Fail (reader, block.headerLine, 1, "the look of \"%s\" has shadows but no shadowPath", block.look.name);
    // The shadow map is looked up through the caustics projection, scaled by the caustics scale:
    // at 0 (or kept at the slot's 0) every surface reads as lying in shadow.
    if (block.look.shadowStyle != 0 && (block.look.caustics == 0 || std::isnan (block.look.caustics))) {
        // A warning only: the block is still taken into the table.
        ScriptWords at {};
        at.path = reader.label;
        at.wordLine = block.headerLine;
        at.wordNumber = 1;
        ScriptWarning (&at, "the look of \"%s\" has shadows and a caustics scale of 0: the shadow map is looked up "
                            "through the caustics projection, so every surface is drawn in shadow (give it "
                            "\"caustics\" above 0)",
                       block.look.name);
    }
    // Checked before the append, so exactly kMaxLooks blocks are accepted.
    if (int (looks->size ()) >= kMaxLooks)
        return Fail (reader, block.headerLine, 1, "a looks file holds at most %d blocks", kMaxLooks);
    // A copy, so the caller can use the same BlockState for the next block. From here on "like"
    // and the test for duplicate names see this one.
    looks->push_back (block.look);
    return true;
}

// Checks a block's first line and resets the state for it. Nothing carries over from the block
// before: the new one starts from the fallback look, with no field lines recorded.
bool StartBlock (const LookReader& reader, const LookLine& line, BlockState* block)
{
    const LookWord& name = line.words[0];
    // This catches a blank line in the middle of a block: the field after it would otherwise be
    // taken for the name of a scene file.
    if (IsField (name.text))
        return Fail (reader, line.number, 1,
                     "a block begins with the scene file it is for, not with \"%s\" (is a blank line too many?)",
                     Text (name.text).c_str ());
    if (line.words.size () > 1)
        return Fail (reader, line.number, 2, "a block's first line names its scene file alone; \"%s\" follows it",
                     Text (line.words[1].text).c_str ());
    // Names are compared exactly, so two that differ in letter case count as different blocks.
    for (const SceneLook& earlier : *reader.looks)
        if (name.text == earlier.name)
            return Fail (reader, line.number, 1, "\"%s\" has a block above already", Text (name.text).c_str ());
    *block = BlockState {};
    // Gives every field a value before any line is read, which is why each field of a block is
    // optional. The name is written after it, so that it replaces the fallback's.
    BuiltInLook (kFallbackLook, &block->look);
    block->headerLine = line.number;
    char (&to)[kMaxPresetFileName + 1] = block->look.name;
    return ReadFileName (reader, line, name, to);
}

// [SECTION] The table read last

// The looks file's table, read once per load (ReadSceneLooks) and consulted by name beside the
// built-in one wherever a preset is applied; ForgetSceneLooks gives it back.
std::vector<SceneLook> fileLooks;

// A float field as WriteSceneLook writes it: the shortest text that reads back to the same float.
void AppendFloat (std::string* out, float value)
{
    // Must come before to_chars, which would write NaN as "nan", a text ReadFloat refuses.
    if (std::isnan (value)) {
        *out += "keep";
        return;
    }
    // The shortest form of a float, such as "-1.1754944e-38", fits easily. 0.1f comes out as
    // "0.1", not as the longer digits of its exact value.
    char text[32];
    const auto [end, code] = std::to_chars (text, text + sizeof text, value);
    out->append (text, code == std::errc () ? size_t (end - text) : 0);
}

}  // namespace

// Splits the text into lines of words, then walks them with one block open at a time: StartBlock
// on a line outside a block, ReadField on a line inside, FinishBlock at its end. It stops at the
// first error, and looks then still holds the blocks finished before it, so a caller should use
// the vector only after success.
bool ParseSceneLooks (const char* label, const char* text, size_t length, std::vector<SceneLook>* looks,
                      QuarnError* error)
{
    looks->clear ();
    const LookReader reader {label, error, looks};
    const std::string_view all (text, length);
    if (const size_t zero = all.find ('\0'); zero != std::string_view::npos) {
        const int line = 1 + int (std::count (all.begin (), all.begin () + long (zero), '\n'));
        return Fail (reader, line, 1, "the line holds a zero byte: this is not a text file");
    }
    std::vector<LookLine> lines;
    std::vector<char> kinds;
    SplitLines (label, text, length, &lines, &kinds);
    BlockState block {};
    bool inBlock = false;
    int previous = 0;  // the line of the previous line with words
    for (const LookLine& line : lines) {
        // A blank line since the previous line with words ends the block; comment lines do not.
        for (int n = previous + 1; inBlock && n < line.number; ++n)
            if (kinds[size_t (n)] == kBlankLine) {
                if (!FinishBlock (reader, block, looks))
                    return false;
                inBlock = false;
            }
        previous = line.number;
        if (!inBlock) {
            if (!StartBlock (reader, line, &block))
                return false;
            inBlock = true;
        } else if (!ReadField (reader, line, block)) {
            return false;
        }
    }
    // The loop closes a block only when a later line with words turns up, so the last block is
    // still open here, whether or not blank lines follow it.
    if (inBlock && !FinishBlock (reader, block, looks))
        return false;
    return true;
}

// Reads the file into a local table and replaces fileLooks only after it has parsed in full.
bool ReadSceneLooks (QuarnError* error)
{
    // Emptied first, so that after a failure, or when the archive has no looks file, no block of
    // the previous load stays in force. Pointers handed out by FindFileLook and FileLookAt end
    // here.
    fileLooks.clear ();
    ArchiveFile* file = FileFind (kLooksFile);
    // The file is optional: without it only the built-in looks apply.
    if (file == nullptr)
        return true;
    std::vector<SceneLook> looks;
    const bool read = ParseSceneLooks (kLooksFile, reinterpret_cast<const char*> (FileData (file)), file->size, &looks,
                                       error);
    // Done before the result is tested, so the file is rewound after a failed parse as well.
    FileRewind (file);
    if (!read)
        return false;
    // A block for a file the archive lacks never applies: most likely its name is mistyped.
    for (const SceneLook& look : looks) {
        SceneLook builtIn;
        // Names with a built-in look, and the fallback's own, are not checked against the archive.
        // builtIn only receives the copy; what counts is the returned value.
        if (std::strcmp (look.name, kFallbackLook) == 0 || BuiltInLook (look.name, &builtIn))
            continue;
        bool held = false;
        const char* alike = nullptr;
        // Stops at an exact match. Otherwise the whole archive is searched and alike keeps the
        // last entry that differs only in letter case, as "Demo/a.lws" does from "demo/A.lws".
        for (int i = 0; i < ArchiveEntryCount () && !held; ++i) {
            const char* entry = ArchiveEntry (i)->name;
            held = std::strcmp (entry, look.name) == 0;
            if (strcasecmp (entry, look.name) == 0)
                alike = entry;
        }
        if (held)
            continue;
        if (alike != nullptr)
            Warning ("%s: the block \"%s\" names no file of the archive, which holds \"%s\": names differ in letter "
                     "case; no scene takes this block",
                     kLooksFile, look.name, alike);
        else
            Warning ("%s: the block \"%s\" names no file of the archive: no scene takes it", kLooksFile, look.name);
    }
    // Blocks that drew a warning are kept too; they are simply not found by any name the archive
    // holds.
    fileLooks = std::move (looks);
    return true;
}

// Finds a block by its exact name, null when the file gives none. The pointer leads into the table
// and is good until the next ReadSceneLooks or ForgetSceneLooks.
const SceneLook* FindFileLook (const char* fileName)
{
    for (const SceneLook& look : fileLooks)
        if (std::strcmp (look.name, fileName) == 0)
            return &look;
    return nullptr;
}

// Null for an index outside the table, so a caller can count up from 0 until it gets null.
const SceneLook* FileLookAt (int index)
{
    return index >= 0 && size_t (index) < fileLooks.size () ? &fileLooks[size_t (index)] : nullptr;
}

// Swapping with an empty vector gives the memory back, where clear would keep the capacity.
void ForgetSceneLooks ()
{
    std::vector<SceneLook> ().swap (fileLooks);
}

// Writes one block in the form ParseSceneLooks reads. A block read back starts from the fallback
// look, so the fields are written out even where they may equal it, and "like" is not used.
std::string WriteSceneLook (const SceneLook& look)
{
    std::string out = std::string (look.name) + "\n";
    // Writes one line from a name and its floats. Each value goes through AppendFloat, so a NaN
    // comes out as "keep".
    auto field = [&out] (const char* name, std::initializer_list<float> values) {
        out += name;
        for (float value : values) {
            out += ' ';
            AppendFloat (&out, value);
        }
        out += '\n';
    };
    // One NaN is enough to write the whole field as kept, since ReadFog accepts "keep" for all
    // three or not at all.
    if (std::isnan (look.fog[0]) || std::isnan (look.fog[1]) || std::isnan (look.fog[2]))
        out += "fog keep\n";
    else
        field ("fog", {look.fog[0], look.fog[1], look.fog[2]});
    field ("caustics", {look.caustics});
    // Any negative period is written as "keep"; 0 is a real value and is written as a number.
    out += look.period < 0 ? std::string ("texturePeriod keep\n")
                           : "texturePeriod " + std::to_string (look.period) + "\n";
    out += look.glow == 0 ? std::string ("glow off\n")
           : look.glow == 1 ? std::string ("glow on\n")
                            : "glow " + std::to_string (int (look.glow)) + "\n";
    field ("glowColor", {look.glowColor[0], look.glowColor[1], look.glowColor[2], look.glowColor[3]});
    out += look.reduction == 0 ? std::string ("glowReduction keep\n")
                               : "glowReduction " + std::to_string (int (look.reduction)) + "\n";
    // Without shadows the other shadow fields are left out, so values they still hold, for
    // instance from "like", do not appear in the text.
    if (look.shadowStyle == 0) {
        out += "shadows none\n";
    } else {
        out += look.shadowStyle == 2 ? "shadows graded\n" : "shadows plain\n";
        field ("shadowFloor", {look.shadowFloor});
        field ("shadowGradient", {look.shadowGradient});
        field ("shadowDepthScale", {look.shadowDepthScale});
        out += std::string ("shadowPath ") + look.shadowStem + "\n";
    }
    // Has to be said outright: with no step line at all, the block would keep whatever steps the
    // fallback look has when it is read back.
    if (look.stepCount == 0)
        out += "steps none\n";
    for (int s = 0; s < look.stepCount; ++s) {
        const SceneLookStep& step = look.steps[s];
        out += std::string ("step ") + StepKindName (step.kind);
        if (step.source == kColorFromEnvelope) {
            out += std::string (" from ") + step.envelopeFile + "\n";
        } else {
            // Writes Y and Z even for a step that was given with X alone; ReadStep accepts one to
            // three numbers.
            for (float value : {step.x, step.y, step.z}) {
                out += ' ';
                AppendFloat (&out, value);
            }
            out += '\n';
        }
    }
    out += look.surfaces == kSurfacesLightWave ? "surfaces lightwave\n" : "surfaces engine\n";
    for (int i = 0; i < look.transferCount; ++i)
        out += std::string ("transfer ") + look.transfer[i] + "\n";
    // The blank line ends the block, so the texts of several looks can be put one after another.
    out += '\n';
    return out;
}

// Puts an explanation in front of the built-in looks. Its lines begin with '#', so the parser
// passes over them as comments. The field names and limits in it are plain text, not taken from
// kFields or the constants, and have to be changed along with those.
std::string WriteBuiltInLooks ()
{
    std::string out =
        "# The built-in looks, in the form of Demo/Looks.txt. A block gives one scene its look: a line\n"
        "# naming the scene file as the archive holds it (case and forward slashes count), then one line\n"
        "# per field, each optional; a blank line ends the block. '#' begins a comment. A block for a\n"
        "# scene wins over its built-in look; a scene with neither takes the look named \"fallback\".\n"
        "#\n"
        "#   like NAME             start from a block above, a built-in look or \"fallback\" (first line\n"
        "#                         only); without it a block starts from the fallback look\n"
        "#   fog X Y Z             height fog: X distance factor, Y height the fog lies below, Z offset;\n"
        "#                         the fog's colour and whether there is fog come from the scene file\n"
        "#   caustics S            scale of the caustics texture on the surfaces that carry one\n"
        "#   texturePeriod MS      one pass through a multi-frame (numbered) texture, in ms\n"
        "#   glow on|off           the glow and colour-grading pass\n"
        "#   glowColor R G B [A]   the glow's colour (A defaults to 1)\n"
        "#   glowReduction 2|4     the glow works on the picture reduced 2 or 4 times\n"
        "#   shadows none|plain|graded   the shadow map; graded darkens by the occluder's distance\n"
        "#   shadowFloor F         brightness kept in shadow (0 black, 1 no shadow)\n"
        "#   shadowGradient F      graded shadows' distance factor\n"
        "#   shadowDepthScale F    depth scale of the shadow map\n"
        "#   shadowPath STEM       the shadow light's path: envelope files STEM X.env, Y.env, Z.env\n"
        "#                         (position) and W.env (half-size of the shadow box), e.g.\n"
        "#                         Demo/Shadow_mineX.env for \"shadowPath Demo/Shadow_mine\"\n"
        "#   step KIND X [Y [Z]]   one colour step, applied in order: contrast (about mid-grey), offset\n"
        "#                         (added), hue (X degrees), saturation (X), scale (per channel)\n"
        "#   step KIND from FILE   the step's value from an envelope file, over the scene's time\n"
        "#   steps none            no colour steps; the first step line replaces what \"like\" gave\n"
        "#   surfaces engine|lightwave   what the scene's surface chunks mean: the engine's own\n"
        "#                         conventions, or LightWave's (SIDE two-sided, BUMP a height, SPEC and\n"
        "#                         GLOS maps, reflection images, points and lines, ambient light, the\n"
        "#                         field of view and depth range as LightWave shows them)\n"
        "#   transfer SURFACE      under surfaces lightwave: this surface (by name, the rest of the\n"
        "#                         line) gets radiance transfer; one line each, at most 8; without\n"
        "#                         any, no surface does (SIDE then says only which sides are drawn)\n"
        "# \"keep\" in place of a number leaves the field as the scene slot holds it (0 at first load).\n"
        "\n";
    // The fallback look is written first, as it is where a block without "like" starts.
    SceneLook look;
    BuiltInLook (kFallbackLook, &look);
    out += WriteSceneLook (look);
    // The keys run from index 0 until ScenePresetKey returns null. One look record is filled again
    // for each of them.
    for (int i = 0; ScenePresetKey (i) != nullptr; ++i) {
        BuiltInLook (ScenePresetKey (i), &look);
        out += WriteSceneLook (look);
    }
    return out;
}
