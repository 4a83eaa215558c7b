// Writes LightWave scene files (".lws", LWSC 3) from small records: objects with their motion,
// nulls, bones, lights, cameras, the backdrop and the fog.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/writers/envelope_writer.h"

// LightWave item numbers as ParentItem takes them: the kind in the top four bits, an index below.
uint32_t ObjectItem (int objectIndex);
uint32_t LightItem (int lightIndex);
uint32_t CameraItem (int cameraIndex);
uint32_t BoneItem (int objectIndex, int boneIndex);

// A motion that holds still: position, heading/pitch/bank in radians, scale.
std::vector<EnvelopeData> StillMotion (float x, float y, float z, float heading = 0, float pitch = 0, float bank = 0,
                                       float scale = 1);
// The six camera channels: position and heading/pitch/bank in radians.
std::vector<EnvelopeData> StillCameraMotion (float x, float y, float z, float heading = 0, float pitch = 0,
                                             float bank = 0);

struct SceneBoneRecord {
    std::string name = "Bone";
    float restPosition[3] = {0, 0, 0};    // scene units
    float restDirection[3] = {0, 0, 0};   // heading, pitch, bank in degrees
    float restLength = 1;
    std::string weightMapName;            // empty: no "BoneWeightMapName" entry
    std::vector<EnvelopeData> motion = StillMotion (0, 0, 0);  // 9 channels
    uint32_t parent = 0;                  // item number; 0 writes no "ParentItem"
};

struct SceneObjectRecord {
    bool isNull = false;
    std::string name;                     // object file path, or the null item's name
    int layer = 1;
    std::vector<EnvelopeData> motion = StillMotion (0, 0, 0);  // 9 channels
    bool hasPivot = false;
    float pivot[3] = {0, 0, 0};
    uint32_t parent = 0;                  // item number; 0 writes no "ParentItem"
    std::vector<SceneBoneRecord> bones;   // mesh items only
};

struct SceneLightRecord {
    std::string name = "Light";
    std::vector<EnvelopeData> motion = StillMotion (0, 0, 0);  // 9 channels
    float color[3] = {1, 1, 1};
    float intensity = 1;
    bool intensityAnimated = false;       // write "(envelope)" and intensityEnvelope
    EnvelopeData intensityEnvelope;
    int type = 0;                         // 0 distant, 1 point, 2 spot
    int falloffType = -1;                 // -1: no falloff entries
    float range = 1;
    float coneAngle = 30;                 // degrees; written for spot lights only
    float edgeAngle = 5;
    int shadowType = 0;                   // 0 none (the engine's shadows come from the look), 1 ray traced
};

struct SceneCameraRecord {
    std::string name = "Camera";
    std::vector<EnvelopeData> motion = StillCameraMotion (0, 0, -5);  // 6 channels
    float zoom = 3.2f;
    bool zoomAnimated = false;            // write "(envelope)" and zoomEnvelope
    EnvelopeData zoomEnvelope;
};

struct SceneRecord {
    std::vector<SceneObjectRecord> objects;
    std::vector<SceneLightRecord> lights;
    std::vector<SceneCameraRecord> cameras;
    float backdropColor[3] = {0, 0, 0};
    int fogType = 0;                      // 0 = none
    float fogMinDistance = 0;
    float fogMaxDistance = 10;
    float fogMinAmount = 0;
    float fogMaxAmount = 1;
    float fogColor[3] = {0.5f, 0.5f, 0.5f};
    float ambientColor[3] = {1, 1, 1};
    float ambientIntensity = 0;           // the engine adds no ambient light; LightWave's default is 0.25
};

// The scene text, one entry a line. Names and paths are written as given: paths and camera and
// light names must hold no white space; a null item's name may (it runs to the end of its line).
std::string WriteScene (const SceneRecord& scene);
