// LWO2 objects: what the reader keeps from written and real LightWave files, how it cuts polygons,
// how it rejects damaged files, and the mesh operations object preparation uses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "assets/lwo_object.h"
#include "assets/texture_projection.h"
#include "assets/mesh_ops.h"
#include "base/archive.h"
#include "base/report.h"
#include "base/status.h"
#include "tests/lightwave_fixtures.h"
#include "tools/writers/archive_writer.h"
#include "tools/writers/lwo_writer.h"

namespace {

constexpr const char* kObjectName = "Objects/test.lwo";

using ObjectPtr = std::unique_ptr<QuarnSimpleTriangleObject, decltype (&FreeObject)>;

void OpenBytes (const std::vector<uint8_t>& bytes)
{
    CloseArchive ("");
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE (BuildArchive ({{kObjectName, bytes}}, false, &image, &error)) << error;
    char message[256];
    ASSERT_TRUE (OpenArchiveFromMemory (image.data (), image.size (), "test.dat", message, sizeof message)) << message;
}

// The object of a file the reader must accept; a refusal fails the test with its message.
ObjectPtr Read (const std::vector<uint8_t>& bytes, int layer = 1)
{
    OpenBytes (bytes);
    QuarnSimpleTriangleObject* object = nullptr;
    QuarnError error {};
    EXPECT_TRUE (ReadObjectLayer (kObjectName, layer, &object, &error)) << error.message;
    return ObjectPtr (object, &FreeObject);
}

// The message of a file the reader must refuse (empty when it reads it); a refusal hands out no
// object.
std::string Refusal (const std::vector<uint8_t>& bytes, int layer = 1)
{
    OpenBytes (bytes);
    QuarnSimpleTriangleObject* object = reinterpret_cast<QuarnSimpleTriangleObject*> (1);
    QuarnError error {};
    if (ReadObjectLayer (kObjectName, layer, &object, &error)) {
        FreeObject (object);
        return "";
    }
    EXPECT_EQ (object, nullptr);
    EXPECT_STREQ (error.caption, "Error");
    EXPECT_EQ (error.exitCode, 1);
    return error.message;
}

// A pyramid on a square base in the layout LightWave saves: four sides of surface "Hull", one base
// triangle of "Glass", one tagged "Bone"; a surface "Unused" that no polygon names.
LwoObjectData Sample ()
{
    LwoObjectData o;
    o.tags = {"Hull", "Bone", "Glass"};
    o.points = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}, {0, 1, 0}};
    o.polygons = {{{0, 4, 1}, 0}, {{1, 4, 2}, 0}, {{2, 4, 3}, 0}, {{3, 4, 0}, 0}, {{0, 1, 2}, 2}, {{0, 2, 3}, 1}};
    o.uvMaps = {{"base", {{0, {0, 0}}, {1, {1, 0}}, {2, {1, 1}}, {3, {0, 1}}}},
                {"detail", {{0, {0.5f, 0.25f}}, {4, {2, 2}}}}};
    o.weightMaps = {{"spine", {{0, {0.75f}}, {1, {1}}, {4, {0.5f}}}}, {"arm", {{4, {0.25f}}}}};
    o.clips = {{"Images/hull.tga"}, {"Images/water", 3, ".jpg", 0, 20}};
    LwoSurface hull {.name = "Hull", .color = {1, 0.5f, 0.25f}, .diffuse = 0.8f, .specular = 0.5f};
    hull.glossiness = 0.4f;
    hull.layers = {{.uvMap = "base", .clip = 1},
                   {.channel = "BUMP", .opacityType = 7, .opacity = 0.5f, .pixelBlending = 0, .wrapWidth = 3,
                    .wrapHeight = 2, .uvMap = "detail", .clip = 2}};
    LwoSurface unused {.name = "Unused", .glossiness = 0};
    LwoSurface bone {.name = "Bone"};
    LwoSurface glass {.name = "Glass", .color = {0, 0, 1}, .glossiness = 0.7f, .glow = 0.125f, .transparency = 0.25f,
                      .smoothingAngle = 0.5f, .side = true};
    o.surfaces = {hull, unused, bone, glass};
    return o;
}

// Every field the reader fills, one per line, clips as their slot numbers.
std::string Describe (const QuarnSimpleTriangleObject& o)
{
    std::ostringstream s;
    s << "points " << o.pointCount << " triangles " << o.triangleCount << " surfaces " << o.surfaceCount << " clips "
      << o.clipCount << "\n";
    for (int i = 0; i < o.pointCount; ++i) {
        const QuarnSimplePoint& p = o.points[i];
        s << "p " << p.position[0] << " " << p.position[1] << " " << p.position[2] << " w";
        for (int k = 0; k < kMaxPointWeights; ++k)
            s << " " << p.weight[k] << "/" << p.weightMap[k];
        s << " n " << p.weightCount << " t";
        for (int k = 0; k < p.triangleCount; ++k)
            s << " " << p.triangles[k];
        for (const QuarnPointUV* uv = p.uvs; uv != nullptr; uv = uv->next)
            s << " uv " << uv->u << "," << uv->v << "@" << uv->map;
        s << "\n";
    }
    for (int i = 0; i < o.triangleCount; ++i) {
        const QuarnSimpleTriangle& t = o.triangles[i];
        s << "t " << t.vertex[0] << " " << t.vertex[1] << " " << t.vertex[2] << " n " << t.normal[0] << " "
          << t.normal[1] << " " << t.normal[2] << " s " << t.surface << "\n";
    }
    for (int i = 0; i < o.surfaceCount; ++i) {
        const QuarnSimpleSurface& f = o.surfaces[i];
        s << "s " << f.name << " " << f.diffuse << " " << f.specular << " " << f.glow << " " << f.glossiness << " "
          << f.smoothingAngle << " " << f.smoothingCos << " " << f.color[0] << " " << f.color[1] << " " << f.color[2]
          << " " << f.color[3] << " side " << int (f.hasSide) << "\n";
        for (int k = 0; k < f.layerCount; ++k) {
            const QuarnSurfaceLayer& l = f.layers[k];
            s << "  l " << l.opacity << " " << int (l.channel) << " " << int (l.opacityType) << " "
              << int (l.pixelBlending) << " " << int (l.wrapWidth) << " " << int (l.wrapHeight) << " "
              << int (l.uvMap) << " clip " << (l.clip - o.clips) << "\n";
        }
    }
    for (int i = 0; i < o.clipCount; ++i) {
        const QuarnSimpleImage& c = o.clips[i];
        s << "c " << c.name << " " << c.suffix << " " << c.digitCount << " " << c.firstFrame << " " << c.endFrame
          << "\n";
    }
    for (int i = 0; i < o.weightMapCount; ++i)
        s << "w " << o.weightMapNames[i] << "\n";
    for (int i = 0; i < o.uvMapCount; ++i)
        s << "u " << o.uvMapNames[i] << "\n";
    return s.str ();
}

// Raw chunk editing, for the layouts and damage the writer does not produce.
std::vector<uint8_t> Chunk (const char* id, std::vector<uint8_t> data)
{
    std::vector<uint8_t> out (id, id + 4);
    const uint32_t size = uint32_t (data.size ());
    for (int i = 3; i >= 0; --i)
        out.push_back (uint8_t (size >> (8 * i)));
    out.insert (out.end (), data.begin (), data.end ());
    if (size % 2 != 0)
        out.push_back (0);
    return out;
}

uint32_t U4At (const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t (b[at]) << 24 | uint32_t (b[at + 1]) << 16 | uint32_t (b[at + 2]) << 8 | b[at + 3];
}

void PutU4 (std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t (v >> (8 * (3 - i)));
}

void FixFormSize (std::vector<uint8_t>& b)
{
    PutU4 (b, 4, uint32_t (b.size () - 8));
}

// Offset of the n-th top-level chunk with that id (and, when given, that four-byte type).
size_t FindChunk (const std::vector<uint8_t>& b, const char* id, const char* type = nullptr, int n = 0)
{
    for (size_t at = 12; at + 8 <= b.size (); at += 8 + ((U4At (b, at + 4) + 1) & ~1u))
        if (std::memcmp (&b[at], id, 4) == 0 && (type == nullptr || std::memcmp (&b[at + 8], type, 4) == 0) && n-- == 0)
            return at;
    ADD_FAILURE () << "no chunk " << id;
    return 0;
}

void InsertBefore (std::vector<uint8_t>& b, size_t at, const std::vector<uint8_t>& chunk)
{
    b.insert (b.begin () + long (at), chunk.begin (), chunk.end ());
    FixFormSize (b);
}

std::string Numbered (const char* prefix, int number)
{
    char name[32];
    std::snprintf (name, sizeof name, "%s%d", prefix, number);
    return name;
}

