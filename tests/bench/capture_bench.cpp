// Capture speed of the sample production: the player's own capture run (headless, no music) into
// PNG files and into an H.264 video, at 640 x 480 and 1280 x 960, in one process and cut in parts
// by --jobs N (N = 1, 2, 4, 8 and the machine's cores). Reports the frames per second the player
// printed (capture_fps; loading is not counted). Beside them, for the same frames: the rate at
// which one process draws them (headless play, 1000 / frame_ms_median) and the rate of the H.264
// encoder alone (ffmpeg's libx264 at the capture's settings over the frames as raw YUV), the
// encoder's floor. Run from the build folder (QUARN_DEMO names another archive; QUARN_BENCH_FPS
// the frames per second of demo time, 4 unless given).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The player beside this benchmark's executable.
std::string PlayerPath ()
{
    std::error_code failed;
    const fs::path self = fs::read_symlink ("/proc/self/exe", failed);
    return failed ? std::string ("./quarn") : (self.parent_path () / "quarn").string ();
}

std::string Archive ()
{
    const char* demo = std::getenv ("QUARN_DEMO");
    return fs::absolute (demo != nullptr ? demo : "production/demo.dat").string ();
}

int BenchFps ()
{
    const char* text = std::getenv ("QUARN_BENCH_FPS");
    const int fps = text != nullptr ? std::atoi (text) : 4;
    return fps > 0 ? fps : 4;
}

fs::path Scratch ()
{
    return fs::temp_directory_path () / ("quarn-capture-bench-" + std::to_string (getpid ()));
}

// A "key value" line of the player's output; -1 when it is not there.
double Statistic (const std::string& out, const std::string& key)
{
    const size_t at = out.find ("\n" + key + " ");
    return at == std::string::npos ? -1.0 : std::atof (out.c_str () + at + key.size () + 2);
}

// Runs the command; its output, and false when it failed.
bool Run (const std::string& command, std::string* text)
{
    text->clear ();
    FILE* pipe = popen ((command + " 2>&1").c_str (), "r");
    if (pipe == nullptr)
        return false;
    char buffer[4096];
    size_t got;
    while ((got = std::fread (buffer, 1, sizeof buffer, pipe)) > 0)
        text->append (buffer, got);
    return pclose (pipe) == 0;
}

std::string Player (int width, int height)
{
    return "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy " + PlayerPath () + " --headless --quiet --no-music --mode " +
           std::to_string (width) + "x" + std::to_string (height) + " ";
}

void Capture (benchmark::State& state, bool video)
{
    const int width = int (state.range (0)), height = int (state.range (1)), jobs = int (state.range (2));
    const fs::path out = Scratch ();
    const std::string target = video ? "--video " + (out / "film.mp4").string () : "--capture " + (out / "frames").string ();
    const std::string command = Player (width, height) + target + " --fps " + std::to_string (BenchFps ()) +
                                (jobs > 1 ? " --jobs " + std::to_string (jobs) : "") + " " + Archive ();
    double fps = 0, frames = 0;
    for (auto _ : state) {
        fs::remove_all (out);
        fs::create_directories (out);
        std::string text;
        const bool ok = Run (command, &text);
        const double seconds = Statistic (text, "capture_seconds");
        if (!ok || seconds <= 0) {
            std::fprintf (stderr, "%s\n%s", command.c_str (), text.c_str ());
            state.SkipWithError ("the capture failed");
            break;
        }
        fps = Statistic (text, "capture_fps");
        frames = Statistic (text, "capture_frames");
        state.SetIterationTime (seconds);
    }
    fs::remove_all (out);
    state.counters["capture_fps"] = fps;
    state.counters["frames"] = frames;
    state.counters["jobs"] = jobs;
}

// One process drawing the film as fast as it can: headless play, no capture.
void BM_RenderOnly (benchmark::State& state)
{
    const int width = int (state.range (0)), height = int (state.range (1));
    const std::string command = Player (width, height) + "--vsync off " + Archive ();
    double fps = 0;
    for (auto _ : state) {
        std::string text;
        if (!Run (command, &text) || Statistic (text, "frame_ms_median") <= 0) {
            std::fprintf (stderr, "%s\n%s", command.c_str (), text.c_str ());
            state.SkipWithError ("the run failed");
            break;
        }
        const double median = Statistic (text, "frame_ms_median");
        fps = 1000.0 / median;
        state.SetIterationTime (median / 1000.0);
    }
    state.counters["render_fps"] = fps;
}

// The H.264 encoder alone over the capture's frames, read as raw YUV 4:2:0 (no PNG decoding timed).
void BM_EncoderAlone (benchmark::State& state)
{
    const int width = int (state.range (0)), height = int (state.range (1));
    const fs::path out = Scratch ();
    fs::remove_all (out);
    fs::create_directories (out);
    const std::string size = std::to_string (width) + "x" + std::to_string (height);
    const std::string fps = std::to_string (BenchFps ());
    std::string text;
    if (!Run (Player (width, height) + "--capture " + (out / "frames").string () + " --fps " + fps + " " + Archive (), &text) ||
        !Run ("ffmpeg -v error -y -framerate " + fps + " -i " + (out / "frames/frame_%06d.png").string () +
                  " -f rawvideo -pix_fmt yuv420p " + (out / "frames.yuv").string (), &text)) {
        std::fprintf (stderr, "%s", text.c_str ());
        state.SkipWithError ("the frames cannot be made");
        fs::remove_all (out);
        return;
    }
    const double count = double (fs::file_size (out / "frames.yuv")) / (width * height * 1.5);
    const std::string command = "ffmpeg -v error -y -f rawvideo -pix_fmt yuv420p -s " + size + " -r " + fps + " -i " +
                                (out / "frames.yuv").string () + " -c:v libx264 -crf 18 -pix_fmt yuv420p -f mp4 " +
                                (out / "film.mp4").string ();
    double rate = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now ();
        if (!Run (command, &text)) {
            std::fprintf (stderr, "%s\n%s", command.c_str (), text.c_str ());
            state.SkipWithError ("the encoder failed");
            break;
        }
        const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now () - start).count ();
        rate = count / seconds;
        state.SetIterationTime (seconds);
    }
    fs::remove_all (out);
    state.counters["encode_fps"] = rate;
    state.counters["frames"] = count;
}

void BM_CapturePNG (benchmark::State& state) { Capture (state, false); }
void BM_CaptureVideo (benchmark::State& state) { Capture (state, true); }

// Width, height and --jobs: 1, 2, 4, 8 and the machine's cores.
void JobsArgs (benchmark::internal::Benchmark* bench)
{
    std::vector<int> counts {1, 2, 4, 8};
    const int cores = int (std::thread::hardware_concurrency ());
    if (std::find (counts.begin (), counts.end (), cores) == counts.end ())
        counts.push_back (cores);
    for (const int size : {640, 1280})
        for (const int jobs : counts)
            bench->Args ({size, size * 3 / 4, jobs});
}

BENCHMARK (BM_RenderOnly)->Args ({640, 480})->Args ({1280, 960})->Iterations (1)->UseManualTime ()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EncoderAlone)->Args ({640, 480})->Args ({1280, 960})->Iterations (1)->UseManualTime ()->Unit (benchmark::kSecond);
BENCHMARK (BM_CapturePNG)->Apply (JobsArgs)->Iterations (1)->UseManualTime ()->Unit (benchmark::kSecond);
BENCHMARK (BM_CaptureVideo)->Apply (JobsArgs)->Iterations (1)->UseManualTime ()->Unit (benchmark::kSecond);

}  // namespace
