// Radiance-transfer tables and lights: the spherical-harmonic basis, the direction strata, the
// textures, buffers and programs of the bake, and the per-frame projection of the lights.
#include "render/radiance_transfer.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "assets/scene.h"
#include "base/gl_extensions.h"
#include "render/render_state.h"
#include "shaders/program_builder.h"
#include "shaders/program_slots.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Doubles: the table runs to 32!, far past what 32- or 64-bit integers hold. Only up to 6! is used.
constexpr std::array<double, kFactorialCount> kFactorial = [] {
    std::array<double, kFactorialCount> table {};
    table[0] = 1.0;
    for (int i = 1; i < kFactorialCount; ++i)
        table[i] = table[i - 1] * i;
    return table;
}();

// Jitter of the direction strata: the classic 15-bit C library generator with its default seed,
// so every machine bakes and lights with the same 4096 directions whatever else draws numbers.
struct StrataGenerator {
    uint32_t seed = 1;
    double Next ()
    {
        seed = seed * 214013u + 2531011u;
        return static_cast<double> ((seed >> 16) & 0x7fff) / 32767.0;
    }
};

void FillDirections (QuarnRadianceTransfer* transfer)
{
    StrataGenerator generator;
    for (int i = 0; i < kDirectionStrata; ++i)
        for (int j = 0; j < kDirectionStrata; ++j) {
            const double u = (generator.Next () + i) / kDirectionStrata;
            const double v = (generator.Next () + j) / kDirectionStrata;
            const double theta = 2.0 * std::acos (std::sqrt (std::max (0.0, 1.0 - u)));
            const double phi = 2.0 * kPi * v;
            const int k = kDirectionStrata * i + j;
            transfer->directions[k][0] = static_cast<float> (phi);
            transfer->directions[k][1] = static_cast<float> (theta);
            transfer->sampleVectors[k][0] = static_cast<float> (std::sin (theta) * std::cos (phi));
            transfer->sampleVectors[k][1] = static_cast<float> (std::sin (theta) * std::sin (phi));
            transfer->sampleVectors[k][2] = static_cast<float> (std::cos (theta));
            // The same bins as the bake's nearest lookup of the direction code; phi = 2 pi (a
            // jitter of exactly 1 in the last stratum) stays in the last column.
            const int row = std::min (kBasisRows - 1, static_cast<int> (kBasisRows * theta / kPi));
            const int column = std::min (kBasisColumns - 1, static_cast<int> (kBasisColumns * phi / (2.0 * kPi)));
            transfer->sampleTexels[k] = static_cast<uint16_t> (row * kBasisColumns + column);
        }
}

// Each texel holds the harmonic at its centre, the direction the bake's nearest lookup of the
// direction code (green = theta / pi, red = phi / 2pi) and the lights' bins map to it.
void FillBasis (QuarnRadianceTransfer* transfer)
{
    for (int l = 0; l < kShBands; ++l)
        for (int m = -l; m <= l; ++m) {
            const int n = l * (l + 1) + m;
            for (int r = 0; r < kBasisRows; ++r)
                for (int c = 0; c < kBasisColumns; ++c)
                    transfer->basis[r][c][n] = static_cast<float> (
                        ShBasis (l, m, (r + 0.5) * kPi / kBasisRows, (c + 0.5) * 2.0 * kPi / kBasisColumns));
        }
}

// Weight of tile pixel (i, j), with the final pi / 256 of the reduction: the pixel looks along
// (x T, y T, 1) with x, y its centre in -1 .. 1 and T = tan 55.7 degrees, and covers the solid angle
// (2T / 32)^2 cos^3; times the cosine to the normal that is (T^2 / pi) cos^4 after the pi / 256.
// The sum over a fully open tile is then the cosine-weighted solid angle the view sees.
float TileWeight (int i, int j)
{
    const double t = std::tan (kBakeViewHalfAngle * kPi / 180.0);
    const double x = (2.0 * i + 1.0) / kWeightTableSize - 1.0;
    const double y = (2.0 * j + 1.0) / kWeightTableSize - 1.0;
    const double cos2 = 1.0 / (1.0 + t * t * (x * x + y * y));
    return static_cast<float> (t * t / kPi * cos2 * cos2);
}

