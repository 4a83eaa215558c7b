// Catmull-Clark refinement of an object's subdivision patches, for the reader to cut into triangles.
#include "assets/patch_subdivision.h"

#include <algorithm>
#include <unordered_map>

namespace {

// Polygons lie end to end in corners: polygon f takes start[f] up to but not including start[f +
// 1], so a triangle followed by a quad gives start 0, 3, 7. start therefore holds one entry more
// than tags, even for an empty mesh. SubdividePatches builds the first mesh from the patches, and
// each level replaces it with the one Refine returns.
struct Mesh {
    std::vector<PatchPoint> points;
    std::vector<int32_t> corners;         // polygon after polygon
    std::vector<uint32_t> start;          // first corner of each polygon, then the end
    std::vector<int32_t> tags;
};

// faceCount counts every use, while face stops at two, so face[1] is still -1 on a border edge.
// Read both entries only when faceCount is 2.
struct Edge {
    int32_t a, b;
    int faceCount;
    int32_t face[2];                      // the first two polygons that use the edge
};

// The mean of the sources' UVs and weights, map by map, each map over the sources that have it.
void Blend (PatchPoint& out, const PatchPoint* const* sources, int count)
{
    // out is emptied before the sources are read, so it must not be one of them.
    out.uvs.clear ();
    out.weights.clear ();
    std::vector<int> uvCount, weightCount;
    for (int i = 0; i < count; ++i) {
        for (const PatchUV& uv : sources[i]->uvs) {
            size_t k = 0;
            while (k < out.uvs.size () && out.uvs[k].map != uv.map)
                ++k;
            if (k == out.uvs.size ()) {
                out.uvs.push_back ({uv.map, 0, 0});
                uvCount.push_back (0);
            }
            out.uvs[k].u += uv.u;
            out.uvs[k].v += uv.v;
            ++uvCount[k];
        }
        for (const PatchWeight& w : sources[i]->weights) {
            size_t k = 0;
            while (k < out.weights.size () && out.weights[k].map != w.map)
                ++k;
            if (k == out.weights.size ()) {
                out.weights.push_back ({w.map, 0});
                weightCount.push_back (0);
            }
            out.weights[k].weight += w.weight;
            ++weightCount[k];
        }
    }
    // An entry exists only because some source had its map, so no count is zero. With u of 0 and
    // 0.5 from two corners and no entry from a third, the result is 0.25, not a third of the sum.
    for (size_t k = 0; k < out.uvs.size (); ++k) {
        out.uvs[k].u /= float (uvCount[k]);
        out.uvs[k].v /= float (uvCount[k]);
    }
    for (size_t k = 0; k < out.weights.size (); ++k)
        out.weights[k].weight /= float (weightCount[k]);
}

// Neighbouring polygons with the same winding walk their shared edge in opposite directions.
// Putting the smaller index first gives 3 to 7 and 7 to 3 one key, so both find the same edge.
uint64_t EdgeKey (int32_t a, int32_t b)
{
    const uint32_t low = uint32_t (std::min (a, b)), high = uint32_t (std::max (a, b));
    return uint64_t (low) << 32 | high;
}

// The mesh's edges, each once, with the first two polygons that use it; faceEdges[i] is the edge
// from corner i to the next corner of its polygon.
void ListEdges (const Mesh& in, std::vector<Edge>* edges, std::vector<int32_t>* faceEdges)
{
    const int faceCount = int (in.start.size ()) - 1;
    std::unordered_map<uint64_t, int32_t> edgeIndex;
    faceEdges->resize (in.corners.size ());
    for (int f = 0; f < faceCount; ++f) {
        const uint32_t first = in.start[f], n = in.start[f + 1] - first;
        for (uint32_t i = 0; i < n; ++i) {
            const int32_t a = in.corners[first + i], b = in.corners[first + (i + 1) % n];
            auto [it, added] = edgeIndex.try_emplace (EdgeKey (a, b), int32_t (edges->size ()));
            if (added)
                edges->push_back ({a, b, 0, {-1, -1}});
            Edge& e = (*edges)[size_t (it->second)];
            if (e.faceCount < 2)
                e.face[e.faceCount] = f;
            ++e.faceCount;
            (*faceEdges)[first + i] = it->second;
        }
    }
}

// Where a refined mesh's points lie: a face point per polygon, then an edge point per edge, then
// each old point moved.
struct RefinedBases {
    int facePoints;
    int edgePoints;
    int vertexPoints;
};

// Each polygon's face point: the mean of its corners.
void AddFacePoints (const Mesh& in, int facePointBase, Mesh* out)
{
    const int faceCount = int (in.start.size ()) - 1;
    std::vector<const PatchPoint*> sources;
    for (int f = 0; f < faceCount; ++f) {
        const uint32_t first = in.start[f], n = in.start[f + 1] - first;
        PatchPoint& p = out->points[size_t (facePointBase + f)];
        sources.clear ();
        double sum[3] = {0, 0, 0};
        for (uint32_t i = 0; i < n; ++i) {
            const PatchPoint& c = in.points[size_t (in.corners[first + i])];
            sources.push_back (&c);
            for (int k = 0; k < 3; ++k)
                sum[k] += c.position[k];
        }
        for (int k = 0; k < 3; ++k)
            p.position[k] = float (sum[k] / n);
        Blend (p, sources.data (), int (n));
    }
}

// Per point: polygons around it, the sum of their face points and of its edges' midpoints,
// and its crease edges (used by one polygon, or by more than two).
struct Around {
    int faces = 0, edges = 0, creases = 0;
    double faceSum[3] = {0, 0, 0}, midSum[3] = {0, 0, 0}, creaseSum[3] = {0, 0, 0};
};

// The polygons around each point and the sum of their face points.
void GatherFaces (const Mesh& in, const Mesh& out, std::vector<Around>* around)
{
    const int faceCount = int (in.start.size ()) - 1;
    for (int f = 0; f < faceCount; ++f)
        for (uint32_t i = in.start[f]; i < in.start[f + 1]; ++i) {
            Around& v = (*around)[size_t (in.corners[i])];
            ++v.faces;
            for (int k = 0; k < 3; ++k)
                v.faceSum[k] += out.points[size_t (f)].position[k];
        }
}

// Each edge's point: the midpoint pulled towards its two polygons' face points, or the midpoint
// alone on a crease; the edges' midpoints and creases gathered at their ends.
void AddEdgePoints (const Mesh& in, const std::vector<Edge>& edges, int edgePointBase, Mesh* out,
                    std::vector<Around>* around)
{
    for (size_t e = 0; e < edges.size (); ++e) {
        const Edge& edge = edges[e];
        const PatchPoint &a = in.points[size_t (edge.a)], &b = in.points[size_t (edge.b)];
        PatchPoint& p = out->points[size_t (edgePointBase) + e];
        const bool smooth = edge.faceCount == 2;
        for (int k = 0; k < 3; ++k) {
            const double mid = 0.5 * (double (a.position[k]) + b.position[k]);
            p.position[k] = smooth ? float (0.5 * mid + 0.25 * (double (out->points[size_t (edge.face[0])].position[k]) +
                                                                 out->points[size_t (edge.face[1])].position[k]))
                                   : float (mid);
            for (const int32_t end : {edge.a, edge.b}) {
                Around& v = (*around)[size_t (end)];
                v.midSum[k] += mid;
                if (!smooth)
                    v.creaseSum[k] += in.points[size_t (end == edge.a ? edge.b : edge.a)].position[k];
            }
        }
        const PatchPoint* ends[2] = {&a, &b};
        Blend (p, ends, 2);
        for (const int32_t end : {edge.a, edge.b}) {
            ++(*around)[size_t (end)].edges;
            (*around)[size_t (end)].creases += !smooth;
        }
    }
}

// Each old point moved by the smooth rule inside the surface, along its two creases on one, and
// kept in its place where more creases meet.
void MoveVertexPoints (const Mesh& in, const std::vector<Around>& around, int vertexPointBase, Mesh* out)
{
    const int pointCount = int (in.points.size ());
    for (int i = 0; i < pointCount; ++i) {
        const PatchPoint& old = in.points[size_t (i)];
        PatchPoint& p = out->points[size_t (vertexPointBase + i)];
        p = old;
        const Around& v = around[size_t (i)];
        if (v.creases == 0 && v.faces >= 3 && v.faces == v.edges) {
            const double n = v.faces;
            for (int k = 0; k < 3; ++k)
                p.position[k] = float ((v.faceSum[k] / n + 2 * v.midSum[k] / n + (n - 3) * old.position[k]) / n);
        } else if (v.creases == 2) {
            for (int k = 0; k < 3; ++k)
                p.position[k] = float ((6.0 * old.position[k] + v.creaseSum[k]) / 8);
        }
    }
}

// A quad per corner of each polygon: the moved corner, its edge's point, the face point and the
// point of the edge before it, with the polygon's tag.
void ConnectQuads (const Mesh& in, const std::vector<int32_t>& faceEdges, const RefinedBases& bases, Mesh* out)
{
    const int faceCount = int (in.start.size ()) - 1;
    out->start.push_back (0);
    for (int f = 0; f < faceCount; ++f) {
        const uint32_t first = in.start[f], n = in.start[f + 1] - first;
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t previous = first + (i + n - 1) % n;
            out->corners.insert (out->corners.end (), {bases.vertexPoints + in.corners[first + i],
                                                       bases.edgePoints + faceEdges[first + i], bases.facePoints + f,
                                                       bases.edgePoints + faceEdges[previous]});
            out->start.push_back (uint32_t (out->corners.size ()));
            out->tags.push_back (in.tags[size_t (f)]);
        }
    }
}

