// The text of LWSC 3 scene files, laid out entry by entry as the scene reader and LightWave expect.
#include "tools/writers/scene_writer.h"

#include <cstdarg>
#include <cstdio>

namespace {

// The attribute has GCC and Clang check the values from argument 3 on against the format in
// argument 2, so a mismatched type or count shows up when compiling.
void Append (std::string* text, const char* format, ...) __attribute__ ((format (printf, 2, 3)));

// Formats into a fixed 512-byte buffer, so one call adds at most 511 characters. Motion and
// envelope text, which grows with its keys, is joined with += instead of going through here.
void Append (std::string* text, const char* format, ...)
{
    char line[512];
    va_list args;
    va_start (args, format);
    std::vsnprintf (line, sizeof line, format, args);
    va_end (args);
    *text += line;
}

// Numbers are written so that they read back as the same floats.
double D (float value)
{
    // Nine significant digits are enough to identify any finite float, which is why the callers
    // pair this with %.9g: 0.1f is written as 0.100000001 and parses back to the same bits.
    return double (value);
}

void AppendTriple (std::string* text, const char* keyword, const float* v)
{
    Append (text, "%s %.9g %.9g %.9g\n", keyword, D (v[0]), D (v[1]), D (v[2]));
}

// Exactly one of the two sources is used: with animated set, value is ignored and the envelope
// block starts on the line after the keyword; otherwise the envelope is ignored and a single line
// such as "ZoomFactor 3.20000005" results.
void AppendValueOrEnvelope (std::string* text, const char* keyword, bool animated, float value,
                            const EnvelopeData& envelope)
{
    if (animated)
        *text += std::string (keyword) + " (envelope)\n" + WriteEnvelopeBlock (envelope);
    else
        Append (text, "%s %.9g\n", keyword, D (value));
}

// Called from AppendObject, so the bone lands inside its object's entries. The entry after the
// motion adds no line break of its own; the channel text has to end with one.
void AppendBone (std::string* text, const SceneBoneRecord& bone)
{
    *text += "\nAddBone\n";
    Append (text, "BoneName %s\n", bone.name.c_str ());
    *text += "ShowBone 1 -1\nBoneActive 1\n";
    AppendTriple (text, "BoneRestPosition", bone.restPosition);
    AppendTriple (text, "BoneRestDirection", bone.restDirection);
    Append (text, "BoneRestLength %.9g\n", D (bone.restLength));
    if (!bone.weightMapName.empty ())
        Append (text, "BoneWeightMapName %s\n", bone.weightMapName.c_str ());
    *text += "BoneWeightMapOnly 1\nBoneNormalization 0\nBoneStrength 1\nScaleBoneStrength 1\n";
    *text += "BoneMotion\n" + WriteEnvelopeChannels (bone.motion);
    // The number is written as eight hex digits, for example 10000002. Zero can stand for "no
    // parent" because the item functions below always set a kind bit.
    if (bone.parent != 0)
        Append (text, "ParentItem %08X\n", bone.parent);
}

void AppendObject (std::string* text, const SceneObjectRecord& object)
{
    if (object.isNull)
        Append (text, "\nAddNullObject %s\n", object.name.c_str ());
    else
        Append (text, "\nLoadObjectLayer %d %s\n", object.layer, object.name.c_str ());
    *text += "ShowObject 6 3\nObjectMotion\n" + WriteEnvelopeChannels (object.motion);
    if (object.hasPivot)
        AppendTriple (text, "PivotPosition", object.pivot);
    if (object.parent != 0)
        Append (text, "ParentItem %08X\n", object.parent);
    // Bones follow the object's own ParentItem, since a ParentItem after AddBone belongs to that
    // bone. Bones stored in a null's record are not written.
    if (!object.isNull)
        for (const SceneBoneRecord& bone : object.bones)
            AppendBone (text, bone);
    *text += "ShadowOptions 7\n";
}

void AppendLight (std::string* text, const SceneLightRecord& light)
{
    Append (text, "\nAddLight\nLightName %s\nShowLight 0 5\n", light.name.c_str ());
    *text += "LightMotion\n" + WriteEnvelopeChannels (light.motion);
    AppendTriple (text, "LightColor", light.color);
    AppendValueOrEnvelope (text, "LightIntensity", light.intensityAnimated, light.intensity, light.intensityEnvelope);
    *text += "AffectCaustics 1\n";
    Append (text, "LightType %d\n", light.type);
    // A negative type leaves out both entries, so range then has no effect; type 0 still writes
    // both.
    if (light.falloffType >= 0) {
        Append (text, "LightFalloffType %d\n", light.falloffType);
        Append (text, "LightRange %.9g\n", D (light.range));
    }
    if (light.type == 2) {
        Append (text, "LightConeAngle %.9g\n", D (light.coneAngle));
        Append (text, "LightEdgeAngle %.9g\n", D (light.edgeAngle));
    }
    Append (text, "LensFlare 0\nShadowType %d\n", light.shadowType);
}

void AppendCamera (std::string* text, const SceneCameraRecord& camera)
{
    Append (text, "\nAddCamera\nCameraName %s\nShowCamera 1 2\n", camera.name.c_str ());
    *text += "CameraMotion\n" + WriteEnvelopeChannels (camera.motion);
    AppendValueOrEnvelope (text, "ZoomFactor", camera.zoomAnimated, camera.zoom, camera.zoomEnvelope);
    *text += "ZoomType 2\nResolutionMultiplier 1.0\nFrameSize 640 480\nPixelAspect 1\n"
             "MaskPosition 0 0 640 480\nMotionBlur 0\nFieldRendering 0\n";
}

// Builds one single-key channel per value, in the order given, so the caller's list order fixes
// the channel order.
std::vector<EnvelopeData> Still (const std::vector<float>& values)
{
    std::vector<EnvelopeData> channels;
    for (float value : values)
        channels.push_back (MakeEnvelopeData ({{0.0f, value}}, 0));
    return channels;
}

}  // namespace

