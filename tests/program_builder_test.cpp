// The program builder: rejected programs, program files and texts that do not fit, as a creator meets them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "base/archive.h"
#include "base/status.h"
#include "shaders/program_builder.h"
#include "tests/gl_test_context.h"
#include "tools/writers/archive_writer.h"

namespace {

namespace fs = std::filesystem;

class ProgramBuilderTest : public testing::Test {
protected:
    static void SetUpTestSuite () { UseGLTestContext (); }

    // A working folder of its own with a "log" folder, so the shader log is the test's (and the
    // process's: two runs of the suite on one machine must not share it).
    void SetUp () override
    {
        folder = fs::temp_directory_path () /
                 (std::string ("quarn-builder-test-") + std::to_string (getpid ()) + "-" +
                  testing::UnitTest::GetInstance ()->current_test_info ()->name ());
        fs::remove_all (folder);
        fs::create_directories (folder / "log");
        previous = fs::current_path ();
        fs::current_path (folder);
    }
    void TearDown () override
    {
        fs::current_path (previous);
        fs::remove_all (folder);
        CheckProgramBuilder (nullptr);  // a test that fails half-way leaves the next one a clean builder
    }

    // The failure the builder holds, taken from it.
    static QuarnError TakeFailure ()
    {
        // Zeroed first, because the expectation below does not stop the test: with no failure
        // held, the caller still gets a defined value to compare.
        QuarnError error {};
        EXPECT_FALSE (CheckProgramBuilder (&error)) << "the builder holds no failure";
        return error;
    }

