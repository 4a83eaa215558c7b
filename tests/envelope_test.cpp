// Envelopes: the curve arithmetic per shape and behaviour, the text block reader and its refusals.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "assets/envelope.h"
#include "base/archive.h"
#include "base/report.h"
#include "base/status.h"
#include "tests/lightwave_fixtures.h"
#include "tools/writers/archive_writer.h"
#include "tools/writers/envelope_writer.h"

namespace {

// A key as the tests write it; fields a shape does not use stay zero.
struct K {
    float time;
    float value;
    int shape;
    float tension = 0, continuity = 0, bias = 0;
    float p0 = 0, p1 = 0, p2 = 0, p3 = 0;
};

// An envelope that owns its keys for the length of a test.
struct Curve {
    Envelope envelope{};
    Curve (std::initializer_list<K> keys, int pre = kBehaviorConstant, int post = kBehaviorConstant)
    {
        AllocateEnvelopeKeys (&envelope, int32_t (keys.size ()));
        int i = 0;
        for (const K& k : keys) {
            Key& key = envelope.keys[i++];
            key.time = k.time;
            key.value = k.value;
            key.shape = k.shape;
            key.tension = k.tension;
            key.continuity = k.continuity;
            key.bias = k.bias;
            key.param[0] = k.p0;
            key.param[1] = k.p1;
            key.param[2] = k.p2;
            key.param[3] = k.p3;
        }
        envelope.preBehavior = pre;
        envelope.postBehavior = post;
    }
    ~Curve () { FreeEnvelope (&envelope); }
    float operator() (float time) const { return EvaluateEnvelope (&envelope, time); }
};

struct Sample {
    float time;
    float expected;
};

void ExpectSamples (const Curve& curve, std::initializer_list<Sample> samples, float tolerance = 1e-5f)
{
    for (const Sample& s : samples)
        EXPECT_NEAR (curve (s.time), s.expected, tolerance) << "at " << s.time << " s";
}

// Makes the given entries the archive's contents.
void UseArchive (const std::vector<ArchiveEntryData>& entries)
{
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE (BuildArchive (entries, false, &image, &error)) << error;
    char message[512];
    ASSERT_TRUE (OpenArchiveFromMemory (image.data (), image.size (), "test", message, sizeof message)) << message;
}

ArchiveEntryData Entry (const std::string& name, const std::string& text)
{
    return {name, std::vector<uint8_t> (text.begin (), text.end ())};
}

// The entry of that name, which the test has put in the archive.
ArchiveFile* Open (const char* name)
{
    ArchiveFile* file = nullptr;
    QuarnError error {};
    EXPECT_TRUE (FileOpenChecked (name, &file, &error)) << error.message;
    return file;
}

// Reads consecutive blocks of a file the test made; a refusal fails the test with its message.
void Read (ArchiveFile* file, Envelope* envelopes, int count, EnvelopeOddities* oddities = nullptr)
{
    QuarnError error {};
    EXPECT_TRUE (ReadEnvelopes (file, envelopes, count, oddities, &error)) << error.message;
}

// Loads one envelope from a text through an archive entry named "Demo/t.env": true, or false with
// the reader's message in error.
bool LoadText (const std::string& text, Envelope* envelope, QuarnError* error)
{
    UseArchive ({Entry ("Demo/t.env", text)});
    return LoadEnvelopeFile (envelope, "Demo/t.env", error);
}

// The envelope of a text the reader must accept.
Envelope ReadText (const std::string& text)
{
    Envelope envelope{};
    QuarnError error {};
    EXPECT_TRUE (LoadText (text, &envelope, &error)) << error.message;
    return envelope;
}

// [SECTION] Shapes

TEST (EnvelopeShapes, NoKeysIsZeroAndOneKeyIsItsValue)
{
    const Curve none ({}, kBehaviorLinear, kBehaviorLinear);
    const Curve one ({{1, 7, kShapeTCB}}, kBehaviorReset, kBehaviorReset);
    for (float t : {-5.0f, 0.0f, 1.0f, 9.0f}) {
        EXPECT_EQ (none (t), 0.0f);
        EXPECT_EQ (one (t), 7.0f);
    }
}

TEST (EnvelopeShapes, Linear)
{
    ExpectSamples (Curve ({{0, 0, kShapeLinear}, {1, 2, kShapeLinear}, {3, 0, kShapeLinear}}),
                   {{0.5f, 1}, {1, 2}, {2, 1}, {2.5f, 0.5f}});
}

TEST (EnvelopeShapes, SteppedHoldsTheStartValue)
{
    ExpectSamples (Curve ({{0, 1, kShapeTCB}, {1, 5, kShapeStepped}, {2, 9, kShapeStepped}}),
                   {{0.5f, 1}, {0.999f, 1}, {1, 5}, {1.5f, 5}, {2, 9}});
}

TEST (EnvelopeShapes, TCB)
{
    // Hermite weights at u = 0.5: (0.5, 0.5, 0.125, -0.125); at u = 0.25: (0.84375, 0.15625, 0.140625, -0.046875).
    // Middle key with bias 0.5: a = 1.5, b = 0.5. First span: out = d = 1, in = (1/3)(0.5 (0 - 1) + 1.5) = 1/3.
    // Second span: out = (2/3)(1.5 (1 - 0) + 0.5 (0 - 1)) = 2/3, in = d = -1.
    ExpectSamples (Curve ({{0, 0, kShapeTCB}, {1, 1, kShapeTCB, 0, 0, 0.5f}, {3, 0, kShapeTCB}}),
                   {{0.5f, 0.5f + 0.125f - 0.125f / 3}, {2, 0.5f + 0.125f * 2 / 3 + 0.125f}, {1, 1}});
    // Continuity 0.5 on both ends of one span: out = in = 0.5.
    ExpectSamples (Curve ({{0, 0, kShapeTCB, 0, 0.5f}, {1, 1, kShapeTCB, 0, 0.5f}}),
                   {{0.5f, 0.5f}, {0.25f, 0.15625f + 0.140625f * 0.5f - 0.046875f * 0.5f}});
    // Tension 1 flattens both tangents: a plain ease curve h2.
    ExpectSamples (Curve ({{0, 0, kShapeTCB, 1}, {1, 1, kShapeTCB, 1}}), {{0.25f, 0.15625f}, {0.5f, 0.5f}});
}

TEST (EnvelopeShapes, HermiteAndBezierUseStoredTangents)
{
    // First span: out = 0, in = 0.5 × (1 / 2) = 0.25. Second span: out = 3 × (1 / 2) = 1.5, in = -1.
    for (int shape : {kShapeHermite, kShapeBezier}) {
        SCOPED_TRACE (shape);
        ExpectSamples (Curve ({{0, 0, shape}, {1, 1, shape, 0, 0, 0, 0.5f, 3}, {2, 0, shape, 0, 0, 0, -1}}),
                       {{0.5f, 0.5f - 0.125f * 0.25f}, {1.5f, 0.5f + 0.125f * 1.5f + 0.125f}});
        // One span: no neighbours to scale by.
        ExpectSamples (Curve ({{0, 0, shape, 0, 0, 0, 0, 2}, {1, 1, shape, 0, 0, 0, 0.5f}}),
                       {{0.5f, 0.5f + 0.125f * 2 - 0.125f * 0.5f}});
    }
}

TEST (EnvelopeShapes, Bezier2D)
{
    // Handles at a third and two thirds in time: the curve parameter equals the time, and at 0.5 the
    // value is (y0 + 3 y1 + 3 y2 + y3) / 8 = (0 + 1.5 + 3 + 1) / 8.
    ExpectSamples (Curve ({{0, 0, kShapeBezier2D, 0, 0, 0, 0, 0, 1.0f / 3, 0.5f},
                           {1, 1, kShapeBezier2D, 0, 0, 0, -1.0f / 3, 0}}),
                   {{0.5f, 0.6875f}, {0, 0}, {1, 1}});
    // Time handles (0, 0.5, 1, 1): x(s) = 1.5 s - 0.5 s³ = 0.25 at s = 0.1682544; value 3 s² - 2 s³.
    ExpectSamples (Curve ({{0, 0, kShapeBezier2D, 0, 0, 0, 0, 0, 0.5f, 0}, {1, 1, kShapeBezier2D}}),
                   {{0.25f, 0.0754022f}}, 2e-4f);
    // A start key that is not Bezier2D puts its handle a third of the span on, a third of its
    // outgoing tangent up: y1 = 0.9 / 3.
    ExpectSamples (Curve ({{0, 0, kShapeHermite, 0, 0, 0, 0, 0.9f}, {1, 1, kShapeBezier2D, 0, 0, 0, -1.0f / 3, 0}}),
                   {{0.5f, (3 * 0.3f + 3 + 1) / 8}}, 1e-4f);
}

TEST (EnvelopeShapes, Bezier2DEndsForTimesItCannotReach)
{
    const Curve curve ({{0, 0, kShapeBezier2D, 0, 0, 0, 0, 0, 0.5f, 0}, {1, 1, kShapeBezier2D}}, 99, 99);
    EXPECT_NEAR (curve (5), 1, 1e-5f);   // the bisection runs out of interval at s = 1
    EXPECT_NEAR (curve (-5), 0, 1e-5f);
    curve (NAN);  // returns
    EXPECT_NEAR (curve (1e30f), 1, 1e-5f);
}

TEST (EnvelopeShapes, UnknownShapeYieldsOnlyTheOffset)
{
    ExpectSamples (Curve ({{0, 1, kShapeTCB}, {2, 3, 9}}, kBehaviorOffsetRepeat, kBehaviorOffsetRepeat),
                   {{1, 0}, {5, 4}});
}

// [SECTION] Behaviours

// Keys (0 s, 1) and (2 s, 3) joined by a straight line: v(t) = 1 + t inside.
Curve Ramp (int pre, int post)
{
    return Curve ({{0, 1, kShapeLinear}, {2, 3, kShapeLinear}}, pre, post);
}

TEST (EnvelopeBehaviors, BothEnds)
{
    struct Case {
        int behavior;
        float before;      // value at -0.5 s
        float after;       // value at 3 s
        float wellAfter;   // value at 5 s
    };
    const Case cases[] = {
        {kBehaviorReset, 0, 0, 0},
        {kBehaviorConstant, 1, 3, 3},
        // -0.5 wraps to 1.5; 3 to 1; 5 to 1.
        {kBehaviorRepeat, 2.5f, 2, 2},
        // 3 is one period on: mirrored to 2 - 1 = 1. 5 is two periods on: not mirrored.
        {kBehaviorOscillate, 1.5f, 2, 2},
        // Period counts -1, 1 and 2, each worth 3 - 1 = 2.
        {kBehaviorOffsetRepeat, 0.5f, 4, 6},
        // Slope of the end spans: 2 / 2.
        {kBehaviorLinear, 0.5f, 4, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE (c.behavior);
        const Curve curve = Ramp (c.behavior, c.behavior);
        EXPECT_NEAR (curve (-0.5f), c.before, 1e-5f);
        EXPECT_NEAR (curve (3), c.after, 1e-5f);
        EXPECT_NEAR (curve (5), c.wellAfter, 1e-5f);
        EXPECT_EQ (curve (1), 2);
    }
}

TEST (EnvelopeBehaviors, ExactKeyTimesAreNotInterpolated)
{
    const Curve tcb ({{0, 0, kShapeTCB}, {1, 0.3f, kShapeTCB, 0.2f, -0.4f, 0.7f}, {3, 2, kShapeTCB}});
    EXPECT_EQ (tcb (1), 0.3f);
    EXPECT_EQ (tcb (3), 2.0f);
    // 4 s wraps onto the first key, two periods on: 1 + 2 × 2.
    EXPECT_EQ (Ramp (kBehaviorOffsetRepeat, kBehaviorOffsetRepeat) (4), 5.0f);
}

TEST (EnvelopeBehaviors, WrapUsesTheFloorOfTimeOverRange)
{
    // Keys at 1 s and 3 s, v(t) = t - 1. 4 s: r = 2, floor(4 / 2) = 2, wrapped 1 + 4 - 4 = 1 s.
    const Curve repeat ({{1, 0, kShapeLinear}, {3, 2, kShapeLinear}}, kBehaviorRepeat, kBehaviorRepeat);
    ExpectSamples (repeat, {{4, 0}, {3.5f, 1.5f}, {0.5f, 0.5f}});
    // Oscillate mirrors by the range length: 3.5 s wraps to 2.5 s in an odd period and becomes
    // 2 - 2.5 = -0.5 s, before the first key, where the first span goes on straight.
    const Curve oscillate ({{1, 0, kShapeLinear}, {3, 2, kShapeLinear}}, kBehaviorOscillate, kBehaviorOscillate);
    ExpectSamples (oscillate, {{3.5f, -1.5f}, {5.5f, 1.5f}});
}

TEST (EnvelopeBehaviors, KeysAtOneTimeDoNotDivideByZero)
{
    // First and last key at one time: wrapping gives that time, no periods.
    const Curve same ({{1, 5, kShapeLinear}, {1, 7, kShapeLinear}}, kBehaviorOffsetRepeat, kBehaviorRepeat);
    EXPECT_EQ (same (3), 5.0f);
    EXPECT_EQ (same (-3), 5.0f);
    // A jump at the end has no slope to extend: the curve stays at the last value.
    const Curve jump ({{0, 0, kShapeLinear}, {1, 1, kShapeLinear}, {1, 5, kShapeLinear}}, kBehaviorLinear,
                      kBehaviorLinear);
    EXPECT_EQ (jump (2), 5.0f);
    EXPECT_EQ (jump (-1), -1.0f);
    const Curve start ({{0, 2, kShapeLinear}, {0, 4, kShapeLinear}, {1, 5, kShapeLinear}}, kBehaviorLinear);
    EXPECT_EQ (start (-1), 2.0f);
}

TEST (EnvelopeBehaviors, Bezier2DTangentOfAHandleWithoutTimeOffset)
{
    // Linear pre-behaviour extends with the first key's outgoing tangent over the first span (1 s).
    struct Case {
        float handleTime;
        float slope;
    };
    const Case cases[] = {{0.5f, 0.002f}, {0.00001f, 100}, {0, 100}, {-0.25f, -0.004f}};
    for (const Case& c : cases) {
        SCOPED_TRACE (c.handleTime);
        const Curve curve ({{0, 0, kShapeBezier2D, 0, 0, 0, 0, 0, c.handleTime, 0.001f}, {1, 1, kShapeBezier2D}},
                           kBehaviorLinear);
        EXPECT_NEAR (curve (-0.01f), -0.01f * c.slope, 1e-6f);
    }
}

TEST (EnvelopeBehaviors, UnknownCodesExtendTheEndSpans)
{
    const Curve curve ({{0, 1, kShapeLinear}, {2, 3, kShapeLinear}, {3, 3, kShapeLinear}, {4, 5, kShapeLinear}}, 9,
                       -1);
    ExpectSamples (curve, {{-1, 0}, {5, 7}, {100, 197}});
}

// [SECTION] The text block

TEST (EnvelopeReader, FieldsPerShapeAndBehaviours)
{
    const std::string text = "{ Envelope\n  4\n"
                             "  Key 1.5 0 0 0.1 0.2 0.3 0.4 0.5 0.6\n"   // TCB: T, C, B, tangents; last ignored
                             "  Key 2 1 3 9 9 9 9 9 9\n"                // Linear: six ignored words
                             "  Key 3 2 5 -0.1 0.2 0.3 0.4 9 9\n"      // Bezier2D: four handle offsets
                             "  Key -4 3.25 4 9 9 9 9 9 9\n"            // Stepped
                             "  Behaviors 4 3\n}\n";
    Envelope e = ReadText (text);
    ASSERT_EQ (e.keyCount, 4);
    EXPECT_EQ (e.preBehavior, 4);
    EXPECT_EQ (e.postBehavior, 3);
    const Key* k = e.keys;
    EXPECT_EQ (k[0].value, 1.5f);
    EXPECT_EQ (k[0].tension, 0.1f);
    EXPECT_EQ (k[0].continuity, 0.2f);
    EXPECT_EQ (k[0].bias, 0.3f);
    EXPECT_EQ (k[0].param[0], 0.4f);
    EXPECT_EQ (k[0].param[1], 0.5f);
    EXPECT_EQ (k[0].param[2], 0.0f);
    EXPECT_EQ (k[1].time, 1.0f);
    EXPECT_EQ (k[1].shape, kShapeLinear);
    EXPECT_EQ (k[1].tension, 0.0f);
    EXPECT_EQ (k[1].param[0], 0.0f);
    EXPECT_EQ (k[2].param[0], -0.1f);
    EXPECT_EQ (k[2].param[3], 0.4f);
    EXPECT_EQ (k[2].tension, 0.0f);
    EXPECT_EQ (k[3].value, -4.0f);
    EXPECT_EQ (k[3].time, 3.25f);
    EXPECT_EQ (k[3].prev, &k[2]);
    EXPECT_EQ (k[3].next, nullptr);
    EXPECT_EQ (k[0].prev, nullptr);
    FreeEnvelope (&e);
}

TEST (EnvelopeReader, WriterRoundTripAndRewind)
{
    EnvelopeData data = MakeEnvelopeData ({{0, 0.1f}, {0.7f, -3.25e-7f}, {1.9f, 12345.678f}}, kShapeBezier2D, 2, 5);
    data.keys[1].param[0] = -0.123456789f;
    data.keys[1].param[3] = 1e-20f;
    UseArchive ({Entry ("Demo/a.env", WriteEnvelopeBlock (data))});
    for (int pass = 0; pass < 2; ++pass) {  // the file was rewound: it reads again from the start
        Envelope e{};
        QuarnError error {};
        ASSERT_TRUE (LoadEnvelopeFile (&e, "Demo/a.env", &error)) << error.message;
        ASSERT_EQ (e.keyCount, 3);
        EXPECT_EQ (e.preBehavior, 2);
        EXPECT_EQ (e.postBehavior, 5);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ (e.keys[i].value, data.keys[i].value);
            EXPECT_EQ (e.keys[i].time, data.keys[i].time);
            EXPECT_EQ (e.keys[i].shape, kShapeBezier2D);
            for (int j = 0; j < 4; ++j)
                EXPECT_EQ (e.keys[i].param[j], data.keys[i].param[j]);
        }
        FreeEnvelope (&e);
    }
}

TEST (EnvelopeReader, ConsecutiveChannelsOfAScene)
{
    std::vector<EnvelopeData> channels;
    for (int i = 0; i < 9; ++i)
        channels.push_back (MakeEnvelopeData ({{0, float (i)}, {1, float (10 * i)}}, kShapeTCB));
    UseArchive ({Entry ("Demo/s.lws", "ObjectMotion\n" + WriteEnvelopeChannels (channels) + "ShadowOptions 7\n")});
    ArchiveFile* file = Open ("Demo/s.lws");
    Envelope motion[9] = {};
    Read (file, motion, 9);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ (motion[i].keys[0].value, float (i));
        EXPECT_EQ (motion[i].keys[1].value, float (10 * i));
        FreeEnvelope (&motion[i]);
    }
    char word[32] = {};
    ASSERT_EQ (FileScan (file, "%31s", word), 1);
    EXPECT_STREQ (word, "ShadowOptions");
}

