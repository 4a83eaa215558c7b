// Drawing the overlay clips at the frame's demo time: plain, masked and electro clips.
#include "effects/clips.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "base/gl_extensions.h"
#include "effects/pass_program_slots.h"
#include "effects/screen_pass.h"
#include "render/transforms.h"

namespace {

// Draws the overlay clips over the finished frame, one textured quad or a pair of them per visible
// clip. DrawClips sets the shared GL state once, then for each visible clip turns the envelopes
// into a place and an alpha, binds textures and a program, and hands the geometry to the plain or
// the electro path. An envelope slot left empty gives a neutral value, so a clip without envelopes
// stands still at full alpha and size. The clip state is read and not written here; its programs
// and textures must exist before the first call.
float EnvelopeOr (const QuarnClipState& clips, int32_t slot, float tau, float none)
{
    // The test comes before the lookup because kNoClipSlot is -1 and would index in front of the
    // table.
    return slot == kNoClipSlot ? none : EvaluateEnvelope (&clips.envelopes[slot], tau);
}

// The clip rectangle after its offsets and scale: centre and half-size, on the 0..1 screen.
struct ClipPlace {
    float cx, cy, hw, hh;
};

// Clockwise from the bottom left.
void DrawPlainQuad (const QuarnClip& clip, const ClipPlace& p)
{
    const float left = p.cx - p.hw, right = p.cx + p.hw, top = p.cy + p.hh, bottom = p.cy - p.hh;
    // Window rows count down from the picture's top while t counts up, so a window from 0.25 to
    // 0.6 becomes t 0.75 at the top and 0.4 at the bottom.
    const float s0 = clip.windowLeft, s1 = clip.windowRight, t0 = 1.0f - clip.windowBottom, t1 = 1.0f - clip.windowTop;
    DrawTexturedQuad ({{s0, t0}, {s0, t1}, {s1, t1}, {s1, t0}}, {{left, bottom}, {left, top}, {right, top}, {right, bottom}});
}

// One corner of an electro quad: the picture window on unit 0, the noise field on unit 1 and the
// place in the clip on unit 2 (the program's reading of them is beside its text).
void ElectroVertex (float x, float y, float s, float t, float noiseX, float noiseY, float tau, float placeX,
                    float placeY)
{
    glExt.glMultiTexCoord2fARB (GL_TEXTURE0_ARB, s, t);
    glExt.glMultiTexCoord3fARB (GL_TEXTURE1_ARB, noiseX, noiseY, tau);
    glExt.glMultiTexCoord2fARB (GL_TEXTURE2_ARB, placeX, placeY);
    // glVertex2f emits the vertex with the coordinates current at that moment, so it has to follow
    // the three calls above.
    glVertex2f (x, y);
}

// The upper and the lower half of the clip, the picture window split at its middle row.
void DrawElectroQuads (const QuarnClip& clip, const ClipPlace& p, float tau)
{
    const float t = -0.8f * tau;
    // Clip time moves the noise two ways: it scrolls along the second coordinate and advances
    // through the volume along the third. At tau = 1, t is -0.8, edge -1.456 and middle -2.456.
    const float edge = 1.82f * t, middle = 1.82f * t - 1.0f;
    const float left = p.cx - p.hw, right = p.cx + p.hw, top = p.cy + p.hh, bottom = p.cy - p.hh, centre = p.cy;
    const float tTop = 1.0f - clip.windowTop, tBottom = 1.0f - clip.windowBottom;
    const float tMiddle = 0.5f * (tTop + tBottom);
    const float l = clip.windowLeft, r = clip.windowRight;
    glBegin (GL_QUADS);
    ElectroVertex (left, centre, l, tMiddle, -1.0f, middle, t, -0.4f, -1.0f);
    ElectroVertex (left, top, l, tTop, -1.0f, edge, t, -0.4f, 0.0f);
    ElectroVertex (right, top, r, tTop, 1.0f, edge, t, 0.4f, 0.0f);
    ElectroVertex (right, centre, r, tMiddle, 1.0f, middle, t, 0.4f, -1.0f);

    // Same noise coordinates as the upper half, so the field is mirrored about the middle line.
    // The last coordinate is 0 at both outer edges and reaches 1 in size at the middle, negative
    // above it and positive below.
    ElectroVertex (left, bottom, l, tBottom, -1.0f, edge, t, -0.4f, 0.0f);
    ElectroVertex (left, centre, l, tMiddle, -1.0f, middle, t, -0.4f, 1.0f);
    ElectroVertex (right, centre, r, tMiddle, 1.0f, middle, t, 0.4f, 1.0f);
    ElectroVertex (right, bottom, r, tBottom, 1.0f, edge, t, 0.4f, 0.0f);
    glEnd ();
}

}  // namespace

