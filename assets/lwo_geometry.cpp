// An object layer's geometry: tags, points, polygons cut into triangles with their surface tags,
// and subdivision patches.
#include "assets/lwo_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "assets/mesh_ops.h"
#include "base/status.h"

void ReadTags (ObjectReader& r, ObjectReadState& s, uint32_t end)
{
    while (r.offset < end) {
        if (s.tagCount == kMaxObjectTags)
            Fail (r, r.offset, "more than %d tags", kMaxObjectTags);
        ReadName (r, end, s.tags[s.tagCount], kMaxTagName, "a tag name");
        s.tagSurface[s.tagCount++] = -1;
    }
}

void ReadPoints (ObjectReader& r, ObjectReadState& s, uint32_t chunkAt, uint32_t end)
{
    const uint32_t size = end - r.offset;
    if (size % 12 != 0)
        Warn (r, chunkAt, "size %u is not a whole number of points (12 bytes each): the last %u bytes are not read",
              size, size % 12);
    s.pointBase = uint32_t (s.points.size ());
    // A point's triangle list is filled as far as its count; the rest of it is never read.
    for (QuarnSimplePoint* point = s.points.Append (size / 12); point != s.points.end (); ++point) {
        point->triangleCount = 0;
        point->uvs = nullptr;
        point->weight[0] = point->weight[1] = 0;
        point->weightMap[0] = point->weightMap[1] = 0;
        point->weightCount = 0;
    }
    const uint32_t firstAt = r.offset;
    const uint8_t* bytes = Take (r, size, end);
    for (size_t i = s.pointBase; i < s.points.size (); ++i, bytes += 12) {
        float* position = s.points[i].position;
        for (int k = 0; k < 3; ++k) {
            const uint8_t* b = bytes + 4 * k;
            const uint32_t bits = uint32_t (b[0]) << 24 | uint32_t (b[1]) << 16 | uint32_t (b[2]) << 8 | b[3];
            std::memcpy (&position[k], &bits, 4);
        }
        if (!std::isfinite (position[0]) || !std::isfinite (position[1]) || !std::isfinite (position[2]))
            Fail (r, firstAt + uint32_t (12 * (i - s.pointBase)), "point %zu has a coordinate that is not a finite number",
                  i - s.pointBase);
    }
}

uint32_t ReadPointIndex (ObjectReader& r, const ObjectReadState& s, uint32_t end, uint32_t entryAt)
{
    const uint32_t index = ReadVX (r, end);
    const uint32_t count = uint32_t (s.points.size ()) - s.pointBase;
    if (index >= count)
        Fail (r, entryAt, "point %u beyond the %u points of the layer's PNTS", index, count);
    return s.pointBase + index;
}

namespace {

// Enters triangles first to count - 1 (made at the end of the triangle array, vertex and normal set)
// into their corners' triangle lists, and gives them no tag yet. While the file is read, a
// triangle's surface holds its tag number (-1 for none; tags fit: kMaxObjectTags); FinishLayer
// turns it into the tag's surface once the file is read. A message names a corner by its index
// from pointBase: for a polygon's corners the first point of their PNTS chunk, so the index is
// the one the polygon gives.
void AddTriangles (ObjectReader& r, ObjectReadState& s, size_t first, int count, uint32_t polygonAt,
                   uint32_t pointBase)
{
    for (int t = 0; t < count; ++t) {
        const int32_t index = int32_t (first) + t;
        QuarnSimpleTriangle& triangle = s.triangles[size_t (index)];
        for (int corner = 0; corner < 3; ++corner) {
            QuarnSimplePoint& point = s.points[size_t (triangle.vertex[corner])];
            if (point.triangleCount == kMaxPointTriangles)
                Fail (r, polygonAt, "point %d is used by more than %d triangles",
                      triangle.vertex[corner] - int32_t (pointBase), kMaxPointTriangles);
            point.triangles[point.triangleCount++] = index;
        }
        triangle.tangent[0] = triangle.tangent[1] = triangle.tangent[2] = 0;
        triangle.surface = -1;
        triangle.firstCornerUV = 0;
        triangle.cornerUVCount = 0;
    }
}

// The corners of a PTCH chunk; they become triangles when the whole layer is read (AddPatches).
void ReadPatches (ObjectReader& r, ObjectReadState& s, uint32_t end)
{
    if (s.patches.start.empty ())
        s.patches.start.push_back (0);
    s.patchBase = uint32_t (s.patches.tags.size ());
    while (r.offset < end) {
        const uint32_t polygonAt = r.offset;
        const int count = ReadU2 (r, end) & 0x03FF;
        for (int i = 0; i < count; ++i)
            s.patches.corners.push_back (int32_t (ReadPointIndex (r, s, end, polygonAt)));
        s.patches.start.push_back (uint32_t (s.patches.corners.size ()));
        s.patches.tags.push_back (-1);
    }
}

}  // namespace

