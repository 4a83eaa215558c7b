// Animation curves: the LightWave envelope records, their text block reader and their evaluation.
#pragma once

#include <cstdint>

struct ArchiveFile;
struct QuarnError;

// Shape codes, stored in the key that ends a span: the outgoing side of a span uses the start
// key's code, the incoming side the end key's code.
constexpr int32_t kShapeTCB = 0;       // cubic Hermite with Kochanek-Bartels tangents
constexpr int32_t kShapeHermite = 1;   // cubic Hermite with stored tangents
constexpr int32_t kShapeBezier = 2;    // one-dimensional Bezier: Hermite with stored tangents
constexpr int32_t kShapeLinear = 3;
constexpr int32_t kShapeStepped = 4;   // holds the start key's value
constexpr int32_t kShapeBezier2D = 5;  // cubic Bezier in the (time, value) plane
constexpr int32_t kShapeCount = 6;

// Behaviour codes: what the curve does before its first key and after its last.
constexpr int32_t kBehaviorReset = 0;         // value 0
constexpr int32_t kBehaviorConstant = 1;      // value of the nearest end key
constexpr int32_t kBehaviorRepeat = 2;        // time wrapped into the key range
constexpr int32_t kBehaviorOscillate = 3;     // wrapped, mirrored on odd periods
constexpr int32_t kBehaviorOffsetRepeat = 4;  // wrapped, shifted by whole (last - first) periods
constexpr int32_t kBehaviorLinear = 5;        // straight extension with the end tangent
constexpr int32_t kBehaviorCount = 6;

// Keys of one envelope; a larger count in a file is refused as damaged.
constexpr int32_t kMaxEnvelopeKeys = 65536;

struct Key {
    Key* next;         // following key; nullptr for the last key
    Key* prev;         // preceding key; nullptr for the first key
    float value;       // in the channel's unit (scene units, radians, plain factor)
    float time;        // seconds
    int32_t shape;     // shape code of the span that ends at this key
    float tension;     // TCB parameters
    float continuity;
    float bias;
    // Hermite, Bezier: [0] incoming tangent, [1] outgoing tangent. Bezier2D: [0], [1] incoming
    // handle's time and value offsets, [2], [3] outgoing handle's time and value offsets.
    float param[4];
};

// The keys are one array in file order (ascending time, as editors write them), linked through
// next/prev in array order. An envelope with no keys has keys == nullptr and keyCount == 0.
struct Envelope {
    Key* keys;
    int32_t keyCount;
    int32_t preBehavior;   // behaviour code before the first key
    int32_t postBehavior;  // behaviour code after the last key
};

// What blocks hold that the curve model defines but an animation editor does not write: shape or
// behaviour codes outside the tables, keys earlier than the key before them. Such curves are read
// as they stand and evaluate as defined (an unknown shape gives only the repeat offset, an unknown
// behaviour extends the end span, keys count in file order); the reader counts them here so that
// one file warns once, however many blocks it holds.
struct EnvelopeOddities {
    int unknownShapes;          // keys with a shape code outside 0-5
    uint32_t firstShapeAt;      // byte offset of the first such shape code
    int unknownBehaviors;       // pre- and post-behaviour codes outside 0-5
    uint32_t firstBehaviorAt;
    int keysOutOfOrder;         // keys whose time is earlier than the key before them
    uint32_t firstKeyAt;        // byte offset of the first such key time
    int unreadNumbers;          // words where a number was due and none reads: the fields keep their values
    uint32_t firstUnreadAt;
};

// Reads count consecutive envelope blocks ("{ Envelope", key count, "Key" lines, "Behaviors",
// "}") from the text entry's position into envelopes[0 .. count-1], allocating each key array.
// A damaged block (a key count that is negative or more than the limit or the rest of the entry can
// hold, the entry ending early) gives false with a message naming the file, the word and its byte
// offset, and leaves all count envelopes without keys (what was read is freed). A number that does
// not read (or is not finite) keeps its field's value; a word of which formatted input would take
// nothing stays for the next read, as such input leaves it. Such words and odd but defined blocks
// are counted into oddities, which the caller reports once for the file; with none given (nullptr),
// the call reports them itself in one warning.
bool ReadEnvelopes (ArchiveFile* reader, Envelope* envelopes, int count, EnvelopeOddities* oddities,
                    QuarnError* error);

// One warning naming the file for what its blocks held that is odd; nothing when they held none.
void WarnEnvelopeOddities (const EnvelopeOddities* oddities, const char* path);

// Opens an ".env" entry of the archive, reads its one block and rewinds it; odd codes or key order
// give one warning naming the file. A missing entry or a damaged block gives false with the
// message, and the envelope without keys.
bool LoadEnvelopeFile (Envelope* envelope, const char* path, QuarnError* error);

// The curve's value at a time in seconds. Reads only; allocates nothing; returns for any time,
// NaN and infinities included (their value is then meaningless).
float EvaluateEnvelope (const Envelope* envelope, float time);

// Gives the envelope keyCount zero-filled keys in one array, linked in array order (no keys for
// 0). The previous key array, if any, is not released. False, with the envelope left without keys
// and the allocator's message in error (when given), when there is no memory for them.
bool AllocateEnvelopeKeys (Envelope* envelope, int32_t keyCount, QuarnError* error = nullptr);

// Releases the key array and leaves the envelope without keys; one without keys is left alone.
void FreeEnvelope (Envelope* envelope);
