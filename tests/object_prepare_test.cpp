// Object preparation: layer flags, the vertex format per surface kind, the vertex sharing rule,
// shared images, animation display lists and the limits that refuse an object.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <cstring>
#include <string>
#include <vector>

#include "assets/lwo_object.h"
#include "base/report.h"
#include "render/object_prepare.h"
#include "render/textures.h"
#include "shaders/object_data.h"
#include "tests/render_fixture.h"
#include "tools/writers/image_writer.h"
#include "tests/must_succeed.h"
#include "tests/lightwave_fixtures.h"
#include "tests/image_fixtures.h"

namespace {

namespace fs = std::filesystem;
using image_fixtures::ColourPicture;

TEST (LayerFlagsTest, ChannelAndOpacityTypeGiveTheBits)
{
    // An opacity type of 0 or 3 gives multiply, 5 multiply with transparency, 7 add, 2 difference,
    // and 1, 4 and 6 no combine bit. The channel then adds bits of its own. Reflection, specular
    // and diffuse are the rows without UV_MAPPED. The flags are compared whole, so a bit too many
    // fails a row just as a missing one does.
    const struct {
        uint8_t channel, opacityType;
        uint32_t flags;
    } cases[] = {
        {kChannelColor, 0, MULTIPLY_BLEND | UV_MAPPED},
        {kChannelColor, 3, MULTIPLY_BLEND | UV_MAPPED},
        {kChannelColor, 5, MULTIPLY_BLEND | TRANSPARENCY | UV_MAPPED},  // alpha on any channel blends
        {kChannelColor, 7, ADD_BLEND | UV_MAPPED},
        {kChannelColor, 2, DIFFERENCE_BLEND | UV_MAPPED},
        {kChannelColor, 1, UV_MAPPED},  // subtractive, divide, displacement: no combine bit
        {kChannelColor, 4, UV_MAPPED},
        {kChannelColor, 6, UV_MAPPED},
        {kChannelBump, 0, MULTIPLY_BLEND | NORMAL_MAP | UV_MAPPED},
        {kChannelLuminosity, 0, MULTIPLY_BLEND | LUMINOSITY | UV_MAPPED},
        {kChannelReflection, 0, MULTIPLY_BLEND | REFLECTION},
        {kChannelSpecular, 7, ADD_BLEND | CAUSTICS},
        {kChannelTransparency, 0, MULTIPLY_BLEND | TRANSPARENCY | UV_MAPPED},
        {kChannelTranslucency, 7, ADD_BLEND | TRANSLUCENCY | UV_MAPPED},
        {kChannelGlossiness, 0, MULTIPLY_BLEND | SPECULAR_MAP | UV_MAPPED},
        {kChannelRefraction, 0, MULTIPLY_BLEND | GLOSS_MAP | UV_MAPPED},
        {kChannelDiffuse, 0, MULTIPLY_BLEND | HEIGHT_MAP},
    };
    for (const auto& c : cases) {
        // Zeroed for each row, so nothing but the channel and the opacity type can account for the
        // flags.
        QuarnSurfaceLayer layer {};
        layer.channel = c.channel;
        layer.opacityType = c.opacityType;
        // The casts make the message print numbers; a uint8_t would be streamed as a character.
        EXPECT_EQ (LayerFlags (layer), c.flags) << "channel " << int (c.channel) << ", opacity type " << int (c.opacityType);
    }
}

TEST (VertexLayoutTest, StrideAndOffsetsPerSurfaceKind)
{
    // Offsets and strides are in bytes, and -1 marks a part the format leaves out. Position and
    // normal take 24 bytes, then come skin (16), tangent and binormal (24), transfer (64) and 8
    // per UV layer. The last row has every part: 24 + 16 + 24 + 64 puts the UVs at 128, and eight
    // layers bring the stride to 192. With no layers the UV offset equals the stride.
    const struct {
        bool skinned, normalMap, transfer;
        int layers;
        int stride, skin, tangent, transferAt, uv;
    } cases[] = {
        {false, false, false, 0, 24, -1, -1, -1, 24},
        {true, false, false, 0, 40, 24, -1, -1, 40},
        {false, true, false, 2, 64, -1, 24, -1, 48},
        {false, false, true, 1, 96, -1, -1, 24, 88},
        {true, true, true, 8, 4 * (6 + 4 + 6 + 16 + 16), 24, 40, 64, 128},
    };
    for (const auto& c : cases) {
        const VertexLayout layout = SurfaceVertexLayout (c.skinned, c.normalMap, c.transfer, c.layers);
        EXPECT_EQ (layout.stride, c.stride);
        EXPECT_EQ (layout.skin, c.skin);
        EXPECT_EQ (layout.tangent, c.tangent);
        // The binormal follows the tangent's three floats, 12 bytes on, and is absent whenever the
        // tangent is.
        EXPECT_EQ (layout.binormal, c.tangent < 0 ? -1 : c.tangent + 12);
        EXPECT_EQ (layout.transfer, c.transferAt);
        EXPECT_EQ (layout.uv, c.uv);
    }
}

// A cube of six faces, each two triangles, in one surface.
LwoObjectData Cube (float smoothingAngle)
{
    LwoObjectData cube;
    AddSurface (cube, "Box", {1, 1, 1});
    cube.surfaces[0].smoothingAngle = smoothingAngle;
    const std::array<float, 3> faces[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int f = 0; f < 6; ++f) {
        // Finds the one coordinate that is not zero, which is the axis the face looks along: {0,
        // -1, 0} stops at 1. The loop needs each row of the table to have such a coordinate, or it
        // would run off the array.
        int axis = 0;
        while (faces[f][axis] == 0)
            ++axis;
        AddSquare (cube, faces[f], 1, axis, faces[f][axis] > 0);
    }
    // Weld the corners: every face made its own four points.
    std::vector<std::array<float, 3>> welded;
    // Each corner is looked up by position in the welded list and renumbered in place, which takes
    // the 24 points of the six faces down to 8. Exact comparison is enough because the faces meet
    // at identical coordinates.
    for (LwoPolygon& polygon : cube.polygons)
        for (uint32_t& corner : polygon.corners) {
            const std::array<float, 3> p = cube.points[corner];
            size_t i = 0;
            while (i < welded.size () && welded[i] != p)
                ++i;
            if (i == welded.size ())
                welded.push_back (p);
            corner = static_cast<uint32_t> (i);
        }
    // Replaced only after the loop, since corners not yet renumbered still index the old points.
    cube.points = welded;
    return cube;
}

// Objects made with the writer, loaded through one scene file as the timeline's load does.
class PrepareTest : public testing::Test {
protected:
    void SetUp () override
    {
        UseRenderTestState ();
        // Each test starts with an empty mesh table and texture table.
        QuarnRenderBuffer* state = UseRenderTestState ();
        // The tests check absolute counts and look at entry 0 of both tables, so anything left by
        // an earlier test would make them fail.
        ReleaseMeshTable (&state->meshes);
        ReleaseTextureTable (&state->textures);
    }
    void TearDown () override { CloseArchive ("test.dat"); }

