// The driver as judge: every program the generators write for a wide grid of surfaces compiles.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/status.h"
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

// What LightWave's meaning of a scene's surfaces adds to the programs: the ambient light, two
// sides, a bump picture's slopes, a reflection image mixed in, with the lights, specular light,
// shadow map, fog, skinning and other layers around them. Every fragment text compiles.
TEST_F (ProgramCompileTest, EveryLightWaveMeaningProgramCompiles)
{
    const QuarnProgramLimits limits = ReadProgramLimits ();
    const uint32_t mix = REFLECTION | REFLECTION_MIX | MULTIPLY_BLEND | (64u << kMixAmountShift);
    const std::vector<std::vector<uint32_t>> layerLists = {
        {},
        {kColour | kMul, mix},
        {kBump | BUMP_HEIGHT | kMul, kColour | kMul},
        {kColour | kMul, kSpecularMap | kMul, kGlossMap | kMul, kBump | BUMP_HEIGHT | kMul, mix},
        {kHeight | kMul, kBump | BUMP_HEIGHT | kMul, kColour | kMul},
    };
    std::set<std::string> fragmentTexts;
    char fault[256];
    for (int bits = 0; bits < 64; ++bits)
        for (const std::vector<uint32_t>& layers : layerLists)
            for (const int lights : {0, 1, 3}) {
                QuarnProgramFeatures f {};
                f.ambient = bits & 1;
                f.twoSided = (bits >> 1) & 1;
                f.specular = (bits >> 2) & 1;
                f.radianceTransfer = (bits >> 3) & 1;
                f.fog = (bits >> 4) & 1;
                f.shadows = (bits >> 5) & 1;
                f.shadowStyle = f.shadows;
                for (const uint32_t flags : layers) {
                    if (flags & NORMAL_MAP)
                        f.normalMapLayer = uint8_t (f.layerCount + 1);
                    f.layerFlags[f.layerCount++] = flags;
                }
                f.lightCount = uint8_t (lights);
                for (int i = 0; i < lights; ++i)
                    f.lightTypes[i] = i % 2;
                if (!CheckProgramFeatures (f, limits, fault, sizeof fault))
                    continue;
                const std::string fragment = FragmentProgramText (f);
                EXPECT_EQ (f.ambient != 0, fragment.find ("program.env[7]") != std::string::npos) << fragment;
                EXPECT_EQ (f.twoSided != 0, VertexProgramText (f).find ("SLT lightVector.w") != std::string::npos);
                if (fragmentTexts.insert (fragment).second) {
                    SetProgramOwner ("LightWave fragment program %zu", fragmentTexts.size ());
                    Delete (BuildFragmentProgram (f));
                }
                SetProgramOwner ("LightWave vertex program");
                Delete (BuildVertexProgram (f));
                QuarnError error {};
                ASSERT_TRUE (CheckProgramBuilder (&error)) << error.message << "\n" << fragment;
            }
    EXPECT_GT (fragmentTexts.size (), 100u);
    EXPECT_EQ (glGetError (), static_cast<GLenum> (GL_NO_ERROR));
}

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

// The golden file of every program text: the grid's surfaces under fixed limits (so the driver
// does not choose the grid), then the four fixed programs. Each text is a record headed by a line
// "@@ NAME"; a text written before is not repeated, its record says "@@ NAME = EARLIER". The
// file is kept compressed (the texts of the whole grid are some 11 MB, with much in common).
//
// A change of program text on purpose is written into it with
//     QUARN_UPDATE_GOLDEN=1 build/program_compile_test --gtest_filter=*TheOneTheEngineWrites
// and reviewed with the exact-text tests of program_text_test.cpp beside it.
const std::string kGoldenTexts = std::string (QUARN_SOURCE_DIR) + "/tests/golden/program_texts.txt.gz";

struct TextRecord {
    std::string name;
    std::string text;                     // the text, or "= EARLIER" for one written before
};

struct TextRecords {
    std::vector<TextRecord> records;
    std::map<std::string, std::string> first;  // text -> the name of the record that holds it

    void Add (const std::string& name, const std::string& text)
    {
        const auto [at, added] = first.emplace (text, name);
        records.push_back ({name, added ? text : "= " + at->second});
    }
    std::string Written () const
    {
        std::string out;
        for (const TextRecord& r : records)
            out += r.text.starts_with ("= ") ? "@@ " + r.name + " " + r.text + "\n" : "@@ " + r.name + "\n" + r.text;
        return out;
    }
};

