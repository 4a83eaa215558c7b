// The six scenes of the film. Each builds a scene record (objects with their motion, lights,
// cameras, backdrop and fog) and the envelope files its look reads: the shadow light's box for the
// shadowed scenes and the fades of the cliff scene. Scene-local times run from 0 in every scene.
#include "tools/make-production/scenes.h"

#include <algorithm>
#include <cmath>

#include "tools/make-production/film.h"
#include "tools/make-production/objects.h"
#include "tools/make-production/random.h"
#include "tools/make-production/scene_motion.h"
#include "tools/writers/scene_writer.h"

namespace {

constexpr float kPi = 3.14159265f;

int AddObject (SceneRecord* scene, const std::string& file, std::vector<EnvelopeData> motion)
{
    SceneObjectRecord object;
    object.name = file;
    object.motion = std::move (motion);
    scene->objects.push_back (object);
    return int (scene->objects.size () - 1);
}

void AddNull (SceneRecord* scene, const std::string& name, std::vector<EnvelopeData> motion)
{
    SceneObjectRecord object;
    object.isNull = true;
    object.name = name;
    object.motion = std::move (motion);
    scene->objects.push_back (object);
}

SceneLightRecord Light (const char* name, int type, std::array<float, 3> color, float intensity,
                        std::vector<EnvelopeData> motion)
{
    SceneLightRecord light;
    light.name = name;
    light.type = type;
    light.color[0] = color[0];
    light.color[1] = color[1];
    light.color[2] = color[2];
    light.intensity = intensity;
    light.motion = std::move (motion);
    return light;
}

// A distant light shining along the direction given by its heading and pitch (degrees).
SceneLightRecord Sun (const char* name, std::array<float, 3> color, float intensity, float headingDegrees,
                      float pitchDegrees)
{
    return Light (name, 0, color, intensity, Still ({0, 10, 0}, headingDegrees * kPi / 180, pitchDegrees * kPi / 180));
}

SceneCameraRecord Camera (const char* name, std::vector<EnvelopeData> motion, float zoom)
{
    SceneCameraRecord camera;
    camera.name = name;
    camera.motion = std::move (motion);
    camera.zoom = zoom;
    return camera;
}

void SetFog (SceneRecord* scene, std::array<float, 3> color)
{
    scene->fogType = 1;
    scene->fogMinDistance = 0;
    scene->fogMaxDistance = 40;
    for (int i = 0; i < 3; ++i) {
        scene->fogColor[i] = color[size_t (i)];
        scene->backdropColor[i] = color[size_t (i)];
    }
}

// The shadow light's box as four envelope files stem + "X.env" … "W.env".
void AddShadowBox (Production* production, const std::string& stem, EnvelopeData x, EnvelopeData y, EnvelopeData z,
                   EnvelopeData w)
{
    AddText (production, stem + "X.env", WriteEnvelopeBlock (x));
    AddText (production, stem + "Y.env", WriteEnvelopeBlock (y));
    AddText (production, stem + "Z.env", WriteEnvelopeBlock (z));
    AddText (production, stem + "W.env", WriteEnvelopeBlock (w));
}

// The whale with its skeleton: bone 1 at the head pointing back along the body, each bone
// kicking up and down a little later and a little more than the one before it, so that a wave
// runs down to the flukes. stroke is the period of one kick in seconds.
int AddWhale (SceneRecord* scene, std::vector<EnvelopeData> motion, float stroke, float strength,
              const char* file = object::kWhale)
{
    const int index = AddObject (scene, file, std::move (motion));
    SceneObjectRecord& whale = scene->objects[size_t (index)];
    const float boneLength = kWhaleLength / kWhaleBones;
    for (int k = 0; k < kWhaleBones; ++k) {
        SceneBoneRecord bone;
        bone.name = "Spine" + std::to_string (k + 1);
        bone.restPosition[2] = k == 0 ? kWhaleLength : boneLength;
        bone.restDirection[0] = k == 0 ? 180.0f : 0.0f;
        bone.restLength = boneLength;
        bone.weightMapName = "Bone" + std::to_string (k + 1);
        const float amplitude = strength * (0.02f + 0.025f * float (k));
        const float rest = k == 0 ? kPi : 0.0f;
        bone.motion = Motion (Constant (0), Constant (0), Constant (bone.restPosition[2]), Constant (rest),
                              Periodic ([amplitude] (float phase) { return amplitude * std::sin (2 * kPi * phase); },
                                        stroke, 8, stroke * 0.12f * float (k)));
        bone.parent = k == 0 ? ObjectItem (index) : BoneItem (index, k - 1);
        whale.bones.push_back (bone);
    }
    return index;
}

// A bubble rising from (x, y0, z) to y0 + height over period seconds, again and again, wobbling.
void AddBubble (SceneRecord* scene, Random* random, float x, float y0, float z, float height, float period)
{
    const float offset = NextRange (random, 0, period);
    const float wobble = NextRange (random, 0.1f, 0.35f);
    const float size = NextRange (random, 0.6f, 1.4f);
    // One period from time 0 (the engine counts repeats from there): the bubble starts part way up,
    // reaches the top at the offset, starts again at the bottom a millisecond later and ends the
    // period where it began, so the only jump is the one from the top back to the bottom. Hermite
    // keys with the tangents of straight lines keep the rise at one pace up to the drop (a spline
    // would swing out before and after it); the engine scales an inner key's tangents by its span
    // over the span to the key beyond.
    constexpr float kDrop = 0.001f;
    const float top = std::clamp (offset, 0.01f, period - 0.01f);
    const float pace = height / period, start = y0 + height * (period - top) / period;
    EnvelopeData rise;
    rise.preBehavior = rise.postBehavior = behavior::kRepeat;
    const auto key = [] (float time, float value, float in, float out) {
        EnvelopeKeyData k;
        k.time = time;
        k.value = value;
        k.shape = shape::kHermite;
        k.param[0] = in;
        k.param[1] = out;
        return k;
    };
    rise.keys = {key (0, start, 0, pace * top),
                 key (top, y0 + height, pace * (top + kDrop), -height * (top + kDrop) / kDrop),
                 key (top + kDrop, y0, -height * (period - top) / kDrop, pace * (period - top)),
                 key (period, start, pace * (period - top - kDrop), 0)};
    // From side to side and back in 1.8 s, slowing to a stop at each side rather than bouncing off it.
    EnvelopeData sway = Periodic ([x, wobble] (float p) { return x - wobble * std::cos (2 * kPi * p); }, 1.8f, 8);
    scene->objects.push_back ({});
    SceneObjectRecord& bubble = scene->objects.back ();
    bubble.name = object::kBubble;
    bubble.motion = Motion (sway, rise, Constant (z), Constant (0), Constant (0), Constant (0), Constant (size));
}

// ---------------------------------------------------------------------------------------------
// The title: the plate hanging in the dark, crystals circling it, a light sweeping past.
SceneRecord Title ()
{
    SceneRecord scene;
    scene.backdropColor[0] = 0.01f;
    scene.backdropColor[1] = 0.025f;
    scene.backdropColor[2] = 0.05f;
    AddObject (&scene, object::kTitleSky, Still ({0, 0, 45}));
    // The plate sways with Bezier keys whose tangents are flat at the turns.
    EnvelopeData sway = Curve ({{0, -0.18f}, {4, 0.18f}}, shape::kBezier, behavior::kOscillate, behavior::kOscillate);
    AddObject (&scene, object::kTitlePlate,
               Motion (Constant (0), Curve ({{0, -0.3f}, {8, 0.25f}}), Constant (0), sway, Constant (0.05f)));
    Random random = MakeRandom (17);
    for (int i = 0; i < 8; ++i) {
        const float phase = float (i) / 8, radius = 6.0f + NextRange (&random, -0.5f, 0.8f);
        const float height = NextRange (&random, -1.8f, 1.8f), period = 16.0f;
        auto orbit = [=] (bool cosine) {
            return Periodic ([=] (float p) {
                const float a = 2 * kPi * (p + phase);
                return radius * (cosine ? std::cos (a) : std::sin (a));
            }, period, 8);
        };
        EnvelopeData spin = Curve ({{0, 0}, {2.5f + float (i % 3), 2 * kPi}}, shape::kLinear, behavior::kOffsetRepeat,
                                   behavior::kOffsetRepeat);
        EnvelopeData bob = Curve ({{0, height - 0.3f}, {1.7f + 0.2f * float (i), height + 0.3f}}, shape::kTcb,
                                  behavior::kOscillate, behavior::kOscillate);
        AddObject (&scene, object::kCrystal,
                   Motion (orbit (true), bob, orbit (false), spin, Constant (0.3f), Constant (0),
                           Constant (NextRange (&random, 0.5f, 0.9f))));
    }
    scene.lights.push_back (Sun ("Key", {1.0f, 0.95f, 0.85f}, 0.9f, 25, 30));
    scene.lights.push_back (Light ("Sweep", 1, {0.5f, 0.9f, 1.0f}, 0.7f,
                                   Motion (Curve ({{0, -9}, {8, 9}}, shape::kLinear, behavior::kLinear, behavior::kLinear),
                                           Constant (1.5f), Constant (-3))));
    scene.cameras.push_back (Camera ("TitleCam",
                                     LookingCamera ([] (float t) { return Vec3 {2.5f - 0.5f * t, 1.4f - 0.1f * t, -17 + 0.95f * t}; },
                                                    [] (float) { return Vec3 {0, 0, 0}; }, 0, 8, 1),
                                     2.6f));
    return scene;
}

// The sea floor: dunes and rocks under a floating golden fractal, bubbles rising from a vent.
SceneRecord Seabed (Production* production)
{
    SceneRecord scene;
    SetFog (&scene, {0.05f, 0.2f, 0.28f});
    AddObject (&scene, object::kSeabed, Still ({0, 0, 0}));
    Random random = MakeRandom (23);
    // The rocks lie within the shadow box, resting on the sand rather than sunk into it, so that
    // their bulge overhangs it and the light from above leaves a shadow round their feet.
    const float rocks[][3] = {{-5, -2.5f, 1.6f}, {3.5f, -4.5f, 1.2f}, {5.5f, 4, 2.0f}, {-3, 6.5f, 1.0f},
                              {-6.5f, 3.5f, 2.0f}, {1.5f, 7.5f, 1.4f}, {7, -1.5f, 1.1f}};
    for (const auto& r : rocks)
        AddObject (&scene, object::kRock,
                   Still ({r[0], SeabedHeight (r[0], r[1]) + 0.08f * r[2], r[1]}, NextRange (&random, 0, 2 * kPi), 0, 0,
                          r[2]));
    const Vec3 fractal {0, 4.8f, 2};
    AddObject (&scene, object::kFractal,
               Motion (Constant (fractal.x),
                       Curve ({{0, fractal.y - 0.25f}, {3, fractal.y + 0.25f}}, shape::kTcb, behavior::kOscillate,
                              behavior::kOscillate),
                       Constant (fractal.z),
                       Curve ({{0, 0}, {12, 2 * kPi}}, shape::kLinear, behavior::kOffsetRepeat, behavior::kOffsetRepeat),
                       Constant (0), Constant (0)));
    for (int i = 0; i < 10; ++i)
        AddBubble (&scene, &random, -6 + NextRange (&random, -0.5f, 0.5f), 0.5f, -3 + NextRange (&random, -0.5f, 0.5f),
                   12, NextRange (&random, 4, 7));
    AddNull (&scene, "Focus", Still (fractal));

    scene.lights.push_back (Sun ("Surface", {0.7f, 0.88f, 1.0f}, 1.1f, 20, 65));
    SceneLightRecord glow = Light ("FractalGlow", 1, {1.0f, 0.72f, 0.38f}, 0.6f, Still (fractal + Vec3 {0, -1.5f, 0}));
    glow.intensityAnimated = true;
    glow.intensityEnvelope = Periodic ([] (float p) { return 0.45f + 0.25f * std::sin (2 * kPi * p); }, 2.0f, 4);
    scene.lights.push_back (glow);

    scene.cameras.push_back (Camera ("SeabedWide",
                                     LookingCamera (
                                         [] (float t) {
                                             const float a = -1.9f + 0.09f * t;
                                             return Vec3 {12 * std::cos (a), 5.5f + 0.12f * t, 2 + 12 * std::sin (a)};
                                         },
                                         [] (float t) { return Vec3 {0, 2.6f + 0.05f * t, 2}; }, 0, 14, 1),
                                     2.3f));
    scene.cameras.push_back (Camera ("SeabedClose",
                                     LookingCamera ([] (float t) { return Vec3 {-4.5f + 0.4f * t, 1.3f, -8 + 0.3f * t}; },
                                                    [] (float) { return Vec3 {-1, 4.2f, 2}; }, 4, 10, 1),
                                     2.0f));
    // A box just round the casters: 17 units across, about 30 map texels to a unit at the
    // default map size, so that the edges stay smooth.
    AddShadowBox (production, "Demo/Shadow_scena_dno", Constant (0), Constant (12), Constant (1.5f), Constant (8.5f));
    return scene;
}

// The tunnel: the camera flies the centre line between glowing strips and plasma rings, a lamp
// ahead of it and a red beacon blinking; blurred as it comes in and as it leaves.
SceneRecord Tunnel ()
{
    SceneRecord scene;
    AddObject (&scene, object::kTunnel, Still ({0, 0, 0}));
    constexpr float kDuration = 14;
    auto along = [] (float t) { return 0.015f + 0.86f * t / kDuration; };
    auto centre = [] (float s) {
        const TunnelPoint p = TunnelCentre (s);
        return Vec3 {p.x, p.y, p.z};
    };
    Keys lx, ly, lz, bx, by, bz;
    for (int i = 0; i <= 14; ++i) {
        const float t = float (i);
        const Vec3 lamp = centre (along (t) + 0.05f) + Vec3 {0, 1.2f, 0};
        const Vec3 beacon = centre (along (t) + 0.12f) + Vec3 {0, -1.5f, 0};
        lx.push_back ({t, lamp.x});
        ly.push_back ({t, lamp.y});
        lz.push_back ({t, lamp.z});
        bx.push_back ({t, beacon.x});
        by.push_back ({t, beacon.y});
        bz.push_back ({t, beacon.z});
    }
    scene.lights.push_back (Light ("Lamp", 1, {1.0f, 0.86f, 0.62f}, 1.0f, Motion (Curve (lx), Curve (ly), Curve (lz))));
    SceneLightRecord beacon = Light ("Beacon", 1, {1.0f, 0.25f, 0.15f}, 0.8f, Motion (Curve (bx), Curve (by), Curve (bz)));
    beacon.intensityAnimated = true;
    // On for 0.35 s, off for 0.15 s, every blink keyed out to the end and the last one held: the
    // film shows the scene's last frame at its end time too, and a repeating curve would start a
    // new blink there and flash on for that one frame.
    Keys blinks;
    for (int i = 0; i < 28; ++i) {
        blinks.push_back ({0.5f * float (i), 0.9f});
        blinks.push_back ({0.5f * float (i) + 0.35f, 0.1f});
    }
    beacon.intensityEnvelope = Curve (blinks, shape::kStepped);
    scene.lights.push_back (beacon);
    // The blur's width is its null's x position.
    AddNull (&scene, "HorizontalGaussian",
             Motion (Curve ({{0, 0.05f}, {1.2f, 0}, {12.6f, 0}, {14, 0.07f}}, shape::kLinear), Constant (0), Constant (0)));
    scene.cameras.push_back (Camera ("TunnelCam",
                                     LookingCamera ([&] (float t) { return centre (along (t)); },
                                                    [&] (float t) { return centre (along (t) + 0.03f); }, 0, kDuration,
                                                    0.5f, [] (float t) { return 0.25f * std::sin (t * 0.6f); }),
                                     2.0f));
    return scene;
}

// The cliff: the whale swims along an underwater escarpment, bubbles rising from its foot; the
// picture drains of colour and fades to black at the end.
SceneRecord Cliff (Production* production)
{
    SceneRecord scene;
    SetFog (&scene, {0.07f, 0.22f, 0.3f});
    AddObject (&scene, object::kCliff, Still ({0, 0, 0}));
    Random random = MakeRandom (31);
    const float rocks[][3] = {{1.5f, -9, 1.4f}, {2.5f, -2, 1.0f}, {0.5f, 5, 1.8f}, {3, 11, 1.2f}, {6, 2, 0.9f}};
    for (const auto& r : rocks)
        AddObject (&scene, object::kRock,
                   Still ({r[0], CliffHeight (r[0], r[1]) - 0.3f * r[2], r[1]}, NextRange (&random, 0, 2 * kPi), 0, 0, r[2]));
    auto whaleAt = [] (float t) { return Vec3 {3.2f + 0.4f * std::sin (t * 0.5f), 3.2f + 0.5f * std::sin (t * 0.8f), -19 + 2.6f * t}; };
    Keys wx, wy, wz;
    for (int i = 0; i <= 14; ++i) {
        const Vec3 p = whaleAt (float (i));
        wx.push_back ({float (i), p.x});
        wy.push_back ({float (i), p.y});
        wz.push_back ({float (i), p.z});
    }
    AddWhale (&scene,
              Motion (Curve (wx), Curve (wy), Curve (wz), Constant (0.05f),
                      Curve ({{0, -0.05f}, {2.5f, 0.06f}}, shape::kTcb, behavior::kOscillate, behavior::kOscillate)),
              1.8f, 1.0f);
    for (int i = 0; i < 14; ++i) {
        const float z = NextRange (&random, -14, 14);
        AddBubble (&scene, &random, 0.5f + NextRange (&random, -0.8f, 0.8f), CliffHeight (0.5f, z), z, 10,
                   NextRange (&random, 4, 8));
    }
    scene.lights.push_back (Sun ("Surface", {0.8f, 0.92f, 1.0f}, 1.3f, -120, 50));
    scene.lights.push_back (Sun ("Bounce", {0.3f, 0.42f, 0.55f}, 0.6f, 60, -15));
    scene.cameras.push_back (Camera ("CliffCam",
                                     LookingCamera ([&] (float t) { return whaleAt (t) + Vec3 {10.5f, 1.6f - 0.1f * t, -3.5f + 0.2f * t}; },
                                                    [&] (float t) { return whaleAt (t) + Vec3 {-1.5f, 0, 3.2f}; }, 0, 14, 1),
                                     2.4f));
    // The box follows the whale along the wall.
    AddShadowBox (production, "Demo/Shadow_scena_skarpa", Constant (2),
                  Constant (9.5f), Curve ({{0, -16}, {14, 20}}, shape::kLinear, behavior::kLinear, behavior::kLinear),
                  Constant (13));
    AddText (production, "Demo/Obwiednia_Contrast_to_Zero_Skarpa.env",
             WriteEnvelopeBlock (Curve ({{0, 1}, {10, 1}, {13.5f, 0}})));
    AddText (production, "Demo/Obwiednia_Fade_to_Black_Skarpa.env",
             WriteEnvelopeBlock (Curve ({{0, 0}, {12.2f, 0}, {13.9f, -1}}, shape::kLinear)));
    return scene;
}

// The leap: out of the evening sea the whale jumps, turns in the air and falls back; its shadow on
// the water softens with its height.
SceneRecord Leap (Production* production)
{
    SceneRecord scene;
    // The sky is a ring round the sea, reaching far above any shot; the backdrop is its top colour.
    scene.backdropColor[0] = 0.3f;
    scene.backdropColor[1] = 0.2f;
    scene.backdropColor[2] = 0.35f;
    AddObject (&scene, object::kSea, Still ({0, 0, 0}));
    AddObject (&scene, object::kEveningSky, Still ({0, 0, 0}));
    const float rocks[][4] = {{-14, 26, 3.5f, 0.4f}, {-20, 18, 2.5f, 1.3f}, {16, 30, 3.0f, 2.2f}, {9, 40, 4.0f, 0.8f}};
    for (const auto& r : rocks)
        AddObject (&scene, object::kRockInAir, Still ({r[0], -0.9f, r[1]}, r[3], 0, 0, r[2]));
    // A buoy riding the swell ahead of the wide camera, and a lighthouse on a rock of its own far
    // behind the leap, lit by the low sun where the low camera looks back at the fall.
    const Vec3 lighthouse {-20, 2.2f, -22};
    AddObject (&scene, object::kRockInAir, Still (lighthouse + Vec3 {0, -3.8f, 0}, 1.1f, 0, 0, 4.0f));
    AddObject (&scene, object::kLighthouse, Still (lighthouse, 0.4f, 0, 0, 1.4f));
    const int buoy = AddObject (
        &scene, object::kBuoy,
        Motion (Constant (5), Periodic ([] (float p) { return -0.6f + 0.12f * std::sin (2 * kPi * p); }, 3.1f, 8),
                Constant (-3), Constant (0.3f),
                Periodic ([] (float p) { return 0.08f * std::sin (2 * kPi * p + 0.6f); }, 3.1f, 8), Constant (0),
                Constant (1.1f)));
    // Its top mark rides with it, a child item in the buoy's own frame.
    AddObject (&scene, object::kBuoyMark, Still ({0, 0, 0}));
    scene.objects.back ().parent = ObjectItem (buoy);
    auto height = [] (float t) { return -3.2f + 8.6f * std::exp (-std::pow ((t - 7.0f) / 1.75f, 2.0f)); };
    auto forward = [] (float t) { return -8 + 2.4f * t; };
    Keys wy, wz, wp;
    for (int i = 0; i <= 28; ++i) {
        const float t = float (i) * 0.5f;
        const float dy = (height (t + 0.05f) - height (t - 0.05f)) / 0.1f;
        wy.push_back ({t, height (t)});
        wz.push_back ({t, forward (t)});
        wp.push_back ({t, -std::atan2 (dy, 2.4f)});
    }
    AddWhale (&scene,
              Motion (Constant (1.5f), Curve (wy), Curve (wz), Constant (-0.08f), Curve (wp),
                      Curve ({{5.5f, 0}, {7.2f, 0.5f}, {9, 0.1f}})),
              1.3f, 1.3f, object::kWhaleInAir);
    scene.lights.push_back (Sun ("Evening", {1.0f, 0.72f, 0.48f}, 1.2f, 160, 20));
    // The sky's light from high over the middle: from above for the sea and the whale, and from
    // the same height over every part of the ring of sky round them.
    scene.lights.push_back (Light ("Sky", 1, {0.45f, 0.55f, 0.8f}, 0.55f, Still ({0, 120, 0})));
    scene.cameras.push_back (Camera ("LeapWide",
                                     LookingCamera ([] (float t) { return Vec3 {15 - 0.3f * t, 1.8f, -6 + 1.3f * t}; },
                                                    [&] (float t) { return Vec3 {1.5f, std::max (0.5f, height (t) * 0.8f), forward (t) + 2}; },
                                                    0, 14, 0.5f),
                                     2.5f));
    SceneCameraRecord low = Camera ("LeapLow",
                                    LookingCamera ([&] (float t) { return Vec3 {9 - 0.3f * t, 1.4f, forward (t) + 15}; },
                                                   [&] (float t) { return Vec3 {1.5f, height (t) * 0.7f + 0.8f, forward (t) + 2}; },
                                                   6, 10, 0.5f),
                                    2.0f);
    // A slow push in on the fall, eased with Bezier handles.
    low.zoomAnimated = true;
    low.zoomEnvelope = Curve ({{6.5f, 1.9f}, {9.5f, 2.6f}}, shape::kBezier2D);
    low.zoomEnvelope.keys[0].param[2] = 1.2f;
    low.zoomEnvelope.keys[1].param[0] = -1.2f;
    scene.cameras.push_back (low);
    auto followX = Constant (-1.5f);
    AddShadowBox (production, "Demo/Shadow_scena_skacze", followX, Constant (8),
                  Curve ({{0, forward (0) + 3}, {14, forward (14) + 3}}, shape::kLinear), Constant (11));
    return scene;
}

// The credits: a marble knot lit through its baked transfer over a pedestal, the key light
// circling it so that the soft shade where its strands cross moves round, crystals drifting by.
// The knot stands unturned: its transfer is baked in its own axes, the lights are the scene's.
SceneRecord Credits (Production* production)
{
    SceneRecord scene;
    scene.backdropColor[0] = 0.02f;
    scene.backdropColor[1] = 0.025f;
    scene.backdropColor[2] = 0.04f;
    AddObject (&scene, object::kPedestal, Still ({0, -2.1f, 0}));
    AddObject (&scene, object::kStageFloor, Still ({0, -2.6f, 0}));
    AddObject (&scene, object::kKnot, Still ({0, 0, 0}));
    Random random = MakeRandom (41);
    for (int i = 0; i < 5; ++i) {
        const float phase = float (i) / 5, radius = 4.2f + NextRange (&random, 0, 1.2f);
        auto orbit = [=] (bool cosine) {
            return Periodic ([=] (float p) {
                const float a = 2 * kPi * (phase - p);
                return radius * (cosine ? std::cos (a) : std::sin (a));
            }, 24, 8);
        };
        AddObject (&scene, object::kCrystal,
                   Motion (orbit (true), Constant (NextRange (&random, -0.8f, 1.8f)), orbit (false),
                           Curve ({{0, 0}, {3, 2 * kPi}}, shape::kLinear, behavior::kOffsetRepeat, behavior::kOffsetRepeat),
                           Constant (0.2f), Constant (0), Constant (0.45f)));
    }
    SceneLightRecord key = Light ("Key", 0, {1.0f, 0.85f, 0.65f}, 2.8f,
                                  Motion (Constant (0), Constant (10), Constant (0),
                                          Curve ({{0, 0}, {10, 2 * kPi}}, shape::kLinear, behavior::kOffsetRepeat,
                                                 behavior::kOffsetRepeat),
                                          Constant (40 * kPi / 180)));
    scene.lights.push_back (key);
    scene.lights.push_back (Sun ("Rim", {0.35f, 0.5f, 0.9f}, 1.4f, 200, 10));
    SceneLightRecord flash = Light ("Flash", 1, {1.0f, 1.0f, 1.0f}, 0, Still ({0, 3, -4}));
    // A flash on the downbeat of the end title, nothing before or after it.
    flash.intensityAnimated = true;
    flash.intensityEnvelope = Curve ({{0.2f, 0}, {0.5f, 1.5f}, {2.5f, 0}}, shape::kTcb, behavior::kReset, behavior::kReset);
    scene.lights.push_back (flash);
    // The shadow light straight above the knot, its box just wider than the pedestal's top, which
    // the looks file turns on for this scene (its built-in look has none).
    AddShadowBox (production, "Demo/Shadow_scena_mime", Constant (0), Constant (8), Constant (0), Constant (3.2f));
    scene.cameras.push_back (Camera ("CreditsCam",
                                     LookingCamera (
                                         [] (float t) {
                                             const float a = -1.7f + 0.06f * t;
                                             return Vec3 {9.5f * std::cos (a), 2.6f - 0.05f * t, 9.5f * std::sin (a)};
                                         },
                                         [] (float) { return Vec3 {0, -0.2f, 0}; }, 0, 16, 1),
                                     2.4f));
    return scene;
}

}  // namespace

void AddScenes (Production* production)
{
    AddText (production, scene::kTitle, WriteScene (Title ()));
    AddText (production, scene::kSeabed, WriteScene (Seabed (production)));
    AddText (production, scene::kTunnel, WriteScene (Tunnel ()));
    AddText (production, scene::kCliff, WriteScene (Cliff (production)));
    AddText (production, scene::kLeap, WriteScene (Leap (production)));
    AddText (production, scene::kCredits, WriteScene (Credits (production)));
}
