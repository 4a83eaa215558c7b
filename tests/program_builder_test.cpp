// The program builder: rejected programs, program files and texts that do not fit, as a creator meets them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/archive.h"
#include "shaders/program_builder.h"
#include "tests/gl_test_context.h"
#include "tools/writers/archive_writer.h"

namespace {

namespace fs = std::filesystem;

// Death tests re-run the binary, so the context is made afresh in the child.
class ProgramBuilderTest : public testing::Test {
protected:
    static void SetUpTestSuite ()
    {
        GTEST_FLAG_SET (death_test_style, "threadsafe");
        UseGLTestContext ();
    }

    // A working folder of its own with a "log" folder, so the shader log is the test's. The death
    // test's child process makes the same folder again.
    void SetUp () override
    {
        folder = fs::temp_directory_path () /
                 (std::string ("quarn-builder-test-") + testing::UnitTest::GetInstance ()->current_test_info ()->name ());
        fs::remove_all (folder);
        fs::create_directories (folder / "log");
    }
    void TearDown () override { fs::remove_all (folder); }

    std::string ShaderLog () const
    {
        std::ifstream in (folder / "log/shader.log", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf ();
        return text.str ();
    }

    void OpenArchiveWith (const std::string& name, const std::string& text)
    {
        std::vector<uint8_t> image;
        std::string error;
        ASSERT_TRUE (BuildArchive ({{name, std::vector<uint8_t> (text.begin (), text.end ())}}, false, &image, &error));
        char message[256];
        ASSERT_TRUE (OpenArchiveFromMemory (image.data (), image.size (), "test.dat", message, sizeof message)) << message;
    }

    fs::path folder;
};

TEST_F (ProgramBuilderTest, ARejectedProgramIsLoggedAndEndsTheDemoAsAFailure)
{
    const std::string text = "!!ARBvp1.0\nMOV result.position, nothing;\nEND\n";
    EXPECT_EXIT (
        {
            fs::current_path (folder);
            SetProgramOwner ("vertex program of object \"Demo/box.lwo\", surface \"Lid\"");
            uint32_t program = 0;
            BeginProgram (&program, GL_VERTEX_PROGRAM_ARB);
            AppendProgramText ("MOV result.position, nothing;\n");
            EndProgram (program, GL_VERTEX_PROGRAM_ARB);
        },
        testing::ExitedWithCode (1), "error: 502: .*\n\\(vertex program of object \"Demo/box.lwo\", surface \"Lid\", byte [0-9]+");
    EXPECT_EQ (ShaderLog (), text);
}

// Code that ran before a program was built left an error behind (here an unknown enable, which
// records GL_INVALID_ENUM): it is not the program's, and neither way of building one takes it
// for a rejection.
void LeaveAnError ()
{
    glEnable (0x1234);
}

TEST_F (ProgramBuilderTest, AnErrorLeftByEarlierCodeDoesNotRejectAValidProgram)
{
    LeaveAnError ();
    uint32_t program = 0;
    BeginProgram (&program, GL_VERTEX_PROGRAM_ARB);
    AppendProgramText ("MOV result.position, vertex.position;\n");
    EndProgram (program, GL_VERTEX_PROGRAM_ARB);
    EXPECT_NE (program, 0u);
    EXPECT_EQ (glGetError (), static_cast<GLenum> (GL_NO_ERROR));

    OpenArchiveWith ("Demo/glow_h.fp", "!!ARBfp1.0\nMOV result.color, fragment.color;\nEND\n");
    LeaveAnError ();
    uint32_t file = 0;
    LoadProgramFile (&file, GL_FRAGMENT_PROGRAM_ARB, "Demo/glow_h.fp");
    EXPECT_NE (file, 0u);
    EXPECT_EQ (glGetError (), static_cast<GLenum> (GL_NO_ERROR));
}

TEST_F (ProgramBuilderTest, ARejectedProgramReportsItsOwnErrorNotAnEarlierOne)
{
    EXPECT_EXIT (
        {
            fs::current_path (folder);
            LeaveAnError ();
            uint32_t program = 0;
            BeginProgram (&program, GL_VERTEX_PROGRAM_ARB);
            AppendProgramText ("MOV result.position, nothing;\n");
            EndProgram (program, GL_VERTEX_PROGRAM_ARB);
        },
        testing::ExitedWithCode (1), "error: 502: .*\n\\(program, byte [0-9]+");
}

TEST_F (ProgramBuilderTest, AProgramFileIsHandedOverAsItStands)
{
    OpenArchiveWith ("Demo/glow_h.fp", "!!ARBfp1.0\nTEMP c;\nMOV c, fragment.color;\nMOV result.color, c;\nEND\n");
    uint32_t program = 0;
    LoadProgramFile (&program, GL_FRAGMENT_PROGRAM_ARB, "Demo/glow_h.fp");
    EXPECT_NE (program, 0u);
    EXPECT_EQ (glGetError (), static_cast<GLenum> (GL_NO_ERROR));
}

TEST_F (ProgramBuilderTest, AProgramFileWithoutEndIsRejectedByTheDriver)
{
    const std::string text = "!!ARBfp1.0\nMOV result.color, fragment.color;\n";
    OpenArchiveWith ("Demo/glow_v.fp", text);
    EXPECT_EXIT (
        {
            fs::current_path (folder);
            uint32_t program = 0;
            LoadProgramFile (&program, GL_FRAGMENT_PROGRAM_ARB, "Demo/glow_v.fp");
        },
        testing::ExitedWithCode (1), "error: 502: .*\n\\(program file Demo/glow_v.fp");
    EXPECT_EQ (ShaderLog (), text);
}

TEST_F (ProgramBuilderTest, TextsThatDoNotFitTheAreaAreReported)
{
    OpenArchiveWith ("Demo/huge.fp", std::string (kProgramTextSize, 'x'));
    EXPECT_EXIT (
        {
            uint32_t program = 0;
            LoadProgramFile (&program, GL_FRAGMENT_PROGRAM_ARB, "Demo/huge.fp");
        },
        testing::ExitedWithCode (1), "Program file Demo/huge.fp: 65536 bytes do not fit the 65536-byte program area");

    // Text and terminator just fit; one byte more does not.
    const std::string line (1023, 'x');
    BeginProgramText (GL_VERTEX_PROGRAM_ARB);
    const uint32_t room = kProgramTextSize - 1 - ProgramTextLength () - 4;  // the terminator, "END\n"
    for (uint32_t left = room; left > 0;) {
        const uint32_t piece = std::min<uint32_t> (left, static_cast<uint32_t> (line.size ()));
        AppendProgramText (line.substr (0, piece).c_str ());
        left -= piece;
    }
    EndProgramText ();
    EXPECT_EQ (ProgramTextLength (), kProgramTextSize - 1);
    EXPECT_EXIT (
        {
            SetProgramOwner ("fragment program of object \"Demo/big.lwo\", surface \"Skin\"");
            BeginProgramText (GL_FRAGMENT_PROGRAM_ARB);
            for (uint32_t i = 0; i <= kProgramTextSize / line.size (); ++i)
                AppendProgramText (line.c_str ());
        },
        testing::ExitedWithCode (1),
        "The text of the fragment program of object \"Demo/big.lwo\", surface \"Skin\" does not fit the 65536-byte");
}

}  // namespace
