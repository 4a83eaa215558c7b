// The player's command line: the settings dialog's preselected choices (or, without the dialog,
// the choices themselves) and the headless controls.
#pragma once

#include <cstddef>
#include <cstdint>

struct QuarnSettings;
struct QuarnSchedule;
struct QuarnWindowGeometry;

constexpr int kDefaultModeWidth = 640;    // the screen mode the settings dialog preselects
constexpr int kDefaultModeHeight = 480;
constexpr int kMaxModeEdge = 16384;
constexpr int kMaxSamples = 16;
constexpr int kMaxAnisotropySetting = 16;
constexpr int kMaxShots = 64;             // --shot pictures of one run
constexpr int kMaxCaptureFps = 1000;      // --fps: at most one frame a millisecond of demo time
constexpr int kDefaultCrf = 18;           // --crf: H.264 quality, 0 (lossless) to 51 (worst)
constexpr int kMaxCaptureJobs = 256;      // --jobs: processes of one capture
constexpr int kMaxCaptureParts = 1024;    // --part K/N: the N of a capture cut in parts

// A picture of the frame at a demo time, written instead of playing.
struct QuarnShot {
    int32_t time;                         // ms of demo time
    const char* path;                     // picture to write, PNG or JPEG by its extension
};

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
    bool noDialog;                        // start with these choices, without the settings dialog
    int32_t frames;                       // stop after this many demo frames, 0 = at the end
    QuarnShot shots[kMaxShots];           // --shot T FILE, in command-line order
    int32_t shotCount;
    bool help;
    bool quiet;                           // print no warnings
    bool verbose;                         // print the load's phases at the first frame
    const char* captureDir;               // --capture DIR: every frame as DIR/frame_NNNNNN.png
    const char* videoPath;                // --video FILE: every frame into an H.264 video (.mp4, .mkv, .mov)
    bool overwrite;                       // shots, frames and videos may replace existing files
    int32_t fps;                          // frames per second of demo time of a capture, 0 unset
    int32_t crf;                          // -1 unset: kDefaultCrf
    int32_t jobs;                         // --jobs N: the capture drawn by N processes, 0 unset
    int32_t part;                         // --part K/N: only part K of N of the capture; parts 0 unset
    int32_t parts;
    int32_t supersample;                  // --supersample N: a capture's frames drawn at N x the mode, 0 unset (1)

    // Watching: the range played and the window's aids.
    int32_t startTime;                    // ms of demo time, -1 = the script's start
    int32_t endTime;                      // ms of demo time, -1 = the script's end
    bool overlay;                         // the time overlay from the first frame (F2 toggles it)
    int32_t vsync;                        // -1 unset (on in a window), 0 off, 1 on
    bool version;
    bool listModes;
};

// Reads the arguments; false with a message in error for an unknown flag or a bad value.
bool ParseLaunchOptions (int argc, char** argv, QuarnLaunchOptions* options, char* error, size_t errorSize);

// Writes what the settings dialog would: the screen mode, windowed or full screen, music, loop,
// samples, anisotropy and shadow-map size.
void ApplyLaunchOptions (const QuarnLaunchOptions* options, QuarnSettings* settings, QuarnWindowGeometry* geometry,
                         QuarnSchedule* schedule);

// --start and --end over the script's start and end times; false with a message in error when the
// range is empty or lies past the demo's end.
bool ApplyPlayRange (const QuarnLaunchOptions* options, QuarnSchedule* schedule, char* error, size_t errorSize);

// The text of --version.
const char* LaunchVersion ();

// A time as the scripts write it, minutes:seconds:milliseconds (each part a whole number), or plain
// milliseconds; false for anything else or a time past 24 hours.
bool ReadDemoTime (const char* text, int32_t* ms);

// The text of --help.
const char* LaunchUsage ();
