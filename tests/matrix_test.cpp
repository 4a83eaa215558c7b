// The matrix library against the identities the renderer relies on.
#include <gtest/gtest.h>

#include "render/matrix.h"

namespace {

// Checks the matrix functions against results worked out by hand. A matrix is sixteen floats, row
// after row, with the translation in elements 3, 7 and 11; Apply multiplies a point by the top
// three rows, taking its fourth component as 1. The rotation cases go through Apply, while the
// second test composes a translation with a rotation and then puts the product through the
// inverse.
void Apply (const float* m, const float (&v)[3], float (&out)[3])
{
    for (int r = 0; r < 3; ++r)
        out[r] = m[4 * r] * v[0] + m[4 * r + 1] * v[1] + m[4 * r + 2] * v[2] + m[4 * r + 3];
}

TEST (MatrixTest, RotationsTurnTheAxesAsGlRotateDoes)
{
    struct Case {
        float axis[3];
        float angle;
        float in[3];
        float out[3];
    };
    const Case cases[] = {
        {{0, 1, 0}, 90, {0, 0, 1}, {1, 0, 0}},   // heading 90: +Z to +X
        {{1, 0, 0}, 90, {0, 0, 1}, {0, -1, 0}},  // pitch 90: +Z to -Y
        {{0, 0, 1}, 90, {1, 0, 0}, {0, 1, 0}},
        {{0, 0, 5}, 90, {1, 0, 0}, {0, 1, 0}},   // the axis is normalised
        {{1, 1, 1}, 120, {1, 0, 0}, {0, 1, 0}},
        {{0, 1, 0}, -90, {1, 0, 0}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        float m[16], out[3];
        MatrixRotation (m, c.axis[0], c.axis[1], c.axis[2], c.angle);
        Apply (m, c.in, out);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR (out[i], c.out[i], 1e-6f) << c.angle << " " << i;
        EXPECT_FLOAT_EQ (m[15], 1.0f);
    }
}

TEST (MatrixTest, ProductAndInverse)
{
    float t[16], r[16], tr[16], inverse[16], product[16];
    MatrixTranslation (t, 1, 2, 3);
    MatrixRotation (r, 0.3f, 1, -0.2f, 37);
    MatrixMultiply (tr, t, r);
    float p[3];
    // The origin is unmoved by the rotation, so t times r must send it to the bare translation (1,
    // 2, 3); with the operands swapped the translation would come out rotated.
    Apply (tr, {0, 0, 0}, p);
    EXPECT_FLOAT_EQ (p[0], 1);
    EXPECT_FLOAT_EQ (p[2], 3);
    MatrixInverse (inverse, tr);
    MatrixMultiply (product, tr, inverse);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR (product[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-5f) << i;

    MatrixMultiply (tr, tr, inverse);  // the destination may alias an operand
    EXPECT_NEAR (tr[3], 0.0f, 1e-5f);

    // The second row is twice the first, so the determinant is 0 and no inverse exists; the
    // identity is expected instead, exactly.
    float singular[16] = {1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1};
    MatrixInverse (inverse, singular);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (inverse[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
}

}  // namespace
