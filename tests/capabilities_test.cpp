// Capability detection on this driver, the requirement rule and the fragment-path rule.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gl_test_context.h"

namespace {

TEST (Capabilities, EverythingButNVFragmentProgramIsFoundOnThisDriver)
{
    QuarnRenderBuffer* state = UseGLTestContext ();
    const QuarnCapabilities* capabilities = state->capabilities;
    ASSERT_NE (capabilities, nullptr);
    for (int i = 0; i < kNV_fragment_program; ++i)
        EXPECT_EQ (capabilities->status[i], FOUND) << ExtensionName (i);
    EXPECT_EQ (capabilities->status[kNV_fragment_program], NOT_FOUND);
    EXPECT_TRUE (CapabilitiesMeetRequirements (capabilities));
    EXPECT_FALSE (UseNVFragmentPrograms (capabilities));
    EXPECT_NE (std::strlen (capabilities->renderer), 0u);
    EXPECT_NE (std::strlen (capabilities->vendor), 0u);
    EXPECT_NE (std::strlen (capabilities->version), 0u);
    EXPECT_NE (std::string (capabilities->wglExtensions).find ("WGL_ARB_pbuffer"), std::string::npos);
    EXPECT_GE (state->settings.maxTextureUnits, 4);
    EXPECT_GE (state->settings.maxAnisotropy, 2);
}

TEST (Capabilities, EntryPointsAreFetchedAndCallable)
{
    UseGLTestContext ();
    ASSERT_NE (glExt.glGenProgramsARB, nullptr);
    ASSERT_NE (glExt.glProgramStringARB, nullptr);
    ASSERT_NE (glExt.glBindBufferARB, nullptr);
    ASSERT_NE (glExt.wglChoosePixelFormatARB, nullptr);
    ASSERT_NE (glExt.wglCreatePbufferARB, nullptr);
    // A tiny program through the table compiles on the driver.
    GLuint program = 0;
    glExt.glGenProgramsARB (1, &program);
    glExt.glBindProgramARB (GL_FRAGMENT_PROGRAM_ARB, program);
    const char text[] = "!!ARBfp1.0\nMOV result.color, fragment.color;\nEND\n";
    glExt.glProgramStringARB (GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, GLsizei (sizeof text - 1), text);
    EXPECT_EQ (glGetError (), GLenum (GL_NO_ERROR));
    glExt.glDeleteProgramsARB (1, &program);
}

TEST (Capabilities, CheckGLExtensionFollowsItsRules)
{
    UseGLTestContext ();
    QuarnCapabilities* capabilities = nullptr;
    InitCapabilities (&capabilities);
    EXPECT_EQ (capabilities->status[kARB_multitexture], NOT_FOUND);
    EXPECT_EQ (capabilities->status[kWGL_ARB_pbuffer], NOT_REQUIRED);
    EXPECT_EQ (capabilities->status[kWGL_ARB_render_texture], NOT_REQUIRED);
    // A prefix of an advertised name counts as present; a name outside the table records nothing.
    EXPECT_EQ (CheckGLExtension ("GL_ARB_vertex", capabilities), 1);
    EXPECT_EQ (CheckGLExtension ("GL_NV_fragment_program", capabilities), 0);
    EXPECT_EQ (CheckGLExtension ("GL_EXT_bgra", capabilities), 1);
    EXPECT_EQ (capabilities->status[kEXT_bgra], FOUND);
    uint8_t expected[kCapabilityCount] = {};
    expected[kEXT_bgra] = FOUND;
    expected[kWGL_ARB_pbuffer] = expected[kWGL_ARB_render_texture] = NOT_REQUIRED;
    EXPECT_EQ (std::memcmp (capabilities->status, expected, sizeof expected), 0);
    FreeCapabilities (&capabilities);
}

TEST (Capabilities, WGLTestsNeedTheExtensionsStringFirst)
{
    QuarnRenderBuffer* state = UseGLTestContext ();
    QuarnCapabilities* capabilities = nullptr;
    InitCapabilities (&capabilities);
    EXPECT_EQ (CheckWGLExtension ("WGL_ARB_pixel_format", capabilities, state->window), 0);
    EXPECT_EQ (capabilities->status[kWGL_ARB_pixel_format], NOT_FOUND);
    EXPECT_EQ (CheckWGLExtension ("WGL_ARB_extensions_string", capabilities, state->window), 1);
    EXPECT_EQ (CheckWGLExtension ("WGL_ARB_pixel_format", capabilities, state->window), 1);
    EXPECT_EQ (capabilities->status[kWGL_ARB_pixel_format], FOUND);
    EXPECT_EQ (CheckWGLExtension ("WGL_EXT_unknown_thing", capabilities, state->window), 0);
    FreeCapabilities (&capabilities);
}

TEST (Capabilities, RequirementRuleAsATableOfStatusSets)
{
    struct Case {
        const char* what;
        int index;                       // the status changed from "all found", -1 = none
        uint8_t value;
        bool canStart;
    };
    const Case cases[] = {
        {"everything found", -1, FOUND, true},
        {"NV fragment programs missing", kNV_fragment_program, NOT_FOUND, true},
        {"pixel buffers not required", kWGL_ARB_pbuffer, NOT_REQUIRED, true},
        {"render texture not required", kWGL_ARB_render_texture, NOT_REQUIRED, true},
        {"multitexture missing", kARB_multitexture, NOT_FOUND, false},
        {"WGL extensions string missing", kWGL_ARB_extensions_string, NOT_FOUND, false},
        {"WGL multisample missing", kWGL_ARB_multisample, NOT_FOUND, false},
        {"generate mipmap missing", kSGIS_generate_mipmap, NOT_FOUND, false},
    };
    for (const Case& c : cases) {
        QuarnCapabilities capabilities {};
        std::memset (capabilities.status, FOUND, sizeof capabilities.status);
        if (c.index >= 0)
            capabilities.status[c.index] = c.value;
        EXPECT_EQ (CapabilitiesMeetRequirements (&capabilities), c.canStart) << c.what;
    }
    // A driver without the extensions string keeps every WGL row at its start: the demo cannot start.
    QuarnCapabilities fresh {};
    std::memset (fresh.status, FOUND, sizeof fresh.status);
    for (int i = kWGL_ARB_extensions_string; i <= kWGL_ARB_multisample; ++i)
        fresh.status[i] = (i == kWGL_ARB_render_texture || i == kWGL_ARB_pbuffer) ? NOT_REQUIRED : NOT_FOUND;
    EXPECT_FALSE (CapabilitiesMeetRequirements (&fresh));
}

TEST (Capabilities, NVPathExactlyWhenFound)
{
    QuarnCapabilities capabilities {};
    for (uint8_t status : {NOT_FOUND, NOT_REQUIRED, FOUND}) {
        capabilities.status[kNV_fragment_program] = status;
        EXPECT_EQ (UseNVFragmentPrograms (&capabilities), status == FOUND);
    }
}

}  // namespace
