// The per-frame cost of a pass into the shadow target and back, and of binding it as a texture.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "base/status.h"
#include "render/render_target.h"
#include "tests/gl_test_context.h"

namespace {

// Both benchmarks take their state from one helper, which sets up the GL test context and the
// shadow-map target before the timed loop starts. One then times a begin, clear and end of a pass,
// the other a bind of the target's texture and its unbind.
QuarnRenderBuffer* StateWithShadowTarget ()
{
    // The lambda runs on the first call only, so later calls reuse the same target.
    static QuarnRenderBuffer* state = [] {
        QuarnRenderBuffer* s = UseGLTestContext ();
        QuarnError error {};
        if (!CreateRenderTarget (&s->renderTargets, &s->settings, kShadowMapTarget, &error))
            std::fprintf (stderr, "render_target_bench: %s\n", error.message);
        return s;
    }();
    return state;
}

void BM_VisitShadowTarget (benchmark::State& bench)
{
    QuarnRenderBuffer* state = StateWithShadowTarget ();
    for (auto _ : bench) {
        const QuarnTargetPass pass = BeginRenderTarget (&state->renderTargets, &state->settings, kShadowMapTarget);
        glClear (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        EndRenderTarget (pass);
    }
}
BENCHMARK (BM_VisitShadowTarget);

void BM_BindShadowTargetAsTexture (benchmark::State& bench)
{
    QuarnRenderBuffer* state = StateWithShadowTarget ();
    for (auto _ : bench) {
        BindRenderTargetTexture (&state->renderTargets, kShadowMapTarget);
        // Unbinding makes the next iteration's bind a real change of texture.
        glBindTexture (GL_TEXTURE_2D, 0);
    }
}
BENCHMARK (BM_BindShadowTargetAsTexture);

}  // namespace
