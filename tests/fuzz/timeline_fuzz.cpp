// The timeline script's two sections. Slot "A" stands for a loaded scene with a camera "Camera", so
// that "play" commands reach their times; a "load" ends at the scene file the archive lacks.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "assets/scene.h"
#include "base/archive.h"
#include "core/release.h"
#include "core/render_buffer.h"
#include "core/timeline.h"
#include "tests/fuzz/fuzz_interception.h"
#include "tests/fuzz/fuzz_support.h"

namespace {
void FreeState (QuarnRenderBuffer* state)
{
    for (TimelineEntry* e = state->settings.timelineFirst; e != nullptr;) {
        TimelineEntry* next = e->next;
        std::free (e);
        e = next;
    }
    for (ReleasePoint* p = state->settings.releaseFirst; p != nullptr;) {
        ReleasePoint* next = p->next;
        std::free (p);
        p = next;
    }
    std::free (state->scenes);
    state->scenes = nullptr;
    state->sceneCount = 0;
    state->settings.timelineFirst = state->settings.timelineLast = nullptr;
    state->settings.releaseFirst = state->settings.releaseLast = nullptr;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (!OpenInputAsEntry ("Demo/Skrypt.txt", data, size))
        return 0;
    QuarnRenderBuffer* state = GetRenderBuffer ();
    InitSettings (&state->settings);
    RunReader ([&] {
        if (!ReadScriptInit ("Demo/Skrypt.txt", state, nullptr) || !TimelineInit (&state->settings, nullptr))
            return;
        std::strcpy (state->scenes[0].name, "A");
        std::strcpy (state->scenes[0].cameras[0].name, "Camera");
        state->scenes[0].cameraCount = 1;
        ReadScriptMain ("Demo/Skrypt.txt", state, nullptr);
        // The list must stay in time order and doubly linked.
        for (TimelineEntry* e = state->settings.timelineFirst; e->next != nullptr; e = e->next)
            if (e->next->prev != e || e->next->time < e->time)
                __builtin_trap ();
    });
    FreeState (state);
    CloseArchive (nullptr);
    return 0;
}
