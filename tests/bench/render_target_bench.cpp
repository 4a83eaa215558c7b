// The per-frame cost of visiting the shadow target: its context and back, and binding it as a texture.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "base/status.h"
#include "render/render_target.h"
#include "tests/gl_test_context.h"

namespace {

// Times a round trip to the shadow target's context and binding that target as a texture. Both
// benchmarks work on one target, made on the first call and kept for the process, so its creation
// stays outside the timed loops.
QuarnRenderBuffer* StateWithShadowTarget ()
{
    static QuarnRenderBuffer* state = [] {
        QuarnRenderBuffer* s = UseGLTestContext ();
        QuarnError error {};
        if (!CreateRenderTarget (s, s->deviceContext, kShadowMapTarget, &error))
            std::fprintf (stderr, "render_target_bench: %s\n", error.message);
        return s;
    }();
    return state;
}

void BM_VisitShadowTarget (benchmark::State& bench)
{
    QuarnRenderBuffer* state = StateWithShadowTarget ();
    for (auto _ : bench) {
        MakeRenderTargetCurrent (state, kShadowMapTarget);
        // Clears the target's own buffers, since its context is current here; the main context
        // comes back before the next pass.
        glClear (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        MakeMainContextCurrent (state);
    }
}
BENCHMARK (BM_VisitShadowTarget);

void BM_BindShadowTargetAsTexture (benchmark::State& bench)
{
    QuarnRenderBuffer* state = StateWithShadowTarget ();
    // Gives the target's image a texture object to be bound to; each pass releases it again, so
    // the next bind starts from the same state.
    GLuint object = 0;
    glGenTextures (1, &object);
    glBindTexture (GL_TEXTURE_2D, object);
    for (auto _ : bench) {
        BindRenderTargetTexture (state, kShadowMapTarget);
        ReleaseRenderTargetTexture (state, kShadowMapTarget);
    }
    glDeleteTextures (1, &object);
}
BENCHMARK (BM_BindShadowTargetAsTexture);

}  // namespace