TextRecords ParseRecords (const std::string& file)
{
    TextRecords parsed;
    size_t at = 0;
    while (at < file.size ()) {
        const size_t line = file.find ('\n', at);
        const std::string header = file.substr (at + 3, line - at - 3);  // past "@@ "
        at = line == std::string::npos ? file.size () : line + 1;
        size_t next = file.find ("\n@@ ", at - 1);
        next = next == std::string::npos ? file.size () : next + 1;
        const size_t same = header.find (" = ");
        if (same != std::string::npos) {
            parsed.records.push_back ({header.substr (0, same), header.substr (same + 1)});
        } else {
            parsed.records.push_back ({header, file.substr (at, next - at)});
            at = next;
        }
    }
    return parsed;
}

std::vector<std::string> Lines (const std::string& text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size ()) {
        const size_t end = text.find ('\n', at);
        lines.push_back (text.substr (at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? text.size () : end + 1;
    }
    return lines;
}

// A line diff of two short texts ("-" the golden's lines, "+" the generators'), by their longest
// common run of lines.
std::string LineDiff (const std::string& expected, const std::string& actual)
{
    const std::vector<std::string> a = Lines (expected), b = Lines (actual);
    std::vector<std::vector<int>> common (a.size () + 1, std::vector<int> (b.size () + 1, 0));
    for (size_t i = a.size (); i-- > 0;)
        for (size_t j = b.size (); j-- > 0;)
            common[i][j] = a[i] == b[j] ? common[i + 1][j + 1] + 1 : std::max (common[i + 1][j], common[i][j + 1]);
    std::vector<std::string> marked;
    size_t i = 0, j = 0;
    while (i < a.size () || j < b.size ()) {
        if (i < a.size () && j < b.size () && a[i] == b[j]) {
            marked.push_back ("  " + a[i++]);
            ++j;
        } else if (j < b.size () && (i == a.size () || common[i][j + 1] >= common[i + 1][j])) {
            marked.push_back ("+ " + b[j++]);
        } else {
            marked.push_back ("- " + a[i++]);
        }
    }
    // The changed lines with three lines around each.
    constexpr size_t kContext = 3;
    std::string out;
    size_t last = 0;
    for (size_t k = 0; k < marked.size (); ++k) {
        bool near = false;
        for (size_t d = k >= kContext ? k - kContext : 0; d < std::min (marked.size (), k + kContext + 1) && !near; ++d)
            near = marked[d][0] != ' ';
        if (!near)
            continue;
        if (k > last + 1 || (last == 0 && k > 0 && out.empty ()))
            out += "  ...\n";
        out += marked[k] + "\n";
        last = k;
    }
    return out;
}

bool ReadGzip (const std::string& path, std::string* out)
{
    gzFile file = gzopen (path.c_str (), "rb");
    if (file == nullptr)
        return false;
    char buffer[65536];
    int got = 0;
    while ((got = gzread (file, buffer, sizeof buffer)) > 0)
        out->append (buffer, size_t (got));
    return gzclose (file) == Z_OK && got == 0;
}

bool WriteGzip (const std::string& path, const std::string& text)
{
    gzFile file = gzopen (path.c_str (), "wb9");
    if (file == nullptr)
        return false;
    const bool written = gzwrite (file, text.data (), unsigned (text.size ())) == int (text.size ());
    return gzclose (file) == Z_OK && written;
}

// What the features of a grid surface are, for a failure's message.
std::string Describe (const QuarnProgramFeatures& f)
{
    char text[256];
    std::snprintf (text, sizeof text,
                   "skinned %d fog %d specular %d glow %d transfer %d nv %d shadows %d/%d layers %d (normal map %d) "
                   "lights %d",
                   f.skinned, f.fog, f.specular, f.glow, f.radianceTransfer, f.nvFragment, f.shadows, f.shadowStyle,
                   f.layerCount, f.normalMapLayer, f.lightCount);
    return text;
}

// Every text the generators write, for the whole grid and for the four fixed programs, is the text
// the golden file holds. A failure names the first surface whose text differs and shows the diff.
TEST_F (ProgramCompileTest, EveryProgramTextIsTheOneTheEngineWrites)
{
    const QuarnProgramLimits limits {8, 16};
    const std::vector<QuarnProgramFeatures> grid = Grid (limits);
    EXPECT_EQ (grid.size (), 12096u);
    TextRecords written;
    for (size_t i = 0; i < grid.size (); ++i) {
        written.Add ("surface " + std::to_string (i) + " vertex", VertexProgramText (grid[i]));
        written.Add ("surface " + std::to_string (i) + " fragment", FragmentProgramText (grid[i]));
    }
    uint32_t skinnedDepth = 0, rigidDepth = 0, packing = 0, skinnedColour = 0;
    BuildDepthPrograms (&skinnedDepth, &rigidDepth);
    BuildDepthPackingProgram (&packing);
    BuildSkinnedColourProgram (&skinnedColour);
    const std::pair<const char*, std::string> fixed[] = {
        {"fixed skinned depth", StoredProgramText (GL_VERTEX_PROGRAM_ARB, skinnedDepth)},
        {"fixed rigid depth", StoredProgramText (GL_VERTEX_PROGRAM_ARB, rigidDepth)},
        {"fixed depth packing", StoredProgramText (GL_FRAGMENT_PROGRAM_ARB, packing)},
        {"fixed skinned colour", StoredProgramText (GL_VERTEX_PROGRAM_ARB, skinnedColour)}};
    for (const auto& [name, text] : fixed) {
        EXPECT_TRUE (text.starts_with ("!!ARB") && text.ends_with ("END\n")) << name << ":\n" << text;
        written.Add (name, text);
    }
    for (GLuint program : {skinnedDepth, rigidDepth, packing, skinnedColour})
        Delete (program);
    const std::string text = written.Written ();

    if (std::getenv ("QUARN_UPDATE_GOLDEN") != nullptr) {
        ASSERT_TRUE (WriteGzip (kGoldenTexts, text)) << kGoldenTexts;
        std::printf ("wrote %zu program texts into %s\n", written.first.size (), kGoldenTexts.c_str ());
        return;
    }
    std::string golden;
    ASSERT_TRUE (ReadGzip (kGoldenTexts, &golden)) << kGoldenTexts << " cannot be read";
    if (golden == text)
        return;
    // The whole of both, beside each other in the build folder, for a full diff.
    const std::string actualPath = std::string (QUARN_BINARY_DIR) + "/program_texts.actual.txt";
    const std::string goldenPath = std::string (QUARN_BINARY_DIR) + "/program_texts.golden.txt";
    std::ofstream (actualPath, std::ios::binary) << text;
    std::ofstream (goldenPath, std::ios::binary) << golden;
    const TextRecords expected = ParseRecords (golden);
    // Records whose text is "= EARLIER" compare as the text they stand for.
    auto byName = [] (const TextRecords& records) {
        std::map<std::string, size_t> index;
        for (size_t i = 0; i < records.records.size (); ++i)
            index.emplace (records.records[i].name, i);
        return index;
    };
    const std::map<std::string, size_t> expectedNames = byName (expected), writtenNames = byName (written);
    auto resolve = [] (const TextRecords& records, const std::map<std::string, size_t>& names, size_t index) {
        const std::string& r = records.records[index].text;
        if (!r.starts_with ("= "))
            return r;
        const auto at = names.find (r.substr (2));
        return at != names.end () ? records.records[at->second].text : std::string ();
    };
    int shown = 0;
    for (size_t i = 0; i < std::max (expected.records.size (), written.records.size ()) && shown < 3; ++i) {
        const std::string want = i < expected.records.size () ? resolve (expected, expectedNames, i) : std::string ();
        const std::string got = i < written.records.size () ? resolve (written, writtenNames, i) : std::string ();
        if (want == got)
            continue;
        const std::string name = i < written.records.size () ? written.records[i].name : expected.records[i].name;
        const size_t surface = i / 2;
        ADD_FAILURE () << name << (surface < grid.size () ? " (" + Describe (grid[surface]) + ")" : std::string ())
                       << " differs from the golden file:\n" << LineDiff (want, got);
        ++shown;
    }
    ADD_FAILURE () << "the program texts differ from " << kGoldenTexts << " (" << expected.records.size ()
                   << " records there, " << written.records.size () << " written): diff " << goldenPath << " "
                   << actualPath << " shows all; a change on purpose is written in with QUARN_UPDATE_GOLDEN=1";
}

TEST_F (ProgramCompileTest, FixedProgramsCompile)
{
    QuarnRenderBuffer* state = TestEngineRecord ();
    BuildDepthPrograms (&state->programs.skinnedDepthProgram, &state->programs.rigidDepthProgram);
    BuildDepthPackingProgram (&state->programs.depthPackingProgram);
    BuildSkinnedColourProgram (&state->programs.skinnedColourProgram);
    const std::set<uint32_t> names {state->programs.skinnedDepthProgram, state->programs.rigidDepthProgram, state->programs.depthPackingProgram,
                                    state->programs.skinnedColourProgram};
    EXPECT_EQ (names.size (), 4u);
    EXPECT_EQ (names.count (0), 0u);
}

}  // namespace
