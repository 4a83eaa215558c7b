// The scene reader: scenes written by the scene writer, LWSC 5 item ids, real LightWave files,
// parents, shared objects, and damaged scenes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "assets/scene.h"
#include "base/alloc.h"
#include "base/archive.h"
#include "base/report.h"
#include "base/status.h"
#include "core/render_buffer.h"
#include "tests/lightwave_fixtures.h"
#include "tools/writers/archive_writer.h"
#include "tools/writers/scene_writer.h"

#include "render/object_prepare.h"
#include "tests/must_succeed.h"
#include "tests/engine_record.h"

namespace {

namespace fs = std::filesystem;

// Packs the entries into an archive in memory and opens it as "test.dat", the name TearDown
// closes. A failed ASSERT leaves only this helper, not the test that called it.
void OpenEntries (const std::vector<ArchiveEntryData>& entries)
{
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE (BuildArchive (entries, false, &image, &error)) << error;
    char message[256];
    ASSERT_TRUE (OpenArchiveFromMemory (image.data (), image.size (), "test.dat", message, sizeof message)) << message;
}

// The entry holds the text's bytes without a terminating zero, so its end is known only from the
// size.
ArchiveEntryData Entry (const std::string& name, const std::string& text)
{
    return {name, std::vector<uint8_t> (text.begin (), text.end ())};
}

// A slot that releases what the reader built into it when the test is done with it.
struct SlotRelease {
    void operator() (QuarnScene* scene) const
    {
        // The records go first, because they are reached through pointers kept in the slot itself.
        FreeSceneRecords (scene);
        std::free (scene);
    }
};
using SlotPtr = std::unique_ptr<QuarnScene, SlotRelease>;

// A zero-filled slot, as the timeline script hands it to the loader.
SlotPtr NewSlot ()
{
    // Allocated with calloc because SlotRelease gives the slot back with free. The zeros also
    // matter to the tests: fields a scene does not set are expected to read 0 or null.
    return SlotPtr (static_cast<QuarnScene*> (std::calloc (1, sizeof (QuarnScene))));
}

// Reads a scene file the reader must accept and resolves its parents; a refusal fails the test.
void Read (QuarnScene* scene, const char* path)
{
    QuarnError error {};
    // The reader checks parents itself, as the parent cases in DamagedScenesAreRefused show: they
    // get their message from ReadSceneFile alone.
    EXPECT_TRUE (ReadSceneFile (scene, path, &error)) << error.message;
}

// Stores the text under the path and reads it back from there. The default path is the one that
// the expected warnings and refusals quote.
SlotPtr Load (const std::string& text, const char* path = "Demo/test.lws")
{
    OpenEntries ({Entry (path, text)});
    SlotPtr scene = NewSlot ();
    Read (scene.get (), path);
    QuarnError error {};
    // The parents have been through ReadSceneFile already, so for a good scene this call must
    // succeed and change nothing.
    EXPECT_TRUE (ResolveSceneParents (scene.get (), &error)) << error.message;
    return scene;
}

// The message of a scene the reader must refuse (empty when it reads it). A refused slot keeps no
// items: the slot itself shows nothing was left behind.
std::string Refusal (const std::string& text, const char* path = "Demo/test.lws")
{
    OpenEntries ({Entry (path, text)});
    const SlotPtr scene = NewSlot ();
    QuarnError error {};
    // An accepted scene gives an empty message, which then fails the caller's comparison with the
    // expected text.
    if (ReadSceneFile (scene.get (), path, &error))
        return "";
    // A refusal halfway through must leave the slot as empty as it came, even if items had been
    // read before the error.
    EXPECT_EQ (scene->objects, nullptr);
    EXPECT_EQ (scene->objectCount, 0);
    EXPECT_EQ (scene->lightCount, 0);
    EXPECT_EQ (scene->cameraCount, 0);
    // Caption and exit code are the same for each refusal, so they are checked here once and the
    // callers compare only the message.
    EXPECT_STREQ (error.caption, "Error");
    EXPECT_EQ (error.exitCode, 1);
    return error.message;
}

// A light with just its type set; the rest keeps the defaults of the writer's record.
SceneLightRecord Light (int type)
{
    SceneLightRecord light;
    light.type = type;
    return light;
}

// One of each: a mesh with a pivot and two bones, a null parented to it, three kinds of light,
// two cameras, fog.
SceneRecord FullScene ()
{
    // Most values differ from one another, so a field read from the wrong place shows up. Several
    // tests below cut or replace pieces of the written text, so a change here can move or remove
    // the words they search for.
    SceneRecord scene;
    SceneObjectRecord mesh;
    mesh.name = "Demo/creature.lwo";
    mesh.layer = 2;
    // The tests read 0.5 back from channel 3 and the final 2 from channel 8.
    mesh.motion = StillMotion (1, 2, 3, 0.5f, 0.25f, 0.125f, 2);
    // Replaces the constant first channel by three keys of time and value, so it has to come after
    // StillMotion, which fills all the channels. At time 1 the curve is 4.
    mesh.motion[0] = MakeEnvelopeData ({{0, 0}, {1, 4}, {2, 0}}, 0);
    mesh.hasPivot = true;
    mesh.pivot[0] = 0.5f;
    mesh.pivot[1] = -1;
    mesh.pivot[2] = 2;
    SceneBoneRecord root;
    root.name = "Spine";
    root.restPosition[1] = 0.5f;
    root.restDirection[1] = 90;
    root.restLength = 0.75f;
    root.weightMapName = "Spine";
    // Written to the file as the hexadecimal item number 10000000, which the replacements in later
    // tests search for.
    root.parent = ObjectItem (0);
    // The copy keeps the root's rest position and direction; only the lines below make the two
    // bones differ.
    SceneBoneRecord tip = root;
    tip.name = "Tail";
    tip.weightMapName = "Tail";
    tip.restLength = 0.25f;
    // Bone 0 of object 0, which is the root because it comes first in the list below. In the file
    // this is 40000000.
    tip.parent = BoneItem (0, 0);
    mesh.bones = {root, tip};
    scene.objects.push_back (mesh);

    SceneObjectRecord null;
    null.isNull = true;
    null.name = "HorizontalGaussian";
    // The null is the second object, with index 1, and hangs on the mesh at index 0.
    null.parent = ObjectItem (0);
    scene.objects.push_back (null);

    SceneLightRecord sun = Light (kLightDistant);
    // Three different colour components, so that swapped channels would be noticed.
    sun.color[0] = 1;
    sun.color[1] = 0.9f;
    sun.color[2] = 0.8f;
    sun.intensity = 0.8f;
    SceneLightRecord lamp = Light (kLightPoint);
    lamp.falloffType = 1;
    lamp.range = 12.5f;
    // Makes the writer put "(envelope)" and a curve after "LightIntensity" where the sun has a
    // plain number.
    lamp.intensityAnimated = true;
    lamp.intensityEnvelope = MakeEnvelopeData ({{0, 0}, {1, 1}}, 3);
    SceneLightRecord spot = Light (kLightSpot);
    spot.coneAngle = 35;
    spot.edgeAngle = 7.5f;
    scene.lights = {sun, lamp, spot};

    SceneCameraRecord front;
    front.name = "Front";
    front.zoom = 2.5f;
    SceneCameraRecord top;
    top.name = "Top";
    // The second camera has a zoom curve and the first a constant, so both forms of "ZoomFactor"
    // are in the file.
    top.zoomAnimated = true;
    top.zoomEnvelope = MakeEnvelopeData ({{0, 3}, {2, 1}}, 0);
    scene.cameras = {front, top};

    scene.backdropColor[0] = 0.1f;
    scene.backdropColor[1] = 0.2f;
    scene.backdropColor[2] = 0.3f;
    // A type other than 0 is needed for the fog colour to be read back; FogTypeZeroReadsNoColour
    // covers the other case.
    scene.fogType = 1;
    scene.fogColor[0] = 0.25f;
    scene.fogColor[1] = 0.5f;
    scene.fogColor[2] = 0.75f;
    return scene;
}

// The minimal scene around one light or one object line: a camera and a backdrop.
std::string Tail ()
{
    SceneRecord scene;
    scene.cameras.resize (1);
    const std::string text = WriteScene (scene);
    // The result starts with the newline in front of "AddCamera". Callers that write their own
    // "AddCamera" line cut exactly that prefix off and append the rest.
    return text.substr (text.find ("\nAddCamera"));
}

// Gives each test an empty mesh table and closes the archive the test opened.
class SceneTest : public testing::Test {
protected:
    void SetUp () override
    {
        QuarnRenderBuffer* state = TestEngineRecord ();
        // ObjectInTheMeshTableIsShared leaves one entry in the table. Setting the count to 0 keeps
        // a later scene with the same file name from finding it.
        state->meshes.objectDataCount = 0;
    }
    void TearDown () override { CloseArchive ("test.dat"); }
};

// Writes FullScene, reads it back and compares it field by field with the numbers set there.
TEST_F (SceneTest, WrittenSceneReadsBack)
{
    const SlotPtr scene = Load (WriteScene (FullScene ()));

    // An ASSERT, because the lines below index into the array and must not run with fewer objects.
    ASSERT_EQ (scene->objectCount, 2);
    const QuarnObject& mesh = scene->objects[0];
    EXPECT_STREQ (mesh.fileName, "Demo/creature.lwo");
    EXPECT_EQ (mesh.layer, 2);
    EXPECT_EQ (mesh.isNull, 0);
    EXPECT_EQ (mesh.motion[0].keyCount, 3);
    // Time 1 falls on the second key, so the curve gives that key's value.
    EXPECT_FLOAT_EQ (EvaluateEnvelope (&mesh.motion[0], 1.0f), 4.0f);
    EXPECT_FLOAT_EQ (EvaluateEnvelope (&mesh.motion[3], 0.0f), 0.5f);
    EXPECT_FLOAT_EQ (EvaluateEnvelope (&mesh.motion[8], 0.0f), 2.0f);
    EXPECT_FLOAT_EQ (mesh.pivot[0], 0.5f);
    EXPECT_FLOAT_EQ (mesh.pivot[1], -1.0f);
    EXPECT_FLOAT_EQ (mesh.pivot[2], 2.0f);
    EXPECT_EQ (mesh.parentKind, kItemNone);

    ASSERT_EQ (mesh.boneCount, 2);
    const QuarnBone& root = mesh.bones[0];
    EXPECT_FLOAT_EQ (root.restPosition[1], 0.5f);
    EXPECT_FLOAT_EQ (root.restDirection[1], 90.0f);
    EXPECT_FLOAT_EQ (root.restLength, 0.75f);
    EXPECT_STREQ (root.weightMapName, "Spine");
    EXPECT_EQ (root.weightMapIndex, kNoWeightMap);  // the object is not prepared: no weight maps
    EXPECT_EQ (root.parentKind, kItemObject);
    // Parents end up as pointers into the scene's own arrays, no longer as item numbers.
    EXPECT_EQ (root.parent.object, &scene->objects[0]);
    EXPECT_EQ (mesh.bones[1].parentKind, kItemBone);
    EXPECT_EQ (mesh.bones[1].parent.bone, &mesh.bones[0]);

    const QuarnObject& null = scene->objects[1];
    EXPECT_EQ (null.isNull, 1);
    EXPECT_STREQ (null.fileName, "HorizontalGaussian");
    // A null has no geometry, so it has neither surfaces nor an array for them.
    EXPECT_EQ (null.surfaceCount, 0);
    EXPECT_EQ (null.surfaces, nullptr);
    EXPECT_EQ (null.boneCount, 0);
    EXPECT_EQ (null.parentKind, kItemObject);
    EXPECT_EQ (null.parent.object, &scene->objects[0]);

    ASSERT_EQ (scene->lightCount, 3);
    const QuarnLight& sun = scene->lights[0];
    EXPECT_EQ (sun.type, kLightDistant);
    EXPECT_FLOAT_EQ (sun.color[1], 0.9f);
    // The file gives three colour numbers; the fourth component is filled in as 1.
    EXPECT_FLOAT_EQ (sun.color[3], 1.0f);
    EXPECT_FLOAT_EQ (sun.intensity, 0.8f);
    // A constant intensity leaves the envelope without keys, and the lamp below has two. The key
    // count tells the two forms apart.
    EXPECT_EQ (sun.intensityEnvelope.keyCount, 0);
    EXPECT_EQ (sun.falloffType, 0);
    const QuarnLight& lamp = scene->lights[1];
    EXPECT_EQ (lamp.type, kLightPoint);
    EXPECT_EQ (lamp.intensityEnvelope.keyCount, 2);
    EXPECT_EQ (lamp.falloffType, 1);
    EXPECT_FLOAT_EQ (lamp.range, 12.5f);
    const QuarnLight& spot = scene->lights[2];
    EXPECT_EQ (spot.type, kLightSpot);
    EXPECT_FLOAT_EQ (spot.coneAngle, 35.0f);
    EXPECT_FLOAT_EQ (spot.edgeAngle, 7.5f);

    ASSERT_EQ (scene->cameraCount, 2);
    EXPECT_STREQ (scene->cameras[0].name, "Front");
    EXPECT_FLOAT_EQ (scene->cameras[0].zoom, 2.5f);
    EXPECT_EQ (scene->cameras[0].zoomEnvelope.keyCount, 0);
    // FullScene gives the cameras no motion, so -5 is the default of the writer's camera record.
    EXPECT_FLOAT_EQ (EvaluateEnvelope (&scene->cameras[0].motion[2], 0.0f), -5.0f);
    EXPECT_STREQ (scene->cameras[1].name, "Top");
    EXPECT_EQ (scene->cameras[1].zoomEnvelope.keyCount, 2);

    EXPECT_FLOAT_EQ (scene->backdropColor[2], 0.3f);
    EXPECT_EQ (scene->description.fogType, 1);
    EXPECT_FLOAT_EQ (scene->description.fogColor[0], 0.25f);
    EXPECT_FLOAT_EQ (scene->description.fogColor[2], 0.75f);
    // As with the lights, the fourth component does not come from the file.
    EXPECT_FLOAT_EQ (scene->description.fogColor[3], 1.0f);
}

// Nulls and meshes share one numbering in file order, so the mesh here is object 1 and its parent
// number 0 means the null.
TEST_F (SceneTest, FirstItemMayBeANull)
{
    SceneRecord record;
    SceneObjectRecord null;
    null.isNull = true;
    null.name = "Pivot";
    null.hasPivot = true;
    null.pivot[1] = 4;
    SceneObjectRecord mesh;
    mesh.name = "Demo/box.lwo";
    mesh.parent = ObjectItem (0);
    record.objects = {null, mesh};
    record.lights = {Light (kLightDistant)};
    record.cameras.resize (1);
    const SlotPtr scene = Load (WriteScene (record));
    ASSERT_EQ (scene->objectCount, 2);
    EXPECT_EQ (scene->objects[0].isNull, 1);
    EXPECT_EQ (scene->objects[0].surfaces, nullptr);
    EXPECT_FLOAT_EQ (scene->objects[0].pivot[1], 4.0f) << "a null's pivot places its children";
    EXPECT_EQ (scene->objects[1].isNull, 0);
    EXPECT_EQ (scene->objects[1].parent.object, &scene->objects[0]);
}

// With no objects the array pointer stays null, so the count must be looked at before objects is
// used.
TEST_F (SceneTest, SceneWithoutObjectsOrLights)
{
    SceneRecord record;
    record.cameras.resize (1);
    const SlotPtr scene = Load (WriteScene (record));
    EXPECT_EQ (scene->objectCount, 0);
    EXPECT_EQ (scene->objects, nullptr);
    EXPECT_EQ (scene->lightCount, 0);
    EXPECT_EQ (scene->cameraCount, 1);
}

// An object file already in the mesh table is shared: each item gets its own surface entries for
// the shared surfaces, and its bones find their weight maps by name.
TEST_F (SceneTest, ObjectInTheMeshTableIsShared)
{
    // Static, because the mesh table keeps pointers to these arrays after the test has ended;
    // SetUp resets only the count.
    static QuarnSurfaceData surfaces[2];
    // The name "Right" is there twice on purpose: a bone must get index 1, the first match, and
    // not 2.
    static char weightMaps[3][kMaxWeightMapNameLength + 1] = {"Left", "Right", "Right"};
    QuarnRenderBuffer* state = TestEngineRecord ();
    // The table entry is filled by hand, so the test needs no object file in its archive.
    QuarnObjectData& data = state->meshes.objectData[0];
    data = QuarnObjectData{};
    std::strcpy (data.fileName, "Demo/box.lwo");
    data.layer = 1;
    data.surfaces = surfaces;
    data.surfaceCount = 2;
    data.weightMapNames = weightMaps;
    data.weightMapCount = 3;
    // The entry counts as part of the table only once the count includes it.
    state->meshes.objectDataCount = 1;

    SceneRecord record;
    SceneObjectRecord box;
    box.name = "Demo/box.lwo";
    SceneBoneRecord right;
    right.weightMapName = "Right";
    right.parent = ObjectItem (0);
    SceneBoneRecord none = right;
    none.weightMapName = "Elbow";
    SceneBoneRecord unnamed = right;
    unnamed.weightMapName = "";
    // Three bones for three lookups: a name the object has, one it lacks and an empty one. The
    // last two must both end as kNoWeightMap.
    box.bones = {right, none, unnamed};
    SceneObjectRecord other;
    other.name = "Demo/other.lwo";
    SceneObjectRecord secondLayer;
    secondLayer.name = "Demo/box.lwo";
    secondLayer.layer = 2;  // another layer of the same file is another object
    // Items 0 and 1 match the table entry in name and layer. Item 2 differs in its name and item 3
    // only in its layer.
    record.objects = {box, box, other, secondLayer};
    record.cameras.resize (1);
    const std::string text = WriteScene (record);

    std::vector<SlotPtr> scenes;
    // The same text under two paths shows that sharing works between scenes as well as between two
    // items of one scene.
    OpenEntries ({Entry ("Demo/a.lws", text), Entry ("Demo/b.lws", text)});
    for (const char* path : {"Demo/a.lws", "Demo/b.lws"}) {
        scenes.push_back (NewSlot ());
        Read (scenes.back ().get (), path);
        // Reading alone does not look into the mesh table. This step links the items to it and
        // gives them their surface entries.
        ShareSceneObjects (state, scenes.back ().get (), path, MustSucceed ());
    }
    for (const SlotPtr& scene : scenes) {
        for (int o = 0; o < 2; ++o) {
            const QuarnObject& object = scene->objects[o];
            EXPECT_EQ (object.dataIndex, 0);
            // The item points at the table's own entry, not at a copy.
            EXPECT_EQ (PreparedObject (object), &data);
            ASSERT_EQ (object.surfaceCount, 2);
            EXPECT_EQ (PreparedSurface (object, 1), &surfaces[1]);
            EXPECT_EQ (object.surfaces[1].vertexProgram, 0u);
            EXPECT_EQ (object.bones[0].weightMapIndex, 1);  // the first of the two maps named "Right"
            EXPECT_EQ (object.bones[1].weightMapIndex, kNoWeightMap);
            EXPECT_EQ (object.bones[2].weightMapIndex, kNoWeightMap);
        }
        // Both items show the same surfaces, but each has an array of its own, so what is set on
        // one does not reach the other.
        EXPECT_NE (scene->objects[0].surfaces, scene->objects[1].surfaces);
        // Not finding an entry is no error: the item simply stays unprepared.
        for (int o : {2, 3}) {
            EXPECT_EQ (scene->objects[o].dataIndex, kNoObjectData) << o;
            EXPECT_EQ (PreparedObject (scene->objects[o]), nullptr) << o;
        }
    }
    // Sharing only looks entries up. The items without a match have not been added to the table.
    EXPECT_EQ (state->meshes.objectDataCount, 1);
    // The surface entries are the preparation's, not the reader's: released here, before the slots.
    for (const SlotPtr& scene : scenes)
        for (int o = 0; o < scene->objectCount; ++o) {
            QuarnFree (scene->objects[o].surfaces);
            // Cleared so that the slot holds no pointer to freed memory when SlotRelease runs.
            scene->objects[o].surfaces = nullptr;
        }
}

// What follows "LightIntensity", and which entries a light of each type reads.
TEST_F (SceneTest, LightEntries)
{
    // Each key line gives the value, the time, the shape code and six parameters, so the second
    // key is 1 at time 1 with shape 3.
    const std::string envelope = "{ Envelope\n 2\n Key 0 0 0 0 0 0 0 0 0\n Key 1 1 3 0 0 0 0 0 0\n Behaviors 1 1\n}\n";
    const std::string motion = WriteEnvelopeChannels (StillMotion (0, 0, 0));
    // The text of one light's entries and what must come out of it. A 0 for range or cone means
    // that the entry was absent or had to be passed over: the point light with "LightConeAngle 45"
    // expects a cone of 0.
    struct Case {
        const char* name;
        std::string entries;              // between the motion and "ShadowType"
        float intensity;
        int intensityKeys;
        int type;
        int falloffType;
        float range;
        float coneAngle;
    } cases[] = {
        {"constant intensity", "LightColor 1 1 1\nLightIntensity 0.8\nLightType 0\n", 0.8f, 0, 0, 0, 0, 0},
        {"intensity envelope", "LightColor 1 1 1\nLightIntensity (envelope)\n" + envelope + "LightType 0\n", 0, 2, 0, 0,
         0, 0},
        {"point light skips cone entries",
         "LightColor 1 1 1\nLightIntensity 1\nLightType 1\nLightConeAngle 45\nLightEdgeAngle 5\n", 1, 0, 1, 0, 0, 0},
        {"falloff right after the type", "LightColor 1 1 1\nLightIntensity 1\nLightType 1\nLightFalloffType 2\nLightRange 7\n",
         1, 0, 1, 2, 7, 0},
        {"spot light without falloff keeps the word after its type",
         "LightColor 1 1 1\nLightIntensity 1\nLightType 2\nLightConeAngle 40\nLightEdgeAngle 5\n", 1, 0, 2, 0, 0, 40},
        {"pivot and parent are read past",
         "PivotPosition 1 2 3\nParentItem 10000000\nLightColor 1 1 1\nLightIntensity 1\nLightType 0\n", 1, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE (c.name);
        // Newer LightWave writes more entries after the shadow type; they are read past.
        const std::string text = "LWSC\n3\n\nAddLight\nLightName L\nLightMotion\n" + motion + c.entries +
                                 "ShadowType 1\nShadowColor 0 0 0\nPlugin LightHandler 1 DistantLight\nEndPlugin\n" +
                                 Tail ();
        // Each case is a scene of its own with one light, built around the case's entries, and
        // with the camera from Tail after it.
        const SlotPtr scene = Load (text);
        ASSERT_EQ (scene->lightCount, 1);
        const QuarnLight& light = scene->lights[0];
        EXPECT_FLOAT_EQ (light.intensity, c.intensity);
        // Two keys in the envelope case and none in the others. In that case the constant
        // intensity stays 0.
        EXPECT_EQ (light.intensityEnvelope.keyCount, c.intensityKeys);
        EXPECT_EQ (light.type, c.type);
        EXPECT_EQ (light.falloffType, c.falloffType);
        EXPECT_FLOAT_EQ (light.range, c.range);
        EXPECT_FLOAT_EQ (light.coneAngle, c.coneAngle);
        // Finding the camera shows that the reader got past the extra entries and the plug-in
        // block without losing its place.
        EXPECT_EQ (scene->cameraCount, 1);
    }
}

// With fog type 0 the colour in the slot must survive, so the reader may neither read a colour nor
// clear the one it finds.
TEST_F (SceneTest, FogTypeZeroReadsNoColour)
{
    SceneRecord record = FullScene ();
    record.fogType = 0;
    OpenEntries ({Entry ("Demo/test.lws", WriteScene (record))});
    // Load would make its own zero-filled slot, leaving no chance to put a colour in before the
    // file is read.
    const SlotPtr scene = NewSlot ();
    scene->description.fogColor[0] = 9;  // as the preset left it
    Read (scene.get (), "Demo/test.lws");
    EXPECT_EQ (scene->description.fogType, 0);
    EXPECT_FLOAT_EQ (scene->description.fogColor[0], 9.0f);
}

// One object for each kind of parent, plus one object without a parent and one whose parent is of
// an unknown kind.
TEST_F (SceneTest, ParentsResolveByKindAndIndex)
{
    SceneRecord record;
    for (int i = 0; i < 3; ++i) {
        SceneObjectRecord object;
        object.name = "Demo/part" + std::to_string (i) + ".lwo";
        // Only object 0 gets bones: object 2 is attached to the second of them.
        object.bones.resize (i == 0 ? 2 : 0);
        record.objects.push_back (object);
    }
    record.objects[0].bones[0].parent = ObjectItem (0);
    record.objects[0].bones[1].parent = ObjectItem (0);
    // A reference forward: object 2 is read after object 1, so parents can be resolved only once
    // all the items are in place.
    record.objects[1].parent = ObjectItem (2);
    record.objects[2].parent = BoneItem (0, 1);
    // These become objects 3, 4 and 5, in the order in which they are inserted below.
    SceneObjectRecord onLight, onCamera, odd;
    onLight.isNull = onCamera.isNull = odd.isNull = true;
    onLight.name = "OnLight";
    onLight.parent = LightItem (0);
    onCamera.name = "OnCamera";
    onCamera.parent = CameraItem (0);
    odd.name = "Odd";
    // The first hexadecimal digit of an item number is its kind, and 7 is none the reader follows.
    // The expectation below finds this 7 in parentKind.
    odd.parent = 0x70000003;
    record.objects.insert (record.objects.end (), {onLight, onCamera, odd});
    record.lights = {Light (kLightPoint)};
    record.cameras.resize (1);
    const SlotPtr scene = Load (WriteScene (record));

    EXPECT_EQ (scene->objects[0].parentKind, kItemNone);
    EXPECT_EQ (scene->objects[1].parentKind, kItemObject);
    EXPECT_EQ (scene->objects[1].parent.object, &scene->objects[2]);
    EXPECT_EQ (scene->objects[2].parentKind, kItemBone);
    EXPECT_EQ (scene->objects[2].parent.bone, &scene->objects[0].bones[1]);
    EXPECT_EQ (scene->objects[3].parentKind, kItemLight);
    EXPECT_EQ (scene->objects[3].parent.light, &scene->lights[0]);
    EXPECT_EQ (scene->objects[4].parentKind, kItemCamera);
    EXPECT_EQ (scene->objects[4].parent.camera, &scene->cameras[0]);
    EXPECT_EQ (scene->objects[5].parentKind, 7);  // a kind nothing follows keeps its number
    // The whole number is kept, so nothing may treat parent as a pointer before looking at
    // parentKind.
    EXPECT_EQ (scene->objects[5].parent.number, 0x70000003u);

    // A second call leaves the references alone.
    QuarnScene copy = *scene;
    QuarnError error {};
    EXPECT_TRUE (ResolveSceneParents (&copy, &error));
    // The call worked on the same object records, and the bone pointer is still right: a resolved
    // reference is not taken for a number again.
    EXPECT_EQ (copy.objects[2].parent.bone, &scene->objects[0].bones[1]);
}

// LWSC 4 and 5 write an item id after "LoadObjectLayer LAYER", "AddNullObject", "AddLight" and
// "AddCamera".
TEST_F (SceneTest, NewerFormatsWriteItemIds)
{
    // The same still motion serves the object, the null and the light, because only the item ids
    // matter here.
    const std::string motion = WriteEnvelopeChannels (StillMotion (0, 0, 0));
    // A format newer than 5 is read as 5, with a warning.
    for (const char* version : {"4", "5", "6", "2019"}) {
        SCOPED_TRACE (version);
        // Captured anew for each version, since the expected output depends on it.
        testing::internal::CaptureStderr ();
        const std::string text = std::string ("LWSC\n") + version + "\n\nFirstFrame 1\n\n" +
                                 "LoadObjectLayer 3 10000000 Objects/box.lwo\nChangeObject 0\nShowObject 7 -1\n"
                                 "ObjectMotion\n" + motion + "ParentItem 10000001\nShadowOptions 7\n\n"
                                 "AddNullObject 10000001 Null\nShowObject 7 -1\nObjectMotion\n" + motion +
                                 "ShadowOptions 7\n\nAmbientColor 1 1 1\n\n"
                                 "AddLight 20000000\nLightName Light\nLightMotion\n" + motion +
                                 "LightColor 1 1 1\nLightIntensity 1\nLightType 0\nShadowType 0\nShadowColor 0 0 0\n" +
                                 "\nAddCamera 30000000" + Tail ().substr (std::strlen ("\nAddCamera"));
        // Had the id been taken for the path or the name, the checks below would find it in
        // fileName.
        const SlotPtr scene = Load (text);
        const std::string err = testing::internal::GetCapturedStderr ();
        // Versions 4 and 5 must print nothing, while 6 and 2019 each give this one line.
        EXPECT_EQ (err, std::atoi (version) <= 5 ? std::string ()
                                                 : std::string ("warning: Demo/test.lws: scene format version ") +
                                                       version + " is newer than 5: it is read as version 5\n");
        ASSERT_EQ (scene->objectCount, 2);
        EXPECT_STREQ (scene->objects[0].fileName, "Objects/box.lwo");
        EXPECT_EQ (scene->objects[0].layer, 3);
        // The id 10000001 is object 1, the null that follows the mesh in the file.
        EXPECT_EQ (scene->objects[0].parent.object, &scene->objects[1]);
        EXPECT_STREQ (scene->objects[1].fileName, "Null");
        EXPECT_EQ (scene->objects[1].isNull, 1);
        EXPECT_EQ (scene->lightCount, 1);
        EXPECT_EQ (scene->cameraCount, 1);
    }
}

// A null item's name is the whole rest of its line, spaces and all; only the blanks at the end of
// the line are dropped. An object file path stays one word.
TEST_F (SceneTest, NullNamesRunToTheEndOfTheLine)
{
    const std::string motion = WriteEnvelopeChannels (StillMotion (0, 0, 0));
    // Builds a version 5 scene around the given "AddNullObject" line. The null's parent is the
    // mesh, which lets the test see whether the lines after the name were still understood.
    auto sceneWith = [&] (const std::string& nullLine) {
        return std::string ("LWSC\n5\n\n") + "LoadObjectLayer 1 10000000 Objects/box.lwo\n" + "ObjectMotion\n" + motion +
               "ShadowOptions 7\n\n" + nullLine + "ShowObject 7 -1\nObjectMotion\n" + motion +
               "ParentItem 10000000\nShadowOptions 7\n" + "\nAddLight 20000000\nLightName Light\nLightMotion\n" + motion +
               "LightColor 1 1 1\nLightIntensity 1\nLightType 0\nShadowType 1\nShadowColor 0 0 0\n" +
               "\nAddCamera 30000000" + Tail ().substr (std::strlen ("\nAddCamera"));
    };
    // The second case ends in blanks, a tab and a carriage return: these are dropped, while the
    // space inside "Null (2)" stays.
    struct Case {
        const char* line;
        const char* name;
    } cases[] = {
        {"AddNullObject 10000001 Camera Target\n", "Camera Target"},
        {"AddNullObject 10000001 Null (2)  \t\r\n", "Null (2)"},
        {"AddNullObject 10000001 HorizontalGaussian\n", "HorizontalGaussian"},
        {"AddNullObject 10000001 HorizontalGaussian copy\n", "HorizontalGaussian copy"},
    };
    // Each line must leave two objects, with the mesh's path untouched beside the null's name.
    for (const Case& c : cases) {
        SCOPED_TRACE (c.line);
        const SlotPtr scene = Load (sceneWith (c.line));
        ASSERT_EQ (scene->objectCount, 2);
        EXPECT_STREQ (scene->objects[0].fileName, "Objects/box.lwo");
        EXPECT_STREQ (scene->objects[1].fileName, c.name);
        EXPECT_EQ (scene->objects[1].parent.object, &scene->objects[0]) << "the entries after the name are read";
    }
    // "Null " and 130 letters make a name of 135 characters, over the limit of 127. The long word
    // alone is within the 135 characters a word may have, so it is the name limit that refuses it.
    EXPECT_THAT (Refusal (sceneWith ("AddNullObject 10000001 Null " + std::string (130, 'x') + "\n")),
                 testing::HasSubstr ("is longer than 127 characters"));
}

// Item entries that ask for what the player does not show are warned once per file and kind, with
// their count: a target to aim at, a dissolve, a morph, a plug-in other than the camera's and the
// light's kind, inverse kinematics, an expression, a light's own shadows, the ambient light. The
// scene still loads. (LightWave writes them after the item's motion; the ambient light between the
// objects and the lights.)
TEST_F (SceneTest, WhatItemsAskForAndIsNotShownIsWarned)
{
    const std::string motion = WriteEnvelopeChannels (StillMotion (0, 0, 0));
    // Puts the pieces where the reader meets them: object entries after the object's motion, scene
    // entries between the objects and the light, camera entries right after the "AddCamera" line.
    auto sceneWith = [&] (const std::string& objectEntries, const std::string& cameraEntries,
                          const std::string& sceneEntries, const std::string& shadowType) {
        return std::string ("LWSC\n5\n\n") + "LoadObjectLayer 1 10000000 Objects/box.lwo\n" + "ObjectMotion\n" + motion +
               objectEntries + "ShadowOptions 7\n" + sceneEntries + "\nAddLight 20000000\nLightName Light\nLightMotion\n" +
               motion + "LightColor 1 1 1\nLightIntensity 1\nLightType 0\nShadowType " + shadowType +
               "\nShadowColor 0 0 0\n" + "\nAddCamera 30000000\n" + cameraEntries +
               Tail ().substr (std::strlen ("\nAddCamera\n"));
    };
    // What is inserted and the one warning it must give. Entries that ask for nothing are not
    // counted: a dissolve of 0 gives no warning, and GoalItem with HController 1, PController 0
    // and BController 2 counts 3, not 4.
    const struct {
        const char* objectEntries;
        const char* cameraEntries;
        const char* told;                 // the warning's text after "Demo/test.lws: not shown: ", or ""
        const char* sceneEntries = "";
        // "0" unless a case says otherwise, because another shadow type gives a warning of its own
        // and would disturb the cases that expect none.
        const char* shadowType = "0";
    } cases[] = {
        {"ObjectDissolve 0\n", "Plugin CameraHandler 1 Perspective\nEndPlugin\n", ""},
        {"ObjectDissolve 0.5\n", "", "1 object dissolves (ObjectDissolve)"},
        {"ObjectDissolve (envelope)\n", "", "1 object dissolves (ObjectDissolve)"},
        {"", "TargetItem 10000000\n", "1 items aimed at a target (TargetItem)"},
        {"MorphTarget 10000000\n", "", "1 morph targets (MorphTarget)"},
        {"Plugin ItemMotionHandler 1 Oscillator\nEndPlugin\nPlugin DisplacementHandler 1 Bend\nEndPlugin\n", "",
         "2 plug-ins (motion modifiers, deformers, filters)"},
        {"HController 0\nPController 0\nBController 0\nIKInitialState 0\nGoalStrength 1\n", "", ""},
        {"GoalItem 10000000\nHController 1\nPController 0\nBController 2\n", "",
         "3 inverse kinematics goals and controllers (GoalItem, HController, PController, BController)"},
        {"Plugin ChannelHandler 1 LW_Expression\nEndPlugin\n", "", "1 expressions (channels driven by LW_Expression)"},
        {"", "", "1 lights casting shadows by the scene file's settings (ShadowType; shadows come from the scene's look)",
         "", "1"},
        {"", "", "", "\nAmbientColor 1 1 1\nAmbientIntensity 0\n"},
        {"", "", "the ambient light (AmbientColor 1 0.5 0, AmbientIntensity 0.25; added under surfaces lightwave)",
         "\nAmbientColor 1 0.5 0\nAmbientIntensity 0.25\n"},
        {"", "", "1 animated ambient light (an AmbientIntensity envelope; no ambient light is added)",
         "\nAmbientColor 1 1 1\nAmbientIntensity (envelope)\n{ Envelope\n  1\n  Key 0.25 0 0 0 0 0 0 0 0\n"
         "  Behaviors 1 1\n}\n"},
    };
    // The inserted pieces together serve as the trace, since the cases have no names.
    for (const auto& c : cases) {
        SCOPED_TRACE (std::string (c.objectEntries) + c.cameraEntries + c.sceneEntries + c.shadowType);
        const std::string text = sceneWith (c.objectEntries, c.cameraEntries, c.sceneEntries, c.shadowType);
        testing::internal::CaptureStderr ();
        const SlotPtr scene = Load (text);
        const std::string err = testing::internal::GetCapturedStderr ();
        EXPECT_EQ (scene->objectCount, 1);
        EXPECT_EQ (scene->cameraCount, 1);
        // An empty text means that nothing at all may be printed. Otherwise the whole output is
        // compared, so a second warning fails the case too.
        if (c.told[0] == '\0')
            EXPECT_EQ (err, "");
        else
            EXPECT_EQ (err, "warning: Demo/test.lws: not shown: " + std::string (c.told) + "\n");
    }
}

// Bones that newer LightWave writes after the object's "ShadowOptions" still belong to it.
TEST_F (SceneTest, BonesAfterShadowOptionsBelongToTheObject)
{
    // The writer puts "ShadowOptions" after the bones, so the newer order has to be made by
    // editing its text.
    SceneRecord record;
    SceneObjectRecord mesh;
    mesh.name = "Demo/arm.lwo";
    mesh.bones.resize (2);
    mesh.bones[0].parent = ObjectItem (0);
    mesh.bones[1].parent = BoneItem (0, 0);
    mesh.bones[1].restLength = 3;
    record.objects = {mesh};
    record.cameras.resize (1);
    std::string text = WriteScene (record);
    // Move the object's "ShadowOptions" entry in front of its bones.
    text.erase (text.find ("ShadowOptions 7\n"), 16);
    // Inserted before the first bone only. The piece ends without a newline because the text it
    // pushes back begins with one. "BoneFalloffType" is a further entry that has to be read past
    // on the way to the bones.
    text.insert (text.find ("\nAddBone"), "\nShadowOptions 7\nBoneFalloffType 5");
    const SlotPtr scene = Load (text);
    // If "ShadowOptions" ended the object, its two bones would be missing here.
    ASSERT_EQ (scene->objects[0].boneCount, 2);
    EXPECT_FLOAT_EQ (scene->objects[0].bones[1].restLength, 3.0f);
    // The parent number still counts bones within this object, so bone 1 finds bone 0.
    EXPECT_EQ (scene->objects[0].bones[1].parent.bone, &scene->objects[0].bones[0]);
}

// Odd envelope codes in several items of one scene: the scene loads, the curves keep their codes,
// and the file gives one warning that names it.
TEST_F (SceneTest, OddEnvelopesOfAllItemsWarnOnce)
{
    // The three faults below sit in a mesh, a null and a camera, to show that they are gathered
    // over the whole file and not told item by item.
    SceneRecord record = FullScene ();
    record.objects[0].motion[0].keys[1].shape = 11;
    // A behaviour code outside 0 to 5, in a channel of the null.
    record.objects[1].motion[4].preBehavior = 9;
    // The key before it is at time 0, so -1 makes the times run backwards.
    record.cameras[1].zoomEnvelope.keys[1].time = -1;
    // The count may already hold warnings from earlier tests, so only the difference is checked.
    const int warnings = WarningCount ();
    testing::internal::CaptureStderr ();
    const SlotPtr scene = Load (WriteScene (record));
    const std::string err = testing::internal::GetCapturedStderr ();
    EXPECT_EQ (WarningCount (), warnings + 1);
    // Position 0 makes this a test for the beginning of the output; the other two parts are
    // searched for anywhere after it.
    EXPECT_EQ (err.rfind ("warning: Demo/test.lws: 1 envelope key has a shape code outside 0 to 5", 0), 0u) << err;
    EXPECT_NE (err.find ("; 1 envelope behaviour code is outside 0 to 5"), std::string::npos) << err;
    EXPECT_NE (err.find ("; 1 envelope key is earlier than the key before it"), std::string::npos) << err;
    // One newline means one line, so the three findings share a single warning.
    EXPECT_EQ (std::count (err.begin (), err.end (), '\n'), 1) << err;
    // The odd code is kept as read and not replaced by a valid one, so whatever evaluates the
    // curve has to cope with it.
    EXPECT_EQ (scene->objects[0].motion[0].keys[1].shape, 11);
    EXPECT_FLOAT_EQ (EvaluateEnvelope (&scene->objects[0].motion[0], 0.5f), 0.0f);  // only the offset
    EXPECT_EQ (scene->objects[1].motion[4].preBehavior, 9);
    EXPECT_FLOAT_EQ (scene->cameras[1].zoomEnvelope.keys[1].time, -1.0f);
}

// The scene files of the LightWave fixtures in the formats this reader knows (LWSC 3 and 5).
TEST_F (SceneTest, LightWaveFixturesRead)
{
    const fs::path folder = fs::path (kLightWaveFixtures) / "assimp/LWS";
    // Without the folder the test fails here; it does not pass by having found nothing to read.
    ASSERT_TRUE (fs::is_directory (folder)) << "no fixtures in " << folder;
    int read = 0;
    for (const auto& file : fs::directory_iterator (folder)) {
        if (file.path ().extension () != ".lws")
            continue;
        // Opened as binary, so the reader gets the bytes exactly as the file has them.
        std::ifstream in (file.path (), std::ios::binary);
        const std::string text ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char> ());
        if (text.rfind ("LWSC\n2", 0) == 0)
            continue;  // keys written inline: a format this reader does not take
        SCOPED_TRACE (file.path ().filename ().string ());
        testing::internal::CaptureStderr ();
        // Each file is read under the default path of Load, which is why the warnings name
        // "Demo/test.lws" and not the fixture. SCOPED_TRACE gives the real name.
        const SlotPtr scene = Load (text);
        // Their camera and light plug-ins are the kinds read from their own entries: what goes
        // unshown is LightWave's defaults, a light's ray-traced shadows and an ambient light of 5 %.
        EXPECT_EQ (testing::internal::GetCapturedStderr (),
                   "warning: Demo/test.lws: not shown: 1 lights casting shadows by the scene file's settings "
                   "(ShadowType; shadows come from the scene's look)\n"
                   "warning: Demo/test.lws: not shown: the ambient light (AmbientColor 1 1 1, AmbientIntensity 0.05; "
                   "added under surfaces lightwave)\n");
        ASSERT_EQ (scene->objectCount, 1);
        EXPECT_STREQ (scene->objects[0].fileName, "simple_cube.lwo");
        EXPECT_EQ (scene->objects[0].layer, 1);
        // At least one key, because the number of keys may differ from file to file, whereas the
        // values checked exactly are the same in all.
        EXPECT_GE (scene->objects[0].motion[0].keyCount, 1);
        EXPECT_EQ (scene->lightCount, 1);
        ASSERT_EQ (scene->cameraCount, 1);
        EXPECT_STREQ (scene->cameras[0].name, "Camera");
        EXPECT_FLOAT_EQ (scene->cameras[0].zoom, 3.2f);
        EXPECT_EQ (scene->description.fogType, 0);
        // An ASSERT that fails above leaves the test before this line, so only files that were
        // read are counted.
        ++read;
    }
    // Guards against a folder in which nearly everything was skipped, which would otherwise pass
    // unnoticed.
    EXPECT_GE (read, 10);
}

// Runs the built command line tool as a separate process on FullScene and looks for lines in its
// output.
TEST_F (SceneTest, ToolPrintsTheScene)
{
    // The process id in the name keeps test runs side by side from overwriting each other's file.
    const fs::path path = fs::temp_directory_path () / ("quarn-scene-test-" + std::to_string (getpid ()) + ".lws");
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the tool opens it.
    std::ofstream (path, std::ios::binary) << WriteScene (FullScene ());
    // Error output is joined to the normal output, so a failure message of the tool appears in the
    // test's report.
    const std::string command = std::string (QUARN_BINARY_DIR) + "/quarn-tool scene " + path.string () + " 2>&1";
    FILE* pipe = popen (command.c_str (), "r");
    std::string out;
    char buffer[4096];
    size_t got;
    // Reads until the tool closes its output; fread gives 0 at the end.
    while ((got = std::fread (buffer, 1, sizeof buffer, pipe)) > 0)
        out.append (buffer, got);
    // Waits for the tool to finish and gives its wait status, from which the exit code is taken
    // below.
    const int status = pclose (pipe);
    // Removed before the checks, so a failed one leaves no file behind.
    fs::remove (path);
    ASSERT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 0) << out;
    // The lines are looked for one by one, so their order is free and the tool may print more.
    // Floats have nine significant digits, which makes the backdrop's 0.1 read 0.100000001.
    for (const char* line : {"objects 2\n", "object.0.mesh Demo/creature.lwo\n", "object.0.layer 2\n",
                             "object.0.pivot 0.5 -1 2\n", "object.0.bone.1.parent object.0.bone.0\n",
                             "object.0.bone.0.weight-map Spine\n", "object.1.null HorizontalGaussian\n",
                             "object.1.parent object.0\n", "lights 3\n", "light.1.intensity envelope 2\n",
                             "light.1.range 12.5\n", "light.2.cone 35 7.5\n", "camera.1.name Top\n",
                             "camera.0.zoom 2.5\n", "backdrop 0.100000001 0.200000003 0.300000012\n", "fog 1\n",
                             "fog-color 0.25 0.5 0.75\n"})
        EXPECT_NE (out.find (line), std::string::npos) << line << "\n" << out;
}

