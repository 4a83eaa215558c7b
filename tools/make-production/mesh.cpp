// The mesh builder over the LWO2 object record.
#include "tools/make-production/mesh.h"

#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

Vec3 Normalize (Vec3 v)
{
    const float length = std::sqrt (Dot (v, v));
    // A zero-length vector comes back as +Y, so a degenerate input never divides by zero and still
    // yields a unit vector.
    return length > 0 ? v * (1.0f / length) : Vec3 {0, 1, 0};
}

MeshBuilder NewMesh ()
{
    MeshBuilder mesh;
    // AddPoint writes to uvMaps[0] without checking, so the map has to exist from the start. An
    // object that wants no UVs clears the maps after its last point, as Lighthouse does.
    mesh.object.uvMaps.push_back ({kUvMap, {}});
    return mesh;
}

int AddPoint (MeshBuilder* mesh, Vec3 position, float u, float v)
{
    const int index = int (mesh->object.points.size ());
    mesh->object.points.push_back ({position.x, position.y, position.z});
    LwoMapEntry entry;
    entry.point = uint32_t (index);
    entry.value[0] = u;
    entry.value[1] = v;
    mesh->object.uvMaps[0].entries.push_back (entry);
    return index;
}

uint16_t SurfaceTag (MeshBuilder* mesh, const LwoSurface& surface)
{
    // Only the name is compared: a second surface with the same name but other settings gets the
    // first one's tag, and its settings are dropped.
    for (size_t i = 0; i < mesh->object.tags.size (); ++i)
        if (mesh->object.tags[i] == surface.name)
            return uint16_t (i);
    mesh->object.tags.push_back (surface.name);
    mesh->object.surfaces.push_back (surface);
    return uint16_t (mesh->object.tags.size () - 1);
}

Vec3 PointPosition (const MeshBuilder* mesh, int index)
{
    const auto& p = mesh->object.points[size_t (index)];
    return {p[0], p[1], p[2]};
}

void AddTriangleAsWound (MeshBuilder* mesh, int a, int b, int c, uint16_t tag)
{
    LwoPolygon polygon;
    polygon.corners = {uint32_t (a), uint32_t (b), uint32_t (c)};
    polygon.tag = tag;
    mesh->object.polygons.push_back (polygon);
}

void AddTriangle (MeshBuilder* mesh, int a, int b, int c, uint16_t tag, Vec3 outward)
{
    const Vec3 p0 = PointPosition (mesh, a), p1 = PointPosition (mesh, b), p2 = PointPosition (mesh, c);
    // With p0 = (0,0,0), p1 = (1,0,0), p2 = (0,0,1) and outward +Y the cross product is (0,-1,0),
    // the dot product is -1, and the triangle is stored as a, c, b. A dot product of zero keeps
    // the order given.
    if (Dot (Cross (p0 - p1, p0 - p2), outward) < 0)
        std::swap (b, c);
    AddTriangleAsWound (mesh, a, b, c, tag);
}

void AddQuad (MeshBuilder* mesh, int a, int b, int c, int d, uint16_t tag, Vec3 outward)
{
    const Vec3 p0 = PointPosition (mesh, a), p1 = PointPosition (mesh, b), p2 = PointPosition (mesh, c);
    LwoPolygon polygon;
    polygon.corners = {uint32_t (a), uint32_t (b), uint32_t (c), uint32_t (d)};
    // The first three corners alone decide the facing. Reversing to a, d, c, b keeps the outline
    // running round the edge, where swapping two neighbours would make it cross itself.
    if (Dot (Cross (p0 - p1, p0 - p2), outward) < 0)
        polygon.corners = {uint32_t (a), uint32_t (d), uint32_t (c), uint32_t (b)};
    polygon.tag = tag;
    mesh->object.polygons.push_back (polygon);
}

int AddGrid (MeshBuilder* mesh, int columns, int rows, const std::function<Vec3 (float s, float t)>& surface,
             const std::function<Vec3 (float s, float t, Vec3 position)>& facing, float uScale, float vScale,
             uint16_t tag, GridWrap wrap)
{
    // Taken before any point is added, so that a grid can be appended to a mesh that already has
    // points.
    const int first = int (mesh->object.points.size ());
    const int stride = columns + 1;
    for (int j = 0; j <= rows; ++j)
        for (int i = 0; i <= columns; ++i) {
            const float s = float (i) / float (columns), t = float (j) / float (rows);
            const int si = wrap.s && i == columns ? 0 : i, tj = wrap.t && j == rows ? 0 : j;
            // The seam copies the stored point because evaluating the surface at s = 1 may round
            // differently from s = 0. Row-major order guarantees that the point copied already
            // exists.
            const Vec3 position = si == i && tj == j ? surface (s, t) : PointPosition (mesh, first + tj * stride + si);
            AddPoint (mesh, position, s * uScale, t * vScale);
        }
    // The triangles along a seam use the first column's (row's) points themselves, so that the
    // point's normal is smoothed over the faces on both sides; their own UV at those corners comes
    // from the corner map.
    std::vector<LwoCornerEntry> seam;
    // With 18 columns, first 0 and s wrapping, corner (18, 2) gives 2 * 19 + 0 = 38, not 56.
    const auto corner = [&] (int i, int j) {
        const int si = wrap.s && i == columns ? 0 : i, tj = wrap.t && j == rows ? 0 : j;
        return first + tj * stride + si;
    };
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i) {
            const int p00 = corner (i, j), p10 = corner (i + 1, j), p01 = corner (i, j + 1), p11 = corner (i + 1, j + 1);
            // One direction, sampled at the cell's centre, orients both triangles of the cell.
            const float s = (float (i) + 0.5f) / float (columns), t = (float (j) + 0.5f) / float (rows);
            const Vec3 toward = facing (s, t, surface (s, t));
            const auto cornerUVs = [&] (std::initializer_list<std::pair<int, int>> corners) {
                // Takes the last polygon added, so this must run straight after its AddTriangle.
                const uint32_t polygon = uint32_t (mesh->object.polygons.size () - 1);
                for (const auto& [ci, cj] : corners) {
                    const int p = corner (ci, cj);
                    // Only redirected corners need an entry. With 18 columns and uScale 2, the
                    // last cell would otherwise run from u = 1.89 back to 0 instead of on to 2.
                    // Entries name the point, so a swap in AddTriangle does not disturb them.
                    if (p != first + cj * stride + ci)
                        seam.push_back ({uint32_t (p), polygon, float (ci) / float (columns) * uScale,
                                                  float (cj) / float (rows) * vScale});
                }
            };
            AddTriangle (mesh, p00, p10, p01, tag, toward);
            cornerUVs ({{i, j}, {i + 1, j}, {i, j + 1}});
            AddTriangle (mesh, p10, p11, p01, tag, toward);
            cornerUVs ({{i + 1, j}, {i + 1, j + 1}, {i, j + 1}});
        }
    if (!seam.empty ()) {
        std::vector<LwoCornerMap>& maps = mesh->object.cornerUVMaps;
        if (maps.empty ())
            maps.push_back ({kUvMap, {}});
        // Grids in one object share this map; polygon numbers count over the whole object, so
        // their entries do not collide.
        maps.front ().entries.insert (maps.front ().entries.end (), seam.begin (), seam.end ());
    }
    return first;
}

