// A production whose pictures cannot be decoded still plays: each failure is shown and named, a
// magenta and black checker stands in, and the run ends with exit code 0.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/png_picture.h"
#include "tests/run_command.h"
#include "tools/writers/image_writer.h"
#include "tools/writers/scene_writer.h"

namespace {

namespace fs = std::filesystem;

class BadPictureTest : public testing::Test {
protected:
    fs::path folder = fs::temp_directory_path () / ("quarn-bad-picture-test-" + std::to_string (getpid ()));
    void SetUp () override { fs::remove_all (folder); }
    void TearDown () override { fs::remove_all (folder); }
};

// The loading picture is a JPEG cut short, which decodes with a warning, and the one clip, laid over
// the whole screen, is a TGA whose pixels are missing: the film plays, and the clip shows the
// checker's 4 x 4 squares.
TEST_F (BadPictureTest, FilmPlaysWithACheckerForEachBadPicture)
{
    fs::create_directories (folder / "data/Demo");
    SceneRecord scene;
    scene.cameras.resize (1);
    scene.cameras[0].name = "Cam";
    std::ofstream (folder / "data/Demo/Sky.lws") << WriteScene (scene);
    std::ofstream (folder / "data/Demo/Skrypt.txt")
        << "init\n set maxscenes 1\n set global duration 0:03:0\n set global end 0:03:0\nend_init\n"
           "begin\n load scene Sky Demo/Sky.lws\n play scene Sky Cam at 0:00:0 from 0:00:0 to 0:03:0\nend\n";
    std::ofstream (folder / "data/Demo/ClipScript.txt")
        << "begin\n load texture Demo/Title.tga Title\n"
           " play clip Title null at 0:00:0 to 0:03:0 0 0 1 1 0 0 1 1 null null null null null\nend\n";
    const RasterImage grey = MakeRasterImage (64, 64, 3, [] (int, int, uint8_t* p) { p[0] = p[1] = p[2] = 90; });
    std::vector<uint8_t> jpeg = WriteJPEG (grey, 90);
    jpeg.resize (jpeg.size () - 40);
    std::vector<uint8_t> tga = WriteTGA (grey, 24, false);
    tga.resize (100);
    ASSERT_TRUE (SaveFileBytes ((folder / "data/Demo/VodidAvore.jpg").string (), jpeg));
    ASSERT_TRUE (SaveFileBytes ((folder / "data/Demo/Title.tga").string (), tga));
    const CommandRun pack = RunQuarnTool ("pack " + (folder / "data").string () + " -o " + (folder / "demo.dat").string ());
    ASSERT_EQ (pack.status, 0) << pack.out;

    const CommandRun run = RunCommand ("cd " + folder.string () + " && " + QUARN_BINARY_DIR +
                                       "/quarn --headless --no-music --mode 640x480 --shot 1500 clip.png demo.dat");
    EXPECT_EQ (run.status, 0) << run.out;
    EXPECT_NE (run.out.find ("warning: Demo/VodidAvore.jpg: Premature end of JPEG file"), std::string::npos) << run.out;
    EXPECT_EQ (run.out.find ("Failure: Demo/VodidAvore.jpg"), std::string::npos) << run.out;
    EXPECT_NE (run.out.find ("Failure: Demo/Title.tga: "), std::string::npos) << run.out;
    EXPECT_NE (run.out.find ("warning: Demo/Title.tga: the picture cannot be decoded"), std::string::npos) << run.out;
    EXPECT_NE (run.out.find ("Failure: Demo/Title.tga: TGA reading failed"), std::string::npos) << run.out;

    const Picture shot = ReadPNG ((folder / "clip.png").string ());
    ASSERT_GE (shot.width, 640);
    ASSERT_GE (shot.height, 480);
    // The centres of the 4 x 4 squares are magenta or black, each unlike its neighbours.
    int colours[4][4];                    // 1 magenta, 0 black, -1 neither
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            const uint8_t* p = shot.At (shot.width * (2 * column + 1) / 8, shot.height * (2 * row + 1) / 8);
            const bool magenta = p[0] > 150 && p[1] < 80 && p[2] > 150;
            const bool black = p[0] < 80 && p[1] < 80 && p[2] < 80;
            colours[row][column] = magenta ? 1 : black ? 0 : -1;
            EXPECT_NE (colours[row][column], -1)
                << "square " << column << ", " << row << ": " << int (p[0]) << " " << int (p[1]) << " " << int (p[2]);
        }
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ (colours[row][column], (colours[0][0] + row + column) % 2) << "square " << column << ", " << row;
}

}  // namespace
