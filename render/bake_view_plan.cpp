// Views settled on the CPU: which pixels of a bake view its occluders surely cover or leave open,
// the direction code of every open one, and what is left for the driver to draw.
#include "render/bake_view_plan.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>

#include "base/gl_extensions.h"
#include "render/render_state.h"
#include "render/transforms.h"

namespace {

constexpr double kEdgeMargin = 0.01;             // pixels: how far the driver's edges may lie from ours
constexpr double kCodeRounding = 0.01;           // 8-bit steps: how far its colour may lie from ours (seen: 0.002)
constexpr double kBarycentricMargin = 0.02;      // how near a sphere triangle's edge a ray is in doubt

// The quarter column the ray's azimuth lies in, stepped from the last pixel's (a pixel's
// neighbour mostly lies in the same or the next one).
int QuarterColumn (const BakeSphere& sphere, const double* ray, int from)
{
    if (ray[0] == 0.0 && ray[1] == 0.0)
        return 0;  // straight up or down: azimuth 0
    auto past = [&] (int k) {  // the ray lies at or after side k, within half a turn
        return ray[1] * sphere.columnSides[k][0] - ray[0] * sphere.columnSides[k][1] >= 0.0;
    };
    int q = from;
    for (int step = 0; step < kQuarterColumns; ++step) {
        if (!past (q))
            q = (q + kQuarterColumns - 1) % kQuarterColumns;
        else if (past (q + 1))
            q = (q + 1) % kQuarterColumns;
        else
            break;
    }
    return q;
}

// The quarter ring the ray's polar angle lies in, stepped from the last pixel's.
int QuarterRing (const BakeSphere& sphere, const double* ray, double offAxis, int from)
{
    auto past = [&] (int k) { return offAxis * sphere.ringSides[k][0] - ray[2] * sphere.ringSides[k][1] >= 0.0; };
    int q = from;
    while (q + 1 < kQuarterRings && past (q + 1))
        ++q;
    while (q > 0 && !past (q))
        --q;
    return q;
}

// The texels an interpolated code may round to; false when there are two.
bool SettledTexel (double red, double green, int* texel)
{
    int reds[2], greens[2], redCount = 0, greenCount = 0;
    auto candidates = [] (double value, int* out, int* count) {
        const double scaled = std::clamp (value, 0.0, 1.0) * 255.0;
        const double low = std::floor (scaled);
        if (scaled - low > 0.5 - kCodeRounding && scaled - low < 0.5 + kCodeRounding && low < 255) {
            out[(*count)++] = static_cast<int> (low);
            out[(*count)++] = static_cast<int> (low) + 1;
        } else
            out[(*count)++] = static_cast<int> (std::lround (scaled));
    };
    candidates (red, reds, &redCount);
    candidates (green, greens, &greenCount);
    *texel = CodeTexel (reds[0], greens[0]);
    for (int i = 0; i < redCount; ++i)
        for (int j = 0; j < greenCount; ++j)
            if (CodeTexel (reds[i], greens[j]) != *texel)
                return false;
    return true;
}

// How far the driver's clipped corners of a triangle may lie from the true ones, per unit of
// the coordinates' size (several float steps of the projection and of the clipping), and how
// many times that a triangle keeps from the eye for its pixels to be settled one by one.
constexpr double kNearTriangleError = 1e-6;
constexpr double kNearTriangleReach = 100.0;
constexpr double kConeMargin = 0.005;            // of a ray's length: about 0.05 pixels of snapping

double Dot (const double* a, const double* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void Cross (const double* a, const double* b, double* out)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// The distance from the eye (the origin) to the nearest point of the triangle.
double DistanceFromEye (const double (*corner)[3])
{
    const double* a = corner[0];
    const double* b = corner[1];
    const double* c = corner[2];
    double ab[3], ac[3], ap[3], bp[3], cp[3], point[3];
    for (int k = 0; k < 3; ++k) {
        ab[k] = b[k] - a[k];
        ac[k] = c[k] - a[k];
        ap[k] = -a[k];
        bp[k] = -b[k];
        cp[k] = -c[k];
    }
    auto at = [&] (const double* from, const double* along, double s) {
        for (int k = 0; k < 3; ++k)
            point[k] = from[k] + s * along[k];
        return std::sqrt (Dot (point, point));
    };
    const double d1 = Dot (ab, ap), d2 = Dot (ac, ap);
    if (d1 <= 0 && d2 <= 0)
        return std::sqrt (Dot (a, a));
    const double d3 = Dot (ab, bp), d4 = Dot (ac, bp);
    if (d3 >= 0 && d4 <= d3)
        return std::sqrt (Dot (b, b));
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return at (a, ab, d1 / (d1 - d3));
    const double d5 = Dot (ab, cp), d6 = Dot (ac, cp);
    if (d6 >= 0 && d5 <= d6)
        return std::sqrt (Dot (c, c));
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return at (a, ac, d2 / (d2 - d6));
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0) {
        double bc[3];
        for (int k = 0; k < 3; ++k)
            bc[k] = c[k] - b[k];
        return at (b, bc, (d4 - d3) / ((d4 - d3) + (d5 - d6)));
    }
    const double denominator = 1.0 / (va + vb + vc);
    const double v = vb * denominator, w = vc * denominator;
    for (int k = 0; k < 3; ++k)
        point[k] = a[k] + ab[k] * v + ac[k] * w;
    return std::sqrt (Dot (point, point));
}

// Pixels x0 .. x1, y0 .. y1 of a triangle that crosses the eye's plane at reach from the eye:
// a pixel whose ray from the eye passes outside an edge plane (through the eye and an edge) by
// more than the error seen from reach away cannot be reached; one inside all three by the
// error of the edge planes themselves, meeting the triangle beyond the near plane, is covered,
// unless the triangle reaches the far plane (where the driver may clip or not).
void SettleAcrossTheEye (const double (*corner)[3], double error, double reach, double slack, bool beyond, int x0,
                         int y0, int x1, int y1, uint8_t* pixels, uint8_t* maybe)
{
    const double spread = std::tan (kBakeViewHalfAngle / kRadiansToDegrees);
    double edges[3][3], lengths[3], shifts[3];
    for (int i = 0; i < 3; ++i) {
        Cross (corner[(i + 1) % 3], corner[(i + 2) % 3], edges[i]);
        lengths[i] = std::sqrt (Dot (edges[i], edges[i]));
        shifts[i] = 2.0 * error * (std::sqrt (Dot (corner[(i + 1) % 3], corner[(i + 1) % 3])) +
                                   std::sqrt (Dot (corner[(i + 2) % 3], corner[(i + 2) % 3])) + error);
    }
    double volume = Dot (corner[0], edges[0]);
    if (volume < 0) {
        volume = -volume;
        for (auto& edge : edges)
            for (double& value : edge)
                value = -value;
    }
    const double outside = error / (reach - error) + kConeMargin;
    const double nearest = 2.0 * kBakeViewNear + 4.0 * slack;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const double ray[3] = {((x + 0.5) / (0.5 * kBakeTile) - 1.0) * spread,
                                   ((y + 0.5) / (0.5 * kBakeTile) - 1.0) * spread, -1.0};
            const double length = std::sqrt (Dot (ray, ray));
            bool reached = true, covered = true;
            double sum = 0;
            for (int i = 0; i < 3; ++i) {
                const double along = Dot (ray, edges[i]);
                sum += along;
                if (along < -length * lengths[i] * outside)
                    reached = false;
                if (along < length * (shifts[i] + lengths[i] * kConeMargin))
                    covered = false;
            }
            if (!reached)
                continue;
            const int pixel = y * kBakeTile + x;
            maybe[pixel] = 1;
            if (covered && sum > 0) {
                const double depth = volume / sum;
                if (depth >= nearest && !beyond)
                    pixels[pixel] = kPixelCovered;
            }
        }
}


