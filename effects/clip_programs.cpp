// The clip passes' programs (masked, plain, electro) and the electro path's noise texture.
#include "effects/clip_programs.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "base/gl_extensions.h"
#include "base/status.h"
#include "effects/clips.h"
#include "effects/pass_program_slots.h"
#include "shaders/program_builder.h"

namespace {

constexpr int kNoiseSize = 32;            // texels along each edge of the electro noise
constexpr int kNoiseCells = 8;            // lattice cells along each edge of its coarse octave

void BuildArbProgram (uint32_t* program, const char* owner, const char* text)
{
    SetProgramOwner ("%s", owner);
    BeginProgram (program, GL_FRAGMENT_PROGRAM_ARB);
    AppendProgramText (text);
    EndProgram (*program, GL_FRAGMENT_PROGRAM_ARB);
}

// A lattice value in 0..1 for cell (x, y, z) of a field, wrapped so that the noise tiles.
float LatticeValue (int x, int y, int z, int cells, uint32_t field)
{
    uint32_t h = uint32_t ((x + cells) % cells) * 73856093u ^ uint32_t ((y + cells) % cells) * 19349663u ^
                 uint32_t ((z + cells) % cells) * 83492791u ^ field * 2654435761u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return float (h & 0xFFFFu) / 65535.0f;
}

// Smooth value noise of one octave at texel (x, y, z), tiling over the texture.
float ValueNoise (int x, int y, int z, int cells, uint32_t field)
{
    const float scale = float (cells) / float (kNoiseSize);
    const float p[3] = {float (x) * scale, float (y) * scale, float (z) * scale};
    int cell[3];
    float f[3];
    for (int i = 0; i < 3; ++i) {
        cell[i] = int (std::floor (p[i]));
        const float u = p[i] - float (cell[i]);
        f[i] = u * u * (3.0f - 2.0f * u);
    }
    float value = 0.0f;
    for (int corner = 0; corner < 8; ++corner) {
        const int dx = corner & 1, dy = (corner >> 1) & 1, dz = (corner >> 2) & 1;
        const float weight = (dx ? f[0] : 1.0f - f[0]) * (dy ? f[1] : 1.0f - f[1]) * (dz ? f[2] : 1.0f - f[2]);
        value += weight * LatticeValue (cell[0] + dx, cell[1] + dy, cell[2] + dz, cells, field);
    }
    return value;
}

// RGB noise: red shifts the picture, green bends the arc, blue makes it flicker.
void MakeNoiseTexture (uint32_t* texture)
{
    std::vector<uint8_t> texels (size_t (kNoiseSize) * kNoiseSize * kNoiseSize * 3);
    size_t i = 0;
    for (int z = 0; z < kNoiseSize; ++z)
        for (int y = 0; y < kNoiseSize; ++y)
            for (int x = 0; x < kNoiseSize; ++x)
                for (uint32_t field = 0; field < 3; ++field) {
                    const float n = 0.67f * ValueNoise (x, y, z, kNoiseCells, field) +
                                    0.33f * ValueNoise (x, y, z, 2 * kNoiseCells, field + 3);
                    texels[i++] = uint8_t (std::lround (n * 255.0f));
                }
    glGenTextures (1, texture);
    glBindTexture (GL_TEXTURE_3D, *texture);
    glTexParameteri (GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri (GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri (GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_REPEAT);
    glTexParameteri (GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri (GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    GLint alignment = 4;
    glGetIntegerv (GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei (GL_UNPACK_ALIGNMENT, 1);
    glExt.glTexImage3DEXT (GL_TEXTURE_3D, 0, GL_RGB8, kNoiseSize, kNoiseSize, kNoiseSize, 0, GL_RGB, GL_UNSIGNED_BYTE,
                           texels.data ());
    glPixelStorei (GL_UNPACK_ALIGNMENT, alignment);
    glBindTexture (GL_TEXTURE_3D, 0);
}

void MakeWhiteTexture (uint32_t* texture)
{
    const uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures (1, texture);
    glBindTexture (GL_TEXTURE_2D, *texture);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glBindTexture (GL_TEXTURE_2D, 0);
}

}  // namespace

// The texts are fixed: they read the opacity from this slot.
static_assert (kClipLocalAlpha == 0, "the clip programs read their opacity from program.local[0]");

const char* MaskedClipProgramText ()
{
    return "TEMP sum,alpha;\n"
           "TEX sum, fragment.texcoord[0], texture[0], 2D;\n"
           "TEX alpha, fragment.texcoord[0], texture[1], 2D;\n"
           "MOV sum.a, alpha.r;\n"
           "MUL sum.a, sum.a,program.local[0].r;\n"
           "MOV result.color, sum;\n";
}

const char* PlainClipProgramText ()
{
    return "TEMP sum;\n"
           "TEX sum, fragment.texcoord[0], texture[0], 2D;\n"
           "MOV sum.a, program.local[0].r;\n"
           "MOV result.color, sum;\n";
}

// Texture coordinates of the electro quads (see DrawClips): 0 the picture window; 1 the noise
// field (x -1..1 across, y scrolling with the clip's time, z the time); 2 the place in the clip,
// x -0.4..0.4 across and |y| 1 on the middle line, 0 on the top and bottom edges (y < 0 in the
// upper half).
const char* ElectroClipProgramText ()
{
    return "TEMP pic, mask, noise, coord, band, arc;\n"
           "PARAM alpha = program.local[0];\n"
           "PARAM shimmer = {0.024, 0, 0, 0};\n"
           "PARAM shimmerCentre = {-0.012, 0, 0, 0};\n"
           // arc displacement scale and its centre, core and halo falloff
           "PARAM arcShape = {0.7, -0.35, 7.0, 2.5};\n"
           "PARAM arcColor = {0.55, 0.75, 1.0, 1.0};\n"
           // 1 / 0.4^2 for the fade towards the ends, halo strength, sign factors
           "PARAM k = {6.25, 0.3, -2.0, 1.0};\n"
           "TEX noise, fragment.texcoord[1], texture[2], 3D;\n"
           "MAD coord, noise.r, shimmer, fragment.texcoord[0];\n"
           "ADD coord, coord, shimmerCentre;\n"
           "TEX pic, coord, texture[0], 2D;\n"
           "TEX mask, coord, texture[1], 2D;\n"
           // signed distance from the middle line: +1 at the top edge, -1 at the bottom edge
           "ABS band.x, fragment.texcoord[2].y;\n"
           "SUB band.x, k.w, band.x;\n"
           "SGE band.y, fragment.texcoord[2].y, 0;\n"
           "MAD band.y, band.y, k.z, k.w;\n"
           "MUL band.x, band.x, band.y;\n"
           "MAD band.z, noise.g, arcShape.x, arcShape.y;\n"
           "SUB band.z, band.x, band.z;\n"
           "ABS band.z, band.z;\n"
           "MAD_SAT arc.x, band.z, -arcShape.z, k.w;\n"
           "MAD_SAT arc.y, band.z, -arcShape.w, k.w;\n"
           "MUL arc.x, arc.x, arc.x;\n"
           "MAD arc.x, arc.y, k.y, arc.x;\n"
           "MUL band.w, fragment.texcoord[2].x, fragment.texcoord[2].x;\n"
           "MAD_SAT band.w, band.w, -k.x, k.w;\n"
           "MUL arc.x, arc.x, band.w;\n"
           "MUL arc.x, arc.x, noise.b;\n"
           "ADD arc.x, arc.x, arc.x;\n"
           "MAD_SAT pic.xyz, arcColor, arc.x, pic;\n"
           "MAX pic.w, mask.x, arc.x;\n"
           "MUL_SAT pic.w, pic.w, alpha.x;\n"
           "MOV result.color, pic;\n";
}

bool BuildClipPrograms (QuarnClipState* clipState, QuarnError* error)
{
    QuarnClipState& clips = *clipState;
    BuildArbProgram (&clips.maskedProgram, "masked clip program", MaskedClipProgramText ());
    BuildArbProgram (&clips.plainProgram, "plain clip program", PlainClipProgramText ());
    bool electro = false;
    for (int i = 0; i < clips.clipCount; ++i)
        electro = electro || clips.clips[i].electro != 0;
    if (!electro || clips.electroProgram != 0)
        return true;
    if (glExt.glTexImage3DEXT == nullptr)
        return Failf (error, 1, "%s: an electro clip needs 3D textures, which this driver does not offer", kClipScript);
    BuildArbProgram (&clips.electroProgram, "electro clip program", ElectroClipProgramText ());
    MakeNoiseTexture (&clips.electroNoise);
    MakeWhiteTexture (&clips.electroWhite);
    return true;
}
