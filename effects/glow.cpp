// Glow and colour correction: the glow alpha of the frame shrunk, blurred both ways and added in
// the scene's glow colour, with the colour matrix of the scene's grading chain applied.
#include "effects/glow.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstring>

#include "assets/scene.h"
#include "assets/scene_description.h"
#include "base/gl_extensions.h"
#include "effects/screen_pass.h"
#include "render/render_state.h"
#include "render/transforms.h"
#include "shaders/program_builder.h"

namespace {

constexpr int kGlowTaps = 12;             // six on each side of the centre
constexpr int kMinGlowTexture = 512;

// A 13-tap kernel along one axis: weights in alpha only, fixed offsets added to coordinate 0.
// Taps alternate sides (+1, -1, +2, -2 ...), so tap i has weight g(i/2). Each tap is clamped to
// local 0, the edge of the region the pass's copy wrote (ScreenCopyEdge).
void AppendKernel (char* text, size_t size, bool vertical, float step, const char* coordinateSeparator,
                   const char* lastTarget)
{
    static const float weights[kGlowTaps / 2] = {0.17f, 0.12f, 0.08f, 0.05f, 0.02f, 0.01f};
    size_t used = std::strlen (text);
    auto append = [&] (const char* format, auto... values) {
        const int n = std::snprintf (text + used, size - used, format, values...);
        used += n > 0 ? static_cast<size_t> (n) : 0;
    };
    append ("PARAM gg  = {0, 0, 0, 0.22};\n");
    for (int g = 0; g < kGlowTaps / 2; ++g)
        append ("PARAM g%02d = {0, 0, 0, %.2f};\n", g, static_cast<double> (weights[g]));
    for (int i = 0; i < kGlowTaps; ++i) {
        const double offset = (i % 2 == 0 ? 1.0 : -1.0) * step * (i / 2 + 1);
        if (vertical)
            append ("PARAM off%02d = {0.0, %6.3f, 0, 0 };\n", i, offset);
        else
            append ("PARAM off%02d = { %.3f,  0.0, 0, 0 };\n", i, offset);
    }
    append ("PARAM edge = program.local[0];\n");
    append ("TEMP sum;\n");
    append ("TEMP s00, s01, s02, s03, s04, s05, s06, s07, s08, s09, s10, s11;\n");
    append ("TEMP t00, t01, t02, t03, t04, t05, t06, t07, t08, t09, t10, t11;\n");
    // The first pass stretches the shrunk glow back: the centre sample of its last pixels lies
    // past the last shrunk texel's centre and is clamped like the taps.
    append ("MIN sum, fragment.texcoord[0], edge;\n");
    append ("TEX sum, sum, texture[0], 2D;\n");
    append ("MUL sum, sum, gg;\n");
    for (int i = 0; i < kGlowTaps; ++i)
        append ("ADD s%02d, off%02d,%sfragment.texcoord[0];\n", i, i, coordinateSeparator);
    for (int i = 0; i < kGlowTaps; ++i)
        append ("MIN s%02d, s%02d, edge;\n", i, i);
    for (int i = 0; i < kGlowTaps; ++i)
        append ("TEX t%02d, s%02d, texture[0], 2D;\n", i, i);
    for (int i = 0; i < kGlowTaps - 1; ++i)
        append ("MAD sum, t%02d, g%02d, sum;\n", i, i / 2);
    append ("MAD\t%s, t11, g05, sum;\n", lastTarget);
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

bool UsesNVFragmentPath (const QuarnRenderState* state)
{
    return state->capabilities != nullptr && UseNVFragmentPrograms (state->capabilities);
}

void BuildArbProgram (uint32_t* program, const char* text)
{
    BeginProgram (program, GL_FRAGMENT_PROGRAM_ARB);
    AppendProgramText (text);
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

void BindFragmentProgram (GLenum target, uint32_t program)
{
    if (target == GL_FRAGMENT_PROGRAM_NV)
        glExt.glBindProgramNV (target, program);
    else
        glExt.glBindProgramARB (target, program);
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

const char* GlowFirstPassText ()
{
    static char text[8192];
    if (text[0] == 0)
        AppendKernel (text, sizeof text, false, 0.001f, " ", "result.color");
    return text;
}

const char* GlowSecondPassText ()
{
    static char text[8192];
    if (text[0] == 0) {
        std::snprintf (text, sizeof text, "TEMP texel;\nTEX texel, fragment.texcoord[0],texture[0],2D;\n");
        AppendKernel (text, sizeof text, true, 0.004f, "  ", "sum");
        const size_t used = std::strlen (text);
        std::snprintf (text + used, sizeof text - used, "%s",
                       "MAD_SAT texel,program.local[1], sum.a,texel;\n"
                       "MOV texel.a,1;\n"
                       "DP4 sum.r,texel,program.local[2];DP4 sum.g,texel,program.local[3];"
                       "DP4 sum.b,texel,program.local[4];\n"
                       "MOV result.color,sum;\n");
    }
    return text;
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
        if (UsesNVFragmentPath (state)) {
            LoadProgramFile (&state->glowFirstProgram, GL_FRAGMENT_PROGRAM_NV, "Demo/glow_h.fp");
            LoadProgramFile (&state->glowSecondProgram, GL_FRAGMENT_PROGRAM_NV, "Demo/glow_v.fp");
        } else {
            BuildArbProgram (&state->glowFirstProgram, GlowFirstPassText ());
            BuildArbProgram (&state->glowSecondProgram, GlowSecondPassText ());
        }
    }
}

void GlowPass (QuarnRenderState* state, QuarnScene* scene, int time)
{
    const QuarnSceneDescription& d = scene->description;
    if (d.glowEnabled == 0)
        return;
    const bool nv = UsesNVFragmentPath (state);
    const GLenum target = nv ? GL_FRAGMENT_PROGRAM_NV : GL_FRAGMENT_PROGRAM_ARB;
    const int n = d.glowReduction != 0 ? d.glowReduction : 1;

    float colorMatrix[16];
    EvaluateColorTransform (d.colorTransform, colorMatrix, time);

    QuarnScreenCopy copy {};
    BeginScreenPass (state, &copy);
    const int w = copy.width, h = copy.height, x0 = copy.x, y0 = copy.y;
    const float u = static_cast<float> (w) / copy.textureWidth, v = static_cast<float> (h) / copy.textureHeight;
    glCopyTexSubImage2D (GL_TEXTURE_2D, 0, 0, 0, x0, y0, w, h);

    // Alpha only from here until the final pass: the glow intensity is shrunk by n into the
    // lower-left corner, then blurred across and stretched back over the viewport.
    glColorMask (GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    glClear (GL_COLOR_BUFFER_BIT);
    glColor4f (1.0f, 1.0f, 1.0f, 1.0f);
    const float edge = 2.0f / static_cast<float> (n) - 1.0f;
    DrawQuad ({{0, v}, {u, v}, {u, 0}, {0, 0}}, {{-1, edge}, {edge, edge}, {edge, -1}, {-1, -1}});

    glCopyTexSubImage2D (GL_TEXTURE_2D, 0, 0, 0, x0, y0, w / n + 64, h / n + 64);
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

    glCopyTexSubImage2D (GL_TEXTURE_2D, 0, 0, 0, x0, y0, w, h);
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
    BindFragmentProgram (target, 0);

    EndScreenPass ();
}
