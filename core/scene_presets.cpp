// The per-scene preset table, and writing a look (a row, or a block of the looks file) into a
// scene slot's description.
#include "core/scene_presets.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>

#include "base/report.h"
#include "base/status.h"
#include "core/scene_looks.h"

namespace {

// [SECTION] The shape of a row

constexpr float kKeep = std::numeric_limits<float>::quiet_NaN ();  // the row leaves this field alone
// PresetStep takes this as its default source, so the array entries a row does not list carry it
// without being written out. RowAsLook stops at the first one, which makes it the terminator of
// the list and not just a filler.
constexpr uint8_t kNoStep = 0xff;                                   // marks the unused step entries

// One colour step of a row, as a constant the compiler can build. The helpers below fill it by
// position, so the order of the members is part of their contract: swapping two members of like
// type would still compile and put the values in the wrong place.
struct PresetStep {
    uint8_t kind = 0;
    // The default marks an entry as unused; an entry counts as a step once a helper sets
    // kColorFromConstants or kColorFromEnvelope.
    uint8_t source = kNoStep;
    // How many of the three count depends on the kind: Hue puts its degrees in x and leaves the
    // other two at 0. They stay 0 for a step that reads an envelope.
    float x = 0, y = 0, z = 0;            // constants
    // Null for a step made of constants, which is why RowAsLook tests it before copying the name.
    const char* envelopeFile = nullptr;   // source 1
};

// The shadow part of a row. The numbers default to kKeep, so a row with shadows can still leave
// one of them as the scene description has it; nearly all rows do that with the gradient.
struct PresetShadow {
    // Any other value switches shadows on in ApplySceneLook and is copied to shadowStyle as it is.
    uint8_t style = 0;                    // 0 = the row has no shadows
    float floor = kKeep;
    float gradient = kKeep;
    float depthScale = kKeep;
    // The suffix is joined without a separator: "Demo/Shadow_scena_skarpa" gives
    // "Demo/Shadow_scena_skarpaX.env". It must be set when style is not 0, since the four files
    // are then loaded and a missing one fails the scene.
    const char* stem = nullptr;           // the four envelope files are stem + "X.env" … "W.env"
};

// One row of the table. Rows use designated initialisers, which must follow the order of
// declaration here, and a field left out takes its default. "Demo/FullscreenMime.lws" names only
// glow = 0: fog, caustics, period and reduction stay as they were, but the glow colour still
// becomes white and shadows go off, because those have no keep value.
struct ScenePreset {
    const char* key;
    // Null for a row with one name. When set, it takes a number of its own in ScenePresetKey and
    // counts in KeyCount.
    const char* sharedKey = nullptr;      // a second file name with this row
    // The order is y, z, x, unlike SceneLook, which has x first. {0, -1.66f, -0.25f} means y 0, z
    // -1.66 and x -0.25; the 0 is a real value and is written, since only NaN means keep.
    float fog[3] = {kKeep, kKeep, kKeep}; // fogEnvY, fogEnvZ, fogEnvX
    float caustics = kKeep;
    // Signed so that -1 can stand for keep. A 0 is not keep: it would be written.
    int32_t period = -1;                  // textureAnimPeriod in ms; -1 = keep
    // There is no keep value: the number goes into glowEnabled whatever it is, so a row that
    // leaves it out sets 1. It is a number and not a flag, as "Demo/Login.lws" uses 2.
    uint8_t glow = 1;
    float glowColor[4] = {1, 1, 1, 1};
    // As 0 means keep, a row has no way to set a reduction of 0.
    uint8_t reduction = 0;                // 0 = keep
    PresetShadow shadow = {};
    // The order in the row is the order in the finished chain, and the same kind may come twice,
    // once from constants and once from an envelope. Entries must be listed without a gap, since
    // reading ends at the first unused one. More than kMaxPresetSteps entries do not compile; the
    // longest rows have five.
    PresetStep steps[kMaxPresetSteps] = {};
};

// These helpers keep the rows short and are constexpr so that the whole table can be a
// compile-time constant, which the count check after it depends on.
constexpr PresetStep Contrast (float x, float y, float z) { return {kColorContrast, kColorFromConstants, x, y, z}; }
constexpr PresetStep Offset (float x, float y, float z) { return {kColorOffset, kColorFromConstants, x, y, z}; }
// Hue (10) gives x = 10, y = 0, z = 0: one angle, with the two spare constants held at 0.
constexpr PresetStep Hue (float degrees) { return {kColorHue, kColorFromConstants, degrees, 0, 0}; }
constexpr PresetStep Saturation (float x, float y, float z) { return {kColorSaturation, kColorFromConstants, x, y, z}; }
constexpr PresetStep Scale (float x, float y, float z) { return {kColorScale, kColorFromConstants, x, y, z}; }
// Takes the kind as an argument because any kind can be driven by a curve: From (kColorOffset, …)
// is an Offset whose values come from the file. The constants are filled with 0 just to reach
// envelopeFile by position.
constexpr PresetStep From (uint8_t kind, const char* file) { return {kind, kColorFromEnvelope, 0, 0, 0, file}; }

// All five values must be given, so a row passes kKeep for one it does not want to set, as in
// Shadow (1, 0.2f, kKeep, 0.02f, …).
constexpr PresetShadow Shadow (uint8_t style, float floor, float gradient, float depthScale, const char* stem)
{
    return {style, floor, gradient, depthScale, stem};
}

// [SECTION] The table, in key order

// The rows are tuning data: fog (y, z, x), caustics scale, texture period, glow on, glow colour,
// glow reduction, shadows (style, floor, gradient, depth scale, envelope stem), colour steps.
constexpr ScenePreset kPresets[] = {
    {.key = "Demo/Scena_z_fraktalem.lws", .fog = {0, -1.66f, -0.25f}, .caustics = 0.2f, .period = 775, .reduction = 4,
     .shadow = Shadow (1, 0.2f, kKeep, 0.02f, "Demo/Shadow_scena_fraktalem"),
     .steps = {Offset (0.02f, 0.07f, 0.07f), Saturation (1.2f, 1.2f, 0)}},
    {.key = "Demo/Scena_z_fraktalami.lws", .fog = {0, -1.5f, -0.25f}, .caustics = 0.2f, .period = 775, .reduction = 4,
     .shadow = Shadow (1, 0.25f, kKeep, 0.02f, "Demo/Shadow_scena_fraktalami"),
     .steps = {Contrast (1.05f, 1.05f, 1.05f), Offset (0.02f, 0.07f, 0.07f), Saturation (1.2f, 1.2f, 0)}},
    {.key = "Demo/Scena_z_fraktalami_doplywa.lws", .fog = {0, -1.5f, -0.22f}, .caustics = 0.22f, .period = 775,
     .reduction = 4, .shadow = Shadow (1, 0.25f, kKeep, 0.03f, "Demo/Shadow_scena_doplywa"),
     .steps = {Contrast (1.05f, 1.05f, 1.05f), Offset (0.02f, 0.06f, 0.07f), Saturation (1.2f, 1.2f, 0)}},
    {.key = "Demo/Scena_z_fraktalami_dwa.lws", .fog = {0, -1.4f, -0.22f}, .caustics = 0.2f, .period = 775,
     .reduction = 4,
     .steps = {Contrast (1.05f, 1.05f, 1.05f), Offset (0.02f, 0.07f, 0.07f), Saturation (1.2f, 1.2f, 0),
               From (kColorOffset, "Demo/Obwiednia_Fade_to_Black_Fraktale.env")}},
    {.key = "Demo/Scena_z_skarpa_babelki.lws", .fog = {0, -3.26f, -0.28f}, .caustics = 0.25f, .period = 775,
     .glowColor = {1, 0.8f, 0.7f, 1}, .reduction = 4, .shadow = Shadow (1, 0.2f, kKeep, 0.1f, "Demo/Shadow_scena_skarpa"),
     .steps = {Contrast (1.1f, 1.1f, 1.1f), Offset (0.02f, 0.05f, 0.05f), Saturation (1.1f, 1.1f, 0),
               From (kColorSaturation, "Demo/Obwiednia_Contrast_to_Zero_Skarpa.env"),
               From (kColorOffset, "Demo/Obwiednia_Fade_to_Black_Skarpa.env")}},
    {.key = "Demo/Scena_z_blobami.lws", .fog = {0, -2.1f, -0.26f}, .caustics = 0.3f, .period = 775,
     .glowColor = {0.9f, 0.9f, 1, 1}, .reduction = 4, .shadow = Shadow (1, 0.3f, kKeep, 0.05f, "Demo/Shadow_scena_bloby"),
     .steps = {Contrast (1.1f, 1.1f, 1.1f), Offset (0, 0.03f, 0.05f), Saturation (1.15f, 1.15f, 0)}},
    {.key = "Demo/Scena_boidy_przejscie.lws", .fog = {0, -2.4f, -0.3f}, .caustics = 0.35f, .period = 775,
     .reduction = 4, .steps = {Contrast (1.1f, 1.1f, 1.1f), Offset (0.01f, 0.05f, 0.06f), Saturation (1.2f, 1.2f, 0)}},
    {.key = "Demo/Scena_z_boidami.lws", .fog = {0, -2.4f, -0.3f}, .caustics = 0.35f, .period = 775, .reduction = 4,
     .steps = {Contrast (1.1f, 1.1f, 1.1f), Offset (0.01f, 0.05f, 0.06f), Saturation (1.2f, 1.2f, 0)}},
    {.key = "Demo/Scena_z_lawica.lws", .fog = {0, -2.8f, -0.3f}, .caustics = 0.4f, .period = 775, .reduction = 4,
     .steps = {Contrast (1.1f, 1.1f, 1.1f), Offset (0.01f, 0.06f, 0.07f), Saturation (1.2f, 1.2f, 0),
               From (kColorContrast, "Demo/Obwiednia_Contrast_Lawica.env")}},
    {.key = "Demo/Scena_babka_wstaje.lws", .fog = {0, -1.2f, -0.2f}, .caustics = 0.18f, .period = 775,
     .glowColor = {1, 0.9f, 0.8f, 1}, .reduction = 4,
     .shadow = Shadow (1, 0.3f, kKeep, 0.05f, "Demo/Shadow_scena_babka_wstaje"),
     .steps = {Contrast (1.1f, 1.1f, 1.1f), Offset (0.03f, 0.03f, 0.02f), Saturation (0.9f, 0.9f, 0)}},
    {.key = "Demo/Scenka_z_lozkiem.lws", .fog = {0, -1.1f, -0.2f}, .caustics = 0.15f, .period = 775,
     .glowColor = {1, 0.9f, 0.8f, 1}, .reduction = 2,
     .steps = {From (kColorOffset, "Demo/Obwiednia_Fade_in_Lozko.env"), Contrast (1.1f, 1.1f, 1.1f),
               Offset (0.03f, 0.03f, 0.02f), Saturation (0.9f, 0.9f, 0)}},
    {.key = "Demo/Scena_babka_wstaje2.lws", .fog = {0, -1.2f, -0.2f}, .caustics = 0.18f, .period = 775,
     .glowColor = {1, 0.9f, 0.8f, 1}, .reduction = 4,
     .steps = {Contrast (1.1f, 1.1f, 1.1f), Offset (0.03f, 0.03f, 0.02f), Saturation (0.9f, 0.9f, 0)}},
    {.key = "Demo/Zblizenie_ryba.lws", .fog = {0, -0.8f, -0.18f}, .caustics = 0.3f, .period = 775, .reduction = 2,
     .steps = {Contrast (1.15f, 1.15f, 1.15f), Offset (0, 0.04f, 0.05f), Saturation (1.3f, 1.3f, 0)}},
    {.key = "Demo/Scena_z_wielorybem.lws", .fog = {0, -2.6f, -0.27f}, .caustics = 0.3f, .period = 775,
     .glowColor = {0.8f, 0.9f, 1, 1}, .reduction = 4,
     .shadow = Shadow (1, 0.25f, kKeep, 0.02f, "Demo/Shadow_scena_wieloryb"),
     .steps = {Contrast (1.1f, 1.1f, 1.1f), Offset (0, 0.04f, 0.06f), Saturation (1.1f, 1.1f, 0)}},
    {.key = "Demo/Scena_z_wielorybem_odplywa.lws", .fog = {0, -2.6f, -0.27f}, .caustics = 0.3f, .period = 775,
     .glowColor = {0.8f, 0.9f, 1, 1}, .reduction = 4,
     .steps = {Contrast (1.1f, 1.1f, 1.1f), Offset (0, 0.04f, 0.06f), Saturation (1.1f, 1.1f, 0),
               From (kColorOffset, "Demo/Obwiednia_Fade_to_Black_Wieloryb.env")}},
    {.key = "Demo/Scena_cmentarz.lws", .fog = {0, -1.9f, -0.24f}, .caustics = 0.12f, .period = 775,
     .glowColor = {0.7f, 0.8f, 0.9f, 1}, .reduction = 4,
     .shadow = Shadow (1, 0.35f, kKeep, 0.04f, "Demo/Shadow_scena_cmentarz"),
     .steps = {Contrast (1.2f, 1.2f, 1.2f), Offset (-0.02f, 0, 0.02f), Saturation (0.7f, 0.7f, 0)}},
    {.key = "Demo/Wstep.lws", .fog = {0, -2, -0.25f}, .caustics = 0.2f, .period = 775, .reduction = 4,
     .steps = {From (kColorOffset, "Demo/Obwiednia_Fade_in_Wstep.env"), Contrast (1.1f, 1.1f, 1.1f),
               Offset (0.01f, 0.04f, 0.05f), Saturation (1.1f, 1.1f, 0)}},
    {.key = "Demo/Scena_cmentarz_wstep.lws", .fog = {0, -1.9f, -0.24f}, .caustics = 0.12f, .period = 775,
     .glowColor = {0.7f, 0.8f, 0.9f, 1}, .reduction = 4,
     .steps = {Contrast (1.2f, 1.2f, 1.2f), Offset (-0.02f, 0, 0.02f), Saturation (0.7f, 0.7f, 0)}},
    {.key = "Demo/Scena_cmentarz_rzezba.lws", .sharedKey = "Demo/Scena_cmentarz_babka_odplywa.lws",
     .fog = {0, -1.7f, -0.24f}, .caustics = 0.12f, .period = 775, .glowColor = {0.7f, 0.8f, 0.9f, 1}, .reduction = 4,
     .shadow = Shadow (1, 0.35f, kKeep, 0.05f, "Demo/Shadow_scena_rzezba"),
     .steps = {Contrast (1.2f, 1.2f, 1.2f), Offset (-0.02f, 0, 0.02f), Saturation (0.7f, 0.7f, 0)}},
    {.key = "Demo/Scena_cmentarz_koniec.lws", .fog = {0, -1.9f, -0.24f}, .caustics = 0.12f, .period = 775,
     .glowColor = {0.7f, 0.8f, 0.9f, 1}, .reduction = 4,
     .steps = {Contrast (1.2f, 1.2f, 1.2f), Offset (-0.02f, 0, 0.02f), Saturation (0.6f, 0.6f, 0)}},
    {.key = "Demo/Scena_cmentarz_koniec2.lws", .fog = {0, -1.9f, -0.24f}, .caustics = 0.12f, .period = 775,
     .glowColor = {0.7f, 0.8f, 0.9f, 1}, .reduction = 4,
     .steps = {Contrast (1.2f, 1.2f, 1.2f), Offset (-0.02f, 0, 0.02f), Saturation (0.6f, 0.6f, 0),
               From (kColorSaturation, "Demo/Obwiednia_Saturation_to_Zero_Cmentarz.env"),
               From (kColorOffset, "Demo/Obwiednia_Fade_to_Black_Cmentarz.env")}},
    {.key = "Demo/Scena_z_duzo_boidow.lws", .fog = {0, -2.9f, -0.3f}, .caustics = 0.4f, .period = 775, .reduction = 4,
     .steps = {Contrast (1.1f, 1.1f, 1.1f), Offset (0.01f, 0.05f, 0.06f), Saturation (1.2f, 1.2f, 0)}},
    {.key = "Demo/Scena_z_nurkiem.lws", .fog = {0, -2.2f, -0.26f}, .caustics = 0.28f, .period = 775, .reduction = 4,
     .shadow = Shadow (1, 0.3f, kKeep, 0.03f, "Demo/Shadow_scena_nurek"),
     .steps = {Contrast (1.1f, 1.1f, 1.1f), Offset (0, 0.05f, 0.06f), Saturation (1.1f, 1.1f, 0)}},
    {.key = "Demo/Scena_z_nurkiem3.lws", .fog = {0, -2.2f, -0.26f}, .caustics = 0.28f, .period = 775, .reduction = 4,
     .steps = {Contrast (1.1f, 1.1f, 1.1f), Offset (0, 0.05f, 0.06f), Saturation (1.1f, 1.1f, 0)}},
    {.key = "Demo/Scena_z_nurkiem2.lws", .fog = {0, -2.2f, -0.26f}, .caustics = 0.28f, .period = 775, .reduction = 4,
     .steps = {Contrast (1.1f, 1.1f, 1.1f), Offset (0, 0.05f, 0.06f), Saturation (1.1f, 1.1f, 0)}},
    {.key = "Demo/Scena_ze_statkiem.lws", .fog = {0, -3, -0.3f}, .caustics = 0.35f, .period = 775,
     .glowColor = {0.9f, 1, 0.9f, 1}, .reduction = 4,
     .shadow = Shadow (1, 0.3f, kKeep, 0.02f, "Demo/Shadow_scena_statek"),
     .steps = {Contrast (1.1f, 1.1f, 1.1f), Offset (0, 0.03f, 0.04f), Saturation (1, 1, 0)}},
    {.key = "Demo/Scena_ze_statkiem2.lws", .fog = {0, -3, -0.3f}, .caustics = 0.35f, .period = 775,
     .glowColor = {0.9f, 1, 0.9f, 1}, .reduction = 4,
     .steps = {Contrast (1.1f, 1.1f, 1.1f), Offset (0, 0.03f, 0.04f), Saturation (1, 1, 0)}},
    {.key = "Demo/Scena_zaglada.lws", .fog = {0, -2.5f, -0.28f}, .caustics = 0.25f, .period = 775,
     .glowColor = {1, 0.85f, 0.7f, 1}, .reduction = 4,
     .shadow = Shadow (1, 0.25f, kKeep, 0.02f, "Demo/Shadow_scena_zaglada"),
     .steps = {Contrast (1.15f, 1.15f, 1.15f), Offset (0.04f, 0.02f, 0), Saturation (1.1f, 1.1f, 0)}},
    {.key = "Demo/Scena_zaglada_zblizenie.lws", .fog = {0, -1.2f, -0.2f}, .caustics = 0.25f, .period = 775,
     .glowColor = {1, 0.85f, 0.7f, 1}, .reduction = 2,
     .steps = {Contrast (1.15f, 1.15f, 1.15f), Offset (0.04f, 0.02f, 0), Saturation (1.1f, 1.1f, 0)}},
    {.key = "Demo/Scena_zaglada_spada.lws", .fog = {0, -2.5f, -0.28f}, .caustics = 0.25f, .period = 775,
     .glowColor = {1, 0.85f, 0.7f, 1}, .reduction = 4,
     .steps = {Contrast (1.15f, 1.15f, 1.15f), Offset (0.04f, 0.02f, 0), Saturation (1.1f, 1.1f, 0),
               From (kColorOffset, "Demo/Obwiednia_Fade_to_Black_Zaglada.env")}},
    {.key = "Demo/Kask.lws", .fog = {0, -0.6f, -0.15f}, .caustics = 0.15f, .period = 775, .reduction = 2,
     .steps = {Contrast (1.1f, 1.1f, 1.1f), Offset (0.02f, 0.02f, 0.02f), Saturation (1.1f, 1.1f, 0),
               From (kColorScale, "Demo/Obwiednia_Balans_Kask.env")}},
    {.key = "Demo/Scena_z_wielorybem_skacze.lws", .fog = {0, -0.13f, -0.17f}, .caustics = 0.18f, .period = 775,
     .glowColor = {0.8f, 0.9f, 0.6f, 1}, .reduction = 4,
     .shadow = Shadow (2, 0.4f, 20, 0.1f, "Demo/Shadow_scena_skacze"),
     .steps = {Contrast (1.1f, 1.1f, 1.1f), Offset (0, 0.01f, 0.01f)}},
    {.key = "Demo/Scena_z_wielorybem_babka.lws", .fog = {0, -0.2f, -0.17f}, .caustics = 0.18f, .period = 775,
     .glowColor = {0.8f, 0.9f, 0.6f, 1}, .reduction = 4,
     .steps = {Contrast (1.1f, 1.1f, 1.1f), Offset (0, 0.01f, 0.01f)}},
    {.key = "Demo/Scena_z_dziadem.lws", .fog = {0, -1.3f, -0.22f}, .caustics = 0.2f, .period = 775,
     .glowColor = {1, 0.95f, 0.85f, 1}, .reduction = 4,
     .shadow = Shadow (1, 0.3f, kKeep, 0.04f, "Demo/Shadow_scena_dziad"),
     .steps = {Contrast (1.1f, 1.1f, 1.1f), Offset (0.02f, 0.02f, 0.01f), Saturation (0.95f, 0.95f, 0)}},
    {.key = "Demo/Scena_z_dziadem_dno.lws", .fog = {0, -2, -0.25f}, .caustics = 0.3f, .period = 775, .reduction = 4,
     .shadow = Shadow (1, 0.3f, kKeep, 0.03f, "Demo/Shadow_scena_dno"),
     .steps = {Contrast (1.1f, 1.1f, 1.1f), Offset (0, 0.04f, 0.05f), Saturation (1.1f, 1.1f, 0)}},
    {.key = "Demo/Scena_z_dziadem_skrzydlo.lws", .fog = {0, -1.6f, -0.22f}, .caustics = 0.25f, .period = 775,
     .reduction = 4, .steps = {Contrast (1.1f, 1.1f, 1.1f), Offset (0, 0.04f, 0.05f), Saturation (1.1f, 1.1f, 0)}},
    {.key = "Demo/Scena_z_osmiornica.lws", .fog = {0, -2.3f, -0.27f}, .caustics = 0.3f, .period = 775,
     .glowColor = {1, 0.8f, 0.9f, 1}, .reduction = 4,
     .shadow = Shadow (1, 0.25f, kKeep, 0.03f, "Demo/Shadow_scena_osmiornica"),
     .steps = {Contrast (1.1f, 1.1f, 1.1f), Offset (0.02f, 0.03f, 0.05f), Saturation (1.25f, 1.25f, 0)}},
    {.key = "Demo/Scena_babka_lezy.lws", .fog = {0, -1.2f, -0.2f}, .caustics = 0.18f, .period = 775,
     .glowColor = {1, 0.9f, 0.8f, 1}, .reduction = 4,
     .shadow = Shadow (1, 0.3f, kKeep, 0.05f, "Demo/Shadow_scena_babka_lezy"),
     .steps = {Contrast (1.1f, 1.1f, 1.1f), Offset (0.03f, 0.03f, 0.02f), Saturation (0.9f, 0.9f, 0)}},
    {.key = "Demo/Scena_z_dziadem_samolot.lws", .fog = {0, -1.6f, -0.22f}, .caustics = 0.25f, .period = 775,
     .reduction = 4, .steps = {Contrast (1.1f, 1.1f, 1.1f), Offset (0, 0.04f, 0.05f), Saturation (1.1f, 1.1f, 0)}},
    {.key = "Demo/Scena_z_dziadem_twarz_reka.lws", .fog = {0, -0.9f, -0.18f}, .caustics = 0.2f, .period = 775,
     .glowColor = {1, 0.95f, 0.85f, 1}, .reduction = 4,
     .steps = {Contrast (1.1f, 1.1f, 1.1f), Offset (0.02f, 0.02f, 0.01f), Saturation (0.95f, 0.95f, 0)}},
    {.key = "Demo/Scena_z_dziadem_twarz_reka_zblizenie.lws", .fog = {0, -0.5f, -0.15f}, .caustics = 0.2f,
     .period = 775, .glowColor = {1, 0.95f, 0.85f, 1}, .reduction = 2,
     .steps = {Contrast (1.1f, 1.1f, 1.1f), Offset (0.02f, 0.02f, 0.01f), Saturation (0.95f, 0.95f, 0)}},
    {.key = "Demo/Scena_z_oczami.lws", .fog = {0, -0.7f, -0.16f}, .caustics = 0.2f, .period = 775, .reduction = 2,
     .steps = {Contrast (1.15f, 1.15f, 1.15f), Offset (0.01f, 0.02f, 0.03f), Saturation (1.1f, 1.1f, 0)}},
    {.key = "Demo/Scena_z_oczami_siada.lws", .fog = {0, -0.9f, -0.18f}, .caustics = 0.2f, .period = 775,
     .reduction = 4,
     .steps = {Contrast (1.15f, 1.15f, 1.15f), Offset (0.01f, 0.02f, 0.03f), Saturation (1.1f, 1.1f, 0)}},
    {.key = "Demo/Scena_z_wkladaniem_oczu.lws", .fog = {0, -0.5f, -0.15f}, .caustics = 0.2f, .period = 775,
     .reduction = 2,
     .steps = {Contrast (1.15f, 1.15f, 1.15f), Offset (0.01f, 0.02f, 0.03f), Saturation (1.1f, 1.1f, 0)}},
    {.key = "Demo/Scena_z_dziadem_twarz.lws", .fog = {0, -0.9f, -0.18f}, .caustics = 0.2f, .period = 775,
     .glowColor = {1, 0.95f, 0.85f, 1}, .reduction = 4,
     .steps = {Contrast (1.1f, 1.1f, 1.1f), Offset (0.02f, 0.02f, 0.01f), Saturation (0.95f, 0.95f, 0),
               From (kColorContrast, "Demo/Obwiednia_Contrast_Dziad.env")}},
    {.key = "Demo/Scena_Napisy.lws", .fog = {0, -1, -0.2f}, .caustics = 0.1f, .period = 775, .reduction = 2,
     .steps = {From (kColorOffset, "Demo/Obwiednia_Fade_in_Napisy.env"), Contrast (1.05f, 1.05f, 1.05f),
               From (kColorOffset, "Demo/Obwiednia_Fade_to_Black_Napisy.env")}},
    {.key = "Demo/Scena1.lws", .fog = {0, -1.5f, -0.25f}, .caustics = 0.3f, .period = 775, .reduction = 4,
     .steps = {Contrast (1.1f, 1.1f, 1.1f), Offset (0.01f, 0.03f, 0.04f), Saturation (1.1f, 1.1f, 0)}},
    {.key = "Demo/Scena2.lws", .fog = {0, -1.5f, -0.25f}, .caustics = 0.3f, .period = 775, .reduction = 4,
     .steps = {Contrast (1.1f, 1.1f, 1.1f), Offset (0.01f, 0.03f, 0.04f), Saturation (1.1f, 1.1f, 0)}},
    {.key = "Demo/Scena_tunel.lws", .fog = {0, -3.3f, -0.3f}, .caustics = 0.25f, .period = 775,
     .glowColor = {0.7f, 0.9f, 1, 1}, .reduction = 4,
     .steps = {From (kColorOffset, "Demo/Obwiednia_Fade_in_Tunel.env"), Contrast (1.2f, 1.2f, 1.2f),
               Offset (0, 0.02f, 0.04f), Saturation (1.2f, 1.2f, 0)}},
    {.key = "Demo/Scena_perceptron.lws", .fog = {0, -1.8f, -0.22f}, .caustics = 0.15f, .period = 775,
     .glowColor = {0.8f, 1, 0.8f, 1}, .reduction = 4,
     .steps = {Contrast (1.2f, 1.2f, 1.2f), Offset (0, 0.03f, 0.01f), Saturation (1.3f, 1.3f, 0)}},
    {.key = "Demo/Scena_perceptron1a.lws", .fog = {0, -1.8f, -0.22f}, .caustics = 0.15f, .period = 775,
     .glowColor = {0.8f, 1, 0.8f, 1}, .reduction = 4,
     .steps = {Contrast (1.2f, 1.2f, 1.2f), Offset (0, 0.03f, 0.01f), Saturation (1.3f, 1.3f, 0)}},
    {.key = "Demo/Scena_perceptron2.lws", .fog = {0, -1.8f, -0.22f}, .caustics = 0.15f, .period = 775,
     .glowColor = {0.8f, 1, 0.8f, 1}, .reduction = 4,
     .steps = {Contrast (1.2f, 1.2f, 1.2f), Offset (0, 0.03f, 0.01f), Saturation (1.3f, 1.3f, 0), Hue (10)}},
    {.key = "Demo/Scena_perceptron3.lws", .fog = {0, -1.8f, -0.22f}, .caustics = 0.15f, .period = 775,
     .glowColor = {0.8f, 1, 0.8f, 1}, .reduction = 4,
     .steps = {Contrast (1.2f, 1.2f, 1.2f), Offset (0, 0.03f, 0.01f), Saturation (1.3f, 1.3f, 0), Hue (20)}},
    {.key = "Demo/Mozgowie.lws", .fog = {0, -1.4f, -0.2f}, .caustics = 0.2f, .period = 775,
     .glowColor = {1, 0.7f, 0.8f, 1}, .reduction = 4,
     .steps = {Contrast (1.15f, 1.15f, 1.15f), Offset (0.04f, 0, 0.02f), Saturation (1.2f, 1.2f, 0)}},
    {.key = "Demo/Mozgowie2.lws", .fog = {0, -1.4f, -0.2f}, .caustics = 0.2f, .period = 775,
     .glowColor = {1, 0.7f, 0.8f, 1}, .reduction = 4,
     .steps = {Contrast (1.15f, 1.15f, 1.15f), Offset (0.04f, 0, 0.02f), Saturation (1.2f, 1.2f, 0),
               From (kColorOffset, "Demo/Obwiednia_Fade_to_Black_Mozgowie.env")}},
    {.key = "Demo/SoftBody.lws", .fog = {0, -1.2f, -0.2f}, .caustics = 0.25f, .period = 775, .reduction = 4,
     .steps = {Contrast (1.1f, 1.1f, 1.1f), Offset (0.02f, 0.03f, 0.04f), Saturation (1.1f, 1.1f, 0)}},
    {.key = "Demo/SoftSkrzynia.lws", .fog = {0, -1.2f, -0.2f}, .caustics = 0.25f, .period = 775, .reduction = 4,
     .steps = {Contrast (1.1f, 1.1f, 1.1f), Offset (0.02f, 0.03f, 0.04f), Saturation (1.1f, 1.1f, 0)}},
    {.key = "Demo/Drzewo.lws", .fog = {0, -1.7f, -0.23f}, .caustics = 0.3f, .period = 775,
     .glowColor = {0.9f, 1, 0.8f, 1}, .reduction = 4,
     .steps = {Contrast (1.1f, 1.1f, 1.1f), Offset (0.01f, 0.04f, 0.02f), Saturation (1.2f, 1.2f, 0)}},
    {.key = "Demo/BoidsSyf.lws", .fog = {0, -2.7f, -0.3f}, .caustics = 0.4f, .period = 775, .reduction = 4,
     .steps = {Contrast (1.1f, 1.1f, 1.1f), Offset (0.02f, 0.04f, 0.02f), Saturation (1.1f, 1.1f, 0)}},
    {.key = "Demo/BoidsSyf2.lws", .fog = {0, -2.7f, -0.3f}, .caustics = 0.4f, .period = 775, .reduction = 4,
     .steps = {Contrast (1.1f, 1.1f, 1.1f), Offset (0.02f, 0.04f, 0.02f), Saturation (1.1f, 1.1f, 0)}},
    {.key = "Demo/BoidsSyf3.lws", .fog = {0, -2.7f, -0.3f}, .caustics = 0.4f, .period = 775, .reduction = 4,
     .steps = {Contrast (1.1f, 1.1f, 1.1f), Offset (0.02f, 0.04f, 0.02f), Saturation (1.1f, 1.1f, 0)}},
    {.key = "Demo/Scena_perceptron0.lws", .fog = {0, -1.8f, -0.22f}, .caustics = 0.15f, .period = 775,
     .glowColor = {0.8f, 1, 0.8f, 1}, .reduction = 4,
     .steps = {Contrast (1.2f, 1.2f, 1.2f), Offset (0, 0.03f, 0.01f), Saturation (1.3f, 1.3f, 0)}},
    {.key = "Demo/Scena_perceptron1.lws", .fog = {0, -1.8f, -0.22f}, .caustics = 0.15f, .period = 516,
     .glowColor = {0.8f, 1, 0.8f, 1}, .reduction = 4,
     .steps = {Contrast (1.2f, 1.2f, 1.2f), Offset (0, 0.03f, 0.01f), Saturation (1.3f, 1.3f, 0)}},
    {.key = "Demo/Logo1.lws", .fog = {0, -1, -0.2f}, .caustics = 0.1f, .period = 1033, .glow = 0, .reduction = 2,
     .steps = {Contrast (1.1f, 1.1f, 1.1f), Saturation (1.1f, 1.1f, 0)}},
    {.key = "Demo/Napisy.lws", .fog = {0, -1, -0.2f}, .caustics = 0.1f, .period = 1033, .reduction = 2,
     .steps = {Contrast (1.05f, 1.05f, 1.05f), Scale (1, 0.95f, 0.9f)}},
    {.key = "Demo/FullscreenMime.lws", .glow = 0},
    {.key = "Demo/Login.lws", .caustics = 0.01f, .period = 295, .glow = 2, .glowColor = {0.5f, 1, 0.7f, 1},
     .reduction = 2, .steps = {Offset (0, 0.1f, 0)}},
};

// A file name that no key matches.
constexpr ScenePreset kFallback = {.key = nullptr, .caustics = 0.45f, .period = 775, .reduction = 4,
                                   .steps = {Saturation (1.5f, 1.5f, 0), Contrast (0.8f, 0.8f, 0.8f)}};

// Counts file names, not rows: the row with a sharedKey adds 2. It runs at compile time, so a
// mismatch is found by the check below before the program exists.
constexpr int KeyCount ()
{
    int count = 0;
    for (const ScenePreset& row : kPresets)
        count += row.sharedKey != nullptr ? 2 : 1;
    return count;
}
// Adding or removing a row, or giving one a sharedKey, means changing kScenePresetKeyCount in
// step. Code that walks ScenePresetKey up to that count would otherwise miss keys or meet a null.
static_assert (KeyCount () == kScenePresetKeyCount, "the table's keys and kScenePresetKeyCount disagree");

// [SECTION] Rows as looks

const ScenePreset* FindPreset (const char* fileName)
{
    // Exact, case-sensitive comparison, and the first matching row wins, so a key entered twice
    // would hide the later row. key must not be null in this table; kFallback, whose key is null,
    // is kept outside it for that reason among others. fileName must not be null either.
    for (const ScenePreset& row : kPresets)
        if (std::strcmp (row.key, fileName) == 0 || (row.sharedKey != nullptr && std::strcmp (row.sharedKey, fileName) == 0))
            return &row;
    // No match is not an error: BuiltInLook then uses kFallback.
    return nullptr;
}

// Turns a constant row into a SceneLook, the form the looks file is read into, so both kinds of
// look go through the same ApplySceneLook. The name comes separately because a row may answer to
// two names and kFallback has none.
void RowAsLook (const ScenePreset& row, const char* name, SceneLook* look)
{
    *look = SceneLook {};
    // snprintf cuts a name that does not fit and still ends it with a zero byte.
    std::snprintf (look->name, sizeof look->name, "%s", name);
    // The row {0, -1.66f, -0.25f} becomes {-0.25f, 0, -1.66f}. ApplySceneLook reads the look as x,
    // y, z, so the reordering must happen here and nowhere else.
    look->fog[0] = row.fog[2];  // the row keeps the order y, z, x
    look->fog[1] = row.fog[0];
    look->fog[2] = row.fog[1];
    // A NaN is carried over unchanged, here and in the fog and shadow fields, so that keep still
    // means keep when the look is applied.
    look->caustics = row.caustics;
    look->period = row.period;
    look->glow = row.glow;
    for (int i = 0; i < 4; ++i)
        look->glowColor[i] = row.glowColor[i];
    look->reduction = row.reduction;
    look->shadowStyle = row.shadow.style;
    look->shadowFloor = row.shadow.floor;
    look->shadowGradient = row.shadow.gradient;
    look->shadowDepthScale = row.shadow.depthScale;
    // A row without shadows has a null stem, which must not reach %s; the name then stays as the
    // reset above left it.
    if (row.shadow.stem != nullptr)
        std::snprintf (look->shadowStem, sizeof look->shadowStem, "%s", row.shadow.stem);
    for (const PresetStep& step : row.steps) {
        if (step.source == kNoStep)
            break;
        // stepCount is both the next free slot and the count, and starts from the reset look.
        // steps must have room for as many entries as a row holds, because nothing here checks the
        // bound.
        SceneLookStep& to = look->steps[look->stepCount++];
        to.kind = step.kind;
        to.source = step.source;
        to.x = step.x;
        to.y = step.y;
        to.z = step.z;
        // Only steps made by From have a file name; the others keep the empty state from the
        // reset.
        if (step.envelopeFile != nullptr)
            std::snprintf (to.envelopeFile, sizeof to.envelopeFile, "%s", step.envelopeFile);
    }
    // A row has no field for surfaces, so each built-in look gets this one setting. Another choice
    // can come only from a block of the looks file.
    look->surfaces = kSurfacesEngine;
}

// The look a scene file takes, and whether anything named it.
bool ResolveLook (const char* fileName, SceneLook* look)
{
    // The looks file is asked first and its block replaces the built-in look as a whole. The two
    // are not merged, so a field the block leaves to its default does not fall back on the row for
    // the same scene.
    if (const SceneLook* block = FindFileLook (fileName)) {
        *look = *block;
        return true;
    }
    // BuiltInLook fills the look even when it returns false, and that result is what remains if
    // the looks file has no fallback block either. The second test is needed because it returns
    // true for kFallbackLook itself, which here must count as a scene nobody named.
    if (BuiltInLook (fileName, look) && std::strcmp (fileName, kFallbackLook) != 0)
        return true;
    // Nothing names the scene: the looks file's own fallback, if it has one, else the table's.
    if (const SceneLook* fallback = FindFileLook (kFallbackLook))
        *look = *fallback;
    // False still comes with a complete look. ApplyScenePreset uses it to decide on the warning,
    // while ListScenePresetFiles ignores it.
    return false;
}

// Writes the value unless it is kKeep, in which case the description's own value stands. Zero and
// negative numbers are ordinary values and are written.
void SetIfGiven (float* field, float value)
{
    // NaN never compares equal, not even to itself, so a test against kKeep with == would not
    // work. Compiler options that assume there are no NaNs would break this too.
    if (!std::isnan (value))
        *field = value;
}

// stem + suffix into path; false when the name is too long for an archive name.
bool ShadowFile (char (&path)[kMaxPresetFileName + 1], const char* stem, const char* suffix, QuarnError* error)
{
    // snprintf returns the length the full name would need, even when it has to cut it, so one
    // call both builds the name and shows whether it fitted.
    const int length = std::snprintf (path, sizeof path, "%s%s", stem, suffix);
    // path has kMaxPresetFileName + 1 bytes, so a name of exactly kMaxPresetFileName still fits
    // with its zero byte and one byte more fails. After a failure path holds a cut name and must
    // not be used.
    if (length < 0 || length > kMaxPresetFileName)
        return Failf (error, 1, "the shadow envelope name \"%s%s\" is longer than %d bytes", stem, suffix,
                      kMaxPresetFileName);
    return true;
}

// The order must match the targets array in ApplySceneLook, which pairs the two by index: "X.env"
// goes to shadowX, "W.env" to shadowW.
constexpr const char* kShadowSuffixes[4] = {"X.env", "Y.env", "Z.env", "W.env"};

// An envelope file of a look: loaded, or failed with the place the looks file named it, if it did.
bool LoadLookEnvelope (Envelope* envelope, const char* path, int line, int word, QuarnError* error)
{
    // On failure the loader's own message is in error, and the lines below put the place in front
    // of it.
    if (LoadEnvelopeFile (envelope, path, error))
        return true;
    // Line numbers start at 1 for a name that came from the looks file, so anything lower means
    // there is no place to report and the loader's message stays as it is.
    if (line > 0 && error != nullptr) {
        char located[sizeof error->message];
        std::snprintf (located, sizeof located, "%s: line %d, word %d: %.960s", kLooksFile, line, word,
                       error->message);
        std::memcpy (error->message, located, sizeof located);
    }
    return false;
}

// A short account of a look, for the warning of a scene that takes the fallback.
void DescribeLook (const SceneLook& look, char* text, size_t size)
{
    // For the built-in fallback this gives "glow on, glow reduction 4, no shadows, caustics 0.45,
    // 2 colour steps". Any glow other than 0 reads as on, so the difference between 1 and 2 is not
    // shown.
    std::snprintf (text, size, "glow %s, glow reduction %d, %s, caustics %g, %d colour step%s",
                   look.glow != 0 ? "on" : "off", int (look.reduction), look.shadowStyle == 0 ? "no shadows" : "shadows",
                   double (look.caustics), look.stepCount, look.stepCount == 1 ? "" : "s");
}

}  // namespace

