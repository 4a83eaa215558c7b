// The frame driver: turns a demo time into a scene, a camera and a scene-local time, and draws the
// scene's passes in their order: transforms, shadow map, effects, objects, glow, clips, effects.
#include "core/frame_driver.h"

#include <GL/gl.h>

#include <vector>

#include "base/loading.h"
#include "core/release.h"
#include "core/render_buffer.h"
#include "core/timeline.h"
#include "effects/clips.h"
#include "effects/glow.h"
#include "effects/scene_effects.h"
#include "effects/screen_pass.h"
#include "platform/platform.h"
#include "render/gl_errors.h"
#include "render/render_scene.h"
#include "render/render_target.h"
#include "render/shadow.h"
#include "render/transforms.h"

namespace {

// The side in pixels of the corner the warm-up draws. The driver builds a state variant from the
// state of a draw (formats, blending, depth and alpha tests, samplers, programs), not from how many
// pixels it covers, so a corner builds the same variants as the whole frame at a small part of the
// rasterising.
constexpr int kWarmUpPixels = 8;

// The most batches of drawing the driver keeps in flight (its pool; see FillDriverQueue), and the
// batches the warm-up queues to fill it, with a margin.
constexpr int kDriverBatchesInFlight = 64;
constexpr int kDriverBatchesQueued = kDriverBatchesInFlight + kDriverBatchesInFlight / 2;

// After a pass, in builds that check: warns of any error it left, naming it.
void CheckPass (const char* pass)
{
    if (PassErrorChecks ())
        CheckGLErrors (pass);
}

void EndOfDemo (QuarnRenderBuffer* state)
{
    if (state->schedule.loop != 0) {
        state->startClock = static_cast<int32_t> (PlatformClockMs ());
        if (state->shellCalls.loopDemo != nullptr)
            state->shellCalls.loopDemo (state);
        return;
    }
    if (state->shellCalls.endDemo != nullptr)
        state->shellCalls.endDemo (state);
}

// The scissor of the current context, put back by EndCornerOnly.
struct QuarnScissor {
    GLint box[4];
    bool enabled;
};

// From here on the current context fills only the bottom-left kWarmUpPixels square of what it draws
// into; clears and blits are cut the same way.
QuarnScissor BeginCornerOnly ()
{
    QuarnScissor saved {};
    glGetIntegerv (GL_SCISSOR_BOX, saved.box);
    saved.enabled = glIsEnabled (GL_SCISSOR_TEST) == GL_TRUE;
    glEnable (GL_SCISSOR_TEST);
    glScissor (0, 0, kWarmUpPixels, kWarmUpPixels);
    return saved;
}

void EndCornerOnly (const QuarnScissor& saved)
{
    glScissor (saved.box[0], saved.box[1], saved.box[2], saved.box[3]);
    if (!saved.enabled)
        glDisable (GL_SCISSOR_TEST);
}

// The entry's scene at demo time t through its camera, with the clips due at t, into the corner;
// the scene's clock put back. One loading step.
void DrawUnseenFrame (QuarnRenderBuffer* state, TimelineEntry* entry, int t)
{
    BeginLoadPhase (kLoadWarmUp);
    QuarnScene* scene = entry->scene;
    const int32_t frameTime = scene->frameTime;
    state->slots.currentScene = scene;
    state->slots.currentCamera = entry->camera;
    scene->frameTime = t;
    RenderScene (state, t + entry->offset - entry->time);
    scene->frameTime = frameTime;
    // The variants are built as the draws reach the driver; the frame is finished here so that
    // none of its work is left for the first frame of playback.
    glFinish ();
    EndLoadPhase ();
    LoadingStep (1);
}

// The driver hands each flushed batch of drawing to its rasteriser threads and keeps a pool of
// the batches in flight, grown one at a time up to kDriverBatchesInFlight. The first time the pool
// is full it waits for everything queued before the batch it takes back: after heavy scenes,
// where drawing keeps pace with rasterising, a light one runs ahead by a whole pool (some 60
// frames of the credits) and then stalls for 100-250 ms, once. Queueing more batches than that
// here, each a depth-only clear of the corner (the colours stay as the warm-up left them), brings
// the pool of the current context to its size during the load (some 40 ms).
void FillDriverQueue ()
{
    GLdouble depth = 1.0;
    glGetDoublev (GL_DEPTH_CLEAR_VALUE, &depth);
    GLboolean colourMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    glGetBooleanv (GL_COLOR_WRITEMASK, colourMask);
    GLboolean depthMask = GL_TRUE;
    glGetBooleanv (GL_DEPTH_WRITEMASK, &depthMask);
    glColorMask (GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDepthMask (GL_TRUE);
    glClearDepth (1.0);
    for (int i = 0; i < kDriverBatchesQueued; ++i) {
        glClear (GL_DEPTH_BUFFER_BIT);
        glFlush ();
    }
    glFinish ();
    glClearDepth (depth);
    glDepthMask (depthMask);
    glColorMask (colourMask[0], colourMask[1], colourMask[2], colourMask[3]);
}

// The surfaces of the scene's prepared objects, each object counted once, and one for the
// scene's own passes: about how many variants its first frame builds.
int32_t SceneSurfaces (const QuarnMeshTable* meshes, const QuarnScene& scene)
{
    int32_t surfaces = 1;
    for (int32_t i = 0; i < scene.objectCount; ++i) {
        const QuarnObjectData* data = ObjectDataOf (meshes, scene.objects[i]);
        bool counted = data == nullptr;
        for (int32_t j = 0; j < i && !counted; ++j)
            counted = ObjectDataOf (meshes, scene.objects[j]) == data;
        if (!counted)
            surfaces += data->surfaceCount;
    }
    return surfaces;
}

// The warm-up's frames of every scene (only == nullptr) or of one: each scene and camera once, and
// each clip's first frame over its scene where it draws differently from the clips before it.
// Returns how many there are; with draw false, they are only counted.
int32_t DrawWarmUpFrames (QuarnRenderBuffer* state, const QuarnScene* only, bool draw)
{
    QuarnScene* const shownScene = state->slots.currentScene;
    QuarnCamera* const shownCamera = state->slots.currentCamera;
    QuarnSchedule& schedule = state->schedule;
    // The corner holds for the shadow map's target too: it is drawn in the same context.
    QuarnScissor mainScissor {};
    if (draw) {
        mainScissor = BeginCornerOnly ();
        state->drawingUnseen = 1;
    }
    int32_t frames = 0;
    for (TimelineEntry* entry = schedule.timelineFirst; entry != nullptr; entry = entry->next) {
        if (entry->scene == nullptr || entry->camera == nullptr || (only != nullptr && entry->scene != only))
            continue;
        // A scene seen through the same camera before: its variants are there.
        bool seen = false;
        for (TimelineEntry* e = schedule.timelineFirst; e != entry && !seen; e = e->next)
            seen = e->scene == entry->scene && e->camera == entry->camera;
        if (seen)
            continue;
        ++frames;
        if (draw)
            DrawUnseenFrame (state, entry, entry->time + 1);
    }
    // A clip's passes are new to the driver in the frame it first shows in: its program, its
    // pictures' formats, blending into the target of the scene under it. That frame is drawn once
    // for each clip that draws differently from the clips before it over the same entry.
    const QuarnClipState& clips = state->clips;
    for (int i = 0; i < clips.clipCount; ++i) {
        const QuarnClip& clip = clips.clips[i];
        const int t = static_cast<int> (clip.startTime);
        if (clip.picture == kNoClipSlot || clip.startTime > static_cast<uint32_t> (schedule.endTime))
            continue;
        TimelineEntry* entry = TimelineLookup (&schedule, t);
        if (entry == nullptr || entry->scene == nullptr || entry->camera == nullptr ||
            (only != nullptr && entry->scene != only))
            continue;
        bool seen = false;
        for (int j = 0; j < i && !seen; ++j) {
            const QuarnClip& other = clips.clips[j];
            seen = other.picture == clip.picture && other.mask == clip.mask && other.electro == clip.electro &&
                   other.startTime <= static_cast<uint32_t> (schedule.endTime) &&
                   TimelineLookup (&schedule, static_cast<int> (other.startTime)) == entry;
        }
        if (seen)
            continue;
        ++frames;
        if (draw)
            DrawUnseenFrame (state, entry, t);
    }
    if (!draw)
        return frames;
    state->drawingUnseen = 0;
    EndCornerOnly (mainScissor);
    // The map holds only a corner: the first frame of playback draws it whole.
    state->shadowMapInputs = 0;
    state->slots.currentScene = shownScene;
    state->slots.currentCamera = shownCamera;
    return frames;
}

}  // namespace

void RenderScene (QuarnRenderBuffer* state, int localTime)
{
    QuarnScene* scene = state->slots.currentScene;
    UpdateItemTransforms (state, localTime);
    CheckPass ("transform update");
    // A map drawn from the same casters, box and light as the last one is that map: it is kept.
    const uint64_t shadowInputs = scene->description.shadows != 0 ? ShadowMapInputs (state, localTime) : 0;
    if (shadowInputs != 0 && shadowInputs != state->shadowMapInputs) {
        const QuarnTargetPass pass = BeginRenderTarget (&state->renderTargets, &state->settings, kShadowMapTarget);
        SetupShadowPass (state, localTime, 1);
        DrawShadowCasters (state, localTime, 1);
        CheckPass ("shadow pass");
        EndRenderTarget (pass);
        state->shadowMapInputs = shadowInputs;
    }
    // The picture is drawn into a texture the screen passes read, and copied into the window at the end.
    const QuarnRect picture = BeginPicture (&state->screen, state);
    glViewport (picture.x, picture.y, picture.width, picture.height);
    RunEffectStage (&state->screen, state, kEffectStageBeforeScene, localTime);
    CheckPass ("first effect stage");
    SetupScenePass (state, localTime);
    CheckPass ("scene set-up");
    DrawObjects (state, localTime, 0);
    CheckPass ("object pass");
    GlowPass (&state->screen, state, scene, localTime);
    CheckPass ("glow pass");
    // The overlays follow the demo's clock, not the scene's.
    DrawClips (&state->clips, scene->frameTime);
    CheckPass ("overlay clips");
    RunEffectStage (&state->screen, state, kEffectStageAfterClips, localTime);
    glDisable (GL_FOG);
    CheckPass ("last effect stage");
    EndPicture (&state->screen, &state->geometry);
    const QuarnRect window = PictureViewport (&state->geometry);
    glViewport (window.x, window.y, window.width, window.height);
    CheckPass ("picture copy");
}

void RenderDemoFrame (int t, QuarnRenderBuffer* state)
{
    QuarnSchedule& schedule = state->schedule;
    if (t > schedule.endTime) {
        EndOfDemo (state);
        return;
    }
    // What is loaded depends on t alone: the points before it have run, the later ones not.
    BringLoadedSetTo (state, t);

    TimelineEntry* entry = TimelineLookup (&schedule, t);
    if (entry == nullptr) {
        EndOfDemo (state);
        return;
    }
    state->slots.currentScene = entry->scene;
    if (entry->scene != nullptr)
        entry->scene->frameTime = t;
    state->slots.currentCamera = entry->camera;

    const int localTime = t + entry->offset - entry->time;
    if (entry->scene != nullptr && entry->camera != nullptr) {
        RenderScene (state, localTime);
    } else {
        glClearColor (0.0f, 0.0f, 0.0f, 0.0f);
        glClear (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }
}

void WarmUpScenes (QuarnRenderBuffer* state)
{
    DrawWarmUpFrames (state, nullptr, true);
    BeginLoadPhase (kLoadWarmUp);
    const QuarnScissor mainScissor = BeginCornerOnly ();
    FillDriverQueue ();
    EndCornerOnly (mainScissor);
    EndLoadPhase ();
}

void WarmUpScene (QuarnRenderBuffer* state, int32_t scene)
{
    if (scene >= 0 && scene < state->slots.sceneCount)
        DrawWarmUpFrames (state, &state->slots.scenes[scene], true);
}

int32_t WarmUpOrder (QuarnRenderBuffer* state, int32_t* slots, int32_t capacity)
{
    if (capacity <= 0)
        return 0;
    int32_t count = 0;
    std::vector<int64_t> weights (static_cast<size_t> (capacity));
    for (int32_t s = 0; s < state->slots.sceneCount; ++s) {
        // Each new view or clip brings passes and states of its own: the frames weigh first.
        const int32_t frames = DrawWarmUpFrames (state, &state->slots.scenes[s], false);
        if (frames == 0)
            continue;
        const int64_t weight = int64_t (frames) * 1000000 + SceneSurfaces (&state->meshes, state->slots.scenes[s]);
        // Into place after the heavier ones and its equals; past the capacity the lightest goes.
        if (count == capacity && weights[size_t (count - 1)] >= weight)
            continue;
        int32_t at = count < capacity ? count++ : count - 1;
        for (; at > 0 && weights[size_t (at - 1)] < weight; --at) {
            slots[at] = slots[at - 1];
            weights[size_t (at)] = weights[size_t (at - 1)];
        }
        slots[at] = s;
        weights[size_t (at)] = weight;
    }
    return count;
}
