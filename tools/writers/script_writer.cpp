// The timeline and clip script writers.
#include "tools/writers/script_writer.h"

#include <cstdio>

namespace {

// Turns timeline and clip records into line-based script text. The Add functions queue timeline
// commands, and WriteTimelineScript writes them in that order without sorting by time.
// WriteClipScript puts the loads ahead of the clips that use their names. Both share the time
// format, and an empty mask or envelope name becomes the word "null" so that the later words on
// the line keep their places.
std::string Name (const std::string& word)
{
    return word.empty () ? "null" : word;
}

std::string Number (float value)
{
    char text[32];
    // Six significant digits, so 1/3 becomes 0.333333; the longest result fits the buffer easily.
    std::snprintf (text, sizeof text, "%g", double (value));
    return text;
}

}  // namespace

std::string FormatScriptTime (int milliseconds)
{
    char text[48];
    // The whole negative value goes into the last field, since dividing it would spread signs over
    // several fields. Otherwise minutes run on past 59: 3725007 ms gives "62:05:007".
    if (milliseconds < 0)
        std::snprintf (text, sizeof text, "0:0:%d", milliseconds);
    else
        std::snprintf (text, sizeof text, "%d:%02d:%03d", milliseconds / 60000, milliseconds / 1000 % 60,
                       milliseconds % 1000);
    return text;
}

void AddSceneLoad (TimelineScript* script, const std::string& name, const std::string& file)
{
    // A load has no time of its own; the zeros only fill the fields and are not written.
    script->commands.push_back ({TimelineCommand::Load, name, file, 0, 0, 0});
}

void AddScenePlay (TimelineScript* script, const std::string& name, const std::string& camera, int t1, int t2, int t3)
{
    script->commands.push_back ({TimelineCommand::Play, name, camera, t1, t2, t3});
}

void AddGarbageCollection (TimelineScript* script, int time)
{
    script->commands.push_back ({TimelineCommand::GarbageCollection, "", "", time, 0, 0});
}

std::string WriteTimelineScript (const TimelineScript& script)
{
    std::string text = "init\n";
    text += "\tset maxscenes " + std::to_string (script.maxScenes) + "\n";
    text += "\tset global duration " + FormatScriptTime (script.duration) + "\n";
    text += "\tset global start " + FormatScriptTime (script.startTime) + "\n";
    text += "\tset global end " + FormatScriptTime (script.endTime) + "\n";
    if (script.loop)
        text += "\tset global loop\n";
    text += "end_init\n\nbegin\n";
    for (const TimelineCommand& c : script.commands) {
        // There is no default case, so a new kind writes nothing until it gets a case here.
        switch (c.kind) {
        case TimelineCommand::Load:
            text += "\tload scene " + c.scene + " " + c.fileOrCamera + "\n";
            break;
        case TimelineCommand::Play:
            text += "\tplay scene " + c.scene + " " + c.fileOrCamera + " at " + FormatScriptTime (c.t1) + " from " +
                    FormatScriptTime (c.t2) + " to " + FormatScriptTime (c.t3) + "\n";
            break;
        case TimelineCommand::GarbageCollection:
            text += "\tgarbage_collection at " + FormatScriptTime (c.t1) + "\n";
            break;
        }
    }
    text += "end\n";
    return text;
}

std::string WriteClipScript (const ClipScript& script)
{
    std::string text = "begin\n";
    for (const ClipScript::Load& load : script.textures)
        text += "\tload texture " + load.file + " " + load.name + "\n";
    for (const ClipScript::Load& load : script.envelopes)
        text += "\tload envelope " + load.file + " " + load.name + "\n";
    for (const ClipEntry& c : script.clips) {
        text += "\tplay clip " + c.picture + " " + Name (c.mask) + " from " + FormatScriptTime (c.start) + " to " +
                FormatScriptTime (c.end);
        // The words are told apart by position alone, so the order of these eight numbers and the
        // four names after them is part of the format.
        for (float v : {c.x, c.y, c.width, c.height, c.left, c.top, c.right, c.bottom})
            text.append (" ").append (Number (v));
        for (const std::string* envelope : {&c.xOffset, &c.yOffset, &c.alpha, &c.scale})
            text.append (" ").append (Name (*envelope));
        // The last word is written either way, which keeps the word count the same for both
        // settings.
        text += c.electro ? " electro\n" : " null\n";
    }
    text += "end\n";
    return text;
}
