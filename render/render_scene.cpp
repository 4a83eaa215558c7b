// The scene passes: the scene set-up with camera and lights, and the object pass with the
// generated programs.
#include "render/render_scene.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstring>

#include "assets/envelope.h"
#include "assets/scene.h"
#include "base/gl_extensions.h"
#include "render/matrix.h"
#include "render/object_prepare.h"
#include "render/radiance_transfer.h"
#include "render/render_state.h"
#include "render/render_target.h"
#include "render/shadow.h"
#include "render/transforms.h"
#include "shaders/object_data.h"
#include "shaders/vertex_program.h"

namespace {

constexpr double kHalfPi = 1.5707963267948966;

// The frustum of the last recomputation and what it was computed for; the camera's zoom is part
// of the key so that an animated zoom is followed.
struct ProjectionCache {
    SceneFrustum frustum;
    const QuarnCamera* camera;
    float zoom;
    bool valid;
};
ProjectionCache projectionCache;

// Radiance-transfer surfaces read the light projection in their object's frame.
bool HasTransferSurface (const QuarnObject& object)
{
    for (int s = 0; s < object.surfaceCount; ++s)
        if (object.surfaces[s].surfaceData->radianceTransfer != 0)
            return true;
    return false;
}

bool UsesNVFragmentPath (const QuarnRenderState* state)
{
    return state->capabilities != nullptr && UseNVFragmentPrograms (state->capabilities);
}

void SetVertexEnv (int index, float x, float y, float z, float w)
{
    glExt.glProgramEnvParameter4fARB (GL_VERTEX_PROGRAM_ARB, index, x, y, z, w);
}

void SetFragmentEnv (int index, float x, float y, float z, float w)
{
    glExt.glProgramEnvParameter4fARB (GL_FRAGMENT_PROGRAM_ARB, index, x, y, z, w);
}

void SetNamed (uint32_t program, const char* name, float x, float y, float z, float w)
{
    glExt.glProgramNamedParameter4fNV (program, static_cast<GLsizei> (std::strlen (name)),
                                  reinterpret_cast<const GLubyte*> (name), x, y, z, w);
}

// The light's forward direction: +Z turned by the heading and then by the pitch (degrees).
void LightDirection (const QuarnLight& light, float t, float d[3])
{
    const float heading = kRadiansToDegrees * EvaluateEnvelope (&light.motion[3], t);
    const float pitch = kRadiansToDegrees * EvaluateEnvelope (&light.motion[4], t);
    float xAxis[3];
    ItemRotationAxes (heading, pitch, xAxis, d);
}

void PlaceLights (QuarnScene* scene, float t)
{
    for (int i = 0; i < scene->lightCount; ++i) {
        QuarnLight& light = scene->lights[i];
        const GLenum id = GL_LIGHT0 + i;
        if (light.type == kLightPoint || light.type == kLightSpot) {
            for (int c = 0; c < 3; ++c)
                light.position[c] = EvaluateEnvelope (&light.motion[c], t);
            light.position[3] = 1.0f;
            glLightfv (id, GL_POSITION, light.position);
        }
        if (light.type == kLightDistant || light.type == kLightSpot) {
            float d[3];
            LightDirection (light, t, d);
            if (light.type == kLightDistant) {
                light.position[0] = -d[0];
                light.position[1] = -d[1];
                light.position[2] = -d[2];
                light.position[3] = 0.0f;
                glLightfv (id, GL_POSITION, light.position);
            } else {
                light.spotDirection[0] = d[0];
                light.spotDirection[1] = d[1];
                light.spotDirection[2] = d[2];
                light.spotDirection[3] = 1.0f;
                glLightfv (id, GL_SPOT_DIRECTION, light.spotDirection);
            }
        }
        if (light.intensityEnvelope.keyCount > 0)
            light.intensity = EvaluateEnvelope (&light.intensityEnvelope, t);
        for (int c = 0; c < 3; ++c)
            light.litColor[c] = light.color[c] * light.intensity;
        light.litColor[3] = 1.0f;
        glLightfv (id, GL_DIFFUSE, light.litColor);
        glLightfv (id, GL_SPECULAR, light.litColor);
    }
}

// The shadow box of the description at t seconds: centre (X, Y, Z) and half-size W.
void EvaluateShadowBox (const QuarnSceneDescription& d, float t, float box[4])
{
    box[0] = EvaluateEnvelope (&d.shadowX, t);
    box[1] = EvaluateEnvelope (&d.shadowY, t);
    box[2] = EvaluateEnvelope (&d.shadowZ, t);
    box[3] = EvaluateEnvelope (&d.shadowW, t);
}

}  // namespace