    // Writes a scene with one item per name, in the order given, and loads it from the archive. A
    // name given twice makes two items of the same object file. The files themselves must already
    // have been added to the archive. The tests of refused objects pass an error record and expect
    // a null scene.
    QuarnScene* Load (const std::vector<std::string>& objects, QuarnError* error = nullptr)
    {
        SceneRecord record;
        for (const std::string& name : objects) {
            SceneObjectRecord item;
            item.name = name;
            record.objects.push_back (item);
        }
        record.lights.resize (1);
        record.cameras.resize (1);
        // A test may call this several times, so the scene of the previous call is removed before
        // the new one is added under the same name.
        std::erase_if (archive.entries, [] (const ArchiveEntryData& e) { return e.name == "Demo/test.lws"; });
        archive.AddText ("Demo/test.lws", WriteScene (record));
        archive.Open ();
        return LoadTestScene ("Demo/test.lws", [] (QuarnSceneDescription& d) { d.causticsScale = 1; }, error);
    }

    // Asks the driver for a buffer's real size, so the tests compare what was uploaded and not
    // what the surface data claims. It leaves the target unbound, whatever was bound before.
    static int BufferBytes (uint32_t buffer, GLenum target)
    {
        // Stays 0 when the query fails, as GL then writes nothing, so a bad buffer shows up as a
        // wrong size.
        GLint size = 0;
        glExt.glBindBufferARB (target, buffer);
        glExt.glGetBufferParameterivARB (target, GL_BUFFER_SIZE_ARB, &size);
        glExt.glBindBufferARB (target, 0);
        return size;
    }

