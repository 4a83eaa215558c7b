// The frame driver: turns a demo time into a scene, a camera and a scene-local time.
#include <GL/gl.h>

#include "core/release.h"
#include "core/render_buffer.h"
#include "core/timeline.h"
#include "platform/platform.h"
#include "render/render_scene.h"

namespace {

void EndOfDemo (QuarnRenderBuffer* state)
{
    if (state->settings.loop != 0) {
        state->startClock = static_cast<int32_t> (PlatformClockMs ());
        return;
    }
    if (state->endDemo != nullptr)
        state->endDemo (state);
}

// Only the last point strictly before t is considered: points passed within one frame are skipped.
// Points run only when the demo plays once.
void RunDueReleasePoint (QuarnSettings& settings, int t)
{
    // A looping demo shows every scene again: what a point would delete is still needed.
    if (settings.loop != 0)
        return;
    ReleasePoint* due = nullptr;
    for (ReleasePoint* p = settings.releaseFirst; p != nullptr && p->time < t; p = p->next)
        due = p;
    if (due != nullptr && due->done == 0) {
        due->done = 1;
        RunReleasePoint (due);
    }
}

}  // namespace

void RenderDemoFrame (int t, QuarnRenderBuffer* state)
{
    QuarnSettings& settings = state->settings;
    if (t > settings.endTime) {
        EndOfDemo (state);
        return;
    }
    RunDueReleasePoint (settings, t);

    TimelineEntry* entry = TimelineLookup (&settings, t);
    if (entry == nullptr) {
        EndOfDemo (state);
        return;
    }
    state->currentScene = entry->scene;
    if (entry->scene != nullptr)
        entry->scene->frameTime = t;
    state->currentCamera = entry->camera;

    const int localTime = t + entry->offset - entry->time;
    if (entry->scene != nullptr && entry->camera != nullptr) {
        RenderScene (state, localTime);
    } else {
        glClearColor (0.0f, 0.0f, 0.0f, 0.0f);
        glClear (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
}
