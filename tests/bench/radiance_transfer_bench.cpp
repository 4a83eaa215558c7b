// Radiance transfer: the per-frame light projection, and the load-time bake of one full batch.
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/status.h"
#include "assets/scene.h"
#include "base/archive.h"
#include "core/render_buffer.h"
#include "render/object_prepare.h"
#include "render/radiance_transfer.h"
#include "render/radiance_transfer_bake.h"
#include "tests/gl_test_context.h"
#include "tools/writers/archive_writer.h"
#include "tools/writers/lwo_writer.h"

namespace {

// Only the projection is timed, for 1, 3 and 8 lights: the tables and the scene are built before
// the loop starts.
void BM_ProjectLights (benchmark::State& bench)
{
    // Filled on the first call and kept for the rest of the process, because the library may call
    // this function several times per light count while it settles on an iteration count.
    static QuarnRadianceTransfer* transfer = [] {
        auto* t = static_cast<QuarnRadianceTransfer*> (std::calloc (1, sizeof (QuarnRadianceTransfer)));
        FillRadianceTransferTables (t);
        return t;
    }();
    // Zeroed memory, so the scene and light fields not set below are zero.
    QuarnScene* scene = static_cast<QuarnScene*> (std::calloc (1, sizeof (QuarnScene)));
    scene->lightCount = static_cast<int32_t> (bench.range (0));
    for (int i = 0; i < scene->lightCount; ++i) {
        QuarnLight& light = scene->lights[i];
        // The lights stand in a slanting row at height 1: light 0 at (-1, 1, 0.5), light 7 at
        // (1.1, 1, -0.9), no two in one place.
        light.position[0] = 0.3f * i - 1;
        light.position[1] = 1;
        light.position[2] = 0.5f - 0.2f * i;
        light.color[0] = light.color[1] = light.color[2] = 1;
        light.intensity = 0.5f;
    }
    float coefficients[3][kShCoefficients];
    for (auto _ : bench) {
        ComputeLightCoefficients (transfer, scene, coefficients);
        benchmark::DoNotOptimize (coefficients);
    }
    std::free (scene);
}
BENCHMARK (BM_ProjectLights)->Arg (1)->Arg (3)->Arg (8);

// A transfer floor of 32 x 32 points: exactly one batch of 1024 vertices, then the empty one.
void BM_BakeFloorOf1024Vertices (benchmark::State& bench)
{
    QuarnRenderBuffer* state = UseGLTestContext ();
    QuarnError failure {};
    if (!InitRenderState (state, state->window, state->glContext, &failure))
        return bench.SkipWithError (failure.message);

    LwoObjectData lwo;
    lwo.tags = {"Floor"};
    LwoSurface floor;
    floor.name = "Floor";
    floor.side = true;
    lwo.surfaces = {floor};
    // Point (i, j) gets index i * 32 + j. Dividing by 31 rather than 32 puts the last row on the
    // edge: i = 0 gives x = -1, i = 31 gives x = 1.
    for (int i = 0; i < 32; ++i)
        for (int j = 0; j < 32; ++j)
            lwo.points.push_back ({-1 + i * 2 / 31.0f, 0, -1 + j * 2 / 31.0f});
    // 31 x 31 cells of two triangles, 1922 in all. The first cell gives 0, 1, 33 and 0, 33, 32,
    // which share a diagonal and run the same way round, so the whole floor faces one side.
    for (uint32_t i = 0; i + 1 < 32; ++i)
        for (uint32_t j = 0; j + 1 < 32; ++j) {
            lwo.polygons.push_back ({{i * 32 + j, i * 32 + j + 1, (i + 1) * 32 + j + 1}, 0});
            lwo.polygons.push_back ({{i * 32 + j, (i + 1) * 32 + j + 1, (i + 1) * 32 + j}, 0});
        }
    static std::vector<uint8_t> image;
    std::string error;
    char message[256];
    if (!BuildArchive ({{"Objects/floor.lwo", WriteLwoObject (lwo)}}, false, &image, &error) ||
        !OpenArchiveFromMemory (image.data (), image.size (), "bench.dat", message, sizeof message)) {
        bench.SkipWithError ("no archive");
        return;
    }
    QuarnScene* scene = static_cast<QuarnScene*> (std::calloc (1, sizeof (QuarnScene)));
    QuarnObject* object = static_cast<QuarnObject*> (std::calloc (1, sizeof (QuarnObject)));
    // Must equal the entry name given to BuildArchive above, as this is the only field set in the
    // zeroed object.
    std::snprintf (object->fileName, sizeof object->fileName, "Objects/floor.lwo");
    if (!PrepareObject (state, scene, object, &failure))
        return bench.SkipWithError (failure.message);
    CloseArchive ("bench.dat");

    // ForgetBakes leaves the cache folder alone, so with the folder in use a stored bake could be
    // loaded in place of the work to be timed.
    setenv ("QUARN_BAKE_CACHE", "off", 1);
    for (auto _ : bench) {
        ForgetBakes (state);  // so that this bake runs
        if (!BakeRadianceTransfer (state, object, PreparedSurface (*object, 0), &failure))
            return bench.SkipWithError (failure.message);
        // GL may return before its commands have run; waiting here charges each bake's drawing to
        // its own iteration.
        glFinish ();
    }
    // The environment belongs to the whole process: a leftover "off" would reach the later
    // benchmarks, and the warm one depends on the folder.
    unsetenv ("QUARN_BAKE_CACHE");
}
BENCHMARK (BM_BakeFloorOf1024Vertices)->Unit (benchmark::kMillisecond);

// A scene of ten transfer objects, each its own shape: a lumpy ball of 48 x 48 quads on a slab
// of 24 x 24 (5700 triangles an object; prepared, about 13700 vertices, 137000 in all).
LwoObjectData LumpyBallOnASlab (int seed)
{
    LwoObjectData lwo;
    lwo.tags = {"Stone"};
    LwoSurface stone;
    stone.name = "Stone";
    stone.side = true;
    lwo.surfaces = {stone};
    constexpr int rings = 48, columns = 48;
    const float pi = 3.14159265f;
    // There are 49 rows, both poles included, but only 48 columns, since the last column joins
    // back to the first: 2352 points, with each pole row gathered at one place.
    for (int r = 0; r <= rings; ++r)
        for (int c = 0; c < columns; ++c) {
            const float theta = pi * r / rings, phi = 2 * pi * c / columns;
            // The radius stays between 0.85 and 1.15. The wave count round the ball, 2 + seed, is
            // whole, so the surface closes without a step at the seam, and it differs for every
            // seed, so no two balls are alike.
            const float lump = 1 + 0.15f * std::sin (3.0f * theta * (1 + seed % 3)) * std::cos ((2 + seed) * phi);
            // With its centre at height 1.2 and a radius of at most 1.15, the ball never touches
            // the slab at height 0.
            lwo.points.push_back ({lump * std::sin (theta) * std::cos (phi), 1.2f + lump * std::cos (theta),
                                   lump * std::sin (theta) * std::sin (phi)});
        }
    for (uint32_t r = 0; r < rings; ++r)
        for (uint32_t c = 0; c < columns; ++c) {
            // The modulo closes the ring: in row 0, c = 47 gives a = 47 and b = 0, not 48, which
            // would be a point of the next row.
            const uint32_t a = r * columns + c, b = r * columns + (c + 1) % columns;
            lwo.polygons.push_back ({{a, b, b + columns}, 0});
            lwo.polygons.push_back ({{a, b + columns, a + columns}, 0});
        }
    // Slab indices start after the ball's points, at 2352, so its first triangle is 2352, 2353,
    // 2377.
    const uint32_t slab = static_cast<uint32_t> (lwo.points.size ());
    constexpr int side = 24;
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
            lwo.points.push_back ({-3 + i * 6.0f / (side - 1), 0, -3 + j * 6.0f / (side - 1)});
    for (uint32_t i = 0; i + 1 < side; ++i)
        for (uint32_t j = 0; j + 1 < side; ++j) {
            const uint32_t a = slab + i * side + j;
            lwo.polygons.push_back ({{a, a + 1, a + side + 1}, 0});
            lwo.polygons.push_back ({{a, a + side + 1, a + side}, 0});
        }
    return lwo;
}

constexpr int kSceneObjects = 10;

// The ten lumpy balls on their slabs, as the archive the benchmarks read them from.
bool OpenTenObjectArchive ()
{
    std::vector<ArchiveEntryData> entries;
    // The number is both the seed of the shape and part of the name; the loops that prepare the
    // objects build the same names again.
    for (int i = 0; i < kSceneObjects; ++i)
        entries.push_back ({"Objects/stone" + std::to_string (i) + ".lwo", WriteLwoObject (LumpyBallOnASlab (i))});
    static std::vector<uint8_t> image;
    std::string error;
    char message[256];
    return BuildArchive (entries, false, &image, &error) &&
           OpenArchiveFromMemory (image.data (), image.size (), "bench.dat", message, sizeof message);
}

// Prepares the ten objects once per iteration, bakes included: cold with an empty cache folder,
// warm with the folder the first run filled (what a second start of the player finds).
void BakeScene (benchmark::State& bench, bool warm)
{
    QuarnRenderBuffer* state = UseGLTestContext ();
    QuarnError failure {};
    if (!InitRenderState (state, state->window, state->glContext, &failure))
        return bench.SkipWithError (failure.message);
    if (!OpenTenObjectArchive ())
        return bench.SkipWithError ("no archive");

    // mkdtemp writes the unique name into this array, so it can't be a pointer to a literal. A new
    // folder per run means that no earlier bakes are found in it.
    char folder[] = "/tmp/quarn-bake-bench-XXXXXX";
    if (mkdtemp (folder) == nullptr)
        return bench.SkipWithError ("no cache folder");
    setenv ("XDG_CACHE_HOME", folder, 1);
    QuarnScene* scene = static_cast<QuarnScene*> (std::calloc (1, sizeof (QuarnScene)));
    // One full load of the scene. On false, the reason is left in failure, which the callers
    // report.
    auto prepareAll = [&] {
        ForgetBakes (state);  // nothing kept from the last iteration but the folder
        ReleaseMeshTable (&state->meshes);
        for (int i = 0; i < kSceneObjects; ++i) {
            QuarnObject object {};
            std::snprintf (object.fileName, sizeof object.fileName, "Objects/stone%d.lwo", i);
            const bool prepared = PrepareObject (state, scene, &object, &failure);
            // Freed before the result is checked, so that a failed preparation releases its
            // surfaces too.
            std::free (object.surfaces);
            if (!prepared)
                return false;
        }
        glFinish ();
        return true;
    };
    // This run fills the folder before the loop, so its cost is not measured.
    if (warm && !prepareAll ())
        return bench.SkipWithError (failure.message);
    for (auto _ : bench) {
        if (!warm) {
            bench.PauseTiming ();
            // Only the subfolder goes, outside the measured time; the folder that XDG_CACHE_HOME
            // names stays for the next bakes.
            std::system ((std::string ("rm -rf ") + folder + "/quarn").c_str ());
            bench.ResumeTiming ();
        }
        if (!prepareAll ())
            return bench.SkipWithError (failure.message);
    }
    std::system ((std::string ("rm -rf ") + folder).c_str ());
    unsetenv ("XDG_CACHE_HOME");
    CloseArchive ("bench.dat");
}

void BM_BakeTenObjectSceneCold (benchmark::State& bench)
{
    BakeScene (bench, false);
}
BENCHMARK (BM_BakeTenObjectSceneCold)->Unit (benchmark::kMillisecond)->Iterations (3);

// Both ways of baking the ten objects, the largest difference between their vectors reported as a
// counter (the bake settled on the CPU against every view drawn and summed by the passes).
void BM_BakeWaysDifferBy (benchmark::State& bench)
{
    QuarnRenderBuffer* state = UseGLTestContext ();
    QuarnError failure {};
    if (!InitRenderState (state, state->window, state->glContext, &failure))
        return bench.SkipWithError (failure.message);
    if (!OpenTenObjectArchive ())
        return bench.SkipWithError ("no archive");
    setenv ("QUARN_BAKE_CACHE", "off", 1);
    QuarnScene* scene = static_cast<QuarnScene*> (std::calloc (1, sizeof (QuarnScene)));
    // The vertices add up over iterations while the largest difference does not, so the count is
    // that of one scene only because the benchmark is registered with a single iteration.
    double largest = 0, vertices = 0;
    for (auto _ : bench) {
        ReleaseMeshTable (&state->meshes);
        for (int i = 0; i < kSceneObjects; ++i) {
            QuarnObject object {};
            std::snprintf (object.fileName, sizeof object.fileName, "Objects/stone%d.lwo", i);
            if (!PrepareObject (state, scene, &object, &failure))
                return bench.SkipWithError (failure.message);
            const QuarnSurfaceData* surface = PreparedSurface (object, 0);
            // One run of kShCoefficients floats per vertex. The cast comes first so that the
            // product is computed as size_t.
            std::vector<float> fast (static_cast<size_t> (surface->vertexCount) * kShCoefficients);
            std::vector<float> whole (fast.size ());
            if (!BakeTransferVectors (state, &object, surface, QuarnBakeWay::kSettledOnCpu, fast.data (), &failure) ||
                !BakeTransferVectors (state, &object, surface, QuarnBakeWay::kEveryViewDrawn, whole.data (), &failure))
                return bench.SkipWithError (failure.message);
            // Compares number by number and keeps the largest absolute gap over all ten objects,
            // not an average, so a single stray vertex shows.
            for (size_t k = 0; k < fast.size (); ++k)
                largest = std::max (largest, static_cast<double> (std::fabs (fast[k] - whole[k])));
            vertices += surface->vertexCount;
            // Has to come after the last use of surface, which was obtained from this object.
            std::free (object.surfaces);
        }
    }
    bench.counters["largest_difference"] = largest;
    bench.counters["vertices"] = vertices;
    unsetenv ("QUARN_BAKE_CACHE");
    CloseArchive ("bench.dat");
}
BENCHMARK (BM_BakeWaysDifferBy)->Unit (benchmark::kMillisecond)->Iterations (1);

void BM_BakeTenObjectSceneWarm (benchmark::State& bench)
{
    BakeScene (bench, true);
}
BENCHMARK (BM_BakeTenObjectSceneWarm)->Unit (benchmark::kMillisecond)->Iterations (5);

}  // namespace