    // Entries pile up over the calls of one test; a test that wants a fresh archive clears them
    // itself.
    TestArchive archive;
};

TEST_F (PrepareTest, VerticesAreSharedByNormalOnly)
{
    // With no smoothing each face keeps its own normal at its four corners: 6 x 4 = 24 vertices.
    // An angle of 3.0 is wider than the right angle between two faces, about 1.57 radians, so the
    // three normals at a corner become one and 8 vertices are left.
    const struct {
        const char* name;
        float smoothing;
        int vertices;
    } cases[] = {{"Demo/flat.lwo", 0, 24}, {"Demo/smooth.lwo", 3.0f, 8}};
    std::vector<std::string> names;
    for (const auto& c : cases) {
        archive.Add (c.name, WriteLwoObject (Cube (c.smoothing)));
        names.push_back (c.name);
    }
    QuarnScene* scene = Load (names);
    for (int i = 0; i < 2; ++i) {
        const QuarnSurfaceData& surface = *PreparedSurface (scene->objects[i], 0);
        EXPECT_EQ (surface.triangleCount, 12) << cases[i].name;
        EXPECT_EQ (surface.vertexCount, cases[i].vertices) << cases[i].name;
        EXPECT_EQ (surface.vertexStride, 24) << cases[i].name;
        EXPECT_EQ (BufferBytes (surface.vertexBuffer, GL_ARRAY_BUFFER_ARB), surface.vertexCount * 24);
        // Twelve triangles of three 16-bit indices, 6 bytes each.
        EXPECT_EQ (BufferBytes (surface.indexBuffer, GL_ELEMENT_ARRAY_BUFFER_ARB), 12 * 6);
    }
}

// A cube of patches used to prepare with no triangles and draw nothing. Subdivided, its twelve
// triangle patches give 12 x 3 x 4 quads, drawn as a rounded box inside the cube's outline.
TEST_F (PrepareTest, PatchCubePreparesAndDraws)
{
    LwoObjectData cube = Cube (3.0f);
    archive.Add ("Demo/faces.lwo", WriteLwoObject (cube));
    // The same cube is written twice under two names, so this flag is the only difference between
    // the two objects.
    cube.patches = true;
    archive.Add ("Demo/patches.lwo", WriteLwoObject (cube));
    for (const char* name : {"Demo/faces.lwo", "Demo/patches.lwo"}) {
        SCOPED_TRACE (name);
        const bool patches = std::strcmp (name, "Demo/patches.lwo") == 0;
        QuarnScene* scene = Load ({name});
        const QuarnSurfaceData& surface = *PreparedSurface (scene->objects[0], 0);
        // 12 x 3 x 4 quads of two triangles each make 288 triangles, which the next check turns
        // into 1728 bytes of indices.
        EXPECT_EQ (surface.triangleCount, patches ? 12 * 3 * 4 * 2 : 12);
        EXPECT_EQ (BufferBytes (surface.indexBuffer, GL_ELEMENT_ARRAY_BUFFER_ARB), surface.triangleCount * 6);
        const Frame frame = RenderTestFrame (scene, 0);
        // Both points lie in the plane of the face at z = -1: its middle, which either shape
        // covers, and a spot close to its corner, which only the flat cube reaches.
        const auto centre = ScreenPoint ({0, 0, -1});
        const auto corner = ScreenPoint ({0.9f, 0.9f, -1});
        EXPECT_GT (frame.At (centre[0], centre[1], 0), 40) << "the box's front";
        const bool cornerDrawn = frame.At (corner[0], corner[1], 0) > 40;
        // Comparing with !patches checks both ways: the plain cube must cover the corner and the
        // subdivided one must leave it dark.
        EXPECT_EQ (cornerDrawn, !patches) << "the cube's corner is rounded off by subdivision";
    }
}

TEST_F (PrepareTest, SurfaceKindsGetTheirVertexFormat)
{
    archive.Add ("Demo/white.tga", FlatImage (255, 255, 255));
    LwoObjectData object;
    // 0: two UV layers, the second a normal map; 1: a radiance-transfer surface; 2: plain.
    AddSurface (object, "Bumpy", {1, 1, 1});
    LwoLayer color, bump;
    color.uvMap = bump.uvMap = "UV";
    bump.channel = "BUMP";
    object.surfaces[0].layers = {color, bump};
    AddSurface (object, "Baked", {1, 1, 1});
    // This flag is what makes the surface a radiance-transfer one, as the check of
    // radianceTransfer below confirms.
    object.surfaces[1].side = true;
    AddSurface (object, "Plain", {1, 1, 1});
    object.clips = {{"Demo/white.tga"}};
    // One square per surface, set 3 units apart; the tag picks the surface it belongs to.
    for (uint16_t tag = 0; tag < 3; ++tag)
        AddSquare (object, {3.0f * tag, 0, 0}, 1, 2, false, tag, "UV");
    // Only points 0 and 1, both of the first square, carry a weight. Even so, all three surfaces
    // get the skin part in their vertices, because the weight map belongs to the object.
    object.weightMaps = {{"Spine", {{0, {1, 0}}, {1, {0.5f, 0}}}}};
    archive.Add ("Demo/kinds.lwo", WriteLwoObject (object));
    QuarnScene* scene = Load ({"Demo/kinds.lwo"});

    const QuarnObject& item = scene->objects[0];
    ASSERT_EQ (item.surfaceCount, 3);
    // Counted in floats: position and normal 6, skin 4, tangent and binormal 6, transfer 16, and 4
    // for the two UV layers. That gives 80, 104 and 40 bytes.
    const int strides[3] = {4 * (6 + 4 + 6 + 4), 4 * (6 + 4 + 16), 4 * (6 + 4)};
    for (int s = 0; s < 3; ++s)
        EXPECT_EQ (PreparedSurface (item, s)->vertexStride, strides[s]) << PreparedSurface (item, s)->name;
    const QuarnSurfaceData& bumpy = *PreparedSurface (item, 0);
    // Counted from 1: the bump layer has index 1, as the flag check on the next line shows, and is
    // stored as 2.
    EXPECT_EQ (bumpy.normalMapLayer, 2);
    EXPECT_EQ (bumpy.layerFlags[1] & NORMAL_MAP, NORMAL_MAP);
    EXPECT_EQ (PreparedSurface (item, 1)->radianceTransfer, 1);
    // The programs are found on the scene item's own surface entry, not on the prepared surface
    // that items share.
    EXPECT_NE (item.surfaces[0].vertexProgram, 0u);
    EXPECT_NE (item.surfaces[0].fragmentProgram, 0u);

    // The skin pair of point 0: weight 1 for weight map 0, whose rows start at 0.
    std::vector<float> vertex (bumpy.vertexStride / 4);
    // Reads back the first vertex alone, which is taken to be the one made from point 0.
    glExt.glBindBufferARB (GL_ARRAY_BUFFER_ARB, bumpy.vertexBuffer);
    glExt.glGetBufferSubDataARB (GL_ARRAY_BUFFER_ARB, 0, bumpy.vertexStride, vertex.data ());
    glExt.glBindBufferARB (GL_ARRAY_BUFFER_ARB, 0);
    // Float 6 is byte 24, where the skin part starts right after position and normal; the pair
    // holds the weight first, then the row.
    EXPECT_FLOAT_EQ (vertex[6], 1.0f);
    EXPECT_FLOAT_EQ (vertex[7], 0.0f);
    // Tangent and binormal are unit vectors at right angles to the normal.
    const float* n = &vertex[3];
    // The skin part fills floats 6 to 9, so the tangent starts at 10 and the binormal at 13.
    for (const float* v : {&vertex[10], &vertex[13]}) {
        EXPECT_NEAR (v[0] * v[0] + v[1] * v[1] + v[2] * v[2], 1.0f, 1e-4f);
        EXPECT_NEAR (v[0] * n[0] + v[1] * n[1] + v[2] * n[2], 0.0f, 1e-4f);
    }
}

TEST_F (PrepareTest, ImagesAndObjectsAreLoadedOnce)
{
    archive.Add ("Demo/stone.tga", FlatImage (90, 90, 90));
    for (const char* name : {"Demo/a.lwo", "Demo/b.lwo"}) {
        LwoObjectData object;
        AddSurface (object, "Stone", {1, 1, 1});
        object.surfaces[0].layers = {LwoLayer {.uvMap = "UV"}};
        object.clips = {{"Demo/stone.tga"}};
        AddSquare (object, {0, 0, 0}, 1, 2, false, 0, "UV");
        archive.Add (name, WriteLwoObject (object));
    }
    // Three items from two files, with the first file named again at the end. One image and two
    // object entries are expected, so both kinds of sharing are tested by a single load.
    QuarnScene* scene = Load ({"Demo/a.lwo", "Demo/b.lwo", "Demo/a.lwo"});
    QuarnRenderBuffer* state = UseRenderTestState ();
    EXPECT_EQ (state->textures.imageCount, 1);
    EXPECT_EQ (state->meshes.objectDataCount, 2);
    EXPECT_EQ (PreparedObject (scene->objects[0]), PreparedObject (scene->objects[2]));
    EXPECT_NE (scene->objects[0].surfaces, scene->objects[2].surfaces) << "each item has its own entries";
    // The two objects are different files, yet their layers hold the same index into the image
    // table.
    EXPECT_EQ (PreparedSurface (scene->objects[0], 0)->layerImage[0], PreparedSurface (scene->objects[1], 0)->layerImage[0]);
    EXPECT_EQ (PreparedSurface (scene->objects[0], 0)->frameCount, 1);
}

// An image named by an exporter's absolute path is drawn from the file the archive holds beside
// the object, and the image table knows it by that name.
TEST_F (PrepareTest, ImagesNamedByAbsolutePathsAreFoundBesideTheObject)
{
    archive.Add ("Demo/Images/stone.tga", FlatImage (90, 90, 90));
    LwoObjectData object;
    AddSurface (object, "Stone", {1, 1, 1});
    object.surfaces[0].layers = {LwoLayer {.uvMap = "UV"}};
    object.clips = {{"C:\\Users\\me\\scene\\Images\\stone.tga"}};
    AddSquare (object, {0, 0, 0}, 1, 2, false, 0, "UV");
    archive.Add ("Demo/a.lwo", WriteLwoObject (object));
    // The count runs on from whatever was warned about earlier, so the test compares the
    // difference and not the total.
    const int warnings = WarningCount ();
    // Capture has to start before the load, because the warning is written while the scene is
    // being read.
    testing::internal::CaptureStderr ();
    QuarnScene* scene = Load ({"Demo/a.lwo"});
    const std::string told = testing::internal::GetCapturedStderr ();
    QuarnRenderBuffer* state = UseRenderTestState ();
    ASSERT_EQ (state->textures.imageCount, 1);
    EXPECT_STREQ (state->textures.images[0].name, "Demo/Images/stone.tga");
    EXPECT_NE (state->textures.images[0].textures[0], 0u);
    // Layers hold an index into the image table, so 0 here is the first image and not a sign that
    // there is none.
    EXPECT_EQ (PreparedSurface (scene->objects[0], 0)->layerImage[0], 0);
    EXPECT_EQ (WarningCount (), warnings + 1) << told;
    EXPECT_NE (told.find ("\"Demo/Images/stone.tga\" is used"), std::string::npos) << told;
}

// What a load gave the driver and the heap goes back: the scene's items and entries, then the
// shared tables' buffers and textures, so that tools and tests can free what they loaded.
TEST_F (PrepareTest, ReleasedScenesAndTablesGiveBackWhatTheLoadMade)
{
    archive.Add ("Demo/stone.tga", FlatImage (90, 90, 90));
    LwoObjectData object;
    AddSurface (object, "Stone", {1, 1, 1});
    object.surfaces[0].layers = {LwoLayer {.uvMap = "UV"}};
    object.clips = {{"Demo/stone.tga"}};
    AddSquare (object, {0, 0, 0}, 1, 2, false, 0, "UV");
    archive.Add ("Demo/a.lwo", WriteLwoObject (object));
    // The object is used twice, so both items lean on one mesh entry and releasing the scene must
    // leave that entry alone.
    QuarnScene* scene = Load ({"Demo/a.lwo", "Demo/a.lwo"});
    ASSERT_NE (scene, nullptr);
    QuarnRenderBuffer* state = UseRenderTestState ();
    // Copied by value, as the release clears the tables' pointers and the buffer and texture names
    // are still needed for the checks after it.
    const QuarnSurfaceData surface = state->meshes.objectData[0].surfaces[0];
    const uint32_t texture = state->textures.images[0].textures[0];
    // Confirms that the names are live to begin with; otherwise the checks that they are gone
    // would pass without proving anything.
    ASSERT_TRUE (glExt.glIsBufferARB (surface.vertexBuffer) && glExt.glIsBufferARB (surface.indexBuffer));
    ASSERT_TRUE (glIsTexture (texture));

    // The scene goes first and the shared tables after it, so the test can see between the two
    // steps that the buffers outlive the scene.
    ReleaseSceneObjects (scene);
    EXPECT_EQ (scene->objects, nullptr);
    EXPECT_EQ (scene->objectCount, 0);
    EXPECT_TRUE (glExt.glIsBufferARB (surface.vertexBuffer)) << "the mesh table keeps what the scene shared";

    ReleaseMeshTable (&state->meshes);
    ReleaseTextureTable (&state->textures);
    EXPECT_EQ (state->meshes.objectDataCount, 0);
    EXPECT_EQ (state->textures.imageCount, 0);
    EXPECT_EQ (state->meshes.objectData[0].surfaces, nullptr);
    EXPECT_EQ (state->textures.images[0].textures, nullptr);
    EXPECT_FALSE (glExt.glIsBufferARB (surface.vertexBuffer));
    EXPECT_FALSE (glExt.glIsBufferARB (surface.indexBuffer));
    EXPECT_FALSE (glIsTexture (texture));
    // Catches a GL error that the releases or the queries above may have left behind.
    EXPECT_EQ (glGetError (), GLenum (GL_NO_ERROR));
}

// Objects past a limit of the data model are refused with a message naming them.
TEST_F (PrepareTest, ObjectsPastALimitAreRefused)
{
    LwoObjectData twoMaps;
    AddSurface (twoMaps, "Front", {1, 1, 1});
    AddSurface (twoMaps, "Back", {1, 1, 1});
    archive.Add ("Demo/white.tga", FlatImage (255, 255, 255));
    twoMaps.clips = {{"Demo/white.tga"}};
    // The two bump layers sit on different surfaces and each is fine alone. What is refused is two
    // maps within one object, so the limit counts over all its surfaces.
    twoMaps.surfaces[0].layers = {LwoLayer {.channel = "BUMP", .uvMap = "UV"}};
    twoMaps.surfaces[1].layers = {LwoLayer {.channel = "BUMP", .uvMap = "Other"}};
    AddSquare (twoMaps, {0, 0, 0}, 1, 2, false, 0, "UV");
    AddSquare (twoMaps, {3, 0, 0}, 1, 2, false, 1, "Other");
    archive.Add ("Demo/twomaps.lwo", WriteLwoObject (twoMaps));

    // 21846 separate triangles need 65538 vertices, two more than 16-bit indices reach.
    LwoObjectData big;
    AddSurface (big, "Sand", {1, 1, 1});
    // The triangles are laid out 200 to a row, one unit apart and half a unit wide, so no two
    // touch. They all face the same way, and vertices are shared where point and normal agree, so
    // points in common would bring the count back under the limit.
    for (uint32_t t = 0; t < 21846; ++t) {
        const float x = static_cast<float> (t % 200), y = static_cast<float> (t / 200);
        big.points.push_back ({x, y, 0});
        big.points.push_back ({x, y + 0.5f, 0});
        big.points.push_back ({x + 0.5f, y + 0.5f, 0});
        big.polygons.push_back ({{3 * t, 3 * t + 1, 3 * t + 2}, 0});
    }
    archive.Add ("Demo/big.lwo", WriteLwoObject (big));

    // Each refusal leaves the mesh table as it was: no entry, no buffers.
    QuarnRenderBuffer* state = UseRenderTestState ();
    // tableEntries is the number of objects the mesh table pretends to hold before the load. The
    // last row uses the same file as the first but expects the message about the full table, so
    // that check must come before the one for bump maps.
    const struct {
        const char* object;
        int tableEntries;
        const char* message;
    } cases[] = {
        {"Demo/twomaps.lwo", 0, "Object Demo/twomaps.lwo has two different BumpUV maps"},
        {"Demo/big.lwo", 0, "Object Demo/big.lwo: surface \"Sand\" needs more than 65536 vertices (16-bit indices)"},
        {"Demo/twomaps.lwo", kMaxObjectData, "Object Demo/twomaps.lwo: more than 256 object files; the mesh table is full"},
    };
    for (const auto& c : cases) {
        // Only the count is set; no entries stand behind it. This reaches the limit without
        // loading 256 files.
        state->meshes.objectDataCount = c.tableEntries;
        QuarnError error {};
        EXPECT_EQ (Load ({c.object}, &error), nullptr) << c.object;
        EXPECT_STREQ (error.message, c.message);
        EXPECT_EQ (error.exitCode, 1);
        EXPECT_EQ (state->meshes.objectDataCount, c.tableEntries) << c.object;
        EXPECT_EQ (state->meshes.objectData[0].surfaces, nullptr) << c.object << ": the refused entry is given back";
        // Takes back the made-up count, so that later code does not treat empty entries as loaded
        // objects.
        state->meshes.objectDataCount = 0;
    }
}

// The surface blocks of an LWO2 file by their header id ("IMAP", "PROC" …), and its top-level
// envelopes, counted by walking the chunks here rather than through the reader.
struct BlockCensus {
    std::map<std::string, int> blocks;
    int envelopes = 0;
};

// Reads four bytes with the highest first: 00 00 01 02 gives 258. The caller makes sure that i + 3
// is still inside the data. The casts come before the shifts so that a high top byte does not
// overflow an int.
uint32_t BigU4 (const std::vector<uint8_t>& d, size_t i)
{
    return uint32_t (d[i]) << 24 | uint32_t (d[i + 1]) << 16 | uint32_t (d[i + 2]) << 8 | d[i + 3];
}

// LWO3: every group is a FORM with a 4-byte size, at any depth (a node graph's textures too); a
// FORM BLOK's first child, a FORM, says the block's kind.
void CountWideBlocks (const std::vector<uint8_t>& d, size_t from, size_t end, int depth, BlockCensus& census)
{
    for (size_t i = from; i + 8 <= end;) {
        const std::string id (d.begin () + long (i), d.begin () + long (i) + 4);
        const uint32_t size = BigU4 (d, i + 4);
        // Cut off at the end of the enclosing group, so a size that claims too much cannot lead
        // the nested walk outside it.
        const size_t next = std::min (end, i + 8 + size);
        if (id == "FORM" && i + 12 <= next) {
            const std::string kind (d.begin () + long (i) + 8, d.begin () + long (i) + 12);
            // Only depth 0 counts, which leaves out envelopes nested inside surfaces or other
            // groups. An envelope may be a FORM of kind ENVL or a plain ENVL chunk; the check
            // after this block takes the plain form, and no chunk can match both.
            census.envelopes += depth == 0 && kind == "ENVL";
            // From the start of the group: FORM, size and BLOK take 12 bytes, the child's FORM and
            // size 8 more, so the kind is at 20 and 24 bytes are needed.
            if (kind == "BLOK" && i + 24 <= next && std::string (d.begin () + long (i) + 12, d.begin () + long (i) + 16) == "FORM")
                ++census.blocks[std::string (d.begin () + long (i) + 20, d.begin () + long (i) + 24)];
            // Goes in behind the id, the size and the kind, so that the walk starts on the first
            // child's header.
            CountWideBlocks (d, i + 12, next, depth + 1, census);
        }
        census.envelopes += depth == 0 && id == "ENVL";
        // An odd size is followed by a pad byte that the size does not include: a size of 5 moves
        // on by 8 + 5 + 1 = 14.
        i += 8 + size + (size & 1);
    }
}

BlockCensus CountBlocks (const std::vector<uint8_t>& d)
{
    auto u4 = [&] (size_t i) { return BigU4 (d, i); };
    BlockCensus census;
    // The form type is at byte 8, after FORM and the file's size. Anything but LWO3 takes the walk
    // below, and data too short for a chunk after the 12-byte header gives an empty census.
    if (d.size () >= 12 && std::string (d.begin () + 8, d.begin () + 12) == "LWO3") {
        CountWideBlocks (d, 12, d.size (), 0, census);
        return census;
    }
    for (size_t i = 12; i + 8 <= d.size ();) {
        const std::string id (d.begin () + long (i), d.begin () + long (i) + 4);
        const uint32_t size = u4 (i + 4);
        census.envelopes += id == "ENVL";
        if (id == "SURF") {
            size_t j = i + 8;
            const size_t end = std::min (d.size (), j + size);
            // A surface opens with two zero-terminated strings, each padded to an even length with
            // its terminator counted: "Floor" takes 6 bytes, a four-letter name also 6, and an
            // empty one 2. Skipping them wrongly would put every later header out of step.
            for (int name = 0; name < 2; ++name) {
                size_t n = 0;
                while (j + n < end && d[j + n] != 0)
                    ++n;
                j += n + 1 + ((n + 1) & 1);
            }
            // Chunks inside a surface have a 6-byte header with a 2-byte size, unlike the 8-byte
            // one at the top level.
            while (j + 6 <= end) {
                const std::string sub (d.begin () + long (j), d.begin () + long (j) + 4);
                const uint32_t subSize = uint32_t (d[j + 4]) << 8 | d[j + 5];
                if (sub == "BLOK" && j + 10 <= end)
                    ++census.blocks[std::string (d.begin () + long (j) + 6, d.begin () + long (j) + 10)];
                j += 6 + subSize + (subSize & 1);
            }
        }
        i += 8 + size + (size & 1);
    }
    return census;
}

// Real files from other tools prepare with nothing lost silently: each image block draws an image
// (the file an exporter's path names is found by its file name), and every other block, vertex
// colour map, envelope and transparency without an alpha layer is named in a warning.
TEST_F (PrepareTest, RealFilesDrawTheirTexturesOrNameWhatTheySkip)
{
    const fs::path folder = fs::path (kLightWaveFixtures);
    ASSERT_TRUE (fs::exists (folder / "README.md")) << "no LightWave fixtures in " << folder;
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator (folder))
        if (entry.path ().extension () == ".lwo")
            files.push_back (entry.path ());
    // Directory order is not specified; sorting gives the same run order on each machine.
    std::sort (files.begin (), files.end ());
    // Without a minimum, a folder with few or no objects would let the loop below pass having
    // tested next to nothing.
    ASSERT_GE (files.size (), 50u);
    for (const fs::path& file : files) {
        const std::string relative = fs::relative (file, folder).string ();
        SCOPED_TRACE (relative);
        std::ifstream in (file, std::ios::binary);
        // The extra parentheses keep this from being read as a function declaration.
        const std::vector<uint8_t> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char> ());
        const std::string name = "Objects/" + relative;

