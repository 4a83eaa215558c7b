// quarn --capture and --video: every frame of the demo's range at exact times, as PNG files and as
// an H.264 video with the soundtrack copied in, each frame the picture --shot gives at its time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/render_buffer.h"
#include "shell/capture.h"
#include "shell/capture_jobs.h"
#include "shell/options.h"
#include "tests/launch_arguments.h"
#include "tests/png_picture.h"
#include "tests/render_fixture.h"
#include "tests/run_command.h"
#include "tools/writers/mp3_writer.h"

namespace {

namespace fs = std::filesystem;

// Tests capture from its arithmetic up to finished files. The first tests call the frame-time,
// progress and option functions directly; the others have the fixture build a small production,
// run the real player on it as a separate process, and study the files it leaves in a temporary
// folder. Pack must come before any run of the player, since it writes both demo.dat and the
// soundtrack. Captured frames are held against --shot pictures of the same demo time, while ffmpeg
// and ffprobe take the videos apart.
const std::string kQuarn = std::string (QUARN_BINARY_DIR) + "/quarn";
constexpr int kToneStartMs = 1500;        // the fixture's music is silent before this, a loud tone after
constexpr int kSampleRate = 44100;

TEST (CaptureTimesTest, FramesLieAtStartPlusKOverFps)
{
    const struct {
        int32_t start, end, fps;
        int64_t count;
        int64_t k;                        // a frame and its time
        int32_t time;
    } cases[] = {
        {0, 3000, 25, 75, 74, 2960},      // 3 s at 25 fps: 75 frames, the last 40 ms before the end
        {0, 3001, 25, 76, 75, 3000},      // a range one ms longer takes one more
        {1000, 3000, 25, 50, 0, 1000},    // frame 0 is the start
        {0, 1000, 30, 30, 2, 67},         // 66.67 ms, rounded to the nearest ms
        {0, 1000, 30, 30, 1, 33},
        {0, 1000, 7, 7, 3, 429},          // 428.57 ms
        {500, 500, 25, 0, 0, 500},        // nothing between equal times
        {0, 1, 1000, 1, 0, 0},
    };
    for (const auto& c : cases) {
        const QuarnCaptureRange range {c.start, c.end};
        EXPECT_EQ (CaptureFrameCount (range, c.fps), c.count) << c.start << " to " << c.end << " at " << c.fps;
        EXPECT_EQ (CaptureFrameTime (range, c.fps, c.k), c.time) << c.start << " + " << c.k << " / " << c.fps;
    }
    // The range ends at the end time, or at the timeline's end when that comes first.
    QuarnSchedule schedule {};
    schedule.startTime = 200;
    schedule.endTime = 3000;
    schedule.duration = 4000;
    EXPECT_EQ (CaptureRange (&schedule).start, 200);
    EXPECT_EQ (CaptureRange (&schedule).end, 3000);
    schedule.duration = 2500;
    EXPECT_EQ (CaptureRange (&schedule).end, 2500);
}

TEST (CaptureProgressTest, ABarOnATerminalPlainLinesElsewhere)
{
    char text[200];
    // 45 frames remain at 25 a second, 1.8 s, shown as 0:02.
    FormatCaptureProgress (text, sizeof text, 30, 75, 25.0, false);
    EXPECT_STREQ (text, "capture 30/75 frames, 25.0 fps, 0:02 left\n");
    // The bar has 30 places, and 30 of 75 frames fill 12 of them. The carriage return rewrites the
    // same terminal line, and the spaces at the end cover what a longer line before it left
    // behind.
    FormatCaptureProgress (text, sizeof text, 30, 75, 25.0, true);
    EXPECT_STREQ (text, "\rcapture [############------------------] 30/75 frames, 25.0 fps, 0:02 left   ");
    FormatCaptureProgress (text, sizeof text, 75, 75, 12.5, true);
    EXPECT_STREQ (text, "\rcapture [##############################] 75/75 frames, 12.5 fps, 0:00 left   ");
    // Before any speed is known there is no time left to tell; long runs count hours.
    FormatCaptureProgress (text, sizeof text, 0, 75, 0.0, false);
    EXPECT_STREQ (text, "capture 0/75 frames, 0.0 fps\n");
    // 90000 frames at 10 a second are 9000 s, two and a half hours.
    FormatCaptureProgress (text, sizeof text, 0, 90000, 10.0, false);
    EXPECT_STREQ (text, "capture 0/90000 frames, 10.0 fps, 2:30:00 left\n");
}

TEST (CaptureOptionsTest, CaptureNeedsItsRateAndStandsAlone)
{
    const struct {
        std::vector<const char*> arguments;
        const char* error;                // nullptr: accepted
    } cases[] = {
        {{"--capture", "frames", "--fps", "25"}, nullptr},
        {{"--video", "film.mp4", "--fps", "50", "--crf", "0"}, nullptr},
        {{"--capture", "frames", "--video", "film.mp4", "--fps", "25"}, nullptr},
        {{"--capture", "frames"}, "--capture needs --fps N"},
        {{"--video", "film.mp4"}, "--video needs --fps N"},
        {{"--capture", "frames", "--fps", "25", "--jobs", "4"}, nullptr},
        {{"--video", "film.mp4", "--fps", "25", "--part", "3/4"}, nullptr},
        {{"--jobs", "4"}, "--jobs applies to --capture or --video only"},
        {{"--part", "0/2"}, "--part applies to --capture or --video only"},
        {{"--capture", "frames", "--fps", "25", "--jobs", "0"}, "--jobs: \"0\" is not a valid value"},
        {{"--capture", "frames", "--fps", "25", "--part", "4/4"}, "--part: \"4/4\" is not a valid value"},
        {{"--capture", "frames", "--fps", "25", "--part", "1"}, "--part: \"1\" is not a valid value"},
        {{"--capture", "frames", "--fps", "25", "--part", "-1/4"}, "--part: \"-1/4\" is not a valid value"},
        {{"--capture", "frames", "--fps", "25", "--jobs", "2", "--part", "0/2"}, "--jobs and --part are separate"},
        {{"--fps", "25"}, "--fps applies to --capture or --video only"},
        {{"--capture", "frames", "--fps", "25", "--crf", "20"}, "--crf applies to --video only"},
        {{"--capture", "frames", "--fps", "0"}, "--fps: \"0\" is not a valid value"},
        {{"--video", "film.mp4", "--fps", "25", "--crf", "52"}, "--crf: \"52\" is not a valid value"},
        {{"--capture", "--fps", "25"}, "--capture: \"--fps\" is not a valid value"},
        {{"--capture", "frames", "--fps", "25", "--shot", "0", "a.png"}, "--shot and --capture are separate runs"},
        {{"--video", "film.mp4", "--fps", "25", "--supersample", "4", "--jobs", "2"}, nullptr},
        {{"--capture", "frames", "--fps", "25", "--supersample", "1"}, nullptr},
        {{"--capture", "frames", "--fps", "25", "--supersample", "5"}, "--supersample: \"5\" is not a valid value (1 = off"},
        {{"--capture", "frames", "--fps", "25", "--supersample", "0"}, "--supersample: \"0\" is not a valid value"},
        {{"--capture", "frames", "--fps", "25", "--supersample"}, "--supersample: \"\" is not a valid value"},
        {{"--supersample", "2"}, "--supersample applies to --capture or --video only"},
        {{"--supersample", "2", "--shot", "0", "a.png"}, "--supersample applies to --capture or --video only"},
        {{"--capture", "frames", "--fps", "25", "--mode", "4096x4096", "--supersample", "4"}, nullptr},
        {{"--capture", "frames", "--fps", "25", "--mode", "8000x6000", "--supersample", "3"},
         "--supersample 3: the frames of 8000 x 6000 would be drawn at 24000 x 18000, past the largest edge"},
    };
    for (const auto& c : cases) {
        const ParsedLaunch parsed = ParseArguments (c.arguments);
        const std::string& line = parsed.line;
        const char* error = parsed.error;
        EXPECT_EQ (parsed.ok, c.error == nullptr) << line << ": " << error;
        if (c.error != nullptr) {
            EXPECT_NE (std::string (error).find (c.error), std::string::npos) << line << ": " << error;
        }
    }
}

// A capture cut in N parts: contiguous, each frame in one part, lengths one frame apart at most;
// a part's video lies beside the film with the film's container.
TEST (CapturePartsTest, PartsFollowOneAnotherAndTheirVideosLieBesideTheFilm)
{
    const struct {
        int64_t total;
        int32_t parts;
        std::vector<int64_t> counts;
    } cases[] = {
        {10, 3, {3, 3, 4}},
        {75, 1, {75}},
        {8, 8, {1, 1, 1, 1, 1, 1, 1, 1}},
        {3, 4, {0, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        int64_t next = 0;
        for (int32_t k = 0; k < c.parts; ++k) {
            const QuarnCapturePart part = CapturePart (c.total, k, c.parts);
            EXPECT_EQ (part.first, next) << c.total << " in " << c.parts << ", part " << k;
            EXPECT_EQ (part.count, c.counts[size_t (k)]) << c.total << " in " << c.parts << ", part " << k;
            next = part.first + part.count;
        }
        EXPECT_EQ (next, c.total);
    }
    EXPECT_EQ (PartVideoPath ("film.mp4", 2, 8), "film.part-2-of-8.mp4");
    EXPECT_EQ (PartVideoPath ("/out/film.mkv", 0, 2), "/out/film.part-0-of-2.mkv");
    EXPECT_EQ (PartVideoPath ("/out.d/film", 1, 2), "/out.d/film.part-1-of-2");
    EXPECT_EQ (PartVideoPath ("/out/.mp4", 1, 2), "/out/.mp4.part-1-of-2");
}

// --jobs cuts the range into pieces of about a second, or shorter so that each process has four,
// never more than the frames nor than one join takes.
TEST (CapturePartsTest, JobsCutTheRangeIntoManyPiecesOfAboutASecond)
{
    const struct {
        int64_t total;
        int32_t fps, jobs, pieces;
    } cases[] = {
        {1280, 16, 7, 80},                // the sample film at 16 fps: a second each
        {1281, 16, 7, 81},                // the last piece holds what is left
        {4800, 60, 15, 80},
        {75, 25, 3, 12},                  // a short film: four pieces a process
        {75, 25, 1, 4},
        {3, 25, 5, 3},                    // fewer frames than processes: a frame each
        {1, 25, 256, 1},
        {216000, 60, 8, 1024},            // an hour: as many as one join takes
    };
    for (const auto& c : cases)
        EXPECT_EQ (CapturePieceCount (c.total, c.fps, c.jobs), c.pieces) << c.total << " frames at " << c.fps
                                                                           << " fps, " << c.jobs << " jobs";
}

// A small production: a red square sliding across a blue backdrop from 0:00:500 on, ending at
// 0:03:0 unless the script says otherwise, with a soundtrack silent before kToneStartMs.
class CaptureTest : public testing::Test {
protected:
    // The process id keeps test processes that run at the same time out of each other's folder. It
    // is removed before each test as well as after, in case an earlier run ended without cleaning
    // up.
    fs::path folder = fs::temp_directory_path () / ("quarn-capture-test-" + std::to_string (getpid ()));
    void SetUp () override { fs::remove_all (folder); }
    void TearDown () override { fs::remove_all (folder); }

    static constexpr const char* kSlideScript =
        " load scene Slide Demo/Slide.lws\n play scene Slide Cam at 0:00:500 from 0:00:0 to 0:04:0\n";

    // The archive of the square sliding across (or of the script's main section `main`, whose
    // other files are already in data/).
    void Pack (const std::string& init = "set global duration 0:04:0 set global end 0:03:0",
               const std::string& main = kSlideScript)
    {
        fs::create_directories (folder / "data/Demo");
        LwoObjectData object;
        AddSurface (object, "Paint", {0.9f, 0.1f, 0.1f});
        AddSquare (object, {0, 0, 0}, 0.5f, 2, false);
        ASSERT_TRUE (SaveFileBytes ((folder / "data/Demo/square.lwo").string (), WriteLwoObject (object)));
        SceneRecord scene;
        SceneObjectRecord item;
        item.name = "Demo/square.lwo";
        item.motion[0] = MakeEnvelopeData ({{0.0f, -1.5f}, {3.0f, 1.5f}}, 3);
        scene.objects = {item};
        scene.lights.resize (1);
        scene.cameras.resize (1);
        scene.cameras[0].name = "Cam";
        scene.backdropColor[0] = 0.1f;
        scene.backdropColor[1] = 0.3f;
        scene.backdropColor[2] = 0.8f;
        std::ofstream (folder / "data/Demo/Slide.lws") << WriteScene (scene);
        std::ofstream (folder / "data/Demo/ClipScript.txt") << "begin\nend\n";
        ASSERT_TRUE (SaveFileBytes ((folder / "data/Demo/VodidAvore.jpg").string (),
                                    WriteJPEG (MakeRasterImage (64, 64, 3, [] (int, int, uint8_t* p) { p[0] = p[1] = p[2] = 90; }), 90)));
        std::ofstream (folder / "data/Demo/Skrypt.txt")
            << "init\n set maxscenes 1\n " << init << "\nend_init\n"
               "begin\n" << main << "end\n";
        const CommandRun pack = RunQuarnTool ("pack " + (folder / "data").string () + " -o " + (folder / "demo.dat").string ());
        ASSERT_EQ (pack.status, 0) << pack.out;

        std::vector<int16_t> pcm (size_t (kSampleRate) * 4 * 2);
        for (size_t i = size_t (kSampleRate) * kToneStartMs / 1000; i < pcm.size () / 2; ++i)
            pcm[2 * i] = pcm[2 * i + 1] = int16_t (20000 * std::sin (2 * M_PI * 1000.0 * double (i) / kSampleRate));
        std::vector<uint8_t> mp3;
        std::string error;
        ASSERT_TRUE (EncodeMp3 ({pcm.data (), pcm.size () / 2, 2, kSampleRate}, kMp3DefaultBitrate, &mp3, &error)) << error;
        ASSERT_TRUE (SaveFileBytes ((folder / "Ondrel.mp3").string (), mp3));
    }

    // Runs inside the fixture's folder, so relative output names such as film.mp4 land there and
    // TearDown removes them. The fixed mode gives captures and shots the same size, without which
    // their pixels could not be compared.
    CommandRun Quarn (const std::string& arguments)
    {
        return RunCommand ("cd " + folder.string () + " && " + kQuarn + " --headless --mode 320x240 " + arguments + " demo.dat");
    }

    // One frame of the video as a PNG, through ffmpeg's own decoder.
    Picture VideoFrame (const std::string& video, int k)
    {
        const std::string out = (folder / ("video_" + std::to_string (k) + ".png")).string ();
        // Picks the frame by its number, counted from 0. The backslash keeps ffmpeg from reading
        // the comma as the end of the filter, and -vsync 0 keeps it from repeating or dropping
        // frames to hold a steady rate.
        const CommandRun run = RunCommand ("ffmpeg -v error -y -i " + video + " -vf \"select=eq(n\\," + std::to_string (k) +
                                           ")\" -vsync 0 -frames:v 1 " + out);
        EXPECT_EQ (run.status, 0) << run.out;
        return ReadPNG (out);
    }

    // The time of the first loud sample of the video's sound, in ms from its first frame.
    double ToneStartMs (const std::string& video)
    {
        const std::string raw = (folder / "sound.raw").string ();
        // Decodes to one channel at the rate the soundtrack was made with, so a sample's position
        // divided by kSampleRate is its time.
        const CommandRun run =
            RunCommand ("ffmpeg -v error -y -i " + video + " -vn -ac 1 -ar 44100 -f s16le " + raw);
        EXPECT_EQ (run.status, 0) << run.out;
        std::ifstream in (raw, std::ios::binary);
        const std::string bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char> ());
        // Two bytes a sample; the condition leaves out a single byte at the end.
        for (size_t i = 0; i + 1 < bytes.size (); i += 2) {
            int16_t sample;
            std::memcpy (&sample, &bytes[i], 2);
            // Half the tone's peak. A 1000 Hz sine reaches half its height after a twelfth of its
            // period, less than 0.1 ms, so the threshold hardly delays the time found.
            if (std::abs (int (sample)) > 10000)
                return double (i / 2) * 1000.0 / kSampleRate;
        }
        // No loud sample at all; -1 lies far from the 1500 and 500 ms the tests expect, so silence
        // fails them.
        return -1.0;
    }
};

// "key=value" from ffprobe's output.
std::string Field (const std::string& out, const std::string& key)
{
    // Takes the first place where the key and its equals sign occur, and gives an empty string if
    // there is none. From "width=320" it cuts 3 characters starting at 6, "320".
    const size_t at = out.find (key + "=");
    if (at == std::string::npos)
        return "";
    // Without a line end after the value, find gives npos and the length below runs past the text,
    // which substr cuts to what is there.
    const size_t end = out.find ('\n', at);
    return out.substr (at + key.size () + 1, end - at - key.size () - 1);
}

// The two count options make ffprobe read the stream through, so nb_read_frames and
// nb_read_packets are real counts and not figures from the header. Without wrappers the output is
// bare key=value lines, as Field expects, and it is empty when the file has no such stream.
std::string Probe (const std::string& file, const std::string& stream, const std::string& entries)
{
    return RunCommand ("ffprobe -v error -count_frames -count_packets -select_streams " + stream + " -show_entries " +
                       entries + " -of default=noprint_wrappers=1 " + file)
        .out;
}

double MeanDifference (const Picture& a, const Picture& b)
{
    // Pictures of different sizes, or empty ones, count as enormously different, so a picture that
    // could not be read never passes as a match.
    if (a.rgb.size () != b.rgb.size () || a.rgb.empty ())
        return 1e9;
    double sum = 0;
    for (size_t i = 0; i < a.rgb.size (); ++i)
        sum += std::abs (int (a.rgb[i]) - int (b.rgb[i]));
    return sum / double (a.rgb.size ());
}

TEST_F (CaptureTest, ThreeSecondsAt25FpsAre75FilesEachTheShotOfItsTime)
{
    Pack ();
    const CommandRun run = Quarn ("--capture frames --fps 25");
    ASSERT_EQ (run.status, 0) << run.out;
    for (int k = 0; k < 75; ++k) {
        char name[32];
        std::snprintf (name, sizeof name, "frame_%06d.png", k);
        EXPECT_TRUE (fs::exists (folder / "frames" / name)) << name;
    }
    // Frames are numbered from 0, so 75 of them end at 000074.
    EXPECT_FALSE (fs::exists (folder / "frames/frame_000075.png"));
    // The line breaks in the search text demand a line of its own with exactly this count.
    EXPECT_NE (run.out.find ("\ncapture_frames 75\n"), std::string::npos) << run.out;
    // Not a terminal: plain progress lines, the last one full.
    EXPECT_NE (run.out.find ("\ncapture 75/75 frames, "), std::string::npos) << run.out;
    EXPECT_EQ (run.out.find ('\r'), std::string::npos) << run.out;

    // Black before the scene, then the square on its way: the frame of 480 ms is the last black one.
    const int frames[] = {0, 12, 13, 37, 74};
    std::string shots;
    // One run of the player takes all five shots. Their times come from CaptureFrameTime, the rule
    // tested above: 0, 480, 520, 1480 and 2960 ms.
    for (const int k : frames)
        shots += " --shot " + std::to_string (CaptureFrameTime ({0, 3000}, 25, k)) + " shot_" + std::to_string (k) + ".png";
    const CommandRun shot = Quarn ("--no-music" + shots);
    ASSERT_EQ (shot.status, 0) << shot.out;
    for (const int k : frames) {
        char name[32];
        std::snprintf (name, sizeof name, "frames/frame_%06d.png", k);
        const Picture captured = ReadPNG ((folder / name).string ());
        const Picture expected = ReadPNG ((folder / ("shot_" + std::to_string (k) + ".png")).string ());
        ASSERT_EQ (captured.width, 320) << k;
        ASSERT_EQ (captured.height, 240) << k;
        // The same frame driver draws both at the same integer demo time into the same size: the
        // pixels are the same, exactly.
        EXPECT_TRUE (captured.rgb == expected.rgb) << "frame " << k << " differs from its shot";
    }
    const Picture black = ReadPNG ((folder / "frames/frame_000012.png").string ());
    const Picture early = ReadPNG ((folder / "frames/frame_000013.png").string ());
    const Picture late = ReadPNG ((folder / "frames/frame_000074.png").string ());
    // A mean below 1 out of 255 is black. Frame 12 lies at 480 ms, before the scene, and frame 13
    // at 520 ms, just inside it.
    EXPECT_LT (black.Mean (0, 0, 320, 240), 1.0);
    EXPECT_GT (early.ChannelMean (0, 0, 320, 240, 2), 100.0) << "the backdrop is there from 500 ms on";
    EXPECT_GT (MeanDifference (early, late), 1.0) << "the square moves between the first and last frames";
}

// Picture's pixels brought down by factor: each the mean of its factor x factor block, rounded to
// the nearest, halves up.
Picture BoxFiltered (const Picture& large, int factor)
{
    Picture small;
    small.width = large.width / factor;
    small.height = large.height / factor;
    small.rgb.resize (size_t (small.width) * size_t (small.height) * 3);
    for (int y = 0; y < small.height; ++y)
        for (int x = 0; x < small.width; ++x)
            for (int c = 0; c < 3; ++c) {
                int sum = factor * factor / 2;
                for (int j = 0; j < factor; ++j)
                    for (int i = 0; i < factor; ++i)
                        sum += large.At (x * factor + i, y * factor + j)[c];
                small.rgb[(size_t (y) * size_t (small.width) + size_t (x)) * 3 + size_t (c)] = uint8_t (sum / (factor * factor));
            }
    return small;
}

// --supersample N: every frame keeps the mode's size and is exactly the shot of its time drawn at
// N times the mode, box-filtered down; --samples acts on the frames drawn for it as on the shot.
TEST_F (CaptureTest, ASupersampledFrameIsTheLargeShotBoxFilteredDown)
{
    Pack ();
    const int frames[] = {13, 37};
    const struct {
        int factor;
        int samples;
    } cases[] = {{2, 0}, {3, 0}, {2, 4}};
    Picture plain[2];
    for (const auto& c : cases) {
        const std::string label = std::to_string (c.factor) + "x, " + std::to_string (c.samples) + " samples";
        const std::string samples = " --samples " + std::to_string (c.samples);
        fs::remove_all (folder / "frames");
        const CommandRun run = Quarn ("--no-music --frames 38 --overwrite --capture frames --video film.mp4 --fps 25 "
                                      "--supersample " + std::to_string (c.factor) + samples);
        ASSERT_EQ (run.status, 0) << label << "\n" << run.out;
        const std::string video = Probe ((folder / "film.mp4").string (), "v", "stream=width,height,nb_read_frames");
        EXPECT_EQ (Field (video, "width"), "320") << label << "\n" << video;
        EXPECT_EQ (Field (video, "height"), "240") << label << "\n" << video;
        EXPECT_EQ (Field (video, "nb_read_frames"), "38") << label << "\n" << video;

        // The shots of the two frames' times, drawn at N times the mode and at the mode itself.
        std::string large, small;
        for (const int k : frames) {
            const std::string time = std::to_string (CaptureFrameTime ({0, 3000}, 25, k));
            large += " --shot " + time + " large_" + std::to_string (k) + ".png";
            small += " --shot " + time + " small_" + std::to_string (k) + ".png";
        }
        const std::string mode = std::to_string (320 * c.factor) + "x" + std::to_string (240 * c.factor);
        const CommandRun shot = RunCommand ("cd " + folder.string () + " && " + kQuarn + " --headless --no-music " +
                                            "--overwrite --mode " + mode + samples + large + " demo.dat");
        ASSERT_EQ (shot.status, 0) << label << "\n" << shot.out;
        const CommandRun direct = Quarn ("--no-music --overwrite" + samples + small);
        ASSERT_EQ (direct.status, 0) << label << "\n" << direct.out;
        for (int f = 0; f < 2; ++f) {
            const int k = frames[f];
            char name[32];
            std::snprintf (name, sizeof name, "frames/frame_%06d.png", k);
            const Picture captured = ReadPNG ((folder / name).string ());
            const Picture drawn = ReadPNG ((folder / ("large_" + std::to_string (k) + ".png")).string ());
            ASSERT_EQ (drawn.width, 320 * c.factor) << label;
            ASSERT_EQ (captured.width, 320) << label;
            ASSERT_EQ (captured.height, 240) << label;
            EXPECT_TRUE (captured.rgb == BoxFiltered (drawn, c.factor).rgb)
                << label << ": frame " << k << " is not its shot at " << mode << " filtered down";
            // The square's edges are smoothed: the frame is not the shot drawn at the mode itself.
            const Picture atMode = ReadPNG ((folder / ("small_" + std::to_string (k) + ".png")).string ());
            EXPECT_GT (MeanDifference (captured, atMode), 0.0) << label << ": frame " << k;
            EXPECT_LT (MeanDifference (VideoFrame ((folder / "film.mp4").string (), k), captured), 3.0) << label;
            if (c.samples == 0 && c.factor == 2) {
                plain[f] = captured;
            } else if (c.samples != 0) {
                EXPECT_GT (MeanDifference (captured, plain[f]), 0.0) << label << ": --samples left frame " << k << " as it was";
            }
        }
    }
}

TEST_F (CaptureTest, TheVideoHasTheFramesSizeAndDurationAndTheMp3AsItsSound)
{
    Pack ();
    const CommandRun run = Quarn ("--video film.mp4 --fps 25");
    ASSERT_EQ (run.status, 0) << run.out;
    const std::string film = (folder / "film.mp4").string ();
    const std::string video = Probe (film, "v", "stream=codec_name,width,height,nb_read_frames,duration");
    EXPECT_EQ (Field (video, "codec_name"), "h264") << video;
    EXPECT_EQ (Field (video, "width"), "320") << video;
    EXPECT_EQ (Field (video, "height"), "240") << video;
    EXPECT_EQ (Field (video, "nb_read_frames"), "75") << video;
    // 75 frames at 25 a second.
    EXPECT_NEAR (std::atof (Field (video, "duration").c_str ()), 3.0, 1e-6) << video;
    // The sound stops with the last frame, give or take one mp3 frame (26 ms).
    const std::string format = Probe (film, "a", "format=duration");
    EXPECT_NEAR (std::atof (Field (format, "duration").c_str ()), 3.0, 0.03) << format;

    const std::string audio = Probe (film, "a", "stream=codec_name,nb_read_packets");
    EXPECT_EQ (Field (audio, "codec_name"), "mp3") << audio;
    // Copied, not encoded again: the track's packets are the soundtrack's first packets, byte for byte.
    const std::string packets = Field (audio, "nb_read_packets");
    const std::string mp3 = (folder / "Ondrel.mp3").string ();
    // Reads as many packets from the soundtrack as the film holds, so both checksums cover the
    // same stretch even though the film ends before the music does.
    const CommandRun original = RunCommand ("ffmpeg -v error -i " + mp3 + " -map 0:a -c copy -frames:a " + packets + " -f md5 -");
    const CommandRun copied = RunCommand ("ffmpeg -v error -i " + film + " -map 0:a -c copy -f md5 -");
    EXPECT_EQ (original.status, 0) << original.out;
    EXPECT_EQ (copied.out, original.out);
    // The music's time is the film's: its tone starts at the same moment in both.
    EXPECT_NEAR (ToneStartMs (film), kToneStartMs, 3.0);

    // Each frame is its time's shot, but for the encoder's loss.
    const CommandRun shot = Quarn ("--no-music --shot 520 shot_13.png --shot 2400 shot_60.png");
    ASSERT_EQ (shot.status, 0) << shot.out;
    // At 25 fps these frames lie at 13 * 40 = 520 and 60 * 40 = 2400 ms, the times of the two
    // shots.
    for (const int k : {13, 60}) {
        const Picture decoded = VideoFrame (film, k);
        const Picture expected = ReadPNG ((folder / ("shot_" + std::to_string (k) + ".png")).string ());
        ASSERT_EQ (decoded.width, 320) << k;
        // The encoder loses some detail, so a mean difference below 3 levels per channel is
        // accepted here, where PNG frames must match exactly.
        EXPECT_LT (MeanDifference (decoded, expected), 3.0) << "frame " << k;
    }
    EXPECT_GT (MeanDifference (VideoFrame (film, 13), VideoFrame (film, 60)), 1.0) << "the frames are not all alike";
}

TEST_F (CaptureTest, AStartInsideTheMusicLeavesOutTheSoundBeforeIt)
{
    // From 1 s to 3 s leaves 2 s, 50 frames at 25 fps, so the files end at 000049.
    Pack ("set global duration 0:04:0 set global start 0:01:0 set global end 0:03:0");
    // Both outputs come from one run, so the start time is tested on the files and on the film
    // together.
    const CommandRun run = Quarn ("--video film.mp4 --capture frames --fps 25");
    ASSERT_EQ (run.status, 0) << run.out;
    const std::string film = (folder / "film.mp4").string ();
    const std::string video = Probe (film, "v", "stream=nb_read_frames,duration");
    EXPECT_EQ (Field (video, "nb_read_frames"), "50") << video;
    EXPECT_NEAR (std::atof (Field (video, "duration").c_str ()), 2.0, 1e-6) << video;
    EXPECT_TRUE (fs::exists (folder / "frames/frame_000049.png"));
    EXPECT_FALSE (fs::exists (folder / "frames/frame_000050.png"));
    // The film starts at 1 s of the music: its tone, at 1.5 s of the music, comes at 0.5 s.
    EXPECT_NEAR (ToneStartMs (film), kToneStartMs - 1000, 3.0);
    const CommandRun shot = Quarn ("--no-music --shot 1000 shot.png");
    ASSERT_EQ (shot.status, 0) << shot.out;
    // Frame 0 shows the start time and not demo time 0, so its match is the shot at 1000 ms.
    EXPECT_TRUE (ReadPNG ((folder / "frames/frame_000000.png").string ()).rgb == ReadPNG ((folder / "shot.png").string ()).rgb);
    EXPECT_LT (MeanDifference (VideoFrame (film, 0), ReadPNG ((folder / "shot.png").string ())), 3.0);
}

TEST_F (CaptureTest, NoMusicMakesASilentVideoAndFrameLimitsShortenIt)
{
    Pack ();
    // The range alone would give 150 frames at 50 fps; the limit ends the film after 10.
    const CommandRun run = Quarn ("--no-music --frames 10 --video film.mp4 --fps 50 --crf 30");
    ASSERT_EQ (run.status, 0) << run.out;
    const std::string film = (folder / "film.mp4").string ();
    EXPECT_EQ (Field (Probe (film, "v", "stream=nb_read_frames"), "nb_read_frames"), "10");
    // ffprobe prints nothing for a stream that does not exist, so an empty result means there is
    // no sound track at all.
    EXPECT_EQ (Probe (film, "a", "stream=codec_name"), "");
}

TEST_F (CaptureTest, FailuresSayWhatAndExitNonZero)
{
    Pack ();
    std::ofstream (folder / "taken") << "a file";
    const struct {
        std::string arguments;
        int status;
        std::string message;
    } cases[] = {
        {"--mode 321x241 --video film.mp4 --fps 25", 1, "film.mp4: a video needs an even width and height, not 321 x 241"},
        {"--capture taken --fps 25", 1, "--capture " + (folder / "taken").string () + ": is a file, not a folder"},
        {"--video nofolder/film.mp4 --fps 25", 1, "nofolder/film.mp4: the folder"},
        {"--capture frames", 2, "--capture needs --fps N"},
    };
    for (const auto& c : cases) {
        const CommandRun run = RunCommand ("cd " + folder.string () + " && " + kQuarn + " --headless --no-music " +
                                           c.arguments + " demo.dat");
        EXPECT_EQ (run.status, c.status) << c.arguments << "\n" << run.out;
        EXPECT_NE (run.out.find (c.message), std::string::npos) << c.arguments << "\n" << run.out;
    }
    EXPECT_FALSE (fs::exists (folder / "film.mp4"));
}

// A folder that holds an earlier capture's frames is refused, nothing written, unless --overwrite;
// then the folder ends up with this capture's frames only. A link among the old frames is refused
// even then, and nothing is written through it.
TEST_F (CaptureTest, AnEarlierCaptureIsReplacedOnlyWithOverwrite)
{
    Pack ();
    fs::create_directories (folder / "frames");
    std::ofstream (folder / "outside.png") << "not a frame";
    std::ofstream (folder / "frames/frame_000007.png") << "old";
    std::ofstream (folder / "frames/notes.txt") << "kept";
    const CommandRun refused = Quarn ("--no-music --frames 3 --capture frames --fps 25");
    EXPECT_EQ (refused.status, 1) << refused.out;
    EXPECT_NE (refused.out.find ("frames: the folder holds 1 frame of an earlier capture"), std::string::npos)
        << refused.out;
    EXPECT_NE (refused.out.find ("--overwrite replaces them"), std::string::npos) << refused.out;
    EXPECT_FALSE (fs::exists (folder / "frames/frame_000000.png"));
    fs::create_symlink (folder / "outside.png", folder / "frames/frame_000001.png");
    const CommandRun linked = Quarn ("--no-music --frames 3 --capture frames --fps 25 --overwrite");
    EXPECT_EQ (linked.status, 1) << linked.out;
    EXPECT_NE (linked.out.find ("frames/frame_000001.png: is a symbolic link, not a frame"), std::string::npos)
        << linked.out;
    EXPECT_FALSE (fs::exists (folder / "frames/frame_000000.png"));

    fs::remove (folder / "frames/frame_000001.png");
    const CommandRun run = Quarn ("--no-music --frames 3 --capture frames --fps 25 --overwrite");
    ASSERT_EQ (run.status, 0) << run.out;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator (folder / "frames"))
        names.push_back (entry.path ().filename ().string ());
    std::sort (names.begin (), names.end ());
    EXPECT_EQ (names, (std::vector<std::string> {"frame_000000.png", "frame_000001.png", "frame_000002.png", "notes.txt"}));
    EXPECT_EQ (ReadPNG ((folder / "frames/frame_000001.png").string ()).width, 320);
    std::ifstream outside (folder / "outside.png");
    EXPECT_EQ (std::string ((std::istreambuf_iterator<char> (outside)), std::istreambuf_iterator<char> ()), "not a frame");
}

// The extension picks the container; an existing video stays unless --overwrite, and a name the
// writer has no container for is refused before the load.
TEST_F (CaptureTest, TheVideosExtensionPicksItsContainer)
{
    Pack ();
    const struct {
        const char* name;
        const char* formatName;           // ffprobe's, empty: refused
    } cases[] = {
        {"film.mp4", "mov,mp4,m4a,3gp,3g2,mj2"},
        {"film.MKV", "matroska,webm"},
        {"film.mov", "mov,mp4,m4a,3gp,3g2,mj2"},
        {"film.avi", ""},
        {"film", ""},
    };
    for (const auto& c : cases) {
        const CommandRun run = Quarn (std::string ("--no-music --frames 2 --fps 25 --video ") + c.name);
        const std::string path = (folder / c.name).string ();
        if (c.formatName[0] == 0) {
            EXPECT_EQ (run.status, 2) << c.name << "\n" << run.out;
            EXPECT_NE (run.out.find ("a video is written as .mp4, .mkv or .mov"), std::string::npos) << run.out;
            EXPECT_FALSE (fs::exists (path)) << c.name;
            continue;
        }
        ASSERT_EQ (run.status, 0) << c.name << "\n" << run.out;
        EXPECT_EQ (Field (Probe (path, "v", "format=format_name"), "format_name"), c.formatName) << c.name;
    }
    const auto before = fs::file_size (folder / "film.mp4");
    std::ofstream (folder / "film.mp4", std::ios::app) << "marker";
    const CommandRun again = Quarn ("--no-music --frames 2 --fps 25 --video film.mp4");
    EXPECT_EQ (again.status, 1) << again.out;
    EXPECT_NE (again.out.find ("film.mp4: already exists (--overwrite replaces it)"), std::string::npos) << again.out;
    EXPECT_EQ (fs::file_size (folder / "film.mp4"), before + 6);
    const CommandRun replaced = Quarn ("--no-music --frames 2 --fps 25 --video film.mp4 --overwrite");
    EXPECT_EQ (replaced.status, 0) << replaced.out;
    EXPECT_EQ (fs::file_size (folder / "film.mp4"), before);
}

// FFmpeg's libraries are mapped only when a video is asked for; a player without its video module
// still captures frames and says what is missing when asked for a video.
TEST_F (CaptureTest, TheVideoLibrariesComeOnlyWithAVideo)
{
    Pack ();
    const std::string run = "cd " + folder.string () + " && LD_DEBUG=files ";
    const std::string options = " --headless --no-music --mode 320x240 --frames 2 --fps 25 ";
    const CommandRun frames = RunCommand (run + kQuarn + options + "--capture frames demo.dat");
    EXPECT_EQ (frames.status, 0) << frames.out;
    EXPECT_EQ (frames.out.find ("libavcodec"), std::string::npos) << frames.out;
    const CommandRun video = RunCommand (run + kQuarn + options + "--video film.mp4 demo.dat");
    EXPECT_EQ (video.status, 0) << video.out;
    EXPECT_NE (video.out.find ("quarn-video.so"), std::string::npos) << video.out;
    EXPECT_NE (video.out.find ("libavcodec"), std::string::npos) << video.out;

    fs::create_directories (folder / "alone");
    fs::copy_file (kQuarn, folder / "alone/quarn");
    const std::string alone = "cd " + folder.string () + " && alone/quarn" + options;
    const CommandRun without = RunCommand (alone + "--video other.mp4 demo.dat");
    EXPECT_EQ (without.status, 1) << without.out;
    EXPECT_NE (without.out.find ("the video module quarn-video.so cannot be loaded"), std::string::npos) << without.out;
    EXPECT_FALSE (fs::exists (folder / "other.mp4"));
    const CommandRun framesAlone = RunCommand (alone + "--capture alone-frames demo.dat");
    EXPECT_EQ (framesAlone.status, 0) << framesAlone.out;
    EXPECT_TRUE (fs::exists (folder / "alone-frames/frame_000001.png"));
}

// quarn-tool run in the folder.
CommandRun ToolIn (const fs::path& folder, const std::string& arguments)
{
    return RunCommand ("cd " + folder.string () + " && " + QUARN_BINARY_DIR + "/quarn-tool " + arguments);
}

// Every file of a folder, by name, and its bytes.
std::map<std::string, std::string> FolderBytes (const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator (folder)) {
        std::ifstream in (entry.path (), std::ios::binary);
        files[entry.path ().filename ().string ()] = std::string ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char> ());
    }
    return files;
}