void ReadPolygons (ObjectReader& r, ObjectReadState& s, uint32_t end)
{
    char type[4];
    ReadId (r, type, end);
    s.facePolygons = Is (type, "FACE");
    s.patchPolygons = Is (type, "PTCH");
    s.polygonStart.clear ();
    s.polygonLine.clear ();
    if (s.patchPolygons) {
        ReadPatches (r, s, end);
        return;
    }
    if (!s.facePolygons)
        return;
    // Room for a list of quads (ten bytes, two triangles each); triangles need less, larger
    // polygons grow the arrays.
    const size_t expected = (end - r.offset) / 5;
    s.triangles.Reserve (expected);
    s.polygonStart.reserve (expected / 2 + 1);
    s.polygonStart.push_back (uint32_t (s.triangles.size ()));
    int32_t corners[kMaxPolygonCorners];
    while (r.offset < end) {
        const uint32_t polygonAt = r.offset;
        const int count = ReadU2 (r, end) & 0x03FF;  // the top six bits are flags
        if (end - r.offset >= 4u * uint32_t (count)) {
            // Room for every index at its longest: one check of the chunk's end for them all.
            const uint32_t pointCount = uint32_t (s.points.size ()) - s.pointBase;
            const uint8_t* const from = r.data + r.offset;
            const uint8_t* b = from;
            for (int i = 0; i < count; ++i) {
                uint32_t index = uint32_t (b[0]) << 8 | b[1];
                b += 2;
                if ((index >> 8) == 0xFF) {
                    index = (index & 0xFF) << 16 | uint32_t (b[0]) << 8 | b[1];
                    b += 2;
                }
                if (index >= pointCount)
                    Fail (r, polygonAt, "point %u beyond the %u points of the layer's PNTS", index, pointCount);
                corners[i] = int32_t (s.pointBase + index);
            }
            r.offset += uint32_t (b - from);
        } else {
            for (int i = 0; i < count; ++i)
                corners[i] = int32_t (ReadPointIndex (r, s, end, polygonAt));
        }
        // Polygons of one or two corners (points, lines) give no triangles: they are kept as lines.
        if (count >= 3) {
            const size_t first = s.triangles.size ();
            QuarnSimpleTriangle* cut = s.triangles.Append (size_t (count - 2));
            const int made = CutPolygonWithNormals (s.points.data (), corners, count, cut);
            s.triangles.count = first + size_t (made);
            AddTriangles (r, s, first, made, polygonAt, s.pointBase);
            s.polygonLine.push_back (-1);
        } else if (count >= 1) {
            QuarnSimpleLine* line = s.lines.Append (1);
            line->vertex[0] = corners[0];
            line->vertex[1] = corners[count - 1];
            line->surface = -1;  // its tag, until FinishLayer gives it the tag's surface
            s.polygonLine.push_back (int32_t (s.lines.size () - 1));
        } else {
            s.polygonLine.push_back (-1);
        }
        s.polygonStart.push_back (uint32_t (s.triangles.size ()));
    }
}