        // The object alone first, for the names of its images; then each image under its file
        // name in a folder of its own, as a creator's archive might hold it.
        archive.entries.clear ();
        archive.Add (name, bytes);
        archive.Open ();
        QuarnSimpleTriangleObject* read = nullptr;
        ASSERT_TRUE (ReadObject (name.c_str (), &read, MustSucceed ()));
        int notDrawn[kNotDrawnKinds];
        // The counts are copied out because the object is freed long before the warnings are
        // compared with them.
        std::memcpy (notDrawn, read->notDrawn, sizeof notDrawn);
        int layers = 0;
        for (int i = 0; i < read->surfaceCount; ++i) {
            const QuarnSimpleSurface& surface = read->surfaces[i];
            layers += surface.layerCount;
            // A surface that draws black with no texture is one whose material was not found.
            const bool black = surface.color[0] == 0 && surface.color[1] == 0 && surface.color[2] == 0;
            EXPECT_TRUE (!black || surface.layerCount > 0 || notDrawn[kNotDrawnNodeMaterials] > 0) << surface.name;
        }
        for (int c = 0; c < read->clipCount; ++c) {
            const std::string clip = read->clips[c].name;
            // Keeps what follows the last slash, backslash or colon: "C:\Pics\wood.jpg" becomes
            // "wood.jpg". With no separator, npos + 1 wraps to 0 and the whole name stays. The
            // content is a PNG whatever the extension says.
            archive.Add ("Textures/" + clip.substr (clip.find_last_of ("/\\:") + 1), WritePNG (ColourPicture ()));
        }
        FreeObject (read);