// The checksums of a video's decoded frames, one line a frame, and of its audio packets.
std::string DecodedFrames (const fs::path& video)
{
    const CommandRun run = RunCommand ("ffmpeg -v error -i " + video.string () + " -map 0:v -f framemd5 - | grep -v '^#'");
    return run.status == 0 ? run.out : "";
}

std::string AudioPackets (const fs::path& video)
{
    const CommandRun run = RunCommand ("ffmpeg -v error -i " + video.string () + " -map 0:a -c copy -f md5 -");
    return run.status == 0 ? run.out : "";
}

// The frames of --jobs are those of one process: PNG files byte for byte, a lossless video's frames
// decoded equal and its sound the same packets, under one progress count.
TEST_F (CaptureTest, JobsGiveTheFramesOfOneProcess)
{
    Pack ();
    const CommandRun one = Quarn ("--capture one --video one.mp4 --crf 0 --fps 25");
    ASSERT_EQ (one.status, 0) << one.out;
    const CommandRun jobs = Quarn ("--capture jobs --video jobs.mp4 --crf 0 --fps 25 --jobs 3");
    ASSERT_EQ (jobs.status, 0) << jobs.out;
    EXPECT_NE (jobs.out.find ("\ncapture 75/75 frames, "), std::string::npos) << jobs.out;
    EXPECT_NE (jobs.out.find ("\ncapture_frames 75\n"), std::string::npos) << jobs.out;
    const std::map<std::string, std::string> expected = FolderBytes (folder / "one");
    ASSERT_EQ (expected.size (), 75u);
    EXPECT_TRUE (FolderBytes (folder / "jobs") == expected) << "the frames of three processes differ from one's";
    const std::string frames = DecodedFrames (folder / "one.mp4");
    EXPECT_EQ (std::count (frames.begin (), frames.end (), '\n'), 75) << frames;
    EXPECT_EQ (DecodedFrames (folder / "jobs.mp4"), frames);
    EXPECT_FALSE (AudioPackets (folder / "one.mp4").empty ());
    EXPECT_EQ (AudioPackets (folder / "jobs.mp4"), AudioPackets (folder / "one.mp4"));
    // The parts' own files are gone.
    for (const fs::directory_entry& entry : fs::directory_iterator (folder))
        EXPECT_EQ (entry.path ().filename ().string ().find (".part-"), std::string::npos) << entry.path ();
}

