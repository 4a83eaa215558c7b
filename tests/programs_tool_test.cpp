// quarn-tool programs as a creator uses it: the programs the player writes for a scene's surfaces.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/writers/archive_writer.h"
#include "tools/writers/image_writer.h"
#include "tools/writers/lwo_writer.h"
#include "tools/writers/scene_writer.h"
#include "tests/run_command.h"

namespace {

namespace fs = std::filesystem;

// Runs the programs command and hands back its exit status and output. The arguments are one
// string, so a test can append an option such as --nv to the archive and scene.
CommandRun Tool (const std::string& arguments)
{
    return RunQuarnTool ("programs " + arguments);
}

// A quad with two surfaces: a plain textured one and, when asked, one with two caustics layers.
LwoObjectData Quad (bool withFault)
{
    LwoObjectData o;
    o.tags = {"Floor", "Water"};
    // Two quads that share the edge between points 2 and 3. The number after each polygon's points
    // is an index into tags, which ties it to Floor or Water.
    o.points = {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}, {2, 0, 1}, {2, 0, 0}};
    o.polygons = {{{0, 1, 2, 3}, 0}, {{3, 2, 4, 5}, 1}};
    o.uvMaps = {{"Texture", {{0, {0, 0}}, {1, {0, 1}}, {2, {1, 1}}, {3, {1, 0}}, {4, {2, 1}}, {5, {2, 0}}}}};
    o.clips = {{"Demo/Tex/floor.tga"}};
    LwoSurface floor {.name = "Floor"};
    // Clips are numbered from 1 here, so this is the floor.tga entry above.
    floor.layers = {{.uvMap = "Texture", .clip = 1}};
    LwoSurface water {.name = "Water", .specular = 0.5f};
    // The second layer has no UV map, and with the channel SPEC and opacity type 7 the tool
    // reports it as ADD_BLEND|CAUSTICS, without UV_MAPPED.
    water.layers = {{.uvMap = "Texture", .clip = 1}, {.channel = "SPEC", .opacityType = 7, .clip = 1}};
    if (withFault)
        water.layers.push_back ({.channel = "SPEC", .opacityType = 7, .clip = 1});
    o.surfaces = {floor, water};
    return o;
}

class ProgramsToolTest : public testing::Test {
protected:
    // The process id keeps test processes that run at the same time out of each other's folder.
    // Within one process the name is used again, which works because TearDown removes the folder.
    fs::path folder = fs::temp_directory_path () / ("quarn-programs-tool-" + std::to_string (getpid ()));
    void SetUp () override { fs::create_directories (folder); }
    void TearDown () override { fs::remove_all (folder); }

    // demo.dat with the scene (two items of the same object and a point light) and its object.
    std::string Archive (bool withFault)
    {
        SceneRecord scene;
        SceneObjectRecord item;
        item.name = "Demo/Obj/quad.lwo";
        // The same object twice, so the second item's surfaces need programs that were already
        // printed and the tool has something to refer back to.
        scene.objects = {item, item};
        SceneLightRecord light;
        light.type = 1;
        scene.lights = {light};
        scene.cameras = {SceneCameraRecord {}};
        const std::string text = WriteScene (scene);
        // A grey ramp; the largest value is 3 * 60 + 3 = 183, so the cast to eight bits loses
        // nothing.
        const RasterImage picture = MakeRasterImage (4, 4, 3, [] (int x, int y, uint8_t* p) { p[0] = p[1] = p[2] = uint8_t (x * 60 + y); });
        std::vector<uint8_t> image;
        std::string error;
        // The entry names must match the names inside the data: the scene asks for
        // Demo/Obj/quad.lwo and the object for Demo/Tex/floor.tga. The checks are non-fatal
        // because gtest's ASSERT macros cannot be used in a function that returns a value.
        EXPECT_TRUE (BuildArchive ({{"Demo/Test.lws", std::vector<uint8_t> (text.begin (), text.end ())},
                                    {"Demo/Obj/quad.lwo", WriteLwoObject (Quad (withFault))},
                                    {"Demo/Tex/floor.tga", WriteTGA (picture, 24, false)}},
                                   false, &image, &error))
            << error;
        const std::string path = (folder / "demo.dat").string ();
        EXPECT_TRUE (SaveFileBytes (path, image));
        return path;
    }
};

// Looks for pieces of the output rather than the whole, so lines between them may change. Pieces
// that span several lines still fix the order within themselves.
TEST_F (ProgramsToolTest, PrintsFeaturesKeysAndTextsOncePerProgram)
{
    const CommandRun run = Tool (Archive (false) + ":Demo/Test.lws");
    ASSERT_EQ (run.status, 0) << run.out;
    // The keys follow from one point light and one colour layer: 1 << 5 plus 1 << 9 is 0x220, and
    // 1 << 6 plus 1 << 9 is 0x240. The second item prints a reference instead of its texts, since
    // its Floor needs the same programs.
    for (const char* piece : {
             "object 0 Demo/Obj/quad.lwo\nsurface 0 \"Floor\"\n",
             "lights 1 point\nlayers 1 MULTIPLY_BLEND|UV_MAPPED\nvertex-key 0x00000220\nfragment-key 0x00000240\n"
             "vertex-program\n!!ARBvp1.0\nOPTION ARB_position_invariant;\n",
             "fragment-program\n!!ARBfp1.0\nOPTION ARB_precision_hint_fastest;TEMP color,",
             "surface 1 \"Water\"\n",
             "layers 2 MULTIPLY_BLEND|UV_MAPPED ADD_BLEND|CAUSTICS\n",
             "object 1 Demo/Obj/quad.lwo\nsurface 0 \"Floor\"\n",
             "vertex-program same as object.0.surface.0\nfragment-program same as object.0.surface.0\n",
         })
        EXPECT_NE (run.out.find (piece), std::string::npos) << piece << "\nin:\n" << run.out;

    // Archive writes the same file again, so the scene is unchanged and the option accounts for
    // the different fragment text.
    const CommandRun nv = Tool (Archive (false) + ":Demo/Test.lws --nv");
    ASSERT_EQ (nv.status, 0) << nv.out;
    EXPECT_NE (nv.out.find ("dialect nv\n"), std::string::npos);
    EXPECT_NE (nv.out.find ("fragment-program\n!!FP1.0\nDEFINE two=2;"), std::string::npos) << nv.out;
}

// A surface that cannot be written is reported under its own heading, and the run ends with status
// 1.
TEST_F (ProgramsToolTest, SurfacesTheProgramsCannotTakeAreNamed)
{
    const CommandRun run = Tool (Archive (true) + ":Demo/Test.lws");
    EXPECT_EQ (run.status, 1);
    EXPECT_NE (run.out.find ("surface 1 \"Water\"\n"), std::string::npos) << run.out;
    EXPECT_NE (run.out.find ("fault layers 2 and 3 are both caustics (SPEC) layers; a surface takes one\n"),
               std::string::npos)
        << run.out;
    // One faulty surface counts twice, because the scene holds two items of the object.
    EXPECT_NE (run.out.find ("Demo/Test.lws: 2 surfaces the programs cannot take"), std::string::npos) << run.out;
}

}  // namespace
