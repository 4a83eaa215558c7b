// Reading LightWave scene files (LWSC 3 to 5) into scene slots, and resolving their parent links.
#include "assets/scene.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "base/alloc.h"
#include "base/archive.h"
#include "base/report.h"
#include "base/status.h"

namespace {

// [SECTION] Word reader

// LWSC 4 and later write an item id after "LoadObjectLayer LAYER" and after "AddNullObject".
constexpr int kFirstVersionWithItemIds = 4;
constexpr int kOldestVersion = 3;
constexpr int kNewestVersion = 5;

// What item entries ask for that the player does not show, counted by kind as the words go by.
enum SceneNotShownKind {
    kNotShownTargets,                     // TargetItem: an item kept pointing at another
    kNotShownDissolves,                   // ObjectDissolve other than 0: a fading or hidden object
    kNotShownMorphs,                      // MorphTarget: an object morphing into another
    kNotShownPlugins,                     // Plugin entries other than the camera and light types
    kNotShownInverseKinematics,           // GoalItem, and H/P/BController other than 0 (keyframes)
    kNotShownExpressions,                 // channel handlers that are expressions
    kNotShownShadows,                     // lights whose ShadowType asks for shadows: the look's shadow
                                          // map is all the engine draws
    kNotShownAmbientEnvelopes,            // AmbientIntensity given as an envelope
    kNotShownKinds
};

const char* const kNotShownNames[kNotShownKinds] = {
    "items aimed at a target (TargetItem)", "object dissolves (ObjectDissolve)", "morph targets (MorphTarget)",
    "plug-ins (motion modifiers, deformers, filters)",
    "inverse kinematics goals and controllers (GoalItem, HController, PController, BController)",
    "expressions (channels driven by LW_Expression)",
    "lights casting shadows by the scene file's settings (ShadowType; shadows come from the scene's look)",
    "animated ambient light (an AmbientIntensity envelope; no ambient light is added)"};

// Words whose values the reader looks at as they go by (kinds of pendingKind past the not-shown ones).
constexpr int kPendingAmbientColor = kNotShownKinds;       // three values
constexpr int kPendingAmbientIntensity = kNotShownKinds + 1;
constexpr int kPendingPluginName = kNotShownKinds + 2;     // a channel handler's index, then its name

struct SceneReader {
    ArchiveFile* file;
    const char* path;
    QuarnError* error;
    int version;                          // from the "LWSC" header
    char word[kMaxSceneWord + 2];         // the current word; one byte more than a word may hold
    uint32_t wordOffset;                  // byte offset of the current word in the file
    bool pushedBack;                      // the next read returns the current word again
    char item[192];                       // the item being read, for messages ("light 2")
    EnvelopeOddities envelopeOddities;    // of all the file's blocks: one warning for the file
    int notShown[kNotShownKinds];         // counts by kind, one warning each at the end of the file
    int pendingKind;                      // the kind the next word decides (its value), -1 for none
    int pendingWords;                     // words of the pending value read so far
    float ambientColor[3];                // AmbientColor, 0-1 [1, 1, 1]
    float ambientIntensity;               // AmbientIntensity [0]
    bool itemCut;                         // the item being read met the next one before an entry it reads
};

bool IsZero (const char* word)
{
    char* end = nullptr;
    const double value = std::strtod (word, &end);
    return end != word && *end == 0 && value == 0;
}

float WordValue (const char* word)
{
    char* end = nullptr;
    const float value = std::strtof (word, &end);
    return end != word && *end == 0 && std::isfinite (value) ? value : 0.0f;
}

// Counts the word when it, or the word before it, asks for what the player does not show.
void CountNotShown (SceneReader& r)
{
    const int pending = r.pendingKind;
    r.pendingKind = -1;
    if (pending == kPendingAmbientColor) {
        r.ambientColor[r.pendingWords] = WordValue (r.word);
        if (++r.pendingWords < 3)
            r.pendingKind = pending;
        return;
    }
    if (pending == kPendingAmbientIntensity) {
        if (std::strcmp (r.word, "(envelope)") == 0)
            ++r.notShown[kNotShownAmbientEnvelopes];
        else
            r.ambientIntensity = WordValue (r.word);
        return;
    }
    if (pending == kPendingPluginName) {
        // "Plugin ChannelHandler 1 LW_Expression": the index first, then the plug-in's name.
        if (++r.pendingWords < 2) {
            r.pendingKind = pending;
            return;
        }
        ++r.notShown[std::strstr (r.word, "Expression") != nullptr ? kNotShownExpressions : kNotShownPlugins];
        return;
    }
    if (pending == kNotShownInverseKinematics || pending == kNotShownShadows) {
        r.notShown[pending] += !IsZero (r.word);
        return;
    }
    if (pending == kNotShownDissolves) {
        r.notShown[pending] += std::strcmp (r.word, "0") != 0;
        return;
    }
    if (pending == kNotShownPlugins) {
        // The camera's and the light's kind are read from their own entries; any other plug-in is
        // told by its name, two words on.
        if (std::strcmp (r.word, "CameraHandler") != 0 && std::strcmp (r.word, "LightHandler") != 0) {
            r.pendingKind = kPendingPluginName;
            r.pendingWords = 0;
        }
        return;
    }
    if (std::strcmp (r.word, "TargetItem") == 0)
        ++r.notShown[kNotShownTargets];
    else if (std::strcmp (r.word, "MorphTarget") == 0)
        ++r.notShown[kNotShownMorphs];
    else if (std::strcmp (r.word, "ObjectDissolve") == 0)
        r.pendingKind = kNotShownDissolves;
    else if (std::strcmp (r.word, "Plugin") == 0)
        r.pendingKind = kNotShownPlugins;
    else if (std::strcmp (r.word, "GoalItem") == 0)
        ++r.notShown[kNotShownInverseKinematics];
    else if (std::strcmp (r.word, "HController") == 0 || std::strcmp (r.word, "PController") == 0 ||
             std::strcmp (r.word, "BController") == 0)
        r.pendingKind = kNotShownInverseKinematics;
    else if (std::strcmp (r.word, "ShadowType") == 0)
        r.pendingKind = kNotShownShadows;
    else if (std::strcmp (r.word, "AmbientIntensity") == 0)
        r.pendingKind = kPendingAmbientIntensity;
    else if (std::strcmp (r.word, "AmbientColor") == 0) {
        r.pendingKind = kPendingAmbientColor;
        r.pendingWords = 0;
    }
}

// A refused file: the message is in the reader's error record, and the refusal unwinds to
// ReadSceneFile, which frees what was built and returns false. It never leaves this file.
struct SceneRefusal {};

[[noreturn]] void Fail (const SceneReader& r, const char* format, ...) __attribute__ ((format (printf, 2, 3)));

[[noreturn]] void Fail (const SceneReader& r, const char* format, ...)
{
    char text[768];
    va_list args;
    va_start (args, format);
    std::vsnprintf (text, sizeof text, format, args);
    va_end (args);
    Failf (r.error, 1, "%s: %s", r.path, text);
    throw SceneRefusal {};
}

// Something odd that the reader reads past: one warning naming the file, the place and what.
void Warn (const SceneReader& r, const char* format, ...) __attribute__ ((format (printf, 2, 3)));

void Warn (const SceneReader& r, const char* format, ...)
{
    char text[768];
    va_list args;
    va_start (args, format);
    std::vsnprintf (text, sizeof text, format, args);
    va_end (args);
    Warning ("%s: %s", r.path, text);
}

uint32_t Position (const SceneReader& r)
{
    return r.file->position - r.file->start;
}

// Reads the next word; false at the end of the file. A word longer than kMaxSceneWord is refused.
bool ReadWord (SceneReader& r)
{
    if (r.pushedBack) {
        r.pushedBack = false;
        return true;
    }
    static_assert (kMaxSceneWord + 1 == 136, "the width reads one character past the limit, to see long words");
    if (FileScan (r.file, "%136s", r.word) != 1) {
        r.word[0] = 0;
        r.wordOffset = Position (r);
        return false;
    }
    const size_t length = std::strlen (r.word);
    r.wordOffset = Position (r) - uint32_t (length);
    if (length > size_t (kMaxSceneWord))
        Fail (r, "byte %u, in %s: the word \"%.40s...\" is longer than %d characters", r.wordOffset, r.item, r.word,
              kMaxSceneWord);
    CountNotShown (r);
    return true;
}

// Reads the next word, which must exist: the file may not end while `lookingFor` is awaited.
void NextWord (SceneReader& r, const char* lookingFor)
{
    if (!ReadWord (r))
        Fail (r, "the file ends inside %s, while looking for \"%s\"", r.item, lookingFor);
}

void PushBack (SceneReader& r)
{
    r.pushedBack = true;
}

bool Is (const SceneReader& r, const char* word)
{
    return std::strcmp (r.word, word) == 0;
}

// The words that begin an item. An item's own keywords are looked for only up to the next of these,
// so that an item with an entry missing is reported instead of taking the next item's entries.
const char* const kItemStarts[] = {"LoadObjectLayer", "AddNullObject", "AddLight", "AddCamera", nullptr};
const char* const kBoneStops[] = {"LoadObjectLayer", "AddNullObject", "AddLight", "AddCamera", "AddBone", nullptr};

bool IsOneOf (const SceneReader& r, const char* const* words)
{
    for (; *words != nullptr; ++words)
        if (Is (r, *words))
            return true;
    return false;
}

const char* const kNoStops[] = {nullptr};

// Reads words until the current one is `keyword` (the current word counts); true there. Meeting one
// of `stops` first ends the item: one warning, the stop is left for the next read, and the item's
// entries from there on keep their values (false for this and every later search in the item). The
// end of the file ends the load with a message.
bool Seek (SceneReader& r, const char* keyword, const char* const* stops = kItemStarts)
{
    if (r.itemCut)
        return false;
    if (Is (r, keyword)) {
        r.pushedBack = false;  // a word left for the next read is taken here
        return true;
    }
    for (;;) {
        NextWord (r, keyword);
        if (Is (r, keyword))
            return true;
        if (IsOneOf (r, stops)) {
            Warn (r, "byte %u: %s has no \"%s\" before \"%s\": its entries from there on keep their values",
                  r.wordOffset, r.item, keyword, r.word);
            r.itemCut = true;
            PushBack (r);
            return false;
        }
    }
}

// Reads words until the current one is in `words` (the current word counts); false at the end.
bool SeekAny (SceneReader& r, const char* const* words)
{
    while (!IsOneOf (r, words))
        if (!ReadWord (r))
            return false;
    r.pushedBack = false;  // a word left for the next read is taken here
    return true;
}

// A number that does not read: the field keeps its value, with a warning. A word of which formatted
// input would take nothing (it begins with no digit of the number's kind) stays for the next read,
// as such input leaves it; a word that begins as a number and then goes wrong is used up.
void NotANumber (SceneReader& r, const char* keyword, const char* kind, bool beginsNoNumber)
{
    Warn (r, "byte %u, in %s: \"%s\" expects %s, not \"%s\": it keeps its value", r.wordOffset, r.item, keyword, kind,
          r.word);
    if (beginsNoNumber)
        PushBack (r);
}

bool BeginsNoNumber (const char* word, bool hex)
{
    const char* c = word;
    if (*c == '+' || *c == '-')
        ++c;
    if (!hex && *c == '.')
        ++c;
    return hex ? !std::isxdigit (static_cast<unsigned char> (*c)) : !std::isdigit (static_cast<unsigned char> (*c));
}

// Reads a number into *value; false, with *value as it was, when the word is none.
bool ReadFloat (SceneReader& r, const char* keyword, float* value)
{
    NextWord (r, keyword);
    char* end = nullptr;
    errno = 0;
    const float read = std::strtof (r.word, &end);
    if (end == r.word || *end != 0 || errno == ERANGE || !std::isfinite (read)) {
        NotANumber (r, keyword, "a number", BeginsNoNumber (r.word, false));
        return false;
    }
    *value = read;
    return true;
}

// The numbers of one entry; after one that does not read, the rest keep their values too.
bool ReadFloats (SceneReader& r, const char* keyword, float* values, int count)
{
    for (int i = 0; i < count; ++i)
        if (!ReadFloat (r, keyword, &values[i]))
            return false;
    return true;
}

bool ReadInteger (SceneReader& r, const char* keyword, int32_t* value)
{
    NextWord (r, keyword);
    char* end = nullptr;
    errno = 0;
    const long read = std::strtol (r.word, &end, 10);
    if (end == r.word || *end != 0 || errno == ERANGE || read < INT32_MIN || read > INT32_MAX) {
        NotANumber (r, keyword, "a whole number", BeginsNoNumber (r.word, false));
        return false;
    }
    *value = int32_t (read);
    return true;
}

bool ReadHex (SceneReader& r, const char* keyword, uint32_t* value)
{
    NextWord (r, keyword);
    char* end = nullptr;
    errno = 0;
    const unsigned long read = std::strtoul (r.word, &end, 16);
    if (end == r.word || *end != 0 || r.word[0] == '-' || errno == ERANGE || read > UINT32_MAX) {
        NotANumber (r, keyword, "an item number in hexadecimal", BeginsNoNumber (r.word, true));
        return false;
    }
    *value = uint32_t (read);
    return true;
}

// Copies the next word into a name field of capacity + 1 bytes; a longer word is refused.
void ReadName (SceneReader& r, const char* keyword, char* name, int capacity)
{
    NextWord (r, keyword);
    if (std::strlen (r.word) > size_t (capacity))
        Fail (r, "byte %u, in %s: the name \"%s\" after \"%s\" is longer than %d characters", r.wordOffset, r.item,
              r.word, keyword, capacity);
    std::strcpy (name, r.word);
}

// A null item's name: the next word and the rest of its line, since names may hold spaces
// ("Null (2)"); the spaces at the end of the line are not part of it.
void ReadLineName (SceneReader& r, const char* keyword, char* name, int capacity)
{
    ReadName (r, keyword, name, capacity);
    size_t length = std::strlen (name);
    char c;
    while (FileRead (&c, 1, 1, r.file) == 1) {
        if (c == '\n' || c == '\r') {
            FileSeek (r.file, -1, 1);
            break;
        }
        name[length] = '\0';
        if (length == size_t (capacity))
            Fail (r, "byte %u, in %s: the name \"%s...\" after \"%s\" is longer than %d characters", r.wordOffset,
                  r.item, name, keyword, capacity);
        name[length++] = c;
    }
    while (length > 0 && (name[length - 1] == ' ' || name[length - 1] == '\t'))
        --length;
    name[length] = '\0';
}

// The envelope blocks that follow; afterwards the current word is the last block's closing "}".
void ReadMotion (SceneReader& r, Envelope* envelopes, int count)
{
    if (!ReadEnvelopes (r.file, envelopes, count, &r.envelopeOddities, r.error))
        throw SceneRefusal {};  // the envelope reader's message stands
    std::strcpy (r.word, "}");
    r.wordOffset = Position (r) - 1;
}

// "(envelope)" and a one-channel block, or a constant: the value or the envelope is set.
void ReadValueOrEnvelope (SceneReader& r, const char* keyword, float* value, Envelope* envelope)
{
    NextWord (r, keyword);
    *envelope = Envelope{};
    if (Is (r, "(envelope)")) {
        ReadMotion (r, envelope, 1);
        return;
    }
    PushBack (r);
    ReadFloat (r, keyword, value);
}

// [SECTION] Items

// "AddBone" inside a mesh item, the current word. Ends on the bone's parent number, or with the
// word that ended the bone pushed back when the bone names no parent.
void ReadBone (SceneReader& r, QuarnObject* object, int objectIndex)
{
    if (object->bones == nullptr) {
        QuarnError allocation;
        object->bones = QuarnAllocArray<QuarnBone> (kMaxBones, &allocation);
        if (object->bones == nullptr)
            Fail (r, "byte %u: no memory for the bones of object %d (%s): %s", r.wordOffset, objectIndex,
                  object->fileName, allocation.message);
    }
    if (object->boneCount == kMaxBones)
        Fail (r, "byte %u: object %d (%s) has more than %d bones (\"AddBone\")", r.wordOffset, objectIndex,
              object->fileName, kMaxBones);
    QuarnBone* bone = &object->bones[object->boneCount];
    std::snprintf (r.item, sizeof r.item, "bone %d of object %d", object->boneCount, objectIndex);
    r.itemCut = false;
    bone->parent.number = 0;
    bone->parentKind = kItemNone;
    bone->weightMapName[0] = 0;

    if (Seek (r, "BoneRestPosition", kBoneStops))
        ReadFloats (r, "BoneRestPosition", bone->restPosition, 3);
    if (Seek (r, "BoneRestDirection", kBoneStops))
        ReadFloats (r, "BoneRestDirection", bone->restDirection, 3);
    if (Seek (r, "BoneRestLength", kBoneStops)) {
        ReadFloat (r, "BoneRestLength", &bone->restLength);

        // A bone bound to no weight map has no "BoneWeightMapName" entry: the word then stays current.
        NextWord (r, "BoneWeightMapName");
        if (Is (r, "BoneWeightMapName"))
            ReadName (r, "BoneWeightMapName", bone->weightMapName, kMaxWeightMapName);
    }

    if (Seek (r, "BoneMotion", kBoneStops))
        ReadMotion (r, bone->motion, kMotionChannels);

    // The parent is looked for up to the end of the bone only, never in the items after it.
    static const char* const parentStops[] = {"ParentItem",    "AddBone",  "ShadowOptions", "LoadObjectLayer",
                                              "AddNullObject", "AddLight", "AddCamera",     nullptr};
    if (!r.itemCut) {
        if (!SeekAny (r, parentStops))
            Fail (r, "the file ends inside %s, while looking for \"ParentItem\"", r.item);
        if (Is (r, "ParentItem"))
            ReadHex (r, "ParentItem", &bone->parent.number);
        else
            PushBack (r);
    }

    bone->weightMapIndex = kNoWeightMap;  // matched when the object is prepared (AttachSceneObjects)
    ++object->boneCount;
    r.itemCut = false;
    std::snprintf (r.item, sizeof r.item, "object %d (%s)", objectIndex, object->fileName);
}

// After an object's "ShadowOptions" value: reads up to the next item. Bones written after the
// object's entries belong to it.
void ReadObjectTail (SceneReader& r, QuarnObject* object, int objectIndex)
{
    static const char* const words[] = {"LoadObjectLayer", "AddNullObject", "AddLight", "AddCamera", "AddBone", nullptr};
    for (;;) {
        if (!ReadWord (r))
            Fail (r, "the file ends after %s, before any light or camera", r.item);
        if (!SeekAny (r, words))
            Fail (r, "the file ends after %s, before any light or camera", r.item);
        if (!Is (r, "AddBone"))
            return;
        if (!object->isNull)
            ReadBone (r, object, objectIndex);
    }
}

// "LoadObjectLayer" or "AddNullObject", the current word, up to the word that begins the next item.
void ReadObject (SceneReader& r, QuarnScene* scene, int objectIndex)
{
    QuarnObject* object = &scene->objects[objectIndex];
    const bool isNull = Is (r, "AddNullObject");
    const char* keyword = isNull ? "AddNullObject" : "LoadObjectLayer";
    std::snprintf (r.item, sizeof r.item, "object %d", objectIndex);
    r.itemCut = false;

    if (!isNull)
        ReadInteger (r, "LoadObjectLayer", &object->layer);
    uint32_t itemId = 0;
    if (r.version >= kFirstVersionWithItemIds)
        ReadHex (r, keyword, &itemId);
    if (isNull)
        ReadLineName (r, keyword, object->fileName, kMaxItemName);
    else
        ReadName (r, keyword, object->fileName, kMaxItemName);
    std::snprintf (r.item, sizeof r.item, "object %d (%s)", objectIndex, object->fileName);
    object->isNull = isNull ? 1 : 0;

    // The reader only reads: the object file is prepared, or shared, after the whole scene is read.
    object->dataIndex = kNoObjectData;
    object->surfaceCount = 0;
    object->surfaces = nullptr;
    ReadMotion (r, object->motion, kMotionChannels);
    object->pivot[0] = object->pivot[1] = object->pivot[2] = 0.0f;
    object->parentKind = kItemNone;
    object->parent.number = 0;
    object->boneCount = 0;
    object->bones = nullptr;

    // The item's entries run to "ShadowOptions"; an item that lacks it ends where the next begins.
    for (;;) {
        NextWord (r, "ShadowOptions");
        if (Is (r, "ShadowOptions"))
            break;
        if (IsOneOf (r, kItemStarts)) {
            PushBack (r);
            return;
        }
        // A null's pivot places the items that hang from it; only meshes have bones.
        if (Is (r, "ParentItem"))
            ReadHex (r, "ParentItem", &object->parent.number);
        else if (Is (r, "PivotPosition"))
            ReadFloats (r, "PivotPosition", object->pivot, 3);
        else if (isNull)
            continue;
        else if (Is (r, "AddBone"))
            ReadBone (r, object, objectIndex);
    }
    NextWord (r, "ShadowOptions");
    ReadObjectTail (r, object, objectIndex);
    PushBack (r);
}

// "AddLight", the current word, up to the word that begins the next light or the first camera.
void ReadLight (SceneReader& r, QuarnLight* light, int lightIndex)
{
    std::snprintf (r.item, sizeof r.item, "light %d", lightIndex);
    r.itemCut = false;
    *light = QuarnLight{};
    light->color[3] = 1.0f;
    ReadMotion (r, light->motion, kMotionChannels);

    // Lights have no pivot and no parent: those entries are read past.
    for (;;) {
        NextWord (r, "LightColor");
        if (Is (r, "LightColor"))
            break;
        if (IsOneOf (r, kItemStarts)) {
            Warn (r, "byte %u: %s has no \"LightColor\" before \"%s\": its entries from there on keep their values",
                  r.wordOffset, r.item, r.word);
            r.itemCut = true;
            PushBack (r);
            break;
        }
        float unused[3];
        uint32_t parent = 0;
        if (Is (r, "PivotPosition"))
            ReadFloats (r, "PivotPosition", unused, 3);
        else if (Is (r, "ParentItem"))
            ReadHex (r, "ParentItem", &parent);
    }
    if (!r.itemCut)
        ReadFloats (r, "LightColor", light->color, 3);

    if (Seek (r, "LightIntensity"))
        ReadValueOrEnvelope (r, "LightIntensity", &light->intensity, &light->intensityEnvelope);

    if (Seek (r, "LightType")) {
        ReadInteger (r, "LightType", &light->type);
        NextWord (r, "LightFalloffType");
        if (Is (r, "LightFalloffType")) {
            ReadInteger (r, "LightFalloffType", &light->falloffType);
            NextWord (r, "LightRange");
            if (Seek (r, "LightRange"))
                ReadFloat (r, "LightRange", &light->range);
        } else {
            light->falloffType = 0;
        }
    }

    // Only spot lights read their cone; other lights' cone entries are skipped with the rest.
    if (light->type == kLightSpot) {
        if (Seek (r, "LightConeAngle"))
            ReadFloat (r, "LightConeAngle", &light->coneAngle);
        if (Seek (r, "LightEdgeAngle"))
            ReadFloat (r, "LightEdgeAngle", &light->edgeAngle);
    }

    if (Seek (r, "ShadowType"))
        NextWord (r, "ShadowType");
    r.itemCut = false;
    static const char* const next[] = {"AddLight", "AddCamera", nullptr};
    if (!SeekAny (r, next))
        Fail (r, "the file ends after %s, before any camera", r.item);
}

// "AddCamera", the current word, up to the next camera or "BackdropColor".
void ReadCamera (SceneReader& r, QuarnCamera* camera, int cameraIndex)
{
    std::snprintf (r.item, sizeof r.item, "camera %d", cameraIndex);
    r.itemCut = false;
    if (Seek (r, "CameraName")) {
        ReadName (r, "CameraName", camera->name, kMaxItemName);
        std::snprintf (r.item, sizeof r.item, "camera %d (%s)", cameraIndex, camera->name);
    }

    if (Seek (r, "CameraMotion")) {
        NextWord (r, "NumChannels");
        NextWord (r, "NumChannels");
        ReadMotion (r, camera->motion, kCameraChannels);
    }

    if (Seek (r, "ZoomFactor"))
        ReadValueOrEnvelope (r, "ZoomFactor", &camera->zoom, &camera->zoomEnvelope);

    if (Seek (r, "FieldRendering"))
        NextWord (r, "FieldRendering");
    r.itemCut = false;
    camera->position[0] = camera->position[1] = camera->position[2] = 0.0f;
    camera->position[3] = 1.0f;
    static const char* const next[] = {"AddCamera", "BackdropColor", nullptr};
    if (!SeekAny (r, next))
        Fail (r, "the file ends after %s, before \"BackdropColor\"", r.item);
}

// [SECTION] Parents

struct ParentTarget {
    uint8_t kind;
    int object;                           // object index, or the owning object of a bone
    int bone;                             // bone index within that object
};

ParentTarget DecodeParent (uint32_t number)
{
    ParentTarget target{uint8_t (number >> 28), int (number & 0x0FFFFFFFu), 0};
    if (target.kind == kItemBone) {
        target.object = int (number & 0xFFFFu);
        target.bone = int ((number >> 16) & 0xFFFu);
    }
    return target;
}

// Whether the number names an item the scene has; kinds that are never followed pass.
bool ParentExists (const QuarnScene* scene, uint32_t number)
{
    const ParentTarget target = DecodeParent (number);
    switch (target.kind) {
    case kItemObject: return target.object < scene->objectCount;
    case kItemLight: return target.object < scene->lightCount;
    case kItemCamera: return target.object < scene->cameraCount;
    case kItemBone:
        return target.object < scene->objectCount && target.bone < scene->objects[target.object].boneCount;
    default: return true;
    }
}

// Items that can be on a parent chain (objects and bones), numbered for the cycle search.
int ChainNode (const QuarnScene* scene, int object, int bone)
{
    return bone < 0 ? object : scene->objectCount + object * kMaxBones + bone;
}

const char* NodeName (const QuarnScene* scene, int object, int bone, char* text, size_t size)
{
    if (bone < 0)
        std::snprintf (text, size, "object %d (%s)", object, scene->objects[object].fileName);
    else
        std::snprintf (text, size, "bone %d of object %d (%s)", bone, object, scene->objects[object].fileName);
    return text;
}

// Every parent number names an existing item, and no chain of objects and bones returns to where it
// began (the renderer follows chains to their root).
void CheckParents (const SceneReader& r, const QuarnScene* scene)
{
    char text[192];
    for (int o = 0; o < scene->objectCount; ++o) {
        const QuarnObject& object = scene->objects[o];
        if (object.parent.number != 0 && !ParentExists (scene, object.parent.number))
            Fail (r, "%s has the parent item %X, which the scene does not have", NodeName (scene, o, -1, text, sizeof text),
                  object.parent.number);
        for (int b = 0; b < object.boneCount; ++b) {
            const uint32_t number = object.bones[b].parent.number;
            const uint8_t kind = uint8_t (number >> 28);
            if (number != 0 && (kind == kItemObject || kind == kItemBone) && !ParentExists (scene, number))
                Fail (r, "%s has the parent item %X, which the scene does not have",
                      NodeName (scene, o, b, text, sizeof text), number);
        }
    }

    // 0 = not visited, 1 = on the chain being walked, 2 = known to reach a root.
    std::vector<uint8_t> state (size_t (scene->objectCount) * (kMaxBones + 1), 0);
    std::vector<int> chain;
    for (int o = 0; o < scene->objectCount; ++o) {
        for (int b = -1; b < scene->objects[o].boneCount; ++b) {
            int object = o, bone = b;
            chain.clear ();
            while (state[ChainNode (scene, object, bone)] == 0) {
                const int node = ChainNode (scene, object, bone);
                state[node] = 1;
                chain.push_back (node);
                const uint32_t number =
                    bone < 0 ? scene->objects[object].parent.number : scene->objects[object].bones[bone].parent.number;
                const ParentTarget target = DecodeParent (number);
                if (number == 0 || (target.kind != kItemObject && target.kind != kItemBone))
                    break;
                object = target.object;
                bone = target.kind == kItemBone ? target.bone : -1;
                if (state[ChainNode (scene, object, bone)] == 1)
                    Fail (r, "%s is its own ancestor through its parent items",
                          NodeName (scene, object, bone, text, sizeof text));
            }
            for (int node : chain)
                state[node] = 2;
        }
    }
}

// The reference for a parent number of kind object, light, camera or bone.
QuarnItemLink ResolveLink (QuarnScene* scene, const ParentTarget& target)
{
    QuarnItemLink link{};
    switch (target.kind) {
    case kItemObject: link.object = &scene->objects[target.object]; break;
    case kItemLight: link.light = &scene->lights[target.object]; break;
    case kItemCamera: link.camera = &scene->cameras[target.object]; break;
    case kItemBone: link.bone = &scene->objects[target.object].bones[target.bone]; break;
    default: break;
    }
    return link;
}

// The file's items into the scene, or a refusal; ReadSceneFile frees what a refusal leaves.
void ReadScene (SceneReader& r, QuarnScene* scene, const char* path)
{
    std::strcpy (r.item, "the header");

    if (!ReadWord (r) || !Is (r, "LWSC"))
        Fail (r, "not a LightWave scene: the file does not begin with \"LWSC\"");
    // Without a version the layout of the items is unknown: the header is the one number refused.
    NextWord (r, "LWSC");
    char* end = nullptr;
    errno = 0;
    const long version = std::strtol (r.word, &end, 10);
    if (end == r.word || *end != 0 || errno == ERANGE || version < kOldestVersion)
        Fail (r, "scene format version %s is not read (versions %d to %d are)", r.word, kOldestVersion,
              kNewestVersion);
    r.version = int (std::min<long> (version, kNewestVersion));
    if (version > kNewestVersion)
        Warn (r, "scene format version %ld is newer than %d: it is read as version %d", version, kNewestVersion,
              kNewestVersion);

    // Everything before the first item (frame range, rate, render settings) is skipped.
    std::strcpy (r.item, "the scene settings");
    NextWord (r, "LoadObjectLayer");
    if (!SeekAny (r, kItemStarts))
        Fail (r, "the file ends before its first item (\"LoadObjectLayer\", \"AddLight\" or \"AddCamera\")");

    scene->objectCount = 0;
    scene->lightCount = 0;
    scene->cameraCount = 0;
    QuarnError allocation;
    scene->objects = QuarnAllocArray<QuarnObject> (kMaxObjects, &allocation);
    if (scene->objects == nullptr)
        Fail (r, "no memory for the objects: %s", allocation.message);

    while (Is (r, "LoadObjectLayer") || Is (r, "AddNullObject")) {
        if (scene->objectCount == kMaxObjects)
            Fail (r, "byte %u: more than %d objects (\"%s\")", r.wordOffset, kMaxObjects, r.word);
        ReadObject (r, scene, scene->objectCount);
        ++scene->objectCount;
        NextWord (r, "AddLight");
    }

    // Lights; a scene may have none.
    while (Is (r, "AddLight")) {
        if (scene->lightCount == kMaxLights)
            Fail (r, "byte %u: more than %d lights (\"AddLight\")", r.wordOffset, kMaxLights);
        ReadLight (r, &scene->lights[scene->lightCount], scene->lightCount);
        ++scene->lightCount;
    }

    while (Is (r, "AddCamera")) {
        if (scene->cameraCount == kMaxCameras)
            Fail (r, "byte %u: more than %d cameras (\"AddCamera\")", r.wordOffset, kMaxCameras);
        ReadCamera (r, &scene->cameras[scene->cameraCount], scene->cameraCount);
        ++scene->cameraCount;
    }

    std::strcpy (r.item, "the scene's backdrop and fog");
    r.itemCut = false;
    Seek (r, "BackdropColor", kNoStops);
    ReadFloats (r, "BackdropColor", scene->backdropColor, 3);

    Seek (r, "FogType", kNoStops);
    ReadInteger (r, "FogType", &scene->description.fogType);
    if (scene->description.fogType != 0) {
        // The fog's distances and amounts come first and may be envelopes: the colour is found by name.
        Seek (r, "FogColor", kNoStops);
        ReadFloats (r, "FogColor", scene->description.fogColor, 3);
        scene->description.fogColor[3] = 1.0f;
    }
    // Nothing after the fog is read.

    CheckParents (r, scene);
    WarnEnvelopeOddities (&r.envelopeOddities, path);
    for (int kind = 0; kind < kNotShownKinds; ++kind)
        if (r.notShown[kind] > 0)
            Warning ("%s: not shown: %d %s", path, r.notShown[kind], kNotShownNames[kind]);
    for (int i = 0; i < 3; ++i)
        scene->ambient[i] = r.ambientColor[i] * r.ambientIntensity;
    // The engine's own scenes are lit by their lights alone; LightWave adds the ambient light.
    const float ambient = std::fmax (std::fmax (scene->ambient[0], scene->ambient[1]), scene->ambient[2]);
    if (ambient > 0 && scene->description.surfaces != kSurfacesLightWave)
        Warning ("%s: not shown: the ambient light (AmbientColor %g %g %g, AmbientIntensity %g; added under "
                 "surfaces lightwave)",
                 path, double (r.ambientColor[0]), double (r.ambientColor[1]), double (r.ambientColor[2]),
                 double (r.ambientIntensity));
}

}  // namespace

