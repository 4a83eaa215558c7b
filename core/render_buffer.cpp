// The shell's calls handed to the engine, the settings defaults, engine initialisation and release.
#include "core/render_buffer.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <initializer_list>

#include "base/loading.h"
#include "base/status.h"
#include "core/timeline.h"
#include "effects/clips.h"
#include "render/object_prepare.h"
#include "render/textures.h"
#include "render/radiance_transfer.h"
#include "render/render_target.h"
#include "shaders/engine_programs.h"
#include "shaders/program_builder.h"
#include "shaders/vertex_program.h"

void SetShellCalls (QuarnRenderBuffer* state, const QuarnShellCalls& calls)
{
    state->shellCalls = calls;
    SetLoadingHandlers (calls.loading);
}

void InitSettings (QuarnSettings* settings, QuarnWindowGeometry* geometry, QuarnSchedule* schedule)
{
    settings->fullscreen = 0;
    geometry->renderWidth = 400;
    geometry->renderHeight = 300;
    settings->colorBits = 32;
    settings->depthBits = 24;
    settings->shadowMapSize = 512;
    settings->anisotropy = 0;
    settings->samples = 0;
    settings->textureStorage = 2;
    schedule->maxScenes = kDefaultMaxScenes;
    schedule->duration = 60000;
    schedule->startTime = 0;
    schedule->endTime = 60000;
    schedule->loop = 0;
    schedule->timelineFirst = nullptr;
    schedule->timelineLast = nullptr;
    schedule->releaseFirst = nullptr;
    schedule->releaseLast = nullptr;
}

void InitSceneSlots (QuarnSceneSlots* slots)
{
    // An empty name marks a free slot.
    for (int i = 0; i < slots->sceneCount; ++i) {
        QuarnScene& scene = slots->scenes[i];
        for (QuarnCamera& camera : scene.cameras)
            for (int k = 0; k < 16; ++k)
                camera.transform[k] = (k % 5 == 0) ? 1.0f : 0.0f;
        scene.name[0] = 0;
    }
}

bool InitRenderState (QuarnRenderBuffer* state, PlatformWindow* window, PlatformGLContext* glContext,
                      QuarnError* error)
{
    state->glContext = glContext;
    InitSceneSlots (&state->slots);

    ApplyEngineGLState (GL_NICEST);

    state->window = window;

    InitPrograms (&state->programs);
    if (!CheckProgramBuilder (error))
        return false;

    // The shadow map's target only: the bake makes its chain (targets 2 to 7) when it first has
    // something to bake, so a start that finds every bake in the cache never makes them. Target 1
    // is not used by anything.
    BeginLoadPhase (kLoadDriver);
    const bool made = CreateRenderTarget (&state->renderTargets, &state->settings, kShadowMapTarget, error);
    EndLoadPhase ();
    if (!made)
        return false;
    InitRadianceTransfer (state);
    if (!CheckProgramBuilder (error))
        return false;

    return TimelineInit (&state->schedule, error);
}

void ReleaseRenderState (QuarnRenderBuffer* state)
{
    ReleaseScenes (state);
    FreeTimeline (&state->schedule);
    ReleaseClipScript (&state->clips);
    ReleaseMeshTable (&state->meshes);
    ReleaseTextureTable (&state->textures);
}