// A scene written by LightWave itself: the first object's motion, with Bezier2D keys.
TEST (EnvelopeReader, LightWaveSceneFile)
{
    const std::string path = kLightWaveFixtures + "assimp/LWS/move_xz_bezier.lws";
    std::ifstream in (path, std::ios::binary);
    ASSERT_TRUE (in.good ()) << "no fixture " << path;
    const std::string text ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char> ());
    UseArchive ({Entry ("move_xz_bezier.lws", text)});
    ArchiveFile* file = Open ("move_xz_bezier.lws");
    Envelope motion[9] = {};
    Read (file, motion, 9);
    ASSERT_EQ (motion[0].keyCount, 3);
    EXPECT_EQ (motion[0].preBehavior, kBehaviorReset);
    EXPECT_EQ (motion[0].postBehavior, kBehaviorConstant);
    const Key& k = motion[0].keys[1];
    EXPECT_EQ (k.shape, kShapeBezier2D);
    EXPECT_FLOAT_EQ (k.value, 1.924918483918713f);
    EXPECT_FLOAT_EQ (k.time, 0.66666666666666663f);
    EXPECT_FLOAT_EQ (k.param[0], -0.22222f);
    EXPECT_FLOAT_EQ (k.param[1], 0.012913536517090266f);
    EXPECT_FLOAT_EQ (k.param[2], 0.44444f);
    EXPECT_FLOAT_EQ (k.param[3], -0.10330829213672213f);
    EXPECT_EQ (motion[6].keys[0].value, 1.0f);  // scale x
    // At its keys the curve takes the key values; between them it stays within the handles' hull.
    EXPECT_FLOAT_EQ (EvaluateEnvelope (&motion[0], 2), -0.52300345897674561f);
    const float middle = EvaluateEnvelope (&motion[0], 0.3f);
    EXPECT_GT (middle, 0.0f);
    EXPECT_LT (middle, 1.924918483918713f + 0.64163307824462457f);
    for (Envelope& e : motion)
        FreeEnvelope (&e);
}