// The cut of --jobs into pieces gives the frames of one process however the pieces fall: pieces
// that do not divide the range evenly, more processes asked for than there are frames, and a film
// whose release point deletes what a later scene shows (each process goes forward through it).
TEST_F (CaptureTest, JobsGiveTheFramesOfOneProcessHoweverThePiecesFall)
{
    // A green square that the point at 1.5 s deletes: it is drawn again from 2.2 s on, without it.
    fs::create_directories (folder / "data/Demo");
    LwoObjectData disc;
    AddSurface (disc, "Green", {0.1f, 0.8f, 0.2f});
    AddSquare (disc, {0, 0, 0}, 0.8f, 2, false);
    ASSERT_TRUE (SaveFileBytes ((folder / "data/Demo/green.lwo").string (), WriteLwoObject (disc)));
    SceneRecord scene;
    SceneObjectRecord item;
    item.name = "Demo/green.lwo";
    scene.objects = {item};
    scene.lights.resize (1);
    scene.cameras.resize (1);
    scene.cameras[0].name = "Cam";
    std::ofstream (folder / "data/Demo/Green.lws") << WriteScene (scene);
    const std::string released =
        " load scene Slide Demo/Slide.lws\n load scene Green Demo/Green.lws\n"
        " play scene Green Cam at 0:00:0 from 0:00:0 to 0:01:0\n"
        " play scene Slide Cam at 0:01:0 from 0:00:0 to 0:04:0\n"
        " garbage_collection at 0:01:500\n"
        " play scene Green Cam at 0:02:200 from 0:00:0 to 0:01:0\n";
    const std::string range = "set global duration 0:04:0 set global end 0:03:0";
    const struct {
        const char* name;
        std::string init, main;
        std::string options;
    } cases[] = {
        {"pieces of 11 or 12 frames", range, kSlideScript, "--fps 30 --jobs 2"},
        {"more processes than frames", range, kSlideScript, "--fps 25 --frames 3 --jobs 5"},
        {"as many processes as pieces", range, kSlideScript, "--fps 25 --frames 4 --jobs 4"},
        {"a release point", range + " set maxscenes 2", released, "--fps 25 --jobs 3"},
    };
    for (const auto& c : cases) {
        Pack (c.init, c.main);
        const std::string one = c.options.substr (0, c.options.find (" --jobs"));
        const CommandRun alone = Quarn ("--overwrite --capture one --video one.mp4 --crf 0 " + one);
        ASSERT_EQ (alone.status, 0) << c.name << "\n" << alone.out;
        const CommandRun jobs = Quarn ("--overwrite --capture jobs --video jobs.mp4 --crf 0 " + c.options);
        ASSERT_EQ (jobs.status, 0) << c.name << "\n" << jobs.out;
        const std::map<std::string, std::string> expected = FolderBytes (folder / "one");
        EXPECT_TRUE (FolderBytes (folder / "jobs") == expected) << c.name << ": the frames differ from one process's";
        EXPECT_NE (jobs.out.find ("\ncapture_frames " + std::to_string (expected.size ()) + "\n"), std::string::npos)
            << c.name << "\n" << jobs.out;
        EXPECT_FALSE (DecodedFrames (folder / "one.mp4").empty ()) << c.name;
        EXPECT_EQ (DecodedFrames (folder / "jobs.mp4"), DecodedFrames (folder / "one.mp4")) << c.name;
        EXPECT_EQ (AudioPackets (folder / "jobs.mp4"), AudioPackets (folder / "one.mp4")) << c.name;
        for (const fs::directory_entry& entry : fs::directory_iterator (folder))
            EXPECT_EQ (entry.path ().filename ().string ().find (".part-"), std::string::npos) << c.name << ": " << entry.path ();
    }
    // The point's scene is shown again past it, without what the point deleted: the green square
    // of the first second is not in the frames of 2.2 s on.
    const Picture first = ReadPNG ((folder / "one/frame_000010.png").string ());
    const Picture again = ReadPNG ((folder / "one/frame_000060.png").string ());
    EXPECT_GT (MeanDifference (first, again), 5.0) << "the release point deleted nothing";
}