        const BlockCensus census = CountBlocks (bytes);
        int otherBlocks = 0;
        for (const auto& [id, count] : census.blocks)
            otherBlocks += id == "IMAP" ? 0 : count;
        const auto imageBlocks = census.blocks.find ("IMAP");
        // The reader's layers are held against the separate census, so an image block the reader
        // drops without a word shows up here.
        EXPECT_EQ (layers, imageBlocks == census.blocks.end () ? 0 : imageBlocks->second) << "every image block draws";
        // The three kinds are compared as a sum, because the census knows only whether a block is
        // an image or not.
        EXPECT_EQ (notDrawn[kNotDrawnProcedural] + notDrawn[kNotDrawnGradient] + notDrawn[kNotDrawnShader], otherBlocks);
        EXPECT_EQ (notDrawn[kNotDrawnEnvelopes], census.envelopes);

        // Empties both tables before each file, so that neither an object nor an image of the same
        // name from the previous file can stand in for this one.
        ReleaseMeshTable (&UseRenderTestState ()->meshes);
        ReleaseTextureTable (&UseRenderTestState ()->textures);
        testing::internal::CaptureStderr ();
        QuarnScene* scene = Load ({name});
        const std::string told = testing::internal::GetCapturedStderr ();
        ASSERT_NE (scene, nullptr);
        const QuarnObject& object = scene->objects[0];
        // Each layer's image must have a texture in the driver; an entry in the table alone is not
        // enough.
        for (int s = 0; s < object.surfaceCount; ++s)
            for (int k = 0; k < PreparedSurface (object, s)->layerCount; ++k)
                EXPECT_NE (UseRenderTestState ()->textures.images[PreparedSurface (object, s)->layerImage[k]].textures[0], 0u);
        // Ties the counts from the first reading to the text of the second: each kind with a count
        // above zero must be named together with that number.
        for (int kind = 0; kind < kNotDrawnKinds; ++kind)
            if (notDrawn[kind] > 0) {
                EXPECT_NE (told.find (name + ": not drawn: " + std::to_string (notDrawn[kind]) + " " + NotDrawnName (kind)),
                           std::string::npos)
                    << told;
            }
    }
    // What the fixtures are known to hold.
    const struct {
        // The loop above asks for a warning only where a count is above zero, so a kind that was
        // never counted would slip through. Vertex colours and transparency are not in the census
        // either, which leaves these files to prove that they are noticed.
        const char* file;
        int kind;
    } known[] = {
        {"assimp/LWO2/UglyVertexColors.lwo", kNotDrawnVertexColours},
        {"assimp/LWO2/box_2vc_1unused.lwo", kNotDrawnVertexColours},
        {"assimp/LWO2/shader_test/CellShader.lwo", kNotDrawnShader},
        {"assimp/LWO2/transparency.lwo", kNotDrawnTransparency},
        {"assimp/LWO2/sphere_with_gradient.lwo", kNotDrawnEnvelopes},
    };
    for (const auto& k : known) {
        // These files are only read, not prepared, so the archive needs nothing but the object
        // itself, under a short name.
        archive.entries.clear ();
        std::ifstream in (folder / k.file, std::ios::binary);
        archive.Add ("x.lwo", std::vector<uint8_t> ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char> ()));
        archive.Open ();
        QuarnSimpleTriangleObject* read = nullptr;
        ASSERT_TRUE (ReadObject ("x.lwo", &read, MustSucceed ()));
        EXPECT_GT (read->notDrawn[k.kind], 0) << k.file << " " << NotDrawnName (k.kind);
        FreeObject (read);
    }
}

}  // namespace