// The caps of the direction sphere's quads (corners as MakeBuffers places them). A view sees
// directions up to its corner's angle from the axis, atan (sqrt 2 tan 55.7 degrees) = 64.3
// degrees; a quad is out of sight when its cap lies wholly beyond that, with a degree to spare.
void FillSphereCaps (QuarnRadianceTransfer* transfer)
{
    const double corner = std::atan (std::sqrt (2.0) * std::tan (kBakeViewHalfAngle * kPi / 180.0));
    const double margin = kPi / 180.0;
    auto direction = [] (int r, int c, double out[3]) {
        const double theta = r * kPi / (kSphereRings - 1);
        const double phi = c * 2.0 * kPi / (kSphereColumns - 1);
        out[0] = std::sin (theta) * std::cos (phi);
        out[1] = std::sin (theta) * std::sin (phi);
        out[2] = std::cos (theta);
    };
    for (int r = 0; r < kSphereRings - 1; ++r)
        for (int c = 0; c < kSphereColumns - 1; ++c) {
            double corners[4][3];
            direction (r, c, corners[0]);
            direction (r + 1, c, corners[1]);
            direction (r + 1, c + 1, corners[2]);
            direction (r, c + 1, corners[3]);
            double centre[3] = {0, 0, 0};
            for (const auto& p : corners)
                for (int a = 0; a < 3; ++a)
                    centre[a] += p[a];
            const double length = std::sqrt (centre[0] * centre[0] + centre[1] * centre[1] + centre[2] * centre[2]);
            for (double& a : centre)
                a /= length;
            double radius = 0.0;
            for (const auto& p : corners) {
                const double cosine = std::clamp (p[0] * centre[0] + p[1] * centre[1] + p[2] * centre[2], -1.0, 1.0);
                radius = std::max (radius, std::acos (cosine));
            }
            const int quad = r * (kSphereColumns - 1) + c;
            for (int a = 0; a < 3; ++a)
                transfer->sphereQuadCentres[quad][a] = static_cast<float> (centre[a]);
            const double limit = corner + radius + margin;
            transfer->sphereQuadLimits[quad] = limit >= kPi ? -2.0f : static_cast<float> (std::cos (limit));
        }
}

uint32_t MakeTexture (GLint wrap)
{
    GLuint texture = 0;
    glGenTextures (1, &texture);
    glBindTexture (GL_TEXTURE_2D, texture);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return texture;
}

void MakeTextures (QuarnRadianceTransfer* transfer)
{
    std::vector<float> texels (static_cast<size_t> (kBasisRows) * kBasisColumns * 4);
    for (int j = 0; j < kWeightTableSize; ++j)
        for (int i = 0; i < kWeightTableSize; ++i)
            std::fill_n (&texels[(static_cast<size_t> (j) * kWeightTableSize + i) * 4], 4, TileWeight (i, j));
    transfer->weightTexture = MakeTexture (GL_CLAMP);
    glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA_FLOAT32_ATI, kWeightTableSize, kWeightTableSize, 0, GL_RGBA, GL_FLOAT,
                  texels.data ());

    for (int q = 0; q < kShGroups; ++q) {
        for (int r = 0; r < kBasisRows; ++r)
            for (int c = 0; c < kBasisColumns; ++c)
                std::memcpy (&texels[(static_cast<size_t> (r) * kBasisColumns + c) * 4], &transfer->basis[r][c][4 * q],
                             4 * sizeof (float));
        transfer->basisTextures[q] = MakeTexture (GL_CLAMP_TO_EDGE);
        glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA_FLOAT32_ATI, kBasisColumns, kBasisRows, 0, GL_RGBA, GL_FLOAT,
                      texels.data ());
    }

    transfer->readBackTexture = MakeTexture (GL_CLAMP_TO_EDGE);
    glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA_FLOAT32_ATI, kShGroups * kBakeTilesPerRow, kBakeTilesPerRow, 0, GL_RGBA,
                  GL_FLOAT, nullptr);
    glBindTexture (GL_TEXTURE_2D, 0);
}

uint32_t MakeBuffer (GLenum target, const void* data, size_t bytes)
{
    GLuint buffer = 0;
    glExt.glGenBuffersARB (1, &buffer);
    glExt.glBindBufferARB (target, buffer);
    glExt.glBufferDataARB (target, static_cast<GLsizeiptrARB> (bytes), data, GL_STATIC_DRAW_ARB);
    glExt.glBindBufferARB (target, 0);
    return buffer;
}