// Many machines through an existing engine: four parts run by GNU parallel, their videos joined by
// quarn-tool, give the one-process video and its PNG frames under their numbers in the whole.
TEST_F (CaptureTest, PartsRunByGnuParallelJoinIntoTheOneProcessVideo)
{
    if (RunCommand ("parallel --version").status != 0)
        GTEST_SKIP () << "GNU parallel is not installed (scripts/install-deps.sh --tests installs it)";
    Pack ();
    const CommandRun one = Quarn ("--capture one --video one.mp4 --crf 0 --fps 25");
    ASSERT_EQ (one.status, 0) << one.out;
    const CommandRun parts = RunCommand ("cd " + folder.string () + " && parallel --halt now,fail=1 " + kQuarn +
                                         " --headless --mode 320x240 --capture parts --video part{}.mp4 --crf 0 --fps 25"
                                         " --part {}/4 demo.dat ::: 0 1 2 3");
    ASSERT_EQ (parts.status, 0) << parts.out;
    EXPECT_TRUE (FolderBytes (folder / "parts") == FolderBytes (folder / "one"));
    // In any order.
    const std::string chunks = " part2.mp4 part0.mp4 part3.mp4 part1.mp4";
    const CommandRun join = ToolIn (folder, "join film.mp4" + chunks);
    ASSERT_EQ (join.status, 0) << join.out;
    EXPECT_EQ (DecodedFrames (folder / "film.mp4"), DecodedFrames (folder / "one.mp4"));
    EXPECT_EQ (AudioPackets (folder / "film.mp4"), AudioPackets (folder / "one.mp4"));
    const std::string video = Probe ((folder / "film.mp4").string (), "v", "stream=nb_read_frames,duration");
    EXPECT_EQ (Field (video, "nb_read_frames"), "75") << video;
    EXPECT_NEAR (std::atof (Field (video, "duration").c_str ()), 3.0, 1e-6) << video;
}

