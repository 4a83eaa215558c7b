// quarn-tool scene: reads a LightWave scene as the player does and prints what it holds, one
// "KEY VALUE..." line per fact.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "assets/scene.h"
#include "base/status.h"
#include "render/object_prepare.h"
#include "tools/quarn-tool/tool_commands.h"
#include "tools/quarn-tool/tool_input.h"

namespace {

// Turns one scene file into KEY VALUE lines on stdout. ToolScene reads the file into a zeroed
// QuarnScene, resolves its parent links, hands it to one printer per item kind, adds the
// scene-wide values and then frees it. Resolving has to come before printing, because PrintParent
// turns the resolved pointers into indices by subtracting the start of the scene's arrays. Each
// printer builds a prefix such as "object.2" and passes it to the shared helpers, which append
// their own suffix to it.
const char kUsage[] =
    "usage: quarn-tool scene FILE\n"
    "Reads the scene in FILE (an .lws file on disk or demo.dat:NAME) and prints one KEY VALUE... line\n"
    "per fact: the objects (mesh or null, file or name, layer, parent, pivot, motion key counts), their\n"
    "bones (rest position, direction and length, weight map, parent), the lights (type, colour,\n"
    "intensity, falloff, range, cone), the cameras (name, zoom), the backdrop colour and the fog.\n"
    "Parents read 'object.N', 'light.N', 'camera.N', 'object.N.bone.M', 'none', or 'item.XXXXXXXX'\n"
    "for a kind that is not followed. Values that an envelope drives read 'envelope KEYS'.\n";

// Writes the key counts of all channels on one line, in channel order. The caller must pass a
// count no larger than the motion array. Three channels with 2, 0 and 5 keys under "light.1" give
// "light.1.motion-keys 2 0 5", so a channel without keys still holds its place.
void PrintMotionKeys (const char* key, const Envelope* motion, int count)
{
    std::printf ("%s.motion-keys", key);
    for (int i = 0; i < count; ++i)
        std::printf (" %d", motion[i].keyCount);
    std::printf ("\n");
}

// "object.N", "light.N", ... from a resolved link.
void PrintParent (const QuarnScene* scene, const char* key, QuarnItemLink parent, uint8_t kind)
{
    std::printf ("%s.parent ", key);
    // The kind decides which member of the link is read, so link and kind must come from the same
    // item.
    switch (kind) {
    case kItemNone:
        // With no resolved kind, the raw number tells two cases apart: 0 is an item without a
        // parent, anything else is a parent of a kind that is not followed. A number of 0x2A
        // prints as "item.0000002A".
        if (parent.number == 0)
            std::printf ("none\n");
        else
            std::printf ("item.%08X\n", parent.number);
        return;
    // Subtracting the array start gives the index, which holds only while the link points into
    // this scene's own array. The light and camera cases work the same way.
    case kItemObject: std::printf ("object.%d\n", int (parent.object - scene->objects)); return;
    case kItemLight: std::printf ("light.%d\n", int (parent.light - scene->lights)); return;
    case kItemCamera: std::printf ("camera.%d\n", int (parent.camera - scene->cameras)); return;
    case kItemBone:
        // A bone pointer does not tell which object owns it, so each object's bone array is tried
        // until one contains the address.
        for (int o = 0; o < scene->objectCount; ++o) {
            const QuarnObject& owner = scene->objects[o];
            // The range is half open: with three bones, bones + 2 matches as bone 2 and bones + 3
            // does not. Objects without a bone array are passed over before any pointer is
            // compared.
            if (owner.bones != nullptr && parent.bone >= owner.bones && parent.bone < owner.bones + owner.boneCount) {
                std::printf ("object.%d.bone.%d\n", o, int (parent.bone - owner.bones));
                return;
            }
        }
        // Reached when no object's array holds the bone; the line then carries no numbers.
        std::printf ("bone\n");
        return;
    default: std::printf ("item.%08X\n", parent.number); return;
    }
}

// Prints either the fixed value or, once the envelope has at least one key, the word "envelope"
// and the key count in its place. Nine significant digits are enough to read a 32-bit float back
// unchanged, which is why %.9g is used for the floats here.
void PrintValue (const char* key, const char* name, float value, const Envelope& envelope)
{
    if (envelope.keyCount > 0)
        std::printf ("%s.%s envelope %d\n", key, name, envelope.keyCount);
    else
        std::printf ("%s.%s %.9g\n", key, name, double (value));
}

void PrintObjects (const QuarnScene* scene)
{
    char key[64];
    std::printf ("objects %d\n", scene->objectCount);
    for (int o = 0; o < scene->objectCount; ++o) {
        const QuarnObject& object = scene->objects[o];
        std::snprintf (key, sizeof key, "object.%d", o);
        // The second word of the key tells the two sorts of object apart, and fileName is printed
        // for both. Layer and surface count are given for meshes alone.
        if (object.isNull) {
            std::printf ("%s.null %s\n", key, object.fileName);
        } else {
            std::printf ("%s.mesh %s\n", key, object.fileName);
            std::printf ("%s.layer %d\n", key, object.layer);
            std::printf ("%s.surfaces %d\n", key, object.surfaceCount);
        }
        PrintParent (scene, key, object.parent, object.parentKind);
        std::printf ("%s.pivot %.9g %.9g %.9g\n", key, double (object.pivot[0]), double (object.pivot[1]),
                     double (object.pivot[2]));
        PrintMotionKeys (key, object.motion, kMotionChannels);
        // Parent, pivot and motion are common to both sorts of object; the bone lines that follow
        // are for meshes, so a null object ends here without even a "bones 0" line.
        if (object.isNull)
            continue;
        std::printf ("%s.bones %d\n", key, object.boneCount);
        for (int b = 0; b < object.boneCount; ++b) {
            const QuarnBone& bone = object.bones[b];
            // Large enough for the longest prefix: "object." and ".bone." with two ten-digit
            // numbers come to 33 characters.
            char boneKey[80];
            std::snprintf (boneKey, sizeof boneKey, "%s.bone.%d", key, b);
            std::printf ("%s.rest-position %.9g %.9g %.9g\n", boneKey, double (bone.restPosition[0]),
                         double (bone.restPosition[1]), double (bone.restPosition[2]));
            std::printf ("%s.rest-direction %.9g %.9g %.9g\n", boneKey, double (bone.restDirection[0]),
                         double (bone.restDirection[1]), double (bone.restDirection[2]));
            std::printf ("%s.rest-length %.9g\n", boneKey, double (bone.restLength));
            // An empty name prints as "-", so the line still has a value after its key.
            std::printf ("%s.weight-map %s\n", boneKey, bone.weightMapName[0] != 0 ? bone.weightMapName : "-");
            std::printf ("%s.weight-map-index %d\n", boneKey, bone.weightMapIndex);
            PrintParent (scene, boneKey, bone.parent, bone.parentKind);
            PrintMotionKeys (boneKey, bone.motion, kMotionChannels);
        }
    }
}

void PrintLights (const QuarnScene* scene)
{
    // Indexed by light.type, so the order must follow the light type numbers, and the table must
    // grow if kLightSpot does.
    static const char* const types[] = {"distant", "point", "spot"};
    char key[32];
    std::printf ("lights %d\n", scene->lightCount);
    for (int i = 0; i < scene->lightCount; ++i) {
        const QuarnLight& light = scene->lights[i];
        std::snprintf (key, sizeof key, "light.%d", i);
        // A type outside the table prints as its number; without this test it would index past the
        // array.
        if (light.type >= 0 && light.type <= kLightSpot)
            std::printf ("%s.type %s\n", key, types[light.type]);
        else
            std::printf ("%s.type %d\n", key, light.type);
        std::printf ("%s.color %.9g %.9g %.9g\n", key, double (light.color[0]), double (light.color[1]),
                     double (light.color[2]));
        PrintValue (key, "intensity", light.intensity, light.intensityEnvelope);
        std::printf ("%s.falloff %d\n", key, light.falloffType);
        // Range appears only with a falloff type other than 0, and the cone only for spot lights,
        // so a reader of the output cannot count on either line being there.
        if (light.falloffType != 0)
            std::printf ("%s.range %.9g\n", key, double (light.range));
        if (light.type == kLightSpot)
            std::printf ("%s.cone %.9g %.9g\n", key, double (light.coneAngle), double (light.edgeAngle));
        PrintMotionKeys (key, light.motion, kMotionChannels);
    }
}

void PrintCameras (const QuarnScene* scene)
{
    char key[32];
    std::printf ("cameras %d\n", scene->cameraCount);
    for (int i = 0; i < scene->cameraCount; ++i) {
        const QuarnCamera& camera = scene->cameras[i];
        std::snprintf (key, sizeof key, "camera.%d", i);
        std::printf ("%s.name %s\n", key, camera.name);
        PrintValue (key, "zoom", camera.zoom, camera.zoomEnvelope);
        PrintMotionKeys (key, camera.motion, kCameraChannels);
    }
}

}  // namespace

