// The scene passes: the scene set-up with camera and lights, and the object pass with the
// generated programs.
#include "render/render_scene.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstring>

#include "assets/envelope.h"
#include "assets/lwo_object.h"
#include "assets/scene.h"
#include "base/gl_extensions.h"
#include "render/gl_state.h"
#include "render/matrix.h"
#include "render/object_prepare.h"
#include "render/radiance_transfer.h"
#include "render/render_state.h"
#include "render/render_target.h"
#include "render/shadow.h"
#include "render/transforms.h"
#include "shaders/object_data.h"
#include "shaders/program_slots.h"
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
// One for the process: every frame draws with the one context and picture, so the last frustum is
// the next one's unless the window, the camera or its zoom changed (projectionDirty says the first).
ProjectionCache projectionCache;

// Radiance-transfer surfaces read the light projection in their object's frame.
bool HasTransferSurface (const QuarnObject& object, const QuarnObjectData& data)
{
    for (int s = 0; s < object.surfaceCount; ++s)
        if (data.surfaces[s].radianceTransfer != 0)
            return true;
    return false;
}

void SetVertexEnv (VertexEnvSlot slot, float x, float y, float z, float w)
{
    glExt.glProgramEnvParameter4fARB (GL_VERTEX_PROGRAM_ARB, slot, x, y, z, w);
}

void SetFragmentEnv (FragmentEnvSlot slot, const float v[4])
{
    glExt.glProgramEnvParameter4fARB (GL_FRAGMENT_PROGRAM_ARB, slot, v[0], v[1], v[2], v[3]);
}

void SetFragmentEnv (FragmentEnvSlot slot, float x, float y, float z, float w)
{
    glExt.glProgramEnvParameter4fARB (GL_FRAGMENT_PROGRAM_ARB, slot, x, y, z, w);
}

void SetNamed (uint32_t program, const char* name, float x, float y, float z, float w)
{
    glExt.glProgramNamedParameter4fNV (program, static_cast<GLsizei> (std::strlen (name)),
                                  reinterpret_cast<const GLubyte*> (name), x, y, z, w);
}

