// Item transforms on the OpenGL matrix stack: rotation order, pivot and scale, parent and rest
// chains, the camera view and the colour matrix of grading chains.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "assets/envelope.h"
#include "assets/scene.h"
#include "base/alloc.h"
#include "core/scene_presets.h"
#include "render/matrix.h"
#include "render/transforms.h"
#include "tests/gl_test_context.h"

namespace {

// The key arrays Constant made, given back when the test ends (the records holding them are the tests' own).
std::vector<Key*>& HeldKeys ()
{
    static std::vector<Key*> keys;
    return keys;
}

void Constant (Envelope* envelope, float value)
{
    AllocateEnvelopeKeys (envelope, 1);
    HeldKeys ().push_back (envelope->keys);
    envelope->keys[0].value = value;
    envelope->keys[0].shape = kShapeLinear;
    envelope->preBehavior = kBehaviorConstant;
    envelope->postBehavior = kBehaviorConstant;
}

// Nine motion channels holding still: position, heading/pitch/bank in radians, scale.
void StillMotion (Envelope* motion, const float (&values)[9])
{
    for (int i = 0; i < 9; ++i)
        Constant (&motion[i], values[i]);
}

// m (column-major, as read from OpenGL) applied to the point (x, y, z, 1).
void Transform (const float* m, const float (&p)[3], float (&out)[3])
{
    for (int r = 0; r < 3; ++r)
        out[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
}

void ExpectPoint (const float (&actual)[3], const float (&expected)[3], const char* what)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR (actual[i], expected[i], 1e-4f) << what << " component " << i;
}

float ReadModelView (float (&m)[16])
{
    glGetFloatv (GL_MODELVIEW_MATRIX, m);
    return m[0];
}

class TransformsTest : public testing::Test {
protected:
    void SetUp () override
    {
        UseGLTestContext ();
        glMatrixMode (GL_MODELVIEW);
        glLoadIdentity ();
    }
    void TearDown () override
    {
        for (Key* keys : HeldKeys ())
            QuarnFree (keys);
        HeldKeys ().clear ();
    }
};

TEST_F (TransformsTest, RotationsTurnTheAxesInHeadingPitchBankOrder)
{
    struct Case {
        float angles[3];   // heading, pitch, bank in degrees
        float in[3];
        float out[3];
    };
    const Case cases[] = {
        {{90, 0, 0}, {0, 0, 1}, {1, 0, 0}},    // heading turns +Z to +X
        {{0, 90, 0}, {0, 0, 1}, {0, -1, 0}},   // pitch turns +Z to -Y
        {{0, 0, 90}, {1, 0, 0}, {0, 1, 0}},    // bank turns +X to +Y
        {{90, 90, 0}, {0, 0, 1}, {0, -1, 0}},  // pitch about the turned X axis
        {{90, 0, 90}, {1, 0, 0}, {0, 1, 0}},   // bank about the turned Z axis
    };
    const float origin[3] = {0, 0, 0};
    for (const Case& c : cases) {
        LoadItemMatrix (origin, c.angles, nullptr, nullptr);
        float m[16], out[3];
        ReadModelView (m);
        Transform (m, c.in, out);
        ExpectPoint (out, c.out, "axis");
    }
}

TEST_F (TransformsTest, ObjectMatrixIsTranslationHeadingPitchBankPivotScale)
{
    const float position[3] = {1, 2, 3}, angles[3] = {30, -40, 75}, pivot[3] = {0.5f, -1, 2}, scale[3] = {2, 3, 0.5f};
    LoadItemMatrix (position, angles, pivot, scale);
    float gl[16];
    ReadModelView (gl);

    // The same product from the library: T Ry(H) Rx(P) Rz(B) T(-pivot) S.
    float m[16], step[16];
    MatrixTranslation (m, position[0], position[1], position[2]);
    MatrixRotation (step, 0, 1, 0, angles[0]);
    MatrixMultiply (m, m, step);
    MatrixRotation (step, 1, 0, 0, angles[1]);
    MatrixMultiply (m, m, step);
    MatrixRotation (step, 0, 0, 1, angles[2]);
    MatrixMultiply (m, m, step);
    MatrixTranslation (step, -pivot[0], -pivot[1], -pivot[2]);
    MatrixMultiply (m, m, step);
    MatrixIdentity (step);
    step[0] = scale[0];
    step[5] = scale[1];
    step[10] = scale[2];
    MatrixMultiply (m, m, step);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR (gl[4 * c + r], m[4 * r + c], 1e-5f) << r << "," << c;
}

TEST_F (TransformsTest, LibraryRotationIsTheOneGlRotateBuilds)
{
    const float cases[][4] = {{0.3f, 1, -0.2f, 37}, {0, 0, 1, -90}, {1, 1, 1, 54.7404f}, {2, 0, 0, 180}};
    for (const auto& c : cases) {
        glLoadIdentity ();
        glRotatef (c[3], c[0], c[1], c[2]);
        float gl[16], m[16];
        ReadModelView (gl);
        MatrixRotation (m, c[0], c[1], c[2], c[3]);
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR (gl[4 * k + r], m[4 * r + k], 1e-6f) << c[3] << " " << r << "," << k;
    }
}

TEST_F (TransformsTest, ParentChainsFollowObjectsAndBonesOnly)
{
    QuarnScene scene = {};
    QuarnObject objects[3] = {};
    QuarnLight light = {};
    scene.objects = objects;
    scene.objectCount = 3;
    // 0: a null moved by (10, 0, 0) with its pivot at (0, 0, 2), placed like any object; 1: its
    // child at (0, 5, 0); 2: an object parented to a light, which ends the chain.
    objects[0].isNull = 1;
    StillMotion (objects[0].motion, {10, 0, 0, 0, 0, 0, 1, 1, 1});
    objects[0].pivot[2] = 2;
    StillMotion (objects[1].motion, {0, 5, 0, 0, 0, 0, 1, 1, 1});
    objects[1].parent.object = &objects[0];
    objects[1].parentKind = kItemObject;
    StillMotion (objects[2].motion, {0, 0, 7, 0, 0, 0, 1, 1, 1});
    objects[2].parent.light = &light;
    objects[2].parentKind = kItemLight;

    QuarnRenderBuffer* state = TestEngineRecord ();
    state->slots.currentScene = &scene;
    UpdateItemTransforms (state, 0);
    EXPECT_FLOAT_EQ (objects[0].transform[12], 10);
    EXPECT_FLOAT_EQ (objects[0].transform[14], -2);

    const float origin[3] = {0, 0, 0};
    float m[16], out[3];
    glLoadIdentity ();
    ApplyParentChain (QuarnItemLink {.object = &objects[1]}, kItemObject);
    ReadModelView (m);
    Transform (m, origin, out);
    ExpectPoint (out, {10, 5, -2}, "child of the null");
    // The same chain on the processor, as the light projection of radiance transfer takes it.
    float onProcessor[16];
    ObjectSceneMatrix (&objects[1], onProcessor);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR (onProcessor[i], m[i], 1e-5f) << "element " << i;

    glLoadIdentity ();
    ApplyParentChain (objects[2].parent, objects[2].parentKind);
    glMultMatrixf (objects[2].transform);
    ReadModelView (m);
    Transform (m, origin, out);
    ExpectPoint (out, {0, 0, 7}, "child of a light");
    state->slots.currentScene = nullptr;
}

TEST_F (TransformsTest, SkinningMatrixAtRestIsTheObjectsPlacement)
{
    QuarnObject object = {};
    QuarnBone bones[2] = {};
    object.bones = bones;
    object.boneCount = 2;
    StillMotion (object.motion, {1, 2, 3, 0.5f, 0, 0, 1, 1, 1});
    // A two-bone chain in its rest pose: the skinning matrices undo the bones' own motion.
    const float rest[2][6] = {{0, 1, 0, 0, 90, 0}, {0, 0, 2, 45, 0, 30}};
    for (int b = 0; b < 2; ++b) {
        std::memcpy (bones[b].restPosition, rest[b], 3 * sizeof (float));
        std::memcpy (bones[b].restDirection, rest[b] + 3, 3 * sizeof (float));
        const float toRadians = 1.0f / kRadiansToDegrees;
        StillMotion (bones[b].motion, {rest[b][0], rest[b][1], rest[b][2], rest[b][3] * toRadians,
                                       rest[b][4] * toRadians, rest[b][5] * toRadians, 1, 1, 1});
    }
    bones[0].parent.object = &object;
    bones[0].parentKind = kItemObject;
    bones[1].parent.bone = &bones[0];
    bones[1].parentKind = kItemBone;

    QuarnScene scene = {};
    scene.objects = &object;
    scene.objectCount = 1;
    QuarnRenderBuffer* state = TestEngineRecord ();
    state->slots.currentScene = &scene;
    UpdateItemTransforms (state, 0);
    state->slots.currentScene = nullptr;

    glLoadIdentity ();
    glRotatef (180, 0, 1, 0);
    glMultMatrixf (object.transform);
    float placement[16];
    glGetFloatv (GL_TRANSPOSE_MODELVIEW_MATRIX, placement);
    for (int b = 0; b < 2; ++b) {
        float rows[16];
        SkinningMatrixRows (&bones[b], rows);
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR (rows[i], placement[i], 1e-4f) << "bone " << b << " element " << i;
    }
}

TEST_F (TransformsTest, CameraViewSeesThePointRelativeToTheCamera)
{
    QuarnCamera camera = {};
    const float heading = 0.4f, pitch = -0.3f, bank = 0.2f;  // radians
    const float values[6] = {1, 2, -3, heading, pitch, bank};
    for (int i = 0; i < 6; ++i)
        Constant (&camera.motion[i], values[i]);
    glLoadIdentity ();
    ApplyCameraView (&camera, 0);
    EXPECT_FLOAT_EQ (camera.position[0], 1);
    EXPECT_FLOAT_EQ (camera.position[1], 2);
    EXPECT_FLOAT_EQ (camera.position[2], -3);
    EXPECT_FLOAT_EQ (camera.position[3], 1);

    // With the base rotation loaded after it: eye = Ry(180) R_cam^-1 (p - c).
    glRotatef (180, 0, 1, 0);
    float view[16];
    ReadModelView (view);
    float r[16], step[16], inverse[16];
    MatrixRotation (r, 0, 1, 0, heading * kRadiansToDegrees);
    MatrixRotation (step, 1, 0, 0, pitch * kRadiansToDegrees);
    MatrixMultiply (r, r, step);
    MatrixRotation (step, 0, 0, 1, bank * kRadiansToDegrees);
    MatrixMultiply (r, r, step);
    MatrixInverse (inverse, r);
    MatrixRotation (step, 0, 1, 0, 180);
    MatrixMultiply (inverse, step, inverse);
    const float points[][3] = {{1, 2, -3}, {4, -1, 6}, {0, 0, 0}};
    for (const auto& p : points) {
        float out[3], relative[3] = {p[0] - 1, p[1] - 2, p[2] + 3}, expected[3];
        Transform (view, p, out);
        for (int i = 0; i < 3; ++i)
            expected[i] = inverse[4 * i] * relative[0] + inverse[4 * i + 1] * relative[1] + inverse[4 * i + 2] * relative[2];
        ExpectPoint (out, expected, "eye");
    }
}

// The colour matrix applied to (r, g, b, 1).
void ApplyColor (const float (&m)[16], const float (&in)[3], float (&out)[3])
{
    for (int r = 0; r < 3; ++r)
        out[r] = m[4 * r] * in[0] + m[4 * r + 1] * in[1] + m[4 * r + 2] * in[2] + m[4 * r + 3];
}

TEST_F (TransformsTest, ColorChainsGradeAsTheirStepsSay)
{
    Envelope ramp[3] = {};
    for (Envelope& e : ramp) {
        AllocateEnvelopeKeys (&e, 2);
        e.keys[0] = {.next = &e.keys[1], .prev = nullptr, .value = 1, .time = 0, .shape = kShapeLinear};
        e.keys[1] = {.next = nullptr, .prev = &e.keys[0], .value = 3, .time = 1, .shape = kShapeLinear};
        e.preBehavior = e.postBehavior = kBehaviorConstant;
    }
    struct Step {
        uint8_t kind;
        uint8_t source;
        float values[3];
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        int time;
        float in[3];
        float out[3];
    };
    const Case cases[] = {
        {"no steps", {}, 0, {0.2f, 0.4f, 0.6f}, {0.2f, 0.4f, 0.6f}},
        {"contrast about mid-grey", {{kColorContrast, 0, {2, 2, 2}}}, 0, {0.75f, 0.5f, 0.25f}, {1, 0.5f, 0}},
        {"offset", {{kColorOffset, 0, {0.1f, 0, -0.1f}}}, 0, {0.5f, 0.5f, 0.5f}, {0.6f, 0.5f, 0.4f}},
        {"hue turns red to green", {{kColorHue, 0, {120, 0, 0}}}, 0, {1, 0, 0}, {0, 1, 0}},
        {"saturation keeps grey", {{kColorSaturation, 0, {1.5f, 1.5f, 0}}}, 0, {0.3f, 0.3f, 0.3f}, {0.3f, 0.3f, 0.3f}},
        {"saturation zero makes grey", {{kColorSaturation, 0, {0, 0, 0}}}, 0, {0.9f, 0.3f, 0.0f}, {0.4f, 0.4f, 0.4f}},
        {"per channel", {{kColorScale, 0, {1, 0.5f, 0}}}, 0, {0.8f, 0.8f, 0.8f}, {0.8f, 0.4f, 0}},
        // An envelope-driven contrast at 0.5 s is the uniform scale 2 about mid-grey.
        {"envelope contrast", {{kColorContrast, 1, {}}}, 500, {0.75f, 0.5f, 0.25f}, {1, 0.5f, 0}},
        // Each step multiplies the matrix on the right, as glTranslatef and glScalef do: the last
        // step of the chain acts on the colour first (the contrast, then the offset).
        {"offset then contrast", {{kColorOffset, 0, {0.1f, 0.1f, 0.1f}}, {kColorContrast, 0, {2, 2, 2}}}, 0,
         {0.75f, 0.5f, 0.5f}, {1.1f, 0.6f, 0.6f}},
    };
    glMatrixMode (GL_TEXTURE);
    glLoadIdentity ();
    glTranslatef (9, 9, 9);  // the caller's texture matrix must survive
    glMatrixMode (GL_MODELVIEW);
    for (const Case& c : cases) {
        ColorTransformStep* chain = nullptr;
        for (const Step& s : c.steps)
            AppendColorStep (&chain, s.kind, s.source, s.values, ramp);
        float m[16], out[3];
        EvaluateColorTransform (chain, m, c.time);
        ApplyColor (m, c.in, out);
        ExpectPoint (out, c.out, c.what);
        while (chain != nullptr) {  // the steps only; the ramp's keys are the test's
            ColorTransformStep* next = chain->next;
            delete chain;
            chain = next;
        }
    }
    for (Envelope& e : ramp)
        FreeEnvelope (&e);
    float texture[16];
    glGetFloatv (GL_TEXTURE_MATRIX, texture);
    EXPECT_FLOAT_EQ (texture[12], 9);
}

}  // namespace