float Dot (const float a[3], const float b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

class ObjectTest : public testing::Test {
protected:
    void TearDown () override { CloseArchive (""); }
};

TEST_F (ObjectTest, KeepsWhatASingleLayerTriangleObjectHolds)
{
    const ObjectPtr o = Read (WriteLwoObject (Sample ()));
    ASSERT_EQ (o->pointCount, 5);
    ASSERT_EQ (o->triangleCount, 6);
    // "Bone" is skipped whole and takes no number; "Unused" stays although no triangle names it.
    ASSERT_EQ (o->surfaceCount, 3);
    EXPECT_STREQ (o->surfaces[0].name, "Hull");
    EXPECT_STREQ (o->surfaces[1].name, "Unused");
    EXPECT_STREQ (o->surfaces[2].name, "Glass");
    const int16_t surfaces[] = {0, 0, 0, 0, 2, -1};  // the Bone-tagged triangle has no surface
    for (int t = 0; t < 6; ++t)
        EXPECT_EQ (o->triangles[t].surface, surfaces[t]) << t;

    EXPECT_EQ (o->triangles[1].vertex[0], 1);
    EXPECT_EQ (o->triangles[1].vertex[1], 4);
    EXPECT_EQ (o->triangles[1].vertex[2], 2);
    EXPECT_FLOAT_EQ (o->triangles[4].normal[1], -1);  // (P0 - P1) x (P0 - P2) of the base
    const QuarnSimplePoint& apex = o->points[4];
    ASSERT_EQ (apex.triangleCount, 4);
    EXPECT_EQ (apex.triangles[3], 3);

    // Two weight maps on one point, in file order; an unfilled slot holds weight 0, map 0.
    EXPECT_EQ (apex.weightCount, 2);
    EXPECT_FLOAT_EQ (apex.weight[0], 0.5f);
    EXPECT_EQ (apex.weightMap[0], 0);
    EXPECT_FLOAT_EQ (apex.weight[1], 0.25f);
    EXPECT_EQ (apex.weightMap[1], 1);
    EXPECT_EQ (o->points[0].weightCount, 1);
    EXPECT_EQ (o->points[0].weight[1], 0);
    EXPECT_EQ (o->points[2].weightCount, 0);
    ASSERT_EQ (o->weightMapCount, 2);
    EXPECT_STREQ (o->weightMapNames[1], "arm");

    // The second TXUV map has index 1, and the block naming it uses it.
    float u = -1, v = -1;
    EXPECT_TRUE (FindPointUV (&o->points[0], 1, &u, &v));
    EXPECT_FLOAT_EQ (u, 0.5f);
    EXPECT_FLOAT_EQ (v, 0.25f);
    EXPECT_FALSE (FindPointUV (&o->points[4], 0, &u, &v));
    EXPECT_FLOAT_EQ (u, 0.5f);

    const QuarnSimpleSurface& hull = o->surfaces[0];
    EXPECT_FLOAT_EQ (hull.color[3], 1);  // no TRAN
    EXPECT_FLOAT_EQ (hull.diffuse, 0.8f);
    EXPECT_FLOAT_EQ (hull.specular, 0.5f);
    EXPECT_EQ (hull.hasSide, 0);
    EXPECT_FLOAT_EQ (hull.smoothingCos, 1);
    ASSERT_EQ (hull.layerCount, 2);
    EXPECT_EQ (hull.layers[0].channel, kChannelColor);
    EXPECT_EQ (hull.layers[0].uvMap, 0);
    EXPECT_EQ (hull.layers[0].clip, &o->clips[0]);
    const QuarnSurfaceLayer& bump = hull.layers[1];
    EXPECT_EQ (bump.channel, kChannelBump);
    EXPECT_EQ (bump.opacityType, 7);
    EXPECT_FLOAT_EQ (bump.opacity, 0.5f);
    EXPECT_EQ (bump.pixelBlending, 0);
    EXPECT_EQ (bump.wrapWidth, 3);
    EXPECT_EQ (bump.wrapHeight, 2);
    EXPECT_EQ (bump.uvMap, 1);
    EXPECT_EQ (bump.clip, &o->clips[1]);

    const QuarnSimpleSurface& glass = o->surfaces[2];
    EXPECT_FLOAT_EQ (glass.color[2], 1);
    EXPECT_FLOAT_EQ (glass.color[3], 0.25f);  // TRAN after COLR
    EXPECT_FLOAT_EQ (glass.glow, 0.125f);
    EXPECT_EQ (glass.hasSide, 1);
    EXPECT_FLOAT_EQ (glass.smoothingAngle, 0.5f);
    EXPECT_FLOAT_EQ (glass.smoothingCos, std::cos (0.5f));
    EXPECT_EQ (glass.layerCount, 0);

    ASSERT_EQ (o->clipCount, 2);
    EXPECT_STREQ (o->clips[0].name, "Images/hull.tga");
    EXPECT_EQ (o->clips[0].digitCount, 0);
    EXPECT_EQ (o->clips[0].endFrame - o->clips[0].firstFrame, 1);
    // A sequence of 3 digits from 0 to 20 describes 20 frames.
    EXPECT_STREQ (o->clips[1].name, "Images/water");
    EXPECT_STREQ (o->clips[1].suffix, ".jpg");
    EXPECT_EQ (o->clips[1].digitCount, 3);
    EXPECT_EQ (o->clips[1].firstFrame, 0);
    EXPECT_EQ (o->clips[1].endFrame, 20);
}

TEST_F (ObjectTest, GlossinessBecomesAPowerOfTwoExponent)
{
    const struct {
        float glossiness;
        int exponent;
    } cases[] = {{0.4f, 64}, {0.0f, 4}, {0.7f, 256}, {0.15f, 8}, {1.0f, 4096}, {-0.1f, 2}, {50.0f, 1 << 30}};
    LwoObjectData data = Sample ();
    data.surfaces.clear ();
    for (const auto& c : cases)
        data.surfaces.push_back ({.name = Numbered ("s", int (data.surfaces.size ())), .glossiness = c.glossiness});
    const ObjectPtr o = Read (WriteLwoObject (data));
    for (size_t i = 0; i < std::size (cases); ++i)
        EXPECT_EQ (o->surfaces[i].glossiness, cases[i].exponent) << cases[i].glossiness;
}

// What later LightWave versions add around the same data changes nothing the reader keeps.
TEST_F (ObjectTest, ChunksOfLaterLightWaveVersionsAreSkipped)
{
    const std::vector<uint8_t> plain = WriteLwoObject (Sample ());
    std::vector<uint8_t> b = plain;
    const std::vector<uint8_t> vmpa = Chunk ("VMPA", {0, 0, 0, 0, 0, 0, 0, 0});
    InsertBefore (b, FindChunk (b, "VMAP", nullptr, 0), vmpa);
    InsertBefore (b, FindChunk (b, "VMAP", nullptr, 1), vmpa);
    // A colour map (three values a point) and a discontinuous UV map.
    InsertBefore (b, FindChunk (b, "POLS"),
                  Chunk ("VMAP", {'R', 'G', 'B', ' ', 0, 3, 'c', 0, 0, 0, 0x3f, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    InsertBefore (b, FindChunk (b, "PTAG", "SURF"), Chunk ("PTAG", {'C', 'O', 'L', 'R', 0, 0, 0, 0}));
    InsertBefore (b, FindChunk (b, "CLIP"),
                  Chunk ("VMAD", {'T', 'X', 'U', 'V', 0, 2, 'b', 'a', 's', 'e', 0, 0, 0, 1, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0}));
    InsertBefore (b, FindChunk (b, "CLIP"), Chunk ("ENVL", {0, 1, 'T', 'Y', 'P', 'E', 0, 2, 3, 0}));
    InsertBefore (b, FindChunk (b, "SURF"), Chunk ("DESC", {'a', 'b', 'c'}));  // odd size: padded
    EXPECT_EQ (Describe (*Read (b)), Describe (*Read (plain)));
}

TEST_F (ObjectTest, ReadsTheLayerAskedFor)
{
    const std::vector<uint8_t> plain = WriteLwoObject (Sample ());
    std::vector<uint8_t> b = plain;
    // A first layer with one triangle of surface "Glass" and a skeleton polygon list.
    std::vector<uint8_t> first = Chunk ("LAYR", std::vector<uint8_t> (18, 0));
    for (const std::vector<uint8_t>& chunk :
         {Chunk ("PNTS", std::vector<uint8_t> (36, 0)), Chunk ("POLS", {'F', 'A', 'C', 'E', 0, 3, 0, 0, 0, 1, 0, 2}),
          Chunk ("PTAG", {'S', 'U', 'R', 'F', 0, 0, 0, 2}), Chunk ("POLS", {'B', 'O', 'N', 'E', 0, 2, 0, 0, 0, 1}),
          Chunk ("PTAG", {'S', 'U', 'R', 'F', 0, 0, 0, 1})})
        first.insert (first.end (), chunk.begin (), chunk.end ());
    InsertBefore (b, FindChunk (b, "LAYR"), first);

    EXPECT_EQ (Describe (*Read (b, 2)), Describe (*Read (plain)));
    const ObjectPtr layer1 = Read (b, 1);
    EXPECT_EQ (layer1->pointCount, 3);
    ASSERT_EQ (layer1->triangleCount, 1);
    EXPECT_EQ (layer1->triangles[0].surface, 2);
    EXPECT_EQ (layer1->surfaceCount, 3);

    // A layer past the last is read as layer 1, with a warning that names both.
    const int warnings = WarningCount ();
    testing::internal::CaptureStderr ();
    const ObjectPtr past = Read (b, 3);
    const std::string told = testing::internal::GetCapturedStderr ();
    EXPECT_EQ (Describe (*past), Describe (*layer1));
    EXPECT_EQ (WarningCount (), warnings + 1);
    EXPECT_THAT (told, testing::HasSubstr ("Objects/test.lwo: layer 3 asked for, the file has 2; layer 1 is read instead"));
    EXPECT_EQ (Describe (*Read (plain, 2)), Describe (*Read (plain))) << "a file without LAYR has layer 1 only";
}

// A file whose chunks end before the surfaces still has a sound mesh: no triangle keeps a tag
// number in place of a surface number.
TEST_F (ObjectTest, FileEndingBeforeItsSurfacesLeavesTrianglesWithoutSurface)
{
    std::vector<uint8_t> b = WriteLwoObject (Sample ());
    b.resize (FindChunk (b, "CLIP"));
    FixFormSize (b);
    const ObjectPtr o = Read (b);
    ASSERT_EQ (o->triangleCount, 6);
    EXPECT_EQ (o->surfaceCount, 0);
    for (int t = 0; t < 6; ++t)
        EXPECT_EQ (o->triangles[t].surface, -1);
}

TEST_F (ObjectTest, BlocksWithoutAnImageAreNotLayers)
{
    LwoObjectData data = Sample ();
    data.surfaces[0].layers[0].clip = 0;  // LightWave's "(none)"
    const ObjectPtr o = Read (WriteLwoObject (data));
    ASSERT_EQ (o->surfaces[0].layerCount, 1);
    EXPECT_EQ (o->surfaces[0].layers[0].channel, kChannelBump);
}

// A UV map that names one point again and again keeps the point's first coordinates and one entry
// for the map (a list growing with every repeat made such a file cost its length squared).
TEST_F (ObjectTest, RepeatedUVEntriesKeepTheFirst)
{
    LwoObjectData data = Sample ();
    for (int i = 0; i < 1000; ++i)
        data.uvMaps[0].entries.push_back ({0, {float (i), 7}});
    const ObjectPtr o = Read (WriteLwoObject (data));
    const QuarnPointUV* uv = o->points[0].uvs;
    ASSERT_NE (uv, nullptr);
    EXPECT_EQ (uv->map, 0);
    EXPECT_EQ (uv->u, 0);
    EXPECT_EQ (uv->v, 0);
    ASSERT_NE (uv->next, nullptr);
    EXPECT_EQ (uv->next->map, 1);  // "detail"
    EXPECT_EQ (uv->next->next, nullptr);
}

// An image block's projection, axis, texture centre, size, rotation and wrap amounts reach its layer.
TEST_F (ObjectTest, ProjectionBlocksKeepTheirMapping)
{
    const struct {
        uint16_t projection, axis;
        std::array<float, 3> center, size, rotation;
        float wraps[2];
        uint8_t kept;                     // the layer's projection
    } cases[] = {
        {0, 2, {0, 0, 0}, {2, 2, 2}, {0, 0, 0}, {1, 1}, kProjectionPlanar},
        {1, 1, {0.5f, -1, 2}, {1, 3, 1}, {0.25f, 0, 0}, {2, 1}, kProjectionCylindrical},
        {2, 0, {0, 0, 0}, {1, 1, 1}, {0, 0.5f, -0.75f}, {3, 2}, kProjectionSpherical},
        {3, 0, {1, 1, 1}, {0.5f, 0.5f, 0.5f}, {0, 0, 0}, {1, 1}, kProjectionCubic},
        {4, 2, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}, {1, 1}, kProjectionFront},
        {5, 2, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}, {1, 1}, kProjectionUV},
        {9, 1, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}, {1, 1}, kProjectionUV},  // unknown: the UV map
    };
    for (const auto& c : cases) {
        LwoObjectData data = Sample ();
        LwoLayer& block = data.surfaces[0].layers[0];
        block.projection = c.projection;
        block.axis = c.axis;
        block.center = c.center;
        block.size = c.size;
        block.rotation = c.rotation;
        block.wrapWidthAmount = c.wraps[0];
        block.wrapHeightAmount = c.wraps[1];
        const ObjectPtr o = Read (WriteLwoObject (data));
        const QuarnSurfaceLayer& layer = o->surfaces[0].layers[0];
        EXPECT_EQ (layer.projection, c.kept) << "PROJ " << c.projection;
        EXPECT_EQ (layer.axis, c.axis) << "PROJ " << c.projection;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ (layer.center[i], c.center[i]) << "PROJ " << c.projection;
            EXPECT_EQ (layer.size[i], c.size[i]) << "PROJ " << c.projection;
            EXPECT_EQ (layer.rotation[i], c.rotation[i]) << "PROJ " << c.projection;
        }
        EXPECT_EQ (layer.wrapWidthAmount, c.wraps[0]) << "PROJ " << c.projection;
        EXPECT_EQ (layer.wrapHeightAmount, c.wraps[1]) << "PROJ " << c.projection;
        EXPECT_EQ (o->surfaces[0].layers[1].projection, kProjectionUV) << "the second block is left as it was";
    }

}

