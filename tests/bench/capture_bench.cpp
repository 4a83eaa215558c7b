// Capture speed of the sample production: the player's own capture run (headless, no music) into
// PNG files and into an H.264 video, at 640 x 480 and 1280 x 960, in one process and cut in pieces
// by --jobs N (N = 1, 2, 4, 8 and the cores this process may run on). Reports the frames per
// second the player printed (capture_fps; loading is not counted). Beside them, for the same
// frames: the rate at which one process draws them (headless play: render_fps, 1000 /
// frame_ms_median, and render_film_fps, the rate over frames spread evenly over the film as a
// capture's are: each scene's median weighed by the time it is shown, RenderFilmRate), the
// rate of the H.264 encoder alone (ffmpeg's libx264 at the capture's settings over the frames as
// raw YUV), and the capture of one process on one core (taskset to the first core,
// LP_NUM_THREADS=1), whose rate times the cores is linear scaling. The run of --jobs N with N =
// cores also reports linear_ratio, its rate over linear scaling, and floor_ratio and
// film_floor_ratio, its rate over the slower of drawing (render_fps, render_film_fps) and, for a
// video, encoding alone.
//
// Run from the build folder, pinned to the cores it is to use (taskset -c 8-14 on a shared
// machine: "cores" is then 7; one process without --jobs and headless play get LP_NUM_THREADS =
// cores), with TMPDIR on a RAM folder (TMPDIR=/dev/shm) so that the disk does not set the rate.
// QUARN_DEMO names another archive; QUARN_BENCH_FPS the frames per second of demo time, 4 unless
// given.
#include <benchmark/benchmark.h>
#include <sched.h>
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

// The cores this process may run on, and the first of them.
int UsableCores ()
{
    cpu_set_t cores;
    CPU_ZERO (&cores);
    if (sched_getaffinity (0, sizeof cores, &cores) == 0 && CPU_COUNT (&cores) > 0)
        return CPU_COUNT (&cores);
    return int (std::thread::hardware_concurrency ());
}

int FirstCore ()
{
    cpu_set_t cores;
    CPU_ZERO (&cores);
    if (sched_getaffinity (0, sizeof cores, &cores) == 0)
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET (c, &cores))
                return c;
    return 0;
}

// The reference rates, by size (0: 640 x 480, 1: 1280 x 960), as the benchmarks before the
// captures measured them; 0 when not run.
struct References {
    double render[2];                     // 1000 / frame_ms_median
    double renderFilm[2];                 // RenderFilmRate
    double encode[2];
    double oneCore[2][2];                 // [video][size]
};
References references;

int SizeIndex (int width) { return width > 640 ? 1 : 0; }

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

// The player's command line; one process's rasteriser takes `threads` threads (0: its default).
std::string Player (int width, int height, int threads = 0)
{
    return "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy " +
           (threads > 0 ? "LP_NUM_THREADS=" + std::to_string (threads) + " " : std::string ()) + PlayerPath () +
           " --headless --quiet --no-music --mode " + std::to_string (width) + "x" + std::to_string (height) + " ";
}

// One capture run, --jobs N when jobs > 1; oneCore: a single process pinned to the first core
// with one rasteriser thread. The capture's rate, 0 when it failed (the benchmark skipped).
double Capture (benchmark::State& state, bool video, int jobs, bool oneCore)
{
    const int width = int (state.range (0)), height = int (state.range (1));
    const fs::path out = Scratch ();
    const std::string target = video ? "--video " + (out / "film.mp4").string () : "--capture " + (out / "frames").string ();
    const std::string pinned = oneCore ? "taskset -c " + std::to_string (FirstCore ()) + " env " : std::string ();
    const std::string command = pinned + Player (width, height, oneCore ? 1 : jobs > 1 ? 0 : UsableCores ()) + target +
                                " --fps " + std::to_string (BenchFps ()) +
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
    state.counters["cores"] = UsableCores ();
    return fps;
}

void CaptureJobs (benchmark::State& state, bool video)
{
    const int jobs = int (state.range (2)), size = SizeIndex (int (state.range (0)));
    const double fps = Capture (state, video, jobs, false);
    const int cores = UsableCores ();
    const double oneCore = references.oneCore[video ? 1 : 0][size];
    if (jobs != cores || fps <= 0)
        return;
    if (oneCore > 0) {
        state.counters["linear_fps"] = cores * oneCore;
        state.counters["linear_ratio"] = fps / (cores * oneCore);
    }
    // The slower of drawing and, for a video, encoding alone.
    const double encode = video ? references.encode[size] : 0;
    const auto slower = [encode] (double render) { return encode > 0 && (render <= 0 || encode < render) ? encode : render; };
    if (slower (references.render[size]) > 0)
        state.counters["floor_ratio"] = fps / slower (references.render[size]);
    if (slower (references.renderFilm[size]) > 0)
        state.counters["film_floor_ratio"] = fps / slower (references.renderFilm[size]);
}

