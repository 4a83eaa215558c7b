// The sample production's pictures as --shot writes them: no black band beyond a shadow box, no
// darkened screen edges, and the same frame at every picture size.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/png_picture.h"
#include "tests/run_command.h"

namespace {

namespace fs = std::filesystem;

class ProductionPictureTest : public testing::Test {
protected:
    fs::path folder = fs::temp_directory_path () / ("quarn-production-picture-" + std::to_string (getpid ()));
    void SetUp () override { fs::create_directories (folder); }
    void TearDown () override { fs::remove_all (folder); }

    // Shots of the sample production at the given times and mode, one picture per time.
    std::vector<Picture> Shoot (const char* mode, const std::vector<const char*>& times)
    {
        std::string command = std::string (QUARN_BINARY_DIR) + "/quarn --headless --no-music --mode " + mode;
        for (size_t i = 0; i < times.size (); ++i)
            command += std::string (" --shot ") + times[i] + " " + (folder / (std::to_string (i) + ".png")).string ();
        const CommandRun run = RunCommand ("cd / && " + command + " " + QUARN_BINARY_DIR + "/production/demo.dat");
        EXPECT_EQ (run.status, 0) << run.out;
        std::vector<Picture> pictures;
        for (size_t i = 0; i < times.size (); ++i)
            pictures.push_back (ReadPNG (folder / (std::to_string (i) + ".png")));
        return pictures;
    }
};

TEST_F (ProductionPictureTest, NoBlackBandBeyondTheShadowBoxNorDarkenedEdges)
{
    // 0:10 the seabed with the glowing pyramid, 0:23 the tunnel under its blur, 0:40 the cliff
    // with the whale's shadow, 0:52 the leap over the sea.
    const std::vector<const char*> times = {"0:10:0", "0:23:0", "0:40:0", "0:52:0"};
    const std::vector<Picture> shots = Shoot ("640x480", times);
    for (size_t i = 0; i < shots.size (); ++i) {
        const Picture& p = shots[i];
        ASSERT_EQ (p.width, 640) << times[i];
        ASSERT_EQ (p.height, 480) << times[i];
        // Each edge's outer two pixels against the band 8 to 16 pixels inside it.
        const struct {
            const char* edge;
            double outer, inner;
        } edges[] = {
            {"top", p.Mean (0, 0, 640, 2), p.Mean (0, 8, 640, 8)},
            {"bottom", p.Mean (0, 478, 640, 2), p.Mean (0, 464, 640, 8)},
            {"left", p.Mean (0, 0, 2, 480), p.Mean (8, 0, 8, 480)},
            {"right", p.Mean (638, 0, 2, 480), p.Mean (624, 0, 8, 480)},
        };
        for (const auto& e : edges)
            EXPECT_GT (e.outer, 0.9 * e.inner - 2) << times[i] << ": the " << e.edge << " edge is darkened";
    }
    // The leap's shadow box covers the sea in the middle of the picture; the foreground and the
    // far sea lie outside it and are lit like the sea inside.
    const Picture& leap = shots[3];
    const double inside = leap.Mean (0, 240, 640, 100);
    EXPECT_GT (leap.Mean (0, 420, 640, 60), 0.6 * inside) << "the foreground is black";
    EXPECT_GT (leap.Mean (0, 190, 640, 25), 0.6 * inside) << "the far sea is black";
}

TEST_F (ProductionPictureTest, LargePicturesAreTheSmallOneScaled)
{
    const std::vector<const char*> times = {"0:10:0", "0:40:0", "0:52:0"};
    const std::vector<Picture> small = Shoot ("640x480", times);
    for (const auto& [mode, scale] : {std::pair {"1280x960", 2}, std::pair {"1920x1440", 3}}) {
        const std::vector<Picture> large = Shoot (mode, times);
        for (size_t i = 0; i < times.size (); ++i) {
            ASSERT_EQ (small[i].width, 640);
            ASSERT_EQ (large[i].width, 640 * scale) << mode;
            ASSERT_EQ (large[i].height, 480 * scale) << mode;
            // Blocks of 40 x 40 pixels of the small picture against the same blocks of the
            // large one: the same scene, camera, glow and shadows, up to sampling.
            double total = 0, worst = 0;
            for (int by = 0; by < 12; ++by)
                for (int bx = 0; bx < 16; ++bx)
                    for (int c = 0; c < 3; ++c) {
                        const double a = small[i].ChannelMean (bx * 40, by * 40, 40, 40, c);
                        const double b = large[i].ChannelMean (bx * 40 * scale, by * 40 * scale, 40 * scale,
                                                               40 * scale, c);
                        total += std::abs (a - b);
                        worst = std::max (worst, std::abs (a - b));
                    }
            EXPECT_LT (worst, 14) << mode << " at " << times[i];
            EXPECT_LT (total / (16 * 12 * 3), 3) << mode << " at " << times[i];
        }
    }
}

}  // namespace
