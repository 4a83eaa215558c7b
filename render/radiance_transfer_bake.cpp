// The radiance-transfer bake: per vertex a wide view of its own object in render target 2, then a
// chain of summing passes through targets 3 to 7 that integrates the views against the basis.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "assets/scene.h"
#include "base/gl_extensions.h"
#include "base/loading.h"
#include "base/status.h"
#include "render/object_prepare.h"
#include "render/radiance_transfer.h"
#include "render/render_state.h"
#include "render/render_target.h"
#include "render/transforms.h"
#include "shaders/object_data.h"

namespace {

constexpr float kPolarEpsilon = 0.00001f;        // radians: a normal this close to +Z or -Z has azimuth 0
constexpr double kViewNear = 0.00001;
constexpr double kViewFar = 29.0;

constexpr int kViewTarget = 2;
constexpr int kWeightTarget = 3;
constexpr int kResultTarget = 7;

const void* At (int offset)
{
    return reinterpret_cast<const void*> (static_cast<uintptr_t> (offset));
}

// Projection of vertex v's view: along the normal from the position, or from the origin for the
// direction sphere (translate = false).
void LoadViewProjection (const float* position, float theta, float phi, bool translate)
{
    const double e = kViewNear * std::tan (kBakeViewHalfAngle / kRadiansToDegrees);
    glMatrixMode (GL_PROJECTION);
    glLoadIdentity ();
    glFrustum (-e, e, -e, e, kViewNear, kViewFar);
    glRotatef (180.0f, 0.0f, 1.0f, 0.0f);
    glRotatef (-theta * kRadiansToDegrees, 0.0f, 1.0f, 0.0f);
    glRotatef (-phi * kRadiansToDegrees, 0.0f, 0.0f, 1.0f);
    if (translate)
        glTranslatef (-position[0], -position[1], -position[2]);
    glMatrixMode (GL_MODELVIEW);
}

// The views of vertices first .. first + count - 1 (positions and normals from the working copy),
// tile v at ((v mod 32) 32, (v div 32) 32) of target 2: blue 0 where the object covers the view,
// red and green the code of the direction each pixel looks along.
void RenderViews (QuarnRenderState* state, const QuarnObjectData& object, const uint8_t* vertices, int stride,
                  int first, int count)
{
    const QuarnRadianceTransfer& transfer = state->radianceTransfer;
    MakeRenderTargetCurrent (state, kViewTarget);
    glClearColor (0.0f, 0.0f, 1.0f, 1.0f);
    glClear (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glPushAttrib (GL_ALL_ATTRIB_BITS);
    glDisable (GL_DEPTH_TEST);
    glDisable (GL_LIGHTING);
    glDisable (GL_TEXTURE_2D);
    glDisable (GL_CULL_FACE);  // both sides of the object occlude
    glMatrixMode (GL_MODELVIEW);
    glLoadIdentity ();
    glEnableClientState (GL_VERTEX_ARRAY);

    for (int v = 0; v < count; ++v) {
        const float* p = reinterpret_cast<const float*> (vertices + static_cast<size_t> (first + v) * stride);
        float theta = 0.0f, phi = 0.0f;
        NormalAngles (p + 3, &theta, &phi);
        glViewport ((v % kBakeTilesPerRow) * kBakeTile, (v / kBakeTilesPerRow) * kBakeTile, kBakeTile, kBakeTile);

        LoadViewProjection (p, theta, phi, true);
        glColorMask (GL_FALSE, GL_FALSE, GL_TRUE, GL_FALSE);
        glColor3f (0.0f, 0.0f, 0.0f);
        for (int s = 0; s < object.surfaceCount; ++s) {
            const QuarnSurfaceData& occluder = object.surfaces[s];
            if (occluder.triangleCount <= 0)
                continue;
            glExt.glBindBufferARB (GL_ARRAY_BUFFER_ARB, occluder.vertexBuffer);
            glVertexPointer (3, GL_FLOAT, occluder.vertexStride, At (0));
            glExt.glBindBufferARB (GL_ELEMENT_ARRAY_BUFFER_ARB, occluder.indexBuffer);
            glDrawElements (GL_TRIANGLES, 3 * occluder.triangleCount, GL_UNSIGNED_SHORT, At (0));
        }

        LoadViewProjection (p, theta, phi, false);
        glColorMask (GL_TRUE, GL_TRUE, GL_FALSE, GL_FALSE);
        glEnableClientState (GL_COLOR_ARRAY);
        glExt.glBindBufferARB (GL_ARRAY_BUFFER_ARB, transfer.sphereVertexBuffer);
        glVertexPointer (3, GL_FLOAT, 24, At (0));
        glColorPointer (3, GL_FLOAT, 24, At (12));
        glExt.glBindBufferARB (GL_ELEMENT_ARRAY_BUFFER_ARB, transfer.sphereIndexBuffer);
        glDrawElements (GL_QUADS, (kSphereRings - 1) * (kSphereColumns - 1) * 4, GL_UNSIGNED_SHORT, At (0));
        glDisableClientState (GL_COLOR_ARRAY);
    }

    glDisableClientState (GL_VERTEX_ARRAY);
    glExt.glBindBufferARB (GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    glExt.glBindBufferARB (GL_ARRAY_BUFFER_ARB, 0);
    glPopAttrib ();
}

// The state every reduction pass starts from, in its own target: a 0..1 square over the viewport,
// clockwise front faces, the source target on unit 0 through its binding texture.
void BeginReductionPass (QuarnRenderState* state, int target, int source, uint32_t program)
{
    const QuarnRadianceTransfer& transfer = state->radianceTransfer;
    QuarnRenderTargetLayout layout {};
    RenderTargetLayout (state, target, &layout);
    MakeRenderTargetCurrent (state, target);
    glPushAttrib (GL_ALL_ATTRIB_BITS);
    glDisable (GL_DEPTH_TEST);
    glDisable (GL_LIGHTING);
    glDisable (GL_TEXTURE_2D);
    glEnable (GL_CULL_FACE);
    glFrontFace (GL_CW);
    glViewport (0, 0, layout.width, layout.height);
    // The overlay's unit square (BeginOverlay in effects/screen_pass.h, a layer above this one);
    // the matrices of the target's own context are loaded, not pushed: nothing else draws there.
    glMatrixMode (GL_PROJECTION);
    glLoadIdentity ();
    glOrtho (0.0, 1.0, 0.0, 1.0, -1.0, 1.0);
    glMatrixMode (GL_MODELVIEW);
    glLoadIdentity ();
    glColor3f (1.0f, 1.0f, 1.0f);
    glExt.glActiveTextureARB (GL_TEXTURE0_ARB);
    glEnable (GL_TEXTURE_2D);
    glBindTexture (GL_TEXTURE_2D, transfer.bindingTextures[source - kViewTarget]);
    BindRenderTargetTexture (state, source);
    glEnable (GL_FRAGMENT_PROGRAM_ARB);
    glExt.glBindProgramARB (GL_FRAGMENT_PROGRAM_ARB, program);
}

void EndReductionPass (QuarnRenderState* state, int source)
{
    glDisable (GL_FRAGMENT_PROGRAM_ARB);
    glExt.glActiveTextureARB (GL_TEXTURE0_ARB);
    ReleaseRenderTargetTexture (state, source);
    glBindTexture (GL_TEXTURE_2D, 0);
    glDisable (GL_TEXTURE_2D);
    glPopAttrib ();
}

// Weighting of group q: every tile pixel of target 2 times its weight and four basis functions,
// into target 3.
void WeightViews (QuarnRenderState* state, int group)
{
    const QuarnRadianceTransfer& transfer = state->radianceTransfer;
    BeginReductionPass (state, kWeightTarget, kViewTarget, transfer.weightingProgram);
    glExt.glActiveTextureARB (GL_TEXTURE1_ARB);
    glEnable (GL_TEXTURE_2D);
    glBindTexture (GL_TEXTURE_2D, transfer.weightTexture);
    glExt.glActiveTextureARB (GL_TEXTURE2_ARB);
    glEnable (GL_TEXTURE_2D);
    glBindTexture (GL_TEXTURE_2D, transfer.basisTextures[group]);

    // Texture coordinates of set 0 are the positions; set 1 runs 0 to 1 across each tile (1 to 0
    // on odd tiles, which the symmetric weights do not notice).
    glExt.glBindBufferARB (GL_ARRAY_BUFFER_ARB, transfer.gridVertexBuffer);
    glEnableClientState (GL_VERTEX_ARRAY);
    glVertexPointer (2, GL_FLOAT, 16, At (0));
    glExt.glClientActiveTextureARB (GL_TEXTURE0_ARB);
    glEnableClientState (GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer (2, GL_FLOAT, 16, At (0));
    glExt.glClientActiveTextureARB (GL_TEXTURE1_ARB);
    glEnableClientState (GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer (2, GL_FLOAT, 16, At (8));
    glExt.glBindBufferARB (GL_ELEMENT_ARRAY_BUFFER_ARB, transfer.gridIndexBuffer);
    glDrawElements (GL_QUADS, (kReductionGridSide - 1) * (kReductionGridSide - 1) * 4, GL_UNSIGNED_SHORT, At (0));
    glDisableClientState (GL_TEXTURE_COORD_ARRAY);
    glExt.glClientActiveTextureARB (GL_TEXTURE0_ARB);
    glDisableClientState (GL_TEXTURE_COORD_ARRAY);
    glDisableClientState (GL_VERTEX_ARRAY);
    glExt.glBindBufferARB (GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    glExt.glBindBufferARB (GL_ARRAY_BUFFER_ARB, 0);

    glBindTexture (GL_TEXTURE_2D, 0);
    glDisable (GL_TEXTURE_2D);
    glExt.glActiveTextureARB (GL_TEXTURE2_ARB);
    glBindTexture (GL_TEXTURE_2D, 0);
    glDisable (GL_TEXTURE_2D);
    EndReductionPass (state, kViewTarget);
}

// Sum pass into target (4 to 7) from the one before it.
void SumPass (QuarnRenderState* state, int target)
{
    BeginReductionPass (state, target, target - 1, state->radianceTransfer.sumPrograms[target - kWeightTarget - 1]);
    glBegin (GL_QUADS);
    glTexCoord2f (0.0f, 0.0f);
    glVertex2f (0.0f, 0.0f);
    glTexCoord2f (0.0f, 1.0f);
    glVertex2f (0.0f, 1.0f);
    glTexCoord2f (1.0f, 1.0f);
    glVertex2f (1.0f, 1.0f);
    glTexCoord2f (1.0f, 0.0f);
    glVertex2f (1.0f, 0.0f);
    glEnd ();
    EndReductionPass (state, target - 1);
}

// Target 7's 32 x 32 texels into result: texel v holds four coefficients of batch vertex v.
void ReadResult (QuarnRenderState* state, float (*result)[4])
{
    MakeRenderTargetCurrent (state, kResultTarget);
    glBindTexture (GL_TEXTURE_2D, state->radianceTransfer.readBackTexture);
    glCopyTexSubImage2D (GL_TEXTURE_2D, 0, 0, 0, 0, 0, kBakeTilesPerRow, kBakeTilesPerRow);
    glGetTexImage (GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, result);
    glBindTexture (GL_TEXTURE_2D, 0);
}

}  // namespace

void NormalAngles (const float normal[3], float* theta, float* phi)
{
    const float nx = normal[0], ny = normal[1], nz = std::clamp (normal[2], -1.0f, 1.0f);
    *theta = std::acos (nz);
    const float xy = std::sqrt (nx * nx + ny * ny);
    if (std::fabs (*theta) < kPolarEpsilon || std::fabs (*theta - 3.1415927f) < kPolarEpsilon || !(xy > 0.0f)) {
        *phi = 0.0f;
        return;
    }
    *phi = std::asin (std::clamp (ny / xy, -1.0f, 1.0f));
    if (nx < 0.0f)
        *phi = 3.1415927f - *phi;
}

bool BakeRadianceTransfer (QuarnRenderState* state, const QuarnObject* object, QuarnSurfaceData* surface,
                           QuarnError* error)
{
    const QuarnObjectData* data = object->objectData;
    if (data == nullptr)
        return true;
    if (state->radianceTransfer.weightingProgram == 0 || state->renderTargets[kResultTarget].pbuffer == nullptr)
        return Failf (error, 1,
                      "Object %s: surface \"%s\" needs the radiance-transfer bake, which has no render targets",
                      data->fileName, surface->name);
    const VertexLayout layout = SurfaceVertexLayout (data->weightMapCount != 0, surface->normalMapLayer != 0, true,
                                                     surface->layerCount);
    if (layout.stride != surface->vertexStride)
        return Failf (error, 1, "Object %s: surface \"%s\" has %d-byte vertices without room for transfer coefficients",
                      data->fileName, surface->name, surface->vertexStride);

    const size_t bytes = static_cast<size_t> (surface->vertexCount) * surface->vertexStride;
    uint8_t* vertices = static_cast<uint8_t*> (std::malloc (std::max<size_t> (bytes, 1)));
    auto* results = static_cast<float (*)[kBakeBatch][4]> (std::malloc (sizeof (float) * kShGroups * kBakeBatch * 4));
    if (vertices == nullptr || results == nullptr) {
        std::free (results);
        std::free (vertices);
        return Failf (error, 1, "Object %s: no memory for the radiance-transfer bake of surface \"%s\"",
                      data->fileName, surface->name);
    }
    glExt.glBindBufferARB (GL_ARRAY_BUFFER_ARB, surface->vertexBuffer);
    glExt.glGetBufferSubDataARB (GL_ARRAY_BUFFER_ARB, 0, static_cast<GLsizeiptrARB> (bytes), vertices);
    glExt.glBindBufferARB (GL_ARRAY_BUFFER_ARB, 0);

    // A count that is a multiple of 1024 ends with an empty batch: it draws no view but still runs
    // the passes and the loading steps, which the loading total counts on.
    for (int first = 0; surface->vertexCount - first >= 0; first += kBakeBatch) {
        const int count = std::min (kBakeBatch, surface->vertexCount - first);
        RenderViews (state, *data, vertices, surface->vertexStride, first, count);
        for (int q = 0; q < kShGroups; ++q) {
            WeightViews (state, q);
            for (int target = kWeightTarget + 1; target <= kResultTarget; ++target)
                SumPass (state, target);
            ReadResult (state, results[q]);
            MakeMainContextCurrent (state);
            LoadingStep (1);
        }
        for (int v = 0; v < count; ++v) {
            float* coefficients =
                reinterpret_cast<float*> (vertices + static_cast<size_t> (first + v) * surface->vertexStride + layout.transfer);
            for (int q = 0; q < kShGroups; ++q)
                std::memcpy (&coefficients[4 * q], results[q][v], 4 * sizeof (float));
        }
    }

    glExt.glBindBufferARB (GL_ARRAY_BUFFER_ARB, surface->vertexBuffer);
    glExt.glBufferSubDataARB (GL_ARRAY_BUFFER_ARB, 0, static_cast<GLsizeiptrARB> (bytes), vertices);
    glExt.glBindBufferARB (GL_ARRAY_BUFFER_ARB, 0);
    std::free (results);
    std::free (vertices);
    return true;
}