// One process on one core: the rate that, times the cores, is linear scaling.
void BM_OneCore (benchmark::State& state)
{
    const bool video = state.range (2) != 0;
    const double fps = Capture (state, video, 1, true);
    references.oneCore[video ? 1 : 0][SizeIndex (int (state.range (0)))] = fps;
    state.counters["video"] = video ? 1 : 0;
}

// The drawing rate over frames spread evenly across the film, from headless play's scene lines
// ("scene NAME frames N median_ms M"): real-time play shows a scene for about N x M ms, and a
// capture draws frames in proportion to that time, each costing about M; 0 without scene lines.
// The median of all frames instead leans to the cheap scenes, of which real-time play draws more.
double RenderFilmRate (const std::string& out)
{
    double shown = 0, cost = 0;
    for (size_t at = out.find ("\nscene "); at != std::string::npos; at = out.find ("\nscene ", at + 1)) {
        const size_t frames = out.find (" frames ", at), median = out.find (" median_ms ", at);
        const size_t end = out.find ('\n', at + 1);
        if (frames == std::string::npos || median == std::string::npos || median > end)
            continue;
        const double n = std::atof (out.c_str () + frames + 8), m = std::atof (out.c_str () + median + 11);
        shown += n * m;
        cost += n * m * m;
    }
    return cost > 0 ? 1000.0 * shown / cost : 0.0;
}

// One process drawing the film as fast as it can: headless play, no capture.
void BM_RenderOnly (benchmark::State& state)
{
    const int width = int (state.range (0)), height = int (state.range (1));
    const std::string command = Player (width, height, UsableCores ()) + "--vsync off " + Archive ();
    double fps = 0, film = 0;
    for (auto _ : state) {
        std::string text;
        if (!Run (command, &text) || Statistic (text, "frame_ms_median") <= 0) {
            std::fprintf (stderr, "%s\n%s", command.c_str (), text.c_str ());
            state.SkipWithError ("the run failed");
            break;
        }
        const double median = Statistic (text, "frame_ms_median");
        fps = 1000.0 / median;
        film = RenderFilmRate (text);
        state.SetIterationTime (median / 1000.0);
    }
    state.counters["render_fps"] = fps;
    state.counters["render_film_fps"] = film;
    references.render[SizeIndex (width)] = fps;
    references.renderFilm[SizeIndex (width)] = film;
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
    references.encode[SizeIndex (width)] = rate;
    state.counters["frames"] = count;
}

void BM_CapturePNG (benchmark::State& state) { CaptureJobs (state, false); }
void BM_CaptureVideo (benchmark::State& state) { CaptureJobs (state, true); }

// Width, height and --jobs: 1, 2, 4, 8 and the cores.
void JobsArgs (benchmark::internal::Benchmark* bench)
{
    std::vector<int> counts {1, 2, 4, 8};
    const int cores = UsableCores ();
    if (std::find (counts.begin (), counts.end (), cores) == counts.end ())
        counts.push_back (cores);
    for (const int size : {640, 1280})
        for (const int jobs : counts)
            bench->Args ({size, size * 3 / 4, jobs});
}

BENCHMARK (BM_RenderOnly)->Args ({640, 480})->Args ({1280, 960})->Iterations (1)->UseManualTime ()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EncoderAlone)->Args ({640, 480})->Args ({1280, 960})->Iterations (1)->UseManualTime ()->Unit (benchmark::kSecond);
// Width, height and 0 for PNG files, 1 for a video.
BENCHMARK (BM_OneCore)->Args ({640, 480, 0})->Args ({640, 480, 1})->Args ({1280, 960, 0})->Args ({1280, 960, 1})
    ->Iterations (1)->UseManualTime ()->Unit (benchmark::kSecond);
BENCHMARK (BM_CapturePNG)->Apply (JobsArgs)->Iterations (1)->UseManualTime ()->Unit (benchmark::kSecond);
BENCHMARK (BM_CaptureVideo)->Apply (JobsArgs)->Iterations (1)->UseManualTime ()->Unit (benchmark::kSecond);

}  // namespace
