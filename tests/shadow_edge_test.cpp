// The line where a smooth body's lit top meets its own shadow, as the player draws it at each shadow
// map size: one clean edge along the line where the body's normal turns level, without teeth of the
// map's texels.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/png_picture.h"
#include "tests/run_command.h"
#include "tools/writers/envelope_writer.h"
#include "tools/writers/image_writer.h"
#include "tools/writers/lwo_writer.h"
#include "tools/writers/scene_writer.h"

namespace {

namespace fs = std::filesystem;

constexpr float kPi = 3.14159265f;
constexpr float kAxisHeight = 3.2f;       // the body's axis, 6.3 units below the box's top as the whale swims
constexpr int kSides = 48;

// An open cylinder of radius 1 and length 6 along x at the axis height, smooth-shaded, facing out;
// with caustics, it carries an additive caustics layer of a black picture, as the film's whale
// carries one of light.
LwoObjectData Cylinder (bool caustics)
{
    LwoObjectData object;
    LwoSurface surface;
    surface.name = "Body";
    surface.color = {1, 1, 1};
    surface.smoothingAngle = 1.0f;
    if (caustics) {
        LwoLayer layer;
        layer.channel = "SPEC";
        layer.opacityType = 7;
        surface.layers = {layer};
        object.clips = {{"Demo/black.tga"}};
    }
    object.tags = {"Body"};
    object.surfaces = {surface};
    for (int k = 0; k < kSides; ++k) {
        const float a = 2 * kPi * float (k) / kSides;
        for (const float x : {-3.0f, 3.0f})
            object.points.push_back ({x, kAxisHeight + std::sin (a), std::cos (a)});
    }
    // The reader's face normal is (P0 - P1) x (P0 - P2); each triangle is wound to face away from the axis.
    auto add = [&] (uint32_t p0, uint32_t p1, uint32_t p2) {
        const auto& a = object.points[p0];
        const auto& b = object.points[p1];
        const auto& c = object.points[p2];
        const float u[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]}, v[3] = {a[0] - c[0], a[1] - c[1], a[2] - c[2]};
        const float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        const float out = n[1] * (a[1] + b[1] + c[1] - 3 * kAxisHeight) + n[2] * (a[2] + b[2] + c[2]);
        if (out > 0)
            object.polygons.push_back ({{p0, p1, p2}, 0});
        else
            object.polygons.push_back ({{p0, p2, p1}, 0});
    };
    for (uint32_t k = 0; k < kSides; ++k) {
        const uint32_t next = (k + 1) % kSides;
        add (2 * k, 2 * k + 1, 2 * next);
        add (2 * next, 2 * k + 1, 2 * next + 1);
    }
    return object;
}

EnvelopeData Constant (float value)
{
    return MakeEnvelopeData ({{0, value}}, 3);
}

class ShadowEdgeTest : public testing::Test {
protected:
    fs::path folder = fs::temp_directory_path () / ("quarn-shadow-edge-" + std::to_string (getpid ()));

    void TearDown () override { fs::remove_all (folder); }

