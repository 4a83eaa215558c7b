// Envelopes: reading LightWave envelope blocks and evaluating the curves they describe.
#include "assets/envelope.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/alloc.h"
#include "base/archive.h"
#include "base/report.h"
#include "base/status.h"

// [SECTION] Evaluation

namespace {

struct WrappedTime {
    float time;     // inside the key range (see Oscillate for the one exception)
    float periods;  // whole periods removed; kept as a float so that no time can overflow a cast
};

// Wraps v into [lo, hi). The period count is taken from the floor of v / r, not of (v - lo) / r:
// curves authored for this player rely on that placement.
WrappedTime WrapTime (float v, float lo, float hi)
{
    const float r = hi - lo;
    if (r == 0.0f)
        return {lo, 0.0f};
    const float wrapped = (lo + v) - r * std::floor (v / r);
    const float h = wrapped > v ? 0.5f : -0.5f;
    return {wrapped, -std::trunc ((wrapped - v) / r + h)};
}

struct HermiteWeights {
    float h1, h2, h3, h4;
};

HermiteWeights HermiteBasis (float u)
{
    const float u2 = u * u;
    const float u3 = u2 * u;
    HermiteWeights w;
    w.h2 = 3.0f * u2 - 2.0f * u3;
    w.h1 = 1.0f - w.h2;
    w.h4 = u3 - u2;
    w.h3 = w.h4 - u2 + u;
    return w;
}

// The Bezier2D tangent: value offset over time offset of a handle, scaled to the span; a handle
// with no time offset gives a steep but finite slope.
float HandleSlope (float valueOffset, float timeOffset, float span)
{
    const float rise = valueOffset * span;
    return std::fabs (timeOffset) > 0.00001f ? rise / timeOffset : rise * 100000.0f;
}

// Tangent leaving k0 towards k1, by k0's shape.
float OutgoingTangent (const Key* k0, const Key* k1)
{
    const float d = k1->value - k0->value;
    const Key* prev = k0->prev;
    switch (k0->shape) {
    case kShapeTCB: {
        const float a = (1.0f - k0->tension) * (1.0f + k0->continuity) * (1.0f + k0->bias);
        const float b = (1.0f - k0->tension) * (1.0f - k0->continuity) * (1.0f - k0->bias);
        if (prev == nullptr)
            return b * d;
        const float s = (k1->time - k0->time) / (k1->time - prev->time);
        return s * (a * (k0->value - prev->value) + b * d);
    }
    case kShapeLinear:
        if (prev == nullptr)
            return d;
        return (k1->time - k0->time) / (k1->time - prev->time) * (k0->value - prev->value + d);
    case kShapeHermite:
    case kShapeBezier:
        if (prev == nullptr)
            return k0->param[1];
        return k0->param[1] * ((k1->time - k0->time) / (k1->time - prev->time));
    case kShapeBezier2D:
        return HandleSlope (k0->param[3], k0->param[2], k1->time - k0->time);
    default:
        return 0.0f;
    }
}

// Tangent arriving at k1 from k0, by k1's shape.
float IncomingTangent (const Key* k0, const Key* k1)
{
    const float d = k1->value - k0->value;
    const Key* next = k1->next;
    switch (k1->shape) {
    case kShapeTCB: {
        const float a = (1.0f - k1->tension) * (1.0f - k1->continuity) * (1.0f + k1->bias);
        const float b = (1.0f - k1->tension) * (1.0f + k1->continuity) * (1.0f - k1->bias);
        if (next == nullptr)
            return a * d;
        const float s = (k1->time - k0->time) / (next->time - k0->time);
        return s * (b * (next->value - k1->value) + a * d);
    }
    case kShapeLinear:
        if (next == nullptr)
            return d;
        return (k1->time - k0->time) / (next->time - k0->time) * (next->value - k1->value + d);
    case kShapeHermite:
    case kShapeBezier:
        if (next == nullptr)
            return k1->param[0];
        return k1->param[0] * ((k1->time - k0->time) / (next->time - k0->time));
    case kShapeBezier2D:
        return HandleSlope (k1->param[1], k1->param[0], k1->time - k0->time);
    default:
        return 0.0f;
    }
}

float Bezier (float p0, float p1, float p2, float p3, float s)
{
    const float c = 3.0f * (p1 - p0);
    const float b = 3.0f * (p2 - p1) - c;
    const float a = p3 - p0 - c - b;
    return a * s * s * s + b * s * s + c * s + p0;
}

float Bezier2DSpan (const Key* k0, const Key* k1, float time)
{
    const bool startHasHandle = k0->shape == kShapeBezier2D;
    const float x0 = k0->time;
    const float x1 = startHasHandle ? k0->time + k0->param[2] : k0->time + (k1->time - k0->time) * 0.33333334f;
    const float x2 = k1->time + k1->param[0];
    const float x3 = k1->time;

    // Bisection for the curve parameter whose time is `time`. It ends at the tolerance, or when
    // the midpoint rounds onto an end of the interval, which also ends it for a NaN time.
    float lo = 0.0f, hi = 1.0f, s = 0.5f;
    for (;;) {
        s = lo + (hi - lo) * 0.5f;
        const float x = Bezier (x0, x1, x2, x3, s);
        if (std::fabs (time - x) <= 0.0001f || s <= lo || s >= hi)
            break;
        if (x > time)
            hi = s;
        else
            lo = s;
    }

    const float y0 = k0->value;
    const float y1 = startHasHandle ? k0->value + k0->param[3] : k0->value + k0->param[1] * 0.33333334f;
    const float y2 = k1->value + k1->param[1];
    const float y3 = k1->value;
    return Bezier (y0, y1, y2, y3, s);
}

// The time inside the key range for the three wrapping behaviours on either end, and the value
// offset that Offset Repeat adds.
void WrapIntoRange (int behavior, const Key* first, const Key* last, float* time, float* offset)
{
    const WrappedTime w = WrapTime (*time, first->time, last->time);
    switch (behavior) {
    case kBehaviorRepeat:
        *time = w.time;
        break;
    case kBehaviorOscillate:
        *time = std::fmod (w.periods, 2.0f) != 0.0f ? last->time - first->time - w.time : w.time;
        break;
    case kBehaviorOffsetRepeat:
        *time = w.time;
        *offset = w.periods * (last->value - first->value);
        break;
    default:
        break;
    }
}

}  // namespace

