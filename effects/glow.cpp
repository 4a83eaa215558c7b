// Glow and colour correction: the glow alpha of the frame shrunk, blurred both ways and added in
// the scene's glow colour, with the colour matrix of the scene's grading chain applied.
#include "effects/glow.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "assets/scene.h"
#include "assets/scene_description.h"
#include "base/gl_extensions.h"
#include "effects/screen_pass.h"
#include "render/render_state.h"
#include "render/transforms.h"
#include "shaders/program_builder.h"

namespace {

constexpr int kMinGlowTexture = 512;

// A 13-tap kernel along one axis, appended to the program being built: weights in alpha only,
// fixed offsets added to coordinate 0. Taps alternate sides (+1, -1, +2, -2 ...), so tap i has
// weight g(i/2). Each tap is clamped to local 0, the edge of the region the pass's copy wrote
// (ScreenCopyEdge).
void AppendKernel (bool vertical, float step, const char* coordinateSeparator, const char* lastTarget)
{
    AppendProgramFormat ("PARAM gg  = {0, 0, 0, %.2f};\n", double (kBlurCentreWeight));
    for (int g = 0; g < kBlurTaps / 2; ++g)
        AppendProgramFormat ("PARAM g%02d = {0, 0, 0, %.2f};\n", g, double (kBlurTapWeights[g]));
    for (int i = 0; i < kBlurTaps; ++i) {
        const double offset = (i % 2 == 0 ? 1.0 : -1.0) * step * (i / 2 + 1);
        if (vertical)
            AppendProgramFormat ("PARAM off%02d = {0.0, %6.3f, 0, 0 };\n", i, offset);
        else
            AppendProgramFormat ("PARAM off%02d = { %.3f,  0.0, 0, 0 };\n", i, offset);
    }
    AppendProgramText ("PARAM edge = program.local[0];\n");
    AppendProgramText ("TEMP sum;\n");
    AppendProgramText ("TEMP s00, s01, s02, s03, s04, s05, s06, s07, s08, s09, s10, s11;\n");
    AppendProgramText ("TEMP t00, t01, t02, t03, t04, t05, t06, t07, t08, t09, t10, t11;\n");
    // The first pass stretches the shrunk glow back: the centre sample of its last pixels lies
    // past the last shrunk texel's centre and is clamped like the taps.
    AppendProgramText ("MIN sum, fragment.texcoord[0], edge;\n");
    AppendProgramText ("TEX sum, sum, texture[0], 2D;\n");
    AppendProgramText ("MUL sum, sum, gg;\n");
    for (int i = 0; i < kBlurTaps; ++i)
        AppendProgramFormat ("ADD s%02d, off%02d,%sfragment.texcoord[0];\n", i, i, coordinateSeparator);
    for (int i = 0; i < kBlurTaps; ++i)
        AppendProgramFormat ("MIN s%02d, s%02d, edge;\n", i, i);
    for (int i = 0; i < kBlurTaps; ++i)
        AppendProgramFormat ("TEX t%02d, s%02d, texture[0], 2D;\n", i, i);
    for (int i = 0; i < kBlurTaps - 1; ++i)
        AppendProgramFormat ("MAD sum, t%02d, g%02d, sum;\n", i, i / 2);
    AppendProgramFormat ("MAD\t%s, t11, g05, sum;\n", lastTarget);
}

// The texture object the shadow map's pixel buffer is read through: outside the map a white
// border, which means nothing above.
void CreateShadowMapTexture (uint32_t* texture, int size, int anisotropy)
{
    glGenTextures (1, texture);
    glBindTexture (GL_TEXTURE_2D, *texture);
    glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER_ARB);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER_ARB);
    const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    glTexParameterfv (GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, white);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    if (anisotropy != 0)
        glTexParameterf (GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, static_cast<float> (anisotropy));
    glBindTexture (GL_TEXTURE_2D, 0);
}

void BuildArbProgram (uint32_t* program, bool secondPass)
{
    SetProgramOwner ("glow %s pass", secondPass ? "second" : "first");
    BeginProgram (program, GL_FRAGMENT_PROGRAM_ARB);
    AppendGlowText (secondPass);
    EndProgram (*program, GL_FRAGMENT_PROGRAM_ARB);
}

// A quad given clockwise from the top left, as texture coordinates and positions.
void DrawQuad (const float (&uv)[4][2], const float (&xy)[4][2])
{
    glBegin (GL_QUADS);
    for (int i = 0; i < 4; ++i) {
        glTexCoord2f (uv[i][0], uv[i][1]);
        glVertex2f (xy[i][0], xy[i][1]);
    }
    glEnd ();
}

void SetProgramColor (bool nv, uint32_t program, int local, const char* name, const float* v)
{
    if (nv)
        glExt.glProgramNamedParameter4fNV (program, static_cast<GLsizei> (std::strlen (name)),
                                      reinterpret_cast<const GLubyte*> (name), v[0], v[1], v[2], v[3]);
    else
        glExt.glProgramLocalParameter4fvARB (GL_FRAGMENT_PROGRAM_ARB, local, v);
}

}  // namespace