// What planning one view's occluders keeps between its steps.
struct OccluderPlanning {
    ViewPlan* plan;
    uint8_t maybe[kTilePixels];                   // pixels some triangle may reach
    double focal;                                 // the projection's scale: near distance / half-extent
    double eyeSize;                               // the eye's largest absolute coordinate
};

constexpr double kHalfTile = 0.5 * kBakeTile;

// Lists the triangle starting at start as one the driver may have to draw over the pixel box; false
// for an empty box.
bool MarkBox (OccluderPlanning& planning, uint32_t start, int x0, int y0, int x1, int y1)
{
    if (x0 > x1 || y0 > y1)
        return false;
    ViewPlan* plan = planning.plan;
    plan->candidates.push_back (start);
    plan->boxes.insert (plan->boxes.end (), {static_cast<uint8_t> (x0), static_cast<uint8_t> (y0),
                                             static_cast<uint8_t> (x1), static_cast<uint8_t> (y1)});
    return true;
}

int ClampPixel (double value)
{
    return static_cast<int> (std::clamp (value, -1.0, 32.0));
}

// A chunk vertex in the view: its position, and the pixel it projects to, and how large the
// coordinates are that its error grows with.
struct ViewVertex {
    double view[3];
    double sx, sy;
    double size;
};

// The chunk's distinct vertices turned into the view.
void TurnChunk (const OccluderPlanning& planning, const BakeOccluders& occluders, const std::vector<float>& positions,
                const OccluderChunk& chunk, const float* eye, const double rotation[3][3], ViewVertex* turned)
{
    for (int c = 0; c < chunk.cornerCount; ++c) {
        const float* v = &positions[static_cast<size_t> (occluders.chunkVertices[chunk.firstCorner + c]) * 3];
        const double d[3] = {v[0] - static_cast<double> (eye[0]), v[1] - static_cast<double> (eye[1]),
                             v[2] - static_cast<double> (eye[2])};
        ViewVertex& out = turned[c];
        for (int a = 0; a < 3; ++a)
            out.view[a] = rotation[a][0] * d[0] + rotation[a][1] * d[1] + rotation[a][2] * d[2];
        const double depth = -out.view[2];
        out.sx = kHalfTile * (out.view[0] * planning.focal / depth + 1.0);
        out.sy = kHalfTile * (out.view[1] * planning.focal / depth + 1.0);
        out.size = planning.eyeSize + static_cast<double> (occluders.vertexSizes[chunk.firstCorner + c]) + 1.0;
    }
}