void SetNamed (uint32_t program, const char* name, const float v[4])
{
    SetNamed (program, name, v[0], v[1], v[2], v[3]);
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

// The fragment programs' shadow values: where the scaled coordinate lands on the map, its scale,
// and the shade (soft-shadow gain and the least light left in shadow).
struct ShadowFragmentValues {
    float offset[4];
    float scale[4];
    float shade[4];
};

ShadowFragmentValues ShadowFragmentParameters (const QuarnSceneDescription& d, const float box[4], int mapSize)
{
    const float k = 1.0f / (2.0f * box[3] * d.causticsScale);
    return {{box[0] / (2.0f * box[3]) + 0.5f, box[2] / (2.0f * box[3]) + 0.5f, ShadowLookupReach (d, box, mapSize), 0.0f},
            {k, k, 0.0f, 1.0f},
            {d.shadowGradient, d.shadowFloor, 0.0f, 1.0f}};
}

// ARB programs share the environment slots; NV programs hold named parameters each, so every
// surface program of every drawn object gets its own copy.
void SetShadowFragmentParameters (const QuarnScene* scene, const ShadowFragmentValues& v, bool nv)
{
    if (!nv) {
        SetFragmentEnv (kFragmentEnvShadowOffset, v.offset);
        SetFragmentEnv (kFragmentEnvShadowScale, v.scale);
        SetFragmentEnv (kFragmentEnvShadowShade, v.shade);
        return;
    }
    for (int i = 0; i < scene->objectCount; ++i) {
        const QuarnObject& object = scene->objects[i];
        if (object.isNull != 0)
            continue;
        for (int s = 0; s < object.surfaceCount; ++s) {
            const uint32_t program = object.surfaces[s].fragmentProgram;
            glEnable (GL_FRAGMENT_PROGRAM_NV);
            glExt.glBindProgramNV (GL_FRAGMENT_PROGRAM_NV, program);
            SetNamed (program, kNamedShadowOffset, v.offset);
            SetNamed (program, kNamedShadowScale, v.scale);
            SetNamed (program, kNamedShadowShade, v.shade);
        }
    }
    glDisable (GL_FRAGMENT_PROGRAM_NV);
}

// What the object pass decided once for the frame, and the GL state it has applied so far.
struct ObjectPass {
    int time;                             // milliseconds of scene time
    bool nv;                              // fragment programs in the NV dialect
    bool shadows;                         // the shadow map is bound and sampled
    bool fog;
    QuarnGLState current;
};

// Which surfaces of the object can reach the picture: all of a skinned one, whose bones move its
// vertices; a rigid one's whose bounds lie in view of the placement on the model-view matrix.
// inView holds kMaxObjectSurfaces flags; surfaces past them (which the reader never gives) count
// as in view. With everything, all count as in view.
int SurfacesInView (const QuarnObject& object, const QuarnObjectData& data, bool skinned, bool everything,
                    bool inView[])
{
    ViewPlanes planes;
    if (!skinned && !everything)
        CurrentViewPlanes (&planes);
    int count = object.surfaceCount > kMaxObjectSurfaces ? object.surfaceCount - kMaxObjectSurfaces : 0;
    for (int s = 0; s < object.surfaceCount && s < kMaxObjectSurfaces; ++s) {
        inView[s] = skinned || everything || !SphereOutsideView (planes, data.surfaces[s].bounds);
        count += inView[s] ? 1 : 0;
    }
    return count;
}

// The object's placement in the model-view matrix, its bone rows for skinned objects, and the
// light projection in its own frame when one of its surfaces reads it; inView says which surfaces
// are worth drawing (all of them in a frame drawn before playback, which builds the driver's code
// for surfaces that come into view later). False, with nothing more set, when none is.
bool PlaceObject (QuarnRenderState* state, const QuarnObject& object, const QuarnObjectData& data, bool skinned,
                  bool inView[])
{
    LoadObjectPlacement (&object);
    if (SurfacesInView (object, data, skinned, state->drawingUnseen != 0, inView) == 0)
        return false;
    if (skinned)
        LoadSkinningMatrices (&object, &data, false);
    if (HasTransferSurface (object, data)) {
        float placement[16];
        ObjectSceneMatrix (&object, placement);
        ProjectLightsToObjectSH (state, placement);
    }
    return true;
}

// The surface's state for the texture animation's current frame, against what the pass applied
// last: blending and depth writes, the material, each layer's texture of the frame on its unit
// with its sampling, the shadow map on the unit after the layers, every other unit off.
void ApplySurfaceState (QuarnRenderState* state, ObjectPass& pass, QuarnSurfaceData& surface)
{
    const QuarnSurfaceState& wanted = surface.glState;
    const uint32_t period = state->slots.currentScene->description.textureAnimPeriod;
    surface.currentFrame = TextureAnimationFrame (static_cast<uint32_t> (pass.time), period, surface.frameCount);
    ApplyStateBits (&pass.current, wanted.bits);
    ApplyMaterial (&pass.current, wanted);
    uint32_t units = 0;
    for (int k = 0; k < surface.layerCount; ++k) {
        const QuarnSimpleImage& image = state->textures.images[surface.layerImage[k]];
        // A layer with fewer frames than the surface cycles through its own.
        const int frames = ImageFrames (image);
        const uint32_t texture =
            image.textures != nullptr ? image.textures[frames > 1 ? surface.currentFrame % frames : 0] : 0;
        BindUnitTexture (&pass.current, k, texture, &wanted.sampling[k]);
        units |= 1u << k;
    }
    if (pass.shadows) {
        const int unit = ShadowMapUnit (surface.layerCount);
        BindUnitTexture (&pass.current, unit, state->renderTargets.target[kShadowMapTarget].texture, nullptr);
        units |= 1u << unit;
    }
    DisableUnitsBut (&pass.current, units);
}

// The NV programs' per-surface values: glow, shininess, the lights' diffuse and specular
// products, and the fog colour.
void SetNvSurfaceParameters (const QuarnScene* scene, const QuarnSurfaceData& surface, uint32_t program, bool fog)
{
    SetNamed (program, kNamedGlow, surface.glow, 0.0f, 0.0f, 1.0f);
    SetNamed (program, kNamedShininess, static_cast<float> (surface.glossiness), 0.0f, 0.0f, 0.0f);
    const float* sc = surface.color;
    for (int l = 0; l < scene->lightCount; ++l) {
        const float* lc = scene->lights[l].litColor;
        const char diffuseName[2] = {static_cast<char> (kNamedFirstDiffuse + l), 0};
        const char specularName[2] = {static_cast<char> (kNamedFirstSpecular + l), 0};
        SetNamed (program, diffuseName, sc[0] * lc[0] * surface.diffuse, sc[1] * lc[1] * surface.diffuse,
                  sc[2] * lc[2] * surface.diffuse, sc[3] * lc[3] * surface.diffuse);
        SetNamed (program, specularName, sc[0] * lc[0] * surface.specular, sc[1] * lc[1] * surface.specular,
                  sc[2] * lc[2] * surface.specular, sc[3] * lc[3] * surface.specular);
    }
    if (fog) {
        const float* f = scene->description.fogColor;
        SetNamed (program, kNamedFogColour, f[0], f[1], f[2], 1.0f);
    }
}

void BindSurfacePrograms (const QuarnScene* scene, const QuarnSurfaceEntry& entry, const QuarnSurfaceData& surface,
                          const ObjectPass& pass)
{
    if (pass.nv) {
        glEnable (GL_FRAGMENT_PROGRAM_NV);
        glExt.glBindProgramNV (GL_FRAGMENT_PROGRAM_NV, entry.fragmentProgram);
        SetNvSurfaceParameters (scene, surface, entry.fragmentProgram, pass.fog);
    } else {
        glEnable (GL_FRAGMENT_PROGRAM_ARB);
        glExt.glBindProgramARB (GL_FRAGMENT_PROGRAM_ARB, entry.fragmentProgram);
        const float glow[4] = {surface.glow, 0.0f, 0.0f, 1.0f};
        glExt.glProgramLocalParameter4fvARB (GL_FRAGMENT_PROGRAM_ARB, kFragmentLocalGlow, glow);
    }
    glEnable (GL_VERTEX_PROGRAM_ARB);
    glExt.glBindProgramARB (GL_VERTEX_PROGRAM_ARB, entry.vertexProgram);
}

// Unbound too: parameters set by the next pass must not land in this surface's programs.
void UnbindSurfacePrograms (const ObjectPass& pass)
{
    glDisable (GL_VERTEX_PROGRAM_ARB);
    glDisable (pass.nv ? GL_FRAGMENT_PROGRAM_NV : GL_FRAGMENT_PROGRAM_ARB);
    glExt.glBindProgramARB (GL_VERTEX_PROGRAM_ARB, 0);
    if (pass.nv)
        glExt.glBindProgramNV (GL_FRAGMENT_PROGRAM_NV, 0);
    else
        glExt.glBindProgramARB (GL_FRAGMENT_PROGRAM_ARB, 0);
}

const void* BufferOffset (int offset)
{
    return reinterpret_cast<const void*> (static_cast<uintptr_t> (offset));
}

// The surface's interleaved vertex and its index buffer: position and normal, the bone pair of a
// skinned object, the tangent frame, the transfer coefficients and a UV per UV-mapped layer.
void BindSurfaceArrays (const QuarnSurfaceData& surface, const VertexLayout& layout, bool skinned)
{
    const GLsizei stride = surface.vertexStride;
    glExt.glBindBufferARB (GL_ARRAY_BUFFER_ARB, surface.vertexBuffer);
    glEnableClientState (GL_VERTEX_ARRAY);
    glVertexPointer (3, GL_FLOAT, stride, BufferOffset (0));
    glEnableClientState (GL_NORMAL_ARRAY);
    glNormalPointer (GL_FLOAT, stride, BufferOffset (12));
    if (skinned) {
        glExt.glEnableVertexAttribArrayARB (kAttributeBones);
        glExt.glVertexAttribPointerARB (kAttributeBones, 4, GL_FLOAT, GL_FALSE, stride, BufferOffset (layout.skin));
    }
    if (layout.tangent >= 0) {
        glExt.glEnableVertexAttribArrayARB (kAttributeTangent);
        glExt.glVertexAttribPointerARB (kAttributeTangent, 3, GL_FLOAT, GL_FALSE, stride, BufferOffset (layout.tangent));
        glExt.glEnableVertexAttribArrayARB (kAttributeBinormal);
        glExt.glVertexAttribPointerARB (kAttributeBinormal, 3, GL_FLOAT, GL_FALSE, stride,
                                        BufferOffset (layout.binormal));
    }
    if (layout.transfer >= 0)
        for (int a = 0; a < kTransferAttributes; ++a) {
            glExt.glEnableVertexAttribArrayARB (kAttributeTransfer + a);
            glExt.glVertexAttribPointerARB (kAttributeTransfer + a, 4, GL_FLOAT, GL_FALSE, stride,
                                            BufferOffset (layout.transfer + 16 * a));
        }
    for (int k = 0; k < surface.layerCount; ++k) {
        if ((surface.layerFlags[k] & UV_MAPPED) == 0)
            continue;
        glExt.glClientActiveTextureARB (GL_TEXTURE0_ARB + k);
        glEnableClientState (GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer (2, GL_FLOAT, stride, BufferOffset (layout.uv + 8 * k));
    }
    glExt.glBindBufferARB (GL_ELEMENT_ARRAY_BUFFER_ARB, surface.indexBuffer);
}

void UnbindSurfaceArrays (const QuarnSurfaceData& surface, const VertexLayout& layout, bool skinned)
{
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
        glExt.glDisableVertexAttribArrayARB (kAttributeBones);
    if (layout.tangent >= 0) {
        glExt.glDisableVertexAttribArrayARB (kAttributeTangent);
        glExt.glDisableVertexAttribArrayARB (kAttributeBinormal);
    }
    if (layout.transfer >= 0)
        for (int a = 0; a < kTransferAttributes; ++a)
            glExt.glDisableVertexAttribArrayARB (kAttributeTransfer + a);
    glExt.glBindBufferARB (GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    glExt.glBindBufferARB (GL_ARRAY_BUFFER_ARB, 0);
}

// One surface: its state applied against the last one's, then programs and arrays set and undone
// in mirror order.
void DrawSurface (QuarnRenderState* state, ObjectPass& pass, const QuarnObjectData& data,
                  const QuarnSurfaceEntry& entry, QuarnSurfaceData& surface, bool skinned)
{
    // A released mesh has no buffers left to draw from.
    if (surface.vertexBuffer == 0 || surface.indexBuffer == 0)
        return;
    const QuarnScene* scene = state->slots.currentScene;
    const VertexLayout layout = SurfaceVertexLayout (data.weightMapCount != 0, surface.normalMapLayer != 0,
                                                     surface.radianceTransfer != 0, surface.layerCount);
    ApplySurfaceState (state, pass, surface);
    BindSurfacePrograms (scene, entry, surface, pass);
    BindSurfaceArrays (surface, layout, skinned);

    // A two-sided surface shows its back faces too; its program turns the normal to the side seen.
    if (surface.twoSided)
        glDisable (GL_CULL_FACE);
    glDrawElements (GL_TRIANGLES, 3 * surface.triangleCount, GL_UNSIGNED_SHORT, BufferOffset (0));
    if (surface.twoSided)
        glEnable (GL_CULL_FACE);

    UnbindSurfaceArrays (surface, layout, skinned);
    UnbindSurfacePrograms (pass);
}

// A surface's points and lines (LightWave's meaning), one pixel wide in the surface's colour,
// without programs or textures; fixed-function fog still reaches them. They keep the object's
// placement, not a skin's: a skinned object's points and lines are not drawn.
void DrawSurfaceLines (ObjectPass& pass, const QuarnSurfaceData& surface, bool skinned)
{
    if (surface.lineBuffer == 0 || surface.vertexBuffer == 0 || skinned)
        return;
    ApplyStateBits (&pass.current, 0);
    DisableUnitsBut (&pass.current, 0);
    glPushAttrib (GL_CURRENT_BIT);
    glColor3f (surface.color[0], surface.color[1], surface.color[2]);
    glExt.glBindBufferARB (GL_ARRAY_BUFFER_ARB, surface.lineBuffer);
    glEnableClientState (GL_VERTEX_ARRAY);
    glVertexPointer (3, GL_FLOAT, 3 * sizeof (float), BufferOffset (0));
    if (surface.pointCount > 0)
        glDrawArrays (GL_POINTS, 0, surface.pointCount);
    if (surface.lineCount > 0)
        glDrawArrays (GL_LINES, surface.pointCount, 2 * surface.lineCount);
    glDisableClientState (GL_VERTEX_ARRAY);
    glExt.glBindBufferARB (GL_ARRAY_BUFFER_ARB, 0);
    glPopAttrib ();
}

}  // namespace

SceneFrustum ComputeSceneFrustum (float zoom, int renderWidth, int renderHeight, uint8_t meaning, double reach)
{
    SceneFrustum f;
    f.zNear = kNearPlane;
    f.zFar = kFarPlane;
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
    if (meaning != kSurfacesLightWave)
        return f;
    // A little past the farthest surface, so that its far side is not cut by rounding.
    f.zFar = std::fmax (kFarPlane, reach * 1.01);
    f.zNear = f.zFar * (kNearPlane / kFarPlane);
    f.top = f.zNear / zoom;
    f.bottom = -f.top;
    f.left = f.top * aspect;
    f.right = -f.left;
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
    for (int unit = 0; unit < state->limits.maxTextureUnits; ++unit) {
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
    QuarnScene* scene = state->slots.currentScene;
    QuarnCamera* camera = state->slots.currentCamera;
    const QuarnSceneDescription& d = scene->description;
    const float t = static_cast<float> (time) * kMillisecondsToSeconds;

    glClearColor (scene->backdropColor[0], scene->backdropColor[1], scene->backdropColor[2], 0.0f);
    // The stencil goes with the depth: nothing reads it, and clearing the whole depth-stencil word
    // lets the driver fill the buffer instead of keeping the stencil bits of every pixel.
    glClear (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    if (static_cast<uint8_t> (d.fogType) != 0) {
        glFogfv (GL_FOG_COLOR, d.fogColor);
        glEnable (GL_FOG);
    }

    if (camera->zoomEnvelope.keyCount > 0)
        camera->zoom = EvaluateEnvelope (&camera->zoomEnvelope, t);
    if (state->projectionDirty != 0 || !projectionCache.valid || projectionCache.camera != camera ||
        projectionCache.zoom != camera->zoom) {
        projectionCache.frustum = ComputeSceneFrustum (camera->zoom, state->geometry.renderWidth,
                                                       state->geometry.renderHeight, d.surfaces, scene->viewReach);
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
    SetVertexEnv (kVertexEnvCamera, c[0], c[1], c[2], 0.0f);
    SetVertexEnv (kVertexEnvViewer, -c[0], c[1], -c[2], 0.0f);
    SetVertexEnv (kVertexEnvCaustics, d.causticsScale, d.causticsScale, 0.0f, 1.0f);
    SetVertexEnv (kVertexEnvFog, d.fogEnvX, d.fogEnvY, d.fogEnvZ, 0.0f);
    SetFragmentEnv (kFragmentEnvCamera, c[0], c[1], c[2], 0.0f);
    SetFragmentEnv (kFragmentEnvViewer, -c[0], c[1], -c[2], 0.0f);
    if (d.surfaces == kSurfacesLightWave)
        SetFragmentEnv (kFragmentEnvAmbient, scene->ambient[0], scene->ambient[1], scene->ambient[2], 0.0f);
    projectionCache.camera = camera;

    glMatrixMode (GL_MODELVIEW);
    glLoadIdentity ();
    glRotatef (180.0f, 0.0f, 1.0f, 0.0f);
    PlaceLights (scene, t);
    ProjectLightsToSH (state);
}

void DrawObjects (QuarnRenderState* state, int time, int noShadow)
{
    QuarnScene* scene = state->slots.currentScene;
    const QuarnSceneDescription& d = scene->description;
    const float t = static_cast<float> (time) * kMillisecondsToSeconds;
    ObjectPass pass;
    pass.time = time;
    pass.nv = UseNVFragmentPrograms (state->capabilities);
    pass.shadows = d.shadows != 0 && noShadow == 0;
    pass.fog = static_cast<uint8_t> (d.fogType) != 0;

    if (pass.shadows) {
        float box[4];
        EvaluateShadowBox (d, t, box);
        SetShadowVertexParameters (d, box);
        SetShadowFragmentParameters (scene, ShadowFragmentParameters (d, box, state->settings.shadowMapSize), pass.nv);
    }
    ResetTextureUnits (state);
    BeginSurfaceStates (&pass.current, state->limits.maxTextureUnits, state->settings.anisotropy);

    state->surfacesDrawn = 0;
    for (int i = 0; i < scene->objectCount; ++i) {
        const QuarnObject& object = scene->objects[i];
        QuarnObjectData* data = ObjectDataOf (&state->meshes, object);
        if (object.isNull != 0 || data == nullptr)
            continue;
        const bool skinned = data->weightMapCount != 0 && object.boneCount > 0;
        bool inView[kMaxObjectSurfaces];
        if (!PlaceObject (state, object, *data, skinned, inView))
            continue;
        for (int s = 0; s < object.surfaceCount; ++s)
            if (s >= kMaxObjectSurfaces || inView[s]) {
                DrawSurface (state, pass, *data, object.surfaces[s], data->surfaces[s], skinned);
                DrawSurfaceLines (pass, data->surfaces[s], skinned);
                ++state->surfacesDrawn;
            }
    }
    EndSurfaceStates (&pass.current);
    ResetTextureUnits (state);
    glDepthMask (GL_TRUE);
}

void CurrentViewPlanes (ViewPlanes* planes)
{
    float p[16], m[16];
    glGetFloatv (GL_PROJECTION_MATRIX, p);
    glGetFloatv (GL_MODELVIEW_MATRIX, m);
    // Row r of projection x model-view (both column-major).
    double rows[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += double (p[4 * k + r]) * double (m[4 * c + k]);
            rows[r][c] = sum;
        }
    // -w <= x, y, z <= w: w + x >= 0 and w - x >= 0 for each axis.
    for (int i = 0; i < 6; ++i) {
        const double sign = i % 2 == 0 ? 1.0 : -1.0;
        double plane[4];
        for (int c = 0; c < 4; ++c)
            plane[c] = rows[3][c] + sign * rows[i / 2][c];
        const double length = std::sqrt (plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
        for (int c = 0; c < 4; ++c)
            planes->plane[i][c] = length > 1e-12 ? float (plane[c] / length) : (c == 3 ? 1.0f : 0.0f);
    }
}

bool SphereOutsideView (const ViewPlanes& planes, const float sphere[4])
{
    const double largest = std::fmax (std::fmax (std::fabs (sphere[0]), std::fabs (sphere[1])), std::fabs (sphere[2]));
    const double margin = 1e-4 * (1.0 + largest + sphere[3]);
    for (const auto& plane : planes.plane) {
        const double distance = double (plane[0]) * sphere[0] + double (plane[1]) * sphere[1] +
                                double (plane[2]) * sphere[2] + double (plane[3]);
        if (distance < -(double (sphere[3]) + margin))
            return true;
    }
    return false;
}
