// An object layer's vertex maps: texture coordinates and bone weights per point (VMAP), and
// polygons' own texture coordinates at their corners (VMAD).
#include "assets/lwo_reader.h"

#include <algorithm>
#include <cstring>

#include "base/status.h"

namespace {

// A UV map's map index by name, made when the file has not named it in a VMAP yet.
int UVMapIndex (ObjectReader& r, QuarnSimpleTriangleObject* object, const char* name, uint32_t nameAt)
{
    int map = FindName (object->uvMapNames, object->uvMapCount, name);
    if (map < 0) {
        if (object->uvMapCount == kMaxUVMaps)
            Fail (r, nameAt, "more than %d UV maps", kMaxUVMaps);
        map = object->uvMapCount++;
        std::strcpy (object->uvMapNames[map], name);
    }
    return map;
}

}  // namespace

void ReadVertexMap (ObjectReader& r, ObjectReadState& s, QuarnSimpleTriangleObject* object, uint32_t end)
{
    char type[4];
    ReadId (r, type, end);
    const uint16_t dimension = ReadU2 (r, end);
    const bool uv = Is (type, "TXUV"), weight = Is (type, "WGHT");
    if (!uv && !weight)
        return;
    const uint32_t nameAt = r.offset;
    char name[kMaxUVMapName + 1];
    ReadName (r, end, name, uv ? kMaxUVMapName : kMaxWeightMapName, uv ? "a UV map name" : "a weight map name");
    if (dimension < (uv ? 2 : 1)) {
        Warn (r, nameAt, "map \"%s\" has %u values per point, fewer than its kind needs: it is not read", name,
              dimension);
        return;
    }

    int map;
    if (uv) {
        map = UVMapIndex (r, object, name, nameAt);
    } else {
        map = FindName (object->weightMapNames, object->weightMapCount, name);
        if (map < 0) {
            if (object->weightMapCount == kMaxWeightMaps)
                Fail (r, nameAt, "more than %d weight maps", kMaxWeightMaps);
            map = object->weightMapCount++;
            std::strcpy (object->weightMapNames[map], name);
        }
    }
    // A UV map's entries go into one block: an entry takes at least ten bytes of the chunk (a point
    // index and two values), which bounds their number.
    QuarnPointUV* block = nullptr;
    size_t used = 0;
    const size_t capacity = uv ? (end - r.offset) / 10 : 0;
    if (capacity > 0) {
        QuarnError allocation;
        s.uvBlocks.push_back (nullptr);
        block = s.uvBlocks.back () = QuarnAllocUnclearedArray<QuarnPointUV> (capacity, &allocation);
        if (block == nullptr)
            Fail (r, nameAt, "no memory for %zu UV entries: %s", capacity, allocation.message);
    }
    while (r.offset < end) {
        const uint32_t entryAt = r.offset;
        const uint32_t index = ReadPointIndex (r, s, end, entryAt);
        QuarnSimplePoint& point = s.points[index];
        const float first = ReadF4 (r, end);
        const float second = uv ? ReadF4 (r, end) : 0.0f;
        for (int extra = uv ? 2 : 1; extra < dimension; ++extra)
            ReadF4 (r, end);
        if (uv) {
            // Only a map's first entry for a point is ever looked up; keeping the later ones would
            // make a map that repeats one point cost its length squared.
            float u, v;
            if (FindPointUV (&point, map, &u, &v))
                continue;
            if (used == capacity)
                Fail (r, entryAt, "more UV entries than the chunk has room for");
            QuarnPointUV* entry = &block[used++];
            *entry = QuarnPointUV {first, second, map, 1, nullptr};
            QuarnPointUV** link = &point.uvs;
            while (*link != nullptr)
                link = &(*link)->next;
            *link = entry;
        } else {
            if (point.weightCount == kMaxPointWeights)
                Fail (r, entryAt, "point %u has more than %d weights", index - s.pointBase, kMaxPointWeights);
            point.weight[point.weightCount] = first;
            point.weightMap[point.weightCount] = map;
            ++point.weightCount;
        }
    }
}

void ReadPolygonVertexMap (ObjectReader& r, ObjectReadState& s, QuarnSimpleTriangleObject* object, uint32_t end)
{
    char type[4];
    ReadId (r, type, end);
    const uint16_t dimension = ReadU2 (r, end);
    if (!Is (type, "TXUV"))
        return;
    const uint32_t nameAt = r.offset;
    char name[kMaxUVMapName + 1];
    ReadName (r, end, name, kMaxUVMapName, "a UV map name");
    if (dimension < 2) {
        Warn (r, nameAt, "map \"%s\" has %u values per corner, fewer than 2: it is not read", name, dimension);
        return;
    }
    if (!s.facePolygons)
        return;  // the polygons it names are no faces (bones, patches): nothing of them is drawn
    const int map = UVMapIndex (r, object, name, nameAt);
    const uint32_t polygonCount = uint32_t (s.polygonStart.size ()) - 1;
    bool strayTold = false;
    while (r.offset < end) {
        const uint32_t entryAt = r.offset;
        const int32_t point = int32_t (ReadPointIndex (r, s, end, entryAt));
        const uint32_t polygon = ReadVX (r, end);
        const float u = ReadF4 (r, end);
        const float v = ReadF4 (r, end);
        for (int extra = 2; extra < dimension; ++extra)
            ReadF4 (r, end);
        if (polygon >= polygonCount)
            Fail (r, entryAt, "polygon %u beyond the %u polygons of POLS", polygon, polygonCount);
        bool found = false;
        for (uint32_t t = s.polygonStart[polygon]; t < s.polygonStart[polygon + 1]; ++t)
            for (int c = 0; c < 3; ++c)
                if (s.triangles[t].vertex[c] == point) {
                    s.cornerUVs.push_back ({int32_t (t), c, map, u, v});
                    found = true;
                }
        // A polygon of one or two corners has no triangles to carry the value.
        if (!found && s.polygonStart[polygon] != s.polygonStart[polygon + 1] && !strayTold) {
            Warn (r, entryAt, "point %d is no corner of polygon %u: such values of the map are not used",
                  point - int32_t (s.pointBase), polygon);
            strayTold = true;
        }
    }
}

void IndexCornerUVs (ObjectReader& r, ObjectReadState& s)
{
    std::stable_sort (s.cornerUVs.begin (), s.cornerUVs.end (),
                      [] (const QuarnCornerUV& a, const QuarnCornerUV& b) { return a.triangle < b.triangle; });
    for (size_t i = 0; i < s.cornerUVs.size (); ++i) {
        QuarnSimpleTriangle& triangle = s.triangles[s.cornerUVs[i].triangle];
        if (triangle.cornerUVCount == 0)
            triangle.firstCornerUV = int32_t (i);
        if (triangle.cornerUVCount == INT16_MAX) {
            SetContext (r, "VMAD");
            Fail (r, r.offset, "triangle %d has more than %d polygon UV values", s.cornerUVs[i].triangle, INT16_MAX);
        }
        ++triangle.cornerUVCount;
    }
}
