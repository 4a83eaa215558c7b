// The loading screen: the loading picture, the frame of the progress bar and the bar.
#include "shell/loading_screen.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>

#include "base/loading.h"
#include "core/render_buffer.h"
#include "render/gl_state.h"
#include "render/textures.h"
#include "shell/capabilities.h"
#include "shell/window.h"

bool LoadLoadingPicture (QuarnLoadProgress* progress, QuarnSettings* settings, const char* imageName,
                         QuarnError* error)
{
    // Loaded into a copy: a repaint while the file is read (every file opened is a loading step)
    // finds no texture yet and draws the screen without the picture.
    QuarnSimpleImage picture = {};
    std::snprintf (picture.name, sizeof picture.name, "%s", imageName);
    if (!LoadScreenPicture (&picture, settings, error))
        return false;
    progress->loadingPicture = picture;
    return true;
}

void ReleaseLoadProgress (QuarnLoadProgress* progress)
{
    ReleaseImageTextures (&progress->loadingPicture);
}

bool LoadingRepaintDue (double lastPaintMs, double nowMs)
{
    return lastPaintMs < 0.0 || nowMs - lastPaintMs >= kLoadingRepaintMs;
}

float LoadingBarEnd (int loadingDone, int loadingTotal)
{
    float p = loadingTotal > 0 ? float (loadingDone) / float (loadingTotal) : 0.0f;
    p = p < 0.0f ? 0.0f : p > 1.0f ? 1.0f : p;
    return p - 0.51f;
}

void DrawLoadingFrame (const QuarnLoadProgress* progress, const QuarnWindowGeometry* geometry)
{
    // The loaders may be anywhere in their own GL work: every piece of state changed here goes back.
    QuarnOverlay overlay {};
    BeginOverlay (&overlay, kCentredSquare,
                  GL_ENABLE_BIT | GL_CURRENT_BIT | GL_VIEWPORT_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT |
                      GL_DEPTH_BUFFER_BIT,
                  0);

    glDisable (GL_TEXTURE_2D);
    glColor3f (1.0f, 1.0f, 1.0f);
    const QuarnRect picture = PictureViewport (geometry);
    glViewport (picture.x, picture.y, picture.width, picture.height);
    glClearColor (0.0f, 0.0f, 0.0f, 1.0f);
    glDepthMask (GL_TRUE);
    glClear (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable (GL_DEPTH_TEST);
    glDisable (GL_CULL_FACE);
    glDisable (GL_LIGHTING);
    glDisable (GL_BLEND);

    if (progress->loadingPicture.textures != nullptr) {
        glExt.glActiveTextureARB (GL_TEXTURE0_ARB);
        glEnable (GL_TEXTURE_2D);
        glBindTexture (GL_TEXTURE_2D, progress->loadingPicture.textures[0]);
        glTexEnvi (GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        // The upper three quarters of the picture fill the whole area.
        DrawTexturedQuad ({{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.25f}, {0.0f, 0.25f}},
                          {{-1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, -1.0f}, {-1.0f, -1.0f}});
        glDisable (GL_TEXTURE_2D);
    }

    glColor3f (1.0f, 1.0f, 1.0f);
    glBegin (GL_LINE_STRIP);
    glVertex2f (-0.52f, -0.72f);
    glVertex2f (0.52f, -0.72f);
    glVertex2f (0.52f, -0.8f);
    glVertex2f (-0.52f, -0.8f);
    glVertex2f (-0.52f, -0.72f);
    glEnd ();
    const float end = LoadingBarEnd (progress->loadingDone, progress->loadingTotal);
    DrawUntexturedQuad ({{-0.51f, -0.73f}, {end, -0.73f}, {end, -0.79f}, {-0.51f, -0.79f}});

    EndOverlay (overlay);
}

void DrawLoadingScreen (const QuarnLoadProgress* progress, const QuarnRenderBuffer* state)
{
    BeginLoadPhase (kLoadScreen);
    PlatformMakeCurrent (state->window, state->glContext);
    DrawLoadingFrame (progress, &state->geometry);
    glFinish ();
    PlatformSwapBuffers (state->window);
    EndLoadPhase ();
}
