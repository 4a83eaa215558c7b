// The bake's passes in its render targets: the views of a batch in target 2, read back, and the
// chain of summing passes through targets 3 to 7 that integrates them against the basis.
#include "render/bake_passes.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>

#include "base/gl_extensions.h"
#include "render/gl_state.h"
#include "render/radiance_transfer_bake.h"
#include "render/render_scene.h"
#include "render/render_state.h"
#include "render/render_target.h"
#include "render/transforms.h"

namespace {

const void* At (int offset)
{
    return reinterpret_cast<const void*> (static_cast<uintptr_t> (offset));
}

// The bake's passes draw in state of their own: what a context fresh from the driver has, as far
// as their draws read it (the engine's hints, culling, front faces and the textures and programs of
// the scene passes set aside), inside the target's saved state.
QuarnTargetPass BeginBakePass (QuarnRenderState* state, int target)
{
    const QuarnTargetPass pass = BeginRenderTarget (&state->renderTargets, &state->settings, target);
    ResetTextureUnits (state);
    for (GLenum cap : {GLenum (GL_BLEND), GLenum (GL_ALPHA_TEST), GLenum (GL_STENCIL_TEST), GLenum (GL_SCISSOR_TEST),
                       GLenum (GL_FOG), GLenum (GL_DEPTH_TEST), GLenum (GL_LIGHTING), GLenum (GL_CULL_FACE),
                       GLenum (GL_COLOR_LOGIC_OP), GLenum (GL_COLOR_SUM_EXT), GLenum (GL_VERTEX_PROGRAM_ARB),
                       GLenum (GL_FRAGMENT_PROGRAM_ARB)})
        glDisable (cap);
    glCullFace (GL_BACK);
    glPolygonMode (GL_FRONT_AND_BACK, GL_FILL);
    for (GLenum hint : {GLenum (GL_PERSPECTIVE_CORRECTION_HINT), GLenum (GL_TEXTURE_COMPRESSION_HINT_ARB),
                        GLenum (GL_GENERATE_MIPMAP_HINT_SGIS)})
        glHint (hint, GL_DONT_CARE);
    glFrontFace (GL_CCW);
    glColorMask (GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask (GL_TRUE);
    glExt.glActiveTextureARB (GL_TEXTURE0_ARB);
    glExt.glClientActiveTextureARB (GL_TEXTURE0_ARB);
    return pass;
}

// Projection of vertex v's view: along the normal from the position, or from the origin for the
// direction sphere (translate = false).
void LoadViewProjection (const float* position, float theta, float phi, bool translate)
{
    const double e = kBakeViewNear * std::tan (kBakeViewHalfAngle / kRadiansToDegrees);
    glMatrixMode (GL_PROJECTION);
    glLoadIdentity ();
    glFrustum (-e, e, -e, e, kBakeViewNear, kBakeViewFar);
    glRotatef (180.0f, 0.0f, 1.0f, 0.0f);
    glRotatef (-theta * kRadiansToDegrees, 0.0f, 1.0f, 0.0f);
    glRotatef (-phi * kRadiansToDegrees, 0.0f, 0.0f, 1.0f);
    if (translate)
        glTranslatef (-position[0], -position[1], -position[2]);
    glMatrixMode (GL_MODELVIEW);
}

// View v of a batch: its tile of the view target, and the projection of the vertex at `vertex`
// (position, then normal) — from the vertex for its occluders, from the origin for the sphere.
void LoadViewTile (const uint8_t* vertex, int v, bool translate)
{
    const float* p = reinterpret_cast<const float*> (vertex);
    float theta = 0.0f, phi = 0.0f;
    NormalAngles (p + 3, &theta, &phi);
    glViewport ((v % kBakeTilesPerRow) * kBakeTile, (v / kBakeTilesPerRow) * kBakeTile, kBakeTile, kBakeTile);
    LoadViewProjection (p, theta, phi, translate);
}

// A reduction pass: its target's pass and the overlay over it.
struct ReductionPass {
    QuarnTargetPass target;
    QuarnOverlay overlay;
};

// The state every reduction pass starts from, in its own target: the unit square over the
// viewport, clockwise front faces, the source target's texture on unit 0.
ReductionPass BeginReductionPass (QuarnRenderState* state, int target, int source, uint32_t program)
{
    ReductionPass pass {};
    pass.target = BeginBakePass (state, target);
    BeginOverlay (&pass.overlay, kUnitSquare, 0, 0);
    glEnable (GL_CULL_FACE);
    glFrontFace (GL_CW);
    glColor3f (1.0f, 1.0f, 1.0f);
    glEnable (GL_TEXTURE_2D);
    BindRenderTargetTexture (&state->renderTargets, source);
    glEnable (GL_FRAGMENT_PROGRAM_ARB);
    glExt.glBindProgramARB (GL_FRAGMENT_PROGRAM_ARB, program);
    return pass;
}

void EndReductionPass (const ReductionPass& pass)
{
    EndOverlay (pass.overlay);
    EndRenderTarget (pass.target);
}

}  // namespace

// The views of vertices first .. first + count - 1 that have something to draw (positions and
// normals from the working copy), tile v at ((v mod 32) 32, (v div 32) 32) of target 2: blue 0
// where the object covers the view, red and green the code of the direction each pixel looks
// along. A vertex keeps its tile whatever else is drawn: the same triangle lands on other
// subpixels in another tile.
void RenderViews (QuarnRenderState* state, const BakeOccluders& occluders, const uint8_t* vertices, int stride,
                  int first, int count, const ViewDraws* draws)
{
    const QuarnRadianceTransfer& transfer = state->radianceTransfer;
    const QuarnTargetPass pass = BeginBakePass (state, kViewTarget);
    glClearColor (0.0f, 0.0f, 1.0f, 1.0f);
    glClearDepth (1.0);
    glClear (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Depth testing and culling stay off: both sides of the object occlude.
    glMatrixMode (GL_MODELVIEW);
    glLoadIdentity ();
    glEnableClientState (GL_VERTEX_ARRAY);
    glExt.glBindBufferARB (GL_ELEMENT_ARRAY_BUFFER_ARB, 0);  // both draws take their indices from memory

    // Occluders write only blue and the sphere only red and green, and each view stays inside its
    // own tile: all occluders of the batch first, then all sphere quads, give the same pixels as
    // the two drawn view by view, with the state changed twice instead of at every view.
    glColorMask (GL_FALSE, GL_FALSE, GL_TRUE, GL_FALSE);
    glColor3f (0.0f, 0.0f, 0.0f);
    glExt.glBindBufferARB (GL_ARRAY_BUFFER_ARB, occluders.positionBuffer);
    glVertexPointer (3, GL_FLOAT, 12, At (0));
    for (int v = 0; v < count; ++v) {
        const ViewDraws& view = draws[v];
        if (view.occluders.empty ())
            continue;
        LoadViewTile (vertices + static_cast<size_t> (first + v) * stride, v, true);
        glDrawElements (GL_TRIANGLES, static_cast<GLsizei> (view.occluders.size ()), GL_UNSIGNED_INT,
                        view.occluders.data ());
    }
    glColorMask (GL_TRUE, GL_TRUE, GL_FALSE, GL_FALSE);
    glEnableClientState (GL_COLOR_ARRAY);
    glExt.glBindBufferARB (GL_ARRAY_BUFFER_ARB, transfer.sphereVertexBuffer);
    glVertexPointer (3, GL_FLOAT, 24, At (0));
    glColorPointer (3, GL_FLOAT, 24, At (12));
    for (int v = 0; v < count; ++v) {
        const ViewDraws& view = draws[v];
        if (view.sphere.empty ())
            continue;
        LoadViewTile (vertices + static_cast<size_t> (first + v) * stride, v, false);
        glDrawElements (GL_QUADS, static_cast<GLsizei> (view.sphere.size ()), GL_UNSIGNED_SHORT, view.sphere.data ());
    }
    glDisableClientState (GL_COLOR_ARRAY);

    glDisableClientState (GL_VERTEX_ARRAY);
    glExt.glBindBufferARB (GL_ARRAY_BUFFER_ARB, 0);
    EndRenderTarget (pass);
}

// Target 2's views as 8-bit RGBA, kBakeSize x kBakeSize pixels from the bottom row.
void ReadViews (QuarnRenderState* state, uint8_t* picture)
{
    const QuarnTargetPass pass = BeginRenderTarget (&state->renderTargets, &state->settings, kViewTarget);
    glPixelStorei (GL_PACK_ALIGNMENT, 4);
    glPixelStorei (GL_PACK_ROW_LENGTH, 0);
    glPixelStorei (GL_PACK_SKIP_ROWS, 0);
    glPixelStorei (GL_PACK_SKIP_PIXELS, 0);
    glReadPixels (0, 0, kBakeSize, kBakeSize, GL_RGBA, GL_UNSIGNED_BYTE, picture);
    EndRenderTarget (pass);
}

// Weighting of group q: every tile pixel of target 2 times its weight and four basis functions,
// into target 3.
void WeightViews (QuarnRenderState* state, int group)
{
    const QuarnRadianceTransfer& transfer = state->radianceTransfer;
    const ReductionPass pass = BeginReductionPass (state, kWeightTarget, kViewTarget, transfer.weightingProgram);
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
    EndReductionPass (pass);
}

// Sum pass into target (4 to 7) from the one before it.
void SumPass (QuarnRenderState* state, int target)
{
    const ReductionPass pass =
        BeginReductionPass (state, target, target - 1, state->radianceTransfer.sumPrograms[target - kWeightTarget - 1]);
    const float corners[4][2] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
    DrawTexturedQuad (corners, corners);
    EndReductionPass (pass);
}

// Target 7's 32 x 32 texels of group q into columns 32 q .. 32 q + 31 of the read-back texture,
// without waiting for them.
void KeepResult (QuarnRenderState* state, int group)
{
    const QuarnTargetPass pass = BeginRenderTarget (&state->renderTargets, &state->settings, kResultTarget);
    glBindTexture (GL_TEXTURE_2D, state->radianceTransfer.readBackTexture);
    glCopyTexSubImage2D (GL_TEXTURE_2D, 0, group * kBakeTilesPerRow, 0, 0, 0, kBakeTilesPerRow, kBakeTilesPerRow);
    EndRenderTarget (pass);
}

// The batch's four groups at once: row r, column 32 q + c holds coefficients 4q .. 4q + 3 of
// batch vertex 32 r + c.
void ReadResults (QuarnRenderState* state, float (*results)[kShGroups * kBakeTilesPerRow][4])
{
    const QuarnTargetPass pass = BeginRenderTarget (&state->renderTargets, &state->settings, kResultTarget);
    glPixelStorei (GL_PACK_ALIGNMENT, 4);
    glPixelStorei (GL_PACK_ROW_LENGTH, 0);
    glPixelStorei (GL_PACK_SKIP_ROWS, 0);
    glPixelStorei (GL_PACK_SKIP_PIXELS, 0);
    glBindTexture (GL_TEXTURE_2D, state->radianceTransfer.readBackTexture);
    glGetTexImage (GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, results);
    EndRenderTarget (pass);
}
