// Scene records: a loaded LightWave scene with its objects, bones, lights and cameras.
#pragma once

#include <cstdint>

#include "assets/envelope.h"
#include "assets/lwo_object.h"       // kMaxWeightMapName: a bone names one of the object's weight maps
#include "assets/scene_description.h"

struct QuarnObject;
struct QuarnBone;
struct QuarnLight;
struct QuarnCamera;
struct QuarnEffect;
struct QuarnScene;
struct QuarnError;

// Limits of the data model; a scene that goes past one is rejected, never truncated.
constexpr int kMaxObjects = 256;          // mesh and null items of one scene together
constexpr int kMaxBones = 50;             // bones of one object (the programs hold 50 bone matrices)
constexpr int kMaxLights = 8;             // lights of one scene
constexpr int kMaxCameras = 8;            // cameras of one scene slot
constexpr int kMaxSceneName = 63;         // characters of a slot name
constexpr int kMaxItemName = 127;         // characters of an item name or object file path
constexpr int kMaxSceneWord = 135;        // characters of one word of a scene file
constexpr int kMaxEffects = 16;           // effect entries of one scene: one per null item

constexpr int kMotionChannels = 9;        // position x, y, z; heading, pitch, bank; scale x, y, z
constexpr int kCameraChannels = 6;        // position x, y, z; heading, pitch, bank

// Item kinds: the top four bits of a LightWave item number, and the parentKind of a resolved link.
constexpr uint8_t kItemNone = 0;
constexpr uint8_t kItemObject = 1;        // index in bits 0-27: object of the scene (mesh or null)
constexpr uint8_t kItemLight = 2;         // index in bits 0-27
constexpr uint8_t kItemCamera = 3;        // index in bits 0-27
constexpr uint8_t kItemBone = 4;          // bits 0-15: owning object, bits 16-27: bone of that object

constexpr int32_t kLightDistant = 0;
constexpr int32_t kLightPoint = 1;
constexpr int32_t kLightSpot = 2;

constexpr int32_t kNoObjectData = -1;     // dataIndex of an item that has no prepared object (yet)
constexpr int32_t kNoWeightMap = -1;      // weightMapIndex of a bone whose weight map the object lacks:
                                          // it drives no vertices, and skinning sets no matrix for it

// A parent link. From ReadSceneFile until ResolveSceneParents it holds the item number read from the
// file (0 = none); afterwards, for the kinds the item's parentKind names (object, light, camera,
// bone), the reference to that item. Any other kind keeps the number.
union QuarnItemLink {
    uint32_t number;
    QuarnObject* object;
    QuarnLight* light;
    QuarnCamera* camera;
    QuarnBone* bone;
};

// One surface of an object item. Items that load the same object file share the prepared surfaces
// (the mesh table's entry dataIndex, the same surface index) but each has its own entries, so each
// gets its own programs.
struct QuarnSurfaceEntry {
    uint32_t vertexProgram;               // program names from the program caches, 0 until chosen
    uint32_t fragmentProgram;
};

struct QuarnBone {
    QuarnItemLink parent;
    uint8_t parentKind;                   // kItem* of the resolved parent, kItemNone before or without one
    float transform[16];                  // current bone matrix, column-major (renderer, every frame)
    float restInverse[16];                // inverse rest matrix, column-major (renderer)
    float restPosition[3];                // scene units
    float restDirection[3];               // rest heading, pitch, bank in degrees
    float restLength;                     // scene units
    int32_t weightMapIndex;               // index among the object's weight maps, or kNoWeightMap
    Envelope motion[kMotionChannels];
    char weightMapName[kMaxWeightMapName + 1];  // as the scene names it; empty when it names none
};

struct QuarnObject {
    QuarnItemLink parent;
    int32_t dataIndex;                    // entry of the engine's object-data table, or kNoObjectData
    uint8_t parentKind;                   // kItem* of the resolved parent
    float transform[16];                  // object matrix, column-major (renderer, every frame)
    Envelope motion[kMotionChannels];     // radians for the rotations, factors for the scale
    float pivot[3];                       // pivot position, scene units; 0 unless the file gives one
    int32_t surfaceCount;
    QuarnSurfaceEntry* surfaces;          // surfaceCount entries in the object file's surface order
    QuarnBone* bones;                     // kMaxBones entries once the object has a bone, else nullptr
    int32_t boneCount;
    char fileName[kMaxItemName + 1];      // object file path of a mesh item, the name of a null item
    uint8_t isNull;                       // 1 for a null item
    int32_t layer;                        // layer number after "LoadObjectLayer" (0 for null items)
};

