// The player's command line.
#include "shell/options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/demo_time.h"
#include "core/render_buffer.h"
#include "render/box_filter.h"
#include "render/screenshot.h"
#include "shell/video_writer.h"

namespace {

// A whole decimal number within [low, high].
bool ReadNumber (const char* text, int low, int high, int32_t* value)
{
    // The value comes from argv and is null when the flag is the last argument. Empty text has to
    // be refused here: strtol would stop at once on its closing zero and give 0, which passes
    // wherever low is 0, so --samples "" would read as 0.
    if (text == nullptr || *text == 0)
        return false;
    char* end = nullptr;
    // strtol skips leading blanks and takes a sign, so "+8" reads as 8. A number too large for
    // long comes back as the largest long, which the range test below refuses.
    const long number = std::strtol (text, &end, 10);
    // A number with anything after it, such as "12x", leaves end on that character. The range is
    // tested while the number is still a long, so the narrowing to 32 bits below cannot change it;
    // *value stays untouched on refusal.
    if (*end != 0 || number < low || number > high)
        return false;
    *value = int32_t (number);
    return true;
}

// "K/N" with 0 <= K < N <= kMaxCaptureParts.
bool ReadCapturePart (const char* text, QuarnLaunchOptions* options)
{
    // A null value counts as one without a slash, so both are refused by the same test.
    const char* slash = text != nullptr ? std::strchr (text, '/') : nullptr;
    if (slash == nullptr)
        return false;
    // K is copied out because ReadNumber demands that the text end right after the digits; N
    // already ends at the argument's own end.
    const std::string part (text, size_t (slash - text));
    int32_t k = 0, n = 0;
    // Each number is bounded by itself first, then against the other: "2/3" passes, "3/3" is
    // refused because parts count from 0.
    if (!ReadNumber (part.c_str (), 0, kMaxCaptureParts - 1, &k) || !ReadNumber (slash + 1, 1, kMaxCaptureParts, &n) || k >= n)
        return false;
    // Stored once both numbers are good. A given part is recognised later by parts being nonzero,
    // since part is 0 for the first piece.
    options->part = k;
    options->parts = n;
    return true;
}

// Reads "WxH" by splitting at the first x: "800x600" gives "800" and "600". A second x, as in
// "800x600x2", is refused by ReadNumber as text after the number. When only the height is bad, the
// width has already been stored, so a caller must not use either after false.
bool ReadMode (const char* text, int32_t* width, int32_t* height)
{
    if (text == nullptr)
        return false;
    const char* x = std::strchr (text, 'x');
    // At most 15 characters before the x, so that the copy below still has a closing zero in its
    // 16 bytes.
    if (x == nullptr || x - text > 15)
        return false;
    char left[16] = {};
    std::memcpy (left, text, size_t (x - text));
    return ReadNumber (left, 1, kMaxModeEdge, width) && ReadNumber (x + 1, 1, kMaxModeEdge, height);
}

}  // namespace

// Shared by --start, --end and --shot, so the three take times in the same forms. A null text is
// refused before it reaches the parser.
bool ReadDemoTime (const char* text, int32_t* ms)
{
    return text != nullptr && ParseDemoTime (text, kTimeOption, ms) == DemoTimeResult::kOk;
}

namespace {

// The watching options; false when the flag is none of them.
bool ReadWatchingOption (const char* flag, const char* value, QuarnLaunchOptions* options, bool* takesValue, bool* ok)
{
    // The result says whether the flag was recognised; *ok says whether its value was good. Flags
    // without a value leave *ok and *takesValue alone, so the caller has to set both beforehand.
    if (std::strcmp (flag, "--start") == 0)
        *takesValue = true, *ok = ReadDemoTime (value, &options->startTime);
    else if (std::strcmp (flag, "--end") == 0)
        *takesValue = true, *ok = ReadDemoTime (value, &options->endTime);
    else if (std::strcmp (flag, "--vsync") == 0) {
        *takesValue = true;
        *ok = value != nullptr && (std::strcmp (value, "on") == 0 || std::strcmp (value, "off") == 0);
        // A refused word leaves vsync at -1, the mark for not given, which ReadProductionStart
        // later turns into on.
        if (*ok)
            options->vsync = std::strcmp (value, "on") == 0 ? 1 : 0;
    } else if (std::strcmp (flag, "--overlay") == 0)
        options->overlay = true;
    else if (std::strcmp (flag, "--version") == 0)
        options->version = true;
    else if (std::strcmp (flag, "--list-modes") == 0)
        options->listModes = true;
    else
        return false;
    // Also reached with a bad value: the flag is known, and the parser must report the value
    // instead of trying the flag as something else.
    return true;
}

}  // namespace