// Looks at the table alone, never at the looks file. An unknown name gets the fallback look and
// false; asking for kFallbackLook by name gets the same look and true. The caller therefore has a
// usable look either way.
bool BuiltInLook (const char* fileName, SceneLook* look)
{
    const ScenePreset* row = std::strcmp (fileName, kFallbackLook) == 0 ? &kFallback : FindPreset (fileName);
    // The look is named after the name asked for and not after row.key, so the second name of a
    // shared row is kept. An unknown scene's look is named kFallbackLook, which shows that it was
    // not made for that scene.
    RowAsLook (row != nullptr ? *row : kFallback, row != nullptr ? fileName : kFallbackLook, look);
    return row != nullptr;
}

// Adds a step at the end of a chain, so steps run in the order they are appended. The step belongs
// to the chain, and ReleaseScenePreset deletes it. Envelopes handed over belong to the step from
// then on: the caller must not free its own array afterwards.
ColorTransformStep* AppendColorStep (ColorTransformStep** chain, uint8_t kind, uint8_t source, const float* constants,
                                     const Envelope* envelopes)
{
    // The empty braces matter: next must be null for the walk below to end, and the envelopes of a
    // constant step must be empty because ReleaseScenePreset frees all three slots of any step.
    ColorTransformStep* step = new ColorTransformStep{};
    step->kind = kind;
    step->source = source;
    // Values are taken only when source and pointer agree. A null pointer is accepted and leaves
    // the step with its initial values.
    if (source == kColorFromConstants && constants != nullptr) {
        step->x = constants[0];
        step->y = constants[1];
        step->z = constants[2];
    } else if (source == kColorFromEnvelope && envelopes != nullptr) {
        for (int i = 0; i < 3; ++i)
            step->envelopes[i] = envelopes[i];
    }
    // link points at the pointer to change and not at a step. With an empty chain that is *chain
    // itself, with two steps it is the second one's next, so the first step needs no special case.
    ColorTransformStep** link = chain;
    while (*link != nullptr)
        link = &(*link)->next;
    *link = step;
    return step;
}