bool ReadSceneFile (QuarnScene* scene, const char* path, QuarnError* error)
{
    // Whatever the slot held is not the reader's: it starts from empty records.
    scene->objectCount = scene->lightCount = scene->cameraCount = 0;
    scene->objects = nullptr;
    for (QuarnLight& light : scene->lights)
        light = QuarnLight {};
    for (QuarnCamera& camera : scene->cameras)
        camera = QuarnCamera {};

    SceneReader r{};
    r.pendingKind = -1;
    r.ambientColor[0] = r.ambientColor[1] = r.ambientColor[2] = 1.0f;
    scene->ambient[0] = scene->ambient[1] = scene->ambient[2] = 0.0f;
    if (!FileOpenChecked (path, &r.file, error))
        return false;
    r.path = path;
    r.error = error;
    bool read = true;
    try {
        ReadScene (r, scene, path);
    } catch (const SceneRefusal&) {
        read = false;
    } catch (const std::bad_alloc&) {
        read = Failf (error, 1, "%s: out of memory while reading %s", path, r.item);
    }
    FileRewind (r.file);
    if (!read) {
        // The item being read when the refusal came is past the counts: all slots are freed.
        if (scene->objects != nullptr)
            scene->objectCount = kMaxObjects;
        scene->lightCount = kMaxLights;
        scene->cameraCount = kMaxCameras;
        FreeSceneRecords (scene);
        return false;
    }

    if (scene->objectCount == 0) {
        QuarnFree (scene->objects);
        scene->objects = nullptr;
    } else if (QuarnObject* shrunk = QuarnAllocArray<QuarnObject> (size_t (scene->objectCount), nullptr)) {
        std::memcpy (shrunk, scene->objects, size_t (scene->objectCount) * sizeof (QuarnObject));
        QuarnFree (scene->objects);
        scene->objects = shrunk;
    }
    // A copy fails only for want of memory; the full-sized array then stays.
    return true;
}


