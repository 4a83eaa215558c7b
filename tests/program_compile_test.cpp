// The driver as judge: every program the generators write for a wide grid of surfaces compiles.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "core/render_buffer.h"
#include "shaders/fragment_program.h"
#include "shaders/program_builder.h"
#include "shaders/program_rules.h"
#include "shaders/vertex_program.h"
#include "tests/gl_test_context.h"

namespace {

class ProgramCompileTest : public testing::Test {
protected:
    static void SetUpTestSuite () { UseGLTestContext (); }
    static void Delete (GLuint program) { glExt.glDeleteProgramsARB (1, &program); }
};

// Layer kinds as preparation flags them: channel, then opacity type.
constexpr uint32_t kColour = UV_MAPPED;
constexpr uint32_t kReflection = REFLECTION;
constexpr uint32_t kCaustics = CAUSTICS;
constexpr uint32_t kTransparency = TRANSPARENCY | UV_MAPPED;
constexpr uint32_t kTranslucency = TRANSLUCENCY | UV_MAPPED;
constexpr uint32_t kBump = NORMAL_MAP | UV_MAPPED;
constexpr uint32_t kHeight = HEIGHT_MAP;
constexpr uint32_t kLuminosity = LUMINOSITY | UV_MAPPED;
constexpr uint32_t kSpecularMap = SPECULAR_MAP | UV_MAPPED;
constexpr uint32_t kGlossMap = GLOSS_MAP | UV_MAPPED;
constexpr uint32_t kMul = MULTIPLY_BLEND;
constexpr uint32_t kAdd = ADD_BLEND;
constexpr uint32_t kDiff = DIFFERENCE_BLEND;
constexpr uint32_t kAlpha = MULTIPLY_BLEND | TRANSPARENCY;

// Layer lists covering every role and blend, from none to eight layers.
const std::vector<std::vector<uint32_t>> kLayerLists = {
    {},
    {kColour | kMul},
    {kColour | kAdd, kColour | kDiff},
    {kColour, kColour | kMul, kColour | kAdd},  // no blend before the first that has one
    {kColour | kMul, kLuminosity | kAdd},
    {kReflection | kAdd, kColour | kMul},
    {kCaustics | kMul, kColour | kMul},
    {kColour | kAlpha, kTranslucency | kAdd},
    {kColour | kMul, kTransparency | kMul, kSpecularMap | kMul, kGlossMap | kAdd},
    {kHeight | kMul, kColour | kMul, kCaustics | kAdd},
    {kColour | kMul, kColour | kAdd, kColour | kMul, kColour | kAdd, kColour | kMul, kColour | kAdd, kColour | kMul},
    {kColour | kMul, kReflection | kAdd, kCaustics | kMul, kTransparency | kMul, kLuminosity | kAdd,
     kSpecularMap | kMul, kGlossMap | kMul, kColour | kDiff},
};

// Every combination of the switches, each with a layer list and a light count that varies
// with it; features the content rules refuse are left out.
std::vector<QuarnProgramFeatures> Grid (const QuarnProgramLimits& limits)
{
    std::vector<QuarnProgramFeatures> grid;
    char fault[256];
    int variant = 0;
    for (int bits = 0; bits < 128; ++bits)
        for (int shadowStyle = 0; shadowStyle <= 2; ++shadowStyle)
            for (const std::vector<uint32_t>& layers : kLayerLists)
                for (int lights = 0; lights <= kMaxProgramLights; lights += 4) {
                    QuarnProgramFeatures f {};
                    f.skinned = bits & 1;
                    f.fog = (bits >> 1) & 1;
                    f.specular = (bits >> 2) & 1;
                    f.glow = (bits >> 3) & 1;
                    f.radianceTransfer = (bits >> 4) & 1;
                    const bool normalMap = (bits >> 5) & 1;
                    f.nvFragment = (bits >> 6) & 1;
                    f.shadows = shadowStyle != 0;
                    f.shadowStyle = static_cast<uint8_t> (shadowStyle);
                    for (uint32_t flags : layers)
                        f.layerFlags[f.layerCount++] = flags;
                    if (normalMap) {
                        if (f.layerCount == kMaxLayers)
                            continue;
                        f.layerFlags[f.layerCount++] = kBump | kMul;
                        f.normalMapLayer = f.layerCount;
                    }
                    // 0, 4 and 8 lights, shifted per variant so every count 0-8 comes up.
                    f.lightCount = static_cast<uint8_t> (std::min (kMaxProgramLights, lights + variant % 4));
                    f.lightCount = static_cast<uint8_t> (std::min<int> (f.lightCount, limits.textureCoords - f.layerCount));
                    for (int i = 0; i < f.lightCount; ++i)
                        f.lightTypes[i] = (i + variant) % 3;
                    ++variant;
                    if (CheckProgramFeatures (f, limits, fault, sizeof fault))
                        grid.push_back (f);
                }
    return grid;
}

// The text written from the features as they stand, before the signature drops what the text
// does not read.
std::string TextOfRawFeatures (const QuarnProgramFeatures& f, bool vertex)
{
    BeginProgramText (vertex ? GL_VERTEX_PROGRAM_ARB : FragmentProgramTarget (f));
    if (vertex)
        AppendVertexProgramBody (f);
    else
        AppendFragmentProgramBody (f);
    EndProgramText ();
    return std::string (ProgramText (), ProgramTextLength ());
}

TEST_F (ProgramCompileTest, SignaturesKeepEverythingTheTextReads)
{
    for (const QuarnProgramFeatures& f : Grid (ReadProgramLimits ())) {
        ASSERT_EQ (TextOfRawFeatures (f, true), VertexProgramText (f));
        ASSERT_EQ (TextOfRawFeatures (f, false), FragmentProgramText (f));
    }
}

TEST_F (ProgramCompileTest, EveryGeneratedArbProgramCompiles)
{
    const QuarnProgramLimits limits = ReadProgramLimits ();
    const std::vector<QuarnProgramFeatures> grid = Grid (limits);
    std::set<std::string> vertexTexts, fragmentTexts, nvTexts;
    int compiled = 0;
    for (const QuarnProgramFeatures& f : grid) {
        if (vertexTexts.insert (VertexProgramText (f)).second) {
            SetProgramOwner ("vertex program %d", compiled);
            Delete (BuildVertexProgram (f));
            ++compiled;
        }
        const std::string fragment = FragmentProgramText (f);
        if (f.nvFragment) {
            // The NV dialect is checked as text: header, no temporaries declared, one output.
            if (nvTexts.insert (fragment).second) {
                EXPECT_EQ (fragment.rfind ("!!FP1.0\n", 0), 0u);
                EXPECT_EQ (fragment.find ("TEMP"), std::string::npos);
                EXPECT_NE (fragment.find ("MOV o[COLH],H6;\nEND\n"), std::string::npos);
            }
        } else if (fragmentTexts.insert (fragment).second) {
            SetProgramOwner ("fragment program %d", compiled);
            Delete (BuildFragmentProgram (f));
            ++compiled;
        }
    }
    std::printf ("%zu surfaces: %zu vertex, %zu ARB fragment and %zu NV fragment programs\n", grid.size (),
                 vertexTexts.size (), fragmentTexts.size (), nvTexts.size ());
    EXPECT_GT (vertexTexts.size (), 100u);
    EXPECT_GT (fragmentTexts.size (), 100u);
    EXPECT_EQ (glGetError (), static_cast<GLenum> (GL_NO_ERROR));
}

TEST_F (ProgramCompileTest, FixedProgramsCompile)
{
    QuarnRenderBuffer* state = GetRenderBuffer ();
    BuildDepthPrograms (&state->skinnedDepthProgram, &state->rigidDepthProgram);
    BuildDepthPackingProgram (&state->depthPackingProgram);
    BuildSkinnedColourProgram (&state->skinnedColourProgram);
    const std::set<uint32_t> names {state->skinnedDepthProgram, state->rigidDepthProgram, state->depthPackingProgram,
                                    state->skinnedColourProgram};
    EXPECT_EQ (names.size (), 4u);
    EXPECT_EQ (names.count (0), 0u);
}

}  // namespace
