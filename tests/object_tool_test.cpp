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

LwoObjectData Quad ()
{
    LwoObjectData o;
    o.tags = {"Floor"};
    o.points = {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}};
    o.polygons = {{{0, 1, 2, 3}, 0}};
    o.uvMaps = {{"Texture", {{0, {0, 0}}, {1, {0, 1}}, {2, {1, 1}}, {3, {1, 0}}}}};
    o.clips = {{"Images/floor.jpg"}, {"Images/wave", 2, ".tga", 0, 8}};
    LwoSurface floor {.name = "Floor", .glossiness = 0.4f, .side = true};
    floor.layers = {{.uvMap = "Texture", .clip = 1}, {.channel = "LUMI", .opacityType = 7, .clip = 2}};
    o.surfaces = {floor};
    return o;
}

class ObjectToolTest : public testing::Test {
protected:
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
    for (const char* line : {"points 4\n", "triangles 2\n", "surfaces 1\n", "surface Floor\n", "  triangles 2\n",
                             "  glossiness 64\n", "  side 1\n", "  layers 2\n",
                             "  layer 0 channel COLR opacity-type 0 opacity 1 pixel-blending 1 wrap 1 1 uv-map 0 clip "
                             "Images/floor.jpg\n",
                             "  layer 1 channel LUMI opacity-type 7", "uv-maps 1\nuv-map 0 Texture\n", "weight-maps 0\n",
                             "clip 1 sequence Images/wave digits 2 suffix .tga frames 0 8\n"})
        EXPECT_NE (run.out.find (line), std::string::npos) << line << "\nin:\n" << run.out;
}

TEST_F (ObjectToolTest, ReadsFromAnArchiveAndReportsBadInput)
{
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE (BuildArchive ({{"Objects/floor.lwo", WriteLwoObject (Quad ())}, {"Objects/bad.lwo", {'F', 'O', 'R', 'M'}}},
                               true, &image, &error));
    const std::string archive = (folder / "demo.dat").string ();
    std::ofstream (archive, std::ios::binary).write (reinterpret_cast<const char*> (image.data ()), long (image.size ()));

    CommandRun run = Tool (archive + ":Objects/floor.lwo --layer 1");
    EXPECT_EQ (run.status, 0) << run.out;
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
    EXPECT_EQ (Tool (archive + ":Objects/floor.lwo --layer 0").status, 2);
    EXPECT_EQ (Tool ("").status, 2);
}

}  // namespace