// Every envelope block of every scene LightWave wrote in the block form reads, and evaluates to
// finite values around its keys.
TEST (EnvelopeReader, EveryLightWaveSceneBlock)
{
    const std::filesystem::path folder = std::filesystem::path (kLightWaveFixtures) / "assimp/LWS";
    ASSERT_TRUE (std::filesystem::is_directory (folder)) << "no fixtures in " << folder;
    int files = 0;
    for (const auto& item : std::filesystem::directory_iterator (folder)) {
        if (item.path ().extension () != ".lws")
            continue;
        std::ifstream in (item.path (), std::ios::binary);
        const std::string text ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char> ());
        int blocks = 0;
        for (size_t at = text.find ("{ Envelope"); at != std::string::npos; at = text.find ("{ Envelope", at + 1))
            ++blocks;
        if (blocks == 0)
            continue;  // the oldest layout writes keys without blocks
        SCOPED_TRACE (item.path ().filename ().string ());
        ++files;
        UseArchive ({Entry ("scene.lws", text)});
        std::vector<Envelope> envelopes (size_t (blocks), Envelope{});
        Read (Open ("scene.lws"), envelopes.data (), blocks);
        for (Envelope& e : envelopes) {
            EXPECT_GE (e.keyCount, 1);
            for (float t = -1; t < 5; t += 0.1f)
                EXPECT_TRUE (std::isfinite (EvaluateEnvelope (&e, t)));
            FreeEnvelope (&e);
        }
    }
    EXPECT_GE (files, 10);
}

