// quarn-tool object as a creator uses it: what an object file holds, from disk or from an archive.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/writers/archive_writer.h"
#include "tools/writers/lwo_writer.h"
#include "tests/run_command.h"

namespace {

namespace fs = std::filesystem;

CommandRun Tool (const std::string& arguments)
{
    return RunQuarnTool ("object " + arguments);
}

// The expected lines of the tests come from these values: a unit square at y = 0 with one surface,
// two texture layers, one UV map and two clips. It returns by value, so a test can edit its own
// object without affecting the others.
LwoObjectData Quad ()
{
    LwoObjectData o;
    o.tags = {"Floor"};
    o.points = {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}};
    o.polygons = {{{0, 1, 2, 3}, 0}};
    // Each point's UV is its own (x, z), so point 1 at (0, 0, 1) gets (0, 1).
    o.uvMaps = {{"Texture", {{0, {0, 0}}, {1, {0, 1}}, {2, {1, 1}}, {3, {1, 0}}}}};
    o.clips = {{"Images/floor.jpg"}, {"Images/wave", 2, ".tga", 0, 8}};
    // The tool prints the glossiness as an exponent, 2 to the power 10 * g + 2: 0.4 gives 2 to the
    // 6th, the 64 expected below.
    LwoSurface floor {.name = "Floor", .glossiness = 0.4f, .side = true};
    // The clip numbers count from 1 in the order of o.clips, so layer 0 shows the still and layer
    // 1 the sequence.
    floor.layers = {{.uvMap = "Texture", .clip = 1}, {.channel = "LUMI", .opacityType = 7, .clip = 2}};
    o.surfaces = {floor};
    return o;
}

class ObjectToolTest : public testing::Test {
protected:
    // The process id keeps test processes running at once out of each other's files. Tests within
    // one process get the same path, so each must leave it removed for the next.
    fs::path folder = fs::temp_directory_path () / ("quarn-object-tool-" + std::to_string (getpid ()));
    void SetUp () override { fs::create_directories (folder); }
    void TearDown () override { fs::remove_all (folder); }
};

TEST_F (ObjectToolTest, PrintsWhatThePlayerKeeps)
{
    const std::string path = (folder / "floor.lwo").string ();
    std::string error;
    ASSERT_TRUE (SaveLwoObject (Quad (), path, &error)) << error;
    const CommandRun run = Tool (path);
    ASSERT_EQ (run.status, 0) << run.out;
    // Each string is looked for on its own, so the order between entries is not checked. A closing
    // newline pins the end of a value: "points 4\n" does not match "points 40".
    for (const char* line : {"points 4\n", "triangles 2\n", "surfaces 1\n", "surface Floor\n", "  triangles 2\n",
                             "  glossiness 64\n", "  side 1\n", "  layers 2\n",
                             "  layer 0 channel COLR opacity-type 0 opacity 1 pixel-blending 1 wrap 1 1 uv-map 0 clip 1 "
                             "Images/floor.jpg\n",
                             "  layer 1 channel LUMI opacity-type 7", "uv-maps 1\nuv-map 0 Texture\n", "weight-maps 0\n",
                             "clip 1 still Images/floor.jpg\n", "clip 2 sequence Images/wave digits 2 suffix .tga frames 0 8\n"})
        EXPECT_NE (run.out.find (line), std::string::npos) << line << "\nin:\n" << run.out;
}

// A patch quad of an LWO3 file with clips counted from 0: the patch count and the clip each block
// matched, by the clip's own index.
TEST_F (ObjectToolTest, ShowsPatchesAndTheClipEachBlockMatched)
{
    LwoObjectData quad = Quad ();
    quad.lwo3 = true;
    quad.patches = true;
    quad.firstClipIndex = 0;
    // With clips counted from 0, these numbers swap the pictures of the two layers. A match that
    // still counted from 1 would give layer 0 the floor picture instead of the wave.
    quad.surfaces[0].layers[0].clip = 1;
    quad.surfaces[0].layers[1].clip = 0;
    const std::string path = (folder / "patch.lwo").string ();
    std::string error;
    ASSERT_TRUE (SaveLwoObject (quad, path, &error)) << error;
    const CommandRun run = Tool (path);
    ASSERT_EQ (run.status, 0) << run.out;
    // Each subdivision turns a quad into four: 1, 4, then 16 quads of two triangles each, which
    // makes 32.
    for (const char* line : {"triangles 32\npatches 1 subdivided 2 times\n", "  triangles 32\n",
                             " uv-map 0 clip 1 Images/wave\n", " uv-map 0 clip 0 Images/floor.jpg\n",
                             "clip 0 still Images/floor.jpg\n", "clip 1 sequence Images/wave"})
        EXPECT_NE (run.out.find (line), std::string::npos) << line << "\nin:\n" << run.out;
}

// Each layer says how it finds its texture coordinates: a UV map, or a projection with its axis,
// placement and wraps; the triangle corners that polygons give their own UVs are counted (the
// quad's point 1 is a corner of both its triangles).
TEST_F (ObjectToolTest, ShowsEachLayersMapping)
{
    LwoObjectData quad = Quad ();
    // This must be a reference, or the edits below would change a copy and not the object that is
    // saved.
    LwoLayer& tube = quad.surfaces[0].layers[1];
    tube.projection = 1;
    tube.axis = 1;
    tube.center = {0.5f, 0, -1};
    tube.size = {2, 3, 2};
    // Only the width wrap is set; the height keeps its default, hence "wraps 2 1".
    tube.wrapWidthAmount = 2;
    // Point 1 of polygon 0 gets (0.25, 1). The count of 2 depends on the quad being split between
    // points 1 and 3; a split between 0 and 2 would leave point 1 in one triangle.
    quad.cornerUVMaps = {{"Texture", {{1, 0, 0.25f, 1}}}};
    const std::string path = (folder / "tube.lwo").string ();
    std::string error;
    ASSERT_TRUE (SaveLwoObject (quad, path, &error)) << error;
    const CommandRun run = Tool (path);
    ASSERT_EQ (run.status, 0) << run.out;
    for (const char* line : {"  layer 0 mapping uv\n",
                             "  layer 1 mapping cylindrical axis Y center 0.5 0 -1 size 2 3 2 rotation 0 0 0 wraps 2 1\n",
                             "polygon-uv-corners 2\n"})
        EXPECT_NE (run.out.find (line), std::string::npos) << line << "\nin:\n" << run.out;
}

