// The screen-pass toolkit: the picture rectangle, the screen passes, the picture targets and the screen copy.
#include "effects/screen_pass.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "assets/scene.h"
#include "base/gl_extensions.h"
#include "effects/glow.h"
#include "platform/platform.h"
#include "render/render_state.h"

namespace {

// The power of two the picture needs, within what the driver can hold.
int FittingSize (int picture, int current)
{
    GLint maxSize = 0;
    glGetIntegerv (GL_MAX_TEXTURE_SIZE, &maxSize);
    const int wanted = GlowTextureSize (picture);
    const int size = wanted <= maxSize ? wanted : picture <= maxSize ? int (maxSize) : current;
    return size > current ? size : current;
}

// An RGBA8 texture, clamp to edge, linear, no initial data: the screen copy and the picture targets.
uint32_t MakePictureTexture (int width, int height)
{
    GLuint texture = 0;
    glGenTextures (1, &texture);
    glBindTexture (GL_TEXTURE_2D, texture);
    glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture (GL_TEXTURE_2D, 0);
    return texture;
}

void DeletePictureTargets (QuarnPictureTargets& t, bool framebuffersHere)
{
    for (int i = 0; i < 2; ++i) {
        if (framebuffersHere)
            PlatformDeleteFramebuffer (t.framebuffer[i]);
        t.framebuffer[i] = 0;
        if (t.texture[i] != 0)
            glDeleteTextures (1, &t.texture[i]);
        t.texture[i] = 0;
    }
    PlatformDeleteDepthBuffer (t.depthBuffer);
    t.depthBuffer = 0;
    t.width = t.height = 0;
    t.drawnWidth = t.drawnHeight = 0;
}

// The targets at the size the screen copy would have for this picture; false when they cannot be.
bool PreparePictureTargets (QuarnScreenState* screen, const QuarnRenderState* state)
{
    QuarnPictureTargets& t = screen->pictureTargets;
    // Framebuffers of another context cannot be used nor deleted here; they are left to it.
    if (t.context != state->glContext) {
        DeletePictureTargets (t, false);
        t.context = state->glContext;
    }
    if (!PlatformHasFramebuffers ())
        return false;
    GLint sampleBuffers = 0;
    glGetIntegerv (GL_SAMPLE_BUFFERS, &sampleBuffers);
    if (sampleBuffers != 0)
        return false;
    const int width = FittingSize (state->geometry.renderWidth, screen->screenCopyTexture != 0 ? screen->screenCopyWidth : 0);
    const int height = FittingSize (state->geometry.renderHeight, screen->screenCopyTexture != 0 ? screen->screenCopyHeight : 0);
    if (width < state->geometry.renderWidth || height < state->geometry.renderHeight)
        return false;
    if (t.framebuffer[0] != 0 && width == t.width && height == t.height && state->geometry.renderWidth == t.drawnWidth &&
        state->geometry.renderHeight == t.drawnHeight)
        return true;
    DeletePictureTargets (t, true);
    // The depth buffer has the picture's size, and a framebuffer is as large as its smallest
    // attachment: the driver clears and walks only the picture, not the texture's spare texels
    // beyond it, which reach no pixel of the picture (the taps stop at its last texels).
    t.depthBuffer = PlatformCreateDepthBuffer (state->geometry.renderWidth, state->geometry.renderHeight, 24, true);
    for (int i = 0; i < 2; ++i) {
        t.texture[i] = MakePictureTexture (width, height);
        t.framebuffer[i] = PlatformCreateFramebuffer (t.texture[i], t.depthBuffer);
    }
    t.width = width;
    t.height = height;
    t.drawnWidth = state->geometry.renderWidth;
    t.drawnHeight = state->geometry.renderHeight;
    if (t.depthBuffer == 0 || t.framebuffer[0] == 0 || t.framebuffer[1] == 0) {
        DeletePictureTargets (t, true);
        return false;
    }
    return true;
}

// Whether any pass of the current scene reads the picture: the glow, or an effect that draws.
bool SceneReadsPicture (const QuarnScene* scene)
{
    if (scene->description.glowEnabled != 0)
        return true;
    for (int e = 0; e < scene->effectCount; ++e)
        if (scene->effects[e].kind != kEffectDrawsNothing && scene->effects[e].stage != 0)
            return true;
    return false;
}

}  // namespace

QuarnRect PictureViewport (const QuarnWindowGeometry* geometry)
{
    const int x = geometry->clientWidth > geometry->renderWidth ? (geometry->clientWidth - geometry->renderWidth) / 2 : 0;
    const int y = geometry->clientHeight > geometry->renderHeight ? (geometry->clientHeight - geometry->renderHeight) / 2 : 0;
    return {x, y, geometry->renderWidth, geometry->renderHeight};
}

void CreateScreenCopyTexture (QuarnScreenState* screen, int width, int height)
{
    screen->screenCopyTexture = MakePictureTexture (width, height);
    screen->screenCopyWidth = width;
    screen->screenCopyHeight = height;
}