// One triangle as the view sees it: its corners and their distances along the view, and the
// error the driver's own distances carry (a few float steps of the coordinates' size).
struct ViewTriangle {
    const ViewVertex* corner[3];
    double view[3][3];
    double depth[3];
    double nearest, farthest;
    double size;
    double slack;
};

ViewTriangle MakeViewTriangle (const OccluderPlanning& planning, const ViewVertex* a, const ViewVertex* b,
                               const ViewVertex* c)
{
    ViewTriangle t {};
    t.corner[0] = a;
    t.corner[1] = b;
    t.corner[2] = c;
    t.size = planning.eyeSize + 1.0;
    for (int k = 0; k < 3; ++k) {
        for (int axis = 0; axis < 3; ++axis)
            t.view[k][axis] = t.corner[k]->view[axis];
        t.size = std::max (t.size, t.corner[k]->size);
    }
    for (int k = 0; k < 3; ++k)
        t.depth[k] = -t.view[k][2];
    t.nearest = std::min ({t.depth[0], t.depth[1], t.depth[2]});
    t.farthest = std::max ({t.depth[0], t.depth[1], t.depth[2]});
    t.slack = 4e-7 * t.size;
    return t;
}

// Near the eye the driver's clipped corners wander: the part beyond half the near distance, in a
// wide box. Beyond the far plane the driver may or may not clip (it draws there when it clamps
// depth): such pixels are left to it too.
void PlanTriangleNearTheEye (OccluderPlanning& planning, const ViewTriangle& t, uint32_t start)
{
    const double cut = 0.5 * kBakeViewNear;
    if (t.slack > 0.25 * kBakeViewNear) {
        MarkBox (planning, start, 0, 0, kBakeTile - 1, kBakeTile - 1);
        std::fill_n (planning.maybe, kTilePixels, 1);
        return;
    }
    double box[4] = {1e300, 1e300, -1e300, -1e300};
    int corners = 0;
    auto add = [&] (const double* point, double w) {
        const double x = kHalfTile * (point[0] * planning.focal / w + 1.0);
        const double y = kHalfTile * (point[1] * planning.focal / w + 1.0);
        box[0] = std::min (box[0], x);
        box[1] = std::min (box[1], y);
        box[2] = std::max (box[2], x);
        box[3] = std::max (box[3], y);
        ++corners;
    };
    for (int k = 0; k < 3; ++k) {
        const int next = (k + 1) % 3;
        if (t.depth[k] >= cut)
            add (t.view[k], t.depth[k]);
        if ((t.depth[k] >= cut) != (t.depth[next] >= cut)) {
            const double s = (cut - t.depth[k]) / (t.depth[next] - t.depth[k]);
            const double point[3] = {t.view[k][0] + s * (t.view[next][0] - t.view[k][0]),
                                     t.view[k][1] + s * (t.view[next][1] - t.view[k][1]), 0};
            add (point, cut);
        }
    }
    if (corners == 0)
        return;
    const double wide = 1.0 + 0.4 * t.size;
    const int x0 = std::max (0, ClampPixel (std::ceil (box[0] - wide - 0.5)));
    const int y0 = std::max (0, ClampPixel (std::ceil (box[1] - wide - 0.5)));
    const int x1 = std::min (kBakeTile - 1, ClampPixel (std::floor (box[2] + wide - 0.5)));
    const int y1 = std::min (kBakeTile - 1, ClampPixel (std::floor (box[3] + wide - 0.5)));
    if (x0 > x1 || y0 > y1)
        return;
    // A triangle across the eye's plane but away from the eye: the driver's clipped triangle lies
    // within its float error of the true one, so only rays that pass that near the true triangle
    // can meet it, and a ray well inside all three of its edges meets it wherever the driver's
    // corners fall.
    const double error = kNearTriangleError * t.size;
    const double reach = DistanceFromEye (t.view);
    if (reach > kNearTriangleReach * error + 10.0 * kBakeViewNear) {
        SettleAcrossTheEye (t.view, error, reach, t.slack, t.farthest > kBakeViewFar - t.slack, x0, y0, x1, y1,
                            planning.plan->pixels, planning.maybe);
        MarkBox (planning, start, x0, y0, x1, y1);
        return;
    }
    if (MarkBox (planning, start, x0, y0, x1, y1))
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                planning.maybe[y * kBakeTile + x] = 1;
}