// Writes a look into a description. The four shadow envelopes and colorTransform must be empty or
// valid on entry, as a failure releases them all, and an earlier preset must be released first,
// because the old chain pointer is overwritten. On failure the memory is released, but plain
// fields such as fog and glow keep what was already written.
bool ApplySceneLook (QuarnSceneDescription* d, const SceneLook& look, QuarnError* error)
{
    d->glowColor[0] = d->glowColor[1] = d->glowColor[2] = d->glowColor[3] = 1;
    // Shadows are cleared first because the block below writes them only for a look that has them;
    // a reused description would otherwise keep the shadows of its last scene. Floor, gradient and
    // depth scale are not reset.
    d->shadows = 0;
    d->shadowStyle = 0;

    SetIfGiven (&d->fogEnvX, look.fog[0]);
    SetIfGiven (&d->fogEnvY, look.fog[1]);
    SetIfGiven (&d->fogEnvZ, look.fog[2]);
    SetIfGiven (&d->causticsScale, look.caustics);
    // The test must come before the cast: -1 would turn into 4294967295 ms.
    if (look.period >= 0)
        d->textureAnimPeriod = uint32_t (look.period);
    d->glowEnabled = look.glow;
    for (int i = 0; i < 4; ++i)
        d->glowColor[i] = look.glowColor[i];
    if (look.reduction != 0)
        d->glowReduction = look.reduction;
    d->surfaces = look.surfaces;
    // Only the first transferCount names are copied; later entries keep old contents, so readers
    // must go by the count. The count has to fit both uint8_t and the array in the description,
    // which is not checked here.
    d->transferSurfaceCount = uint8_t (look.transferCount);
    for (int i = 0; i < look.transferCount; ++i)
        std::memcpy (d->transferSurfaces[i], look.transfer[i], sizeof d->transferSurfaces[i]);

    if (look.shadowStyle != 0) {
        d->shadows = 1;
        d->shadowStyle = look.shadowStyle;
        SetIfGiven (&d->shadowFloor, look.shadowFloor);
        SetIfGiven (&d->shadowGradient, look.shadowGradient);
        SetIfGiven (&d->shadowDepthScale, look.shadowDepthScale);
        // Paired by index with kShadowSuffixes, so the two orders may change only together.
        Envelope* targets[4] = {&d->shadowX, &d->shadowY, &d->shadowZ, &d->shadowW};
        for (int i = 0; i < 4; ++i) {
            char path[kMaxPresetFileName + 1];
            // The name is built before the load, and the || skips the load when the name was too
            // long and path holds only a part of it.
            if (!ShadowFile (path, look.shadowStem, kShadowSuffixes[i], error) ||
                !LoadLookEnvelope (targets[i], path, look.shadowLine, look.shadowWord, error)) {
                // Frees the envelopes loaded in earlier turns of this loop, so a failure on the
                // third file does not leak the first two.
                ReleaseScenePreset (d);
                return false;
            }
        }
    }

    // Must be null before the first step: AppendColorStep walks the chain from here to find its
    // end, and so does the release after a failed envelope. A look without steps leaves it null.
    d->colorTransform = nullptr;
    for (int s = 0; s < look.stepCount; ++s) {
        const SceneLookStep& step = look.steps[s];
        if (step.source == kColorFromEnvelope) {
            // One curve, read into each of the step's three slots.
            Envelope envelopes[3] = {};
            // The file is read three times so that each slot has a curve of its own, since
            // ReleaseScenePreset frees the slots one by one.
            for (Envelope& envelope : envelopes)
                if (!LoadLookEnvelope (&envelope, step.envelopeFile, step.line, step.word, error)) {
                    // These are not in the chain yet, so ReleaseScenePreset below would not reach
                    // them. Slots not loaded yet are still zeroed from their declaration, which
                    // lets the loop run over all three.
                    for (Envelope& loaded : envelopes)
                        FreeEnvelope (&loaded);
                    ReleaseScenePreset (d);
                    return false;
                }
            // From here the chain owns the curves. That is why the array is not freed after a
            // success.
            AppendColorStep (&d->colorTransform, step.kind, step.source, nullptr, envelopes);
        } else {
            const float constants[3] = {step.x, step.y, step.z};
            AppendColorStep (&d->colorTransform, step.kind, step.source, constants, nullptr);
        }
    }
    return true;
}

