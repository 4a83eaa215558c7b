// Capture speed of the sample production: the player's own capture run (headless, no music), at
// one frame a second of demo time so that the frames span the whole film, into PNG files and into
// an H.264 video, at 640 x 480 and 1280 x 960. Reports the frames per second the player printed
// (capture_fps; loading is not counted). Run from the build folder (QUARN_DEMO names another archive).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// The player beside this benchmark's executable.
std::string PlayerPath ()
{
    std::error_code failed;
    const fs::path self = fs::read_symlink ("/proc/self/exe", failed);
    return failed ? std::string ("./quarn") : (self.parent_path () / "quarn").string ();
}

// A "key value" line of the player's output; -1 when it is not there.
double Statistic (const std::string& out, const std::string& key)
{
    const size_t at = out.find ("\n" + key + " ");
    return at == std::string::npos ? -1.0 : std::atof (out.c_str () + at + key.size () + 2);
}

void Capture (benchmark::State& state, bool video)
{
    const int width = int (state.range (0)), height = int (state.range (1));
    const char* demo = std::getenv ("QUARN_DEMO");
    const std::string archive = fs::absolute (demo != nullptr ? demo : "production/demo.dat").string ();
    const fs::path out = fs::temp_directory_path () / ("quarn-capture-bench-" + std::to_string (getpid ()));
    const std::string target = video ? "--video " + (out / "film.mp4").string () : "--capture " + (out / "frames").string ();
    const std::string command = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy " + PlayerPath () +
                                " --headless --quiet --no-music --mode " + std::to_string (width) + "x" +
                                std::to_string (height) + " " + target + " --fps 1 " + archive + " 2>&1";
    double fps = 0, frames = 0;
    for (auto _ : state) {
        fs::remove_all (out);
        fs::create_directories (out);
        std::string text;
        FILE* pipe = popen (command.c_str (), "r");
        if (pipe == nullptr) {
            state.SkipWithError ("the player cannot be started");
            break;
        }
        char buffer[4096];
        size_t got;
        while ((got = std::fread (buffer, 1, sizeof buffer, pipe)) > 0)
            text.append (buffer, got);
        const int status = pclose (pipe);
        const double seconds = Statistic (text, "capture_seconds");
        if (status != 0 || seconds <= 0) {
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
}

void BM_CapturePNG (benchmark::State& state) { Capture (state, false); }
void BM_CaptureVideo (benchmark::State& state) { Capture (state, true); }

BENCHMARK (BM_CapturePNG)->Args ({640, 480})->Args ({1280, 960})->Iterations (1)->UseManualTime ()->Unit (benchmark::kSecond);
BENCHMARK (BM_CaptureVideo)->Args ({640, 480})->Args ({1280, 960})->Iterations (1)->UseManualTime ()->Unit (benchmark::kSecond);

}  // namespace