// A triangle wholly in front of the eye, within the near and far planes: pixel centres well inside
// all three of its edges are covered, those near an edge are in doubt.
void PlanTriangleInView (OccluderPlanning& planning, const ViewTriangle& t, uint32_t start)
{
    const double sx[3] = {t.corner[0]->sx, t.corner[1]->sx, t.corner[2]->sx};
    const double sy[3] = {t.corner[0]->sy, t.corner[1]->sy, t.corner[2]->sy};
    const double margin = kEdgeMargin + 3e-5 * t.size / t.nearest;
    const int x0 = std::max (0, ClampPixel (std::ceil (std::min ({sx[0], sx[1], sx[2]}) - margin - 0.5)));
    const int y0 = std::max (0, ClampPixel (std::ceil (std::min ({sy[0], sy[1], sy[2]}) - margin - 0.5)));
    const int x1 = std::min (kBakeTile - 1, ClampPixel (std::floor (std::max ({sx[0], sx[1], sx[2]}) + margin - 0.5)));
    const int y1 = std::min (kBakeTile - 1, ClampPixel (std::floor (std::max ({sy[0], sy[1], sy[2]}) + margin - 0.5)));
    if (x0 > x1 || y0 > y1)
        return;  // no pixel centre near it
    const double area = (sx[1] - sx[0]) * (sy[2] - sy[0]) - (sx[2] - sx[0]) * (sy[1] - sy[0]);
    double edge[3][3];  // unit inward normal and offset: distance = a x + b y + c
    bool flat = false;
    for (int k = 0; k < 3; ++k) {
        const int next = (k + 1) % 3;
        const double dx = sx[next] - sx[k], dy = sy[next] - sy[k];
        const double length = std::sqrt (dx * dx + dy * dy);
        if (!(length > 1e-9)) {
            flat = true;
            break;
        }
        const double sign = area > 0 ? 1.0 : -1.0;
        edge[k][0] = -dy * sign / length;
        edge[k][1] = dx * sign / length;
        edge[k][2] = -(edge[k][0] * sx[k] + edge[k][1] * sy[k]);
    }
    uint8_t* pixels = planning.plan->pixels;
    bool any = false;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            if (pixels[y * kBakeTile + x] == kPixelCovered)
                continue;  // another triangle covers it whatever this one does
            const double px = x + 0.5, py = y + 0.5;
            double inside = 1e300;
            if (!flat)
                for (const auto& line : edge)
                    inside = std::min (inside, line[0] * px + line[1] * py + line[2]);
            if (flat || inside >= -margin) {
                any = true;
                planning.maybe[y * kBakeTile + x] = 1;
                if (!flat && inside >= margin)
                    pixels[y * kBakeTile + x] = kPixelCovered;
            }
        }
    if (any)
        MarkBox (planning, start, x0, y0, x1, y1);
}