// [SECTION] Damaged scenes

std::string Repeat (const std::string& text, int count)
{
    // A count of 0 gives an empty text.
    std::string result;
    for (int i = 0; i < count; ++i)
        result += text;
    return result;
}

// Each damaged text must be refused with a message that names the file. Refusal also checks that
// the slot is left empty.
TEST_F (SceneTest, DamagedScenesAreRefused)
{
    const std::string full = WriteScene (FullScene ());
    const std::string motion = WriteEnvelopeChannels (StillMotion (0, 0, 0));
    // The smallest items the reader accepts, to be repeated until a limit is passed. In version 3
    // no id follows the "Add" words.
    const std::string null = "AddNullObject N\nObjectMotion\n" + motion + "ShadowOptions 7\n";
    const std::string light = "AddLight\nLightMotion\n" + motion + "LightColor 1 1 1\nLightIntensity 1\nLightType 0\nShadowType 1\n";
    const std::string bone = "AddBone\nBoneRestPosition 0 0 0\nBoneRestDirection 0 0 0\nBoneRestLength 1\nBoneMotion\n" +
                             motion + "ParentItem 10000000\n";
    // Changes the first place where the text occurs, in a copy of the full scene. The text must be
    // there: otherwise find gives npos and replace throws. "ParentItem 10000000\nShadowOptions"
    // includes the next line so as to hit the null and not the mesh's first bone.
    auto replace = [&] (const std::string& from, const std::string& to) {
        std::string text = full;
        text.replace (text.find (from), from.size (), to);
        return text;
    };
    // Limits are passed by exactly one: 257 objects, 51 bones, 9 lights, a path of 128 characters,
    // a word of 136. The cycle case gives object 0 the parent 10000001, and object 1 already has
    // object 0 as its parent, so the two form a ring.
    struct Case {
        const char* name;
        std::string text;
        // A regular expression, so the parentheses in item names are escaped and "p+" stands for
        // the long run of letters.
        const char* message;
    } cases[] = {
        {"not a scene", "LWOB\n3\n", "not a LightWave scene"},
        {"inline keys", "LWSC\n2\n\nLoadObject box.lwo\n", "version 2 is not read"},
        {"empty", "", "not a LightWave scene"},
        {"no items", "LWSC\n3\n\nFirstFrame 1\n", "ends before its first item"},
        {"ends inside an object", full.substr (0, full.find ("PivotPosition")), "ends inside object 0 \\(Demo/creature.lwo\\)"},
        {"ends inside a bone", full.substr (0, full.find ("BoneRestLength")), "ends inside bone 0 of object 0"},
        {"ends inside a light", full.substr (0, full.find ("LightType 2")), "ends inside light 2"},
        {"ends inside a camera", full.substr (0, full.find ("ZoomFactor (envelope)")), "ends inside camera 1 \\(Top\\)"},
        {"ends before the fog", full.substr (0, full.find ("FogType")), "ends inside the scene's backdrop and fog"},
        {"257 objects", "LWSC\n3\n\n" + Repeat (null, 257) + light + Tail (), "more than 256 objects"},
        {"51 bones", "LWSC\n3\n\nLoadObjectLayer 1 a.lwo\nObjectMotion\n" + motion + Repeat (bone, 51) +
                     "ShadowOptions 7\n" + Tail (),
         "object 0 \\(a.lwo\\) has more than 50 bones"},
        {"9 lights", "LWSC\n3\n\n" + Repeat (light, 9) + Tail (), "more than 8 lights"},
        {"9 cameras", "LWSC\n3\n\n" + Repeat (Tail ().substr (0, Tail ().find ("\nSolidBackdrop")), 9) + Tail (),
         "more than 8 cameras"},
        {"path of 128 characters", replace ("Demo/creature.lwo", std::string (128, 'p')),
         "the name \"p+\" after \"LoadObjectLayer\" is longer than 127 characters"},
        {"camera name of 128 characters", replace ("CameraName Top", "CameraName " + std::string (128, 'c')),
         "after \"CameraName\" is longer than 127"},
        {"weight map of 64 characters", replace ("BoneWeightMapName Tail", "BoneWeightMapName " + std::string (64, 'w')),
         "after \"BoneWeightMapName\" is longer than 63"},
        {"word of 136 characters", replace ("AmbientColor", std::string (136, 'x')),
         "byte [0-9]+, in object 1 \\(HorizontalGaussian\\): the word \"x+...\" is longer than 135 characters"},
        {"missing parent", replace ("ParentItem 40000000", "ParentItem 40050000"),
         "bone 1 of object 0 \\(Demo/creature.lwo\\) has the parent item 40050000, which the scene does not have"},
        {"parent light missing", replace ("ParentItem 10000000\nShadowOptions", "ParentItem 20000009\nShadowOptions"),
         "object 1 \\(HorizontalGaussian\\) has the parent item 20000009"},
        {"parent cycle", replace ("PivotPosition", "ParentItem 10000001\nPivotPosition"),
         "is its own ancestor"},
        {"own parent", replace ("ParentItem 10000000\nShadowOptions", "ParentItem 10000001\nShadowOptions"),
         "object 1 \\(HorizontalGaussian\\) is its own ancestor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE (c.name);
        // The text of a case that is wrongly accepted comes back empty and fails both checks
        // below.
        const std::string message = Refusal (c.text);
        EXPECT_THAT (message, testing::StartsWith ("Demo/test.lws: "));
        // Matches anywhere in the message, so the cases give only the part that belongs to them.
        EXPECT_THAT (message, testing::ContainsRegex (c.message));
    }
    // The exact text: the file, the byte, the item and the word.
    EXPECT_EQ (Refusal (replace ("AmbientColor", std::string (136, 'x'))),
               "Demo/test.lws: byte " + std::to_string (full.find ("AmbientColor")) +
                   ", in object 1 (HorizontalGaussian): the word \"" + std::string (40, 'x') +
                   "...\" is longer than 135 characters");
}

// Entries that are odd but can be read past: the scene is read, with one warning naming the file,
// the byte, the item and what was odd; the field keeps its value, and an item that meets the next
// one before an entry it reads keeps its values from there on.
TEST_F (SceneTest, OddEntriesReadOnWithAWarning)
{
    // The offsets in the expected warnings are searched for in this text or its edited copies, so
    // they follow when the writer's layout changes.
    const std::string full = WriteScene (FullScene ());
    auto replace = [&] (const std::string& from, const std::string& to) {
        std::string text = full;
        text.replace (text.find (from), from.size (), to);
        return text;
    };
    // The offset of the first `word` after the first `after`.
    auto at = [] (const std::string& text, const std::string& after, const std::string& word) {
        // The search starts at `after` because words such as "AddLight" occur earlier too. The
        // test needs the item that comes after the missing entry.
        return std::to_string (text.find (word, text.find (after)));
    };
    // Kept in variables because removing a line moves everything behind it: the offset has to be
    // taken in the shortened text, not in the full one.
    const std::string noColour = replace ("LightColor 1 1 1\nLightIntensity (envelope)", "LightIntensity (envelope)");
    const std::string noShadow = replace ("LensFlare 0\nShadowType 0\n", "LensFlare 0\n");
    const std::string noField = replace ("MotionBlur 0\nFieldRendering 0\n", "MotionBlur 0\n");
    // Where only a word is replaced, the offset comes from the full text, since nothing in front
    // of the word moves. It points at the bad word: "LightColor 1 " is 13 characters long, hence
    // the + 13.
    struct Case {
        const char* name;
        std::string text;
        std::string warning;              // after "warning: Demo/test.lws: "
        // Looks at the values an odd entry must leave behind, which for unread fields are the
        // zeros of the new slot.
        std::function<void (const QuarnScene&)> check;
    } cases[] = {
        {"a colour in words", replace ("LightColor 1 0.899999976", "LightColor 1 green"),
         "byte " + std::to_string (full.find ("LightColor 1 0.899999976") + 13) +
             ", in light 0: \"LightColor\" expects a number, not \"green\": it keeps its value",
         [] (const QuarnScene& scene) {
             EXPECT_EQ (scene.lights[0].color[0], 1.0f);
             // The entry is given up at the word "green": the number 1 before it has been stored,
             // and the third component is not read either, though the file has one.
             EXPECT_EQ (scene.lights[0].color[1], 0.0f);
             EXPECT_EQ (scene.lights[0].color[2], 0.0f);
             // The entries after the bad one are read as usual.
             EXPECT_EQ (scene.lights[0].type, kLightDistant);
         }},
        {"a light type in words", replace ("LightType 2", "LightType spot"),
         "byte " + std::to_string (full.find ("LightType 2") + 10) +
             ", in light 2: \"LightType\" expects a whole number, not \"spot\": it keeps its value",
         [] (const QuarnScene& scene) { EXPECT_EQ (scene.lights[2].type, 0); }},
        {"a parent in words", replace ("ParentItem 10000000\nShadowOptions", "ParentItem object\nShadowOptions"),
         "byte " + std::to_string (full.find ("ParentItem 10000000\nShadowOptions") + 11) +
             ", in object 1 (HorizontalGaussian): \"ParentItem\" expects an item number in hexadecimal, not "
             "\"object\": it keeps its value",
         [] (const QuarnScene& scene) { EXPECT_EQ (scene.objects[1].parentKind, kItemNone); }},
        {"a light without its colour", noColour,
         "byte " + at (noColour, "LightIntensity (envelope)", "AddLight") + ": light 1 has no \"LightColor\" before "
             "\"AddLight\": its entries from there on keep their values",
         [] (const QuarnScene& scene) {
             EXPECT_EQ (scene.lights[1].color[0], 0.0f);
             // The intensity follows the missing colour, so it is not read although the file has
             // its curve. The reader was still looking for "LightColor" when the next light began.
             EXPECT_EQ (scene.lights[1].intensityEnvelope.keyCount, 0);
             EXPECT_EQ (scene.lights[2].type, kLightSpot);  // the next light is whole
         }},
        {"a light without its last entry", noShadow,
         "byte " + at (noShadow, "LensFlare 0\n", "AddLight") + ": light 0 has no \"ShadowType\" before \"AddLight\": its entries from "
             "there on keep their values",
         [] (const QuarnScene& scene) {
             // Only the last entry is missing here, so what was read before it stays.
             EXPECT_EQ (scene.lights[0].color[0], 1.0f);
             EXPECT_EQ (scene.lights[1].type, kLightPoint);
         }},
        {"a camera without its last entry", noField,
         "byte " + at (noField, "MotionBlur 0\n", "AddCamera") + ": camera 0 (Front) has no \"FieldRendering\" before \"AddCamera\": its "
             "entries from there on keep their values",
         [] (const QuarnScene& scene) { EXPECT_STREQ (scene.cameras[1].name, "Top"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE (c.name);
        testing::internal::CaptureStderr ();
        // Load fails the test if the scene is refused, so an odd entry must not turn into an
        // error.
        const SlotPtr scene = Load (c.text);
        const std::string err = testing::internal::GetCapturedStderr ();
        // Compared as a whole, so a second warning or a wrong offset fails.
        EXPECT_EQ (err, "warning: Demo/test.lws: " + c.warning + "\n");
        // The odd item itself is kept too: the counts are those of the undamaged scene.
        EXPECT_EQ (scene->objectCount, 2);
        EXPECT_EQ (scene->lightCount, 3);
        EXPECT_EQ (scene->cameraCount, 2);
        c.check (*scene);
    }
}

// A scene built by hand whose parent numbers name items it lacks is refused by name; the reader
// never hands out such a scene.
TEST_F (SceneTest, ResolvingAMissingParentIsRefused)
{
    // A good scene comes first, and its second object is then changed by hand, because the reader
    // would refuse a file with this parent.
    const SlotPtr scene = Load (WriteScene (FullScene ()));
    // The resolver is given no path, so its message names the scene by this field.
    std::strcpy (scene->name, "Seabed");
    // A kind of none together with a number is a parent still to be resolved. Had the kind stayed
    // kItemObject, the reference would count as done and be left alone.
    scene->objects[1].parentKind = kItemNone;
    // Object 77 in hexadecimal, which is 119, while the scene has two objects.
    scene->objects[1].parent.number = 0x10000077;
    QuarnError error {};
    EXPECT_FALSE (ResolveSceneParents (scene.get (), &error));
    EXPECT_STREQ (error.message,
                  "scene \"Seabed\": object 1 (HorizontalGaussian) has the parent item 10000077, which the scene does "
                  "not have");
}

}  // namespace
