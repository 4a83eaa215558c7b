// The loading screen on the headless context: the picture's upper three quarters over the picture
// area, the bar's frame, and the bar's length for the steps done.
#include <gtest/gtest.h>

#include <string>

#include "shell/loading_screen.h"
#include "tests/render_fixture.h"
#include "tests/must_succeed.h"

namespace {

// The shell's load progress the screen shows, one for the program as the player has one.
QuarnLoadProgress& TestProgress ()
{
    static QuarnLoadProgress progress {};
    return progress;
}

// A grey loading picture: its upper three quarters light, its lowest quarter dark.
constexpr int kUpperGrey = 200;
constexpr int kLowestGrey = 20;
void LoadTestPicture ()
{
    QuarnRenderBuffer* state = UseRenderTestState ();
    TestArchive archive;
    archive.Add (kLoadingPicture, WriteJPEG (MakeRasterImage (64, 64, 1,
                                                              [] (int, int y, uint8_t* p) {
                                                                  p[0] = y >= 48 ? kLowestGrey : kUpperGrey;
                                                              }),
                                             95));
    archive.Open ();
    LoadLoadingPicture (&TestProgress (), &state->settings, kLoadingPicture, MustSucceed ());
}

// One loading frame with loadingDone / loadingTotal, read back (top row first).
Frame LoadingFrame (int done, int total)
{
    QuarnRenderBuffer* state = UseRenderTestState ();
    TestProgress ().loadingDone = done;
    TestProgress ().loadingTotal = total;
    DrawLoadingFrame (&TestProgress (), &state->geometry);
    Frame frame;
    frame.pixels.resize (size_t (kTestWidth) * kTestHeight * 4);
    ReadFramePixels (0, 0, kTestWidth, kTestHeight, frame.pixels.data ());
    EXPECT_EQ (glGetError (), static_cast<GLenum> (GL_NO_ERROR));
    return frame;
}

// The pixel at (x, y) of the picture area's -1..1 square.
bool IsWhite (const Frame& frame, float x, float y)
{
    const int px = int ((x + 1.0f) * 0.5f * kTestWidth);
    const int py = kTestHeight - 1 - int ((y + 1.0f) * 0.5f * kTestHeight);
    return frame.At (px, py, 0) > 240 && frame.At (px, py, 1) > 240 && frame.At (px, py, 2) > 240;
}

TEST (LoadingScreenTest, BarLengthFollowsTheStepsDone)
{
    LoadTestPicture ();
    const struct {
        int done, total;
        float end;                        // where the bar ends; -0.51 for none
    } cases[] = {{0, 216, -0.51f}, {108, 216, -0.01f}, {54, 216, -0.26f}, {216, 216, 0.49f}, {300, 216, 0.49f}, {5, 0, -0.51f}};
    const float barY = -0.76f;
    for (const auto& c : cases) {
        const Frame frame = LoadingFrame (c.done, c.total);
        const std::string what = std::to_string (c.done) + " of " + std::to_string (c.total);
        EXPECT_NEAR (LoadingBarEnd (c.done, c.total), c.end, 1e-5f) << what;
        EXPECT_FALSE (IsWhite (frame, -0.53f, barY)) << what << ": left of the frame";
        if (c.end > -0.5f) {
            EXPECT_TRUE (IsWhite (frame, -0.49f, barY)) << what << ": start of the bar";
            EXPECT_TRUE (IsWhite (frame, c.end - 0.02f, barY)) << what << ": end of the bar";
        } else {
            EXPECT_FALSE (IsWhite (frame, -0.48f, barY)) << what << ": no bar";
        }
        if (c.end < 0.45f) {
            EXPECT_FALSE (IsWhite (frame, c.end + 0.03f, barY)) << what << ": past the end of the bar";
        }
        EXPECT_FALSE (IsWhite (frame, 0.55f, barY)) << what << ": right of the frame";
        // The frame: its top and bottom lines and its right edge.
        EXPECT_TRUE (IsWhite (frame, 0.0f, -0.719f) || IsWhite (frame, 0.0f, -0.729f)) << what << ": frame top";
        EXPECT_TRUE (IsWhite (frame, 0.0f, -0.8f) || IsWhite (frame, 0.0f, -0.79f)) << what << ": frame bottom";
        EXPECT_TRUE (IsWhite (frame, 0.52f, barY) || IsWhite (frame, 0.515f, barY)) << what << ": frame right";
    }
}

TEST (LoadingScreenTest, UpperThreeQuartersOfThePictureFillTheArea)
{
    LoadTestPicture ();
    const Frame frame = LoadingFrame (0, 216);
    // The area's lowest rows show the picture just above its lowest quarter.
    for (const auto& [x, y] : {std::pair {2, 2}, {kTestWidth - 3, 2}, {kTestWidth / 2, kTestHeight / 2},
                               {2, kTestHeight - 6}, {kTestWidth - 3, kTestHeight - 6}})
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR (frame.At (x, y, c), kUpperGrey, 12) << x << ", " << y;
}

TEST (LoadingScreenTest, BeforeThePictureIsLoadedTheAreaIsBlack)
{
    UseRenderTestState ();
    TestProgress ().loadingPicture = {};
    const Frame frame = LoadingFrame (0, 216);
    EXPECT_EQ (frame.At (kTestWidth / 2, kTestHeight / 2, 0), 0);
    EXPECT_EQ (frame.At (kTestWidth / 2, kTestHeight / 2, 2), 0);
    EXPECT_TRUE (IsWhite (frame, 0.0f, -0.8f) || IsWhite (frame, 0.0f, -0.79f)) << "the frame is drawn";
}

TEST (LoadingScreenTest, LeavesTheLoadersStateAsItFoundIt)
{
    // The screen is painted from inside the loaders, in the middle of their own GL work.
    LoadTestPicture ();
    QuarnRenderBuffer* state = UseRenderTestState ();
    GLuint texture = 0;
    glGenTextures (1, &texture);
    glExt.glActiveTextureARB (GL_TEXTURE1_ARB);
    glBindTexture (GL_TEXTURE_2D, texture);
    glExt.glActiveTextureARB (GL_TEXTURE0_ARB);
    glBindTexture (GL_TEXTURE_2D, texture);
    glEnable (GL_DEPTH_TEST);
    glEnable (GL_CULL_FACE);
    glViewport (3, 4, 50, 60);
    glMatrixMode (GL_PROJECTION);
    glLoadIdentity ();
    glTranslatef (1, 2, 3);
    glMatrixMode (GL_MODELVIEW);
    glLoadIdentity ();
    DrawLoadingFrame (&TestProgress (), &state->geometry);

    GLint binding = 0, viewport[4] = {};
    glGetIntegerv (GL_TEXTURE_BINDING_2D, &binding);
    EXPECT_EQ (GLuint (binding), texture);
    glGetIntegerv (GL_VIEWPORT, viewport);
    EXPECT_EQ (viewport[0], 3);
    EXPECT_EQ (viewport[3], 60);
    EXPECT_TRUE (glIsEnabled (GL_DEPTH_TEST));
    EXPECT_TRUE (glIsEnabled (GL_CULL_FACE));
    EXPECT_FALSE (glIsEnabled (GL_TEXTURE_2D));
    float projection[16];
    glGetFloatv (GL_PROJECTION_MATRIX, projection);
    EXPECT_FLOAT_EQ (projection[12], 1.0f);
    glMatrixMode (GL_PROJECTION);
    glLoadIdentity ();
    glMatrixMode (GL_MODELVIEW);
    glBindTexture (GL_TEXTURE_2D, 0);
    glDeleteTextures (1, &texture);
    glViewport (0, 0, kTestWidth, kTestHeight);
}

// A burst of loading steps repaints the screen once per 33 ms, not once per step; the first step
// after nothing was painted always paints.
TEST (LoadingScreenTest, StepsRepaintAtMostEvery33Ms)
{
    const struct {
        double last, now;
        bool due;
    } cases[] = {{-1.0, 0.0, true}, {-1.0, 5000.0, true}, {100.0, 100.0, false}, {100.0, 120.0, false},
                 {100.0, 132.9, false}, {100.0, 133.0, true}, {100.0, 400.0, true}};
    for (const auto& c : cases)
        EXPECT_EQ (LoadingRepaintDue (c.last, c.now), c.due) << c.last << " -> " << c.now;
    // 200 steps a millisecond apart: seven repaints.
    double painted = -1.0;
    int repaints = 0;
    for (int step = 0; step < 200; ++step)
        if (LoadingRepaintDue (painted, step)) {
            painted = step;
            ++repaints;
        }
    EXPECT_EQ (repaints, 7);
}

}  // namespace