    void Pack (bool caustics)
    {
        fs::remove_all (folder);
        fs::create_directories (folder / "data/Demo");
        const fs::path demo = folder / "data/Demo";
        ASSERT_TRUE (SaveFileBytes ((demo / "body.lwo").string (), WriteLwoObject (Cylinder (caustics))));
        ASSERT_TRUE (SaveFileBytes ((demo / "black.tga").string (),
                                    WriteTGA (MakeRasterImage (8, 8, 3, [] (int, int, uint8_t* p) { p[0] = p[1] = p[2] = 0; }), 24, false)));
        // The body seen from the side at its axis height, so that the line where its normal turns
        // level (at that height) is the picture's middle row; a sun from behind the camera, 30 degrees up, lights
        // it above and below that line.
        SceneRecord scene;
        SceneObjectRecord body;
        body.name = "Demo/body.lwo";
        body.motion = StillMotion (0, 0, 0, 25 * kPi / 180);  // across the map's texel rows, as a whale turns
        scene.objects = {body};
        SceneLightRecord sun;
        sun.motion = StillMotion (0, 10, 0, 0, 30 * kPi / 180);
        scene.lights = {sun};
        scene.cameras.resize (1);
        scene.cameras[0].name = "Side";
        scene.cameras[0].motion = StillCameraMotion (0, kAxisHeight, -10);
        // The cliff's look: plain shadows at 0.2 light, depth scale 0.1, a box 26 units wide whose
        // top lies 9.5 units up, as the film's whale swims in it.
        std::ofstream (demo / "Scena_z_skarpa_babelki.lws") << WriteScene (scene);
        const float box[4] = {0, 9.5f, 0, 13};
        const char* axes[4] = {"X", "Y", "Z", "W"};
        for (int i = 0; i < 4; ++i)
            std::ofstream (demo / (std::string ("Shadow_scena_skarpa") + axes[i] + ".env")) << WriteEnvelopeBlock (Constant (box[i]));
        std::ofstream (demo / "Obwiednia_Contrast_to_Zero_Skarpa.env") << WriteEnvelopeBlock (Constant (1));
        std::ofstream (demo / "Obwiednia_Fade_to_Black_Skarpa.env") << WriteEnvelopeBlock (Constant (0));
        std::ofstream (demo / "ClipScript.txt") << "begin\nend\n";
        ASSERT_TRUE (SaveFileBytes ((demo / "VodidAvore.jpg").string (),
                                    WriteJPEG (MakeRasterImage (64, 64, 3, [] (int, int, uint8_t* p) { p[0] = p[1] = p[2] = 90; }), 90)));
        std::ofstream (demo / "Skrypt.txt")
            << "init\n set maxscenes 1\n set global duration 0:03:0\n set global end 0:03:0\nend_init\n"
               "begin\n load scene Body Demo/Scena_z_skarpa_babelki.lws\n"
               " play scene Body Side at 0:00:0 from 0:00:0 to 0:03:0\nend\n";
        const CommandRun pack = RunCommand (std::string (QUARN_BINARY_DIR) + "/quarn-tool pack " +
                                            (folder / "data").string () + " -o " + (folder / "demo.dat").string ());
        ASSERT_EQ (pack.status, 0) << pack.out;
    }
    Picture Shoot (int shadowMap)
    {
        const std::string file = (folder / ("edge" + std::to_string (shadowMap) + ".png")).string ();
        const CommandRun run = RunCommand ("cd " + folder.string () + " && " + QUARN_BINARY_DIR +
                                           "/quarn --headless --no-music --quiet --mode 640x480 --shadow-map " +
                                           std::to_string (shadowMap) + " --shot 1000 " + file + " demo.dat");
        EXPECT_EQ (run.status, 0) << run.out;
        return ReadPNG (file);
    }
};

TEST_F (ShadowEdgeTest, ASmoothBodysOwnShadowMeetsItsLitTopAlongOneCleanLine)
{
    for (const bool caustics : {true, false}) {
        Pack (caustics);
        for (const int size : {512, 1024}) {
            const std::string what = std::string (caustics ? "with" : "without") + " caustics, map " + std::to_string (size);
            const Picture shot = Shoot (size);
            ASSERT_EQ (shot.width, 640) << what;
            ASSERT_EQ (shot.height, 480) << what;
            // Columns over the body's middle four units; rows over the middle 0.6 of its radius
            // above and below its axis, where the sun gives the flank at least 0.4 of its light. In
            // each column the edge is where the grey falls through half the brightest grey of the
            // column: it must do so once, on the same row (give or take a pixel or two) in every
            // column, just below the axis, where the normal turns down.
            constexpr int kCentre = 240, kReach = 48;
            int lowest = kCentre + kReach, highest = kCentre - kReach, badColumns = 0;
            for (int x = 160; x < 480; x += 2) {
                int brightest = 0;
                for (int y = kCentre - kReach; y <= kCentre + kReach; ++y)
                    brightest = std::max (brightest, shot.Grey (x, y));
                ASSERT_GT (brightest, 120) << what << ": the lit flank at column " << x;
                int crossings = 0, row = -1;
                for (int y = kCentre - kReach; y < kCentre + kReach; ++y)
                    if (2 * shot.Grey (x, y) >= brightest && 2 * shot.Grey (x, y + 1) < brightest) {
                        ++crossings;
                        row = y;
                    }
                badColumns += crossings != 1;
                if (crossings == 1) {
                    lowest = std::min (lowest, row);
                    highest = std::max (highest, row);
                }
            }
            EXPECT_EQ (badColumns, 0) << what << ": columns whose flank goes dark more than once, or never";
            EXPECT_LE (highest - lowest, 3) << what << ": the edge's rows run from " << lowest << " to " << highest;
            EXPECT_GE (lowest, kCentre) << what << ": the edge lies where the normal turns down";
            EXPECT_LE (highest, kCentre + 10) << what << ": the edge lies where the normal turns down";
        }
    }
}

}  // namespace