// A join of parts that do not make one capture refuses, naming the file, and leaves the film as it was.
TEST_F (CaptureTest, AJoinRefusesPartsThatDoNotMakeOneCapture)
{
    Pack ();
    for (int k = 0; k < 3; ++k) {
        const CommandRun part = Quarn ("--no-music --video part" + std::to_string (k) + ".mp4 --fps 25 --part " +
                                       std::to_string (k) + "/3");
        ASSERT_EQ (part.status, 0) << part.out;
    }
    const CommandRun other = Quarn ("--no-music --video other.mp4 --fps 25 --part 1/2");
    ASSERT_EQ (other.status, 0) << other.out;
    const CommandRun whole = Quarn ("--no-music --video whole.mp4 --fps 25");
    ASSERT_EQ (whole.status, 0) << whole.out;
    std::ofstream (folder / "film.mp4") << "an older film";
    const struct {
        std::string parts;
        std::string message;
    } cases[] = {
        {"part0.mp4 part2.mp4", "film.mp4: part 1 of 3 is missing"},
        {"part1.mp4 part2.mp4", "film.mp4: part 0 of 3 is missing"},
        {"part0.mp4 part1.mp4", "film.mp4: part 2 of 3 is missing"},
        {"part0.mp4 part1.mp4 part1.mp4 part2.mp4", "part1.mp4: is given twice"},
        {"part0.mp4 other.mp4 part2.mp4", "other.mp4: is part 1 of 2 of a capture of 75 frames"},
        {"whole.mp4", "whole.mp4: is no part of a capture"},
        {"part0.mp4 missing.mp4 part2.mp4", "missing.mp4: cannot be read as a video"},
    };
    for (const auto& c : cases) {
        const CommandRun join = ToolIn (folder, "join --overwrite film.mp4 " + c.parts);
        EXPECT_EQ (join.status, 1) << c.parts << "\n" << join.out;
        EXPECT_NE (join.out.find (c.message), std::string::npos) << c.parts << "\n" << join.out;
        std::ifstream film (folder / "film.mp4");
        EXPECT_EQ (std::string ((std::istreambuf_iterator<char> (film)), std::istreambuf_iterator<char> ()), "an older film");
    }
    EXPECT_EQ (ToolIn (folder, "join film.mp4").status, 2);
    // Without --overwrite an existing film stays; with it, the parts replace it.
    const CommandRun kept = ToolIn (folder, "join film.mp4 part0.mp4 part1.mp4 part2.mp4");
    EXPECT_EQ (kept.status, 1) << kept.out;
    const CommandRun replaced = ToolIn (folder, "join --overwrite film.mp4 part0.mp4 part1.mp4 part2.mp4");
    EXPECT_EQ (replaced.status, 0) << replaced.out;
    EXPECT_EQ (Field (Probe ((folder / "film.mp4").string (), "v", "stream=nb_read_frames"), "nb_read_frames"), "75");
}