void MakeBuffers (QuarnRadianceTransfer* transfer)
{
    constexpr int n = kReductionGridSide;
    std::vector<float> grid;
    grid.reserve (n * n * 4);
    for (int k = 0; k < n; ++k)
        for (int l = 0; l < n; ++l)
            grid.insert (grid.end (), {l / 32.0f, k / 32.0f, static_cast<float> (l % 2), static_cast<float> (k % 2)});
    std::vector<uint16_t> quads;
    quads.reserve ((n - 1) * (n - 1) * 4);
    for (int k = 0; k < n - 1; ++k)
        for (int l = 0; l < n - 1; ++l) {
            const int g = l + n * k;
            quads.insert (quads.end (), {static_cast<uint16_t> (g), static_cast<uint16_t> (g + n),
                                         static_cast<uint16_t> (g + n + 1), static_cast<uint16_t> (g + 1)});
        }
    transfer->gridVertexBuffer = MakeBuffer (GL_ARRAY_BUFFER_ARB, grid.data (), grid.size () * sizeof (float));
    transfer->gridIndexBuffer = MakeBuffer (GL_ELEMENT_ARRAY_BUFFER_ARB, quads.data (), quads.size () * 2);

    std::vector<float> sphere;
    sphere.reserve (kSphereRings * kSphereColumns * 6);
    for (int r = 0; r < kSphereRings; ++r)
        for (int c = 0; c < kSphereColumns; ++c) {
            const double theta = r * kPi / (kSphereRings - 1);
            const double phi = c * 2.0 * kPi / (kSphereColumns - 1);
            sphere.insert (sphere.end (), {static_cast<float> (std::sin (theta) * std::cos (phi)),
                                           static_cast<float> (std::sin (theta) * std::sin (phi)),
                                           static_cast<float> (std::cos (theta)),
                                           static_cast<float> (c) / (kSphereColumns - 1),
                                           static_cast<float> (r) / (kSphereRings - 1), 0.0f});
        }
    quads.clear ();
    for (int r = 0; r < kSphereRings - 1; ++r)
        for (int c = 0; c < kSphereColumns - 1; ++c) {
            const int m = c + kSphereColumns * r;
            quads.insert (quads.end (), {static_cast<uint16_t> (m), static_cast<uint16_t> (m + kSphereColumns),
                                         static_cast<uint16_t> (m + kSphereColumns + 1), static_cast<uint16_t> (m + 1)});
        }
    transfer->sphereVertexBuffer = MakeBuffer (GL_ARRAY_BUFFER_ARB, sphere.data (), sphere.size () * sizeof (float));
    transfer->sphereIndexBuffer = MakeBuffer (GL_ELEMENT_ARRAY_BUFFER_ARB, quads.data (), quads.size () * 2);
}

// One tile pixel's share: visibility (blue of the view) times the tile weight times the basis
// texel the direction code (red = phi / 2pi, green = theta / pi) picks, four coefficients at once.
void BuildWeightingProgram (uint32_t* program)
{
    SetProgramOwner ("radiance-transfer weighting program");
    BeginProgram (program, GL_FRAGMENT_PROGRAM_ARB);
    AppendProgramText ("TEMP view,weight,code,basis;\n"
                       "TEX view,fragment.texcoord[0],texture[0],2D;\n"
                       "TEX weight,fragment.texcoord[1],texture[1],2D;\n"
                       "SWZ code,view,x,y,0,1;\n"
                       "TEX basis,code,texture[2],2D;\n"
                       "MUL weight,weight,view.z;\n"
                       "MUL result.color,weight,basis;\n");
    EndProgram (*program, GL_FRAGMENT_PROGRAM_ARB);
}