// A polygon's own UVs (VMAD) replace the point's at that polygon's corners only; a map named by
// a VMAD alone is a UV map too; entries that name no polygon or no corner of it are refused.
TEST_F (ObjectTest, PolygonUVsReplaceThePointsAtTheirCorners)
{
    LwoObjectData data = Sample ();
    // Polygon 0 is (0, 4, 1), polygon 4 (0, 1, 2).
    data.cornerUVMaps = {{"base", {{0, 0, 0.875f, 0.75f}, {1, 0, 0.5f, 0.25f}}}, {"seam", {{2, 4, 3, 4}}}};
    const ObjectPtr o = Read (WriteLwoObject (data));
    ASSERT_EQ (o->uvMapCount, 3);
    EXPECT_STREQ (o->uvMapNames[2], "seam");
    EXPECT_EQ (o->cornerUVCount, 3);
    const struct {
        int triangle, corner, map;
        bool found;
        float u, v;
    } cases[] = {
        {0, 0, 0, true, 0.875f, 0.75f},   // point 0 in polygon 0: its own
        {0, 2, 0, true, 0.5f, 0.25f},     // point 1 in polygon 0
        {0, 1, 0, false, -1, -1},         // point 4 has no "base" value at all
        {4, 0, 0, true, 0, 0},            // point 0 in polygon 4: the point's
        {4, 1, 0, true, 1, 0},
        {4, 2, 2, true, 3, 4},            // point 2 in polygon 4, "seam"
        {1, 2, 2, false, -1, -1},         // point 2 in polygon 1 has no "seam" value
    };
    for (const auto& c : cases) {
        float u = -1, v = -1;
        EXPECT_EQ (FindCornerUV (o.get (), c.triangle, c.corner, c.map, &u, &v), c.found)
            << "triangle " << c.triangle << " corner " << c.corner;
        EXPECT_EQ (u, c.u) << "triangle " << c.triangle << " corner " << c.corner;
        EXPECT_EQ (v, c.v) << "triangle " << c.triangle << " corner " << c.corner;
    }

    const struct {
        LwoCornerEntry entry;
        const char* message;
    } refused[] = {
        {{0, 6, 0, 0}, "VMAD at byte"},
        {{0, 6, 0, 0}, "polygon 6 beyond the 6 polygons of POLS"},
        {{9, 0, 0, 0}, "point 9 beyond the 5 points of the layer's PNTS"},
    };
    for (const auto& c : refused) {
        data.cornerUVMaps = {{"base", {c.entry}}};
        EXPECT_NE (Refusal (WriteLwoObject (data)).find (c.message), std::string::npos) << c.message;
    }
}