SceneFrustum ComputeSceneFrustum (float zoom, int renderWidth, int renderHeight)
{
    SceneFrustum f;
    f.zNear = 0.1;
    f.zFar = 1000.0;
    const double aspect = static_cast<double> (renderWidth) / static_cast<double> (renderHeight);
    const double a = std::atan (1.0 / zoom);
    f.top = 0.1 * std::tan (a);
    f.bottom = -f.top;
    // The stretched angle reaches 90 degrees (at 4:3, below a zoom of 0.414) where its tangent
    // turns round and would flip the frustum: wider lenses get the exact half-width instead.
    const double stretched = a * aspect;
    const double w = stretched < kHalfPi ? 0.1 * std::tan (stretched) : f.top * aspect;
    f.left = w;
    f.right = -w;
    return f;
}

int TextureAnimationFrame (uint32_t time, uint32_t period, int frameCount)
{
    if (period == 0 || frameCount <= 1)
        return 0;
    const uint64_t frame = static_cast<uint64_t> (time % period) * static_cast<uint32_t> (frameCount) / period;
    return static_cast<int> (frame);
}

void ResetTextureUnits (QuarnRenderState* state)
{
    for (int unit = 0; unit < state->settings.maxTextureUnits; ++unit) {
        glExt.glActiveTextureARB (GL_TEXTURE0_ARB + unit);
        glMatrixMode (GL_TEXTURE);
        glLoadIdentity ();
        glMatrixMode (GL_MODELVIEW);
        glDisable (GL_TEXTURE_3D);
        glDisable (GL_TEXTURE_CUBE_MAP_ARB);
        glDisable (GL_TEXTURE_1D);
        glDisable (GL_TEXTURE_2D);
        glDisable (GL_TEXTURE_GEN_S);
        glDisable (GL_TEXTURE_GEN_T);
        glDisable (GL_TEXTURE_GEN_R);
        glTexEnvi (GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    }
    // Unit 0 again: a pass that ends here (a scene without clips or glow) leaves no other unit
    // active for the next one.
    glExt.glActiveTextureARB (GL_TEXTURE0_ARB);
}

void SetupScenePass (QuarnRenderState* state, int time)
{
    QuarnScene* scene = state->currentScene;
    QuarnCamera* camera = state->currentCamera;
    const QuarnSceneDescription& d = scene->description;
    const float t = static_cast<float> (time) * kMillisecondsToSeconds;

    glClearColor (scene->backdropColor[0], scene->backdropColor[1], scene->backdropColor[2], 0.0f);
    glClear (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (static_cast<uint8_t> (d.fogType) != 0) {
        glFogfv (GL_FOG_COLOR, d.fogColor);
        glEnable (GL_FOG);
    }

    if (camera->zoomEnvelope.keyCount > 0)
        camera->zoom = EvaluateEnvelope (&camera->zoomEnvelope, t);
    if (state->projectionDirty != 0 || !projectionCache.valid || projectionCache.camera != camera ||
        projectionCache.zoom != camera->zoom) {
        projectionCache.frustum = ComputeSceneFrustum (camera->zoom, state->settings.renderWidth,
                                                       state->settings.renderHeight);
        projectionCache.zoom = camera->zoom;
        projectionCache.valid = true;
        state->projectionDirty = 0;
    }
    const SceneFrustum& f = projectionCache.frustum;
    glMatrixMode (GL_PROJECTION);
    glLoadIdentity ();
    glFrustum (f.left, f.right, f.bottom, f.top, f.zNear, f.zFar);
    ApplyCameraView (camera, time);

    const float* c = camera->position;
    SetVertexEnv (0, c[0], c[1], c[2], 0.0f);
    SetVertexEnv (1, -c[0], c[1], -c[2], 0.0f);
    SetVertexEnv (3, d.causticsScale, d.causticsScale, 0.0f, 1.0f);
    SetVertexEnv (6, d.fogEnvX, d.fogEnvY, d.fogEnvZ, 0.0f);
    SetFragmentEnv (0, c[0], c[1], c[2], 0.0f);
    SetFragmentEnv (1, -c[0], c[1], -c[2], 0.0f);
    projectionCache.camera = camera;

    glMatrixMode (GL_MODELVIEW);
    glLoadIdentity ();
    glRotatef (180.0f, 0.0f, 1.0f, 0.0f);
    PlaceLights (scene, t);
    ProjectLightsToSH (state);
}

void DrawObjects (QuarnRenderState* state, int time, int noShadow)
{
    QuarnScene* scene = state->currentScene;
    const QuarnSceneDescription& d = scene->description;
    const float t = static_cast<float> (time) * kMillisecondsToSeconds;
    const bool nv = UsesNVFragmentPath (state);
    const bool shadows = d.shadows != 0 && noShadow == 0;
    const bool fog = static_cast<uint8_t> (d.fogType) != 0;

    float shadow4[4] = {}, shadow5[4] = {}, env6[4] = {};
    if (shadows) {
        float box[4];
        EvaluateShadowBox (d, t, box);
        const float depthScale = d.shadowDepthScale;
        SetVertexEnv (4, depthScale, depthScale, depthScale, depthScale);
        SetVertexEnv (5, box[0], box[1], box[2], box[3]);
        const float k = 1.0f / (2.0f * box[3] * d.causticsScale);
        const float s4[4] = {box[0] / (2.0f * box[3]) + 0.5f, box[2] / (2.0f * box[3]) + 0.5f, 0.0f, 0.0f};
        const float s5[4] = {k, k, 0.0f, 1.0f};
        const float e6[4] = {d.shadowGradient, d.shadowFloor, 0.0f, 1.0f};
        std::memcpy (shadow4, s4, sizeof shadow4);
        std::memcpy (shadow5, s5, sizeof shadow5);
        std::memcpy (env6, e6, sizeof env6);
        if (nv) {
            for (int i = 0; i < scene->objectCount; ++i) {
                const QuarnObject& object = scene->objects[i];
                if (object.isNull != 0)
                    continue;
                for (int s = 0; s < object.surfaceCount; ++s) {
                    const uint32_t program = object.surfaces[s].fragmentProgram;
                    glEnable (GL_FRAGMENT_PROGRAM_NV);
                    glExt.glBindProgramNV (GL_FRAGMENT_PROGRAM_NV, program);
                    SetNamed (program, "shadow4", shadow4[0], shadow4[1], shadow4[2], shadow4[3]);
                    SetNamed (program, "shadow5", shadow5[0], shadow5[1], shadow5[2], shadow5[3]);
                    SetNamed (program, "env6", env6[0], env6[1], env6[2], env6[3]);
                }
            }
            glDisable (GL_FRAGMENT_PROGRAM_NV);
        } else {
            SetFragmentEnv (4, shadow4[0], shadow4[1], shadow4[2], shadow4[3]);
            SetFragmentEnv (5, shadow5[0], shadow5[1], shadow5[2], shadow5[3]);
            SetFragmentEnv (6, env6[0], env6[1], env6[2], env6[3]);
        }
    }
    ResetTextureUnits (state);

    for (int i = 0; i < scene->objectCount; ++i) {
        const QuarnObject& object = scene->objects[i];
        if (object.isNull != 0 || object.objectData == nullptr)
            continue;
        const QuarnObjectData& data = *object.objectData;
        const bool skinned = data.weightMapCount != 0 && object.boneCount > 0;
        LoadObjectPlacement (&object);
        if (skinned)
            LoadSkinningMatrices (&object, false);
        if (HasTransferSurface (object)) {
            float placement[16];
            ObjectSceneMatrix (&object, placement);
            ProjectLightsToObjectSH (state, placement);
        }

        for (int s = 0; s < object.surfaceCount; ++s) {
            const QuarnSurfaceEntry& entry = object.surfaces[s];
            QuarnSurfaceData& surface = *entry.surfaceData;
            // A released mesh has no buffers left to draw from.
            if (surface.vertexBuffer == 0 || surface.indexBuffer == 0)
                continue;
            if (shadows) {
                glExt.glActiveTextureARB (GL_TEXTURE0_ARB + surface.layerCount);
                glEnable (GL_TEXTURE_2D);
                glBindTexture (GL_TEXTURE_2D, state->shadowMapTexture);
                BindRenderTargetTexture (state, kShadowMapTarget);
            }
            surface.currentFrame = TextureAnimationFrame (static_cast<uint32_t> (time), d.textureAnimPeriod,
                                                          surface.frameCount);
            glCallList (surface.displayLists[surface.currentFrame]);

            if (nv) {
                glEnable (GL_FRAGMENT_PROGRAM_NV);
                glExt.glBindProgramNV (GL_FRAGMENT_PROGRAM_NV, entry.fragmentProgram);
                SetNamed (entry.fragmentProgram, "glow", surface.glow, 0.0f, 0.0f, 1.0f);
                SetNamed (entry.fragmentProgram, "shininess", static_cast<float> (surface.glossiness), 0.0f, 0.0f, 0.0f);
                for (int l = 0; l < scene->lightCount; ++l) {
                    const float* lc = scene->lights[l].litColor;
                    const float* sc = surface.color;
                    const char diffuseName[2] = {static_cast<char> ('a' + l), 0};
                    const char specularName[2] = {static_cast<char> ('A' + l), 0};
                    SetNamed (entry.fragmentProgram, diffuseName, sc[0] * lc[0] * surface.diffuse,
                              sc[1] * lc[1] * surface.diffuse, sc[2] * lc[2] * surface.diffuse,
                              sc[3] * lc[3] * surface.diffuse);
                    SetNamed (entry.fragmentProgram, specularName, sc[0] * lc[0] * surface.specular,
                              sc[1] * lc[1] * surface.specular, sc[2] * lc[2] * surface.specular,
                              sc[3] * lc[3] * surface.specular);
                }
                if (fog)
                    SetNamed (entry.fragmentProgram, "fog_color", d.fogColor[0], d.fogColor[1], d.fogColor[2], 1.0f);
            } else {
                glEnable (GL_FRAGMENT_PROGRAM_ARB);
                glExt.glBindProgramARB (GL_FRAGMENT_PROGRAM_ARB, entry.fragmentProgram);
                const float glowParameter[4] = {surface.glow, 0.0f, 0.0f, 1.0f};
                glExt.glProgramLocalParameter4fvARB (GL_FRAGMENT_PROGRAM_ARB, 0, glowParameter);
            }
            glEnable (GL_VERTEX_PROGRAM_ARB);
            glExt.glBindProgramARB (GL_VERTEX_PROGRAM_ARB, entry.vertexProgram);

            const VertexLayout layout = SurfaceVertexLayout (data.weightMapCount != 0, surface.normalMapLayer != 0,
                                                             surface.radianceTransfer != 0, surface.layerCount);
            const GLsizei stride = surface.vertexStride;
            auto at = [] (int offset) { return reinterpret_cast<const void*> (static_cast<uintptr_t> (offset)); };
            glExt.glBindBufferARB (GL_ARRAY_BUFFER_ARB, surface.vertexBuffer);
            glEnableClientState (GL_VERTEX_ARRAY);
            glVertexPointer (3, GL_FLOAT, stride, at (0));
            glEnableClientState (GL_NORMAL_ARRAY);
            glNormalPointer (GL_FLOAT, stride, at (12));
            if (skinned) {
                glExt.glEnableVertexAttribArrayARB (1);
                glExt.glVertexAttribPointerARB (1, 4, GL_FLOAT, GL_FALSE, stride, at (layout.skin));
            }
            if (layout.tangent >= 0) {
                glExt.glEnableVertexAttribArrayARB (14);
                glExt.glVertexAttribPointerARB (14, 3, GL_FLOAT, GL_FALSE, stride, at (layout.tangent));
                glExt.glEnableVertexAttribArrayARB (15);
                glExt.glVertexAttribPointerARB (15, 3, GL_FLOAT, GL_FALSE, stride, at (layout.binormal));
            }
            if (layout.transfer >= 0)
                for (int a = 0; a < 4; ++a) {
                    glExt.glEnableVertexAttribArrayARB (3 + a);
                    glExt.glVertexAttribPointerARB (3 + a, 4, GL_FLOAT, GL_FALSE, stride, at (layout.transfer + 16 * a));
                }
            for (int k = 0; k < surface.layerCount; ++k) {
                if ((surface.layerFlags[k] & UV_MAPPED) == 0)
                    continue;
                glExt.glClientActiveTextureARB (GL_TEXTURE0_ARB + k);
                glEnableClientState (GL_TEXTURE_COORD_ARRAY);
                glTexCoordPointer (2, GL_FLOAT, stride, at (layout.uv + 8 * k));
            }
            glExt.glBindBufferARB (GL_ELEMENT_ARRAY_BUFFER_ARB, surface.indexBuffer);
            glDrawElements (GL_TRIANGLES, 3 * surface.triangleCount, GL_UNSIGNED_SHORT, at (0));

            // Undo everything the surface changed, so that the next one starts from the same state.
            glDisableClientState (GL_VERTEX_ARRAY);
            glDisableClientState (GL_NORMAL_ARRAY);
            for (int k = 0; k < surface.layerCount; ++k) {
                if ((surface.layerFlags[k] & UV_MAPPED) == 0)
                    continue;
                glExt.glClientActiveTextureARB (GL_TEXTURE0_ARB + k);
                glDisableClientState (GL_TEXTURE_COORD_ARRAY);
            }
            glExt.glClientActiveTextureARB (GL_TEXTURE0_ARB);
            if (skinned)
                glExt.glDisableVertexAttribArrayARB (1);
            if (layout.tangent >= 0) {
                glExt.glDisableVertexAttribArrayARB (14);
                glExt.glDisableVertexAttribArrayARB (15);
            }
            if (layout.transfer >= 0)
                for (int a = 0; a < 4; ++a)
                    glExt.glDisableVertexAttribArrayARB (3 + a);
            glExt.glBindBufferARB (GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
            glExt.glBindBufferARB (GL_ARRAY_BUFFER_ARB, 0);
            glDisable (GL_VERTEX_PROGRAM_ARB);
            glDisable (nv ? GL_FRAGMENT_PROGRAM_NV : GL_FRAGMENT_PROGRAM_ARB);
            // Unbound too: parameters set by the next pass must not land in this surface's programs.
            glExt.glBindProgramARB (GL_VERTEX_PROGRAM_ARB, 0);
            if (nv)
                glExt.glBindProgramNV (GL_FRAGMENT_PROGRAM_NV, 0);
            else
                glExt.glBindProgramARB (GL_FRAGMENT_PROGRAM_ARB, 0);
            glDisable (GL_BLEND);
            glDepthMask (GL_TRUE);
            // The shadow map's picture goes back after every surface: a pixel buffer bound as a
            // texture cannot be bound again until it is released.
            if (shadows) {
                glExt.glActiveTextureARB (GL_TEXTURE0_ARB + surface.layerCount);
                ReleaseRenderTargetTexture (state, kShadowMapTarget);
            }
            ResetTextureUnits (state);
        }
    }
    glDepthMask (GL_TRUE);
}