// A damaged block is refused with the file, the envelope, the fault, the word and its byte offset,
// and the envelope is left without keys.
TEST (EnvelopeReader, DamagedFilesAreRefused)
{
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"", "Demo/t.env: envelope 1 of 1: the file ends before the word \"Envelope\""},
        {"{ Envelope\n  -1\n", "the key count is not between 0 and 65536 \\(word \"-1\" at byte 13\\)"},
        {"{ Envelope\n  999999999\n", "the key count is not between 0 and 65536"},
        {"{ Envelope\n  99999999999999999999\n", "the key count is not between 0 and 65536"},
        {"{ Envelope\n  5\n  Key 0 0 0 0 0 0 0 0 0\n  Behaviors 1 1\n}\n",
         "the key count is more than the rest of the file can hold"},
        {"{ Envelope\n  1\n  Key 0 0 0 0 0 0 0 0 0\n  Behaviors 1 1\n", "the file ends before the closing \"}\""},
        {"{ Envelope\n  1\n  Key 0 0 0 0 0 0 0 0 0\n  Behaviors 1", "the file ends before the post-behaviour"},
        {"{ Envelope\n  1\n  Key 0 0 0 0 0 0 0", "the file ends before a key parameter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE (c.text);
        Envelope e{};
        QuarnError error {};
        EXPECT_FALSE (LoadText (c.text, &e, &error));
        EXPECT_THAT (std::string (error.message), testing::ContainsRegex (c.message));
        EXPECT_THAT (std::string (error.message), testing::StartsWith ("Demo/t.env: envelope 1 of 1: "));
        EXPECT_STREQ (error.caption, "Error");
        EXPECT_EQ (error.exitCode, 1);
        EXPECT_EQ (e.keys, nullptr);
        EXPECT_EQ (e.keyCount, 0);
    }
    // The exact text, word and offset included.
    Envelope e{};
    QuarnError error {};
    EXPECT_FALSE (LoadText ("{ Envelope\n  -1\n", &e, &error));
    EXPECT_STREQ (error.message,
                  "Demo/t.env: envelope 1 of 1: the key count is not between 0 and 65536 (word \"-1\" at byte 13)");
}