// Lays the command line's range over the one in the schedule. It has to run after the script's
// init section has been read, because a side that was not given keeps the schedule's value and the
// checks compare against it.
bool ApplyPlayRange (const QuarnLaunchOptions* options, QuarnSchedule* schedule, char* error, size_t errorSize)
{
    // Unset is -1, so 0 ms counts as a given time.
    const int32_t start = options->startTime >= 0 ? options->startTime : schedule->startTime;
    const int32_t end = options->endTime >= 0 ? options->endTime : schedule->endTime;
    // Playback stops at whichever comes first, the end time or the duration, so a start is
    // measured against the smaller. With an end of 90000 and a duration of 80000, --start 85000 is
    // refused and the message names 80000.
    const int32_t last = end < schedule->duration ? end : schedule->duration;
    // Tested only for a start from the command line: a range that is wholly the script's own is
    // not judged here.
    if (options->startTime >= 0 && start >= last) {
        std::snprintf (error, errorSize, "--start %d ms: the demo ends at %d ms", start, last);
        return false;
    }
    // Once a given start has passed the test above, it lies below end, so this one catches an
    // --end at or before the script's own start.
    if (options->endTime >= 0 && end <= start) {
        std::snprintf (error, errorSize, "--end %d ms: playback starts at %d ms", end, start);
        return false;
    }
    // Written after both tests, so a refused range leaves the schedule as it was.
    schedule->startTime = start;
    schedule->endTime = end;
    return true;
}

const char* LaunchVersion ()
{
    // The pieces are joined at compile time, so QUARN_VERSION must be a string literal.
    return "quarn " QUARN_VERSION "\n";
}

// The ranges and defaults quoted in this text are typed by hand. Changing a bound in one of the
// readers, or a default such as the 640x480 mode, means changing the words here too.
const char* LaunchUsage ()
{
    return "usage: quarn [options] [PATH/demo.dat | FOLDER]\n"
           "Plays the production in demo.dat; its folder becomes the working folder, so the\n"
           "soundtrack \"Ondrel.mp3\" and the \"log\" folder are found beside it. A FOLDER holding\n"
           "Demo/Skrypt.txt plays unpacked, exactly as the archive packed from it; the soundtrack\n"
           "then lies beside the folder.\n"
           "With a display, a settings dialog comes first; the choices below preselect it.\n"
           "  --windowed          play in a window (the default without the dialog)\n"
           "  --fullscreen        play full screen (the dialog's default): the display changes to the\n"
           "                      mode, or, without --mode and the dialog, keeps the desktop's own\n"
           "  --mode WxH          screen mode, e.g. 800x600 (default 640x480; the dialog preselects\n"
           "                      its last Start's choice)\n"
           "  --no-music          never start the soundtrack\n"
           "  --loop              restart after the end instead of quitting\n"
           "  --samples N         multisample antialiasing with N samples (0 = none)\n"
           "  --anisotropy N      texture anisotropy (0 = none)\n"
           "  --shadow-map N      shadow map edge: 256, 512 or 1024 (default 512)\n"
           "  --no-dialog         start at once with these choices, without the settings dialog\n"
           "  --headless          no window and no dialog: draw off screen and print frame statistics\n"
           "  --frames N          stop after N frames\n"
           "  --shot T FILE       after loading, write the frame at demo time T (m:s:ms or ms) to\n"
           "                      FILE (.png or .jpg) instead of playing (no dialog); may be given again\n"
           "  --capture DIR --fps N\n"
           "                      after loading, render every frame at the exact times start + k/N s\n"
           "                      (no real-time clock) into DIR/frame_000000.png, ... instead of playing\n"
           "  --video FILE --fps N\n"
           "                      the same into an H.264 video (FILE .mp4, .mkv or .mov) with the\n"
           "                      soundtrack's mp3 as its audio track; may go with --capture\n"
           "  --overwrite         let shots, frames and videos replace files already there\n"
           "  --crf Q             the video's quality, 0 (lossless) to 51 (default 18)\n"
           "  --jobs N            draw the capture in N processes at once, in pieces of about a second\n"
           "  --part K/N          draw only part K (0 to N-1) of N of the capture: its PNG frames under\n"
           "                      their numbers in the whole, or a video part for quarn-tool join\n"
           "  --supersample N     draw each frame of the capture at N times the mode's width and height\n"
           "                      (2 to 4; 1 = off, the default) and bring it down to the mode's size,\n"
           "                      each pixel the mean of its N x N block: no sparkle in the video\n"
           "  --quiet             print no warnings (errors are still told)\n"
           "  --verbose           print where the load's time went (load_ms_* lines) at the first frame,\n"
           "                      then \"dialog shown\", each key handled and resize, and the frame\n"
           "                      drawn after it\n"
           "  --start T           play from demo time T (m:s:ms or ms) instead of the script's start;\n"
           "                      the music starts there too\n"
           "  --end T             end (or, with --loop, start again) after demo time T\n"
           "  --overlay           show the time overlay from the first frame (F2 toggles it)\n"
           "  --vsync on|off      wait for the display's refresh between frames (default on)\n"
           "  --list-modes        print the display's modes and exit\n"
           "  --version           print the version and exit\n"
           "  --help              this text\n"
           "Keys while playing in a window:\n"
           "  Escape              end playback\n"
           "  F1                  show the mouse cursor\n"
           "  F2                  show or hide the overlay (time, scene, camera, scene time, fps)\n"
           "  Space               pause or resume (the music too)\n"
           "  Left, Right         back or forward 1 s\n"
           "  Page Up, Page Down  back or forward 10 s\n"
           "  Home                back to the start\n"
           "  , .                 while paused: one frame (1/50 s) back or forward\n";
}