bool ResolveSceneParents (QuarnScene* scene, QuarnError* error)
{
    for (int o = 0; o < scene->objectCount; ++o) {
        QuarnObject& object = scene->objects[o];
        if (object.parentKind == kItemNone && object.parent.number != 0) {
            const uint32_t number = object.parent.number;
            const ParentTarget target = DecodeParent (number);
            if (!ParentExists (scene, number))
                return Failf (error, 1,
                              "scene \"%s\": object %d (%s) has the parent item %X, which the scene does not have",
                              scene->name, o, object.fileName, number);
            object.parentKind = target.kind;
            if (target.kind >= kItemObject && target.kind <= kItemBone)
                object.parent = ResolveLink (scene, target);
        }
        for (int b = 0; b < object.boneCount; ++b) {
            QuarnBone& bone = object.bones[b];
            if (bone.parentKind != kItemNone || bone.parent.number == 0)
                continue;
            const uint32_t number = bone.parent.number;
            const ParentTarget target = DecodeParent (number);
            if (target.kind != kItemObject && target.kind != kItemBone) {
                bone.parentKind = target.kind;
                continue;
            }
            if (!ParentExists (scene, number))
                return Failf (error, 1,
                              "scene \"%s\": bone %d of object %d (%s) has the parent item %X, which the scene does "
                              "not have",
                              scene->name, b, o, object.fileName, number);
            bone.parentKind = target.kind;
            bone.parent = ResolveLink (scene, target);
        }
    }
    return true;
}