// Output texel o along the axis is the sum of input texels o ratio ... o ratio + ratio - 1. The
// output index is taken from the output's own pixel centre (o + 0.5) / outputSize, never from an
// input texel edge, so interpolation error cannot shift the window by one texel.
void BuildSumProgram (uint32_t* program, char axis, int inputSize, int ratio, double scale)
{
    SetProgramOwner ("radiance-transfer %s %d-sum program", axis == 'x' ? "horizontal" : "vertical", ratio);
    BeginProgram (program, GL_FRAGMENT_PROGRAM_ARB);
    AppendProgramText ("TEMP c,t,sum;\nMOV c,fragment.texcoord[0];\n");
    AppendProgramFormat ("MUL c.%c,c.%c,%d;\nFLR c.%c,c.%c;\nMAD c.%c,c.%c,%.9g,%.9g;\n", axis, axis, inputSize / ratio,
                         axis, axis, axis, axis, static_cast<double> (ratio) / inputSize, 0.5 / inputSize);
    AppendProgramText ("TEX sum,c,texture[0],2D;\n");
    for (int k = 1; k < ratio; ++k)
        AppendProgramFormat ("ADD c.%c,c.%c,%.9g;\nTEX t,c,texture[0],2D;\nADD sum,sum,t;\n", axis, axis,
                             1.0 / inputSize);
    if (scale != 1.0)
        AppendProgramFormat ("MUL result.color,sum,%.9g;\n", scale);
    else
        AppendProgramText ("MOV result.color,sum;\n");
    EndProgram (*program, GL_FRAGMENT_PROGRAM_ARB);
}

}  // namespace

double LegendreP (int l, int m, double x)
{
    double pmm = 1.0;
    const double s = std::sqrt (std::max (0.0, (1.0 - x) * (1.0 + x)));
    for (int i = 1; i <= m; ++i)
        pmm *= -(2.0 * i - 1.0) * s;
    if (l == m)
        return pmm;
    double pm1 = x * (2.0 * m + 1.0) * pmm;
    if (l == m + 1)
        return pm1;
    double p = 0.0;
    for (int j = m + 2; j <= l; ++j) {
        p = (x * (2.0 * j - 1.0) * pm1 - (j + m - 1.0) * pmm) / (j - m);
        pmm = pm1;
        pm1 = p;
    }
    return p;
}

double ShNormalisation (int l, int m)
{
    return std::sqrt ((2.0 * l + 1.0) * kFactorial[l - m] / (4.0 * kPi * kFactorial[l + m]));
}

double ShBasis (int l, int m, double theta, double phi)
{
    const double sqrt2 = 1.4142135623730951;
    if (m == 0)
        return ShNormalisation (l, 0) * LegendreP (l, 0, std::cos (theta));
    if (m > 0)
        return sqrt2 * ShNormalisation (l, m) * std::cos (m * phi) * LegendreP (l, m, std::cos (theta));
    return sqrt2 * ShNormalisation (l, -m) * std::sin (-m * phi) * LegendreP (l, -m, std::cos (theta));
}

void FillRadianceTransferTables (QuarnRadianceTransfer* transfer)
{
    FillDirections (transfer);
    FillBasis (transfer);
    FillSphereCaps (transfer);
}

void InitRadianceTransfer (QuarnRenderState* state)
{
    QuarnRadianceTransfer* transfer = &state->radianceTransfer;
    FillRadianceTransferTables (transfer);
    MakeTextures (transfer);
    MakeBuffers (transfer);
    BuildWeightingProgram (&transfer->weightingProgram);
    BuildSumProgram (&transfer->sumPrograms[0], 'x', kBakeSize, 8, 1.0);
    BuildSumProgram (&transfer->sumPrograms[1], 'x', kBakeSize / 8, 4, 1.0);
    BuildSumProgram (&transfer->sumPrograms[2], 'y', kBakeSize, 8, 1.0);
    BuildSumProgram (&transfer->sumPrograms[3], 'y', kBakeSize / 8, 4, kPi / 256.0);
    glExt.glBindProgramARB (GL_FRAGMENT_PROGRAM_ARB, 0);
}