namespace {

// Every choice unset: the dialog's, the script's or the player's own default holds.
void StartLaunchOptions (QuarnLaunchOptions* options)
{
    *options = QuarnLaunchOptions {};
    // Used when no archive is named. As it is never null, the parser needs a separate flag to know
    // whether the user gave one.
    options->archivePath = "demo.dat";
    options->fullscreen = -1;
    // Options for which 0 is a real choice are marked unset with -1. Width, height, frames, fps,
    // jobs, parts and supersample count as unset at 0 instead, which works because their readers
    // take nothing below 1.
    options->samples = -1;
    options->anisotropy = -1;
    options->shadowMapSize = -1;
    // 0 is the lossless quality, so it cannot stand for "not given".
    options->crf = -1;
    options->startTime = -1;
    options->endTime = -1;
    options->vsync = -1;
}

// The flags that take no value; false when the flag is none of them.
bool ReadSwitch (const char* flag, QuarnLaunchOptions* options)
{
    // Each switch simply overwrites its field, so of --windowed and --fullscreen the later one on
    // the line wins.
    if (std::strcmp (flag, "--windowed") == 0)
        options->fullscreen = 0;
    else if (std::strcmp (flag, "--fullscreen") == 0)
        options->fullscreen = 1;
    else if (std::strcmp (flag, "--no-music") == 0)
        options->noMusic = true;
    else if (std::strcmp (flag, "--loop") == 0)
        options->loop = true;
    else if (std::strcmp (flag, "--headless") == 0)
        options->headless = true;
    else if (std::strcmp (flag, "--no-dialog") == 0)
        options->noDialog = true;
    else if (std::strcmp (flag, "--quiet") == 0)
        options->quiet = true;
    else if (std::strcmp (flag, "--verbose") == 0)
        options->verbose = true;
    else if (std::strcmp (flag, "--overwrite") == 0)
        options->overwrite = true;
    else if (std::strcmp (flag, "--help") == 0 || std::strcmp (flag, "-h") == 0)
        options->help = true;
    else
        return false;
    return true;
}

// The flags that take one value (value, nullptr after the last argument); false when the flag is
// none of them. *ok: the value is one the flag takes.
bool ReadValueOption (const char* flag, const char* value, QuarnLaunchOptions* options, bool* ok)
{
    // As with the watching options, the result tells a known flag and *ok a good value. A shadow
    // map of 300 lies within the number range but fails the second test; it has been stored by
    // then, which does no harm because the parser stops at once.
    if (std::strcmp (flag, "--mode") == 0)
        *ok = ReadMode (value, &options->width, &options->height);
    else if (std::strcmp (flag, "--samples") == 0)
        *ok = ReadNumber (value, 0, kMaxSamples, &options->samples);
    else if (std::strcmp (flag, "--anisotropy") == 0)
        *ok = ReadNumber (value, 0, kMaxAnisotropySetting, &options->anisotropy);
    else if (std::strcmp (flag, "--frames") == 0)
        *ok = ReadNumber (value, 1, 1 << 30, &options->frames);
    else if (std::strcmp (flag, "--fps") == 0)
        *ok = ReadNumber (value, 1, kMaxCaptureFps, &options->fps);
    else if (std::strcmp (flag, "--crf") == 0)
        *ok = ReadNumber (value, 0, 51, &options->crf);
    else if (std::strcmp (flag, "--jobs") == 0)
        *ok = ReadNumber (value, 1, kMaxCaptureJobs, &options->jobs);
    else if (std::strcmp (flag, "--part") == 0)
        *ok = ReadCapturePart (value, options);
    else if (std::strcmp (flag, "--capture") == 0 || std::strcmp (flag, "--video") == 0) {
        *ok = value != nullptr && value[0] != 0 && std::strncmp (value, "--", 2) != 0;
        // The third character tells the two flags apart: c for --capture, v for --video. The text
        // test above keeps "--capture --fps 25" from taking "--fps" as a folder name. The pointer
        // goes straight into argv and is not copied.
        if (*ok)
            (flag[2] == 'c' ? options->captureDir : options->videoPath) = value;
    } else if (std::strcmp (flag, "--shadow-map") == 0) {
        *ok = ReadNumber (value, 256, 1024, &options->shadowMapSize) &&
              (options->shadowMapSize == 256 || options->shadowMapSize == 512 || options->shadowMapSize == 1024);
    } else {
        // Not a refusal yet: the parser goes on to --supersample, --shot and finally the archive's
        // name.
        return false;
    }
    return true;
}

// --supersample N; false with the message in error for a value it does not take.
bool ReadSupersample (const char* value, QuarnLaunchOptions* options, char* error, size_t errorSize)
{
    // A value of 1 means off but is still stored as nonzero, so CheckOptionsTogether can tell that
    // the option was given.
    if (ReadNumber (value, 1, kMaxSupersample, &options->supersample))
        return true;
    // Writes its own message, so the parser returns at once and does not replace it with the
    // general one.
    std::snprintf (error, errorSize, "--supersample: \"%s\" is not a valid value (1 = off, 2 to %d: each "
                   "pixel of a frame drawn as N x N)", value != nullptr ? value : "",
                   kMaxSupersample);
    return false;
}

// --shot T FILE (value is T, path FILE; nullptr past the last argument): the next picture, or
// false with the message in error when one is too many, or T or FILE is missing, or FILE names no
// picture format. *ok: T is a demo time and FILE a name.
bool ReadShot (const char* value, const char* path, QuarnLaunchOptions* options, bool* ok, char* error,
               size_t errorSize)
{
    // Tested before the next slot is referred to, as shotCount is its index.
    if (options->shotCount == kMaxShots) {
        std::snprintf (error, errorSize, "--shot: at most %d pictures", kMaxShots);
        return false;
    }
    // The slot is filled in place but does not count until shotCount moves past it, so a refused
    // shot leaves nothing that later code would read.
    QuarnShot& shot = options->shots[options->shotCount];
    // "--shot 40000 --headless" and "--shot 40000 ''" lack their file as much as "--shot 40000" does.
    const bool noPath = path == nullptr || path[0] == 0 || std::strncmp (path, "--", 2) == 0;
    // A missing file is reported only when T itself is good. "--shot 40000 --headless" is told
    // that FILE is missing, while "--shot abc --headless" falls through with *ok false and is told
    // that "abc" is not a valid value.
    if (value == nullptr || (noPath && ReadDemoTime (value, &shot.time))) {
        std::snprintf (error, errorSize, "--shot T FILE: %s missing (T is the demo time, FILE the PNG to write)",
                       value == nullptr ? "T and FILE are" : "FILE is");
        return false;
    }
    *ok = !noPath && ReadDemoTime (value, &shot.time);
    // *ok is tested first because it guarantees that path is not null.
    if (*ok && PictureFormatOf (path) == kPictureUnknown) {
        std::snprintf (error, errorSize, "--shot %s %s: a picture is written as .png or .jpg (.jpeg)", value, path);
        return false;
    }
    if (*ok) {
        shot.path = path;
        ++options->shotCount;
    }
    // True even with *ok false: no message has been written then, and the parser supplies the
    // general one.
    return true;
}

// An argument that is no option of the player's: the archive, given once; false with the message
// in error for a second one and for an unknown option.
bool ReadArchivePath (const char* word, QuarnLaunchOptions* options, bool* archiveGiven, char* error,
                      size_t errorSize)
{
    // Every known flag has been tried by now, so a leading dash means a mistyped option. An
    // archive whose name begins with a dash can be given as "./-name.dat".
    if (word[0] == '-') {
        std::snprintf (error, errorSize, "unknown option \"%s\"", word);
        return false;
    }
    if (*archiveGiven) {
        std::snprintf (error, errorSize, "one archive only: \"%s\" follows \"%s\"", word, options->archivePath);
        return false;
    }
    options->archivePath = word;
    *archiveGiven = true;
    return true;
}

// The options that go together only with others or only apart from them; false with the message
// in error.
bool CheckOptionsTogether (const QuarnLaunchOptions* options, char* error, size_t errorSize)
{
    // These checks run after the whole line has been read, so the order of the options does not
    // matter. A null container means that the file's ending is none of the known ones.
    if (options->videoPath != nullptr && VideoContainerOf (options->videoPath) == nullptr) {
        std::snprintf (error, errorSize, "--video %s: a video is written as .mp4, .mkv or .mov", options->videoPath);
        return false;
    }
    const bool capturing = options->captureDir != nullptr || options->videoPath != nullptr;
    // There is no default rate: fps is 0 until given, and a capture cannot place its frames
    // without it.
    if (capturing && options->fps == 0) {
        std::snprintf (error, errorSize, "%s needs --fps N (the frames per second of demo time)",
                       options->captureDir != nullptr ? "--capture" : "--video");
        return false;
    }
    // The message names one option even when both were given, --fps first; the tests below choose
    // in the same way.
    if (!capturing && (options->fps != 0 || options->crf >= 0)) {
        std::snprintf (error, errorSize, "%s applies to --capture or --video only", options->fps != 0 ? "--fps" : "--crf");
        return false;
    }
    if (capturing && options->shotCount > 0) {
        std::snprintf (error, errorSize, "--shot and %s are separate runs", options->captureDir != nullptr ? "--capture" : "--video");
        return false;
    }
    // parts is tested instead of part, because --part 0/4 leaves part at 0.
    if (!capturing && (options->jobs != 0 || options->parts != 0)) {
        std::snprintf (error, errorSize, "%s applies to --capture or --video only", options->jobs != 0 ? "--jobs" : "--part");
        return false;
    }
    // Refuses --supersample 1 as well, although it changes nothing in the picture.
    if (!capturing && options->supersample != 0) {
        std::snprintf (error, errorSize, "--supersample applies to --capture or --video only");
        return false;
    }
    // The same fallback to the default mode as in ApplyLaunchOptions. The two must agree, or the
    // size checked here would not be the size drawn.
    const int32_t width = options->width != 0 ? options->width : kDefaultModeWidth;
    const int32_t height = options->height != 0 ? options->height : kDefaultModeHeight;
    // ReadMode has bounded the mode itself, but the frames are drawn at N times that. At 640 x 480
    // with N = 4 it is 2560 x 1920 that must fit within the largest edge.
    if (options->supersample > 1 && (width * options->supersample > kMaxModeEdge ||
                                     height * options->supersample > kMaxModeEdge)) {
        std::snprintf (error, errorSize, "--supersample %d: the frames of %d x %d would be drawn at %d x %d, past the "
                       "largest edge the player draws (%d)", options->supersample, width, height,
                       width * options->supersample, height * options->supersample, kMaxModeEdge);
        return false;
    }
    // Any given --jobs conflicts, even --jobs 1.
    if (options->jobs != 0 && options->parts != 0) {
        std::snprintf (error, errorSize, "--jobs and --part are separate ways to cut a capture");
        return false;
    }
    // With neither --capture nor --video, --crf was refused further up, so what is caught here is
    // --crf with --capture alone.
    if (options->crf >= 0 && options->videoPath == nullptr) {
        std::snprintf (error, errorSize, "--crf applies to --video only");
        return false;
    }
    return true;
}

}  // namespace