void FreeSceneRecords (QuarnScene* scene)
{
    for (int o = 0; o < scene->objectCount && scene->objects != nullptr; ++o) {
        QuarnObject& object = scene->objects[o];
        for (Envelope& channel : object.motion)
            FreeEnvelope (&channel);
        if (object.bones != nullptr)
            for (int b = 0; b < kMaxBones; ++b)
                for (Envelope& channel : object.bones[b].motion)
                    FreeEnvelope (&channel);
        QuarnFree (object.bones);
        object.bones = nullptr;
        object.boneCount = 0;
    }
    QuarnFree (scene->objects);
    scene->objects = nullptr;
    scene->objectCount = 0;
    for (int l = 0; l < scene->lightCount && l < kMaxLights; ++l) {
        for (Envelope& channel : scene->lights[l].motion)
            FreeEnvelope (&channel);
        FreeEnvelope (&scene->lights[l].intensityEnvelope);
    }
    scene->lightCount = 0;
    for (int c = 0; c < scene->cameraCount && c < kMaxCameras; ++c) {
        for (Envelope& channel : scene->cameras[c].motion)
            FreeEnvelope (&channel);
        FreeEnvelope (&scene->cameras[c].zoomEnvelope);
    }
    scene->cameraCount = 0;
    // The effect entries' channels are their null items' key arrays, freed above with the items:
    // the entries forget them, so no entry points at a freed array.
    for (QuarnEffect& effect : scene->effects)
        for (Envelope& channel : effect.motion)
            channel = {};
    scene->effectCount = 0;
}
