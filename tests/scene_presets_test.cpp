// Per-scene presets: the rows as written into a scene slot, the fallback, the envelope files loaded.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "base/archive.h"
#include "core/render_buffer.h"
#include "core/scene_presets.h"
#include "tools/writers/archive_writer.h"
#include "tools/writers/envelope_writer.h"
#include "tests/engine_record.h"
#include "tests/must_succeed.h"

namespace {

// Every envelope file any row loads, each a one-key curve whose value tells the files apart.
std::vector<std::string> gFiles;

// A file's value is its place in gFiles counted from 1, so the third name gives 3. A name no row
// loads gives -1, which no written curve holds, so a comparison against it fails.
float FileValue (const std::string& name)
{
    for (size_t i = 0; i < gFiles.size (); ++i)
        if (gFiles[i] == name)
            return float (i + 1);
    return -1;
}

// Fills gFiles from the preset table and opens an archive with one envelope file per name. Call it
// before FileValue, which searches gFiles. The ASSERT lines leave only this helper, so a test that
// calls it runs on after a failure here.
void OpenPresetArchive (const char* leaveOut = nullptr)
{
    // The set drops names that several keys list, so each file gets one archive entry and one
    // value.
    std::set<std::string> names;
    for (int i = 0; i < kScenePresetKeyCount; ++i) {
        ScenePresetFiles files;
        ListScenePresetFiles (&files, ScenePresetKey (i));
        for (int k = 0; k < files.count; ++k)
            names.insert (files.names[k]);
    }
    // The list must be complete before the entries are written, since FileValue reads it for each
    // curve.
    gFiles.assign (names.begin (), names.end ());
    std::vector<ArchiveEntryData> entries;
    for (const std::string& name : gFiles) {
        // The name left out stays in gFiles, so the values of the other files do not move.
        if (leaveOut != nullptr && name == leaveOut)
            continue;
        // One key at time 0 whose value is the file's number.
        const std::string text = WriteEnvelopeBlock (MakeEnvelopeData ({{0, FileValue (name)}}, 0));
        entries.push_back ({name, std::vector<uint8_t> (text.begin (), text.end ())});
    }
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE (BuildArchive (entries, true, &image, &error)) << error;
    char message[512];
    ASSERT_TRUE (OpenArchiveFromMemory (image.data (), image.size (), "presets", message, sizeof message)) << message;
}

// A slot whose every preset field holds 99, to see which ones a row leaves alone.
QuarnSceneDescription Prefilled ()
{
    // Everything outside the preset fields starts at zero, so the colour chain and the four shadow
    // envelopes are empty before a row is applied.
    QuarnSceneDescription d{};
    d.fogEnvX = d.fogEnvY = d.fogEnvZ = 99;
    d.causticsScale = 99;
    d.textureAnimPeriod = 99;
    d.glowEnabled = 99;
    d.glowReduction = 99;
    d.shadowFloor = d.shadowGradient = d.shadowDepthScale = 99;
    return d;
}

// An expected colour step. One that loads a file is written as {3, env1}: y and z stay 0 and are
// not compared.
struct Step {
    int kind;
    float x, y, z;        // constants, or x = the value of the envelope file
};

// Walks the linked chain and the expected list side by side, choosing per step whether to compare
// constants or loaded curves.
void ExpectChain (const ColorTransformStep* chain, const std::vector<Step>& expected)
{
    size_t i = 0;
    for (const ColorTransformStep* s = chain; s != nullptr; s = s->next, ++i) {
        // Stops before expected[i] would be read past its end when the chain is the longer one.
        ASSERT_LT (i, expected.size ()) << "more steps than expected";
        SCOPED_TRACE (i);
        EXPECT_EQ (s->kind, expected[i].kind);
        if (s->source == kColorFromEnvelope) {
            // All three envelopes of a step come from the same file, so each must hold the same
            // single key value.
            for (const Envelope& e : s->envelopes) {
                ASSERT_EQ (e.keyCount, 1);
                EXPECT_EQ (e.keys[0].value, expected[i].x);
            }
            EXPECT_NE (s->envelopes[0].keys, s->envelopes[1].keys);  // three loads, three key arrays
        } else {
            EXPECT_EQ (s->source, kColorFromConstants);
            EXPECT_FLOAT_EQ (s->x, expected[i].x);
            EXPECT_FLOAT_EQ (s->y, expected[i].y);
            EXPECT_FLOAT_EQ (s->z, expected[i].z);
        }
    }
    // Catches a chain that ends early: the loop alone would pass an empty chain.
    EXPECT_EQ (i, expected.size ());
}

// One expected row. 99 in a numeric column, also the integer ones, means that the field still
// holds what Prefilled put there.
struct Row {
    const char* file;
    float fog[3];         // fogEnvY, fogEnvZ, fogEnvX
    float caustics;
    uint32_t period;
    int glow;
    float glowColor[4];
    int reduction;
    int shadows, style;
    float floor, gradient, depthScale;
    const char* stem;     // nullptr: no shadow envelopes
    std::vector<Step> steps;
};

// Must equal the number Prefilled writes. A row that really set a field to 99 could not be told
// from one that leaves it alone.
constexpr float kLeft = 99;  // the row does not give the field

// Applies seven scene names to prefilled slots and compares every field with numbers spelled out
// here, so a changed table row shows up as a difference.
TEST (ScenePresets, TheRowsAsWritten)
{
    OpenPresetArchive ();
    // These two values are needed inside the rows below, so the archive has to be open and gFiles
    // filled by now.
    const float env1 = FileValue ("Demo/Obwiednia_Contrast_to_Zero_Skarpa.env");
    const float env2 = FileValue ("Demo/Obwiednia_Fade_to_Black_Skarpa.env");
    const Row rows[] = {
        {"Demo/Scena_z_fraktalem.lws", {0, -1.66f, -0.25f}, 0.2f, 775, 1, {1, 1, 1, 1}, 4, 1, 1, 0.2f, kLeft, 0.02f,
         "Demo/Shadow_scena_fraktalem", {{1, 0.02f, 0.07f, 0.07f}, {3, 1.2f, 1.2f, 0}}},
        {"Demo/Scena_z_skarpa_babelki.lws", {0, -3.26f, -0.28f}, 0.25f, 775, 1, {1, 0.8f, 0.7f, 1}, 4, 1, 1, 0.2f, kLeft,
         0.1f, "Demo/Shadow_scena_skarpa",
         {{0, 1.1f, 1.1f, 1.1f}, {1, 0.02f, 0.05f, 0.05f}, {3, 1.1f, 1.1f, 0}, {3, env1}, {1, env2}}},
        {"Demo/Scena_z_wielorybem_skacze.lws", {0, -0.13f, -0.17f}, 0.18f, 775, 1, {0.8f, 0.9f, 0.6f, 1}, 4, 1, 2, 0.4f,
         20, 0.1f, "Demo/Shadow_scena_skacze", {{0, 1.1f, 1.1f, 1.1f}, {1, 0, 0.01f, 0.01f}}},
        {"Demo/Login.lws", {kLeft, kLeft, kLeft}, 0.01f, 295, 2, {0.5f, 1, 0.7f, 1}, 2, 0, 0, kLeft, kLeft, kLeft,
         nullptr, {{1, 0, 0.1f, 0}}},
        {"Demo/FullscreenMime.lws", {kLeft, kLeft, kLeft}, kLeft, 99, 0, {1, 1, 1, 1}, 99, 0, 0, kLeft, kLeft, kLeft,
         nullptr, {}},
        // No key: the fallback. A key written in other letter case is no key.
        {"Demo/Nowhere.lws", {kLeft, kLeft, kLeft}, 0.45f, 775, 1, {1, 1, 1, 1}, 4, 0, 0, kLeft, kLeft, kLeft, nullptr,
         {{3, 1.5f, 1.5f, 0}, {0, 0.8f, 0.8f, 0.8f}}},
        {"demo/scena_z_fraktalem.lws", {kLeft, kLeft, kLeft}, 0.45f, 775, 1, {1, 1, 1, 1}, 4, 0, 0, kLeft, kLeft, kLeft,
         nullptr, {{3, 1.5f, 1.5f, 0}, {0, 0.8f, 0.8f, 0.8f}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE (r.file);
        // A fresh slot for each row, so that nothing set by the row before can pass for a field
        // this row gives.
        QuarnSceneDescription d = Prefilled ();
        d.shadows = 1;  // the defaults switch these off again
        d.shadowStyle = 1;
        // Every row expects 1 as the fourth colour component, so this 0.5 shows that the preset
        // writes it.
        d.glowColor[3] = 0.5f;
        ApplyScenePreset (&d, r.file, MustSucceed ());
        // The fog columns run Y, Z, X, not X, Y, Z: the row with {0, -1.66, -0.25} expects fogEnvX
        // to be -0.25.
        EXPECT_FLOAT_EQ (d.fogEnvY, r.fog[0]);
        EXPECT_FLOAT_EQ (d.fogEnvZ, r.fog[1]);
        EXPECT_FLOAT_EQ (d.fogEnvX, r.fog[2]);
        EXPECT_FLOAT_EQ (d.causticsScale, r.caustics);
        EXPECT_EQ (d.textureAnimPeriod, r.period);
        EXPECT_EQ (d.glowEnabled, r.glow);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ (d.glowColor[i], r.glowColor[i]);
        EXPECT_EQ (d.glowReduction, r.reduction);
        EXPECT_EQ (d.shadows, r.shadows);
        EXPECT_EQ (d.shadowStyle, r.style);
        EXPECT_FLOAT_EQ (d.shadowFloor, r.floor);
        EXPECT_FLOAT_EQ (d.shadowGradient, r.gradient);
        EXPECT_FLOAT_EQ (d.shadowDepthScale, r.depthScale);
        // The order matches the letters of "XYZW" below, which pick the file for each envelope.
        const Envelope* shadow[4] = {&d.shadowX, &d.shadowY, &d.shadowZ, &d.shadowW};
        for (int i = 0; i < 4; ++i) {
            if (r.stem == nullptr) {
                EXPECT_EQ (shadow[i]->keyCount, 0);
                continue;
            }
            ASSERT_EQ (shadow[i]->keyCount, 1);
            // The letter goes between the stem and the extension: i = 2 with the stem
            // "Demo/Shadow_scena_fraktalem" looks up "Demo/Shadow_scena_fraktalemZ.env".
            EXPECT_EQ (shadow[i]->keys[0].value, FileValue (std::string (r.stem) + "XYZW"[i] + ".env"));
        }
        ExpectChain (d.colorTransform, r.steps);
        ReleaseScenePreset (&d);
    }
}

// Equal curve values mean that the same file was loaded, because each file has its own value.
TEST (ScenePresets, TwoKeysShareOneRow)
{
    OpenPresetArchive ();
    QuarnSceneDescription a{}, b{};
    ApplyScenePreset (&a, "Demo/Scena_cmentarz_rzezba.lws", MustSucceed ());
    ApplyScenePreset (&b, "Demo/Scena_cmentarz_babka_odplywa.lws", MustSucceed ());
    EXPECT_EQ (a.shadows, 1);
    EXPECT_EQ (a.shadowX.keys[0].value, b.shadowX.keys[0].value);
    EXPECT_EQ (a.causticsScale, b.causticsScale);
    EXPECT_EQ (a.fogEnvZ, b.fogEnvZ);
    ReleaseScenePreset (&a);
    ReleaseScenePreset (&b);
}

// Every row loads: four envelope files for shadows, three loads per envelope step; and the table
// keeps to its patterns.
TEST (ScenePresets, EveryRow)
{
    OpenPresetArchive ();
    LoadingStepCounter steps;  // every file opened is a loading step
    int shadowRows = 0, envelopeRows = 0;
    for (int i = 0; i < kScenePresetKeyCount; ++i) {
        const std::string key = ScenePresetKey (i);
        SCOPED_TRACE (key);
        // With start position 0, rfind can match only at the beginning, so this is a prefix test.
        EXPECT_EQ (key.rfind ("Demo/", 0), 0u);
        QuarnSceneDescription d{};
        // The counter runs on over all rows, so each row is measured by the difference.
        const int before = steps.done;
        ApplyScenePreset (&d, key.c_str (), MustSucceed ());
        int envelopeSteps = 0;
        for (const ColorTransformStep* s = d.colorTransform; s != nullptr; s = s->next) {
            EXPECT_LE (s->kind, kColorScale);
            // The comparison adds 1 for a step that loads files and 0 for one with constants.
            envelopeSteps += s->source == kColorFromEnvelope;
        }
        // For "Demo/Scena_z_skarpa_babelki.lws", with shadows and two envelope steps, this is 4 *
        // 1 + 3 * 2 = 10 files.
        EXPECT_EQ (steps.done - before, 4 * d.shadows + 3 * envelopeSteps);
        shadowRows += d.shadows;
        envelopeRows += envelopeSteps > 0;
        ReleaseScenePreset (&d);  // what follows reads only the row's numbers
        // Takes back what this key added a few lines above, because the totals at the end count
        // rows, not keys.
        if (key == "Demo/Scena_cmentarz_babka_odplywa.lws") {  // the shared row, counted once
            shadowRows -= d.shadows;
            envelopeRows -= envelopeSteps > 0;
        }
        if (d.shadows) {
            EXPECT_EQ (d.shadowStyle, key == "Demo/Scena_z_wielorybem_skacze.lws" ? 2 : 1);
        }
        // This row leaves the caustics, the period and the glow reduction unset, so they are still
        // zero here and the checks below would fail.
        if (key == "Demo/FullscreenMime.lws")
            continue;
        EXPECT_TRUE (d.glowReduction == 2 || d.glowReduction == 4);
        // Comparing two conditions checks both directions: glow is off for this one scene and on
        // for the others that get here.
        EXPECT_EQ (d.glowEnabled == 0, key == "Demo/Logo1.lws");
        EXPECT_GT (d.causticsScale, 0.0f);
        const uint32_t period = key == "Demo/Scena_perceptron1.lws"                       ? 516
                                : key == "Demo/Logo1.lws" || key == "Demo/Napisy.lws" ? 1033
                                : key == "Demo/Login.lws"                             ? 295
                                                                                      : 775;
        EXPECT_EQ (d.textureAnimPeriod, period);
    }
    EXPECT_EQ (shadowRows, 17);
    EXPECT_EQ (envelopeRows, 13);
    // One index past the last key gives null, not a read beyond the table.
    EXPECT_EQ (ScenePresetKey (kScenePresetKeyCount), nullptr);
}

TEST (ScenePresets, AMissingEnvelopeFileIsNamedAndWhatWasLoadedIsGivenBack)
{
    // A row with both shadow envelopes and colour steps: each of its files in turn is missing.
    const char* scene = "Demo/Scena_z_skarpa_babelki.lws";
    ScenePresetFiles files;
    ListScenePresetFiles (&files, scene);
    // Four files are the shadow envelopes, so more than four means that colour step files are left
    // out in turn as well.
    ASSERT_GT (files.count, 4);
    for (int k = 0; k < files.count; ++k) {
        const std::string missing = files.names[k];
        // The archive is built again for each round, lacking only the file of this round.
        OpenPresetArchive (missing.c_str ());
        QuarnSceneDescription d {};
        QuarnError error {};
        EXPECT_FALSE (ApplyScenePreset (&d, scene, &error)) << missing;
        EXPECT_EQ (std::string (error.message), missing + ": the archive holds no such file");
        EXPECT_EQ (error.exitCode, 1) << missing;
        // Whichever file is missing, curves loaded before it must be freed and their pointers
        // cleared. That is why no ReleaseScenePreset follows.
        for (const Envelope* e : {&d.shadowX, &d.shadowY, &d.shadowZ, &d.shadowW})
            EXPECT_EQ (e->keys, nullptr) << missing;
        EXPECT_EQ (d.colorTransform, nullptr) << missing;
    }
}

TEST (ColorSteps, AppendCopiesWhatTheSourceSays)
{
    ColorTransformStep* chain = nullptr;
    const float constants[3] = {1, 2, 3};
    Envelope envelopes[3] = {};
    // Only the first envelope gets keys, which is enough to see whether the pointer was copied.
    AllocateEnvelopeKeys (&envelopes[0], 2);
    ColorTransformStep* first = AppendColorStep (&chain, kColorHue, kColorFromConstants, constants, nullptr);
    AppendColorStep (&chain, kColorOffset, kColorFromEnvelope, nullptr, envelopes);
    // 7 is neither constants nor envelopes: both are offered, and the step must take neither.
    AppendColorStep (&chain, kColorScale, 7, constants, envelopes);
    ASSERT_EQ (chain, first);
    EXPECT_EQ (first->z, 3.0f);
    EXPECT_EQ (first->envelopes[0].keys, nullptr);
    const ColorTransformStep* second = first->next;
    // The same pointer, not a copy of the keys: from here on the chain owns them, and envelopes[0]
    // must not be freed as well.
    EXPECT_EQ (second->envelopes[0].keys, envelopes[0].keys);
    EXPECT_EQ (second->x, 0.0f);
    const ColorTransformStep* third = second->next;
    EXPECT_EQ (third->kind, kColorScale);
    EXPECT_EQ (third->x, 0.0f);
    EXPECT_EQ (third->envelopes[0].keys, nullptr);
    EXPECT_EQ (third->next, nullptr);
    // The chain gives back its steps and the keys the second step took from envelopes[0].
    QuarnSceneDescription owner {};
    owner.colorTransform = chain;
    ReleaseScenePreset (&owner);
}

}  // namespace