void ReadPolygonTags (ObjectReader& r, ObjectReadState& s, uint32_t end)
{
    char type[4];
    ReadId (r, type, end);
    if (!Is (type, "SURF"))
        return;
    const uint32_t polygonCount =
        s.patchPolygons ? uint32_t (s.patches.tags.size ()) - s.patchBase : uint32_t (s.polygonStart.size ()) - 1;
    while (r.offset < end) {
        const uint32_t entryAt = r.offset;
        const uint32_t polygon = ReadVX (r, end);
        const uint16_t tag = ReadU2 (r, end);
        if (polygon >= polygonCount)
            Fail (r, entryAt, "polygon %u beyond the %u polygons of POLS", polygon, polygonCount);
        if (tag >= s.tagCount)
            Fail (r, entryAt, "tag %u beyond the %d names of TAGS", tag, s.tagCount);
        if (s.patchPolygons) {
            s.patches.tags[s.patchBase + polygon] = tag;
            continue;
        }
        for (uint32_t t = s.polygonStart[polygon]; t < s.polygonStart[polygon + 1]; ++t)
            s.triangles[t].surface = int16_t (tag);
        if (polygon < s.polygonLine.size () && s.polygonLine[polygon] >= 0)
            s.lines[size_t (s.polygonLine[polygon])].surface = int16_t (tag);
    }
}

void AddPatches (ObjectReader& r, ObjectReadState& s, QuarnSimpleTriangleObject* object)
{
    if (s.patches.tags.empty ())
        return;
    object->patchCount = int32_t (s.patches.tags.size ());
    SetContext (r, "POLS/PTCH");
    SubdividedPatches refined;
    SubdividePatches (s.points.data (), s.patches, kPatchLevels, &refined);
    const int32_t base = int32_t (s.points.size ());
    s.points.Reserve (refined.points.size ());
    s.triangles.Reserve (2 * refined.quads.size ());
    for (const PatchPoint& p : refined.points) {
        QuarnSimplePoint point {};
        std::copy (p.position, p.position + 3, point.position);
        // The two strongest weights, in weight map order as the file's points keep them.
        std::vector<PatchWeight> weights = p.weights;
        std::stable_sort (weights.begin (), weights.end (),
                          [] (const PatchWeight& a, const PatchWeight& b) { return a.weight > b.weight; });
        if (weights.size () > size_t (kMaxPointWeights))
            weights.resize (kMaxPointWeights);
        std::sort (weights.begin (), weights.end (),
                   [] (const PatchWeight& a, const PatchWeight& b) { return a.map < b.map; });
        for (const PatchWeight& w : weights) {
            point.weight[point.weightCount] = w.weight;
            point.weightMap[point.weightCount++] = w.map;
        }
        *s.points.Append (1) = point;
        for (const PatchUV& uv : p.uvs) {
            QuarnError allocation;
            if (!AddPointUV (&s.points[s.points.size () - 1], uv.u, uv.v, uv.map, &allocation))
                Fail (r, r.offset, "no memory for a UV entry: %s", allocation.message);
        }
    }
    for (size_t q = 0; q < refined.quads.size (); ++q) {
        int32_t corners[4];
        for (int i = 0; i < 4; ++i)
            corners[i] = base + refined.quads[q][size_t (i)];
        float normal[3];
        const bool hasArea = PolygonNormal (s.points.data (), corners, 4, normal);
        const int32_t halves[2][3] = {{corners[0], corners[1], corners[2]}, {corners[0], corners[2], corners[3]}};
        const size_t first = s.triangles.size ();
        QuarnSimpleTriangle* cut = s.triangles.Append (2);
        for (int t = 0; t < 2; ++t) {
            std::copy (halves[t], halves[t] + 3, cut[t].vertex);
            CutTriangleNormal (&cut[t], s.points.data (), normal, hasArea);
        }
        AddTriangles (r, s, first, 2, r.offset, 0);
        s.triangles[first].surface = s.triangles[first + 1].surface = int16_t (refined.quadTags[q]);
    }
}