// Finds the look of a scene file and applies it. A scene nobody named is no failure: it gets a
// warning and the fallback look. False comes only from an envelope that cannot be loaded or a
// shadow name that is too long, with the reason in error.
bool ApplyScenePreset (QuarnSceneDescription* d, const char* fileName, QuarnError* error)
{
    SceneLook look;
    if (!ResolveLook (fileName, &look)) {
        char what[160];
        // The account is made from the look ResolveLook chose, so the warning describes the
        // fallback really used, whether from the looks file or the table.
        DescribeLook (look, what, sizeof what);
        Warning ("%s: neither %s nor the built-in looks name this scene: it takes the fallback look%s (%s); give it "
                 "a block in %s (quarn-tool looks prints the built-in ones)",
                 fileName, kLooksFile, FindFileLook (kFallbackLook) != nullptr ? " of the looks file" : "", what,
                 kLooksFile);
    }
    return ApplySceneLook (d, look, error);
}

// Frees what a look allocated: the four shadow envelopes and the colour chain. Other fields stay,
// so shadows can still be 1 afterwards although its curves are gone; apply another look before
// using the description again.
void ReleaseScenePreset (QuarnSceneDescription* d)
{
    for (Envelope* envelope : {&d->shadowX, &d->shadowY, &d->shadowZ, &d->shadowW})
        FreeEnvelope (envelope);
    while (d->colorTransform != nullptr) {
        // The head is taken off the chain before it is deleted, as next cannot be read afterwards.
        // The loop therefore ends with colorTransform null, ready for a new chain.
        ColorTransformStep* step = d->colorTransform;
        d->colorTransform = step->next;
        // Constant steps go through this too; their slots are in the empty state AppendColorStep
        // gave them.
        for (Envelope& envelope : step->envelopes)
            FreeEnvelope (&envelope);
        delete step;
    }
}