// The pixels some triangle may reach and none surely covers are asked of the driver, which draws
// every listed triangle whose box holds one of them. False when no pixel is in doubt.
void ListTrianglesInDoubt (OccluderPlanning& planning, const BakeOccluders& occluders, ViewDraws* draws)
{
    ViewPlan* plan = planning.plan;
    bool doubt = false;
    for (int i = 0; i < kTilePixels; ++i)
        if (planning.maybe[i] != 0 && plan->pixels[i] != kPixelCovered) {
            plan->pixels[i] = kPixelAsk;
            doubt = true;
        }
    draws->occluders.clear ();
    if (!doubt)
        return;
    for (size_t c = 0; c < plan->candidates.size (); ++c) {
        const uint8_t* box = &plan->boxes[4 * c];
        bool needed = false;
        for (int y = box[1]; y <= box[3] && !needed; ++y)
            for (int x = box[0]; x <= box[2]; ++x)
                if (plan->pixels[y * kBakeTile + x] == kPixelAsk) {
                    needed = true;
                    break;
                }
        if (needed) {
            const uint32_t* triangle = &occluders.indices[plan->candidates[c]];
            draws->occluders.insert (draws->occluders.end (), triangle, triangle + 3);
        }
    }
}

}  // namespace

// Settles the occluders of a view and lists the triangles the driver must draw.
void PlanOccluders (const BakeOccluders& occluders, const std::vector<float>& positions, const float* eye,
                    const double rotation[3][3], const double axis[3], ViewPlan* plan, ViewDraws* draws)
{
    OccluderPlanning planning {};
    planning.plan = plan;
    const double e = kBakeViewNear * std::tan (kBakeViewHalfAngle / kRadiansToDegrees);
    planning.focal = kBakeViewNear / e;
    std::fill_n (plan->pixels, kTilePixels, kPixelOpen);
    plan->candidates.clear ();
    plan->boxes.clear ();
    for (int a = 0; a < 3; ++a)
        planning.eyeSize = std::max (planning.eyeSize, std::fabs (static_cast<double> (eye[a])));

    ViewVertex turned[kTrianglesPerChunk * 3];
    for (const OccluderChunk& chunk : occluders.chunks) {
        if (!ChunkInView (chunk, eye, axis))
            continue;
        TurnChunk (planning, occluders, positions, chunk, eye, rotation, turned);
        for (int i = chunk.first; i < chunk.first + chunk.count; i += 3) {
            const ViewTriangle t = MakeViewTriangle (planning, &turned[occluders.corners[i]],
                                                     &turned[occluders.corners[i + 1]], &turned[occluders.corners[i + 2]]);
            if (t.farthest < kBakeViewNear - t.slack)
                continue;  // clipped away whole
            const uint32_t start = static_cast<uint32_t> (i);
            if (t.nearest < 3e-4 * t.size || t.farthest > kBakeViewFar - t.slack || t.slack > 0.25 * kBakeViewNear)
                PlanTriangleNearTheEye (planning, t, start);
            else
                PlanTriangleInView (planning, t, start);
        }
    }
    ListTrianglesInDoubt (planning, occluders, draws);
}


