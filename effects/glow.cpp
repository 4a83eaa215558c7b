// Glow and colour correction: the glow alpha of the frame shrunk, blurred both ways and added in
// the scene's glow colour, with the colour matrix of the scene's grading chain applied.
#include "effects/glow.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "assets/scene.h"
#include "assets/scene_description.h"
#include "base/alloc.h"
#include "base/gl_extensions.h"
#include "effects/pass_program_slots.h"
#include "effects/screen_pass.h"
#include "render/gl_state.h"
#include "render/render_state.h"
#include "render/transforms.h"
#include "shaders/program_builder.h"

namespace {

constexpr int kMinGlowTexture = 512;

// A 13-tap kernel along one axis, appended to the program being built: weights in alpha only,
// fixed offsets added to coordinate 0. Taps alternate sides (+1, -1, +2, -2 ...), so tap i has
// weight g(i/2). Each tap is clamped to local 0, the edge of the region the pass's copy wrote

// The colour matrix's three rows over the texel into sum.r, g, b.
void AppendColourMatrixText ()
{
    AppendProgramFormat ("DP4 sum.r,texel,program.local[%d];DP4 sum.g,texel,program.local[%d];"
                         "DP4 sum.b,texel,program.local[%d];\n",
                         kGlowLocalColourMatrix, kGlowLocalColourMatrix + 1, kGlowLocalColourMatrix + 2);
}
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
    AppendProgramFormat ("PARAM edge = program.local[%d];\n", kGlowLocalEdge);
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

void BuildArbProgram (uint32_t* program, bool secondPass)
{
    SetProgramOwner ("glow %s pass", secondPass ? "second" : "first");
    BeginProgram (program, GL_FRAGMENT_PROGRAM_ARB);
    AppendGlowText (secondPass);
    EndProgram (*program, GL_FRAGMENT_PROGRAM_ARB);
}

void SetProgramColor (bool nv, uint32_t program, int local, const char* name, const float* v)
{
    if (nv)
        glExt.glProgramNamedParameter4fNV (program, static_cast<GLsizei> (std::strlen (name)),
                                      reinterpret_cast<const GLubyte*> (name), v[0], v[1], v[2], v[3]);
    else
        glExt.glProgramLocalParameter4fvARB (GL_FRAGMENT_PROGRAM_ARB, local, v);
}

// ---- Where the glow lies ------------------------------------------------------------------------

// The picture cut into at most kGlowTileColumns x kGlowTileRows tiles; each tile's flags say whether
// the horizontal blur can give it something (across) and whether the final blur can (glow).
struct GlowTileMap {
    int columns, rows, tileWidth, tileHeight;
    bool across[kGlowTileRows][kGlowTileColumns];
    bool glow[kGlowTileRows][kGlowTileColumns];
    bool anyAlpha;
};

void BuildGlowTilePrograms (QuarnGlowTiles& tiles)
{
    // Each output pixel is the largest alpha of the 4 x 4 texels below its texture coordinate, the
    // block's centre (local 0 = one texel across and up).
    SetProgramOwner ("glow block alpha");
    BeginProgram (&tiles.blockProgram, GL_FRAGMENT_PROGRAM_ARB);
    AppendProgramFormat ("PARAM texel = program.local[%d];\nTEMP at, sample, largest;\n", kGlowLocalTexel);
    AppendProgramText ("MOV largest, 0;\n");
    for (int b = 0; b < kGlowBlock; ++b)
        for (int a = 0; a < kGlowBlock; ++a) {
            AppendProgramFormat ("MAD at, {%.1f, %.1f, 0, 0}, texel, fragment.texcoord[0];\n",
                                 a - 0.5 * (kGlowBlock - 1), b - 0.5 * (kGlowBlock - 1));
            AppendProgramText ("TEX sample, at, texture[0], 2D;\nMAX largest, largest, sample;\n");
        }
    AppendProgramText ("MOV result.color, largest;\n");
    EndProgram (tiles.blockProgram, GL_FRAGMENT_PROGRAM_ARB);
    // The second pass's last steps with nothing blurred: the blurred alpha is 0, so the glow adds
    // nothing and the picture is only graded.
    SetProgramOwner ("glow grading");
    BeginProgram (&tiles.gradeProgram, GL_FRAGMENT_PROGRAM_ARB);
    AppendProgramText ("TEMP texel, sum;\nTEX texel, fragment.texcoord[0],texture[0],2D;\n"
                       "MOV texel.a,1;\n");
    AppendColourMatrixText ();
    AppendProgramText ("MOV sum.a,0;\n"
                       "MOV result.color,sum;\n");
    EndProgram (tiles.gradeProgram, GL_FRAGMENT_PROGRAM_ARB);
}

// The programs the first time, and room for the blocks of a picture of width x height. False when
// either cannot be had (the blurs then cover the whole picture).
bool PrepareGlowTiles (QuarnScreenState* screen, int width, int height)
{
    QuarnGlowTiles& tiles = screen->glowTiles;
    if (tiles.unavailable != 0)
        return false;
    if (tiles.blockProgram == 0) {
        BuildGlowTilePrograms (tiles);
        if (!CheckProgramBuilder (nullptr)) {
            tiles.unavailable = 1;
            return false;
        }
    }
    const int64_t needed = int64_t ((width + kGlowBlock - 1) / kGlowBlock) * ((height + kGlowBlock - 1) / kGlowBlock);
    if (needed > tiles.blockCapacity) {
        void* grown = needed <= INT32_MAX ? QuarnResize (tiles.blocks, size_t (needed), 1, nullptr) : nullptr;
        if (grown == nullptr) {
            tiles.unavailable = 1;
            return false;
        }
        tiles.blocks = static_cast<uint8_t*> (grown);
        tiles.blockCapacity = int32_t (needed);
    }
    return true;
}

// Pixels, beyond a tile's edge, from which a non-zero alpha can reach it: through the shrink and the
// stretched horizontal blur (x1, y1; the taps reach 0.006 of the texture across, one texel of
// filtering on each side of every step), and through the vertical blur (x2, y2; 0.024 of the
// texture up and down). Generous by a few pixels.
struct GlowReach {
    int x1, y1, x2, y2;
};

GlowReach ReachOfGlow (const QuarnScreenCopy& copy, int n)
{
    GlowReach r;
    r.x1 = static_cast<int> (std::ceil (n * (0.006f * copy.textureWidth + 3.0f))) + n + 2;
    r.y1 = 3 * n + 2;
    r.x2 = 2;
    r.y2 = static_cast<int> (std::ceil (0.024f * copy.textureHeight)) + 3;
    return r;
}

// The tile rectangle (c, r) in picture pixels, clipped to the picture.
void TileRect (const GlowTileMap& map, int c, int r, int w, int h, int rect[4])
{
    rect[0] = c * map.tileWidth;
    rect[1] = r * map.tileHeight;
    rect[2] = (c + 1) * map.tileWidth < w ? map.tileWidth : w - rect[0];
    rect[3] = (r + 1) * map.tileHeight < h ? map.tileHeight : h - rect[1];
}

// Spreads the set blocks (bit `from`) by reach blocks across and up, into bit `to`: a box spread,
// done along rows and then along columns (bit 0x80 holds the rows' result).
void SpreadBlocks (uint8_t* blocks, int bw, int bh, uint8_t from, uint8_t to, int reachX, int reachY)
{
    for (int y = 0; y < bh; ++y) {
        uint8_t* row = blocks + y * bw;
        int last = -1 - reachX;                // the last set block seen to the left
        for (int x = 0; x < bw; ++x) {
            if (row[x] & from)
                last = x;
            row[x] = uint8_t (x - last <= reachX ? row[x] | 0x80 : row[x] & ~0x80);
        }
        last = bw + reachX;                    // and to the right
        for (int x = bw - 1; x >= 0; --x) {
            if (row[x] & from)
                last = x;
            if (last - x <= reachX)
                row[x] |= 0x80;
        }
    }
    for (int x = 0; x < bw; ++x) {
        int last = -1 - reachY;
        for (int y = 0; y < bh; ++y) {
            if (blocks[y * bw + x] & 0x80)
                last = y;
            if (y - last <= reachY)
                blocks[y * bw + x] |= to;
        }
        last = bh + reachY;
        for (int y = bh - 1; y >= 0; --y) {
            if (blocks[y * bw + x] & 0x80)
                last = y;
            if (last - y <= reachY)
                blocks[y * bw + x] |= to;
        }
    }
}

// Every tile marked: the whole picture is blurred.
void MarkEveryTile (GlowTileMap& map)
{
    for (int r = 0; r < kGlowTileRows; ++r)
        for (int c = 0; c < kGlowTileColumns; ++c)
            map.across[r][c] = map.glow[r][c] = true;
    map.anyAlpha = true;
}

// The picture is the texture on unit 0. Draws the largest alpha of each block into the alpha of
// the lower-left corner of the picture being drawn (which every later pass writes again), reads it
// back, spreads it by the blurs' reach and marks the tiles that reach touches.
void FindGlowTiles (QuarnScreenState* screen, const QuarnScreenCopy& copy, int n, GlowTileMap& map)
{
    QuarnGlowTiles& tiles = screen->glowTiles;
    const int w = copy.width, h = copy.height;
    const int bw = (w + kGlowBlock - 1) / kGlowBlock, bh = (h + kGlowBlock - 1) / kGlowBlock;
    // The quad covers bw x bh pixels; pixel (i, j) has the coordinate of block (i, j)'s centre.
    const float right = 2.0f * float (bw) / float (w) - 1.0f, top = 2.0f * float (bh) / float (h) - 1.0f;
    const float u = float (bw * kGlowBlock) / copy.textureWidth, v = float (bh * kGlowBlock) / copy.textureHeight;
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glColorMask (GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    glEnable (GL_FRAGMENT_PROGRAM_ARB);
    BindFragmentProgram (GL_FRAGMENT_PROGRAM_ARB, tiles.blockProgram);
    const float texel[4] = {1.0f / copy.textureWidth, 1.0f / copy.textureHeight, 0.0f, 0.0f};
    glExt.glProgramLocalParameter4fvARB (GL_FRAGMENT_PROGRAM_ARB, kGlowLocalTexel, texel);
    // Clockwise from the top left.
    DrawTexturedQuad ({{0, v}, {u, v}, {u, 0}, {0, 0}}, {{-1, top}, {right, top}, {right, -1}, {-1, -1}});
    glDisable (GL_FRAGMENT_PROGRAM_ARB);
    glColorMask (GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

    GLint alignment = 4;
    glGetIntegerv (GL_PACK_ALIGNMENT, &alignment);
    glPixelStorei (GL_PACK_ALIGNMENT, 1);
    glReadPixels (copy.x, copy.y, bw, bh, GL_ALPHA, GL_UNSIGNED_BYTE, tiles.blocks);
    glPixelStorei (GL_PACK_ALIGNMENT, alignment);

    // Bit 1: alpha in the block; 2: the horizontal blur reaches it; 4: the final blur does.
    map.anyAlpha = false;
    for (int i = 0; i < bw * bh; ++i) {
        tiles.blocks[i] = tiles.blocks[i] != 0 ? 1 : 0;
        map.anyAlpha = map.anyAlpha || tiles.blocks[i] != 0;
    }
    if (!map.anyAlpha)
        return;
    const GlowReach reach = ReachOfGlow (copy, n);
    const auto blocksOf = [] (int pixels) { return (pixels + kGlowBlock - 1) / kGlowBlock + 1; };
    SpreadBlocks (tiles.blocks, bw, bh, 1, 2, blocksOf (reach.x1), blocksOf (reach.y1));
    SpreadBlocks (tiles.blocks, bw, bh, 2, 4, blocksOf (reach.x2), blocksOf (reach.y2));
    for (int y = 0; y < bh; ++y)
        for (int x = 0; x < bw; ++x) {
            const uint8_t b = tiles.blocks[y * bw + x];
            // Every tile the block's pixels fall in.
            const int r0 = (y * kGlowBlock) / map.tileHeight, c0 = (x * kGlowBlock) / map.tileWidth;
            const int r1 = std::min (map.rows - 1, ((y + 1) * kGlowBlock - 1) / map.tileHeight);
            const int c1 = std::min (map.columns - 1, ((x + 1) * kGlowBlock - 1) / map.tileWidth);
            for (int r = r0; r <= r1; ++r)
                for (int c = c0; c <= c1; ++c) {
                    map.across[r][c] = map.across[r][c] || (b & 2) != 0;
                    map.glow[r][c] = map.glow[r][c] || (b & 4) != 0;
                }
        }
}

void DrawQuadOrClear (const float (*uv)[2], const float (*xy)[2])
{
    if (uv == nullptr) {
        glClear (GL_COLOR_BUFFER_BIT);
        return;
    }
    DrawTexturedQuad (*reinterpret_cast<const float (*)[4][2]> (uv), *reinterpret_cast<const float (*)[4][2]> (xy));
}

// The full-picture quad drawn only over the tiles whose flag is `wanted`, one scissored draw per
// run of such tiles along a row: the pixels drawn get what the whole quad gives them.
// With uv null, clears them instead.
void DrawQuadOnTiles (const QuarnScreenCopy& copy, const GlowTileMap& map,
                      const bool (&flags)[kGlowTileRows][kGlowTileColumns], bool wanted,
                      const float (*uv)[2], const float (*xy)[2])
{
    int count = 0;
    for (int r = 0; r < map.rows; ++r)
        for (int c = 0; c < map.columns; ++c)
            count += flags[r][c] == wanted ? 1 : 0;
    if (count == 0)
        return;
    if (count == map.rows * map.columns) {
        DrawQuadOrClear (uv, xy);
        return;
    }
    glEnable (GL_SCISSOR_TEST);
    for (int r = 0; r < map.rows; ++r)
        for (int c = 0; c < map.columns;) {
            if (flags[r][c] != wanted) {
                ++c;
                continue;
            }
            int end = c;
            while (end < map.columns && flags[r][end] == wanted)
                ++end;
            int first[4], last[4];
            TileRect (map, c, r, copy.width, copy.height, first);
            TileRect (map, end - 1, r, copy.width, copy.height, last);
            glScissor (copy.x + first[0], copy.y + first[1], last[0] + last[2] - first[0], first[3]);
            DrawQuadOrClear (uv, xy);
            c = end;
        }
    glDisable (GL_SCISSOR_TEST);
}

int CountTiles (const GlowTileMap& map, const bool (&flags)[kGlowTileRows][kGlowTileColumns])
{
    int count = 0;
    for (int r = 0; r < map.rows; ++r)
        for (int c = 0; c < map.columns; ++c)
            count += flags[r][c] ? 1 : 0;
    return count;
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
    AppendProgramFormat ("MAD_SAT texel,program.local[%d], sum.a,texel;\n", kGlowLocalColour);
    AppendProgramText ("MOV texel.a,1;\n");
    AppendColourMatrixText ();
    AppendProgramText ("MOV result.color,sum;\n");
}

int GlowTextureSize (int size)
{
    int texture = kMinGlowTexture;
    while (texture < size)
        texture *= 2;
    return texture;
}

void PrepareSceneScreenTargets (QuarnScreenState* screen, const QuarnRenderState* state, QuarnScene* scene)
{
    QuarnSceneDescription& d = scene->description;
    // The picture the window draws, windowed or full screen; a window that grows later grows the
    // texture with it (BeginScreenPass).
    d.glowWidth = GlowTextureSize (state->geometry.renderWidth);
    d.glowHeight = GlowTextureSize (state->geometry.renderHeight);

    // The glow pass copies the frame into this texture whether or not the scene grades its
    // colours, so a glowing scene needs it too.
    if ((d.colorTransform != nullptr || d.glowEnabled != 0) && screen->screenCopyTexture == 0)
        CreateScreenCopyTexture (screen, d.glowWidth, d.glowHeight);
    if (d.glowEnabled != 0 && screen->glowFirstProgram == 0) {
        if (UseNVFragmentPrograms (state->capabilities)) {
            LoadProgramFile (&screen->glowFirstProgram, GL_FRAGMENT_PROGRAM_NV, "Demo/glow_h.fp");
            LoadProgramFile (&screen->glowSecondProgram, GL_FRAGMENT_PROGRAM_NV, "Demo/glow_v.fp");
        } else {
            BuildArbProgram (&screen->glowFirstProgram, false);
            BuildArbProgram (&screen->glowSecondProgram, true);
        }
    }
}

namespace {

// The tiles the blurs can change: found from the picture's glow alpha, or every tile where that
// cannot be done (the NV programs come from files and are run everywhere; before playback every
// pass runs, whatever the glow alpha of the scene's first frame). The picture is on unit 0.
GlowTileMap PlanGlowTiles (QuarnScreenState* screen, const QuarnRenderState* state, const QuarnScreenCopy& copy,
                           bool nv, int n)
{
    const int w = copy.width, h = copy.height;
    GlowTileMap map {};
    // Tiles of about kGlowTilePixels: finer ones cost more scissored draws than they save.
    map.columns = std::clamp ((w + kGlowTilePixels - 1) / kGlowTilePixels, 1, kGlowTileColumns);
    map.rows = std::clamp ((h + kGlowTilePixels - 1) / kGlowTilePixels, 1, kGlowTileRows);
    map.tileWidth = std::max (1, (w + map.columns - 1) / map.columns);
    map.tileHeight = std::max (1, (h + map.rows - 1) / map.rows);
    if (!nv && PrepareGlowTiles (screen, w, h))
        FindGlowTiles (screen, copy, n, map);
    if (nv || screen->glowTiles.unavailable != 0 || state->drawingUnseen != 0)
        MarkEveryTile (map);
    screen->glowTiles.blurredTiles = CountTiles (map, map.glow);
    return map;
}

// The glow intensity shrunk by n into the lower-left corner, then blurred across and stretched back
// over the viewport, in alpha only; the picture is taken again afterwards for the final pass.
void BlurGlowAcross (QuarnScreenState* screen, const QuarnScreenCopy& copy, const GlowTileMap& map, GLenum target,
                     bool nv, int n)
{
    const int w = copy.width, h = copy.height;
    const float u = static_cast<float> (w) / copy.textureWidth, v = static_cast<float> (h) / copy.textureHeight;
    glColorMask (GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    // Only the shrunk corner is read (its taps clamped to its last texels), and the shrink
    // draws all of it: the clear is kept for the texel beyond each edge, which filtering
    // touches with weight 0. The horizontal blur writes the rest of the alpha again.
    // The scissor goes back as it was: before playback it keeps the passes in their corner.
    GLint scissor[4];
    glGetIntegerv (GL_SCISSOR_BOX, scissor);
    const bool scissored = glIsEnabled (GL_SCISSOR_TEST) == GL_TRUE;
    glEnable (GL_SCISSOR_TEST);
    glScissor (copy.x, copy.y, w / n + 1, h / n + 1);
    glClear (GL_COLOR_BUFFER_BIT);
    glScissor (scissor[0], scissor[1], scissor[2], scissor[3]);
    if (!scissored)
        glDisable (GL_SCISSOR_TEST);
    glColor4f (1.0f, 1.0f, 1.0f, 1.0f);
    const float edge = 2.0f / static_cast<float> (n) - 1.0f;
    DrawTexturedQuad ({{0, v}, {u, v}, {u, 0}, {0, 0}}, {{-1, edge}, {edge, edge}, {edge, -1}, {-1, -1}});

    TakePicture (screen, copy, w / n + 64, h / n + 64);
    glEnable (target);
    BindFragmentProgram (target, screen->glowFirstProgram);
    // The horizontal taps stay inside the shrunk glow, the vertical ones inside the picture.
    float shrunkEdge[4];
    ScreenCopyEdge (copy, w / n, h / n, shrunkEdge);
    if (!nv)
        glExt.glProgramLocalParameter4fvARB (GL_FRAGMENT_PROGRAM_ARB, kGlowLocalEdge, shrunkEdge);
    const float un = u / static_cast<float> (n), vn = v / static_cast<float> (n);
    // Tiles the blur cannot reach keep the picture's alpha, which is 0 there as the blur's is.
    const float shrunkUv[4][2] = {{0, vn}, {un, vn}, {un, 0}, {0, 0}};
    const float wholeXy[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    DrawQuadOnTiles (copy, map, map.across, true, shrunkUv, wholeXy);
    glDisable (target);
    // In the window the shrunk glow lies under the picture itself: there the tiles left out
    // get the zeros the blur would have written.
    if (screen->pictureTargets.current == 0)
        DrawQuadOnTiles (copy, map, map.across, false, nullptr, nullptr);

    TakePicture (screen, copy, w, h);
    glColorMask (GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// The final pass: the vertical blur with the glow colour and the colour matrix on the tiles the
// glow reaches, the colour matrix alone elsewhere; into the window when nothing reads the picture
// after it (copy then gets the window's corner).
void DrawGlowAndGrade (QuarnScreenState* screen, const QuarnRenderState* state, QuarnScreenCopy* copy,
                       const GlowTileMap& map, GLenum target, bool nv, const QuarnSceneDescription& d,
                       const float colorMatrix[16], const float pictureEdge[4])
{
    const float u = static_cast<float> (copy->width) / copy->textureWidth;
    const float v = static_cast<float> (copy->height) / copy->textureHeight;
    FinishPictureInWindow (screen, state, copy);
    glEnable (target);
    BindFragmentProgram (target, screen->glowSecondProgram);
    if (!nv)
        glExt.glProgramLocalParameter4fvARB (GL_FRAGMENT_PROGRAM_ARB, kGlowLocalEdge, pictureEdge);
    SetProgramColor (nv, screen->glowSecondProgram, kGlowLocalColour, kNamedGlowColour, d.glowColor);
    for (int row = 0; row < kColourMatrixRows; ++row)
        SetProgramColor (nv, screen->glowSecondProgram, kGlowLocalColourMatrix + row, kNamedColourMatrixRows[row],
                         &colorMatrix[4 * row]);
    const float uv[4][2] = {{0, v}, {u, v}, {u, 0}, {0, 0}};
    const float xy[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    DrawQuadOnTiles (*copy, map, map.glow, true, uv, xy);
    const bool gradeOnlySomewhere = screen->glowTiles.blurredTiles < map.rows * map.columns;
    if (!nv && screen->glowTiles.gradeProgram != 0 && (gradeOnlySomewhere || state->drawingUnseen != 0)) {
        BindFragmentProgram (target, screen->glowTiles.gradeProgram);
        for (int row = 0; row < kColourMatrixRows; ++row)
            glExt.glProgramLocalParameter4fvARB (GL_FRAGMENT_PROGRAM_ARB, kGlowLocalColourMatrix + row,
                                                 &colorMatrix[4 * row]);
        // Before playback, where every tile was blurred, the grading is drawn over them once more.
        if (gradeOnlySomewhere)
            DrawQuadOnTiles (*copy, map, map.glow, false, uv, xy);
        else
            DrawQuadOrClear (uv, xy);
    }
    glDisable (target);
}

}  // namespace

void GlowPass (QuarnScreenState* screen, const QuarnRenderState* state, const QuarnScene* scene, int time)
{
    const QuarnSceneDescription& d = scene->description;
    if (d.glowEnabled == 0)
        return;
    const bool nv = UseNVFragmentPrograms (state->capabilities);
    const GLenum target = nv ? GL_FRAGMENT_PROGRAM_NV : GL_FRAGMENT_PROGRAM_ARB;
    const int n = d.glowReduction != 0 ? d.glowReduction : 1;

    QuarnScreenCopy copy {};
    BeginScreenPass (screen, &state->geometry, target, &copy);
    // Inside the pass: the evaluation works on a texture matrix and leaves the model-view current.
    float colorMatrix[16];
    EvaluateColorTransform (d.colorTransform, colorMatrix, time);
    TakePicture (screen, copy, copy.width, copy.height);
    const GlowTileMap map = PlanGlowTiles (screen, state, copy, nv, n);
    float pictureEdge[4];
    ScreenCopyEdge (copy, copy.width, copy.height, pictureEdge);
    // A picture without glow alpha blurs to nothing: the shrink and the horizontal blur would only
    // write zeros over zeros.
    if (map.anyAlpha)
        BlurGlowAcross (screen, copy, map, target, nv, n);
    DrawGlowAndGrade (screen, state, &copy, map, target, nv, d, colorMatrix, pictureEdge);
    EndScreenPass (copy);
}
