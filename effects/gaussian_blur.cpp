// The Gaussian blur effect: program texts of the two passes, their set-up and the full-screen passes.
#include "effects/gaussian_blur.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "assets/envelope.h"
#include "assets/scene.h"
#include "base/gl_extensions.h"
#include "effects/glow.h"
#include "effects/pass_program_slots.h"
#include "effects/screen_pass.h"
#include "render/render_state.h"
#include "render/transforms.h"
#include "shaders/program_builder.h"

namespace {

// Blurs the finished picture along x and then along y by drawing a copy of it back through
// fragment programs. GaussianBlurInit writes the program texts, in the NV or the ARB dialect, and
// must run before GaussianBlurRender, which selects the dialect by the same capability test. The
// two directional programs belong to the effect, while the zero-width program and the copy texture
// sit in the screen state and are made once for all blurs. Rendering takes a fresh copy before
// every pass, so the second pass reads what the first one drew.
constexpr int kTaps = kBlurTaps;

// Taps 0-5 lie at +0.1 to +0.6 along the pass's axis, taps 6-11 at -0.1 to -0.6; tap k and tap
// k + 6 share weight k.
const char* TapOffset (int tap)
{
    static const char* offsets[kTaps] = {"0.1", "0.2", "0.3", "0.4", "0.5", "0.6",
                                         "-0.1", "-0.2", "-0.3", "-0.4", "-0.5", "-0.6"};
    return offsets[tap];
}

// Writes one pass as a weighted sum: the centre sample times gg, then twelve taps at texcoord +
// offset * size. With a size of 0.02, tap 5 lies 0.012 and tap 11 -0.012 from the centre. Only the
// component along the pass's axis is non-zero, so the other coordinate stays put.
void AppendArbText (bool vertical)
{
    AppendProgramText ("TEMP sum;\n");
    AppendProgramText ("TEMP s00, s01, s02, s03, s04, s05, s06, s07, s08, s09, s10, s11;\n");
    AppendProgramText ("TEMP t00, t01, t02, t03, t04, t05, t06, t07, t08, t09, t10, t11;\n");
    for (int i = 0; i < kTaps; ++i) {
        if (vertical)
            AppendProgramFormat ("PARAM off%02d = {0.0,  %s,  0, 0 };\n", i, TapOffset (i));
        else
            AppendProgramFormat ("PARAM off%02d = { %s,  0.0, 0, 0 };\n", i, TapOffset (i));
    }
    const double c = kBlurCentreWeight;
    // Two decimals reach the program: a weight of 0.128 would be written as 0.13. The other texts
    // here use the same format, so they round alike.
    AppendProgramFormat ("PARAM gg  = {%.2f, %.2f, %.2f, %.2f};\n", c, c, c, c);
    for (int g = 0; g < kTaps / 2; ++g) {
        const double w = kBlurTapWeights[g];
        AppendProgramFormat ("PARAM g%02d = {%.2f, %.2f, %.2f, %.2f};\n", g, w, w, w, w);
    }
    AppendProgramFormat ("PARAM size = program.local[%d];\n", kBlurLocalSize);
    AppendProgramFormat ("PARAM edge = program.local[%d];\n", kBlurLocalEdge);
    AppendProgramText ("TEX sum, fragment.texcoord[0], texture[0], 2D;\n");
    AppendProgramText ("MUL sum, sum, gg;\n");
    // All coordinates are computed and clamped before the first tap is fetched. ARB counts a new
    // texture indirection when a TEX reads a coordinate computed since the previous one began, so
    // the twelve fetches share one; interleaving them with the arithmetic would cost one per tap.
    for (int i = 0; i < kTaps; ++i)
        AppendProgramFormat ("\tMAD s%02d, off%02d, size, fragment.texcoord[0];\n", i, i);
    // MIN holds back the far side, where the texture may extend past the copied picture.
    // Coordinates below 0 are left to the texture's wrap mode.
    for (int i = 0; i < kTaps; ++i)
        AppendProgramFormat ("\tMIN s%02d, s%02d, edge;\n", i, i);
    for (int i = 0; i < kTaps; ++i)
        AppendProgramFormat ("\tTEX t%02d, s%02d, texture[0], 2D;\n", i, i);
    // The remainder pairs the two sides: taps 1 and 7 both take g01. The loop stops one short
    // because the last tap writes the output register itself.
    for (int i = 0; i < kTaps - 1; ++i)
        AppendProgramFormat ("\tMAD\tsum, t%02d, g%02d, sum;\n", i, i % (kTaps / 2));
    AppendProgramText ("\tMAD\tresult.color, t11, g05, sum;\n");
}

// Registers: R0 the sum, R1-R12 the tap coordinates, R13-R24 the tap samples, R25 the size.
// Both dialects clamp each tap to "edge", the centre of the last copied texel (ScreenCopyEdge).
void AppendNvText (bool vertical)
{
    for (int i = 0; i < kTaps; ++i) {
        if (vertical)
            AppendProgramFormat ("DEFINE off%02d = { 0.0,  %s, 0, 0 };\n", i, TapOffset (i));
        else
            AppendProgramFormat ("DEFINE off%02d = { %s,  0.0, 0, 0 };\n", i, TapOffset (i));
    }
    const double c = kBlurCentreWeight;
    AppendProgramFormat ("DEFINE gg  = {%.2f, %.2f, %.2f, %.2f};\n", c, c, c, c);
    for (int g = 0; g < kTaps / 2; ++g) {
        const double w = kBlurTapWeights[g];
        AppendProgramFormat ("DEFINE g%02d = {%.2f, %.2f, %.2f, %.2f};\n", g, w, w, w, w);
    }
    // An NV fragment instruction may read only one distinct constant or parameter. Each MADR below
    // already reads an offset, so the size has to come from a register.
    AppendProgramText ("DECLARE size;MOV R25,size;\n");
    AppendProgramText ("DECLARE edge;\n");
    AppendProgramText ("TEX R0, f[TEX0], TEX0, 2D;\n");
    AppendProgramText ("MULR R0, R0, gg;\n");
    for (int i = 0; i < kTaps; ++i)
        AppendProgramFormat ("\tMADR R%d, off%02d, R25, f[TEX0];\n", 1 + i, i);
    for (int i = 0; i < kTaps; ++i)
        AppendProgramFormat ("\tMINR R%d, R%d, edge;\n", 1 + i, 1 + i);
    for (int i = 0; i < kTaps; ++i)
        AppendProgramFormat ("\tTEX R%d, R%d, TEX0, 2D;\n", 13 + i, 1 + i);
    // Sample registers start at R13, so tap 10 is R23 and the final line takes tap 11 from R24.
    for (int i = 0; i < kTaps - 1; ++i)
        AppendProgramFormat ("\tMADR\tR0, R%d, g%02d, R0;\n", 13 + i, i % (kTaps / 2));
    AppendProgramText ("\tMADR\to[COLR], R24, g05, R0;\n");
}

// Both passes at a width of 0, where every tap lies on the centre: the same sums over one fetch of
// the clamped centre (each tap's coordinate is then the centre itself, clamped to "edge").
void BuildStillPass (uint32_t* program)
{
    SetProgramOwner ("Gaussian blur of width 0");
    BeginProgram (program, GL_FRAGMENT_PROGRAM_ARB);
    AppendProgramText ("TEMP sum, at, tap;\n");
    const double c = kBlurCentreWeight;
    AppendProgramFormat ("PARAM gg  = {%.2f, %.2f, %.2f, %.2f};\n", c, c, c, c);
    for (int g = 0; g < kTaps / 2; ++g) {
        const double w = kBlurTapWeights[g];
        AppendProgramFormat ("PARAM g%02d = {%.2f, %.2f, %.2f, %.2f};\n", g, w, w, w, w);
    }
    AppendProgramFormat ("PARAM edge = program.local[%d];\n", kBlurLocalEdge);
    AppendProgramText ("TEX sum, fragment.texcoord[0], texture[0], 2D;\n");
    AppendProgramText ("MUL sum, sum, gg;\n");
    // The centre sample above uses the unclamped coordinate and the taps the clamped one, just as
    // in the full passes; the two differ only past the edge.
    AppendProgramText ("MIN at, fragment.texcoord[0], edge;\n");
    AppendProgramText ("TEX tap, at, texture[0], 2D;\n");
    // One MAD per tap, in the full pass's order, keeps the sum going through the same steps as
    // there.
    for (int i = 0; i < kTaps - 1; ++i)
        AppendProgramFormat ("MAD sum, tap, g%02d, sum;\n", i % (kTaps / 2));
    AppendProgramText ("MAD result.color, tap, g05, sum;\n");
    EndProgram (*program, GL_FRAGMENT_PROGRAM_ARB);
}

void BuildPass (uint32_t* program, GLenum target, bool vertical, const char* sceneName)
{
    SetProgramOwner ("%s Gaussian blur of scene \"%s\"", vertical ? "vertical" : "horizontal", sceneName);
    BeginProgram (program, target);
    // The text is appended to the program under construction, so this call must stay between
    // BeginProgram and EndProgram, and the dialect must match their target.
    AppendGaussianBlurText (target == GL_FRAGMENT_PROGRAM_NV, vertical);
    EndProgram (*program, target);
}

// The screen-copy texture is made with the first scene that grades its colours or glows; a demo
// without such a scene gets it here, with the same format and the size of the picture.
void EnsureScreenCopyTexture (QuarnScreenState* screen, const QuarnRenderState* state, QuarnScene* scene)
{
    if (screen->screenCopyTexture != 0)
        return;
    QuarnSceneDescription& d = scene->description;
    // Sizes already worked out for the scene are kept. Otherwise each side is doubled from 512
    // until it holds the picture: 1280 x 720 gives 2048 x 1024.
    if (d.glowWidth == 0 || d.glowHeight == 0) {
        d.glowWidth = GlowTextureSize (state->geometry.renderWidth);
        d.glowHeight = GlowTextureSize (state->geometry.renderHeight);
    }
    CreateScreenCopyTexture (screen, d.glowWidth, d.glowHeight);
}

// NV parameters are addressed by program and name, ARB ones through the program bound to the
// target, so the caller binds first. The zero-width program has no use for the size, and setting
// it there changes nothing.
void SetSize (bool nv, uint32_t program, float s, const float edge[4])
{
    if (nv) {
        glExt.glProgramNamedParameter4fNV (program, GLsizei (std::strlen (kNamedBlurSize)),
                                           reinterpret_cast<const GLubyte*> (kNamedBlurSize), s, s, s, s);
        glExt.glProgramNamedParameter4fNV (program, GLsizei (std::strlen (kNamedBlurEdge)),
                                           reinterpret_cast<const GLubyte*> (kNamedBlurEdge), edge[0], edge[1], edge[2],
                                           edge[3]);
    } else {
        const float size[4] = {s, s, s, s};
        glExt.glProgramLocalParameter4fvARB (GL_FRAGMENT_PROGRAM_ARB, kBlurLocalSize, size);
        glExt.glProgramLocalParameter4fvARB (GL_FRAGMENT_PROGRAM_ARB, kBlurLocalEdge, edge);
    }
}

// Clockwise from the top left.
void DrawPictureQuad (float u, float v)
{
    // The copy fills the texture's lower-left part, so u and v mark its far corner and the rest of
    // the texture stays out of the quad.
    DrawTexturedQuad ({{0.0f, v}, {u, v}, {u, 0.0f}, {0.0f, 0.0f}}, {{-1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, -1.0f}, {-1.0f, -1.0f}});
}

}  // namespace