struct QuarnLight {
    Envelope motion[kMotionChannels];     // the renderer places lights from position and heading/pitch
    int32_t type;                         // kLightDistant, kLightPoint, kLightSpot; others kept as read
    float position[4];                    // position or direction of the current frame (renderer)
    float spotDirection[4];               // spot direction of the current frame (renderer)
    float intensity;                      // constant intensity, or the envelope's value of the frame
    Envelope intensityEnvelope;           // no keys when the intensity is constant
    float color[4];                       // red, green, blue from the file; alpha 1
    float litColor[4];                    // color x intensity of the current frame (renderer)
    int32_t falloffType;                  // 0 when the file has no falloff entry
    float range;                          // falloff range, scene units
    float coneAngle;                      // spot lights only, degrees
    float edgeAngle;                      // spot lights only, degrees
};

struct QuarnCamera {
    char name[kMaxItemName + 1];          // the timeline script selects cameras by it
    float zoom;                           // zoom factor, or the envelope's value of the frame
    float position[4];                    // eye position of the current frame, w = 1 (renderer)
    Envelope zoomEnvelope;                // no keys when the zoom is constant
    Envelope motion[kCameraChannels];
    float transform[16];                  // camera matrix, column-major; identity until the first view set-up
};

// What an effect entry draws, chosen by its null item's name when the effects are built.
constexpr int32_t kEffectDrawsNothing = 0;
constexpr int32_t kEffectGaussianBlur = 1;  // the two-pass blur of the finished frame

// An effect entry: a null item of the scene standing for a full-screen pass, animated by the
// null's motion. Entries whose stage is neither 1 nor 3 are never drawn.
struct QuarnEffect {
    QuarnItemLink parent;                 // the null item's resolved parent
    uint8_t parentKind;                   // kItem* of that parent
    int32_t stage;                        // 1 before the scene set-up, 3 after the overlay clips, 0 never
    Envelope motion[kMotionChannels];     // the null item's channels; the key arrays are the item's
    uint32_t secondPassProgram;           // blur: the vertical pass
    uint32_t firstPassProgram;            // blur: the horizontal pass
    int32_t value;                        // 0 when the entry is made; free for the effect
    int32_t kind;                         // kEffect*: what the effects' passes draw for it at its stage
};

struct QuarnScene {
    char name[kMaxSceneName + 1];         // name in the timeline script; empty = free slot
    float backdropColor[3];               // clear colour red, green, blue
    int32_t objectCount;                  // mesh and null items together
    QuarnEffect effects[kMaxEffects];     // one per null item, in item order (BuildEffects)
    int32_t effectCount;
    QuarnLight lights[kMaxLights];
    int32_t lightCount;
    QuarnCamera cameras[kMaxCameras];
    int32_t cameraCount;
    QuarnSceneDescription description;    // the scene's look: its preset; fog type and colour from the file
    QuarnObject* objects;                 // objectCount items in file order
    int32_t frameTime;                    // demo time (ms) of the frame that last made this scene current
    float ambient[3];                     // AmbientColor x AmbientIntensity; added to the lighting only
                                          // under surfaces lightwave
    float viewReach;                      // scene units from a camera to the farthest surface it may see,
                                          // over the scene's keys (object preparation); 0 = not known
};

// Reads the LightWave scene file at path (an archive entry) into a slot: objects with their
// bones, lights, cameras, the backdrop colour and the fog. The slot's name is kept;
// its item records start empty (whatever they held is not released here). A missing file, one
// that is not a scene this reader knows (LWSC 2 and older; a newer one than 5 is read as 5 with a
// warning), that goes past a limit above, names a parent it lacks or ends inside an item gives false
// with a message naming the file, the keyword and the word, and the slot without items (what was
// read is freed). A number that does not read keeps its field's value, and an item that meets the
// next one before an entry it reads keeps its values from there on: both with a warning. Only reads: every mesh item is left without object data or surfaces
// and every bone without a weight map, which the timeline's load fills afterwards from the
// prepared objects. Needs no OpenGL context.
bool ReadSceneFile (QuarnScene* scene, const char* path, QuarnError* error);

// Turns the parent item numbers of objects and bones into references and sets their parentKind.
// Safe to call again: resolved links are left alone. A number naming an item the scene lacks (a
// scene built by hand; the reader refuses such files) gives false with a message naming the scene
// and the item, leaving that item and the ones after it unresolved.
bool ResolveSceneParents (QuarnScene* scene, QuarnError* error);

// Releases what ReadSceneFile built: the objects array, the bones, and every key array of the
// objects, bones, lights and cameras; the counts become 0. The slot's name and
// description stay. Object data and surface entries belong to object preparation and are not
// touched (a scene that still holds them must be released there first).
void FreeSceneRecords (QuarnScene* scene);