// Numbers the names in table order, a shared name directly after its row's key.
// "Demo/Scena_cmentarz_rzezba.lws" is 18, its shared name 19, and "Demo/Scena_cmentarz_koniec.lws"
// follows at 20. Valid numbers run from 0 to kScenePresetKeyCount - 1.
const char* ScenePresetKey (int index)
{
    int at = 0;
    for (const ScenePreset& row : kPresets) {
        if (at++ == index)
            return row.key;
        // The && keeps at from advancing for a row with one name, so such rows use up a single
        // number.
        if (row.sharedKey != nullptr && at++ == index)
            return row.sharedKey;
    }
    // Reached for a negative index as well as one past the end, so a caller can count up until it
    // gets null.
    return nullptr;
}

// Names the envelope files a scene's look would load, without loading them. It resolves the look
// the same way ApplyScenePreset does, so the two agree. "Demo/Scena_z_skarpa_babelki.lws", with no
// block in the looks file, gives six: four shadow files, then two curves.
void ListScenePresetFiles (ScenePresetFiles* files, const char* fileName)
{
    SceneLook look;
    // The result is ignored on purpose: the fallback look's files count as well, and the warning
    // is left to ApplyScenePreset.
    ResolveLook (fileName, &look);
    // count is also the next free slot below, so it must start at 0 for a struct that is used
    // again.
    files->count = 0;
    if (look.shadowStyle != 0)
        for (const char* suffix : kShadowSuffixes)
            if (ShadowFile (files->names[files->count], look.shadowStem, suffix, nullptr))
                ++files->count;  // a name too long for the archive cannot be in it
    // A curve is listed once per step, although ApplySceneLook reads it three times; two steps
    // naming the same file give it twice. names must have room for the four shadow files plus one
    // per step.
    for (int s = 0; s < look.stepCount; ++s)
        if (look.steps[s].source == kColorFromEnvelope)
            std::snprintf (files->names[files->count++], sizeof files->names[0], "%s", look.steps[s].envelopeFile);
}
