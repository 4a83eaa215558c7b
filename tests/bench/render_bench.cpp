// The sample production, loaded and drawn headless: the load time split into archive, scripts,
// objects, images and program compiles, and per scene and picture size the median,
// 99th-percentile and longest frame time and the median time until the frame's calls return, with
// the surfaces drawn and the glow tiles blurred per frame. Run from the build folder (QUARN_DEMO
// names another archive).
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/status.h"
#include "base/archive.h"
#include "core/render_buffer.h"
#include "core/timeline.h"
#include "platform/platform.h"
#include "render/render_scene.h"
#include "render/render_state.h"
#include "shell/capabilities.h"

#include "core/frame_driver.h"
#include "tests/engine_record.h"

namespace {

struct LoadSplit {
    double archive, scripts, objects, images, programs;  // ms
};

// One playing segment of a scene: its camera and the scene-local times it shows.
struct Segment {
    QuarnScene* scene;
    QuarnCamera* camera;
    int from, to;                         // scene-local ms
};

// A window of each picture size, each with a context sharing the first one's objects.
struct Surface {
    int width, height;
    PlatformWindow* window;
    PlatformGLContext* context;
};
Surface surfaces[2] = {{640, 480, nullptr, nullptr}, {1280, 960, nullptr, nullptr}};

LoadSplit loadSplit;
std::vector<Segment> segments;

bool OpenSurfaces (QuarnRenderBuffer* state)
{
    char error[256];
    if (!PlatformInit (true, error, sizeof error)) {
        std::fprintf (stderr, "render_bench: no video driver: %s\n", error);
        return false;
    }
    for (Surface& s : surfaces) {
        s.window = PlatformCreateWindow ("QuarnBench", kWindowOverlapped, 0, 0, s.width, s.height);
        s.context = s.window != nullptr ? PlatformCreateContext (s.window, surfaces[0].context) : nullptr;
        if (s.context == nullptr || !PlatformMakeCurrent (s.window, s.context)) {
            std::fprintf (stderr, "render_bench: no %d x %d OpenGL context\n", s.width, s.height);
            return false;
        }
        // The fixed state the engine gives its main context: the second context needs it as well.
        ApplyEngineGLState (GL_NICEST);
    }
    PlatformMakeCurrent (surfaces[0].window, surfaces[0].context);
    DetectCapabilities (state);
    return true;
}

// Loads the production once, the way the player does after its window exists.
bool LoadProduction ()
{
    static bool loaded = false;
    if (loaded)
        return true;
    const char* path = std::getenv ("QUARN_DEMO");
    const std::string archive = path != nullptr ? path : "production/demo.dat";
    QuarnRenderBuffer* state = TestEngineRecord ();
    InitSettings (&state->settings, &state->geometry, &state->schedule);
    if (!OpenSurfaces (state))
        return false;
    char error[256];
    double t0 = PlatformTimerMs ();
    if (!TryOpenArchive (archive.c_str (), error, sizeof error)) {
        std::fprintf (stderr, "render_bench: %s\n", error);
        return false;
    }
    loadSplit.archive = PlatformTimerMs () - t0;
    t0 = PlatformTimerMs ();
    QuarnError failure {};
    if (!ReadScriptInit ("Demo/Skrypt.txt", state, &failure) ||
        !InitRenderState (state, surfaces[0].window, surfaces[0].context, &failure)) {
        std::fprintf (stderr, "render_bench: %s\n", failure.message);
        return false;
    }
    state->loadTimes = {};
    if (!ReadScriptMain ("Demo/Skrypt.txt", state, &failure)) {
        std::fprintf (stderr, "render_bench: %s\n", failure.message);
        return false;
    }
    const double scripts = PlatformTimerMs () - t0;
    loadSplit.objects = state->loadTimes.objects;
    loadSplit.images = state->loadTimes.images;
    loadSplit.programs = state->loadTimes.programs;
    loadSplit.scripts = scripts - loadSplit.objects - loadSplit.images - loadSplit.programs;

    // The first segment of every scene the timeline shows.
    for (const TimelineEntry* e = state->schedule.timelineFirst; e != nullptr && e->next != nullptr; e = e->next) {
        if (e->scene == nullptr || e->camera == nullptr)
            continue;
        const bool seen = std::any_of (segments.begin (), segments.end (), [&] (const Segment& s) { return s.scene == e->scene; });
        if (!seen)
            segments.push_back ({e->scene, e->camera, e->offset, e->offset + (e->next->time - e->time)});
    }
    loaded = true;
    return true;
}

void Load (benchmark::State& run)
{
    if (!LoadProduction ()) {
        run.SkipWithError ("the sample production cannot be opened");
        return;
    }
    for (auto _ : run)
        benchmark::DoNotOptimize (loadSplit);
    run.counters["archive_ms"] = loadSplit.archive;
    run.counters["scripts_ms"] = loadSplit.scripts;
    run.counters["objects_ms"] = loadSplit.objects;
    run.counters["images_ms"] = loadSplit.images;
    run.counters["programs_ms"] = loadSplit.programs;
}

// Frames of one scene segment at one picture size, each finished by the driver before the next.
void Frames (benchmark::State& run, int segment, int size)
{
    if (!LoadProduction () || segment >= static_cast<int> (segments.size ())) {
        run.SkipWithError ("the production has fewer scenes");
        return;
    }
    QuarnRenderBuffer* state = TestEngineRecord ();
    const Surface& surface = surfaces[size];
    const int width = surface.width, height = surface.height;
    state->window = surface.window;
    state->glContext = surface.context;
    PlatformMakeCurrent (surface.window, surface.context);
    state->geometry.clientWidth = state->geometry.renderWidth = width;
    state->geometry.clientHeight = state->geometry.renderHeight = height;
    state->projectionDirty = 1;
    const Segment& s = segments[segment];
    state->slots.currentScene = s.scene;
    state->slots.currentCamera = s.camera;

    // submitTimes: until RenderScene returns, before the driver finishes the frame's drawing.
    std::vector<double> times, submitTimes;
    times.reserve (static_cast<size_t> (run.max_iterations));
    submitTimes.reserve (static_cast<size_t> (run.max_iterations));
    const int span = std::max (1, s.to - s.from);
    int frame = 0;
    double surfaces = 0, glowTiles = 0;
    for (auto _ : run) {
        const double start = PlatformTimerMs ();
        RenderScene (state, s.from + (frame++ * 40) % span);
        submitTimes.push_back (PlatformTimerMs () - start);
        glFinish ();
        times.push_back (PlatformTimerMs () - start);
        surfaces += state->surfacesDrawn;
        glowTiles += s.scene->description.glowEnabled != 0 ? state->screen.glowTiles.blurredTiles : 0;
    }
    std::sort (times.begin (), times.end ());
    if (!times.empty ()) {
        run.counters["median_ms"] = times[times.size () / 2];
        run.counters["p99_ms"] = times[std::min (times.size () - 1, times.size () * 99 / 100)];
        run.counters["max_ms"] = times.back ();
        // The median time the frame's calls take before the driver is waited for: the rest of
        // median_ms is the driver's rasterising that the calls did not already wait for.
        std::sort (submitTimes.begin (), submitTimes.end ());
        run.counters["submit_ms"] = submitTimes[submitTimes.size () / 2];
        // What the frames left out: surfaces outside the view, tiles the glow does not reach.
        run.counters["surfaces"] = surfaces / double (times.size ());
        run.counters["glow_tiles"] = glowTiles / double (times.size ());
    }
    run.SetLabel (s.scene->name);
}

// The scenes are known only once the production is loaded: one benchmark per scene and size.
const bool registered = [] {
    benchmark::RegisterBenchmark ("Load", Load)->Iterations (1)->Unit (benchmark::kMillisecond);
    for (int segment = 0; segment < 8; ++segment)
        for (int size = 0; size < 2; ++size) {
            const std::string name = "Frames/scene" + std::to_string (segment) + "/" +
                                     std::to_string (surfaces[size].width) + "x" + std::to_string (surfaces[size].height);
            benchmark::RegisterBenchmark (name.c_str (), Frames, segment, size)
                ->Iterations (120)
                ->Unit (benchmark::kMillisecond);
        }
    return true;
}();

}  // namespace