float EvaluateEnvelope (const Envelope* envelope, float time)
{
    if (envelope->keyCount <= 0 || envelope->keys == nullptr)
        return 0.0f;
    const Key* keys = envelope->keys;
    if (envelope->keyCount == 1)
        return keys[0].value;

    const int lastIndex = envelope->keyCount - 1;
    const Key* first = &keys[0];
    const Key* last = &keys[lastIndex];
    float offset = 0.0f;

    if (time < first->time) {
        switch (envelope->preBehavior) {
        case kBehaviorReset:
            return 0.0f;
        case kBehaviorConstant:
            return first->value;
        case kBehaviorRepeat:
        case kBehaviorOscillate:
        case kBehaviorOffsetRepeat:
            WrapIntoRange (envelope->preBehavior, first, last, &time, &offset);
            break;
        case kBehaviorLinear: {
            // Two keys at one time have no slope between them: the curve stays level.
            const float span = first->next->time - first->time;
            if (span == 0.0f)
                return first->value;
            return first->value + (time - first->time) * OutgoingTangent (first, first->next) / span;
        }
        default:
            break;  // the first span is extrapolated
        }
    } else if (time > last->time) {
        switch (envelope->postBehavior) {
        case kBehaviorReset:
            return 0.0f;
        case kBehaviorConstant:
            return last->value;
        case kBehaviorRepeat:
        case kBehaviorOscillate:
        case kBehaviorOffsetRepeat:
            WrapIntoRange (envelope->postBehavior, first, last, &time, &offset);
            break;
        case kBehaviorLinear: {
            const float span = last->time - last->prev->time;
            if (span == 0.0f)
                return last->value;
            return last->value + (time - last->time) * IncomingTangent (last->prev, last) / span;
        }
        default:
            break;  // the last span is extrapolated
        }
    }

    // The walk stops at the last span, so a time still past the last key (an unknown
    // post-behaviour, or an Oscillate mirror of a range that does not start at 0) extrapolates it.
    int index = 0;
    while (index + 1 < lastIndex && time > keys[index + 1].time)
        ++index;
    const Key* key0 = &keys[index];
    const Key* key1 = &keys[index + 1];

    if (time == key0->time)
        return key0->value + offset;
    if (time == key1->time)
        return key1->value + offset;
    const float span = key1->time - key0->time;
    if (span == 0.0f)
        return key0->value + offset;  // only a time before two keys at one time reaches this
    const float u = (time - key0->time) / span;

    switch (key1->shape) {
    case kShapeTCB:
    case kShapeHermite:
    case kShapeBezier: {
        const float out = OutgoingTangent (key0, key1);
        const float in = IncomingTangent (key0, key1);
        const HermiteWeights h = HermiteBasis (u);
        return h.h1 * key0->value + h.h2 * key1->value + h.h3 * out + h.h4 * in + offset;
    }
    case kShapeLinear:
        return key0->value + u * (key1->value - key0->value) + offset;
    case kShapeStepped:
        return key0->value + offset;
    case kShapeBezier2D:
        return Bezier2DSpan (key0, key1, time) + offset;
    default:
        return offset;
    }
}

