// The player's command line: what the settings dialog would choose, and the headless controls.
#pragma once

#include <cstddef>
#include <cstdint>

struct QuarnSettings;

constexpr int kDefaultModeWidth = 640;    // the screen mode the settings dialog preselects
constexpr int kDefaultModeHeight = 480;
constexpr int kMaxModeEdge = 16384;
constexpr int kMaxSamples = 16;
constexpr int kMaxAnisotropySetting = 16;

struct QuarnLaunchOptions {
    const char* archivePath;              // "demo.dat" or PATH/demo.dat; its folder becomes the working folder
    int32_t fullscreen;                   // -1 unset, 0 windowed, 1 full screen
    int32_t width;                        // screen mode, 0 = the default
    int32_t height;
    bool noMusic;
    bool loop;                            // set: loop; unset: as the script says
    int32_t samples;                      // -1 unset
    int32_t anisotropy;                   // -1 unset
    int32_t shadowMapSize;                // -1 unset; 256, 512 or 1024
    bool headless;
    int32_t frames;                       // stop after this many demo frames, 0 = at the end
    bool help;
};

// Reads the arguments; false with a message in error for an unknown flag or a bad value.
bool ParseLaunchOptions (int argc, char** argv, QuarnLaunchOptions* options, char* error, size_t errorSize);

// Writes what the settings dialog would: the screen mode, windowed or full screen, music, loop,
// samples, anisotropy and shadow-map size.
void ApplyLaunchOptions (const QuarnLaunchOptions* options, QuarnSettings* settings);

// The text of --help.
const char* LaunchUsage ();