void AppendGaussianBlurText (bool nv, bool vertical)
{
    if (nv)
        AppendNvText (vertical);
    else
        AppendArbText (vertical);
}

void GaussianBlurInit (QuarnScreenState* screen, const QuarnRenderState* state, QuarnScene* scene, QuarnEffect* effect)
{
    const GLenum target = UseNVFragmentPrograms (state->capabilities) ? GL_FRAGMENT_PROGRAM_NV : GL_FRAGMENT_PROGRAM_ARB;
    BuildPass (&effect->firstPassProgram, target, false, scene->name);
    BuildPass (&effect->secondPassProgram, target, true, scene->name);
    // Built by the first ARB blur and shared by later ones, since its text depends on neither
    // scene nor direction. On the NV path it is not built here.
    if (target == GL_FRAGMENT_PROGRAM_ARB && screen->stillBlurProgram == 0)
        BuildStillPass (&screen->stillBlurProgram);
    EnsureScreenCopyTexture (screen, state, scene);
}

void GaussianBlurRender (QuarnScreenState* screen, const QuarnRenderState* state, const QuarnEffect* effect, int time)
{
    const bool nv = UseNVFragmentPrograms (state->capabilities);
    const GLenum target = nv ? GL_FRAGMENT_PROGRAM_NV : GL_FRAGMENT_PROGRAM_ARB;
    const float s = EvaluateEnvelope (&effect->motion[0], static_cast<float> (time) * kMillisecondsToSeconds);

    QuarnScreenCopy copy {};
    BeginScreenPass (screen, &state->geometry, target, &copy);
    // A 1280-wide picture in a 2048-wide texture gives u = 0.625.
    const float u = static_cast<float> (copy.width) / copy.textureWidth;
    const float v = static_cast<float> (copy.height) / copy.textureHeight;
    float edge[4];
    ScreenCopyEdge (copy, copy.width, copy.height, edge);

    // At a width of 0 both passes only brighten: one fetch does for the thirteen. Before playback
    // both ways are drawn, whatever the width at the scene's first frame.
    const bool canStill = !nv && screen->stillBlurProgram != 0;
    // The comparison is exact: any other width, however small, takes the directional programs.
    const bool still = s == 0.0f && canStill;
    // The first way is the one this width calls for, the second the other one, so both kinds of
    // program get used while drawing unseen. The second works on the first one's result.
    const int ways = canStill && state->drawingUnseen != 0 ? 2 : 1;
    for (int way = 0; way < ways; ++way) {
        const bool oneFetch = way == 0 ? still : !still;
        for (int pass = 0; pass < 2; ++pass) {
            // The zero-width program serves both passes, because without an offset there is no
            // direction to tell them apart. It still runs twice, so the weights are applied as
            // often as in the full blur.
            const uint32_t program = oneFetch    ? screen->stillBlurProgram
                                     : pass == 0 ? effect->firstPassProgram
                                                 : effect->secondPassProgram;
            // Must precede the draw in each pass: without a new copy the vertical pass would read
            // the unblurred picture and the horizontal blur would be lost.
            TakePicture (screen, copy, copy.width, copy.height);
            glEnable (target);
            BindFragmentProgram (target, program);
            SetSize (nv, program, s, edge);
            DrawPictureQuad (u, v);
            glDisable (target);
        }
    }

    EndScreenPass (copy);
}