// One level of Catmull-Clark.
Mesh Refine (const Mesh& in)
{
    std::vector<Edge> edges;
    std::vector<int32_t> faceEdges;
    ListEdges (in, &edges, &faceEdges);
    const int faceCount = int (in.start.size ()) - 1;
    const RefinedBases bases {0, faceCount, faceCount + int (edges.size ())};
    Mesh out;
    out.points.resize (size_t (bases.vertexPoints) + in.points.size ());
    AddFacePoints (in, bases.facePoints, &out);
    std::vector<Around> around (in.points.size ());
    GatherFaces (in, out, &around);
    AddEdgePoints (in, edges, bases.edgePoints, &out, &around);
    MoveVertexPoints (in, around, bases.vertexPoints, &out);
    ConnectQuads (in, faceEdges, bases, &out);
    return out;
}

}  // namespace

void SubdividePatches (const QuarnSimplePoint* points, const PatchList& patches, int levels, SubdividedPatches* result)
{
    *result = SubdividedPatches {};
    // The patches' own points, numbered afresh, so points that no patch uses are not carried.
    Mesh mesh;
    mesh.start.push_back (0);
    std::unordered_map<int32_t, int32_t> local;
    // An empty start gives -1, so the loop does not run and the result stays empty.
    const int patchCount = int (patches.start.size ()) - 1;
    for (int f = 0; f < patchCount; ++f) {
        const uint32_t first = patches.start[size_t (f)], end = patches.start[size_t (f) + 1];
        if (end - first < 3)
            continue;
        for (uint32_t i = first; i < end; ++i) {
            const int32_t index = patches.corners[i];
            // Patches that use the same object point must get the same local number, or Refine
            // would see their common edge as two borders. Corners 40, 12, 40 become 0, 1, 0.
            auto [it, added] = local.try_emplace (index, int32_t (mesh.points.size ()));
            if (added) {
                const QuarnSimplePoint& source = points[index];
                PatchPoint p {};
                std::copy (source.position, source.position + 3, p.position);
                for (const QuarnPointUV* uv = source.uvs; uv != nullptr; uv = uv->next)
                    p.uvs.push_back ({uv->map, uv->u, uv->v});
                for (int k = 0; k < source.weightCount; ++k)
                    p.weights.push_back ({source.weightMap[k], source.weight[k]});
                mesh.points.push_back (std::move (p));
            }
            mesh.corners.push_back (it->second);
        }
        mesh.start.push_back (uint32_t (mesh.corners.size ()));
        mesh.tags.push_back (patches.tags[size_t (f)]);
    }
    if (mesh.tags.empty ())
        return;
    // At least one level runs even when levels is 0 or less, because the copy below takes four
    // corners from each polygon and only Refine guarantees quads. A triangle gives 3 quads after
    // one level and 12 after two.
    for (int level = 0; level < std::max (levels, 1); ++level)
        mesh = Refine (mesh);
    result->points = std::move (mesh.points);
    for (size_t f = 0; f + 1 < mesh.start.size (); ++f) {
        const uint32_t first = mesh.start[f];
        result->quads.push_back ({mesh.corners[first], mesh.corners[first + 1], mesh.corners[first + 2],
                                  mesh.corners[first + 3]});
        result->quadTags.push_back (mesh.tags[f]);
    }
}