void BeginScreenPass (QuarnScreenState* screen, const QuarnWindowGeometry* geometry, uint32_t programTarget,
                      QuarnScreenCopy* copy)
{
    BeginOverlay (&copy->overlay, kCentredSquare,
                  GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_TEXTURE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_SCISSOR_BIT,
                  programTarget);
    glDisable (GL_DEPTH_TEST);
    glDepthMask (GL_FALSE);
    glExt.glActiveTextureARB (GL_TEXTURE0_ARB);
    glEnable (GL_TEXTURE_2D);
    const QuarnPictureTargets& t = screen->pictureTargets;
    if (t.current != 0) {
        // The picture already lies in a texture; each take binds it.
        copy->x = copy->y = 0;
        copy->width = geometry->renderWidth;
        copy->height = geometry->renderHeight;
        copy->textureWidth = float (t.width);
        copy->textureHeight = float (t.height);
        return;
    }
    glBindTexture (GL_TEXTURE_2D, screen->screenCopyTexture);

    // Only a resize of the window lands here; the frames after it copy into the grown texture.
    const int width = FittingSize (geometry->renderWidth, screen->screenCopyWidth);
    const int height = FittingSize (geometry->renderHeight, screen->screenCopyHeight);
    if (width != screen->screenCopyWidth || height != screen->screenCopyHeight) {
        glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        screen->screenCopyWidth = width;
        screen->screenCopyHeight = height;
    }
    const QuarnRect picture = PictureViewport (geometry);
    copy->x = picture.x;
    copy->y = picture.y;
    // Larger than the driver's largest texture only when the shell let such a mode through.
    copy->width = picture.width < width ? picture.width : width;
    copy->height = picture.height < height ? picture.height : height;
    copy->textureWidth = float (width);
    copy->textureHeight = float (height);
}

void ScreenCopyEdge (const QuarnScreenCopy& copy, int width, int height, float edge[4])
{
    edge[0] = (float (width > 0 ? width : 1) - 0.5f) / copy.textureWidth;
    edge[1] = (float (height > 0 ? height : 1) - 0.5f) / copy.textureHeight;
    edge[2] = 0.0f;
    edge[3] = 0.0f;
}

void TakePicture (QuarnScreenState* screen, const QuarnScreenCopy& copy, int width, int height)
{
    QuarnPictureTargets& t = screen->pictureTargets;
    if (t.current == 0) {
        glCopyTexSubImage2D (GL_TEXTURE_2D, 0, 0, 0, copy.x, copy.y, width, height);
        return;
    }
    glBindTexture (GL_TEXTURE_2D, t.texture[t.current - 1]);
    t.current = 3 - t.current;
    PlatformBindFramebuffer (t.framebuffer[t.current - 1]);
}

void EndScreenPass (const QuarnScreenCopy& copy)
{
    // The attributes go back in the framebuffer they were saved in: its draw buffer is not the window's.
    if (copy.leftTarget != 0)
        PlatformBindFramebuffer (copy.leftTarget);
    EndOverlay (copy.overlay);
    if (copy.leftTarget != 0)
        PlatformBindFramebuffer (0);
}

QuarnRect BeginPicture (QuarnScreenState* screen, const QuarnRenderState* state)
{
    QuarnPictureTargets& t = screen->pictureTargets;
    t.current = 0;
    // A picture no pass reads is drawn straight into the window: a copy at the end would only cost.
    if (state->slots.currentScene == nullptr || !SceneReadsPicture (state->slots.currentScene))
        return PictureViewport (&state->geometry);
    if (t.unavailable == 0 && !PreparePictureTargets (screen, state))
        t.unavailable = 1;
    if (t.unavailable != 0)
        return PictureViewport (&state->geometry);
    t.current = 1;
    PlatformBindFramebuffer (t.framebuffer[0]);
    return {0, 0, state->geometry.renderWidth, state->geometry.renderHeight};
}

namespace {

// A window larger than the picture is black around it: what was drawn there before is cleared.
void ClearBesideThePicture (const QuarnWindowGeometry& geometry, const QuarnRect& picture)
{
    if (geometry.clientWidth == picture.width && geometry.clientHeight == picture.height)
        return;
    GLfloat clear[4];
    glGetFloatv (GL_COLOR_CLEAR_VALUE, clear);
    glClearColor (0.0f, 0.0f, 0.0f, 0.0f);
    glClear (GL_COLOR_BUFFER_BIT);
    glClearColor (clear[0], clear[1], clear[2], clear[3]);
}

}  // namespace

bool FinishPictureInWindow (QuarnScreenState* screen, const QuarnRenderState* state, QuarnScreenCopy* copy)
{
    QuarnPictureTargets& t = screen->pictureTargets;
    if (t.current == 0 || state->slots.currentScene == nullptr)
        return false;
    // An effect after the clips reads the picture again: it stays in the targets.
    const QuarnScene* scene = state->slots.currentScene;
    for (int e = 0; e < scene->effectCount; ++e)
        if (scene->effects[e].kind != kEffectDrawsNothing && scene->effects[e].stage != 0)
            return false;
    const QuarnWindowGeometry& geometry = state->geometry;
    const QuarnRect picture = PictureViewport (&state->geometry);
    copy->leftTarget = t.framebuffer[t.current - 1];
    PlatformBindFramebuffer (0);
    ClearBesideThePicture (geometry, picture);
    glViewport (picture.x, picture.y, picture.width, picture.height);
    copy->x = picture.x;
    copy->y = picture.y;
    t.current = 0;
    return true;
}

void EndPicture (QuarnScreenState* screen, const QuarnWindowGeometry* geometry)
{
    QuarnPictureTargets& t = screen->pictureTargets;
    if (t.current == 0)
        return;
    const QuarnRect picture = PictureViewport (geometry);
    PlatformBindFramebuffer (0);
    ClearBesideThePicture (*geometry, picture);
    PlatformBlitFramebuffer (t.framebuffer[t.current - 1], 0, 0, picture.width, picture.height, 0, picture.x, picture.y);
    t.current = 0;
}
