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
#include "platform/platform.h"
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
                    // A shadowed surface without the caustics projection needs one more set for
                    // its shadow coordinate.
                    const int shadowSet = f.shadows && CausticsProjectionLayer (f) < 0 ? 1 : 0;
                    f.lightCount = static_cast<uint8_t> (
                        std::max (0, std::min<int> (f.lightCount, limits.textureCoords - f.layerCount - shadowSet)));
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

// What the generators write today: the grid's surface count under fixed limits and two text hashes.
constexpr size_t kGridSurfaces = 12096;
constexpr uint64_t kGridTextHash = 0x41436664bfe78b51;
constexpr uint64_t kFixedTextHash = 0xf03e1019e14a1530;

// 64-bit FNV-1a over a run of texts, each with its terminator so that no two runs collide by
// shifting a boundary.
struct TextHash {
    uint64_t value = 14695981039346656037ull;
    void Add (const std::string& text)
    {
        for (size_t i = 0; i <= text.size (); ++i) {
            value ^= static_cast<unsigned char> (text.c_str ()[i]);
            value *= 1099511628211ull;
        }
    }
};

// The text the driver holds for a program, as handed over.
std::string StoredProgramText (GLenum target, GLuint program)
{
    using GetProgramString = void (*) (GLenum, GLenum, void*);
    const auto getString = reinterpret_cast<GetProgramString> (PlatformGetProcAddress ("glGetProgramStringARB"));
    glExt.glBindProgramARB (target, program);
    GLint length = 0;
    glExt.glGetProgramivARB (target, GL_PROGRAM_LENGTH_ARB, &length);
    std::string text (static_cast<size_t> (length), '\0');
    if (getString != nullptr)
        getString (target, GL_PROGRAM_STRING_ARB, text.data ());
    glExt.glBindProgramARB (target, 0);
    return text;
}

// Every text the generators write, for the whole grid under fixed limits (so the driver does not
// choose the grid) and for the four fixed programs, is the text the engine has always written. A
// change of program text on purpose updates the two numbers here together with the exact-text tests.
TEST_F (ProgramCompileTest, EveryProgramTextIsTheOneTheEngineWrites)
{
    const QuarnProgramLimits limits {8, 16};
    TextHash surfaces;
    size_t count = 0;
    for (const QuarnProgramFeatures& f : Grid (limits)) {
        surfaces.Add (VertexProgramText (f));
        surfaces.Add (FragmentProgramText (f));
        ++count;
    }
    EXPECT_EQ (count, kGridSurfaces);
    EXPECT_EQ (surfaces.value, kGridTextHash) << std::hex << "0x" << surfaces.value;

    uint32_t skinnedDepth = 0, rigidDepth = 0, packing = 0, skinnedColour = 0;
    BuildDepthPrograms (&skinnedDepth, &rigidDepth);
    BuildDepthPackingProgram (&packing);
    BuildSkinnedColourProgram (&skinnedColour);
    TextHash fixed;
    for (const std::string& text : {StoredProgramText (GL_VERTEX_PROGRAM_ARB, skinnedDepth),
                                    StoredProgramText (GL_VERTEX_PROGRAM_ARB, rigidDepth),
                                    StoredProgramText (GL_FRAGMENT_PROGRAM_ARB, packing),
                                    StoredProgramText (GL_VERTEX_PROGRAM_ARB, skinnedColour)}) {
        EXPECT_TRUE (text.starts_with ("!!ARB") && text.ends_with ("END\n")) << text;
        fixed.Add (text);
    }
    EXPECT_EQ (fixed.value, kFixedTextHash) << std::hex << "0x" << fixed.value;
    for (GLuint program : {skinnedDepth, rigidDepth, packing, skinnedColour})
        Delete (program);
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
