// The screen-pass toolkit: where the picture lies in the client area, and the overlay's square.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include "effects/screen_pass.h"
#include "tests/render_fixture.h"

namespace {

// Checks where the picture is put for a table of client sizes, then draws through an overlay and
// reads the window back. The first test is plain arithmetic on a geometry record and needs no
// rendering. The second needs the render test state, and draws between BeginOverlay and
// EndOverlay, so that the square's coordinates apply to its vertices.
TEST (ScreenPassTest, ThePictureIsCentredOrPinnedToTheLowerLeftCorner)
{
    // Half of the spare room goes before the picture, rounded down: 1001 - 800 = 201 gives 100,
    // and 601 - 600 = 1 gives 0. Each axis is worked out by itself, so 900 x 400 is centred across
    // at 50 and pinned at 0 upwards.
    const struct {
        int clientWidth, clientHeight, renderWidth, renderHeight;
        QuarnRect picture;
    } cases[] = {
        {1000, 600, 800, 600, {100, 0, 800, 600}},
        {800, 700, 800, 600, {0, 50, 800, 600}},
        {1001, 601, 800, 600, {100, 0, 800, 600}},
        {640, 480, 640, 480, {0, 0, 640, 480}},
        // A client area smaller than the picture: the picture keeps its size, at the corner.
        {600, 400, 800, 600, {0, 0, 800, 600}},
        {900, 400, 800, 600, {50, 0, 800, 600}},
    };
    for (const auto& c : cases) {
        QuarnWindowGeometry geometry {};
        geometry.clientWidth = c.clientWidth;
        geometry.clientHeight = c.clientHeight;
        geometry.renderWidth = c.renderWidth;
        geometry.renderHeight = c.renderHeight;
        const QuarnRect r = PictureViewport (&geometry);
        EXPECT_EQ (r.x, c.picture.x) << c.clientWidth << "x" << c.clientHeight;
        EXPECT_EQ (r.y, c.picture.y) << c.clientWidth << "x" << c.clientHeight;
        EXPECT_EQ (r.width, c.picture.width) << c.clientWidth << "x" << c.clientHeight;
        EXPECT_EQ (r.height, c.picture.height) << c.clientWidth << "x" << c.clientHeight;
    }
}

TEST (ScreenPassTest, AnOverlayDrawsInItsSquare)
{
    // A quad over each square's lower-left quarter lands on the lower-left quarter of the window.
    UseRenderTestState ();
    for (const QuarnOverlaySquare square : {kUnitSquare, kCentredSquare}) {
        glViewport (0, 0, kTestWidth, kTestHeight);
        glClearColor (0, 0, 0, 0);
        glClear (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        QuarnOverlay overlay {};
        BeginOverlay (&overlay, square, GL_ENABLE_BIT | GL_CURRENT_BIT, 0);
        glDisable (GL_DEPTH_TEST);
        // The vertices below run clockwise, which OpenGL by default takes for a back face, so
        // culling could drop the quad.
        glDisable (GL_CULL_FACE);
        glColor3f (1, 1, 1);
        // The unit square runs from 0 to 1 and has its middle at 0.5; the centred one runs from -1
        // to 1 and has its middle at 0.
        const float low = square == kUnitSquare ? 0.0f : -1.0f, middle = square == kUnitSquare ? 0.5f : 0.0f;
        glBegin (GL_QUADS);
        glVertex2f (low, low);
        glVertex2f (low, middle);
        glVertex2f (middle, middle);
        glVertex2f (middle, low);
        glEnd ();
        EndOverlay (overlay);
        Frame frame;
        frame.pixels.resize (size_t (kTestWidth) * kTestHeight * 4);
        ReadFramePixels (0, 0, kTestWidth, kTestHeight, frame.pixels.data ());
        // Frame rows run from the top.
        const int lowerLeft[2] = {kTestWidth / 4, kTestHeight * 3 / 4};
        // Each point is the centre of a quarter, well away from the quad's edges, so rounding at
        // an edge can't change the result.
        const int others[3][2] = {{kTestWidth * 3 / 4, kTestHeight * 3 / 4}, {kTestWidth / 4, kTestHeight / 4},
                                  {kTestWidth * 3 / 4, kTestHeight / 4}};
        EXPECT_EQ (frame.At (lowerLeft[0], lowerLeft[1], 0), 255) << "square " << square;
        for (const auto& p : others)
            EXPECT_EQ (frame.At (p[0], p[1], 0), 0) << "square " << square << " at " << p[0] << ", " << p[1];
    }
}

}  // namespace
