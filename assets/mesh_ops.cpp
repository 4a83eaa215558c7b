// Mesh operations on a read object: face and smoothed normals, tangents, UV lists, triangulation.
#include "assets/mesh_ops.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/alloc.h"

namespace {

// Below this squared length a sum of unit vectors or a cross product counts as zero.
constexpr double kZeroLengthSquared = 1e-24;

struct Vec3d {
    double x, y, z;
};

Vec3d Position (const QuarnSimplePoint& point)
{
    return {point.position[0], point.position[1], point.position[2]};
}

Vec3d Sub (Vec3d a, Vec3d b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

Vec3d Cross (Vec3d a, Vec3d b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double LengthSquared (Vec3d a)
{
    return a.x * a.x + a.y * a.y + a.z * a.z;
}

// Writes a / |a| to out and returns true, or returns false (out untouched) for a zero vector.
bool StoreUnit (Vec3d a, float out[3])
{
    const double lengthSquared = LengthSquared (a);
    if (!(lengthSquared > kZeroLengthSquared))
        return false;
    const double scale = 1.0 / std::sqrt (lengthSquared);
    out[0] = float (a.x * scale);
    out[1] = float (a.y * scale);
    out[2] = float (a.z * scale);
    return true;
}

// A unit vector at right angles to normal: the axis least aligned with it, made perpendicular.
void Perpendicular (const float normal[3], float out[3])
{
    const Vec3d n {normal[0], normal[1], normal[2]};
    Vec3d axis {1, 0, 0};
    if (std::fabs (n.y) < std::fabs (n.x) && std::fabs (n.y) <= std::fabs (n.z))
        axis = {0, 1, 0};
    else if (std::fabs (n.z) < std::fabs (n.x) && std::fabs (n.z) < std::fabs (n.y))
        axis = {0, 0, 1};
    const double lengthSquared = LengthSquared (n);
    const double along = lengthSquared > kZeroLengthSquared ? (n.x * axis.x + n.y * axis.y + n.z * axis.z) / lengthSquared : 0;
    if (!StoreUnit ({axis.x - n.x * along, axis.y - n.y * along, axis.z - n.z * along}, out)) {
        out[0] = 1;
        out[1] = 0;
        out[2] = 0;
    }
}

// Sums one vector field of the point's triangles whose normal is within the threshold.
template <typename Field>
Vec3d SumSelected (const QuarnSimplePoint* point, const QuarnSimpleTriangle* triangles, const float reference[3],
                   float threshold, Field field)
{
    Vec3d sum {0, 0, 0};
    for (int i = 0; i < point->triangleCount; ++i) {
        const QuarnSimpleTriangle& triangle = triangles[point->triangles[i]];
        const float dot = triangle.normal[0] * reference[0] + triangle.normal[1] * reference[1] +
                          triangle.normal[2] * reference[2];
        if (dot > threshold) {
            const float* v = field (triangle);
            sum = {sum.x + v[0], sum.y + v[1], sum.z + v[2]};
        }
    }
    return sum;
}

inline double Component (const Vec3d& v, int axis)
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

// FaceNormal of the corners p0 p1 p2.
inline void FaceNormalOf (Vec3d p0, Vec3d p1, Vec3d p2, float normal[3])
{
    if (!StoreUnit (Cross (Sub (p0, p1), Sub (p0, p2)), normal)) {
        normal[0] = 0;
        normal[1] = 1;
        normal[2] = 0;
    }
}

// Newell's sum over the edges of the polygon whose i-th corner is at (i): twice its area along each
// axis. Each corner is read once: it ends one edge and starts the next, the last closing on the first.
template <typename At>
inline Vec3d NewellSumOf (int cornerCount, At at)
{
    Vec3d sum {0, 0, 0};
    if (cornerCount > 0) {
        const Vec3d first = at (0);
        Vec3d a = first;
        for (int i = 1; i <= cornerCount; ++i) {
            const Vec3d b = i < cornerCount ? at (i) : first;
            sum.x += (a.y - b.y) * (a.z + b.z);
            sum.y += (a.z - b.z) * (a.x + b.x);
            sum.z += (a.x - b.x) * (a.y + b.y);
            a = b;
        }
    }
    return sum;
}

// A cut triangle's normal as CutTriangleNormal gives it, from its corners' positions.
inline void CutTriangleNormalOf (Vec3d p0, Vec3d p1, Vec3d p2, const float polygonNormal[3], bool polygonHasArea,
                                 float normal[3])
{
    const Vec3d corners[3] = {p0, p1, p2};
    const bool hasArea = LengthSquared (NewellSumOf (3, [&corners] (int i) { return corners[i]; })) > kZeroLengthSquared;
    if (!hasArea && polygonHasArea) {
        normal[0] = polygonNormal[0];
        normal[1] = polygonNormal[1];
        normal[2] = polygonNormal[2];
    } else {
        FaceNormalOf (p0, p1, p2, normal);
    }
}

}  // namespace

void FaceNormal (QuarnSimpleTriangle* triangle, const QuarnSimplePoint* points)
{
    FaceNormalOf (Position (points[triangle->vertex[0]]), Position (points[triangle->vertex[1]]),
                  Position (points[triangle->vertex[2]]), triangle->normal);
}

void SmoothedNormal (const QuarnSimplePoint* point, const QuarnSimpleTriangle* triangles, const float reference[3],
                     float threshold, float result[3])
{
    const Vec3d sum = SumSelected (point, triangles, reference, threshold,
                                   [] (const QuarnSimpleTriangle& t) { return t.normal; });
    if (StoreUnit (sum, result) || StoreUnit ({reference[0], reference[1], reference[2]}, result))
        return;
    result[0] = 0;
    result[1] = 1;
    result[2] = 0;
}

void SmoothedTangent (const QuarnSimplePoint* point, const QuarnSimpleTriangle* triangles, const float reference[3],
                      float threshold, float result[3])
{
    const Vec3d sum = SumSelected (point, triangles, reference, threshold,
                                   [] (const QuarnSimpleTriangle& t) { return t.tangent; });
    if (!StoreUnit (sum, result))
        Perpendicular (reference, result);
}

bool AddPointUV (QuarnSimplePoint* point, float u, float v, int map, QuarnError* error)
{
    QuarnPointUV* entry = QuarnAllocArray<QuarnPointUV> (1, error);
    if (entry == nullptr)
        return false;
    *entry = QuarnPointUV {u, v, map, 0, nullptr};
    QuarnPointUV** link = &point->uvs;
    while (*link != nullptr)
        link = &(*link)->next;
    *link = entry;
    return true;
}

bool FindPointUV (const QuarnSimplePoint* point, int map, float* u, float* v)
{
    for (const QuarnPointUV* entry = point->uvs; entry != nullptr; entry = entry->next)
        if (entry->map == map) {
            *u = entry->u;
            *v = entry->v;
            return true;
        }
    return false;
}

bool FindCornerUV (const QuarnSimpleTriangleObject* object, int triangle, int corner, int map, float* u, float* v)
{
    const QuarnSimpleTriangle& t = object->triangles[triangle];
    for (int i = 0; i < t.cornerUVCount; ++i) {
        const QuarnCornerUV& entry = object->cornerUVs[t.firstCornerUV + i];
        if (entry.corner == corner && entry.map == map) {
            *u = entry.u;
            *v = entry.v;
            return true;
        }
    }
    return FindPointUV (&object->points[t.vertex[corner]], map, u, v);
}

void FreePointUVs (QuarnSimplePoint* point)
{
    QuarnPointUV* entry = point->uvs;
    while (entry != nullptr) {
        QuarnPointUV* next = entry->next;
        if (entry->pooled == 0)
            QuarnFree (entry);
        entry = next;
    }
    point->uvs = nullptr;
}

void FaceTangent (QuarnSimpleTriangleObject* object, int index, int map)
{
    QuarnSimpleTriangle* triangle = &object->triangles[index];
    const QuarnSimplePoint* points = object->points;
    // The corners' own coordinates where the polygon has them: along a seam they differ from the
    // point's, and the point's would turn the tangent of every triangle there the wrong way.
    float u[3] = {}, v[3] = {};
    for (int corner = 0; corner < 3; ++corner)
        FindCornerUV (object, index, corner, map, &u[corner], &v[corner]);
    const Vec3d p0 = Position (points[triangle->vertex[0]]);
    const Vec3d e1 = Sub (p0, Position (points[triangle->vertex[1]]));
    const Vec3d e2 = Sub (p0, Position (points[triangle->vertex[2]]));
    const float du1 = u[0] - u[1], dv1 = v[0] - v[1];
    const float du2 = u[0] - u[2], dv2 = v[0] - v[2];
    const float d = du1 * dv2 - du2 * dv1;
    if (std::fabs (d) > 0.000001f) {
        const Vec3d t {(e1.x * dv2 - e2.x * dv1) / d, (e1.y * dv2 - e2.y * dv1) / d, (e1.z * dv2 - e2.z * dv1) / d};
        if (StoreUnit (t, triangle->tangent))
            return;
    }
    Perpendicular (triangle->normal, triangle->tangent);
}

namespace {

Vec3d NewellSum (const QuarnSimplePoint* points, const int32_t* corners, int cornerCount)
{
    return NewellSumOf (cornerCount, [points, corners] (int i) { return Position (points[corners[i]]); });
}

}  // namespace

bool PolygonNormal (const QuarnSimplePoint* points, const int32_t* corners, int cornerCount, float normal[3])
{
    if (StoreUnit (NewellSum (points, corners, cornerCount), normal))
        return true;
    normal[0] = normal[1] = normal[2] = 0;
    return false;
}

bool PolygonHasArea (const QuarnSimplePoint* points, const int32_t* corners, int cornerCount)
{
    return LengthSquared (NewellSum (points, corners, cornerCount)) > kZeroLengthSquared;
}

namespace {

// An index of the outline's reflex (not convex) corners: only those can reach into an ear's
// triangle, so an ear test looks at the few in the cells that the triangle's box covers instead of
// walking the whole outline. The cells are squares about one edge long, hashed into buckets (an
// outline along a curve fills few of its box's cells); a box of more cells than there are reflex
// corners walks the list of those instead. A corner is in the index while it is reflex and not
// clipped; each list is doubly linked through the corner numbers, so entering and leaving cost O(1).
struct EarWorkspace {
    double* x;
    double* y;
    int* prev;                            // the outline, as it is clipped
    int* next;
    int* bucketOf;                        // the corner's bucket, -1 while it is not in the index
    int* bucketPrev;
    int* bucketNext;
    int* reflexPrev;
    int* reflexNext;
    int* bucketHead;                      // bucketCount entries
    int bucketCount;                      // a power of two, at least 2 n
};

int BucketCount (int n)
{
    int count = 1;
    while (count < 2 * n)
        count *= 2;
    return count;
}

// How far the turn a -> b -> c goes left in the projected plane (positive: convex there).
inline double Turn (const double* x, const double* y, double winding, int a, int b, int c)
{
    return winding * ((x[b] - x[a]) * (y[c] - y[b]) - (y[b] - y[a]) * (x[c] - x[b]));
}

// True when p, a corner other than a, b and c and not at one of their places, lies in the triangle
// a b c, on its edges included.
inline bool Blocks (const double* x, const double* y, double winding, int p, int a, int b, int c)
{
    const auto same = [x, y] (int i, int j) { return x[i] == x[j] && y[i] == y[j]; };
    if (p == a || p == b || p == c || same (p, a) || same (p, b) || same (p, c))
        return false;
    return Turn (x, y, winding, a, b, p) >= 0 && Turn (x, y, winding, b, c, p) >= 0 &&
           Turn (x, y, winding, c, a, p) >= 0;
}

// The grid of the reflex corners' index: cells one mean edge long, counted from the finite
// corners' lower left; anything else falls into an edge cell.
struct EarGrid {
    double minX, minY;
    double scale;                         // cells per unit
    int bucketCount;                      // a power of two
};

constexpr int64_t kLastCell = int64_t (1) << 40;

EarGrid MakeEarGrid (const double* x, const double* y, const int* next, int n, int bucketCount)
{
    double minX = 0, minY = 0, edges = 0;
    int finite = 0, measured = 0;
    for (int i = 0; i < n; ++i) {
        if (!std::isfinite (x[i]) || !std::isfinite (y[i]))
            continue;
        minX = finite > 0 ? std::fmin (minX, x[i]) : x[i];
        minY = finite > 0 ? std::fmin (minY, y[i]) : y[i];
        ++finite;
        const int j = next[i];
        const double length = std::fabs (x[j] - x[i]) + std::fabs (y[j] - y[i]);
        if (std::isfinite (length)) {
            edges += length;
            ++measured;
        }
    }
    const double cellSize = measured > 0 && edges > 0 ? edges / measured : 1.0;
    const double scale = std::isfinite (1.0 / cellSize) ? 1.0 / cellSize : 1.0;
    return {minX, minY, scale, bucketCount};
}

inline int64_t Cell (double value, double low, double scale)
{
    const double t = (value - low) * scale;
    if (!(t >= 0))
        return int64_t (0);
    return t >= double (kLastCell) ? kLastCell : int64_t (t);
}

inline int Bucket (const EarGrid& grid, int64_t cx, int64_t cy)
{
    const uint64_t h = uint64_t (cx) * 0x9E3779B97F4A7C15ull ^ uint64_t (cy) * 0xC2B2AE3D27D4EB4Full;
    return int ((h ^ (h >> 29)) & uint64_t (grid.bucketCount - 1));
}

inline int PointBucket (const EarGrid& grid, double x, double y)
{
    return Bucket (grid, Cell (x, grid.minX, grid.scale), Cell (y, grid.minY, grid.scale));
}

// The cells that the box round the triangle a b c covers. Their count is a double: a box of
// corners far apart (or at infinity) spans up to 2^40 cells a side, which an integer product
// would overflow.
struct CellBox {
    int64_t x0, x1, y0, y1;
    double cells;
};

inline CellBox TriangleCells (const EarGrid& grid, const double* x, const double* y, int a, int b, int c)
{
    CellBox box;
    box.x0 = Cell (std::fmin (x[a], std::fmin (x[b], x[c])), grid.minX, grid.scale);
    box.x1 = Cell (std::fmax (x[a], std::fmax (x[b], x[c])), grid.minX, grid.scale);
    box.y0 = Cell (std::fmin (y[a], std::fmin (y[b], y[c])), grid.minY, grid.scale);
    box.y1 = Cell (std::fmax (y[a], std::fmax (y[b], y[c])), grid.minY, grid.scale);
    box.cells = double (box.x1 - box.x0 + 1) * double (box.y1 - box.y0 + 1);
    return box;
}

// ClipEars' outline as it is clipped: the index of its reflex corners over the workspace's lists,
// and the triangles cut so far.
struct EarClipping {
    EarWorkspace& w;
    const EarGrid grid;
    const double winding;
    const int32_t* const corners;         // the polygon's point indices, by corner
    int32_t (*const triangles)[3];
    int reflexHead = -1;                  // the index's list of reflex corners, -1 when empty
    int reflexCount = 0;
    int count = 0;                        // triangles cut so far
};

inline double CornerTurn (const EarClipping& c, int a, int b, int next)
{
    return Turn (c.w.x, c.w.y, c.winding, a, b, next);
}

// Corner p into the index: into its cell's bucket and onto the list of reflex corners.
inline void EnterReflexIndex (EarClipping& c, int p)
{
    EarWorkspace& w = c.w;
    const int b = PointBucket (c.grid, w.x[p], w.y[p]);
    w.bucketOf[p] = b;
    w.bucketPrev[p] = -1;
    w.bucketNext[p] = w.bucketHead[b];
    if (w.bucketHead[b] != -1)
        w.bucketPrev[w.bucketHead[b]] = p;
    w.bucketHead[b] = p;
    w.reflexPrev[p] = -1;
    w.reflexNext[p] = c.reflexHead;
    if (c.reflexHead != -1)
        w.reflexPrev[c.reflexHead] = p;
    c.reflexHead = p;
    ++c.reflexCount;
}

inline void LeaveReflexIndex (EarClipping& c, int p)
{
    EarWorkspace& w = c.w;
    const int b = w.bucketOf[p];
    if (w.bucketPrev[p] != -1)
        w.bucketNext[w.bucketPrev[p]] = w.bucketNext[p];
    else
        w.bucketHead[b] = w.bucketNext[p];
    if (w.bucketNext[p] != -1)
        w.bucketPrev[w.bucketNext[p]] = w.bucketPrev[p];
    if (w.reflexPrev[p] != -1)
        w.reflexNext[w.reflexPrev[p]] = w.reflexNext[p];
    else
        c.reflexHead = w.reflexNext[p];
    if (w.reflexNext[p] != -1)
        w.reflexPrev[w.reflexNext[p]] = w.reflexPrev[p];
    w.bucketOf[p] = -1;
    --c.reflexCount;
}

// A corner whose neighbours changed: in the index exactly while it is reflex.
inline void UpdateReflexIndex (EarClipping& c, int p)
{
    const EarWorkspace& w = c.w;
    const bool reflex = !(CornerTurn (c, w.prev[p], p, w.next[p]) > 0);
    if (reflex && w.bucketOf[p] == -1)
        EnterReflexIndex (c, p);
    else if (!reflex && w.bucketOf[p] != -1)
        LeaveReflexIndex (c, p);
}

// An ear: a convex corner whose triangle holds no other reflex corner, on its edges included.
inline bool IsEar (const EarClipping& c, int b)
{
    const EarWorkspace& w = c.w;
    const int a = w.prev[b], next = w.next[b];
    if (!(CornerTurn (c, a, b, next) > 0))
        return false;
    const CellBox box = TriangleCells (c.grid, w.x, w.y, a, b, next);
    if (box.cells > c.reflexCount || box.cells > w.bucketCount) {
        for (int p = c.reflexHead; p != -1; p = w.reflexNext[p])
            if (Blocks (w.x, w.y, c.winding, p, a, b, next))
                return false;
        return true;
    }
    for (int64_t cy = box.y0; cy <= box.y1; ++cy)
        for (int64_t cx = box.x0; cx <= box.x1; ++cx)
            for (int p = w.bucketHead[Bucket (c.grid, cx, cy)]; p != -1; p = w.bucketNext[p])
                if (Blocks (w.x, w.y, c.winding, p, a, b, next))
                    return false;
    return true;
}

// The triangle of corner b and its neighbours, as the next one cut.
inline void AddEarTriangle (EarClipping& c, int b)
{
    c.triangles[c.count][0] = c.corners[c.w.prev[b]];
    c.triangles[c.count][1] = c.corners[b];
    c.triangles[c.count][2] = c.corners[c.w.next[b]];
    ++c.count;
}

// Cuts corner b off the outline as the next triangle; returns the corner after it.
inline int CutEar (EarClipping& c, int b)
{
    EarWorkspace& w = c.w;
    const int a = w.prev[b], next = w.next[b];
    AddEarTriangle (c, b);
    if (w.bucketOf[b] != -1)
        LeaveReflexIndex (c, b);
    w.next[a] = next;
    w.prev[next] = a;
    UpdateReflexIndex (c, a);
    UpdateReflexIndex (c, next);
    return next;
}

// The corner that turns furthest to the convex side, the first such going round from current.
inline int MostConvexCorner (const EarClipping& c, int current)
{
    const EarWorkspace& w = c.w;
    int best = current;
    for (int p = w.next[current]; p != current; p = w.next[p])
        if (CornerTurn (c, w.prev[p], p, w.next[p]) > CornerTurn (c, w.prev[best], best, w.next[best]))
            best = p;
    return best;
}

int ClipEars (EarWorkspace& w, const int32_t* corners, int n, double winding, int32_t (*triangles)[3])
{
    EarClipping c {w, MakeEarGrid (w.x, w.y, w.next, n, w.bucketCount), winding, corners, triangles};
    for (int b = 0; b < w.bucketCount; ++b)
        w.bucketHead[b] = -1;
    for (int i = 0; i < n; ++i)
        w.bucketOf[i] = -1;
    for (int i = 0; i < n; ++i)
        UpdateReflexIndex (c, i);

    int remaining = n;
    int current = 0;
    int misses = 0;
    // An outline without ears costs a lap of ear tests per cut. Once a cut had to be forced the
    // outline is known to be tangled: from then on it gets this many more ear tests, then its
    // remaining corners are cut by convexity alone, so no outline costs more than a few times n
    // squared steps. Outlines that never need a forced cut are unaffected.
    const int tangledEarTests = 8 * n;
    bool tangled = false;
    int earTests = 0;
    while (remaining > 3) {
        const bool searching = !tangled || earTests < tangledEarTests;
        int cut;
        if (searching && (earTests += tangled ? 1 : 0, IsEar (c, current))) {
            cut = current;
        } else if (searching && ++misses < remaining) {
            current = c.w.next[current];
            continue;
        } else {
            // No ear left (self-intersecting or degenerate outline): cut the most convex corner.
            cut = MostConvexCorner (c, current);
            tangled = true;
        }
        // Step past the neighbour too, so cuts go round the outline instead of fanning from one
        // corner: no point collects more than a few triangles.
        current = c.w.next[CutEar (c, cut)];
        --remaining;
        misses = 0;
    }
    AddEarTriangle (c, current);
    return c.count;
}

// The working arrays of an outline with more corners than an object's polygon can have.
struct EarStorage {
    std::vector<double> coordinates;
    std::vector<int> integers;
};

}  // namespace

int TriangulatePolygon (const QuarnSimplePoint* points, const int32_t* corners, int cornerCount,
                        int32_t (*triangles)[3])
{
    if (cornerCount < 3)
        return 0;
    float normal[3];
    PolygonNormal (points, corners, cornerCount, normal);
    return TriangulatePolygon (points, corners, cornerCount, normal, triangles);
}

namespace {

// The plane an outline is cut in: the coordinate plane most facing the polygon's normal, with the
// winding that makes its corners go counter-clockwise there, so convex corners turn left (positive
// cross product).
struct CutPlane {
    int ax, ay;                           // the position's coordinates that become x and y
    double winding;                       // 1 or -1
};

CutPlane PlaneFacing (const float normal[3])
{
    int drop = 0;
    if (std::fabs (normal[1]) > std::fabs (normal[drop]))
        drop = 1;
    if (std::fabs (normal[2]) > std::fabs (normal[drop]))
        drop = 2;
    constexpr int kNext[3] = {1, 2, 0}, kAfterNext[3] = {2, 0, 1};  // (drop + 1) % 3, (drop + 2) % 3
    return {kNext[drop], kAfterNext[drop], normal[drop] < 0 ? -1.0 : 1.0};
}

// A quad, as ClipEars cuts one: the first ear among corners 0 to 3 (ear tests on the uncut
// outline), or, without one, the most convex corner (the first found going round from corner 3)
// is cut off, and the other three corners make the second triangle. The ear test is ClipEars' own:
// the only corner that can block an ear is the fourth, and only while it is reflex and in a bucket
// of a cell that the ear's box covers, or the box has more cells than there are reflex corners
// (then every reflex corner is tried).
// Returns the corner cut off first (0-3).
int QuadCut (const double x[4], const double y[4], double w)
{
    // Each corner's turn on the uncut outline, worked out once: every test of it is of this value.
    double turn[4];
    bool reflex[4];
    int reflexCount = 0;
    for (int i = 0; i < 4; ++i) {
        turn[i] = Turn (x, y, w, (i + 3) & 3, i, (i + 1) & 3);
        reflex[i] = !(turn[i] > 0);
        reflexCount += reflex[i] ? 1 : 0;
    }
    int cut = -1;
    for (int b = 0; b < 4 && cut < 0; ++b) {
        const int a = (b + 3) & 3, c = (b + 1) & 3, p = (b + 2) & 3;
        if (reflex[b])
            continue;
        bool blocked = false;
        if (reflex[p] && Blocks (x, y, w, p, a, b, c)) {
            // Only a corner that can block needs the grid (most quads have none).
            constexpr int next[4] = {1, 2, 3, 0};
            const EarGrid grid = MakeEarGrid (x, y, next, 4, BucketCount (4));
            const CellBox box = TriangleCells (grid, x, y, a, b, c);
            if (box.cells > reflexCount || box.cells > grid.bucketCount) {
                blocked = true;
            } else {
                const int bucket = PointBucket (grid, x[p], y[p]);
                for (int64_t cy = box.y0; cy <= box.y1; ++cy)
                    for (int64_t cx = box.x0; cx <= box.x1; ++cx)
                        blocked |= Bucket (grid, cx, cy) == bucket;
            }
        }
        if (!blocked)
            cut = b;
    }
    if (cut < 0) {
        cut = 3;
        for (int p = 0; p < 3; ++p)
            if (turn[p] > turn[cut])
                cut = p;
    }
    return cut;
}

// The quad's two triangles as corner numbers 0-3, when corner cut goes first: the ear, then the rest.
void QuadTriangles (int cut, int triangles[2][3])
{
    const int before = (cut + 3) & 3, after = (cut + 1) & 3, opposite = (cut + 2) & 3;
    triangles[0][0] = before;
    triangles[0][1] = cut;
    triangles[0][2] = after;
    triangles[1][0] = after;
    triangles[1][1] = opposite;
    triangles[1][2] = before;
}

int CutQuad (const QuarnSimplePoint* points, const int32_t* corners, const CutPlane& plane, int32_t (*triangles)[3])
{
    double x[4], y[4];
    for (int i = 0; i < 4; ++i) {
        x[i] = points[corners[i]].position[plane.ax];
        y[i] = points[corners[i]].position[plane.ay];
    }
    int cut[2][3];
    QuadTriangles (QuadCut (x, y, plane.winding), cut);
    for (int t = 0; t < 2; ++t)
        for (int k = 0; k < 3; ++k)
            triangles[t][k] = corners[cut[t][k]];
    return 2;
}

}  // namespace

int TriangulatePolygon (const QuarnSimplePoint* points, const int32_t* corners, int cornerCount, const float normal[3],
                        int32_t (*triangles)[3])
{
    if (cornerCount == 4)
        return CutQuad (points, corners, PlaneFacing (normal), triangles);
    return CutPolygonByEars (points, corners, cornerCount, normal, triangles);
}

int CutPolygonByEars (const QuarnSimplePoint* points, const int32_t* corners, int cornerCount, const float normal[3],
                      int32_t (*triangles)[3])
{
    if (cornerCount < 3)
        return 0;
    const int n = cornerCount;
    const CutPlane plane = PlaneFacing (normal);

    // Up to the largest polygon an object holds the arrays live on the stack; larger outlines (the
    // triangulation itself has no limit) take them from the heap.
    constexpr int kStackCorners = kMaxPolygonCorners;
    constexpr int kStackBuckets = 2048;  // BucketCount (kMaxPolygonCorners)
    static_assert (kStackBuckets >= 2 * kStackCorners && kStackBuckets / 2 < 2 * kStackCorners);
    constexpr int kIntegersPerCorner = 7;
    double stackCoordinates[2 * kStackCorners];
    int stackIntegers[kIntegersPerCorner * kStackCorners + kStackBuckets];
    EarStorage heap;
    double* coordinates = stackCoordinates;
    int* integers = stackIntegers;
    const int buckets = BucketCount (n);
    if (n > kStackCorners) {
        heap.coordinates.resize (2 * size_t (n));
        heap.integers.resize (kIntegersPerCorner * size_t (n) + size_t (buckets));
        coordinates = heap.coordinates.data ();
        integers = heap.integers.data ();
    }
    EarWorkspace w {};
    w.x = coordinates;
    w.y = coordinates + n;
    int** const perCorner[kIntegersPerCorner] = {&w.prev,       &w.next,       &w.bucketOf,  &w.bucketPrev,
                                                 &w.bucketNext, &w.reflexPrev, &w.reflexNext};
    for (int i = 0; i < kIntegersPerCorner; ++i)
        *perCorner[i] = integers + i * n;
    w.bucketHead = integers + kIntegersPerCorner * n;
    w.bucketCount = buckets;
    for (int i = 0; i < n; ++i) {
        w.x[i] = points[corners[i]].position[plane.ax];
        w.y[i] = points[corners[i]].position[plane.ay];
        w.prev[i] = (i + n - 1) % n;
        w.next[i] = (i + 1) % n;
    }
    return ClipEars (w, corners, n, plane.winding, triangles);
}

void CutTriangleNormal (QuarnSimpleTriangle* triangle, const QuarnSimplePoint* points, const float polygonNormal[3],
                        bool polygonHasArea)
{
    CutTriangleNormalOf (Position (points[triangle->vertex[0]]), Position (points[triangle->vertex[1]]),
                         Position (points[triangle->vertex[2]]), polygonNormal, polygonHasArea, triangle->normal);
}

int CutPolygonWithNormals (const QuarnSimplePoint* points, const int32_t* corners, int cornerCount,
                           QuarnSimpleTriangle* triangles)
{
    if (cornerCount < 3)
        return 0;
    if (cornerCount == 3) {
        std::copy (corners, corners + 3, triangles[0].vertex);
        FaceNormal (&triangles[0], points);
        return 1;
    }
    if (cornerCount == 4) {
        // Each corner's position is read once, for the normal, the cut and the triangles' normals.
        Vec3d p[4];
        for (int i = 0; i < 4; ++i)
            p[i] = Position (points[corners[i]]);
        float normal[3];
        const bool hasArea = StoreUnit (NewellSumOf (4, [&p] (int i) { return p[i]; }), normal);
        if (!hasArea)
            normal[0] = normal[1] = normal[2] = 0;
        const CutPlane plane = PlaneFacing (normal);
        double x[4], y[4];
        for (int i = 0; i < 4; ++i) {
            x[i] = Component (p[i], plane.ax);
            y[i] = Component (p[i], plane.ay);
        }
        int cut[2][3];
        QuadTriangles (QuadCut (x, y, plane.winding), cut);
        for (int t = 0; t < 2; ++t) {
            for (int k = 0; k < 3; ++k)
                triangles[t].vertex[k] = corners[cut[t][k]];
            CutTriangleNormalOf (p[cut[t][0]], p[cut[t][1]], p[cut[t][2]], normal, hasArea, triangles[t].normal);
        }
        return 2;
    }
    float normal[3];
    const bool hasArea = PolygonNormal (points, corners, cornerCount, normal);
    int32_t cut[kMaxPolygonCorners][3];
    const int count = cornerCount <= kMaxPolygonCorners
                          ? CutPolygonByEars (points, corners, cornerCount, normal, cut)
                          : 0;
    for (int t = 0; t < count; ++t) {
        std::copy (cut[t], cut[t] + 3, triangles[t].vertex);
        CutTriangleNormal (&triangles[t], points, normal, hasArea);
    }
    return count;
}