// Walks the arguments once, offering each to the readers in turn until one knows it, then checks
// the options against one another. On false, error holds the message and options may be partly
// filled.
bool ParseLaunchOptions (int argc, char** argv, QuarnLaunchOptions* options, char* error, size_t errorSize)
{
    StartLaunchOptions (options);
    bool archiveGiven = false;
    for (int i = 1; i < argc; ++i) {
        const char* flag = argv[i];
        // The next argument is handed over before it is known whether the flag takes one; i moves
        // past it only when takesValue is set.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        bool ok = true;
        bool takesValue = false;
        // The body is empty because the reader has already stored the choice; a true result just
        // ends the search.
        if (ReadWatchingOption (flag, value, options, &takesValue, &ok) || ReadSwitch (flag, options)) {
        } else if (ReadValueOption (flag, value, options, &ok)) {
            takesValue = true;
        } else if (std::strcmp (flag, "--supersample") == 0) {
            if (!ReadSupersample (value, options, error, errorSize))
                return false;
            takesValue = true;
        } else if (std::strcmp (flag, "--shot") == 0) {
            if (!ReadShot (value, i + 2 < argc ? argv[i + 2] : nullptr, options, &ok, error, errorSize))
                return false;
            // --shot uses three arguments. With the flag at index 1, this step moves to 2, the one
            // for takesValue to 3, and the loop's own to 4, the next flag.
            if (ok)
                ++i;  // the time; the file follows as the value below
            // The archive reader comes last because it treats whatever it is given as a name or an
            // unknown option.
            takesValue = true;
        } else if (!ReadArchivePath (flag, options, &archiveGiven, error, errorSize)) {
            return false;
        }
        // The shared message for readers that only clear ok. A flag at the very end of the line
        // has a null value, shown as empty quotes.
        if (!ok) {
            std::snprintf (error, errorSize, "%s: \"%s\" is not a valid value", flag, value != nullptr ? value : "");
            return false;
        }
        // Without this step the value would be read as the next argument: the 10 of "--frames 10"
        // would become the archive.
        if (takesValue)
            ++i;
    }
    return CheckOptionsTogether (options, error, errorSize);
}

