// Scene effects: full-screen passes that a scene's null items stand for, run at two points of the frame.
#include "effects/scene_effects.h"

#include <cstring>

#include "assets/scene.h"
#include "base/loading.h"
#include "base/status.h"
#include "effects/gaussian_blur.h"
#include "render/render_state.h"
#include "shaders/program_builder.h"

namespace {

// Rebuilds the entries from a zero count, so a repeated call replaces them instead of appending.
// On failure the entries made so far stay counted.
bool MakeEntries (QuarnScene* scene, QuarnError* error)
{
    scene->effectCount = 0;
    for (int i = 0; i < scene->objectCount; ++i) {
        const QuarnObject& item = scene->objects[i];
        if (item.isNull == 0)
            continue;
        // Tested before the write, so the index below stays under kMaxEffects; exactly kMaxEffects
        // null items still pass.
        if (scene->effectCount >= kMaxEffects)
            return Failf (error, 1,
                          "scene \"%s\": the null item \"%s\" is one more than the %d effect entries a scene holds",
                          scene->name, item.fileName, kMaxEffects);
        QuarnEffect& effect = scene->effects[scene->effectCount];
        // Clearing leaves stage at 0 for names other than the blur's; that matches neither stage 1
        // nor stage 3, so RunEffectStage passes over them.
        effect = {};
        if (std::strcmp (item.fileName, kGaussianBlurItem) == 0) {
            effect.kind = kEffectGaussianBlur;
            effect.stage = kEffectStageAfterClips;
        }
        // GaussianBlurRender is handed the entry and not its item, so motion and parent go along
        // in it.
        for (int c = 0; c < kMotionChannels; ++c)
            effect.motion[c] = item.motion[c];
        effect.parent = item.parent;
        effect.parentKind = item.parentKind;
        ++scene->effectCount;
    }
    return true;
}

// Slots that the timeline script never filled have an empty name and no items.
bool IsLoaded (const QuarnScene& scene)
{
    return scene.name[0] != 0 && scene.objects != nullptr;
}

}  // namespace

bool BuildEffects (QuarnRenderState* state, QuarnScreenState* screen, QuarnError* error)
{
    // All scenes get their entries before any effect is initialised, so too many null items fail
    // before GaussianBlurInit runs. Unloaded slots get a zero count, which the second loop relies
    // on.
    for (int s = 0; s < state->slots.sceneCount; ++s)
        if (!IsLoaded (state->slots.scenes[s]))
            state->slots.scenes[s].effectCount = 0;
        else if (!MakeEntries (&state->slots.scenes[s], error))
            return false;
    for (int s = 0; s < state->slots.sceneCount; ++s) {
        QuarnScene* scene = &state->slots.scenes[s];
        for (int e = 0; e < scene->effectCount; ++e) {
            QuarnEffect* effect = &scene->effects[e];
            if (effect->kind == kEffectGaussianBlur)
                GaussianBlurInit (screen, state, scene, effect);
            // GaussianBlurInit's outcome is read from the program builder here, after each entry,
            // so the first failure stops the loading.
            if (!CheckProgramBuilder (error))
                return false;
            LoadingStep (1);
        }
    }
    return true;
}

void RunEffectStage (QuarnScreenState* screen, const QuarnRenderState* state, int stage, int time)
{
    QuarnScene* scene = state->slots.currentScene;
    if (scene == nullptr)
        return;
    for (int e = 0; e < scene->effectCount; ++e) {
        QuarnEffect* effect = &scene->effects[e];
        // Blur entries carry stage 3, so a call with stage 1 draws none of them.
        if (effect->stage == stage && effect->kind == kEffectGaussianBlur)
            GaussianBlurRender (screen, state, effect, time);
    }
}
