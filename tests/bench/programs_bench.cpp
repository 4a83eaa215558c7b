// Load-time cost of a surface's programs: writing the text, and having the driver compile it.
#include <benchmark/benchmark.h>

#include "shaders/fragment_program.h"
#include "shaders/program_builder.h"
#include "shaders/program_features.h"
#include "shaders/vertex_program.h"
#include "tests/gl_test_context.h"

namespace {

// A busy surface: fog, shadow map, normal map, specular and gloss maps, glow, four lights.
QuarnProgramFeatures BusySurface ()
{
    QuarnProgramFeatures f {};
    f.fog = f.shadows = f.specular = f.glow = 1;
    f.shadowStyle = 2;
    const uint32_t layers[] = {MULTIPLY_BLEND | UV_MAPPED, NORMAL_MAP | UV_MAPPED | MULTIPLY_BLEND,
                               GLOSS_MAP | UV_MAPPED | MULTIPLY_BLEND, CAUSTICS | ADD_BLEND};
    for (uint32_t flags : layers)
        f.layerFlags[f.layerCount++] = flags;
    f.normalMapLayer = 2;
    for (int type : {0, 1, 1, 0})
        f.lightTypes[f.lightCount++] = type;
    return f;
}

void BM_VertexProgramText (benchmark::State& state)
{
    const QuarnProgramFeatures f = BusySurface ();
    for (auto _ : state)
        benchmark::DoNotOptimize (VertexProgramText (f));
}
BENCHMARK (BM_VertexProgramText);

void BM_FragmentProgramText (benchmark::State& state)
{
    QuarnProgramFeatures f = BusySurface ();
    f.nvFragment = static_cast<uint8_t> (state.range (0));
    for (auto _ : state)
        benchmark::DoNotOptimize (FragmentProgramText (f));
}
BENCHMARK (BM_FragmentProgramText)->Arg (0)->Arg (1);

// Compiles through the driver (Mesa on the test machines): the part of a scene load that counts.
void BM_CompilePrograms (benchmark::State& state)
{
    UseGLTestContext ();
    const QuarnProgramFeatures f = BusySurface ();
    for (auto _ : state) {
        GLuint programs[2] = {BuildVertexProgram (f), BuildFragmentProgram (f)};
        glExt.glDeleteProgramsARB (2, programs);
    }
}
BENCHMARK (BM_CompilePrograms)->Unit (benchmark::kMicrosecond);

}  // namespace