void DrawClips (const QuarnClipState* clipState, int time)
{
    const QuarnClipState& clips = *clipState;
    if (clips.clipCount == 0)
        return;
    // The comparisons with the clip times are unsigned; a negative time wraps to a huge value, -1
    // to 4294967295.
    const uint32_t t = static_cast<uint32_t> (time);

    // Everything changed here goes back as it was found, the bindings of units 0 to 2 included.
    QuarnOverlay overlay {};
    BeginOverlay (&overlay, kUnitSquare, GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT | GL_CURRENT_BIT,
                  GL_FRAGMENT_PROGRAM_ARB);
    glEnable (GL_BLEND);
    glBlendFunc (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable (GL_DEPTH_TEST);
    // The quads run clockwise, which GL's default front-face rule takes for back faces.
    glDisable (GL_CULL_FACE);
    glExt.glActiveTextureARB (GL_TEXTURE1_ARB);
    glEnable (GL_TEXTURE_2D);
    glExt.glActiveTextureARB (GL_TEXTURE0_ARB);
    glEnable (GL_TEXTURE_2D);
    glEnable (GL_FRAGMENT_PROGRAM_ARB);
    glColor4f (1.0f, 1.0f, 1.0f, 1.0f);

    for (int i = 0; i < clips.clipCount; ++i) {
        const QuarnClip& clip = clips.clips[i];
        if (clip.picture == kNoClipSlot || t < clip.startTime || t > clip.endTime)
            continue;
        // The skip above guarantees t >= startTime, so this unsigned difference cannot wrap.
        const float tau = static_cast<float> (t - clip.startTime) * kMillisecondsToSeconds;
        const float dx = EnvelopeOr (clips, clip.xOffsetEnvelope, tau, 0.0f);
        const float dy = EnvelopeOr (clips, clip.yOffsetEnvelope, tau, 0.0f);
        const float a = EnvelopeOr (clips, clip.alphaEnvelope, tau, 1.0f);
        const float k = EnvelopeOr (clips, clip.scaleEnvelope, tau, 1.0f);
        // Scaling works about the clip's centre and leaves the offsets unscaled: x 0.2, width 0.4
        // and k 0.5 give centre 0.4 and half-width 0.1, so 0.3 to 0.5 instead of 0.2 to 0.6.
        const ClipPlace place {clip.x + 0.5f * clip.width + dx, clip.y + 0.5f * clip.height + dy,
                               0.5f * k * clip.width, 0.5f * k * clip.height};
        const uint32_t picture = clips.images[clip.picture].textures[0];
        const bool masked = clip.mask != kNoClipSlot;
        const uint32_t mask = masked ? clips.images[clip.mask].textures[0] : 0;

        glBindTexture (GL_TEXTURE_2D, picture);
        if (clip.electro != 0) {
            glExt.glActiveTextureARB (GL_TEXTURE1_ARB);
            glBindTexture (GL_TEXTURE_2D, masked ? mask : clips.electroWhite);
            glExt.glActiveTextureARB (GL_TEXTURE2_ARB);
            glEnable (GL_TEXTURE_3D);
            glBindTexture (GL_TEXTURE_3D, clips.electroNoise);
            // Unit 0 must be active again before the next clip, whose picture is bound to
            // whichever unit is active.
            glExt.glActiveTextureARB (GL_TEXTURE0_ARB);
            glExt.glBindProgramARB (GL_FRAGMENT_PROGRAM_ARB, clips.electroProgram);
        } else {
            if (masked) {
                glExt.glActiveTextureARB (GL_TEXTURE1_ARB);
                glBindTexture (GL_TEXTURE_2D, mask);
                glExt.glActiveTextureARB (GL_TEXTURE0_ARB);
            }
            glExt.glBindProgramARB (GL_FRAGMENT_PROGRAM_ARB, masked ? clips.maskedProgram : clips.plainProgram);
        }
        const float alpha[4] = {a, 0.0f, 0.0f, 0.0f};
        // ARB local parameters belong to the bound program, so the alpha is set after the bind and
        // again for each clip.
        glExt.glProgramLocalParameter4fvARB (GL_FRAGMENT_PROGRAM_ARB, kClipLocalAlpha, alpha);
        if (clip.electro != 0)
            DrawElectroQuads (clip, place, tau);
        else
            DrawPlainQuad (clip, place);
    }

    EndOverlay (overlay);
}