void BuildBakeSphere (QuarnRenderState* state, BakeSphere* sphere)
{
    const QuarnRadianceTransfer& transfer = state->radianceTransfer;
    std::vector<float> vertices (static_cast<size_t> (kSphereRings) * kSphereColumns * 6);
    glExt.glBindBufferARB (GL_ARRAY_BUFFER_ARB, transfer.sphereVertexBuffer);
    glExt.glGetBufferSubDataARB (GL_ARRAY_BUFFER_ARB, 0, static_cast<GLsizeiptrARB> (vertices.size () * sizeof (float)),
                                 vertices.data ());
    glExt.glBindBufferARB (GL_ARRAY_BUFFER_ARB, 0);
    auto make = [&] (SphereTriangle* triangle, int a, int b, int c) {
        const int corners[3] = {a, b, c};
        double p[3][3];
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k)
                p[i][k] = vertices[static_cast<size_t> (corners[i]) * 6 + k];
        for (int i = 0; i < 3; ++i) {
            const double* u = p[(i + 1) % 3];
            const double* w = p[(i + 2) % 3];
            triangle->cross[i][0] = u[1] * w[2] - u[2] * w[1];
            triangle->cross[i][1] = u[2] * w[0] - u[0] * w[2];
            triangle->cross[i][2] = u[0] * w[1] - u[1] * w[0];
            triangle->code[i][0] = vertices[static_cast<size_t> (corners[i]) * 6 + 3];
            triangle->code[i][1] = vertices[static_cast<size_t> (corners[i]) * 6 + 4];
        }
        const double volume = p[0][0] * triangle->cross[0][0] + p[0][1] * triangle->cross[0][1] +
                              p[0][2] * triangle->cross[0][2];
        triangle->drawn = std::fabs (volume) > 1e-9;
        if (volume < 0)
            for (auto& row : triangle->cross)
                for (double& value : row)
                    value = -value;
    };
    for (int r = 0; r < kSphereRings - 1; ++r)
        for (int c = 0; c < kSphereColumns - 1; ++c) {
            const int m = c + kSphereColumns * r;
            const int quad = r * (kSphereColumns - 1) + c;
            // A quad a b c d is drawn as the triangles a b d and b c d.
            make (&sphere->triangles[quad][0], m, m + kSphereColumns, m + 1);
            make (&sphere->triangles[quad][1], m + kSphereColumns, m + kSphereColumns + 1, m + 1);
        }
    const double pi = 3.14159265358979323846;
    for (int k = 0; k <= kQuarterColumns; ++k) {
        const double angle = 2.0 * pi * k / kQuarterColumns;
        sphere->columnSides[k][0] = std::cos (angle);
        sphere->columnSides[k][1] = std::sin (angle);
    }
    for (int k = 0; k <= kQuarterRings; ++k) {
        const double angle = pi * k / kQuarterRings;
        sphere->ringSides[k][0] = std::cos (angle);
        sphere->ringSides[k][1] = std::sin (angle);
    }
}