bool AllocateEnvelopeKeys (Envelope* envelope, int32_t keyCount, QuarnError* error)
{
    envelope->keys = nullptr;
    envelope->keyCount = 0;
    if (keyCount <= 0)
        return true;
    Key* keys = QuarnAllocArray<Key> (size_t (keyCount), error);
    if (keys == nullptr)
        return false;
    for (int32_t i = 0; i < keyCount; ++i) {
        keys[i].prev = i > 0 ? &keys[i - 1] : nullptr;
        keys[i].next = i + 1 < keyCount ? &keys[i + 1] : nullptr;
    }
    envelope->keys = keys;
    envelope->keyCount = keyCount;
    return true;
}

void FreeEnvelope (Envelope* envelope)
{
    QuarnFree (envelope->keys);
    envelope->keys = nullptr;
    envelope->keyCount = 0;
}

// [SECTION] The text block

namespace {

constexpr int kMaxEnvelopeWord = 255;      // characters of one word; longer ones are never a match
constexpr int kKeyLineWords = 10;          // "Key", value, time, shape and six parameters
constexpr size_t kMinKeyLineBytes = 2 * kKeyLineWords;  // each word is a character and a separator

struct EnvelopeReader {
    ArchiveFile* file;
    QuarnError* error;
    EnvelopeOddities* oddities;
    int envelope;                          // 1-based, for messages
    int envelopeCount;
    uint32_t wordOffset;                   // byte offset of the current word in the file
    bool overLong;                         // the current word was longer than the buffer
    bool again;                            // the next read gives the current word once more
    uint32_t unreadWord;                   // 1 + the offset of the last word counted as no number
    char word[kMaxEnvelopeWord + 2];
};

// A refused block: the message is in the reader's error record, and the refusal unwinds to
// ReadEnvelopes, which frees the keys read so far and returns false. It never leaves this file.
struct EnvelopeRefusal {};

// Refuses the block: the file, the envelope, what is wrong, the current word and where it starts.
[[noreturn]] __attribute__ ((format (printf, 2, 3))) void Fail (const EnvelopeReader& reader, const char* format, ...)
{
    char what[160];
    va_list args;
    va_start (args, format);
    std::vsnprintf (what, sizeof what, format, args);
    va_end (args);
    Failf (reader.error, 1, "%s: envelope %d of %d: %s (word \"%.60s\" at byte %u)", reader.file->name,
           reader.envelope, reader.envelopeCount, what, reader.word, reader.wordOffset);
    throw EnvelopeRefusal {};
}

[[noreturn]] void FailAtEnd (const EnvelopeReader& reader, const char* expected)
{
    Failf (reader.error, 1, "%s: envelope %d of %d: the file ends before %s (byte %u)", reader.file->name,
           reader.envelope, reader.envelopeCount, expected, reader.file->size);
    throw EnvelopeRefusal {};
}

// Reads the next white-space-delimited word; false at the end of the entry.
bool ReadWord (EnvelopeReader& reader)
{
    if (reader.again) {
        reader.again = false;
        return true;
    }
    reader.overLong = false;
    if (FileScan (reader.file, "%256s", reader.word) != 1) {
        reader.word[0] = 0;
        return false;
    }
    const size_t length = std::strlen (reader.word);
    reader.wordOffset = uint32_t (reader.file->position - reader.file->start - length);
    if (length > size_t (kMaxEnvelopeWord)) {
        reader.overLong = true;
        FileScan (reader.file, "%*[^ \t\n\v\f\r]");  // the rest of the word
    }
    return true;
}

// Reads the word that must come next; `what` names it for the message at the end of the file.
void ExpectWord (EnvelopeReader& reader, const char* what)
{
    if (!ReadWord (reader))
        FailAtEnd (reader, what);
}

// Reads words until one equals the keyword.
void SkipPast (EnvelopeReader& reader, const char* keyword, const char* what)
{
    for (;;) {
        ExpectWord (reader, what);
        if (!reader.overLong && std::strcmp (reader.word, keyword) == 0)
            return;
    }
}

// Counts one odd word; the first one's offset is kept for the warning.
void NoteOddity (const EnvelopeReader& reader, int* count, uint32_t* firstAt)
{
    if ((*count)++ == 0)
        *firstAt = reader.wordOffset;
}

// The current word, due as a number, is none: counted once, and left for the next read when
// formatted input would take nothing of it (it begins with no digit).
void NotANumber (EnvelopeReader& reader)
{
    if (reader.unreadWord != reader.wordOffset + 1) {
        reader.unreadWord = reader.wordOffset + 1;
        NoteOddity (reader, &reader.oddities->unreadNumbers, &reader.oddities->firstUnreadAt);
    }
    const char* c = reader.word;
    if (*c == '+' || *c == '-')
        ++c;
    if (*c == '.')
        ++c;
    if (!std::isdigit (static_cast<unsigned char> (*c)))
        reader.again = true;
}

// A finite number filling the whole word; false, with *value as it was, when the word is none.
bool ReadFloat (EnvelopeReader& reader, const char* what, float* value)
{
    ExpectWord (reader, what);
    char* end = nullptr;
    const float read = std::strtof (reader.word, &end);
    if (reader.overLong || end == reader.word || *end != 0 || !std::isfinite (read)) {
        NotANumber (reader);
        return false;
    }
    *value = read;
    return true;
}

// The current word as a whole number filling it; one too large for a long gives LONG_MIN or
// LONG_MAX, outside every range the reader takes.
bool WordWhole (const EnvelopeReader& reader, long* value)
{
    char* end = nullptr;
    *value = std::strtol (reader.word, &end, 10);
    return !reader.overLong && end != reader.word && *end == 0;
}

// A 32-bit whole number filling the whole word; false, with *value as it was, when the word is none.
bool ReadInteger (EnvelopeReader& reader, const char* what, int32_t* value)
{
    ExpectWord (reader, what);
    long read = 0;
    if (!WordWhole (reader, &read) || read < INT32_MIN || read > INT32_MAX) {
        NotANumber (reader);
        return false;
    }
    *value = int32_t (read);
    return true;
}

// A behaviour code as read; one outside the table is kept and counted.
void ReadBehavior (EnvelopeReader& reader, const char* what, int32_t* code)
{
    if (ReadInteger (reader, what, code) && (*code < 0 || *code >= kBehaviorCount))
        NoteOddity (reader, &reader.oddities->unknownBehaviors, &reader.oddities->firstBehaviorAt);
}

void ReadKey (EnvelopeReader& reader, Key* key, const Key* prev)
{
    ExpectWord (reader, "the next key");
    ReadFloat (reader, "a key value", &key->value);
    if (ReadFloat (reader, "a key time", &key->time) && prev != nullptr && key->time < prev->time)
        NoteOddity (reader, &reader.oddities->keysOutOfOrder, &reader.oddities->firstKeyAt);
    if (ReadInteger (reader, "a key shape", &key->shape) && (key->shape < 0 || key->shape >= kShapeCount))
        NoteOddity (reader, &reader.oddities->unknownShapes, &reader.oddities->firstShapeAt);
    float p[6] = {};
    for (float& parameter : p)
        ReadFloat (reader, "a key parameter", &parameter);
    switch (key->shape) {
    case kShapeTCB:
    case kShapeHermite:
    case kShapeBezier:
        key->tension = p[0];
        key->continuity = p[1];
        key->bias = p[2];
        key->param[0] = p[3];
        key->param[1] = p[4];
        break;
    case kShapeBezier2D:
        for (int i = 0; i < 4; ++i)
            key->param[i] = p[i];
        break;
    default:
        break;  // Linear, Stepped and unknown shapes carry parameters nobody uses
    }
}

void ReadEnvelope (EnvelopeReader& reader, Envelope* envelope)
{
    SkipPast (reader, "Envelope", "the word \"Envelope\"");
    // A count that does not read keeps the value 0: the envelope then has no keys.
    int32_t keyCount = 0;
    ExpectWord (reader, "the key count");
    long count = 0;
    if (!WordWhole (reader, &count))
        NotANumber (reader);
    else if (count < 0 || count > kMaxEnvelopeKeys)
        Fail (reader, "the key count is not between 0 and %d", int (kMaxEnvelopeKeys));
    else
        keyCount = int32_t (count);
    if (keyCount < 0 || keyCount > kMaxEnvelopeKeys)
        Fail (reader, "the key count is not between 0 and %d", int (kMaxEnvelopeKeys));
    const size_t remaining = reader.file->start + reader.file->size - reader.file->position;
    if (size_t (keyCount) > remaining / kMinKeyLineBytes)
        Fail (reader, "the key count is more than the rest of the file can hold (%zu bytes)", remaining);

    QuarnError allocation;
    if (!AllocateEnvelopeKeys (envelope, keyCount, &allocation))
        Fail (reader, "no memory for %d keys: %s", int (keyCount), allocation.message);
    for (int32_t i = 0; i < keyCount; ++i)
        ReadKey (reader, &envelope->keys[i], i > 0 ? &envelope->keys[i - 1] : nullptr);

    ExpectWord (reader, "the behaviours");
    ReadBehavior (reader, "the pre-behaviour", &envelope->preBehavior);
    ReadBehavior (reader, "the post-behaviour", &envelope->postBehavior);
    SkipPast (reader, "}", "the closing \"}\"");
}

}  // namespace