void AppendGlowText (bool secondPass)
{
    if (!secondPass) {
        AppendKernel (false, 0.001f, " ", "result.color");
        return;
    }
    AppendProgramText ("TEMP texel;\nTEX texel, fragment.texcoord[0],texture[0],2D;\n");
    AppendKernel (true, 0.004f, "  ", "sum");
    AppendProgramText ("MAD_SAT texel,program.local[1], sum.a,texel;\n"
                       "MOV texel.a,1;\n"
                       "DP4 sum.r,texel,program.local[2];DP4 sum.g,texel,program.local[3];"
                       "DP4 sum.b,texel,program.local[4];\n"
                       "MOV result.color,sum;\n");
}

int GlowTextureSize (int size)
{
    int texture = kMinGlowTexture;
    while (texture < size)
        texture *= 2;
    return texture;
}

void PrepareSceneScreenTargets (QuarnRenderState* state, QuarnScene* scene)
{
    const QuarnSettings& settings = state->settings;
    QuarnSceneDescription& d = scene->description;
    // The picture the window draws, windowed or full screen; a window that grows later grows the
    // texture with it (BeginScreenPass).
    d.glowWidth = GlowTextureSize (settings.renderWidth);
    d.glowHeight = GlowTextureSize (settings.renderHeight);

    // The glow pass copies the frame into this texture whether or not the scene grades its
    // colours, so a glowing scene needs it too.
    if ((d.colorTransform != nullptr || d.glowEnabled != 0) && state->screenCopyTexture == 0)
        CreateScreenCopyTexture (state, d.glowWidth, d.glowHeight);
    if (state->shadowMapTexture == 0)
        CreateShadowMapTexture (&state->shadowMapTexture, settings.shadowMapSize, settings.anisotropy);
    if (d.glowEnabled != 0 && state->glowFirstProgram == 0) {
        if (UseNVFragmentPrograms (state->capabilities)) {
            LoadProgramFile (&state->glowFirstProgram, GL_FRAGMENT_PROGRAM_NV, "Demo/glow_h.fp");
            LoadProgramFile (&state->glowSecondProgram, GL_FRAGMENT_PROGRAM_NV, "Demo/glow_v.fp");
        } else {
            BuildArbProgram (&state->glowFirstProgram, false);
            BuildArbProgram (&state->glowSecondProgram, true);
        }
    }
}

void GlowPass (QuarnRenderState* state, QuarnScene* scene, int time)
{
    const QuarnSceneDescription& d = scene->description;
    if (d.glowEnabled == 0)
        return;
    const bool nv = UseNVFragmentPrograms (state->capabilities);
    const GLenum target = nv ? GL_FRAGMENT_PROGRAM_NV : GL_FRAGMENT_PROGRAM_ARB;
    const int n = d.glowReduction != 0 ? d.glowReduction : 1;

    QuarnScreenCopy copy {};
    BeginScreenPass (state, target, &copy);
    // Inside the pass: the evaluation works on a texture matrix and leaves the model-view current.
    float colorMatrix[16];
    EvaluateColorTransform (d.colorTransform, colorMatrix, time);
    const int w = copy.width, h = copy.height;
    const float u = static_cast<float> (w) / copy.textureWidth, v = static_cast<float> (h) / copy.textureHeight;
    TakePicture (state, copy, w, h);

    // Alpha only from here until the final pass: the glow intensity is shrunk by n into the
    // lower-left corner, then blurred across and stretched back over the viewport.
    glColorMask (GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    glClear (GL_COLOR_BUFFER_BIT);
    glColor4f (1.0f, 1.0f, 1.0f, 1.0f);
    const float edge = 2.0f / static_cast<float> (n) - 1.0f;
    DrawQuad ({{0, v}, {u, v}, {u, 0}, {0, 0}}, {{-1, edge}, {edge, edge}, {edge, -1}, {-1, -1}});

    TakePicture (state, copy, w / n + 64, h / n + 64);
    glEnable (target);
    BindFragmentProgram (target, state->glowFirstProgram);
    // The horizontal taps stay inside the shrunk glow, the vertical ones inside the picture.
    float shrunkEdge[4], pictureEdge[4];
    ScreenCopyEdge (copy, w / n, h / n, shrunkEdge);
    ScreenCopyEdge (copy, w, h, pictureEdge);
    if (!nv)
        glExt.glProgramLocalParameter4fvARB (GL_FRAGMENT_PROGRAM_ARB, 0, shrunkEdge);
    const float un = u / static_cast<float> (n), vn = v / static_cast<float> (n);
    DrawQuad ({{0, vn}, {un, vn}, {un, 0}, {0, 0}}, {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}});
    glDisable (target);

    TakePicture (state, copy, w, h);
    glColorMask (GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    glEnable (target);
    BindFragmentProgram (target, state->glowSecondProgram);
    if (!nv)
        glExt.glProgramLocalParameter4fvARB (GL_FRAGMENT_PROGRAM_ARB, 0, pictureEdge);
    SetProgramColor (nv, state->glowSecondProgram, 1, "glow_color", d.glowColor);
    SetProgramColor (nv, state->glowSecondProgram, 2, "t1", &colorMatrix[0]);
    SetProgramColor (nv, state->glowSecondProgram, 3, "t2", &colorMatrix[4]);
    SetProgramColor (nv, state->glowSecondProgram, 4, "t3", &colorMatrix[8]);
    DrawQuad ({{0, v}, {u, v}, {u, 0}, {0, 0}}, {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}});
    glDisable (target);

    EndScreenPass (copy);
}