// A write that fails (here a file grown past the size limit, as on a full disk) stops the capture
// with its reason: the drawing does not run on to the end.
TEST_F (CaptureTest, AWriteThatFailsStopsTheCapture)
{
    Pack ("set global duration 0:08:0 set global end 0:08:0");
    // Frames of a few kilobytes fit under the limit; the lossless video does not.
    const std::string limited = "cd " + folder.string () + " && bash -c \"trap '' XFSZ; ulimit -f 8; " + kQuarn +
                                " --headless --mode 320x240 --no-music --capture frames --video film.mp4 --crf 0 --fps 25 ";
    const CommandRun run = RunCommand (limited + "demo.dat\"");
    EXPECT_EQ (run.status, 1) << run.out;
    EXPECT_NE (run.out.find ("the capture stopped: " + (folder / "film.mp4").string ()), std::string::npos) << run.out;
    EXPECT_NE (run.out.find ("File too large"), std::string::npos) << run.out;
    EXPECT_TRUE (fs::exists (folder / "frames/frame_000000.png"));
    EXPECT_FALSE (fs::exists (folder / "frames/frame_000199.png")) << "the capture drew on to its end";
    EXPECT_FALSE (fs::exists (folder / "film.mp4"));
    const CommandRun jobs = RunCommand (limited + "--overwrite --jobs 2 demo.dat\"");
    EXPECT_EQ (jobs.status, 1) << jobs.out;
    EXPECT_NE (jobs.out.find ("File too large"), std::string::npos) << jobs.out;
    EXPECT_NE (jobs.out.find ("the capture in 2 parts stopped"), std::string::npos) << jobs.out;
    EXPECT_FALSE (fs::exists (folder / "film.mp4"));
    for (const fs::directory_entry& entry : fs::directory_iterator (folder))
        EXPECT_EQ (entry.path ().filename ().string ().find (".part-"), std::string::npos) << entry.path ();
}