int ToolScene (int argc, char** argv)
{
    // argv[0] is the command word, so argc is 2 when exactly one argument follows. Inside this
    // branch argc == 2 can only mean a help request, which goes to stdout with status 0; a wrong
    // argument count goes to stderr with status 2.
    if (argc != 2 || IsHelp (argv[1])) {
        std::fputs (kUsage, argc == 2 ? stdout : stderr);
        return argc == 2 ? 0 : 2;
    }
    const std::string name = OpenToolInput (argv[1]);
    QuarnScene* scene = static_cast<QuarnScene*> (std::calloc (1, sizeof (QuarnScene)));
    // The || stops at the first failure, so parents are resolved only in a scene that was read
    // completely, and error holds the message of the step that failed.
    if (QuarnError error; !ReadSceneFile (scene, name.c_str (), &error) || !ResolveSceneParents (scene, &error))
        EndWithError (error);

    PrintObjects (scene);
    PrintLights (scene);
    PrintCameras (scene);
    std::printf ("backdrop %.9g %.9g %.9g\n", double (scene->backdropColor[0]), double (scene->backdropColor[1]),
                 double (scene->backdropColor[2]));
    std::printf ("fog %d\n", scene->description.fogType);
    // The colour line is left out when the fog type is 0.
    if (scene->description.fogType != 0)
        std::printf ("fog-color %.9g %.9g %.9g\n", double (scene->description.fogColor[0]),
                     double (scene->description.fogColor[1]), double (scene->description.fogColor[2]));
    // Must run before the free below, which gives back only the QuarnScene block allocated above.
    ReleaseSceneObjects (scene);
    std::free (scene);
    return 0;
}
