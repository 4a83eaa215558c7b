// The matrix library: identity, translation, axis rotation, product and inverse.
#include "render/matrix.h"

#include <cmath>
#include <cstring>

// Builds and combines 4x4 float matrices in arrays of 16 that the caller provides; nothing is
// allocated or kept between calls. Translation and rotation start from the identity and overwrite
// only the elements they need. Product and inverse work in a local array and write the destination
// last, so it may be one of their inputs.
float* MatrixIdentity (float* matrix)
{
    // The diagonal element of row r sits at 4r + r = 5r, so the ones go to 0, 5, 10 and 15.
    for (int i = 0; i < 16; ++i)
        matrix[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    return matrix;
}

void MatrixCopy (float* destination, const float* source)
{
    // Unlike memcpy, memmove allows source and destination to overlap.
    std::memmove (destination, source, 16 * sizeof (float));
}

void MatrixTranslation (float* matrix, float x, float y, float z)
{
    MatrixIdentity (matrix);
    matrix[3] = x;
    matrix[7] = y;
    matrix[11] = z;
}

// Goes through the unit quaternion (w, x, y, z) of the rotation. For 90 degrees about (0, 0, 1), w
// and z are both about 0.707, so elements 0 and 5 become 0, element 1 becomes -1 and element 4
// becomes 1: the point (1, 0, 0) turns to (0, 1, 0). The axis must not have length 0, which would
// divide by zero below.
void MatrixRotation (float* matrix, float a, float b, float c, float angle)
{
    MatrixIdentity (matrix);
    // The factor is pi / 360: degrees to radians, and half of the angle, as a quaternion needs.
    const float h = angle * 0.008726646259971648f;
    const float w = std::cos (h);
    // Dividing by the axis length here normalises the axis, so (0, 0, 2) gives the same rotation
    // as (0, 0, 1).
    const float s = std::sin (h) / std::sqrt (a * a + b * b + c * c);
    const float x = a * s, y = b * s, z = c * s;
    matrix[0] = w * w + x * x - y * y - z * z;
    matrix[5] = w * w - x * x + y * y - z * z;
    matrix[10] = w * w - x * x - y * y + z * z;
    // The squared length of the quaternion, which is 1 apart from rounding.
    matrix[15] = w * w + x * x + y * y + z * z;
    matrix[1] = 2 * x * y - 2 * w * z;
    matrix[4] = 2 * x * y + 2 * w * z;
    matrix[2] = 2 * x * z + 2 * w * y;
    matrix[8] = 2 * x * z - 2 * w * y;
    matrix[6] = 2 * y * z - 2 * w * x;
    matrix[9] = 2 * y * z + 2 * w * x;
}

// With column vectors the product applies b first and a second, so swapping the two generally
// gives another transform.
void MatrixMultiply (float* destination, const float* a, const float* b)
{
    float product[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a[4 * r + k] * b[4 * k + c];
            product[4 * r + c] = sum;
        }
    MatrixCopy (destination, product);
}

// Computes the adjugate, the transposed matrix of cofactors, and divides it by the determinant.
// For a diagonal of 2, 4, 5, 1, inverse[0] is 4 * 5 * 1 = 20 and the determinant 2 * 20 = 40, so
// element 0 ends as 20 / 40 = 0.5.
void MatrixInverse (float* destination, const float* m)
{
    float inverse[16];
    inverse[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
                 m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inverse[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
                 m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inverse[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
                 m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inverse[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
                  m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inverse[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
                 m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inverse[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
                 m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inverse[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
                 m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inverse[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
                  m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inverse[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
                 m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inverse[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
                 m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inverse[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
                  m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inverse[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
                  m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inverse[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
                 m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inverse[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
                 m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inverse[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
                  m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inverse[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
                  m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // Expands along the first row of m; the matching cofactors are already in the first column of
    // the adjugate.
    const float determinant = m[0] * inverse[0] + m[1] * inverse[4] + m[2] * inverse[8] + m[3] * inverse[12];
    // Only an exact 0 is caught; a nearly singular matrix still goes through the division and can
    // give very large elements.
    if (determinant == 0.0f) {
        MatrixIdentity (destination);
        return;
    }
    for (int i = 0; i < 16; ++i)
        destination[i] = inverse[i] / determinant;
}