// Lays the given choices over settings that already hold their defaults, so an unset option leaves
// its field alone. The play range is not touched here; ApplyPlayRange handles it.
void ApplyLaunchOptions (const QuarnLaunchOptions* options, QuarnSettings* settings, QuarnWindowGeometry* geometry,
                         QuarnSchedule* schedule)
{
    // A supersampled capture draws into a window of N times the mode; it filters each frame down.
    const int32_t factor = options->supersample > 1 ? options->supersample : 1;
    // With no mode given and --supersample 2, the window becomes 1280 x 960. CheckOptionsTogether
    // has already held the product to the largest edge.
    geometry->renderWidth = (options->width != 0 ? options->width : kDefaultModeWidth) * factor;
    geometry->renderHeight = (options->height != 0 ? options->height : kDefaultModeHeight) * factor;
    settings->colorBits = 32;
    // Both 0 and the unset -1 give a window; full screen has to be asked for.
    settings->fullscreen = options->fullscreen == 1 ? 1 : 0;
    settings->noMusic = options->noMusic ? 1 : 0;
    // Only ever switches looping on: a loop already set in the schedule stays without the flag.
    if (options->loop)
        schedule->loop = 1;
    // An explicit 0 passes and turns multisampling off, unlike -1. Anisotropy below works the same
    // way, and ChooseSettings then compares it with the driver's limit.
    if (options->samples >= 0)
        settings->samples = options->samples;
    if (options->anisotropy >= 0)
        settings->anisotropy = options->anisotropy;
    if (options->shadowMapSize > 0)
        settings->shadowMapSize = options->shadowMapSize;
}