// A refusal in a later block frees the blocks read before it: none of the envelopes keeps keys.
TEST (EnvelopeReader, ARefusalFreesTheBlocksReadBeforeIt)
{
    std::vector<EnvelopeData> channels;
    for (int i = 0; i < 2; ++i)
        channels.push_back (MakeEnvelopeData ({{0, 0}, {1, 1}}, kShapeLinear));
    UseArchive ({Entry ("Demo/s.lws", WriteEnvelopeChannels (channels) + "{ Envelope\n  -1\n  Key 0 0 0 0 0 0 0 0 0\n  Behaviors 1 1\n}\n")});
    Envelope motion[3] = {};
    QuarnError error {};
    EXPECT_FALSE (ReadEnvelopes (Open ("Demo/s.lws"), motion, 3, nullptr, &error));
    EXPECT_THAT (std::string (error.message), testing::StartsWith ("Demo/s.lws: envelope 3 of 3: the key count is not between 0 and 65536"));
    for (const Envelope& e : motion) {
        EXPECT_EQ (e.keys, nullptr);
        EXPECT_EQ (e.keyCount, 0);
    }
}

// Codes outside the tables and keys out of time order are part of the curve model: the block
// reads as it stands, evaluates as defined, and the file gives one warning that names it.
TEST (EnvelopeReader, OddCodesAndKeyOrderReadAsTheyStand)
{
    struct Case {
        const char* what;
        const char* text;
        std::vector<Sample> samples;
        const char* warning;              // after "warning: Demo/t.env: "
    };
    const Case cases[] = {
        {"unknown shape: only the repeat offset",
         "{ Envelope\n  2\n  Key 1 0 0 0 0 0 0 0 0\n  Key 3 2 9 0.1 0.2 0.3 0.4 0.5 0.6\n  Behaviors 4 4\n}\n",
         {{0, 1}, {1, 0}, {2, 3}, {5, 4}},
         "1 envelope key has a shape code outside 0 to 5 (the first at byte 49): such a span gives only the repeat "
         "offset"},
        {"unknown pre-behaviour: the first span extended",
         "{ Envelope\n  2\n  Key 1 0 3 0 0 0 0 0 0\n  Key 3 2 3 0 0 0 0 0 0\n  Behaviors 7 1\n}\n",
         {{-1, 0}, {1, 2}, {4, 3}},
         "1 envelope behaviour code is outside 0 to 5 (the first at byte 75): the curve's end span is extended"},
        {"unknown post-behaviour: the last span extended",
         "{ Envelope\n  2\n  Key 1 0 3 0 0 0 0 0 0\n  Key 3 2 3 0 0 0 0 0 0\n  Behaviors 1 -2\n}\n",
         {{-1, 1}, {3, 4}},
         "1 envelope behaviour code is outside 0 to 5 (the first at byte 77): the curve's end span is extended"},
        {"keys out of time order: taken in file order",
         "{ Envelope\n  3\n  Key 5 2 3 0 0 0 0 0 0\n  Key 1 0 3 0 0 0 0 0 0\n  Key 9 4 3 0 0 0 0 0 0\n"
         "  Behaviors 1 1\n}\n",
         {{1, 5}, {3, 7}, {4, 9}, {6, 9}},
         "1 envelope key is earlier than the key before it (the first at byte 47): keys are taken in file order"},
        {"all three, counted",
         "{ Envelope\n  3\n  Key 5 2 8 0 0 0 0 0 0\n  Key 1 0 3 0 0 0 0 0 0\n  Key 9 1 -1 0 0 0 0 0 0\n"
         "  Behaviors 6 6\n}\n",
         {{1.5f, 0}, {-3, -5}},
         "2 envelope keys have shape codes outside 0 to 5 (the first at byte 25): such a span gives only the repeat "
         "offset; 2 envelope behaviour codes are outside 0 to 5 (the first at byte 100): the curve's end span is "
         "extended; 1 envelope key is earlier than the key before it (the first at byte 47): keys are taken in file "
         "order"},
        // A number that does not read keeps its field's value (0 in a new key). A word that begins as a
        // number is used up; one that begins no number is left for the next read, so the words after it
        // shift by one up to the closing "}".
        {"a key count that does not read: no keys",
         "{ Envelope\n  2x\n  Key 5 0 3 0 0 0 0 0 0\n  Behaviors 1 1\n}\n",
         {{0, 0}, {3, 0}},
         "1 word where an envelope number is due reads as none (the first at byte 13): their fields keep their "
         "values"},
        {"a key value in words",
         "{ Envelope\n  1\n  Key zero 0 0 0 0 0 0 0 0\n  Behaviors 1 1\n}\n",
         {{0, 0}, {2, 0}},
         "1 word where an envelope number is due reads as none (the first at byte 21): their fields keep their "
         "values"},
        {"a key time with two points",
         "{ Envelope\n  2\n  Key 1 0 3 0 0 0 0 0 0\n  Key 3 1.5.0 3 0 0 0 0 0 0\n  Behaviors 1 1\n}\n",
         {{0, 1}, {5, 3}},
         "1 word where an envelope number is due reads as none (the first at byte 47): their fields keep their "
         "values"},
        {"a key shape that is no whole number: TCB",
         "{ Envelope\n  2\n  Key 1 0 3 0 0 0 0 0 0\n  Key 3 2 1.5 0 0 0 0 0 0\n  Behaviors 1 1\n}\n",
         {{0, 1}, {1, 2}, {2, 3}},
         "1 word where an envelope number is due reads as none (the first at byte 49): their fields keep their "
         "values"},
        {"a parameter that is not finite",
         "{ Envelope\n  2\n  Key 1 0 3 0 0 0 0 0 0\n  Key 3 2 3 0 0 inf 0 0 0\n  Behaviors 1 1\n}\n",
         {{0, 1}, {1, 2}, {2, 3}},
         "1 word where an envelope number is due reads as none (the first at byte 55): their fields keep their "
         "values"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE (c.what);
        const int warnings = WarningCount ();
        testing::internal::CaptureStderr ();
        Envelope e = ReadText (c.text);
        const std::string err = testing::internal::GetCapturedStderr ();
        EXPECT_EQ (WarningCount (), warnings + 1);
        EXPECT_EQ (err, std::string ("warning: Demo/t.env: ") + c.warning + "\n");
        for (const Sample& s : c.samples)
            EXPECT_NEAR (EvaluateEnvelope (&e, s.time), s.expected, 1e-5f) << "at " << s.time << " s";
        FreeEnvelope (&e);
    }
}

// A scene file reads its channels in many calls; odd blocks in several of them still warn once.
TEST (EnvelopeReader, OddBlocksOfOneFileWarnOnce)
{
    std::vector<EnvelopeData> channels;
    for (int i = 0; i < 9; ++i)
        channels.push_back (MakeEnvelopeData ({{0, 0}, {1, 1}}, i % 2 == 0 ? 7 : kShapeLinear));
    const std::string motion = WriteEnvelopeChannels (channels);
    UseArchive ({Entry ("Demo/s.lws", "ObjectMotion\n" + motion + "ObjectMotion\n" + motion)});
    ArchiveFile* file = Open ("Demo/s.lws");
    Envelope first[9] = {}, second[9] = {};
    EnvelopeOddities oddities{};
    const int warnings = WarningCount ();
    testing::internal::CaptureStderr ();
    Read (file, first, 9, &oddities);
    Read (file, second, 9, &oddities);
    EXPECT_EQ (WarningCount (), warnings);  // the caller reports, once, for the file
    WarnEnvelopeOddities (&oddities, file->name);
    const std::string err = testing::internal::GetCapturedStderr ();
    EXPECT_EQ (WarningCount (), warnings + 1);
    EXPECT_EQ (err.rfind ("warning: Demo/s.lws: 20 envelope keys have shape codes outside 0 to 5", 0), 0u) << err;
    EXPECT_EQ (oddities.unknownShapes, 20);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ (first[i].keys[1].shape, i % 2 == 0 ? 7 : kShapeLinear);
        FreeEnvelope (&first[i]);
        FreeEnvelope (&second[i]);
    }
    // Blocks with nothing odd say nothing.
    testing::internal::CaptureStderr ();
    EnvelopeOddities none{};
    WarnEnvelopeOddities (&none, "Demo/s.lws");
    EXPECT_EQ (testing::internal::GetCapturedStderr (), "");
}