uint32_t ObjectItem (int objectIndex)
{
    // The mask keeps the index out of the kind bits: index 5 gives 0x10000005.
    return 0x10000000u | (uint32_t (objectIndex) & 0x0FFFFFFFu);
}

uint32_t LightItem (int lightIndex)
{
    return 0x20000000u | (uint32_t (lightIndex) & 0x0FFFFFFFu);
}

uint32_t CameraItem (int cameraIndex)
{
    return 0x30000000u | (uint32_t (cameraIndex) & 0x0FFFFFFFu);
}

// Packs two indices below the kind: bone 2 of object 3 gives 0x40020003. The bone index has 12
// bits (0 to 4095) and the object index 16 (0 to 65535); higher bits are dropped.
uint32_t BoneItem (int objectIndex, int boneIndex)
{
    return 0x40000000u | ((uint32_t (boneIndex) & 0xFFFu) << 16) | (uint32_t (objectIndex) & 0xFFFFu);
}

std::vector<EnvelopeData> StillMotion (float x, float y, float z, float heading, float pitch, float bank, float scale)
{
    // The single scale is repeated for all three axes, which makes up the nine channels that
    // objects, bones and lights use.
    return Still ({x, y, z, heading, pitch, bank, scale, scale, scale});
}

std::vector<EnvelopeData> StillCameraMotion (float x, float y, float z, float heading, float pitch, float bank)
{
    return Still ({x, y, z, heading, pitch, bank});
}

// Items are written in vector order, and LightWave numbers each kind by its order in the file, so
// reordering a vector changes which item a stored parent number means. The frame range and rate
// are fixed at frames 1 to 60 and 30 per second.
std::string WriteScene (const SceneRecord& scene)
{
    std::string text = "LWSC\n3\n\n"
                       "FirstFrame 1\nLastFrame 60\nFrameStep 1\nPreviewFirstFrame 0\nPreviewLastFrame 60\n"
                       "PreviewFrameStep 1\nCurrentFrame 0\nFramesPerSecond 30\n";
    for (const SceneObjectRecord& object : scene.objects)
        AppendObject (&text, object);

    text += "\n";
    AppendTriple (&text, "AmbientColor", scene.ambientColor);
    Append (&text, "AmbientIntensity %.9g\n", D (scene.ambientIntensity));
    for (const SceneLightRecord& light : scene.lights)
        AppendLight (&text, light);
    for (const SceneCameraRecord& camera : scene.cameras)
        AppendCamera (&text, camera);

    text += "\nSolidBackdrop 1\n";
    AppendTriple (&text, "BackdropColor", scene.backdropColor);
    text += "ZenithColor 0 0.1569 0.3137\nSkyColor 0.4706 0.7059 0.9412\n"
            "GroundColor 0.1961 0.1569 0.1176\nNadirColor 0.3922 0.3137 0.2353\n";
    // The fog entries are written even when fogType is 0, so the distances, amounts and colour
    // stay in the file while fog is off.
    Append (&text, "FogType %d\n", scene.fogType);
    Append (&text, "FogMinDistance %.9g\nFogMaxDistance %.9g\n", D (scene.fogMinDistance), D (scene.fogMaxDistance));
    Append (&text, "FogMinAmount %.9g\nFogMaxAmount %.9g\n", D (scene.fogMinAmount), D (scene.fogMaxAmount));
    AppendTriple (&text, "FogColor", scene.fogColor);
    text += "BackdropFog 0\n\nRenderMode 2\nRayTraceEffects 0\n";
    return text;
}