// Chunks with something odd that can be read past: the object is read, with one warning naming the
// file, the chunk, the byte and what was odd; the field keeps its value, or what cannot be used is
// left out.
TEST_F (ObjectTest, OddChunksReadOnWithAWarning)
{
    const auto edit = [] (std::function<void (LwoObjectData&)> change) {
        LwoObjectData data = Sample ();
        change (data);
        return WriteLwoObject (data);
    };
    // Two bytes past the last whole point of PNTS.
    std::vector<uint8_t> pointsLonger = WriteLwoObject (Sample ());
    const size_t points = FindChunk (pointsLonger, "PNTS");
    const uint32_t pointBytes = U4At (pointsLonger, points + 4);
    pointsLonger.insert (pointsLonger.begin () + long (points + 8 + pointBytes), {0, 0});
    PutU4 (pointsLonger, points + 4, pointBytes + 2);
    FixFormSize (pointsLonger);
    const int layers = int (Read (WriteLwoObject (Sample ()))->surfaces[0].layerCount);

    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* warning;              // after "warning: Object Objects/test.lwo: chunk "
        std::function<void (const QuarnSimpleTriangleObject&)> check;
    } cases[] = {
        {"points with bytes to spare", pointsLonger,
         "PNTS at byte [0-9]+: size 62 is not a whole number of points \\(12 bytes each\\): the last 2 bytes are not read",
         [] (const QuarnSimpleTriangleObject& o) { EXPECT_EQ (o.pointCount, 5); }},
        {"an axis past Z", edit ([] (auto& d) { d.surfaces[0].layers[0].axis = 3; }),
         "SURF/BLOK/AXIS at byte [0-9]+: axis 3 \\(0 X, 1 Y, 2 Z are known\\): the layer keeps axis 0",
         [] (const QuarnSimpleTriangleObject& o) { EXPECT_EQ (o.surfaces[0].layers[0].axis, 0); }},
        {"a wrap amount that is no number", edit ([] (auto& d) { d.surfaces[0].layers[0].wrapWidthAmount = NAN; }),
         "SURF/BLOK/WRPW at byte [0-9]+: wrap amount that is not a finite number: it stays 1",
         [] (const QuarnSimpleTriangleObject& o) { EXPECT_EQ (o.surfaces[0].layers[0].wrapWidthAmount, 1.0f); }},
        {"a texture centre that is no number", edit ([] (auto& d) { d.surfaces[0].layers[0].center = {0, INFINITY, 0}; }),
         "SURF/BLOK/TMAP/CNTR at byte [0-9]+: a value that is not a finite number: the three keep theirs",
         [] (const QuarnSimpleTriangleObject& o) { EXPECT_EQ (o.surfaces[0].layers[0].center[1], 0.0f); }},
        {"an image clip the file lacks", edit ([] (auto& d) { d.surfaces[0].layers[1].clip = 9; }),
         "SURF/BLOK at byte [0-9]+: IMAG names clip 9, which the file does not hold: the layer has no image",
         [layers] (const QuarnSimpleTriangleObject& o) { EXPECT_EQ (o.surfaces[0].layerCount, layers - 1); }},
        {"a polygon UV at no corner of its polygon",
         edit ([] (auto& d) { d.cornerUVMaps = {{"base", {{2, 0, 0, 0}, {0, 0, 0.875f, 0.75f}}}}; }),
         "VMAD at byte [0-9]+: point 2 is no corner of polygon 0: such values of the map are not used",
         [] (const QuarnSimpleTriangleObject& o) { EXPECT_EQ (o.cornerUVCount, 1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE (c.what);
        testing::internal::CaptureStderr ();
        const ObjectPtr o = Read (c.bytes);
        const std::string err = testing::internal::GetCapturedStderr ();
        EXPECT_THAT (err, testing::MatchesRegex (std::string ("warning: Object Objects/test.lwo: chunk ") + c.warning +
                                                 "\n"));
        ASSERT_NE (o, nullptr);
        c.check (*o);
    }
}

// Polygons of more than three corners are cut inside their outline: every triangle turns the
// polygon's way, their areas add up to the polygon's, and each centre lies inside it.
TEST_F (ObjectTest, PolygonsAreCutInsideTheirOutline)
{
    using Outline = std::vector<std::array<float, 2>>;
    std::vector<std::pair<const char*, Outline>> cases = {
        {"square", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}},
        {"dart", {{0, 0}, {2, 3}, {4, 0}, {2, 1}}},
        {"L", {{0, 0}, {0, 2}, {1, 2}, {1, 1}, {2, 1}, {2, 0}}},
        {"edge point", {{0, 0}, {0, 2}, {2, 2}, {2, 0}, {1, 0}}},
        {"U", {{0, 0}, {0, 3}, {1, 3}, {1, 1}, {2, 1}, {2, 3}, {3, 3}, {3, 0}}},
        {"comb", {{0, 0}, {0, 3}, {1, 1}, {2, 3}, {3, 1}, {4, 3}, {5, 1}, {6, 3}, {6, 0}}},
    };
    Outline star, circle;
    for (int i = 0; i < 10; ++i)
        star.push_back ({float ((i % 2 ? 1 : 2.5) * std::sin (-i * M_PI / 5)), float ((i % 2 ? 1 : 2.5) * std::cos (i * M_PI / 5))});
    for (int i = 0; i < 300; ++i)
        circle.push_back ({float (std::cos (-i * 2 * M_PI / 300)), float (std::sin (-i * 2 * M_PI / 300))});
    cases.push_back ({"star", star});
    cases.push_back ({"300 corners", circle});
    // Large outlines, where the ear tests look only at nearby reflex corners: a circle dented at
    // every other corner, and a comb whose long teeth stand beside each other.
    Outline dented, comb;
    for (int i = 0; i < 1000; ++i) {
        const double r = i % 2 ? 1 - 3 * 2 * M_PI / 1000 : 1;
        dented.push_back ({float (r * std::cos (-i * 2 * M_PI / 1000)), float (r * std::sin (-i * 2 * M_PI / 1000))});
    }
    comb.push_back ({0, 0});
    for (int tooth = 0; tooth < 30; ++tooth) {
        comb.push_back ({float (2 * tooth), 40});
        comb.push_back ({float (2 * tooth + 1), 40});
        comb.push_back ({float (2 * tooth + 1), 1});
        comb.push_back ({float (2 * tooth + 2), 1});
    }
    for (int x = 60; x > 0; x -= 2)
        comb.push_back ({float (x), 0});
    cases.push_back ({"1000 corners dented", dented});
    cases.push_back ({"comb of 30 teeth", comb});

    for (const auto& [name, outline] : cases) {
        SCOPED_TRACE (name);
        LwoObjectData data;
        data.tags = {"Default"};
        data.surfaces = {{.name = "Default"}};
        LwoPolygon polygon;
        for (const auto& corner : outline) {
            polygon.corners.push_back (uint32_t (data.points.size ()));
            data.points.push_back ({corner[0], 0.5f, corner[1]});  // in the x-z plane, seen from above
        }
        data.polygons = {polygon};
        const ObjectPtr o = Read (WriteLwoObject (data));
        ASSERT_EQ (o->triangleCount, int (outline.size ()) - 2);

        const int n = int (outline.size ());
        double area = 0;  // in the x-z plane: positive for the corners' clockwise turn seen from above
        for (int i = 0; i < n; ++i)
            area += outline[i][1] * outline[(i + 1) % n][0] - outline[i][0] * outline[(i + 1) % n][1];
        area /= 2;
        double sum = 0;
        for (int t = 0; t < o->triangleCount; ++t) {
            const QuarnSimpleTriangle& tri = o->triangles[t];
            EXPECT_EQ (tri.surface, 0);
            EXPECT_NEAR (tri.normal[1], area > 0 ? 1 : -1, 1e-5) << "triangle " << t << " turns the wrong way";
            const float* p[3] = {o->points[tri.vertex[0]].position, o->points[tri.vertex[1]].position,
                                 o->points[tri.vertex[2]].position};
            const double a = ((p[1][2] - p[0][2]) * (p[2][0] - p[0][0]) - (p[1][0] - p[0][0]) * (p[2][2] - p[0][2])) / 2;
            sum += a;
            // The centre must be inside the outline (even-odd rule).
            const double cx = (p[0][0] + p[1][0] + p[2][0]) / 3, cz = (p[0][2] + p[1][2] + p[2][2]) / 3;
            bool inside = false;
            for (int i = 0, j = n - 1; i < n; j = i++)
                if ((outline[i][1] > cz) != (outline[j][1] > cz) &&
                    cx < (outline[j][0] - outline[i][0]) * (cz - outline[i][1]) / (outline[j][1] - outline[i][1]) + outline[i][0])
                    inside = !inside;
            EXPECT_TRUE (inside) << "triangle " << t << " lies outside";
        }
        EXPECT_NEAR (sum, area, 1e-4 * std::fabs (area));
    }
}

// The triangulation itself is not held to an object's 1023 corners: 10,000 corners of a dented
// circle give 9,998 triangles, each turning the outline's way, whose areas add up to its area.
TEST (TriangulationTest, OutlinesLargerThanAnObjectsPolygonsAreCut)
{
    const int n = 10000;
    std::vector<QuarnSimplePoint> points (n);
    std::vector<int32_t> corners (n);
    double area = 0;
    for (int i = 0; i < n; ++i) {
        const double r = i % 2 ? 1 - 3 * 2 * M_PI / n : 1;
        points[i].position[0] = float (r * std::cos (i * 2 * M_PI / n));
        points[i].position[1] = float (r * std::sin (i * 2 * M_PI / n));
        corners[i] = i;
    }
    for (int i = 0; i < n; ++i) {
        const float* a = points[i].position;
        const float* b = points[(i + 1) % n].position;
        area += (double (a[0]) * b[1] - double (b[0]) * a[1]) / 2;
    }
    std::vector<int32_t> triangles (3 * size_t (n));
    ASSERT_EQ (TriangulatePolygon (points.data (), corners.data (), n, reinterpret_cast<int32_t (*)[3]> (triangles.data ())),
               n - 2);
    double sum = 0;
    int wrongWay = 0;
    for (int t = 0; t < n - 2; ++t) {
        const float* p0 = points[triangles[3 * t]].position;
        const float* p1 = points[triangles[3 * t + 1]].position;
        const float* p2 = points[triangles[3 * t + 2]].position;
        const double a = ((double (p1[0]) - p0[0]) * (double (p2[1]) - p0[1]) -
                          (double (p1[1]) - p0[1]) * (double (p2[0]) - p0[0])) / 2;
        wrongWay += a < 0 ? 1 : 0;
        sum += a;
    }
    EXPECT_EQ (wrongWay, 0);
    EXPECT_NEAR (sum, area, 1e-6 * area);
}

// A corner at infinity puts an ear's box 2^40 cells wide; with a height of some ten million cells
// the count of cells once overflowed, and the ear test then walked the cells without end. (The
// reader refuses such points; the triangulation takes any.)
TEST (TriangulationTest, AnOutlineWithACornerAtInfinityIsCut)
{
    const float xy[5][2] = {{0, 0}, {1, 0}, {1, 1}, {INFINITY, 1.2e7f}, {0, 1}};
    QuarnSimplePoint points[5] {};
    int32_t corners[5];
    for (int i = 0; i < 5; ++i) {
        points[i].position[0] = xy[i][0];
        points[i].position[1] = xy[i][1];
        corners[i] = i;
    }
    const float normal[3] = {0, 0, 1};
    int32_t triangles[3][3];
    ASSERT_EQ (TriangulatePolygon (points, corners, 5, normal, triangles), 3);
    int used[5] = {};
    for (const auto& triangle : triangles)
        for (int32_t corner : triangle)
            ++used[corner];
    for (int i = 0; i < 5; ++i)
        EXPECT_GT (used[i], 0) << "corner " << i;
}

const std::string kFixtures = kLightWaveFixtures;

bool HaveFixtures ()
{
    return std::ifstream (kFixtures + "README.md").good ();
}

std::vector<uint8_t> FixtureBytes (const std::string& relative)
{
    std::ifstream in (kFixtures + relative, std::ios::binary);
    EXPECT_TRUE (in.good ()) << kFixtures + relative;
    return std::vector<uint8_t> (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char> ());
}

// Points and triangles counted independently (the fixtures' README), per file and layer.
TEST_F (ObjectTest, ReadsRealLightWaveFiles)
{
    ASSERT_TRUE (HaveFixtures ()) << "no LightWave fixtures in " << kFixtures;
    const struct {
        const char* file;
        int layer, points, triangles;
    } cases[] = {
        {"assimp/LWO2/MappingModes/earth_cylindrical_x.lwo", 1, 266, 528},
        {"assimp/LWO2/MappingModes/earth_cylindrical_x_scale_222_wrap_21.lwo", 1, 266, 528},
        {"assimp/LWO2/MappingModes/earth_cylindrical_y.lwo", 1, 266, 528},
        {"assimp/LWO2/MappingModes/earth_cylindrical_y_scale_111.lwo", 1, 266, 528},
        {"assimp/LWO2/MappingModes/earth_cylindrical_y_scale_111_wrap_21.lwo", 1, 266, 528},
        {"assimp/LWO2/MappingModes/earth_cylindrical_z.lwo", 1, 266, 528},
        {"assimp/LWO2/MappingModes/earth_planar_x.lwo", 1, 266, 528},
        {"assimp/LWO2/MappingModes/earth_planar_y.lwo", 1, 266, 528},
        {"assimp/LWO2/MappingModes/earth_planar_z.lwo", 1, 266, 528},
        {"assimp/LWO2/MappingModes/earth_planar_z_scale_111.lwo", 1, 266, 528},
        {"assimp/LWO2/MappingModes/earth_spherical_x.lwo", 1, 266, 528},
        {"assimp/LWO2/MappingModes/earth_spherical_x_scale_222_wrap_22.lwo", 1, 266, 528},
        {"assimp/LWO2/MappingModes/earth_spherical_y.lwo", 1, 266, 528},
        {"assimp/LWO2/MappingModes/earth_spherical_z.lwo", 1, 266, 528},
        {"assimp/LWO2/MappingModes/earth_spherical_z_wrap_22.lwo", 1, 266, 528},
        {"assimp/LWO2/MappingModes/earth_uv_cylindrical_y.lwo", 1, 266, 528},
        {"assimp/LWO2/ModoExport_vertNormals.lwo", 1, 266, 528},
        {"assimp/LWO2/Subdivision.lwo", 1, 26 + 386, 768},  // 24 patches, 16 quads each after two levels
        {"assimp/LWO2/UglyVertexColors.lwo", 1, 1628, 3202},
        {"assimp/LWO2/box_2uv_1unused.lwo", 1, 8, 12},
        {"assimp/LWO2/box_2vc_1unused.lwo", 1, 218, 432},
        {"assimp/LWO2/boxuv.lwo", 1, 24, 12},
        {"assimp/LWO2/concave_polygon.lwo", 1, 64, 64},
        {"assimp/LWO2/concave_self_intersecting.lwo", 1, 14, 12},
        {"assimp/LWO2/formatDetection", 1, 24, 22},  // not in the README's table: one 24-corner polygon
        {"assimp/LWO2/hierarchy.lwo", 1, 8, 12},
        {"assimp/LWO2/hierarchy.lwo", 2, 266, 528},
        {"assimp/LWO2/hierarchy.lwo", 3, 8, 12},
        {"assimp/LWO2/hierarchy.lwo", 4, 8, 12},
        {"assimp/LWO2/hierarchy_smoothed.lwo", 1, 8, 12},
        {"assimp/LWO2/hierarchy_smoothed.lwo", 2, 266, 528},
        {"assimp/LWO2/hierarchy_smoothed.lwo", 3, 8, 12},
        {"assimp/LWO2/hierarchy_smoothed.lwo", 4, 8, 12},
        {"assimp/LWO2/nonplanar_polygon.lwo", 1, 18, 16},
        {"assimp/LWO2/shader_test/CellShader.lwo", 1, 16, 24},
        {"assimp/LWO2/shader_test/SuperCellShader.lwo", 1, 16, 24},
        {"assimp/LWO2/shader_test/fastFresnel.lwo", 1, 16, 24},
        {"assimp/LWO2/shader_test/realFresnel.lwo", 1, 16, 24},
        {"assimp/LWO2/sphere_with_gradient.lwo", 1, 266, 528},
        {"assimp/LWO2/sphere_with_mat_gloss_10pc.lwo", 1, 266, 528},
        {"assimp/LWO2/transparency.lwo", 1, 274, 540},
        {"assimp/LWO2/uvtest.lwo", 1, 64, 32},
        {"assimp/LWS/simple_cube.lwo", 1, 8, 12},
        {"blender-import-lwo/box/box0.lwo", 1, 8, 12},
        {"blender-import-lwo/box/box1-uv.lwo", 1, 8, 12},
        {"blender-import-lwo/box/box1.lwo", 1, 8, 12},
        {"blender-import-lwo/box/box2-uv.lwo", 1, 798, 1584},
        {"blender-import-lwo/box/box2-uv.lwo", 2, 8, 12},
        {"blender-import-lwo/box/box3-uv-layers.lwo", 1, 798, 1584},
        {"blender-import-lwo/box/box3-uv-layers.lwo", 2, 8, 12},
        {"blender-import-lwo/box/box3-uv-layers.lwo", 3, 554, 1104},
        {"blender-import-lwo/box/box4-uv-layers.lwo", 1, 798, 1584},
        {"blender-import-lwo/box/box4-uv-layers.lwo", 2, 8, 12},
        {"blender-import-lwo/box/box4-uv-layers.lwo", 3, 554, 1104},
        {"blender-import-lwo/box/box4-uv-layers.lwo", 4, 175, 348},
        {"blender-import-lwo/box/box5-ngon.lwo", 1, 10, 16},
        {"blender-import-lwo/naming/box0.lwo", 1, 8, 12},
        {"blender-import-lwo/naming/box1.lwo", 1, 8, 12},
        {"blender-import-lwo/LWO3/box/box0.lwo", 1, 8, 12},
        {"blender-import-lwo/LWO3/box/box1.lwo", 1, 8, 12},
        {"blender-import-lwo/LWO3/box/box1-uv.lwo", 1, 8, 12},
        {"blender-import-lwo/LWO3/box/box2-uv.lwo", 1, 8, 12},
        {"blender-import-lwo/LWO3/box/box2-uv.lwo", 2, 798, 1584},
        {"blender-import-lwo/LWO3/box/box3-uv-layers.lwo", 1, 8, 12},
        {"blender-import-lwo/LWO3/box/box3-uv-layers.lwo", 2, 798, 1584},
        {"blender-import-lwo/LWO3/box/box3-uv-layers.lwo", 3, 554, 1104},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE (std::string (c.file) + " layer " + std::to_string (c.layer));
        const ObjectPtr o = Read (FixtureBytes (c.file), c.layer);
        EXPECT_EQ (o->pointCount, c.points);
        EXPECT_EQ (o->triangleCount, c.triangles);
        for (int t = 0; t < o->triangleCount; ++t) {
            ASSERT_LT (o->triangles[t].surface, o->surfaceCount);
            ASSERT_NEAR (Dot (o->triangles[t].normal, o->triangles[t].normal), 1, 1e-4);
        }
        for (int s = 0; s < o->surfaceCount; ++s)
            for (int k = 0; k < o->surfaces[s].layerCount; ++k)
                ASSERT_NE (o->surfaces[s].layers[k].clip, nullptr);
    }
}

// FNV-1a over the bits of everything the reader builds from a layer's geometry: points (position,
// triangle list, UV entries, weights), triangles (corners, normal, surface, polygon UVs).
uint64_t GeometryDigest (const QuarnSimpleTriangleObject& o)
{
    uint64_t h = 14695981039346656037ull;
    const auto add = [&h] (const void* bytes, size_t count) {
        for (size_t i = 0; i < count; ++i)
            h = (h ^ static_cast<const uint8_t*> (bytes)[i]) * 1099511628211ull;
    };
    const auto value = [&add] (const auto& v) { add (&v, sizeof v); };
    value (o.pointCount);
    value (o.triangleCount);
    value (o.cornerUVCount);
    for (int i = 0; i < o.pointCount; ++i) {
        const QuarnSimplePoint& p = o.points[i];
        value (p.position);
        value (p.triangleCount);
        add (p.triangles, sizeof (int32_t) * size_t (p.triangleCount));
        for (const QuarnPointUV* uv = p.uvs; uv != nullptr; uv = uv->next) {
            value (uv->u);
            value (uv->v);
            value (uv->map);
        }
        value (p.weightCount);
        value (p.weight);
        value (p.weightMap);
    }
    for (int i = 0; i < o.triangleCount; ++i) {
        const QuarnSimpleTriangle& t = o.triangles[i];
        value (t.vertex);
        value (t.normal);
        value (t.surface);
        value (t.cornerUVCount);
    }
    for (int i = 0; i < o.cornerUVCount; ++i) {
        const QuarnCornerUV& c = o.cornerUVs[i];
        value (c.triangle);
        value (c.corner);
        value (c.map);
        value (c.u);
        value (c.v);
    }
    return h;
}

// The geometry of every fixture layer, bit for bit as the reader gave it before quads were cut by a
// shortcut and normals worked out from one read of the corners: one bit of a normal, a triangle's
// corner order or a point's triangle list that changes shows here. (The digests are of the values'
// bytes on a little-endian machine.)
TEST_F (ObjectTest, RealFilesKeepTheirGeometryBitForBit)
{
    ASSERT_TRUE (HaveFixtures ()) << "no LightWave fixtures in " << kFixtures;
    const struct {
        const char* file;
        int layer;
        uint64_t digest;
    } cases[] = {
        {"assimp/LWO2/MappingModes/earth_cylindrical_x.lwo", 1, 0x8aa4841817098034ull},
        {"assimp/LWO2/MappingModes/earth_cylindrical_x_scale_222_wrap_21.lwo", 1, 0x8aa4841817098034ull},
        {"assimp/LWO2/MappingModes/earth_cylindrical_y.lwo", 1, 0x8aa4841817098034ull},
        {"assimp/LWO2/MappingModes/earth_cylindrical_y_scale_111.lwo", 1, 0x8aa4841817098034ull},
        {"assimp/LWO2/MappingModes/earth_cylindrical_y_scale_111_wrap_21.lwo", 1, 0x8aa4841817098034ull},
        {"assimp/LWO2/MappingModes/earth_cylindrical_z.lwo", 1, 0x8aa4841817098034ull},
        {"assimp/LWO2/MappingModes/earth_planar_x.lwo", 1, 0x8aa4841817098034ull},
        {"assimp/LWO2/MappingModes/earth_planar_y.lwo", 1, 0x8aa4841817098034ull},
        {"assimp/LWO2/MappingModes/earth_planar_z.lwo", 1, 0x8aa4841817098034ull},
        {"assimp/LWO2/MappingModes/earth_planar_z_scale_111.lwo", 1, 0x8aa4841817098034ull},
        {"assimp/LWO2/MappingModes/earth_spherical_x.lwo", 1, 0x8aa4841817098034ull},
        {"assimp/LWO2/MappingModes/earth_spherical_x_scale_222_wrap_22.lwo", 1, 0x8aa4841817098034ull},
        {"assimp/LWO2/MappingModes/earth_spherical_y.lwo", 1, 0x8aa4841817098034ull},
        {"assimp/LWO2/MappingModes/earth_spherical_z.lwo", 1, 0x8aa4841817098034ull},
        {"assimp/LWO2/MappingModes/earth_spherical_z_wrap_22.lwo", 1, 0x8aa4841817098034ull},
        {"assimp/LWO2/MappingModes/earth_uv_cylindrical_y.lwo", 1, 0xca60c3ed8dfc7be9ull},
        {"assimp/LWO2/ModoExport_vertNormals.lwo", 1, 0x8569885eb1fc925aull},
        {"assimp/LWO2/Subdivision.lwo", 1, 0xdf4cf8a604d7b78dull},
        {"assimp/LWO2/UglyVertexColors.lwo", 1, 0x319af87b32d56445ull},
        {"assimp/LWO2/box_2uv_1unused.lwo", 1, 0x27ba5b665270aa87ull},
        {"assimp/LWO2/box_2vc_1unused.lwo", 1, 0x400387c2f1a226beull},
        {"assimp/LWO2/boxuv.lwo", 1, 0xda49d93152cb6491ull},
        {"assimp/LWO2/concave_polygon.lwo", 1, 0x7ed9b3f89101c722ull},
        {"assimp/LWO2/concave_self_intersecting.lwo", 1, 0x5459d993a6b4485full},
        {"assimp/LWO2/formatDetection", 1, 0x89a2a6dae3912b7aull},
        {"assimp/LWO2/hierarchy.lwo", 1, 0xed6ee602a7ee1b5dull},
        {"assimp/LWO2/hierarchy.lwo", 2, 0xe340b63a562cac2dull},
        {"assimp/LWO2/hierarchy.lwo", 3, 0xe1bd4afca4f5a425ull},
        {"assimp/LWO2/hierarchy.lwo", 4, 0x860993767102e28dull},
        {"assimp/LWO2/hierarchy_smoothed.lwo", 1, 0xed6ee602a7ee1b5dull},
        {"assimp/LWO2/hierarchy_smoothed.lwo", 2, 0xe340b63a562cac2dull},
        {"assimp/LWO2/hierarchy_smoothed.lwo", 3, 0xe1bd4afca4f5a425ull},
        {"assimp/LWO2/hierarchy_smoothed.lwo", 4, 0x860993767102e28dull},
        {"assimp/LWO2/nonplanar_polygon.lwo", 1, 0xc6a5551d9cc83c11ull},
        {"assimp/LWO2/shader_test/CellShader.lwo", 1, 0x6d369840e3e64625ull},
        {"assimp/LWO2/shader_test/SuperCellShader.lwo", 1, 0x6d369840e3e64625ull},
        {"assimp/LWO2/shader_test/fastFresnel.lwo", 1, 0x6d369840e3e64625ull},
        {"assimp/LWO2/shader_test/realFresnel.lwo", 1, 0x6d369840e3e64625ull},
        {"assimp/LWO2/sphere_with_gradient.lwo", 1, 0x8569885eb1fc925aull},
        {"assimp/LWO2/sphere_with_mat_gloss_10pc.lwo", 1, 0x8569885eb1fc925aull},
        {"assimp/LWO2/transparency.lwo", 1, 0xa8ceb99c1d80bbcbull},
        {"assimp/LWO2/uvtest.lwo", 1, 0xb8830ca05046f1edull},
        {"assimp/LWS/simple_cube.lwo", 1, 0x16be501ab44184f9ull},
        {"blender-import-lwo/box/box0.lwo", 1, 0xa68c85865183e785ull},
        {"blender-import-lwo/box/box1-uv.lwo", 1, 0x13c7c836631ea8b5ull},
        {"blender-import-lwo/box/box1.lwo", 1, 0xf6410178ff4e140dull},
        {"blender-import-lwo/box/box2-uv.lwo", 1, 0xef9ab1af5d15dc11ull},
        {"blender-import-lwo/box/box2-uv.lwo", 2, 0xf33a6115609d846dull},
        {"blender-import-lwo/box/box3-uv-layers.lwo", 1, 0x1c33ed7f1d409610ull},
        {"blender-import-lwo/box/box3-uv-layers.lwo", 2, 0xf33a6115609d846dull},
        {"blender-import-lwo/box/box3-uv-layers.lwo", 3, 0xe865d969c93db6fcull},
        {"blender-import-lwo/box/box4-uv-layers.lwo", 1, 0x1c33ed7f1d409610ull},
        {"blender-import-lwo/box/box4-uv-layers.lwo", 2, 0xf33a6115609d846dull},
        {"blender-import-lwo/box/box4-uv-layers.lwo", 3, 0xe865d969c93db6fcull},
        {"blender-import-lwo/box/box4-uv-layers.lwo", 4, 0xe248abfd7269c7d8ull},
        {"blender-import-lwo/box/box5-ngon.lwo", 1, 0x94f5fd63bf5f169full},
        {"blender-import-lwo/naming/box0.lwo", 1, 0x662f36f78dc9fbddull},
        {"blender-import-lwo/naming/box1.lwo", 1, 0x662f36f78dc9fbddull},
        {"blender-import-lwo/LWO3/box/box0.lwo", 1, 0xa68c85865183e785ull},
        {"blender-import-lwo/LWO3/box/box1.lwo", 1, 0xf6410178ff4e140dull},
        {"blender-import-lwo/LWO3/box/box1-uv.lwo", 1, 0x13c7c836631ea8b5ull},
        {"blender-import-lwo/LWO3/box/box2-uv.lwo", 1, 0xf33a6115609d846dull},
        {"blender-import-lwo/LWO3/box/box2-uv.lwo", 2, 0xef9ab1af5d15dc11ull},
        {"blender-import-lwo/LWO3/box/box3-uv-layers.lwo", 1, 0xf33a6115609d846dull},
        {"blender-import-lwo/LWO3/box/box3-uv-layers.lwo", 2, 0x1c33ed7f1d409610ull},
        {"blender-import-lwo/LWO3/box/box3-uv-layers.lwo", 3, 0xe865d969c93db6fcull},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE (std::string (c.file) + " layer " + std::to_string (c.layer));
        const ObjectPtr o = Read (FixtureBytes (c.file), c.layer);
        EXPECT_EQ (GeometryDigest (*o), c.digest);
    }
}

// The quads of every FACE list of every fixture object, read straight from the files' PNTS and
// POLS chunks: positions and each quad's four point numbers into them.
struct QuadSet {
    std::vector<QuarnSimplePoint> points;
    std::vector<std::array<int32_t, 4>> quads;
};

QuadSet FixtureQuads ()
{
    QuadSet set;
    std::error_code failed;
    for (const auto& item : std::filesystem::recursive_directory_iterator (kFixtures, failed)) {
        if (!item.is_regular_file () || item.path ().extension () != ".lwo")
            continue;
        const std::vector<uint8_t> b = FixtureBytes (std::filesystem::relative (item.path (), kFixtures).string ());
        const auto u2 = [&b] (size_t at) { return uint32_t (b[at] << 8 | b[at + 1]); };
        int32_t base = 0;
        for (size_t at = 12; at + 8 <= b.size (); at += 8 + ((U4At (b, at + 4) + 1) & ~1u)) {
            const size_t end = std::min (b.size (), at + 8 + U4At (b, at + 4));
            if (std::memcmp (&b[at], "PNTS", 4) == 0) {
                base = int32_t (set.points.size ());
                for (size_t p = at + 8; p + 12 <= end; p += 12) {
                    QuarnSimplePoint point {};
                    for (int k = 0; k < 3; ++k) {
                        const uint32_t bits = U4At (b, p + 4 * size_t (k));
                        std::memcpy (&point.position[k], &bits, 4);
                    }
                    set.points.push_back (point);
                }
            } else if (std::memcmp (&b[at], "POLS", 4) == 0 && std::memcmp (&b[at + 8], "FACE", 4) == 0) {
                for (size_t p = at + 12; p + 2 <= end;) {
                    const int count = int (u2 (p) & 0x03FF);
                    p += 2;
                    std::array<int32_t, 4> quad {};
                    for (int i = 0; i < count; ++i) {
                        uint32_t index = u2 (p);
                        p += 2;
                        if ((index >> 8) == 0xFF) {
                            index = (index & 0xFF) << 16 | u2 (p);
                            p += 2;
                        }
                        if (i < 4)
                            quad[size_t (i)] = base + int32_t (index);
                    }
                    if (count == 4)
                        set.quads.push_back (quad);
                }
            }
        }
    }
    return set;
}

// The cut of a quad as TriangulatePolygon gives it (its shortcut) beside the ear clipper's, for the
// corners in each of their four starting places and in both windings.
void ExpectQuadCutAsByEars (const QuarnSimplePoint* points, const std::array<int32_t, 4>& quad, int* cutAt)
{
    for (int reversed = 0; reversed < 2; ++reversed)
        for (int start = 0; start < 4; ++start) {
            int32_t corners[4];
            for (int i = 0; i < 4; ++i)
                corners[i] = quad[size_t (reversed ? (start + 4 - i) % 4 : (start + i) % 4)];
            float normal[3];
            PolygonNormal (points, corners, 4, normal);
            int32_t shortcut[2][3], ears[2][3];
            ASSERT_EQ (TriangulatePolygon (points, corners, 4, normal, shortcut), 2);
            ASSERT_EQ (CutPolygonByEars (points, corners, 4, normal, ears), 2);
            for (int t = 0; t < 2; ++t)
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ (shortcut[t][k], ears[t][k])
                        << "corners " << corners[0] << " " << corners[1] << " " << corners[2] << " " << corners[3]
                        << ", triangle " << t << " corner " << k;
            // Which corner was cut off first: the ear clipper's second triangle starts after it.
            for (int i = 0; i < 4; ++i)
                cutAt[i] += ears[0][1] == corners[i] ? 1 : 0;
        }
}

// A quad is cut by a shortcut, held to exactly the ear clipper's triangles: every quad of every
// fixture, and quads made to be hard (concave, bow-ties, corners on each other's edges or places,
// lines, points, coordinates far apart, at infinity or not numbers).
TEST (TriangulationTest, QuadsAreCutExactlyAsTheEarClipperCutsThem)
{
    // Made quads: corners on a small grid (so that they fall on each other's edges and places), in a
    // plane or bent out of it, then at random places far apart, then with special values mixed in.
    uint32_t seed = 20240601;
    const auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    const float special[] = {0.0f, -0.0f, 1e-30f, -1e-30f, 1e30f, -1e30f, 3.4e38f, -3.4e38f, INFINITY, -INFINITY, NAN};
    std::vector<QuarnSimplePoint> points (4);
    const std::array<int32_t, 4> quad {0, 1, 2, 3};
    int cutAt[4] = {};
    for (int round = 0; round < 60000; ++round) {
        for (QuarnSimplePoint& point : points)
            for (int k = 0; k < 3; ++k) {
                float& v = point.position[k];
                if (round < 20000)
                    v = k == 1 && round % 2 == 0 ? 0.0f : float (int (next () % 5) - 2);
                else if (round < 40000)
                    v = (float (next ()) / float (1 << 24) - 0.5f) * (round % 3 == 0 ? 1e6f : 2.0f);
                else
                    v = next () % 3 == 0 ? special[next () % std::size (special)] : float (int (next () % 5) - 2);
            }
        ExpectQuadCutAsByEars (points.data (), quad, cutAt);
        if (testing::Test::HasFatalFailure ())
            return;
    }
    // The made cases reach every corner as the first cut.
    for (int i = 0; i < 4; ++i)
        EXPECT_GT (cutAt[i], 1000) << "corner " << i;

    ASSERT_TRUE (HaveFixtures ()) << "no LightWave fixtures in " << kFixtures;
    const QuadSet fixtures = FixtureQuads ();
    ASSERT_GT (fixtures.quads.size (), 10000u);
    for (const auto& quad : fixtures.quads)
        ExpectQuadCutAsByEars (fixtures.points.data (), quad, cutAt);
}

TEST_F (ObjectTest, RealFilesKeepTheirMaterialsAndMaps)
{
    ASSERT_TRUE (HaveFixtures ()) << "no LightWave fixtures in " << kFixtures;
    const ObjectPtr uv = Read (FixtureBytes ("assimp/LWO2/uvtest.lwo"));
    ASSERT_GT (uv->surfaceCount, 0);
    ASSERT_EQ (uv->surfaces[0].layerCount, 1);
    EXPECT_STREQ (uv->surfaces[0].layers[0].clip->name, "uvtest.png");
    EXPECT_EQ (uv->surfaces[0].layers[0].wrapWidth, 1);
    ASSERT_EQ (uv->uvMapCount, 1);
    EXPECT_STREQ (uv->uvMapNames[0], "uvtest");
    float u, v;
    EXPECT_TRUE (FindPointUV (&uv->points[0], 0, &u, &v));

    const ObjectPtr clear = Read (FixtureBytes ("assimp/LWO2/transparency.lwo"));
    ASSERT_EQ (clear->surfaceCount, 1);
    EXPECT_FLOAT_EQ (clear->surfaces[0].color[3], 0.5f);
    EXPECT_EQ (clear->surfaces[0].glossiness, 256);  // GLOS 0.6
    EXPECT_EQ (clear->surfaces[0].hasSide, 1);
    EXPECT_FLOAT_EQ (clear->surfaces[0].smoothingAngle, 1.5625f);

    // A planar polygon with a hole (joined to the outline by a bridge): no triangle turns over.
    const ObjectPtr ring = Read (FixtureBytes ("assimp/LWO2/concave_polygon.lwo"));
    for (int t = 1; t < ring->triangleCount; ++t)
        EXPECT_GT (Dot (ring->triangles[t].normal, ring->triangles[0].normal), 0.999f) << t;
}

// IMAG names a clip by the index its CLIP chunk gives itself, whether the file counts clips from 0
// or from 1; only an index that no clip has means "no image".
TEST_F (ObjectTest, BlocksMatchTheClipWithTheirIndex)
{
    const struct {
        uint32_t firstClip;
        uint32_t imag[2];
        int layers;
        int slots[2];
    } cases[] = {
        {0, {0, 1}, 2, {0, 1}},  // clips 0 and 1: IMAG 0 is the first clip
        {0, {1, 0}, 2, {1, 0}},
        {1, {1, 2}, 2, {0, 1}},
        {1, {0, 2}, 1, {1}},     // clips 1 and 2: IMAG 0 is no image
        {7, {8, 7}, 2, {1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE ("first clip " + std::to_string (c.firstClip) + ", IMAG " + std::to_string (c.imag[0]) + " " +
                      std::to_string (c.imag[1]));
        LwoObjectData data = Sample ();
        data.firstClipIndex = c.firstClip;
        data.surfaces[0].layers[0].clip = c.imag[0];
        data.surfaces[0].layers[1].clip = c.imag[1];
        const ObjectPtr o = Read (WriteLwoObject (data));
        ASSERT_EQ (o->clipCount, 2);
        EXPECT_EQ (o->clipIndices[0], c.firstClip);
        EXPECT_EQ (o->clipIndices[1], c.firstClip + 1);
        ASSERT_EQ (o->surfaces[0].layerCount, c.layers);
        for (int k = 0; k < c.layers; ++k)
            EXPECT_EQ (o->surfaces[0].layers[k].clip - o->clips, c.slots[k]) << "layer " << k;
    }
}

// The same object written as LWO3 (4-byte sub-chunk sizes, groups as nested FORMs) reads to the
// same record as its LWO2 form, patches and clips counted from 0 included.
TEST_F (ObjectTest, Lwo3ObjectsReadAsTheirLwo2Form)
{
    LwoObjectData zeroClips = Sample ();
    zeroClips.firstClipIndex = 0;
    zeroClips.surfaces[0].layers[0].clip = 0;
    zeroClips.surfaces[0].layers[1].clip = 1;
    LwoObjectData patches = Sample ();
    patches.polygons.resize (5);  // the pyramid without its Bone triangle, as patches
    patches.patches = true;
    for (LwoObjectData data : {Sample (), zeroClips, patches}) {
        const std::string lwo2 = Describe (*Read (WriteLwoObject (data)));
        data.lwo3 = true;
        const std::vector<uint8_t> bytes = WriteLwoObject (data);
        ASSERT_EQ (std::string (bytes.begin () + 8, bytes.begin () + 12), "LWO3");
        EXPECT_EQ (Describe (*Read (bytes)), lwo2);
    }

    // A real LWO3 file and its LWO2 twin: the same points, triangles, surfaces, maps and clips, and
    // the same colours and image layers (the LWO3 file keeps them in each surface's node graph).
    ASSERT_TRUE (HaveFixtures ()) << "no LightWave fixtures in " << kFixtures;
    const ObjectPtr current = Read (FixtureBytes ("blender-import-lwo/LWO3/box/box1-uv.lwo"));
    const ObjectPtr older = Read (FixtureBytes ("blender-import-lwo/box/box1-uv.lwo"));
    ASSERT_EQ (current->pointCount, older->pointCount);
    ASSERT_EQ (current->triangleCount, older->triangleCount);
    for (int i = 0; i < current->pointCount; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ (current->points[i].position[k], older->points[i].position[k]);
    for (int t = 0; t < current->triangleCount; ++t)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ (current->triangles[t].vertex[k], older->triangles[t].vertex[k]);
    ASSERT_EQ (current->surfaceCount, older->surfaceCount);
    for (int i = 0; i < current->surfaceCount; ++i) {
        const QuarnSimpleSurface& now = current->surfaces[i];
        const QuarnSimpleSurface& before = older->surfaces[i];
        EXPECT_STREQ (now.name, before.name);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR (now.color[k], before.color[k], 1e-6f) << now.name;
        EXPECT_EQ (now.diffuse, before.diffuse) << now.name;
        ASSERT_EQ (now.layerCount, before.layerCount) << now.name;
        for (int k = 0; k < now.layerCount; ++k) {
            EXPECT_EQ (now.layers[k].channel, before.layers[k].channel) << now.name;
            EXPECT_EQ (now.layers[k].uvMap, before.layers[k].uvMap) << now.name;
            EXPECT_STREQ (now.layers[k].clip->name, before.layers[k].clip->name) << now.name;
        }
    }
    EXPECT_EQ (current->notDrawn[kNotDrawnNodeMaterials], 0);
    ASSERT_EQ (current->uvMapCount, 1);
    EXPECT_STREQ (current->uvMapNames[0], older->uvMapNames[0]);
    ASSERT_EQ (current->clipCount, 1);
    EXPECT_STREQ (current->clips[0].name, "C:storage/3d/box/cc0.png");
    EXPECT_EQ (current->clipIndices[0], older->clipIndices[0]);
}

// A surface whose material is a node graph: a Standard node wired to the Surface node's Material
// input reads as the same surface written with its own values, textures included; any other graph
// in use is counted as not drawn and leaves the surface as its own values make it; a graph that is
// not in use changes nothing.
TEST_F (ObjectTest, NodeGraphMaterialsReadAsTheSurfaceOrAreCounted)
{
    LwoObjectData classic = Sample ();
    classic.lwo3 = true;
    const ObjectPtr plain = Read (WriteLwoObject (classic));
    const struct {
        const char* node;
        bool inUse;
        bool extraConnection;             // the node's Color input is wired from another node
        bool drawn;
    } cases[] = {
        {"Standard", true, false, true},
        {"Dielectric", true, false, false},
        {"Standard", true, true, false},
        {"Standard", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE (std::string (c.node) + (c.inUse ? "" : ", not in use") + (c.extraConnection ? ", wired" : ""));
        LwoObjectData data = classic;
        for (LwoSurface& surface : data.surfaces) {
            surface.materialNode = c.node;
            surface.nodesInUse = c.inUse;
            surface.extraConnection = c.extraConnection;
        }
        const ObjectPtr o = Read (WriteLwoObject (data));
        if (c.drawn) {
            EXPECT_EQ (Describe (*o), Describe (*plain));
            for (int kind = 0; kind < kNotDrawnKinds; ++kind)
                EXPECT_EQ (o->notDrawn[kind], plain->notDrawn[kind]) << NotDrawnName (kind);
            continue;
        }
        // Hull, Unused and Glass ("Bone" is no surface); the graph's values are not taken.
        EXPECT_EQ (o->notDrawn[kNotDrawnNodeMaterials], c.inUse ? 3 : 0);
        EXPECT_EQ (o->notDrawn[kNotDrawnTransparency], 0);
        ASSERT_EQ (o->surfaceCount, 3);
        for (int i = 0; i < o->surfaceCount; ++i) {
            EXPECT_EQ (o->surfaces[i].layerCount, 0) << o->surfaces[i].name;
            EXPECT_EQ (o->surfaces[i].color[0], 0) << o->surfaces[i].name;
        }
    }
}

// LightWave 2019's default material, a Principled BSDF wired to the Material input: its colour and
// the pictures on it, specular, roughness (as glossiness 1 - roughness) and metallic (as diffuse
// 1 - metallic) become the surface's; a picture on another input leaves the graph counted as
// not drawn, as is a Principled node wired from another node.
TEST_F (ObjectTest, PrincipledNodesReadAsTheSurfacesColourSpecularAndGloss)
{
    const struct {
        float roughness, metallic, specular;
        int32_t glossiness;               // the exponent of 1 - roughness
        float diffuse;
    } cases[] = {
        {0.5f, 0, 0.5f, 128, 1},
        {0.75f, 0.25f, 0.2f, 16, 0.75f},
        {1, 1, 0, 4, 0},
        {0, 0, 1, 4096, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE ("roughness " + std::to_string (c.roughness) + " metallic " + std::to_string (c.metallic));
        LwoObjectData data = Sample ();
        data.lwo3 = true;
        LwoSurface& hull = data.surfaces[0];
        hull.materialNode = "Principled BSDF";
        hull.roughness = c.roughness;
        hull.metallic = c.metallic;
        hull.specular = c.specular;
        hull.layers.resize (1);  // the colour picture; the BUMP layer would go on no input
        const ObjectPtr o = Read (WriteLwoObject (data));
        const QuarnSimpleSurface& read = o->surfaces[0];
        EXPECT_EQ (o->notDrawn[kNotDrawnNodeMaterials], 0);
        EXPECT_FLOAT_EQ (read.color[0], 1);
        EXPECT_FLOAT_EQ (read.color[1], 0.5f);
        EXPECT_FLOAT_EQ (read.color[2], 0.25f);
        EXPECT_FLOAT_EQ (read.specular, c.specular);
        EXPECT_EQ (read.glossiness, c.glossiness);
        EXPECT_FLOAT_EQ (read.diffuse, c.diffuse);
        ASSERT_EQ (read.layerCount, 1);
        EXPECT_EQ (read.layers[0].channel, kChannelColor);
        EXPECT_STREQ (read.layers[0].clip->name, "Images/hull.tga");
    }
    for (const bool wired : {false, true}) {
        SCOPED_TRACE (wired ? "wired from another node" : "a picture on its roughness");
        LwoObjectData data = Sample ();
        data.lwo3 = true;
        LwoSurface& hull = data.surfaces[0];
        hull.materialNode = "Principled BSDF";
        hull.extraConnection = wired;
        hull.layers.resize (1);
        if (!wired)
            hull.layers.push_back ({.channel = "ROUG", .clip = 1});
        const ObjectPtr o = Read (WriteLwoObject (data));
        EXPECT_EQ (o->notDrawn[kNotDrawnNodeMaterials], 1);
        EXPECT_EQ (o->surfaces[0].layerCount, 0);
    }
}

// Projected layers that ask for what the renderer does not do (front projection from the camera,
// world coordinates, a reference object moving the map) are counted, each by its kind; a UV-mapped
// layer ignores world coordinates and reference objects, as LightWave does.
TEST_F (ObjectTest, ProjectionsDrawnOtherwiseAreCounted)
{
    const struct {
        uint16_t projection;
        uint16_t coordinates;
        const char* reference;
        int front, world, referenced;
    } cases[] = {
        {0, 0, "", 0, 0, 0},
        {0, 1, "", 0, 1, 0},
        {1, 0, "Null", 0, 0, 1},
        {3, 1, "Camera Target", 0, 1, 1},
        {2, 0, "(none)", 0, 0, 0},
        {4, 0, "", 1, 0, 0},
        {5, 1, "Null", 0, 0, 0},
    };
    for (const bool lwo3 : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE ((lwo3 ? "LWO3 PROJ " : "LWO2 PROJ ") + std::to_string (c.projection) + " CSYS " +
                          std::to_string (c.coordinates) + " OREF \"" + c.reference + "\"");
            LwoObjectData data = Sample ();
            data.lwo3 = lwo3;
            LwoLayer& block = data.surfaces[0].layers[0];
            block.projection = c.projection;
            block.coordinates = c.coordinates;
            block.referenceObject = c.reference;
            const ObjectPtr o = Read (WriteLwoObject (data));
            EXPECT_EQ (o->notDrawn[kNotDrawnFrontProjections], c.front);
            EXPECT_EQ (o->notDrawn[kNotDrawnWorldCoordinates], c.world);
            EXPECT_EQ (o->notDrawn[kNotDrawnReferenceObjects], c.referenced);
        }
}

// What the engine's meaning of an object's chunks leaves as it was drawn, and LightWave's draws:
// points and lines (kept with their surface), a reflection image on a reflective surface, image
// layers switched off; SIDE keeps its value. LWO2 and LWO3 alike.
TEST_F (ObjectTest, PointsLinesReflectionImagesAndLayersSwitchedOffAreKeptAndCounted)
{
    for (const bool lwo3 : {false, true}) {
        SCOPED_TRACE (lwo3 ? "LWO3" : "LWO2");
        LwoObjectData data = Sample ();
        data.lwo3 = lwo3;
        data.polygons.push_back ({{4}, 2});        // a point of "Glass"
        data.polygons.push_back ({{0, 4}, 0});     // two lines of "Hull"
        data.polygons.push_back ({{1, 3}, 0});
        data.surfaces[0].reflection = 0.25f;       // "Hull": a chrome map at 25 %
        data.surfaces[0].reflectionImage = 1;
        data.surfaces[0].layers[1].enabled = false;
        data.surfaces[3].sideValue = 1;            // "Glass": one-sided, said so
        data.surfaces[1].reflectionImage = 2;      // "Unused": an image, but no reflection
        const ObjectPtr o = Read (WriteLwoObject (data));
        ASSERT_NE (o, nullptr);
        EXPECT_EQ (o->triangleCount, 6) << "points and lines give no triangles";
        ASSERT_EQ (o->lineCount, 3);
        const int expected[3][3] = {{4, 4, 2}, {0, 4, 0}, {1, 3, 0}};  // corners, then the surface
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ (o->lines[i].vertex[0], expected[i][0]) << i;
            EXPECT_EQ (o->lines[i].vertex[1], expected[i][1]) << i;
            EXPECT_EQ (o->lines[i].surface, expected[i][2]) << i;
        }
        EXPECT_EQ (o->notDrawn[kNotDrawnPoints], 1);
        EXPECT_EQ (o->notDrawn[kNotDrawnLines], 2);
        EXPECT_EQ (o->notDrawn[kNotDrawnReflectionImages], 1);
        EXPECT_EQ (o->notDrawn[kNotDrawnDisabledLayers], 1);
        const QuarnSimpleSurface& hull = o->surfaces[0];
        EXPECT_FLOAT_EQ (hull.reflection, 0.25f);
        EXPECT_EQ (hull.reflectionImage, &o->clips[0]);
        ASSERT_EQ (hull.layerCount, 2) << "a layer switched off is still read";
        EXPECT_EQ (hull.layers[0].enabled, 1);
        EXPECT_EQ (hull.layers[1].enabled, 0);
        EXPECT_EQ (o->surfaces[1].reflectionImage, &o->clips[1]);
        EXPECT_EQ (o->surfaces[2].side, 1);
        EXPECT_EQ (o->surfaces[2].hasSide, 1);
        EXPECT_EQ (o->surfaces[0].side, 1) << "no SIDE: one-sided";
        EXPECT_EQ (o->surfaces[0].hasSide, 0);
    }
    // A reflection image naming a clip the file lacks leaves the surface without one.
    LwoObjectData data = Sample ();
    data.surfaces[0].reflection = 1;
    data.surfaces[0].reflectionImage = 9;
    const ObjectPtr o = Read (WriteLwoObject (data));
    ASSERT_NE (o, nullptr);
    EXPECT_EQ (o->surfaces[0].reflectionImage, nullptr);
    EXPECT_EQ (o->notDrawn[kNotDrawnReflectionImages], 0);
}

// A cube of six patch quads: two Catmull-Clark levels make 6 x 16 quads over 98 new points, a
// closed surface inside the cube that bulges toward a sphere, facing out as the patches do.
TEST_F (ObjectTest, PatchesAreSubdividedIntoTriangles)
{
    LwoObjectData cube;
    cube.tags = {"Skin"};
    cube.surfaces = {{.name = "Skin"}};
    for (int i = 0; i < 8; ++i)
        cube.points.push_back ({i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f});
    // Clockwise seen from outside, as LightWave's front faces are.
    cube.polygons = {{{0, 2, 3, 1}}, {{4, 5, 7, 6}}, {{0, 1, 5, 4}}, {{2, 6, 7, 3}}, {{0, 4, 6, 2}}, {{1, 3, 7, 5}}};
    cube.uvMaps = {{"UV", {}}};
    for (uint32_t i = 0; i < 8; ++i)
        cube.uvMaps[0].entries.push_back ({i, {float (i & 1), float (i >> 1 & 1)}});
    const ObjectPtr faces = Read (WriteLwoObject (cube));
    cube.patches = true;
    const ObjectPtr o = Read (WriteLwoObject (cube));

    EXPECT_EQ (o->patchCount, 6);
    ASSERT_EQ (o->triangleCount, 6 * 16 * 2);
    ASSERT_EQ (o->pointCount, 8 + 98);
    for (int i = 8; i < o->pointCount; ++i) {
        const float* p = o->points[i].position;
        const float radius = std::sqrt (Dot (p, p));
        EXPECT_LE (std::max ({std::fabs (p[0]), std::fabs (p[1]), std::fabs (p[2])}), 1.0f) << "point " << i;
        EXPECT_GT (radius, 0.55f) << "point " << i;
        EXPECT_LT (radius, std::sqrt (3.0f) - 0.1f) << "point " << i;
        float u = -1, v = -1;
        EXPECT_TRUE (FindPointUV (&o->points[i], 0, &u, &v)) << "point " << i;
        EXPECT_TRUE (u >= 0 && u <= 1 && v >= 0 && v <= 1) << "point " << i;
    }
    // The triangles face the way the cube's faces do: outward here.
    const float faceSide = Dot (faces->triangles[0].normal, faces->points[faces->triangles[0].vertex[0]].position);
    for (int t = 0; t < o->triangleCount; ++t) {
        const QuarnSimpleTriangle& triangle = o->triangles[t];
        EXPECT_EQ (triangle.surface, 0);
        float centre[3] = {0, 0, 0};
        for (int corner = 0; corner < 3; ++corner)
            for (int k = 0; k < 3; ++k)
                centre[k] += o->points[triangle.vertex[corner]].position[k] / 3;
        EXPECT_GT (Dot (triangle.normal, centre) * faceSide, 0) << "triangle " << t;
    }
}

// LightWave's own UV map made from a cylindrical projection round Y (with polygon UVs at its
// seam) holds, at every corner off the axis, the coordinates that the same projection of the same
// sphere gives here, triangles across the seam moved by the same wrap.
TEST_F (ObjectTest, ACylindricalMapGivesWhatLightWavesUVMapOfItHolds)
{
    ASSERT_TRUE (HaveFixtures ()) << "no LightWave fixtures in " << kFixtures;
    const ObjectPtr projected = Read (FixtureBytes ("assimp/LWO2/MappingModes/earth_cylindrical_y.lwo"));
    const ObjectPtr mapped = Read (FixtureBytes ("assimp/LWO2/MappingModes/earth_uv_cylindrical_y.lwo"));
    ASSERT_EQ (projected->triangleCount, mapped->triangleCount);
    const QuarnSurfaceLayer& layer = projected->surfaces[0].layers[0];
    ASSERT_EQ (layer.projection, kProjectionCylindrical);
    int compared = 0;
    for (int t = 0; t < projected->triangleCount; ++t) {
        const QuarnSimpleTriangle& triangle = projected->triangles[t];
        const float* corners[3];
        for (int c = 0; c < 3; ++c)
            corners[c] = projected->points[triangle.vertex[c]].position;
        float uv[3][2];
        ProjectTriangleUVs (layer, corners, triangle.normal, uv);
        for (int c = 0; c < 3; ++c) {
            const float dx = corners[c][0] - layer.center[0], dz = corners[c][2] - layer.center[2];
            if (dx * dx + dz * dz < 1e-6f)
                continue;  // a pole: every u is right there
            float u = -1, v = -1;
            ASSERT_TRUE (FindCornerUV (mapped.get (), t, c, 0, &u, &v)) << "triangle " << t;
            // On the seam itself (-X) 0 and 1 are one place: LightWave's map takes 1 even where the
            // triangle's other corners start the image again.
            const bool onSeam = dz == 0 && dx < 0;
            EXPECT_NEAR (onSeam ? std::remainder (uv[c][0] - u, 1.0) : uv[c][0] - u, 0, 0.002)
                << "triangle " << t << " corner " << c << ": " << uv[c][0] << ", the file's " << u;
            EXPECT_NEAR (uv[c][1], v, 0.002) << "triangle " << t << " corner " << c;
            ++compared;
        }
    }
    EXPECT_GT (compared, 1000);
}

// The writer's files are LWO2 as other readers know it: an independent importer finds the same
// triangles and surfaces.
TEST_F (ObjectTest, WrittenObjectsLoadInAnIndependentReader)
{
    if (std::system ("command -v assimp > /dev/null 2>&1") != 0)
        GTEST_SKIP () << "no assimp command (Debian's assimp-utils)";
    LwoObjectData data = Sample ();
    data.polygons.push_back ({{0, 1, 2, 3}, 2});  // and a quad
    data.tags[1] = "Hull";                        // no Bone polygons: the importer keeps those
    const std::string path = testing::TempDir () + "quarn-sample.lwo";
    std::string error;
    ASSERT_TRUE (SaveLwoObject (data, path, &error)) << error;
    FILE* pipe = popen (("assimp info " + path + " 2>/dev/null").c_str (), "r");
    ASSERT_NE (pipe, nullptr);
    std::string out;
    char buffer[4096];
    for (size_t got; (got = std::fread (buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append (buffer, got);
    pclose (pipe);
    std::remove (path.c_str ());
    const ObjectPtr o = Read (WriteLwoObject (data));
    EXPECT_NE (out.find ("Faces:              " + std::to_string (o->triangleCount) + "\n"), std::string::npos) << out;
    EXPECT_NE (out.find ("Named Materials:\n    'Hull'"), std::string::npos) << out;
    EXPECT_NE (out.find ("'Glass'"), std::string::npos) << out;
}

// Damaged and over-limit files are rejected with the file, the chunk and the byte offset.
TEST_F (ObjectTest, DamagedOrOverLimitFilesAreRejected)
{
    using Make = std::function<std::vector<uint8_t> ()>;
    const auto edit = [] (std::function<void (LwoObjectData&)> change) {
        return [change] {
            LwoObjectData data = Sample ();
            change (data);
            return WriteLwoObject (data);
        };
    };
    const auto patch = [] (std::function<void (std::vector<uint8_t>&)> change) {
        return [change] {
            std::vector<uint8_t> b = WriteLwoObject (Sample ());
            change (b);
            return b;
        };
    };
    // The layer's points in two PNTS chunks (the first one repeated before it): the polygons and
    // maps index the second, and a message names a point by its index there.
    const auto twoPointChunks = [] (std::function<void (LwoObjectData&)> change) {
        return [change] {
            LwoObjectData data = Sample ();
            change (data);
            std::vector<uint8_t> b = WriteLwoObject (data);
            const size_t at = FindChunk (b, "PNTS");
            const std::vector<uint8_t> points (b.begin () + long (at), b.begin () + long (at + 8 + U4At (b, at + 4)));
            InsertBefore (b, at, points);
            return b;
        };
    };
    const struct {
        const char* what;
        Make make;
        const char* message;
    } cases[] = {
        {"cut inside PNTS", patch ([] (auto& b) { b.resize (FindChunk (b, "PNTS") + 20); }),
         "chunk FORM at byte 4: the file ends early"},
        {"cut inside PNTS, FORM size matching",
         patch ([] (auto& b) {
             b.resize (FindChunk (b, "PNTS") + 20);
             FixFormSize (b);
         }),
         "chunk PNTS at byte [0-9]+: size 60 runs past the end of the file \\(12 bytes left\\)"},
        {"oversize PNTS", patch ([] (auto& b) { PutU4 (b, FindChunk (b, "PNTS") + 4, 0x7FFFFFF0); }),
         "chunk PNTS at byte [0-9]+: size 2147483632 runs past the end"},
        {"point not a number", patch ([] (auto& b) { PutU4 (b, FindChunk (b, "PNTS") + 8 + 12 + 4, 0x7FC00000); }),
         "chunk PNTS at byte [0-9]+: point 1 has a coordinate that is not a finite number"},
        {"bad tag", patch ([] (auto& b) { b[FindChunk (b, "PTAG") + 15] = 9; }),
         "chunk PTAG at byte [0-9]+: tag 9 beyond the 3 names of TAGS"},
        {"bad polygon in PTAG", patch ([] (auto& b) { b[FindChunk (b, "PTAG") + 13] = 6; }),
         "chunk PTAG at byte [0-9]+: polygon 6 beyond the 6 polygons of POLS"},
        {"bad corner", patch ([] (auto& b) { b[FindChunk (b, "POLS") + 15] = 77; }),
         "chunk POLS at byte [0-9]+: point 77 beyond the 5 points"},
        {"bad UV point", patch ([] (auto& b) { b[FindChunk (b, "VMAP") + 21] = 5; }),
         "chunk VMAP at byte [0-9]+: point 5 beyond the 5 points"},
        {"corner count past POLS", patch ([] (auto& b) { b[FindChunk (b, "POLS") + 13] = 200; }),
         "chunk POLS at byte [0-9]+: 2 bytes needed, only 0 left"},
        {"sub-chunk past its surface", patch ([] (auto& b) { b[FindChunk (b, "SURF") + 20] = 0x70; }),
         "chunk SURF/COLR at byte [0-9]+: size 28686 runs past the enclosing chunk"},
        {"LWOB", patch ([] (auto& b) { std::memcpy (&b[8], "LWOB", 4); }),
         "chunk FORM at byte 8: an LWOB object \\(the LightWave 5 format\\), which is not read"},
        {"another form", patch ([] (auto& b) { std::memcpy (&b[8], "ILBM", 4); }),
         "chunk FORM at byte 8: not an LWO2 or LWO3 object"},
        {"512 surfaces", edit ([] (auto& d) { d.surfaces.resize (513, {.name = "More"}); }), "more than 511 surfaces"},
        {"9 layers", edit ([] (auto& d) { d.surfaces[0].layers.resize (9); }),
         "chunk SURF/BLOK at byte [0-9]+: surface \"Hull\" has more than 8 image layers"},
        {"129 clips", edit ([] (auto& d) { d.clips.resize (129, {"x.tga"}); }), "chunk CLIP at byte [0-9]+: more than 128 clips"},
        {"51 weight maps",
         edit ([] (auto& d) {
             for (int i = 0; i < 49; ++i)
                 d.weightMaps.push_back ({Numbered ("w", int (i)), {}});
         }),
         "chunk VMAP at byte [0-9]+: more than 50 weight maps"},
        {"128 UV maps",
         edit ([] (auto& d) {
             for (int i = 0; i < 126; ++i)
                 d.uvMaps.push_back ({Numbered ("u", int (i)), {}});
         }),
         "chunk VMAP at byte [0-9]+: more than 127 UV maps"},
        {"65 triangles on a point",
         edit ([] (auto& d) {
             for (int i = 0; i < 61; ++i)
                 d.polygons.push_back ({{4, 0, 1}, 0});
         }),
         "chunk POLS at byte [0-9]+: point 4 is used by more than 64 triangles"},
        {"three weights", edit ([] (auto& d) { d.weightMaps.push_back ({"leg", {{4, {1}}}}); }),
         "point 4 has more than 2 weights"},
        {"three weights after a second PNTS",
         twoPointChunks ([] (auto& d) { d.weightMaps.push_back ({"leg", {{4, {1}}}}); }),
         "chunk VMAP at byte [0-9]+: point 4 has more than 2 weights"},
        {"65 triangles on a point after a second PNTS",
         twoPointChunks ([] (auto& d) {
             for (int i = 0; i < 61; ++i)
                 d.polygons.push_back ({{4, 0, 1}, 0});
         }),
         "chunk POLS at byte [0-9]+: point 4 is used by more than 64 triangles"},
        {"1025 tags", edit ([] (auto& d) { d.tags.resize (1025, "t"); }), "chunk TAGS at byte [0-9]+: more than 1024 tags"},
        {"long tag", edit ([] (auto& d) { d.tags[1] = std::string (128, 'x'); }),
         "chunk TAGS at byte [0-9]+: a tag name is longer than 127 characters"},
        {"long surface name", edit ([] (auto& d) { d.surfaces[1].name = std::string (128, 'x'); }),
         "the surface name is longer than 127 characters"},
        {"long weight map name", edit ([] (auto& d) { d.weightMaps[0].name = std::string (64, 'x'); }),
         "a weight map name is longer than 63 characters"},
        {"four-digit sequence", edit ([] (auto& d) { d.clips[1].digitCount = 4; }),
         "chunk CLIP/ISEQ at byte [0-9]+: image sequence with 4 digits"},
        {"sequence without frames", edit ([] (auto& d) { d.clips[1].endFrame = 0; }),
         "image sequence from frame 0 to 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE (c.what);
        const std::vector<uint8_t> bytes = c.make ();
        const std::string message = Refusal (bytes);
        EXPECT_THAT (message, testing::StartsWith ("Object Objects/test.lwo: chunk "));
        EXPECT_THAT (message, testing::ContainsRegex (c.message));
    }
    // The exact text: the file, the chunk path, the byte and the fault.
    LwoObjectData data = Sample ();
    data.clips[1].digitCount = 4;
    const std::vector<uint8_t> bytes = WriteLwoObject (data);
    const size_t clip = FindChunk (bytes, "CLIP", nullptr, 1);
    EXPECT_EQ (Refusal (bytes), "Object Objects/test.lwo: chunk CLIP/ISEQ at byte " + std::to_string (clip + 12) +
                                    ": image sequence with 4 digits (1 to 3 are supported)");
}

TEST_F (ObjectTest, AMissingFileIsRefusedWithItsName)
{
    OpenBytes (WriteLwoObject (Sample ()));
    QuarnSimpleTriangleObject* object = nullptr;
    QuarnError error {};
    EXPECT_FALSE (ReadObject ("Objects/other.lwo", &object, &error));
    EXPECT_EQ (object, nullptr);
    EXPECT_STREQ (error.message, "Objects/other.lwo: the archive holds no such file");
}

TEST (MeshOps, DegenerateTrianglesAndZeroSumsHaveUnitFallbacks)
{
    QuarnSimplePoint points[3] = {};
    points[1].position[0] = 1;
    points[2].position[0] = 2;  // all three on a line
    QuarnSimpleTriangle triangle {{0, 1, 2}};
    FaceNormal (&triangle, points);
    EXPECT_EQ (triangle.normal[1], 1);

    // Two opposite triangles on one point cancel: the reference normal is the answer.
    QuarnSimpleTriangle pair[2] = {{{0, 1, 2}, {0, 0, 1}, {1, 0, 0}}, {{0, 1, 2}, {0, 0, -1}, {-1, 0, 0}}};
    QuarnSimplePoint shared {};
    shared.triangles[0] = 0;
    shared.triangles[1] = 1;
    shared.triangleCount = 2;
    const float reference[3] = {0, 0, 1};
    float result[3];
    SmoothedNormal (&shared, pair, reference, -2, result);
    EXPECT_EQ (result[2], 1);
    SmoothedTangent (&shared, pair, reference, -2, result);
    EXPECT_NEAR (Dot (result, result), 1, 1e-6);
    EXPECT_NEAR (Dot (result, reference), 0, 1e-6);
    // Only the triangle within the threshold counts.
    SmoothedNormal (&shared, pair, reference, 0.5f, result);
    EXPECT_EQ (result[2], 1);
    SmoothedTangent (&shared, pair, reference, 0.5f, result);
    EXPECT_EQ (result[0], 1);
}

TEST (MeshOps, FaceTangentFollowsGrowingU)
{
    // The corner UV, where a case gives one, replaces corner 1's point coordinates, as a polygon's
    // own coordinates do along a seam.
    const struct {
        float uv[3][2];
        bool cornerUV;
        float corner[2];
        float tangent[3];
    } cases[] = {
        {{{0, 0}, {1, 0}, {0, 1}}, false, {}, {1, 0, 0}},
        {{{0, 0}, {0, 1}, {1, 0}}, false, {}, {0, 0, 1}},
        {{{0, 0}, {-2, 0}, {0, 3}}, false, {}, {-1, 0, 0}},
        {{{0, 0}, {-2, 0}, {0, 3}}, true, {2, 0}, {1, 0, 0}},
    };
    for (const auto& c : cases) {
        auto object = std::make_unique<QuarnSimpleTriangleObject> ();
        QuarnSimplePoint points[3] = {};
        points[1].position[0] = 1;
        points[2].position[2] = 1;
        for (int i = 0; i < 3; ++i)
            AddPointUV (&points[i], c.uv[i][0], c.uv[i][1], 1);
        QuarnSimpleTriangle triangle {{0, 1, 2}};
        QuarnCornerUV corner {0, 1, 1, c.corner[0], c.corner[1]};
        if (c.cornerUV) {
            triangle.firstCornerUV = 0;
            triangle.cornerUVCount = 1;
            object->cornerUVs = &corner;
            object->cornerUVCount = 1;
        }
        object->points = points;
        object->pointCount = 3;
        object->triangles = &triangle;
        object->triangleCount = 1;
        FaceNormal (&triangle, points);
        FaceTangent (object.get (), 0, 1);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR (triangle.tangent[k], c.tangent[k], 1e-6);
        // No coordinates in map 0: no direction, so a unit tangent at right angles to the normal.
        FaceTangent (object.get (), 0, 0);
        EXPECT_NEAR (Dot (triangle.tangent, triangle.tangent), 1, 1e-6);
        EXPECT_NEAR (Dot (triangle.tangent, triangle.normal), 0, 1e-6);
        for (QuarnSimplePoint& p : points)
            FreePointUVs (&p);
    }
}

TEST (MeshOps, PointUVsKeepFileOrderAndTheFirstEntryOfAMapWins)
{
    QuarnSimplePoint point {};
    AddPointUV (&point, 1, 2, 0);
    AddPointUV (&point, 3, 4, 1);
    AddPointUV (&point, 5, 6, 1);
    float u = 0, v = 0;
    EXPECT_TRUE (FindPointUV (&point, 1, &u, &v));
    EXPECT_EQ (u, 3);
    EXPECT_EQ (v, 4);
    EXPECT_EQ (point.uvs->next->next->u, 5);
    FreePointUVs (&point);
    EXPECT_EQ (point.uvs, nullptr);
}

}  // namespace
