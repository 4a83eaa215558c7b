// Shadow mapping: the heights of the topmost casters, seen straight down the scene's Y axis, packed
// into render target 0.
#include "render/shadow.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "assets/envelope.h"
#include "assets/scene.h"
#include "assets/scene_description.h"
#include "base/gl_extensions.h"
#include "render/object_prepare.h"
#include "render/render_scene.h"
#include "render/render_state.h"
#include "render/transforms.h"
#include "shaders/object_data.h"
#include "shaders/program_slots.h"
#include "shaders/vertex_program.h"

namespace {

// FNV-1a, 64 bits, over the bytes of a value.
template <typename T>
void Mix (uint64_t& hash, const T& value)
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (&value);
    for (size_t i = 0; i < sizeof value; ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
}

// Every matrix of a parent chain from item up to its root: objects', nulls' and bones' own matrices
// (pivots and scale inside each) and the bones' inverse rest matrices. A placement is a product of
// its item's own matrices and these, so equal chains give equal placements, whatever moved them.
void MixChain (uint64_t& hash, QuarnItemLink item, int itemType)
{
    for (;;) {
        if (itemType == kItemObject && item.object != nullptr) {
            Mix (hash, item.object->transform);
            itemType = item.object->parentKind;
            item = item.object->parent;
        } else if (itemType == kItemBone && item.bone != nullptr) {
            Mix (hash, item.bone->transform);
            Mix (hash, item.bone->restInverse);
            itemType = item.bone->parentKind;
            item = item.bone->parent;
        } else {
            return;
        }
    }
}

}  // namespace

void EvaluateShadowBox (const QuarnSceneDescription& d, float t, float box[4])
{
    box[0] = EvaluateEnvelope (&d.shadowX, t);
    box[1] = EvaluateEnvelope (&d.shadowY, t);
    box[2] = EvaluateEnvelope (&d.shadowZ, t);
    box[3] = EvaluateEnvelope (&d.shadowW, t);
}

void SetShadowVertexParameters (const QuarnSceneDescription& d, const float box[4])
{
    const float s = d.shadowDepthScale;
    glExt.glProgramEnvParameter4fARB (GL_VERTEX_PROGRAM_ARB, kVertexEnvShadowDepth, s, s, s, s);
    glExt.glProgramEnvParameter4fARB (GL_VERTEX_PROGRAM_ARB, kVertexEnvShadowBox, box[0], box[1], box[2], box[3]);
}

float ShadowLookupReach (const QuarnSceneDescription& d, const float box[4], int mapSize)
{
    return mapSize > 0 ? 1.5f * (2.0f * box[3] / static_cast<float> (mapSize)) * d.shadowDepthScale : 0.0f;
}

bool SurfaceCastsShadow (const QuarnSurfaceData& surface)
{
    for (int k = 0; k < surface.layerCount; ++k)
        if (surface.layerFlags[k] & (LUMINOSITY | TRANSPARENCY | TRANSLUCENCY))
            return false;
    return true;
}

