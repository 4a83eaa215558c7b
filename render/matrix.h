// The renderer's 4x4 matrix library.
//
// Library matrices are row-major in the mathematical sense: element (row r, column c) at 4r + c,
// points are column vectors multiplied on the right, the translation sits in elements 3, 7, 11;
// a rotation built here equals the one glRotatef builds for the same angle and axis.
// Item matrices (objects, bones) are read back from OpenGL and hold its column-major order; they
// are only handed back to glMultMatrixf or inverted, which is indifferent to the order.
#pragma once

struct QuarnMatrix {
    float m[16];
};

float* MatrixIdentity (float* matrix);
void MatrixCopy (float* destination, const float* source);
void MatrixTranslation (float* matrix, float x, float y, float z);
// Rotation by angle degrees about the axis (x, y, z), which need not be normalised.
void MatrixRotation (float* matrix, float x, float y, float z, float angle);
// destination = a * b; destination may alias a or b.
void MatrixMultiply (float* destination, const float* a, const float* b);
// The inverse of m; the identity when m is singular (determinant exactly 0).
void MatrixInverse (float* destination, const float* m);
