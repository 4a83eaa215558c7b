// Radiance transfer: the per-frame light projection, and the load-time bake of one full batch.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/status.h"
#include "assets/scene.h"
#include "base/archive.h"
#include "core/render_buffer.h"
#include "render/object_prepare.h"
#include "render/radiance_transfer.h"
#include "tests/gl_test_context.h"
#include "tools/writers/archive_writer.h"
#include "tools/writers/lwo_writer.h"

namespace {

void BM_ProjectLights (benchmark::State& bench)
{
    static QuarnRadianceTransfer* transfer = [] {
        auto* t = static_cast<QuarnRadianceTransfer*> (std::calloc (1, sizeof (QuarnRadianceTransfer)));
        FillRadianceTransferTables (t);
        return t;
    }();
    QuarnScene* scene = static_cast<QuarnScene*> (std::calloc (1, sizeof (QuarnScene)));
    scene->lightCount = static_cast<int32_t> (bench.range (0));
    for (int i = 0; i < scene->lightCount; ++i) {
        QuarnLight& light = scene->lights[i];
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
    if (!InitRenderState (state, state->window, state->glContext, state->deviceContext, &failure))
        return bench.SkipWithError (failure.message);

    LwoObjectData lwo;
    lwo.tags = {"Floor"};
    LwoSurface floor;
    floor.name = "Floor";
    floor.side = true;
    lwo.surfaces = {floor};
    for (int i = 0; i < 32; ++i)
        for (int j = 0; j < 32; ++j)
            lwo.points.push_back ({-1 + i * 2 / 31.0f, 0, -1 + j * 2 / 31.0f});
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
    scene->settings = &state->settings;
    std::snprintf (object->fileName, sizeof object->fileName, "Objects/floor.lwo");
    if (!PrepareObject (state, scene, object, &failure))
        return bench.SkipWithError (failure.message);
    CloseArchive ("bench.dat");

    for (auto _ : bench) {
        if (!BakeRadianceTransfer (state, object, object->surfaces[0].surfaceData, &failure))
            return bench.SkipWithError (failure.message);
        glFinish ();
    }
}
BENCHMARK (BM_BakeFloorOf1024Vertices)->Unit (benchmark::kMillisecond);

}  // namespace
