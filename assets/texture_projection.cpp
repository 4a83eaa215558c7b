// Projection mappings of image blocks: each corner of a triangle into the texture's frame, then
// onto the plane, cylinder or sphere that carries the image.
#include "assets/texture_projection.h"

#include <cmath>

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;
constexpr double kOnAxis = 1e-9;          // squared distance from the axis below which the angle is undefined

struct Vec {
    double x, y, z;
};

// Undoes the texture's rotation: heading about Y, then pitch about X, then bank about Z.
Vec IntoTextureFrame (const QuarnSurfaceLayer& layer, Vec p)
{
    const double h = layer.rotation[0], pitch = layer.rotation[1], b = layer.rotation[2];
    Vec q = p;
    if (h != 0) {
        const double c = std::cos (h), s = std::sin (h);
        q = {q.x * c - q.z * s, q.y, q.x * s + q.z * c};
    }
    if (pitch != 0) {
        const double c = std::cos (pitch), s = std::sin (pitch);
        q = {q.x, q.y * c + q.z * s, -q.y * s + q.z * c};
    }
    if (b != 0) {
        const double c = std::cos (b), s = std::sin (b);
        q = {q.x * c + q.y * s, -q.x * s + q.y * c, q.z};
    }
    return q;
}

double Scale (double value, float size)
{
    return std::fabs (size) > 1e-12f ? value / size : value;
}

void Planar (int axis, const Vec& q, float uv[2])
{
    double u, v;
    if (axis == 0) {
        u = q.z;
        v = q.y;
    } else if (axis == 1) {
        u = q.x;
        v = -q.z;
    } else {
        u = q.x;
        v = q.y;
    }
    uv[0] = float (u + 0.5);
    uv[1] = float (v + 0.5);
}

// The point's two coordinates across the axis (a, b) and its height along it, turned so that the
// axis is Y (a = x, b = z): the image starts and ends at -a, a quarter of it on faces -b, the
// middle faces +a.
void AroundAxis (int axis, const Vec& q, double* a, double* height, double* b)
{
    if (axis == 0) {
        *a = -q.y;
        *height = q.x;
        *b = q.z;
    } else if (axis == 1) {
        *a = q.x;
        *height = q.y;
        *b = q.z;
    } else {
        *a = q.x;
        *height = q.z;
        *b = -q.y;
    }
}

int DominantAxis (const Vec& n)
{
    const double x = std::fabs (n.x), y = std::fabs (n.y), z = std::fabs (n.z);
    if (x >= y && x >= z)
        return 0;
    return y >= z ? 1 : 2;
}

}  // namespace

bool IsProjectedLayer (const QuarnSurfaceLayer& layer)
{
    return layer.projection <= kProjectionCubic;
}

const char* ProjectionName (uint8_t projection)
{
    static const char* const names[] = {"planar", "cylindrical", "spherical", "cubic", "front", "uv"};
    return projection <= kProjectionUV ? names[projection] : "uv";
}

void ProjectTriangleUVs (const QuarnSurfaceLayer& layer, const float* const corners[3], const float normal[3],
                         float uv[3][2])
{
    Vec q[3];
    for (int c = 0; c < 3; ++c) {
        const Vec d {double (corners[c][0]) - layer.center[0], double (corners[c][1]) - layer.center[1],
                     double (corners[c][2]) - layer.center[2]};
        const Vec r = IntoTextureFrame (layer, d);
        q[c] = {Scale (r.x, layer.size[0]), Scale (r.y, layer.size[1]), Scale (r.z, layer.size[2])};
    }
    if (layer.projection == kProjectionPlanar || layer.projection == kProjectionCubic) {
        int axis = layer.axis;
        if (layer.projection == kProjectionCubic)
            axis = DominantAxis (IntoTextureFrame (layer, {normal[0], normal[1], normal[2]}));
        for (int c = 0; c < 3; ++c)
            Planar (axis, q[c], uv[c]);
        return;
    }
    const double wraps = layer.wrapWidthAmount;
    double u[3];
    bool onAxis[3];
    for (int c = 0; c < 3; ++c) {
        double a, height, b;
        AroundAxis (layer.axis, q[c], &a, &height, &b);
        const double across = a * a + b * b;
        onAxis[c] = across < kOnAxis;
        u[c] = onAxis[c] ? 0.0 : wraps * (0.5 + std::atan2 (b, a) / kTwoPi);
        if (layer.projection == kProjectionCylindrical) {
            uv[c][1] = float (height + 0.5);
        } else {
            const double radius = std::sqrt (across + height * height);
            const double latitude = radius > 0 ? std::asin (std::fmax (-1.0, std::fmin (1.0, height / radius))) : 0.0;
            uv[c][1] = float (layer.wrapHeightAmount * (0.5 + latitude / kPi));
        }
    }
    // Across the seam: the corners on the small side go one wrap on when the triangle then stays
    // inside the image (a corner on the seam itself at the image's end), else the corners on the
    // large side go one wrap back, as LightWave's own UV maps of a projection have it.
    const double period = std::fabs (wraps);
    double low = 0, high = 0;
    bool any = false;
    for (int c = 0; c < 3; ++c)
        if (!onAxis[c]) {
            low = any ? std::fmin (low, u[c]) : u[c];
            high = any ? std::fmax (high, u[c]) : u[c];
            any = true;
        }
    if (any && period > 0 && high - low > period / 2) {
        double raised = low;
        for (int c = 0; c < 3; ++c)
            if (!onAxis[c] && u[c] < high - period / 2)
                raised = std::fmax (raised, u[c] + period);
        const bool raise = raised <= period * (1 + 1e-6);
        for (int c = 0; c < 3; ++c) {
            if (onAxis[c])
                continue;
            if (raise && u[c] < high - period / 2)
                u[c] += period;
            else if (!raise && u[c] > low + period / 2)
                u[c] -= period;
        }
    }
    // A pole or a point on the axis has every angle: it takes the others' middle.
    double sum = 0;
    int count = 0;
    for (int c = 0; c < 3; ++c)
        if (!onAxis[c]) {
            sum += u[c];
            ++count;
        }
    for (int c = 0; c < 3; ++c) {
        if (onAxis[c])
            u[c] = count > 0 ? sum / count : 0.5 * wraps;
        uv[c][0] = float (u[c]);
    }
}
