// Writes the two production scripts from small records: the timeline script ("Demo/Skrypt.txt")
// and the clip script ("Demo/ClipScript.txt").
#pragma once

#include <string>
#include <vector>

// A time as the scripts write it, minutes:seconds:milliseconds ("1:05:250" for 65250 ms). A negative
// time is written "0:0:-N", which the scripts read back as -N.
std::string FormatScriptTime (int milliseconds);

// One command of the timeline script's main section, in script order.
struct TimelineCommand {
    enum Kind { Load, Play, GarbageCollection } kind;
    std::string scene;                    // slot name (Load, Play)
    std::string fileOrCamera;             // scene file for Load, camera name for Play
    int t1, t2, t3;                       // ms: Play shows local time t2..t3 from demo time t1; t1 alone for GarbageCollection
};

struct TimelineScript {
    int maxScenes = 8;
    int duration = 60000;                 // ms
    int startTime = 0;                    // ms
    int endTime = 60000;                  // ms
    bool loop = false;
    std::vector<TimelineCommand> commands;
};

void AddSceneLoad (TimelineScript* script, const std::string& name, const std::string& file);
void AddScenePlay (TimelineScript* script, const std::string& name, const std::string& camera, int t1, int t2, int t3);
void AddGarbageCollection (TimelineScript* script, int time);

// The script text: the init section, then the main section between "begin" and "end". Words are
// written as given; they must hold no white space.
std::string WriteTimelineScript (const TimelineScript& script);

// One overlay clip of the clip script. Empty names are written "null".
struct ClipEntry {
    std::string picture;
    std::string mask;
    int start, end;                       // ms of demo time, both shown
    float x, y, width, height;            // rectangle on a 0..1 screen, origin lower left
    float left, top, right, bottom;       // window of the picture; top and bottom measured down from its top
    std::string xOffset, yOffset, alpha, scale;  // envelope names
    bool electro = false;
};

struct ClipScript {
    struct Load {
        std::string file;                 // archive name
        std::string name;                 // name the clips use
    };
    std::vector<Load> textures;           // at most 16
    std::vector<Load> envelopes;          // at most 64
    std::vector<ClipEntry> clips;         // at most 128
};

// The clip script text: loads of the textures, then of the envelopes, then the clips, between
// "begin" and "end".
std::string WriteClipScript (const ClipScript& script);