namespace {

// The light projection in the frame whose axes are the columns of toFrame's upper 3 x 3
// (column-major, as item matrices are), normalised so that a scale does not count; the scene's
// own frame when toFrame is null.
void ProjectLights (const QuarnRadianceTransfer* transfer, const QuarnScene* scene, const float* toFrame,
                    float coefficients[3][kShCoefficients])
{
    std::memset (coefficients, 0, 3 * kShCoefficients * sizeof (float));
    if (scene == nullptr)
        return;

    float axes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    if (toFrame != nullptr)
        for (int a = 0; a < 3; ++a) {
            const float* column = toFrame + 4 * a;
            const float length = std::sqrt (column[0] * column[0] + column[1] * column[1] + column[2] * column[2]);
            if (length > 0.0f && std::isfinite (length))
                for (int c = 0; c < 3; ++c)
                    axes[a][c] = column[c] / length;
        }

    // Each light as a unit direction and its colour times intensity; a light at the origin has no
    // direction and lights nothing.
    float direction[kMaxLights][3];
    float colour[kMaxLights][3];
    int count = 0;
    for (int i = 0; i < scene->lightCount && i < kMaxLights; ++i) {
        const QuarnLight& light = scene->lights[i];
        // The light's direction in the frame: its components along the frame's axes, which is
        // the inverse of the frame's rotation applied to it.
        const float* q = light.position;
        float p[3];
        for (int a = 0; a < 3; ++a)
            p[a] = axes[a][0] * q[0] + axes[a][1] * q[1] + axes[a][2] * q[2];
        const float length = std::sqrt (p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        if (!(length > 0.0f) || !std::isfinite (length))
            continue;
        for (int c = 0; c < 3; ++c) {
            direction[count][c] = p[c] / length;
            colour[count][c] = light.color[c] * light.intensity;
        }
        ++count;
    }
    if (count == 0)
        return;

    for (int k = 0; k < kDirectionSamples; ++k) {
        const float* s = transfer->sampleVectors[k];
        float sum[3] = {0.0f, 0.0f, 0.0f};
        for (int i = 0; i < count; ++i) {
            // 1 straight at the light, 0 from 41.4 degrees away on.
            const float lobe = 4.0f * (s[0] * direction[i][0] + s[1] * direction[i][1] + s[2] * direction[i][2]) - 3.0f;
            if (lobe <= 0.0f)
                continue;
            for (int c = 0; c < 3; ++c)
                sum[c] += lobe * colour[i][c];
        }
        const int texel = transfer->sampleTexels[k];
        const float* y = transfer->basis[texel / kBasisColumns][texel % kBasisColumns];
        for (int c = 0; c < 3; ++c) {
            if (!(std::fabs (sum[c]) > 0.001f))
                continue;
            for (int n = 0; n < kShCoefficients; ++n)
                coefficients[c][n] += sum[c] * y[n];
        }
    }
    const float sampleSolidAngle = static_cast<float> (4.0 * kPi / kDirectionSamples);
    for (int c = 0; c < 3; ++c)
        for (int n = 0; n < kShCoefficients; ++n)
            coefficients[c][n] *= sampleSolidAngle;
}

void SetLightParameters (const float coefficients[3][kShCoefficients])
{
    static_assert (kShGroups == kShLightSlotsPerChannel, "one slot per group of four coefficients");
    for (int c = 0; c < 3; ++c)
        for (int q = 0; q < kShGroups; ++q) {
            const float* v = &coefficients[c][4 * q];
            glExt.glProgramEnvParameter4fARB (GL_VERTEX_PROGRAM_ARB, kVertexEnvShLights + kShLightSlotsPerChannel * c + q,
                                              v[0], v[1], v[2], v[3]);
        }
}

}  // namespace

void ComputeLightCoefficients (const QuarnRadianceTransfer* transfer, const QuarnScene* scene,
                               float coefficients[3][kShCoefficients])
{
    ProjectLights (transfer, scene, nullptr, coefficients);
}

void ComputeObjectLightCoefficients (const QuarnRadianceTransfer* transfer, const QuarnScene* scene,
                                     const float placement[16], float coefficients[3][kShCoefficients])
{
    ProjectLights (transfer, scene, placement, coefficients);
}

void ProjectLightsToSH (QuarnRenderState* state)
{
    float coefficients[3][kShCoefficients];
    ComputeLightCoefficients (&state->radianceTransfer, state->slots.currentScene, coefficients);
    SetLightParameters (coefficients);
}

void ProjectLightsToObjectSH (QuarnRenderState* state, const float placement[16])
{
    float coefficients[3][kShCoefficients];
    ComputeObjectLightCoefficients (&state->radianceTransfer, state->slots.currentScene, placement, coefficients);
    SetLightParameters (coefficients);
}