void SetupShadowPass (QuarnRenderState* state, int time, int mode)
{
    if (mode == kShadowModeDepth) {
        const QuarnSceneDescription& d = state->slots.currentScene->description;
        const float t = static_cast<float> (time) * kMillisecondsToSeconds;
        float box[4];
        EvaluateShadowBox (d, t, box);
        const float x = box[0], y = box[1], z = box[2], w = box[3];
        // The target's pass keeps what is set here to itself (BeginRenderTarget): the engine's
        // fixed state with the fastest hints, every time.
        ApplyEngineGLState (GL_FASTEST);
        glClearColor (1.0f, 1.0f, 1.0f, 1.0f);
        glClear (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // Near and far are reversed so that the projected depth falls as the height rises: the
        // topmost caster wins the depth test.
        glMatrixMode (GL_PROJECTION);
        glLoadIdentity ();
        glOrtho (-w, w, -w, w, 1000.0, -1000.0);
        glRotatef (-90.0f, 1.0f, 0.0f, 0.0f);
        glTranslatef (x, -y, z);
        glMatrixMode (GL_MODELVIEW);
    }
    glDisable (GL_BLEND);
    glEnable (GL_CULL_FACE);
}

void DrawShadowCasters (QuarnRenderState* state, int time, int mode)
{
    if (mode != kShadowModeDepth)
        return;
    QuarnScene* scene = state->slots.currentScene;
    const QuarnSceneDescription& d = scene->description;
    const float t = static_cast<float> (time) * kMillisecondsToSeconds;
    ResetTextureUnits (state);
    // Environment parameters belong to the context, not to a program: set once for every caster.
    float box[4];
    EvaluateShadowBox (d, t, box);
    SetShadowVertexParameters (d, box);
    state->castersDrawn = 0;
    for (int i = 0; i < scene->objectCount; ++i) {
        const QuarnObject& object = scene->objects[i];
        const QuarnObjectData* prepared = ObjectDataOf (&state->meshes, object);
        if (object.isNull != 0 || prepared == nullptr)
            continue;
        const QuarnObjectData& data = *prepared;
        const bool skinned = data.weightMapCount != 0 && object.boneCount > 0;
        LoadObjectPlacement (&object);
        // A rigid caster outside the box (its square, or beyond the heights the map holds) puts
        // nothing on the map; a skinned one's bones move its vertices, so it is always drawn. A
        // frame drawn before playback draws every caster.
        ViewPlanes inBox;
        if (!skinned)
            CurrentViewPlanes (&inBox);
        else
            LoadSkinningMatrices (&object, &data, true);
        for (int s = 0; s < object.surfaceCount; ++s) {
            const QuarnSurfaceData& surface = data.surfaces[s];
            // A released mesh has no buffers left to draw from.
            if (!SurfaceCastsShadow (surface) || surface.vertexBuffer == 0 || surface.indexBuffer == 0)
                continue;
            if (!skinned && state->drawingUnseen == 0 && SphereOutsideView (inBox, surface.bounds))
                continue;
            ++state->castersDrawn;
            glEnable (GL_FRAGMENT_PROGRAM_ARB);
            glExt.glBindProgramARB (GL_FRAGMENT_PROGRAM_ARB, surface.depthFragmentProgram);
            glEnable (GL_VERTEX_PROGRAM_ARB);
            glExt.glBindProgramARB (GL_VERTEX_PROGRAM_ARB, skinned ? surface.depthVertexProgram : state->programs.rigidDepthProgram);
            glExt.glBindBufferARB (GL_ARRAY_BUFFER_ARB, surface.vertexBuffer);
            glEnableClientState (GL_VERTEX_ARRAY);
            glVertexPointer (3, GL_FLOAT, surface.vertexStride, nullptr);
            // The skin pair follows the normal in every skinned vertex. An object with weight maps
            // but no bones has no bone matrices: it is drawn rigid, as in the main pass.
            if (skinned) {
                const VertexLayout layout = SurfaceVertexLayout (true, surface.normalMapLayer != 0,
                                                                 surface.radianceTransfer != 0, surface.layerCount);
                glExt.glEnableVertexAttribArrayARB (kAttributeBones);
                glExt.glVertexAttribPointerARB (kAttributeBones, 4, GL_FLOAT, GL_FALSE, surface.vertexStride,
                                                reinterpret_cast<const void*> (static_cast<uintptr_t> (layout.skin)));
            }
            glExt.glBindBufferARB (GL_ELEMENT_ARRAY_BUFFER_ARB, surface.indexBuffer);
            glDrawElements (GL_TRIANGLES, 3 * surface.triangleCount, GL_UNSIGNED_SHORT, nullptr);
            glDisableClientState (GL_VERTEX_ARRAY);
            if (skinned)
                glExt.glDisableVertexAttribArrayARB (kAttributeBones);
            glExt.glBindBufferARB (GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
            glExt.glBindBufferARB (GL_ARRAY_BUFFER_ARB, 0);
            glDisable (GL_VERTEX_PROGRAM_ARB);
            glDisable (GL_FRAGMENT_PROGRAM_ARB);
        }
    }
    glFrontFace (GL_CW);
}

uint64_t ShadowMapInputs (const QuarnRenderState* state, int time)
{
    const QuarnScene* scene = state->slots.currentScene;
    const QuarnSceneDescription& d = scene->description;
    float box[4];
    EvaluateShadowBox (d, static_cast<float> (time) * kMillisecondsToSeconds, box);
    uint64_t hash = 14695981039346656037ull;
    Mix (hash, scene);
    Mix (hash, state->settings.shadowMapSize);
    Mix (hash, box);
    Mix (hash, d.shadowDepthScale);
    Mix (hash, state->programs.rigidDepthProgram);
    for (int i = 0; i < scene->objectCount; ++i) {
        const QuarnObject& object = scene->objects[i];
        const QuarnObjectData* data = ObjectDataOf (&state->meshes, object);
        if (object.isNull != 0 || data == nullptr)
            continue;
        Mix (hash, i);
        Mix (hash, object.transform);
        MixChain (hash, object.parent, object.parentKind);
        const bool skinned = data->weightMapCount != 0 && object.boneCount > 0;
        for (int b = 0; skinned && b < object.boneCount; ++b) {
            const QuarnBone& bone = object.bones[b];
            Mix (hash, bone.transform);
            Mix (hash, bone.restInverse);
            MixChain (hash, bone.parent, bone.parentKind);
        }
        for (int s = 0; s < object.surfaceCount; ++s) {
            const QuarnSurfaceData& surface = data->surfaces[s];
            Mix (hash, surface.vertexBuffer);
            Mix (hash, surface.indexBuffer);
            Mix (hash, surface.triangleCount);
            Mix (hash, surface.depthVertexProgram);
            Mix (hash, surface.depthFragmentProgram);
            Mix (hash, SurfaceCastsShadow (surface));
        }
    }
    return hash != 0 ? hash : 1;
}
