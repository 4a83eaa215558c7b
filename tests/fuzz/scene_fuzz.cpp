// The LightWave scene reader, read-only (no GL): items, envelopes, lights, cameras, fog.
#include <cstdint>
#include <cstdlib>

#include "assets/scene.h"
#include "base/archive.h"
#include "base/status.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (!OpenInputAsEntry ("Demo/fuzz.lws", data, size))
        return 0;
    QuarnScene* scene = static_cast<QuarnScene*> (std::calloc (1, sizeof (QuarnScene)));
    QuarnError error {};
    if (ReadSceneFile (scene, "Demo/fuzz.lws", &error)) {
        // The reader checked every parent: resolving them cannot fail.
        if (!ResolveSceneParents (scene, &error))
            __builtin_trap ();
    } else if (error.message[0] == 0 || scene->objects != nullptr || scene->objectCount != 0) {
        __builtin_trap ();  // a refusal says what is wrong and leaves no items
    }
    FreeSceneRecords (scene);
    std::free (scene);
    CloseArchive (nullptr);
    return 0;
}