// What is read but drawn otherwise is listed by kind: a node-graph material that is neither a
// Standard nor a Principled BSDF node, a front projection; a Standard node's colour and texture are the surface's own.
TEST_F (ObjectToolTest, ListsWhatIsNotDrawnAsAsked)
{
    LwoObjectData quad = Quad ();
    quad.lwo3 = true;
    quad.surfaces[0].color = {0.25f, 0.5f, 1};
    quad.surfaces[0].materialNode = "Standard";
    quad.surfaces[0].layers[1].channel = "COLR";
    quad.surfaces[0].layers[1].projection = 4;
    LwoSurface other {.name = "Other", .materialNode = "Dielectric"};
    quad.surfaces.push_back (other);
    const std::string path = (folder / "nodes.lwo").string ();
    std::string error;
    ASSERT_TRUE (SaveLwoObject (quad, path, &error)) << error;
    const CommandRun run = Tool (path);
    ASSERT_EQ (run.status, 0) << run.out;
    for (const char* line : {"surface Floor\n", "  color 0.25 0.5 1 1\n", "  layers 2\n", "  layer 1 mapping front\n",
                             "not-drawn 1 node-graph materials", "not-drawn 1 front projections"})
        EXPECT_NE (run.out.find (line), std::string::npos) << line << "\nin:\n" << run.out;
}

// What LightWave draws and the engine's meaning does not is shown per surface: its points and
// lines, its SIDE value, its reflection image and its layers switched off.
TEST_F (ObjectToolTest, ShowsPointsLinesReflectionsAndLayersSwitchedOff)
{
    LwoObjectData quad = Quad ();
    quad.polygons.push_back ({{0}, 0});
    quad.polygons.push_back ({{0, 2}, 0});
    quad.polygons.push_back ({{1, 3}, 0});
    quad.surfaces[0].side = true;
    quad.surfaces[0].reflection = 0.25f;
    quad.surfaces[0].reflectionImage = 1;
    quad.surfaces[0].layers[0].enabled = false;
    const std::string path = (folder / "lines.lwo").string ();
    std::string error;
    ASSERT_TRUE (SaveLwoObject (quad, path, &error)) << error;
    const CommandRun run = Tool (path);
    ASSERT_EQ (run.status, 0) << run.out;
    for (const char* line : {"  points 1\n  lines 2\n", "  side 1\n  side-value 3\n", "  reflection 0.25 image ",
                             "  layer 0 switched-off\n", "not-drawn 1 points", "not-drawn 2 lines",
                             "not-drawn 1 surface reflection images", "not-drawn 1 image layers switched off"})
        EXPECT_NE (run.out.find (line), std::string::npos) << line << "\nin:\n" << run.out;
}

TEST_F (ObjectToolTest, ReadsFromAnArchiveAndReportsBadInput)
{
    std::vector<uint8_t> image;
    std::string error;
    // The bad object ends right after its four-byte FORM tag, with no size behind it, so the error
    // names byte 4.
    ASSERT_TRUE (BuildArchive ({{"Objects/floor.lwo", WriteLwoObject (Quad ())}, {"Objects/bad.lwo", {'F', 'O', 'R', 'M'}}},
                               true, &image, &error));
    const std::string archive = (folder / "demo.dat").string ();
    // The temporary stream closes at the end of this statement, so the archive is fully written
    // before the tool opens it.
    std::ofstream (archive, std::ios::binary).write (reinterpret_cast<const char*> (image.data ()), long (image.size ()));

    CommandRun run = Tool (archive + ":Objects/floor.lwo --layer 1");
    EXPECT_EQ (run.status, 0) << run.out;
    // Searching backwards from position 0 can match only at the start, so no warning may come
    // before the counts.
    EXPECT_EQ (run.out.rfind ("points 4\ntriangles 2\n", 0), 0u) << run.out;

    // A layer the file lacks shows layer 1, and says so.
    run = Tool (archive + ":Objects/floor.lwo --layer 2");
    EXPECT_EQ (run.status, 0) << run.out;
    EXPECT_NE (run.out.find ("warning: Object Objects/floor.lwo: layer 2 asked for, the file has 1; layer 1 is read "
                             "instead\npoints 4\ntriangles 2\n"),
               std::string::npos)
        << run.out;
    run = Tool (archive + ":Objects/bad.lwo");
    EXPECT_EQ (run.status, 1);
    EXPECT_NE (run.out.find ("Object Objects/bad.lwo: chunk FORM at byte 4"), std::string::npos) << run.out;
    // Layers count from 1, so 0 is a command line error with status 2, like missing arguments. An
    // object that cannot be read gives 1, and a layer past the last only warns.
    EXPECT_EQ (Tool (archive + ":Objects/floor.lwo --layer 0").status, 2);
    EXPECT_EQ (Tool ("").status, 2);
}

}  // namespace