bool ReadEnvelopes (ArchiveFile* reader, Envelope* envelopes, int count, EnvelopeOddities* oddities,
                    QuarnError* error)
{
    EnvelopeOddities own{};
    EnvelopeReader state{};
    state.file = reader;
    state.error = error;
    state.oddities = oddities != nullptr ? oddities : &own;
    state.envelopeCount = count;
    for (int i = 0; i < count; ++i)
        envelopes[i] = Envelope {};
    try {
        for (int i = 0; i < count; ++i) {
            state.envelope = i + 1;
            ReadEnvelope (state, &envelopes[i]);
        }
    } catch (const EnvelopeRefusal&) {
        for (int i = 0; i < count; ++i)
            FreeEnvelope (&envelopes[i]);
        return false;
    }
    if (oddities == nullptr)
        WarnEnvelopeOddities (&own, reader->name);
    return true;
}

void WarnEnvelopeOddities (const EnvelopeOddities* oddities, const char* path)
{
    char text[512];
    size_t used = 0;
    const auto add = [&] (int count, uint32_t at, const char* singular, const char* plural, const char* effect) {
        if (count == 0 || used >= sizeof text)
            return;
        const int n = std::snprintf (text + used, sizeof text - used, "%s%d %s (the first at byte %u): %s",
                                     used == 0 ? "" : "; ", count, count == 1 ? singular : plural, at, effect);
        if (n > 0)
            used += size_t (n);
    };
    add (oddities->unknownShapes, oddities->firstShapeAt, "envelope key has a shape code outside 0 to 5",
         "envelope keys have shape codes outside 0 to 5", "such a span gives only the repeat offset");
    add (oddities->unknownBehaviors, oddities->firstBehaviorAt, "envelope behaviour code is outside 0 to 5",
         "envelope behaviour codes are outside 0 to 5", "the curve's end span is extended");
    add (oddities->keysOutOfOrder, oddities->firstKeyAt, "envelope key is earlier than the key before it",
         "envelope keys are earlier than the key before them", "keys are taken in file order");
    add (oddities->unreadNumbers, oddities->firstUnreadAt, "word where an envelope number is due reads as none",
         "words where envelope numbers are due read as none", "their fields keep their values");
    if (used > 0)
        Warning ("%s: %s", path, text);
}

bool LoadEnvelopeFile (Envelope* envelope, const char* path, QuarnError* error)
{
    *envelope = Envelope {};
    ArchiveFile* file = nullptr;
    if (!FileOpenChecked (path, &file, error))
        return false;
    const bool read = ReadEnvelopes (file, envelope, 1, nullptr, error);
    FileRewind (file);
    return read;
}