uint32_t AddStillClip (MeshBuilder* mesh, const std::string& file)
{
    // Reuses only stills (digitCount 0), so a sequence whose prefix equals the file name is not
    // mistaken for one. Layers keep the number returned, so firstClipIndex must be set before the
    // first clip is added.
    for (size_t i = 0; i < mesh->object.clips.size (); ++i)
        if (mesh->object.clips[i].name == file && mesh->object.clips[i].digitCount == 0)
            return mesh->object.firstClipIndex + uint32_t (i);
    LwoClip clip;
    clip.name = file;
    mesh->object.clips.push_back (clip);
    return mesh->object.firstClipIndex + uint32_t (mesh->object.clips.size () - 1);
}

uint32_t AddSequenceClip (MeshBuilder* mesh, const std::string& prefix, int digits, const std::string& suffix,
                          int frames)
{
    // Unlike stills, sequences are not looked up: each call appends a new clip.
    LwoClip clip;
    clip.name = prefix;
    clip.digitCount = digits;
    clip.suffix = suffix;
    clip.firstFrame = 0;
    clip.endFrame = frames;
    mesh->object.clips.push_back (clip);
    return mesh->object.firstClipIndex + uint32_t (mesh->object.clips.size () - 1);
}

LwoLayer ImageLayer (const char* channel, uint32_t clip, uint16_t opacityType)
{
    LwoLayer layer;
    layer.channel = channel;
    layer.opacityType = opacityType;
    // Callers that project the picture instead clear this name afterwards.
    layer.uvMap = kUvMap;
    layer.clip = clip;
    return layer;
}

void AddWeightMap (MeshBuilder* mesh, const std::string& name, const std::vector<std::pair<int, float>>& weights)
{
    LwoVertexMap map;
    map.name = name;
    for (const auto& [point, weight] : weights) {
        LwoMapEntry entry;
        entry.point = uint32_t (point);
        entry.value[0] = weight;
        map.entries.push_back (entry);
    }
    mesh->object.weightMaps.push_back (map);
}

static float Lattice3 (int x, int y, int z, uint32_t seed)
{
    // Negative coordinates wrap to unsigned values, which is well defined. The result depends only
    // on the corner and seed, so neighbouring cells agree on the corners they share.
    uint32_t h = uint32_t (x) * 0x8da6b343u ^ uint32_t (y) * 0xd8163841u ^ uint32_t (z) * 0xcb1ab31fu ^ seed * 0x165667b1u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    // 24 bits fit a float exactly, and both 0 and 1 can occur.
    return float (h & 0xffffff) / float (0xffffff);
}

float SolidNoise (Vec3 p, uint32_t seed)
{
    // Floor, not a plain cast: -0.3 belongs to cell -1 with fraction 0.7, while a cast would give
    // cell 0 and fraction -0.3.
    const int x0 = int (std::floor (p.x)), y0 = int (std::floor (p.y)), z0 = int (std::floor (p.z));
    // The slope is zero at 0 and 1, so the noise has no creases where cells meet.
    auto smooth = [] (float t) { return t * t * (3 - 2 * t); };
    const float fx = smooth (p.x - float (x0)), fy = smooth (p.y - float (y0)), fz = smooth (p.z - float (z0));
    float result = 0;
    for (int k = 0; k < 8; ++k) {
        // The bits of k pick the corner: k = 5 gives dx 1, dy 0, dz 1. The eight weights add up to
        // 1, which keeps the result within the lattice values' range, rounding aside.
        const int dx = k & 1, dy = (k >> 1) & 1, dz = (k >> 2) & 1;
        const float w = (dx ? fx : 1 - fx) * (dy ? fy : 1 - fy) * (dz ? fz : 1 - fz);
        result += w * Lattice3 (x0 + dx, y0 + dy, z0 + dz, seed);
    }
    return result;
}