TEST (EnvelopeReader, AMissingFileIsRefusedWithItsName)
{
    UseArchive ({Entry ("Demo/t.env", "")});
    Envelope e{};
    QuarnError error {};
    EXPECT_FALSE (LoadEnvelopeFile (&e, "Demo/missing.env", &error));
    EXPECT_STREQ (error.message, "Demo/missing.env: the archive holds no such file");
    EXPECT_EQ (e.keys, nullptr);
}

TEST (EnvelopeReader, OverLongWordsAreSkippedWhole)
{
    // A 300-character word ending in "Envelope" is not the keyword.
    const std::string text = std::string (292, 'x') + "Envelope { Envelope 1 Key 4 0 0 0 0 0 0 0 0 Behaviors 1 1 }";
    Envelope e = ReadText (text);
    ASSERT_EQ (e.keyCount, 1);
    EXPECT_EQ (e.keys[0].value, 4.0f);
    FreeEnvelope (&e);
}

}  // namespace

namespace {

// The creators' view: quarn-tool prints one value per time, in order, milliseconds or m:s:ms.
TEST (EnvelopeTool, ValuesAtTimes)
{
    const std::string path = std::string (QUARN_BINARY_DIR) + "/envelope_tool_test.env";
    const std::string text = WriteEnvelopeBlock (MakeEnvelopeData ({{0, 0}, {2, 1}}, kShapeLinear, 1, 2));
    std::ofstream (path) << text;
    // 3000 ms is 3.0000002 s in floats, as the player computes it: the value is the one at 1.0000002 s.
    Envelope envelope = ReadText (text);
    char last[32];
    std::snprintf (last, sizeof last, "%.9g\n", double (EvaluateEnvelope (&envelope, 3000 * 0.001f)));
    FreeEnvelope (&envelope);
    const std::string command =
        std::string (QUARN_BINARY_DIR) + "/quarn-tool envelope " + path + " 500 0:01:000 -250 0:03:000 2>&1";
    FILE* pipe = popen (command.c_str (), "r");
    ASSERT_NE (pipe, nullptr);
    char output[256] = {};
    const size_t length = std::fread (output, 1, sizeof output - 1, pipe);
    EXPECT_EQ (pclose (pipe), 0);
    EXPECT_EQ (std::string (output, length), std::string ("0.25\n0.5\n0\n") + last);
}

}  // namespace
