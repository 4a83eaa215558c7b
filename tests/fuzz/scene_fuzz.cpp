// The LightWave scene reader, read-only (no GL): items, envelopes, lights, cameras, fog.
#include <cstdint>
#include <cstdlib>

#include "assets/scene.h"
#include "base/archive.h"
#include "core/render_buffer.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (!OpenInputAsEntry ("Demo/fuzz.lws", data, size))
        return 0;
    QuarnRenderBuffer* state = GetRenderBuffer ();
    QuarnScene* scene = static_cast<QuarnScene*> (std::calloc (1, sizeof (QuarnScene)));
    scene->settings = &state->settings;
    RunReader ([&] {
        ReadSceneFile (scene, "Demo/fuzz.lws");
        ResolveSceneParents (scene);
    });
    // Envelopes and object records are not released: the player keeps them for the run, and the
    // fuzzing processes are short-lived (run with -rss_limit_mb and forks).
    std::free (scene);
    CloseArchive (nullptr);
    return 0;
}
