// The timeline script's two sections. Slot "A" stands for a loaded scene with a camera "Camera", so
// that "play" commands reach their times; a "load" ends at the scene file the archive lacks.
#include <cstdint>
#include <cstring>

#include "base/archive.h"
#include "base/status.h"
#include "core/render_buffer.h"
#include "core/timeline.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/engine_record.h"

namespace {
// A refusal says what is wrong and with the player's exit code.
void CheckRefusal (const QuarnError& error)
{
    if (error.message[0] == 0 || error.exitCode == 0)
        __builtin_trap ();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (!OpenInputAsEntry ("Demo/Skrypt.txt", data, size))
        return 0;
    QuarnRenderBuffer* state = TestEngineRecord ();
    InitSettings (&state->settings, &state->geometry, &state->schedule);
    QuarnError error {};
    if (!ReadScriptInit ("Demo/Skrypt.txt", state, &error)) {
        CheckRefusal (error);
        if (state->slots.scenes != nullptr)
            __builtin_trap ();  // a refused init section allocates no slots
    } else if (!TimelineInit (&state->schedule, &error)) {
        CheckRefusal (error);
    } else {
        // "set maxscenes 0" is read on with a warning: no slot, so no "A" to stand for.
        if (state->slots.sceneCount > 0) {
            std::strcpy (state->slots.scenes[0].name, "A");
            std::strcpy (state->slots.scenes[0].cameras[0].name, "Camera");
            state->slots.scenes[0].cameraCount = 1;
        }
        if (!ReadScriptMain ("Demo/Skrypt.txt", state, &error))
            CheckRefusal (error);
        // The list must stay in time order and doubly linked, refused or not.
        for (TimelineEntry* e = state->schedule.timelineFirst; e->next != nullptr; e = e->next)
            if (e->next->prev != e || e->next->time < e->time)
                __builtin_trap ();
    }
    // What the player releases at the end of a run.
    ReleaseScenes (state);
    FreeTimeline (&state->schedule);
    CloseArchive (nullptr);
    return 0;
}
