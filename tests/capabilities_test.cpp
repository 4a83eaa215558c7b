// Capability detection on this driver, the requirement rule and the fragment-path rule.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gl_test_context.h"

namespace {

// Checks how extension statuses are recorded and what is decided from them. The tests that talk to
// the driver first call UseGLTestContext, which gives them a context and the engine record with
// its detected capabilities. Two of them then build a record of their own with InitCapabilities,
// to watch single lookups change it from its starting state. The window-format tests compare those
// statuses and format requests with what the platform calls deliver. The last two tests need no
// driver: they write status arrays by hand and ask the rule functions.
TEST (Capabilities, EverythingButNVFragmentProgramIsFoundOnThisDriver)
{
    QuarnRenderBuffer* state = UseGLTestContext ();
    const QuarnCapabilities* capabilities = state->capabilities;
    ASSERT_NE (capabilities, nullptr);
    // The loop ends just before kNV_fragment_program, so a row added after that one in the enum
    // would not be checked here.
    for (int i = 0; i < kNV_fragment_program; ++i)
        EXPECT_EQ (capabilities->status[i], FOUND) << ExtensionName (i);
    EXPECT_EQ (capabilities->status[kNV_fragment_program], NOT_FOUND);
    EXPECT_TRUE (CapabilitiesMeetRequirements (capabilities));
    EXPECT_FALSE (UseNVFragmentPrograms (capabilities));
    EXPECT_NE (std::strlen (capabilities->renderer), 0u);
    EXPECT_NE (std::strlen (capabilities->vendor), 0u);
    EXPECT_NE (std::strlen (capabilities->version), 0u);
    // The offscreen driver's contexts are EGL's: its extensions are the window system's.
    ASSERT_NE (capabilities->windowSystemExtensions, nullptr);
    EXPECT_EQ (std::string (capabilities->windowSystemExtensions), std::string (PlatformWindowSystemExtensions ()));
    EXPECT_NE (std::string (capabilities->windowSystemExtensions).find ("EGL_"), std::string::npos);
    EXPECT_GE (state->limits.maxTextureUnits, 4);
    EXPECT_GE (state->limits.maxAnisotropy, 2);
}

// Non-null pointers alone do not show that the table is usable, so the test also sends a program
// through four of its entries and reads the GL error state.
TEST (Capabilities, EntryPointsAreFetchedAndCallable)
{
    UseGLTestContext ();
    // A null entry has to end the test here, because the calls below go through the table.
    ASSERT_NE (glExt.glGenProgramsARB, nullptr);
    ASSERT_NE (glExt.glProgramStringARB, nullptr);
    ASSERT_NE (glExt.glBindBufferARB, nullptr);
    // A tiny program through the table compiles on the driver.
    GLuint program = 0;
    glExt.glGenProgramsARB (1, &program);
    glExt.glBindProgramARB (GL_FRAGMENT_PROGRAM_ARB, program);
    const char text[] = "!!ARBfp1.0\nMOV result.color, fragment.color;\nEND\n";
    // The length leaves out the string's terminating zero, which sizeof counts.
    glExt.glProgramStringARB (GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, GLsizei (sizeof text - 1), text);
    // A program string that fails to load raises GL_INVALID_OPERATION, so a clear error state
    // means the text was accepted.
    EXPECT_EQ (glGetError (), GLenum (GL_NO_ERROR));
    glExt.glDeleteProgramsARB (1, &program);
}

TEST (Capabilities, CheckGLExtensionFollowsItsRules)
{
    UseGLTestContext ();
    // A record separate from the engine's: its rows start at their initial values, and the lookups
    // leave the engine's own detection untouched.
    QuarnCapabilities* capabilities = nullptr;
    InitCapabilities (&capabilities);
    EXPECT_EQ (capabilities->status[kARB_multitexture], NOT_FOUND);
    EXPECT_EQ (capabilities->status[kFramebufferTargets], NOT_REQUIRED);
    EXPECT_EQ (capabilities->status[kFramebufferTextures], NOT_REQUIRED);
    // A prefix of an advertised name counts as present; a name outside the table records nothing.
    EXPECT_EQ (CheckGLExtension ("GL_ARB_vertex", capabilities), 1);
    EXPECT_EQ (CheckGLExtension ("GL_NV_fragment_program", capabilities), 0);
    EXPECT_EQ (CheckGLExtension ("GL_EXT_bgra", capabilities), 1);
    EXPECT_EQ (capabilities->status[kEXT_bgra], FOUND);
    // The zero fill stands for NOT_FOUND, so this relies on that constant being 0. Comparing the
    // whole array also shows that the prefix lookup and the failed NV lookup changed no row.
    uint8_t expected[kCapabilityCount] = {};
    expected[kEXT_bgra] = FOUND;
    expected[kFramebufferTargets] = expected[kFramebufferTextures] = NOT_REQUIRED;
    EXPECT_EQ (std::memcmp (capabilities->status, expected, sizeof expected), 0);
    FreeCapabilities (&capabilities);
}

// The order of the lookups matters: the same pixel-format name gives 0 before the
// extensions-string row is found and 1 after it, and its row moves from NOT_FOUND to FOUND
// accordingly.
TEST (Capabilities, WindowSystemRowsNeedTheWindowSystemsExtensionsFirst)
{
    UseGLTestContext ();
    QuarnCapabilities* capabilities = nullptr;
    InitCapabilities (&capabilities);
    EXPECT_EQ (CheckWindowSystemExtension ("WGL_ARB_pixel_format", capabilities), 0);
    EXPECT_EQ (capabilities->status[kWindowFormatChoice], NOT_FOUND);
    EXPECT_EQ (CheckWindowSystemExtension ("WGL_ARB_extensions_string", capabilities), 1);
    EXPECT_EQ (capabilities->status[kWindowSystemExtensions], FOUND);
    EXPECT_EQ (CheckWindowSystemExtension ("WGL_ARB_pixel_format", capabilities), 1);
    EXPECT_EQ (capabilities->status[kWindowFormatChoice], FOUND);
    // Another name counts when the window system lists it, and records nothing.
    const std::string names = capabilities->windowSystemExtensions;
    // The names are separated by spaces. With a single name, find returns npos and substr takes
    // the whole string.
    const std::string listed = names.substr (0, names.find (' '));
    uint8_t before[kCapabilityCount];
    std::memcpy (before, capabilities->status, sizeof before);
    EXPECT_EQ (CheckWindowSystemExtension (listed.c_str (), capabilities), 1) << listed;
    EXPECT_EQ (CheckWindowSystemExtension ("WGL_EXT_unknown_thing", capabilities), 0);
    EXPECT_EQ (std::memcmp (before, capabilities->status, sizeof before), 0);
    FreeCapabilities (&capabilities);
}

// What each window-system row found on this driver stands for is there to be used: the formats
// make windows, a target texture gets a complete framebuffer, and every multisampled format can be
// asked for by its samples.
TEST (Capabilities, WindowSystemRowsStandForWhatTheEngineUses)
{
    QuarnRenderBuffer* state = UseGLTestContext ();
    const QuarnCapabilities* capabilities = state->capabilities;

    // The rest of the test uses what these rows promise, so a missing one ends it at once.
    ASSERT_EQ (capabilities->status[kWindowFormatChoice], FOUND);
    const int plain = PlatformChooseWindowFormat (&kPlainWindowFormat);
    ASSERT_NE (plain, 0);
    // Every format of the table makes a window's drawable.
    PlatformWindow* window = PlatformCreateWindow ("QuarnFormat", kWindowOverlapped, 0, 0, 16, 16);
    ASSERT_NE (window, nullptr);
    // Formats are numbered from 1, and 0 means no match. Counting down leaves the window on format
    // 1 at the end.
    for (int format = PlatformWindowFormatCount (); format >= 1; --format)
        EXPECT_TRUE (PlatformSetWindowFormat (window, format)) << format;
    PlatformDestroyWindow (window);
    // The GL calls below need a current context, so the shared test window and context are made
    // current again after the temporary window is gone.
    PlatformMakeCurrent (state->window, state->glContext);

    // InitCapabilities starts these two rows at NOT_REQUIRED, so FOUND here comes from detection.
    for (int index : {kFramebufferTargets, kFramebufferTextures})
        EXPECT_EQ (capabilities->status[index], FOUND) << ExtensionName (index);
    GLuint texture = 0;
    glGenTextures (1, &texture);
    glBindTexture (GL_TEXTURE_2D, texture);
    // The null pointer allocates the texture's storage without uploading pixels; the depth buffer
    // below has the same 64 x 64 size.
    glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture (GL_TEXTURE_2D, 0);
    const uint32_t depth = PlatformCreateDepthBuffer (64, 64, 24, false);
    const uint32_t framebuffer = PlatformCreateFramebuffer (texture, depth);
    EXPECT_NE (depth, 0u);
    EXPECT_NE (framebuffer, 0u);
    // The framebuffer is deleted before the depth buffer and texture attached to it.
    PlatformDeleteFramebuffer (framebuffer);
    PlatformDeleteDepthBuffer (depth);
    glDeleteTextures (1, &texture);

    ASSERT_EQ (capabilities->status[kMultisampleFormats], FOUND);
    int multisampled = 0;
    for (int format = 1; format <= PlatformWindowFormatCount (); ++format) {
        PlatformWindowFormat described {};
        ASSERT_TRUE (PlatformDescribeWindowFormat (format, &described));
        if (described.sampleBuffers == 0)
            continue;
        ++multisampled;
        PlatformWindowFormat request = kPlainWindowFormat;
        request.sampleBuffers = 1;
        request.samples = described.samples;
        // Samples match as a minimum and the first fit wins, so this holds only while no earlier
        // format that fits has as many samples. If formats with 2, 4 and 8 samples stood in that
        // order, a request for 4 would pass over the first and get the second; with 8 ahead of 4
        // it would get the 8.
        EXPECT_EQ (PlatformChooseWindowFormat (&request), format) << described.samples << " samples";
    }
    // Without this, a table with no multisampled format would pass the loop unchecked.
    EXPECT_GT (multisampled, 0);
    EXPECT_EQ (glGetError (), GLenum (GL_NO_ERROR));
}

// A request is matched against the platform's formats: the buffering exactly, bits and samples as
// minimums, the first format in the table that has them.
TEST (Capabilities, WindowFormatRequestsMatchAsMinimums)
{
    UseGLTestContext ();
    // The highest sample count in the table, so that most + 1 below is a request no format can
    // meet on any driver.
    int most = 0;
    for (int format = 1; format <= PlatformWindowFormatCount (); ++format) {
        PlatformWindowFormat described {};
        ASSERT_TRUE (PlatformDescribeWindowFormat (format, &described));
        if (described.samples > most)
            most = described.samples;
    }
    struct Case {
        const char* what;
        PlatformWindowFormat request;
        bool found;
        int samplesAtLeast;
    };
    // The labels show which number each row varies: the first is the buffering, the fourth the
    // depth bits, and the last two the sample buffers and samples.
    const Case cases[] = {
        {"the plain format", kPlainWindowFormat, true, 0},
        {"the demo window's, single-sampled", {1, 32, 8, 24, 0, 0, 0}, true, 0},
        {"two samples", {1, 32, 8, 24, 0, 1, 2}, true, 2},
        {"more samples than any format has", {1, 32, 8, 24, 0, 1, most + 1}, false, 0},
        {"more depth bits than any format has", {1, 32, 8, 64, 0, 0, 0}, false, 0},
        {"single-buffered", {0, 32, 8, 24, 0, 0, 0}, false, 0},
    };
    for (const Case& c : cases) {
        const int format = PlatformChooseWindowFormat (&c.request);
        EXPECT_EQ (format != 0, c.found) << c.what;
        PlatformWindowFormat described {};
        // Rows that expect no match get format 0, which has no description, so their sample
        // minimum is not checked.
        if (format != 0 && PlatformDescribeWindowFormat (format, &described)) {
            EXPECT_GE (described.samples, c.samplesAtLeast) << c.what;
        }
    }
    // The first format is the single-sampled one every window starts with.
    PlatformWindowFormat first {};
    ASSERT_TRUE (PlatformDescribeWindowFormat (1, &first));
    EXPECT_EQ (first.sampleBuffers, 0);
    EXPECT_EQ (PlatformChooseWindowFormat (&kPlainWindowFormat), 1);
    // The valid numbers run from 1 to the count, so the values just outside both ends are refused.
    EXPECT_FALSE (PlatformDescribeWindowFormat (0, &first));
    EXPECT_FALSE (PlatformDescribeWindowFormat (PlatformWindowFormatCount () + 1, &first));
}

TEST (Capabilities, RequirementRuleAsATableOfStatusSets)
{
    struct Case {
        const char* what;
        int index;                       // the status changed from "all found", -1 = none
        uint8_t value;
        bool canStart;
    };
    // In this table NOT_FOUND is tolerated on the NV row alone, and NOT_REQUIRED is tried on the
    // two framebuffer rows, where it does not prevent a start.
    const Case cases[] = {
        {"everything found", -1, FOUND, true},
        {"NV fragment programs missing", kNV_fragment_program, NOT_FOUND, true},
        {"off-screen targets not required", kFramebufferTargets, NOT_REQUIRED, true},
        {"render to texture not required", kFramebufferTextures, NOT_REQUIRED, true},
        {"multitexture missing", kARB_multitexture, NOT_FOUND, false},
        {"window-system extensions missing", kWindowSystemExtensions, NOT_FOUND, false},
        {"no multisampled window format", kMultisampleFormats, NOT_FOUND, false},
        {"generate mipmap missing", kSGIS_generate_mipmap, NOT_FOUND, false},
    };
    for (const Case& c : cases) {
        QuarnCapabilities capabilities {};
        // The byte-wise fill works because each status is a single byte.
        std::memset (capabilities.status, FOUND, sizeof capabilities.status);
        if (c.index >= 0)
            capabilities.status[c.index] = c.value;
        EXPECT_EQ (CapabilitiesMeetRequirements (&capabilities), c.canStart) << c.what;
    }
    // A platform that tells no window-system extensions keeps those rows at their start: the demo
    // cannot start.
    QuarnCapabilities fresh {};
    std::memset (fresh.status, FOUND, sizeof fresh.status);
    // The loop relies on the window-system rows being consecutive in the enum. It gives them the
    // values InitCapabilities does, while the other rows stay FOUND, so the refusal comes from
    // these rows.
    for (int i = kWindowSystemExtensions; i <= kMultisampleFormats; ++i)
        fresh.status[i] = (i == kFramebufferTextures || i == kFramebufferTargets) ? NOT_REQUIRED : NOT_FOUND;
    EXPECT_FALSE (CapabilitiesMeetRequirements (&fresh));
}

// NOT_REQUIRED must not count as found. The other rows stay zero throughout, so the answer for
// FOUND also shows that the choice does not depend on them.
TEST (Capabilities, NVPathExactlyWhenFound)
{
    QuarnCapabilities capabilities {};
    for (uint8_t status : {NOT_FOUND, NOT_REQUIRED, FOUND}) {
        capabilities.status[kNV_fragment_program] = status;
        EXPECT_EQ (UseNVFragmentPrograms (&capabilities), status == FOUND);
    }
}

}  // namespace
