// The video module: the capture's video writer and the joining of video chunks live in a shared
// module of their own (quarn-video.so, with FFmpeg's libraries behind it), loaded the first time a
// video is asked for, so a start that writes no video never maps those libraries.
#pragma once

#include <cstddef>
#include <cstdint>

#include "shell/video_writer.h"

// The module's calls, as its entry point hands them over.
struct QuarnVideoFunctions {
    QuarnVideoWriter* (*open) (const QuarnVideoSettings* settings, char* error, size_t errorSize);
    bool (*write) (QuarnVideoWriter* writer, const uint8_t* rgba, char* error, size_t errorSize);
    bool (*close) (QuarnVideoWriter* writer, char* error, size_t errorSize);
    bool (*join) (const QuarnVideoJoin* join, char* error, size_t errorSize);
};

// The module's one exported symbol: a function returning its table.
constexpr char kVideoModuleEntry[] = "QuarnVideoModuleFunctions";
constexpr char kVideoModuleFile[] = "quarn-video.so";

// The module's table, loaded on the first call: from beside the running program first, then from
// the folder it is installed in. nullptr with the reason in error when neither holds a module that loads.
const QuarnVideoFunctions* LoadVideoModule (char* error, size_t errorSize);