// Runs the shell script under Xvfb in the fixture's folder with the player's output in out.txt;
// the player's own exit status, and its output.
int RunUnderXvfb (const fs::path& folder, const std::string& script, std::string* out)
{
    // SDL_VIDEODRIVER is removed so that a driver set for the tests does not keep the player off
    // the virtual display, and the time limit ends a player that hangs. The script's last exit
    // status goes through a file, because the status of the command itself belongs to the programs
    // wrapped around it.
    const CommandRun run = RunCommand ("cd " + folder.string () + " && env -u SDL_VIDEODRIVER timeout 120 " +
                                       UnderXvfb ("1280x1024x24", script + "; echo $? > status.txt"));
    std::ifstream text (folder / "out.txt"), status (folder / "status.txt");
    *out = std::string ((std::istreambuf_iterator<char> (text)), std::istreambuf_iterator<char> ()) + run.out;
    // Stays -1 if status.txt was never written, which no test takes for a real exit status.
    int code = -1;
    status >> code;
    return code;
}

TEST_F (CaptureTest, AWindowedCaptureUnderXvfbGivesTheSameFramesAndStopsOnEscape)
{
    Pack ();
    std::string out;
    ASSERT_EQ (RunUnderXvfb (folder, kQuarn + " --windowed --mode 320x240 --capture frames --fps 25 --frames 40 demo.dat > out.txt 2>&1", &out), 0)
        << out;
    EXPECT_NE (out.find ("\ncapture_frames 40\n"), std::string::npos) << out;
    // Frame 36 at 25 fps lies at 1440 ms, within the 40 frames captured.
    const CommandRun shot = Quarn ("--no-music --shot 1440 shot.png");
    ASSERT_EQ (shot.status, 0) << shot.out;
    const Picture captured = ReadPNG ((folder / "frames/frame_000036.png").string ());
    ASSERT_EQ (captured.width, 320);
    ASSERT_EQ (captured.height, 240);
    // A small difference is allowed because one picture comes from a window on the virtual display
    // and the other from a headless run.
    EXPECT_LT (MeanDifference (captured, ReadPNG ((folder / "shot.png").string ())), 0.5);

    // 3000 frames take far longer than finding the window: Escape stops the capture, which says so.
    const std::string script =
        kQuarn + " --windowed --mode 320x240 --capture many --fps 1000 demo.dat > out.txt 2>&1 & pid=$!; "
        "wid=$(timeout 30 xdotool search --sync --onlyvisible --pid $pid | head -1); "
        "xdotool windowfocus --sync \"$wid\"; xdotool key Escape; wait $pid";
    // The player runs in the background while xdotool waits for its window, gives it the focus and
    // sends the key. The script ends with wait, so the status returned is the player's: 1 for a
    // capture that was stopped.
    EXPECT_EQ (RunUnderXvfb (folder, script, &out), 1) << out;
    EXPECT_NE (out.find ("quarn: capture stopped after "), std::string::npos) << out;
    // The last of the 3000 frames; its absence shows that the capture ended early.
    EXPECT_FALSE (fs::exists (folder / "many/frame_002999.png"));
}

}  // namespace