// The rotation the view's projection applies (LoadViewProjection), row-major: eye = R (x - p).
void ViewRotation (float theta, float phi, double rotation[3][3])
{
    const double toRadians = 3.14159265358979323846 / 180.0;
    const double a = static_cast<double> (-theta * kRadiansToDegrees) * toRadians;
    const double b = static_cast<double> (-phi * kRadiansToDegrees) * toRadians;
    const double ca = std::cos (a), sa = std::sin (a), cb = std::cos (b), sb = std::sin (b);
    // Ry (180) Ry (a) Rz (b).
    const double ry[3][3] = {{-ca, 0, -sa}, {0, 1, 0}, {sa, 0, -ca}};
    const double rz[3][3] = {{cb, -sb, 0}, {sb, cb, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            rotation[i][j] = ry[i][0] * rz[0][j] + ry[i][1] * rz[1][j] + ry[i][2] * rz[2][j];
}

// Basis texel of an 8-bit code, as the weighting's nearest lookup picks it.
int CodeTexel (int red, int green)
{
    return std::min (kBasisRows - 1, green * kBasisRows / 255) * kBasisColumns +
           std::min (kBasisColumns - 1, red * kBasisColumns / 255);
}

// Settles the direction codes of the view's pixels that are not covered, and lists the sphere
// quads the driver must draw for the rest.
void PlanCodes (const BakeSphere& sphere, const double rotation[3][3], ViewPlan* plan, ViewDraws* draws)
{
    const double e = kBakeViewNear * std::tan (kBakeViewHalfAngle / kRadiansToDegrees);
    const double spread = e / kBakeViewNear;
    plan->quads.reset ();
    bool doubt = false;
    int quarterColumn = 0, quarterRing = 0;
    for (int y = 0; y < kBakeTile; ++y)
        for (int x = 0; x < kBakeTile; ++x) {
            const int pixel = y * kBakeTile + x;
            plan->codes[pixel] = kCodeAsk;
            if (plan->pixels[pixel] == kPixelCovered)
                continue;
            const double view[3] = {((x + 0.5) / (0.5 * kBakeTile) - 1.0) * spread,
                                    ((y + 0.5) / (0.5 * kBakeTile) - 1.0) * spread, -1.0};
            double ray[3];
            for (int a = 0; a < 3; ++a)
                ray[a] = rotation[0][a] * view[0] + rotation[1][a] * view[1] + rotation[2][a] * view[2];
            // A neighbouring column or ring is looked at only when the ray runs near its side:
            // from a quarter of a cell away its triangles' weights are far below the margin.
            quarterColumn = QuarterColumn (sphere, ray, quarterColumn);
            quarterRing = QuarterRing (sphere, ray, std::sqrt (ray[0] * ray[0] + ray[1] * ray[1]), quarterRing);
            const int column = quarterColumn / 4, ring = quarterRing / 4;
            const int columnLow = quarterColumn % 4 == 0 ? -1 : 0;
            const int columnHigh = quarterColumn % 4 == 3 ? 1 : 0;
            const int ringLow = quarterRing % 4 == 0 ? -1 : 0;
            const int ringHigh = quarterRing % 4 == 3 ? 1 : 0;
            int texel = -1;
            bool settled = true, hit = false;
            int quads[9], quadCount = 0;
            for (int dr = ringLow; dr <= ringHigh; ++dr)
                for (int dc = columnLow; dc <= columnHigh; ++dc) {
                    const int r = ring + dr;
                    if (r < 0 || r > kSphereRings - 2)
                        continue;
                    const int c = (column + dc + kSphereColumns - 1) % (kSphereColumns - 1);
                    const int quad = r * (kSphereColumns - 1) + c;
                    for (const SphereTriangle& triangle : sphere.triangles[quad]) {
                        if (!triangle.drawn)
                            continue;
                        double weights[3], sum = 0;
                        for (int i = 0; i < 3; ++i) {
                            weights[i] = ray[0] * triangle.cross[i][0] + ray[1] * triangle.cross[i][1] +
                                         ray[2] * triangle.cross[i][2];
                            sum += weights[i];
                        }
                        if (!(sum > 0))
                            continue;
                        const double lowest = std::min ({weights[0], weights[1], weights[2]});
                        if (lowest < -kBarycentricMargin * sum)
                            continue;
                        hit = hit || lowest >= 0;
                        if (quadCount == 0 || quads[quadCount - 1] != quad)
                            quads[quadCount++] = quad;  // the driver may give it the pixel
                        const double scale = 1.0 / sum;
                        double code[2] = {0, 0};
                        for (int i = 0; i < 3; ++i)
                            for (int k = 0; k < 2; ++k)
                                code[k] += weights[i] * scale * triangle.code[i][k];
                        int candidate = 0;
                        if (!SettledTexel (code[0], code[1], &candidate))
                            settled = false;
                        if (texel >= 0 && candidate != texel)
                            settled = false;
                        texel = candidate;
                    }
                }
            // Near an edge the neighbour may take the pixel: settled only when every triangle
            // near the ray gives the same texel.
            if (settled && hit && texel >= 0) {
                plan->codes[pixel] = static_cast<uint16_t> (texel);
                continue;
            }
            doubt = true;
            for (int q = 0; q < quadCount; ++q)
                plan->quads.set (quads[q]);
        }
    draws->sphere.clear ();
    if (!doubt)
        return;
    for (int r = 0; r < kSphereRings - 1; ++r)
        for (int c = 0; c < kSphereColumns - 1; ++c) {
            if (!plan->quads.test (r * (kSphereColumns - 1) + c))
                continue;
            const int m = c + kSphereColumns * r;
            draws->sphere.insert (draws->sphere.end (),
                                       {static_cast<uint16_t> (m), static_cast<uint16_t> (m + kSphereColumns),
                                        static_cast<uint16_t> (m + kSphereColumns + 1), static_cast<uint16_t> (m + 1)});
        }
}

// The sum of one view settled on the CPU: every open pixel's tile weight times the basis texel
// of its code, as the weighting pass and the summing chain would add them.
void SumView (const QuarnRadianceTransfer& transfer, const ViewPlan& plan, const float (*weights)[kBakeTile][4],
              const uint8_t* picture, int tile, float* coefficients)
{
    double sums[kShCoefficients] = {};
    const int tileX = (tile % kBakeTilesPerRow) * kBakeTile, tileY = (tile / kBakeTilesPerRow) * kBakeTile;
    for (int y = 0; y < kBakeTile; ++y)
        for (int x = 0; x < kBakeTile; ++x) {
            const int pixel = y * kBakeTile + x;
            const uint8_t* drawn = picture + (static_cast<size_t> (tileY + y) * kBakeSize + tileX + x) * 4;
            const bool open = plan.pixels[pixel] == kPixelOpen || (plan.pixels[pixel] == kPixelAsk && drawn[2] >= 128);
            if (!open)
                continue;
            const int texel = plan.codes[pixel] != kCodeAsk ? plan.codes[pixel] : CodeTexel (drawn[0], drawn[1]);
            const float* basis = transfer.basis[texel / kBasisColumns][texel % kBasisColumns];
            const float weight = weights[y][x][0];
            for (int n = 0; n < kShCoefficients; ++n)
                sums[n] += static_cast<double> (weight * basis[n]);
        }
    const float scale = static_cast<float> (3.14159265358979323846 / 256.0);
    for (int n = 0; n < kShCoefficients; ++n)
        coefficients[n] = static_cast<float> (sums[n] * static_cast<double> (scale));
}