    // Reads in binary so that line ends compare byte for byte. A missing log gives an empty
    // string.
    std::string ShaderLog () const
    {
        std::ifstream in (folder / "log/shader.log", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf ();
        return text.str ();
    }

    // Packs a single file into an archive image and opens it for LoadProgramFile to read from. A
    // failed ASSERT returns from this helper only; the calling test goes on.
    void OpenArchiveWith (const std::string& name, const std::string& text)
    {
        std::vector<uint8_t> image;
        std::string error;
        ASSERT_TRUE (BuildArchive ({{name, std::vector<uint8_t> (text.begin (), text.end ())}}, false, &image, &error));
        char message[256];
        ASSERT_TRUE (OpenArchiveFromMemory (image.data (), image.size (), "test.dat", message, sizeof message)) << message;
    }

    fs::path folder;
    fs::path previous;
};

TEST_F (ProgramBuilderTest, ARejectedProgramIsLoggedAndReportedAsAFailure)
{
    // The log is expected to hold the complete text: the builder puts the header before the one
    // appended line and END after it.
    const std::string text = "!!ARBvp1.0\nMOV result.position, nothing;\nEND\n";
    SetProgramOwner ("vertex program of object \"Demo/box.lwo\", surface \"Lid\"");
    uint32_t program = 0;
    BeginProgram (&program, GL_VERTEX_PROGRAM_ARB);
    AppendProgramText ("MOV result.position, nothing;\n");
    EXPECT_FALSE (EndProgram (program, GL_VERTEX_PROGRAM_ARB));
    const QuarnError error = TakeFailure ();
    EXPECT_STREQ (error.caption, "error: 502");
    EXPECT_EQ (error.exitCode, 1);
    // The byte position comes from the driver, so any number passes; the closing $ makes the owner
    // and position the end of the message.
    EXPECT_THAT (error.message,
                 testing::ContainsRegex ("\n\\(vertex program of object \"Demo/box.lwo\", surface \"Lid\", byte [0-9]+ of its text\\)$"));
    EXPECT_EQ (ShaderLog (), text);
}

// Once a program failed, the programs after it are neither made nor handed to the driver until the
// failure is taken, so that generators need no checks of their own; then building goes on.
TEST_F (ProgramBuilderTest, AFailureHoldsUntilItIsTaken)
{
    SetProgramOwner ("vertex program of object \"Demo/box.lwo\", surface \"Lid\"");
    uint32_t first = 0;
    BeginProgram (&first, GL_VERTEX_PROGRAM_ARB);
    AppendProgramText ("MOV result.position, nothing;\n");
    EXPECT_FALSE (EndProgram (first, GL_VERTEX_PROGRAM_ARB));
    FailProgram ("a later fault is not recorded");
    // Starts at 7 so that the 0 expected below proves the builder cleared it, not that it was left
    // alone.
    uint32_t second = 7;
    BeginProgram (&second, GL_VERTEX_PROGRAM_ARB);
    AppendProgramText ("MOV result.position, vertex.position;\n");
    EXPECT_FALSE (EndProgram (second, GL_VERTEX_PROGRAM_ARB));
    EXPECT_EQ (second, 0u);
    EXPECT_TRUE (ProgramBuilderFailed ());
    // Still the first fault, with its byte position: neither FailProgram nor the skipped second
    // program replaced it. Taking it here is what lets the third program be built.
    EXPECT_THAT (TakeFailure ().message, testing::HasSubstr ("surface \"Lid\", byte"));

    EXPECT_FALSE (ProgramBuilderFailed ());
    uint32_t third = 0;
    BeginProgram (&third, GL_VERTEX_PROGRAM_ARB);
    AppendProgramText ("MOV result.position, vertex.position;\n");
    EXPECT_TRUE (EndProgram (third, GL_VERTEX_PROGRAM_ARB));
    EXPECT_NE (third, 0u);
    EXPECT_TRUE (CheckProgramBuilder (nullptr));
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
    // GL keeps an error until glGetError reads it, so this shows that the earlier error was
    // consumed and that building added none.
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
    LeaveAnError ();
    uint32_t program = 0;
    BeginProgram (&program, GL_VERTEX_PROGRAM_ARB);
    AppendProgramText ("MOV result.position, nothing;\n");
    EXPECT_FALSE (EndProgram (program, GL_VERTEX_PROGRAM_ARB));
    const QuarnError error = TakeFailure ();
    EXPECT_STREQ (error.caption, "error: 502");
    // No owner was set here, so the message says plain "program"; an owner named by a test before
    // this one must not show up.
    EXPECT_THAT (error.message, testing::ContainsRegex ("\n\\(program, byte [0-9]+"));
}

TEST_F (ProgramBuilderTest, AProgramFileIsHandedOverAsItStands)
{
    OpenArchiveWith ("Demo/glow_h.fp", "!!ARBfp1.0\nTEMP c;\nMOV c, fragment.color;\nMOV result.color, c;\nEND\n");
    uint32_t program = 0;
    // The file brings its own header and END. A second header put in front by the loader would be
    // a syntax error, and the program would stay 0.
    LoadProgramFile (&program, GL_FRAGMENT_PROGRAM_ARB, "Demo/glow_h.fp");
    EXPECT_NE (program, 0u);
    EXPECT_EQ (glGetError (), static_cast<GLenum> (GL_NO_ERROR));
}

TEST_F (ProgramBuilderTest, AProgramFileWithoutEndIsRejectedByTheDriver)
{
    // Lacks END on purpose. The log must equal this text exactly, which shows that the loader does
    // not complete a file the way EndProgram completes a generated text.
    const std::string text = "!!ARBfp1.0\nMOV result.color, fragment.color;\n";
    OpenArchiveWith ("Demo/glow_v.fp", text);
    uint32_t program = 0;
    EXPECT_FALSE (LoadProgramFile (&program, GL_FRAGMENT_PROGRAM_ARB, "Demo/glow_v.fp"));
    const QuarnError error = TakeFailure ();
    EXPECT_STREQ (error.caption, "error: 502");
    EXPECT_THAT (error.message, testing::HasSubstr ("\n(program file Demo/glow_v.fp, byte "));
    EXPECT_EQ (ShaderLog (), text);
}

TEST_F (ProgramBuilderTest, TextsThatDoNotFitTheAreaAreReported)
{
    // As long as the area itself, 65536 bytes, so there is no room left for a terminator.
    OpenArchiveWith ("Demo/huge.fp", std::string (kProgramTextSize, 'x'));
    uint32_t program = 0;
    EXPECT_FALSE (LoadProgramFile (&program, GL_FRAGMENT_PROGRAM_ARB, "Demo/huge.fp"));
    EXPECT_EQ (program, 0u);
    EXPECT_STREQ (TakeFailure ().message, "Program file Demo/huge.fp: 65536 bytes do not fit the 65536-byte program area");

    // Text and terminator just fit; one byte more does not.
    const std::string line (1023, 'x');
    BeginProgramText (GL_VERTEX_PROGRAM_ARB);
    // If the header is the 11 bytes of "!!ARBvp1.0\n", room is 65536 - 1 - 11 - 4 = 65520: 64
    // pieces of 1023 and a last one of 48. With "END\n" the length comes to 65535, which leaves
    // one byte for the terminator.
    const uint32_t room = kProgramTextSize - 1 - ProgramTextLength () - 4;  // the terminator, "END\n"
    for (uint32_t left = room; left > 0;) {
        const uint32_t piece = std::min<uint32_t> (left, static_cast<uint32_t> (line.size ()));
        AppendProgramText (line.substr (0, piece).c_str ());
        left -= piece;
    }
    EndProgramText ();
    EXPECT_EQ (ProgramTextLength (), kProgramTextSize - 1);
    EXPECT_TRUE (CheckProgramBuilder (nullptr));
    SetProgramOwner ("fragment program of object \"Demo/big.lwo\", surface \"Skin\"");
    BeginProgramText (GL_FRAGMENT_PROGRAM_ARB);
    // 65536 / 1023 is 64, so the loop appends 65 lines, 66495 bytes, and must overflow even
    // without the header. The failure is held as soon as an append does not fit; EndProgramText is
    // not needed to raise it.
    for (uint32_t i = 0; i <= kProgramTextSize / line.size (); ++i)
        AppendProgramText (line.c_str ());
    EXPECT_STREQ (TakeFailure ().message, "The text of the fragment program of object \"Demo/big.lwo\", surface \"Skin\" "
                                          "does not fit the 65536-byte program area");
}

}  // namespace
