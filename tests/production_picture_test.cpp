// The sample production's pictures as --shot writes them: no black band beyond a shadow box, no
// darkened screen edges, and the same frame at every picture size.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "tests/png_picture.h"
#include "tests/run_command.h"

#include <sstream>

namespace {

namespace fs = std::filesystem;

class ProductionPictureTest : public testing::Test {
protected:
    fs::path folder = fs::temp_directory_path () / ("quarn-production-picture-" + std::to_string (getpid ()));
    void SetUp () override { fs::create_directories (folder); }
    void TearDown () override { fs::remove_all (folder); }

    // Shots of the sample production at the given times and mode, one picture per time (replacing
    // the pictures of an earlier call).
    std::vector<Picture> Shoot (const char* mode, const std::vector<const char*>& times)
    {
        std::string command = std::string (QUARN_BINARY_DIR) + "/quarn --headless --no-music --overwrite --mode " + mode;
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

// The demo times at which the timeline changes shot, from the tool's listing ("TIME OFFSET SCENE
// CAMERA" lines; the last one, with no scene, is the end).
std::vector<int> CutTimes ()
{
    const CommandRun run = RunCommand (std::string (QUARN_BINARY_DIR) + "/quarn-tool timeline " + QUARN_BINARY_DIR +
                                       "/production/demo.dat");
    std::vector<int> cuts;
    std::istringstream lines (run.out);
    std::string line;
    while (std::getline (lines, line)) {
        std::istringstream words (line);
        int time = 0, offset = 0;
        std::string scene;
        if (words >> time >> offset >> scene && scene != "-" && time > 0)
            cuts.push_back (time);
    }
    return cuts;
}

// A shot is drawn up to and including its end time, so the frame at a cut is the outgoing shot's
// last look: it must match the frame 40 ms before it, not flash or snap its grade for one frame.
TEST_F (ProductionPictureTest, TheFrameAtEveryCutMatchesTheOneBeforeIt)
{
    const std::vector<int> cuts = CutTimes ();
    ASSERT_GE (cuts.size (), 8u);
    std::vector<std::string> names;
    for (int cut : cuts) {
        names.push_back (std::to_string (cut - 40));
        names.push_back (std::to_string (cut));
    }
    std::vector<const char*> times;
    for (const std::string& name : names)
        times.push_back (name.c_str ());
    const std::vector<Picture> shots = Shoot ("320x240", times);
    for (size_t i = 0; i < cuts.size (); ++i) {
        const Picture& before = shots[2 * i];
        const Picture& at = shots[2 * i + 1];
        ASSERT_EQ (at.width, 320) << cuts[i];
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR (at.ChannelMean (0, 0, 320, 240, c), before.ChannelMean (0, 0, 320, 240, c), 6)
                << "channel " << c << " at the cut at " << cuts[i] << " ms";
    }
}

// The credits at 1:15: "EVERY SURFACE ITS OWN PROGRAM" on its banner over the pedestal, which
// the knot's shadow falls on.
TEST_F (ProductionPictureTest, CreditsLineSitsInsideItsBannerOverAWholePedestal)
{
    const std::vector<Picture> shots = Shoot ("1024x768", {"1:15:0"});
    const Picture& p = shots[0];
    ASSERT_EQ (p.width, 1024);
    // The banner spans x 0.19 … 0.81 and y 0.07 … 0.17 of the picture from its lower left: its
    // letters are the pixels of those rows well above the dark band (which darkens further towards
    // its ends), and every one of them keeps a margin inside.
    const int left = 195, right = 829, top = 636, bottom = 713;
    int first = p.width, last = -1;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (p.Grey (x, y) > 50) {
                first = std::min (first, x);
                last = std::max (last, x);
            }
    ASSERT_GE (last, 0) << "no letters on the banner";
    EXPECT_GT (first, left + 24) << "the line is cut at its left end";
    EXPECT_LT (last, right - 24) << "the line is cut at its right end";
    EXPECT_GT (last - first, 400) << "the line is not all there";

    // The pedestal's top round its centre (under the knot, at x 512, y 550): marble with the
    // knot's shadow on it, and no pixel much darker than the stone right round it (a pinhole).
    const double stone = p.Mean (432, 530, 160, 40);
    EXPECT_GT (stone, 50);
    std::vector<int> greys;
    for (int y = 530; y < 570; ++y)
        for (int x = 432; x < 592; ++x) {
            ASSERT_GT (p.Grey (x, y), 0.5 * p.Mean (x - 2, y - 2, 5, 5)) << "a dark pinhole at " << x << ", " << y;
            greys.push_back (p.Grey (x, y));
        }
    // The shadow: a good part of the stone lies well below the light of its brightest tenth.
    std::sort (greys.begin (), greys.end ());
    EXPECT_LT (greys[greys.size () / 4], 0.75 * greys[greys.size () * 9 / 10]) << "no shadow on the pedestal";
}

// The seabed: the pyramid's shadow at 0:10 is clearly darker than the sand beside it without
// going black, and at 0:19 the big rock on the right leaves a shadow at its foot.
TEST_F (ProductionPictureTest, SeabedShadowsReadAsShadows)
{
    const std::vector<Picture> shots = Shoot ("1024x768", {"0:10:0", "0:19:0"});
    const Picture& pyramid = shots[0];
    const double shade = pyramid.Mean (490, 462, 30, 14), sand = pyramid.Mean (490, 520, 30, 14);
    EXPECT_LT (shade, 0.7 * sand) << "no shadow under the pyramid";
    EXPECT_GT (shade, 0.35 * sand) << "the pyramid's shadow is black";
    const Picture& rock = shots[1];
    EXPECT_LT (rock.Mean (740, 560, 20, 20), 0.6 * rock.Mean (650, 560, 20, 20)) << "the rock casts no shadow";
}

// The tunnel's title at 0:24.5 is drawn with the electric look: an arc runs along its middle line
// through the gaps between its words, where a plain masked clip shows only its dark rim.
TEST_F (ProductionPictureTest, TheTunnelTitleCrackles)
{
    const std::vector<Picture> shots = Shoot ("1024x768", {"0:24:500"});
    const Picture& p = shots[0];
    // The arc runs along the title's middle: white in the gaps between its words.
    EXPECT_GT (p.CountWhite (330, 128, 60, 40, 200), 15) << "no arc between the first words";
    EXPECT_GT (p.CountWhite (545, 128, 60, 40, 200), 15) << "no arc between the last words";
}

// The knot is lit through its baked transfer: as the key light circles to its far side the knot
// darkens, while the pedestal's top, lit per pixel from the same light's height, keeps its light.
TEST_F (ProductionPictureTest, TheKnotsLightFollowsTheCirclingKey)
{
    const std::vector<Picture> shots = Shoot ("1024x768", {"1:12:0", "1:17:0"});
    const double front = shots[0].Mean (260, 250, 500, 270), back = shots[1].Mean (260, 250, 500, 270);
    EXPECT_GT (front, 1.8 * back);
    const double stoneFront = shots[0].Mean (432, 560, 160, 30), stoneBack = shots[1].Mean (432, 560, 160, 30);
    EXPECT_NEAR (stoneBack, stoneFront, 0.25 * stoneFront);
}

// The buoy at 0:51 is a cage of two stacked boxes whose polygons are subdivision patches: drawn
// refined, it is a capsule with a domed top, not the box its cage is. Its pixels are the ones with
// next to no blue (the evening sea and sky both have plenty); near its top its outline is much
// narrower than at its widest.
TEST_F (ProductionPictureTest, TheBuoysPatchesAreDrawnRounded)
{
    const std::vector<Picture> shots = Shoot ("1024x768", {"0:51:0"});
    const Picture& p = shots[0];
    ASSERT_EQ (p.width, 1024);
    std::vector<int> widths;
    for (int y = 320; y < 470; ++y) {
        int first = -1, last = -1;
        for (int x = 500; x < 720; ++x)
            if (p.At (x, y)[2] < 20) {
                first = first < 0 ? x : first;
                last = x;
            }
        if (first >= 0)
            widths.push_back (last - first + 1);
        else if (!widths.empty ())
            break;
    }
    ASSERT_GE (widths.size (), 40u) << "no buoy ahead of the camera";
    const int widest = *std::max_element (widths.begin (), widths.end ());
    EXPECT_GT (widest, 50);
    const size_t near = widths.size () / 12;
    EXPECT_LT (widths[0], 0.5 * widest) << "the buoy's top is flat";
    EXPECT_LT (widths[near], 0.8 * widest) << "the buoy's shoulders are square";
    EXPECT_GT (widths[widths.size () / 2], 0.9 * widest) << "the buoy is not a capsule";
}

// At 0:59 the low camera looks back at the lighthouse in the evening sun. Its tower has no UV map:
// its picture (red and white bands) is projected round it, its height the tower's, so from the
// foot up the tower shows the picture's six bands in their order, red at the foot, each about as
// tall as the others. Without the projection the tower would be one colour; a picture turned
// upside down would start white.
TEST_F (ProductionPictureTest, TheLighthousesBandsAreProjectedUpItsTower)
{
    const std::vector<Picture> shots = Shoot ("1024x768", {"0:59:0"});
    const Picture& p = shots[0];
    ASSERT_EQ (p.width, 1024);
    auto red = [&] (int x, int y) {
        const uint8_t* c = p.At (x, y);
        return c[0] > 100 && c[1] < 0.25 * c[0] && c[2] < 0.25 * c[0];
    };
    auto white = [&] (int x, int y) {
        const uint8_t* c = p.At (x, y);
        return c[0] > 150 && c[1] > 0.5 * c[0];
    };
    // The tower's column: the one of the region with the most red.
    int column = -1, most = 0;
    for (int x = 540; x < 740; ++x) {
        int count = 0;
        for (int y = 40; y < 320; ++y)
            count += red (x, y) ? 1 : 0;
        if (count > most) {
            most = count;
            column = x;
        }
    }
    ASSERT_GT (most, 30) << "no red tower";
    // Runs of red ('r') and white ('w') from the foot up, pixels of neither colour left out.
    std::vector<std::pair<char, int>> runs;
    for (int y = 319; y >= 40; --y) {
        const char kind = red (column, y) ? 'r' : white (column, y) ? 'w' : 0;
        if (kind == 0)
            continue;
        if (!runs.empty () && runs.back ().first == kind)
            ++runs.back ().second;
        else
            runs.push_back ({kind, 1});
    }
    std::erase_if (runs, [] (const auto& run) { return run.second < 4; });
    std::string order;
    for (const auto& run : runs)
        order += run.first;
    // The top white band runs on into the lantern above it.
    ASSERT_EQ (order, "rwrwrw") << "column " << column;
    double mean = 0;
    for (size_t i = 0; i < 5; ++i)
        mean += runs[i].second / 5.0;
    for (size_t i = 0; i < 5; ++i)
        EXPECT_NEAR (runs[i].second, mean, 0.35 * mean) << "band " << i << " from the foot";
}

// The tunnel's title reads over the ring's glow: at 0:24, 640 x 480, its letters (where its mask
// is full) stand out from the dark rim round them (where the rim's mask is full and the letters'
// empty). The masks are the archive's own, laid on the screen pixel for pixel: the title's
// rectangle is 512 x 64 pixels from (64, 61) at this size.
TEST_F (ProductionPictureTest, TheTunnelsTitleStandsOutFromItsRim)
{
    const std::string tool = std::string (QUARN_BINARY_DIR) + "/quarn-tool image ";
    const std::string archive = std::string (QUARN_BINARY_DIR) + "/production/demo.dat:Demo/Clips/";
    for (const char* mask : {"TunnelMask", "TunnelShade"}) {
        const CommandRun dump = RunCommand (tool + archive + mask + ".bmp -o " + (folder / mask).string () + ".png");
        ASSERT_EQ (dump.status, 0) << dump.out;
    }
    const Picture letters = ReadPNG ((folder / "TunnelMask.png").string ());
    const Picture rim = ReadPNG ((folder / "TunnelShade.png").string ());
    ASSERT_EQ (letters.width, 512);
    ASSERT_EQ (letters.height, 64);
    ASSERT_EQ (rim.width, 512);
    const Picture shot = Shoot ("640x480", {"0:24:0"})[0];
    ASSERT_EQ (shot.width, 640);
    double letterSum = 0, rimSum = 0;
    int letterCount = 0, rimCount = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 512; ++x) {
            const int grey = shot.Grey (64 + x, 61 + y);
            if (letters.Grey (x, y) > 240) {
                letterSum += grey;
                ++letterCount;
            } else if (letters.Grey (x, y) < 10 && rim.Grey (x, y) > 240) {
                rimSum += grey;
                ++rimCount;
            }
        }
    ASSERT_GT (letterCount, 1000);
    ASSERT_GT (rimCount, 1000);
    const double letterMean = letterSum / letterCount, rimMean = rimSum / rimCount;
    EXPECT_GT (letterMean - rimMean, 120) << letterMean << " against " << rimMean;
}

// The seabed meets its backdrop without a line: at 0:12 the far sand has faded into the fog's
// colour by where it ends, so down each column of the sky over the sand left of the pyramid no row
// steps by more than a few grey levels from the one above it.
TEST_F (ProductionPictureTest, TheSeabedFadesIntoItsBackdrop)
{
    const Picture shot = Shoot ("640x480", {"0:12:0"})[0];
    ASSERT_EQ (shot.width, 640);
    std::vector<int> steepest;
    for (int x = 20; x < 200; ++x) {
        int step = 0;
        for (int y = 120; y < 230; ++y)
            step = std::max (step, std::abs (shot.Grey (x, y + 1) - shot.Grey (x, y)));
        steepest.push_back (step);
    }
    std::sort (steepest.begin (), steepest.end ());
    EXPECT_LE (steepest[steepest.size () / 2], 3);
}

// The pyramid on the seabed at 0:10 holds still from one frame to the next 20 ms later: it turns
// once in 12 s, so its facets move by a fraction of a pixel, and they are large enough that no
// facet's light flips on and off between frames. It stays gold: red well above blue.
TEST_F (ProductionPictureTest, TheSeabedPyramidDoesNotSparkle)
{
    const std::vector<Picture> frames = Shoot ("640x480", {"0:10:0", "0:10:20", "0:10:40", "0:10:60"});
    constexpr int kX = 235, kY = 35, kW = 155, kH = 165;
    double change = 0;
    for (size_t i = 0; i + 1 < frames.size (); ++i) {
        ASSERT_EQ (frames[i].width, 640);
        long sum = 0;
        for (int y = kY; y < kY + kH; ++y)
            for (int x = kX; x < kX + kW; ++x)
                sum += std::abs (frames[i + 1].Grey (x, y) - frames[i].Grey (x, y));
        change += double (sum) / (kW * kH) / double (frames.size () - 1);
    }
    EXPECT_LT (change, 3.2) << "the pyramid sparkles";
    // The pyramid's lit facets are the region's bright pixels, the water round it is darker.
    double red = 0, blue = 0;
    int count = 0;
    for (int y = kY; y < kY + kH; ++y)
        for (int x = kX; x < kX + kW; ++x)
            if (frames[0].Grey (x, y) > 110) {
                red += frames[0].At (x, y)[0];
                blue += frames[0].At (x, y)[2];
                ++count;
            }
    std::cout << "pyramid frame-to-frame change " << change << ", " << count << " lit pixels, red "
              << red / std::max (count, 1) << " blue " << blue / std::max (count, 1) << "\n";
    ASSERT_GT (count, 2000) << "the pyramid is not there";
    EXPECT_GT (red / count, blue / count + 8) << "the pyramid is not gold";
}

// The backdrops are pictures, not one flat colour: stars over the title at 0:04 (points standing
// well above the dark round them, in the band above the plate), at 0:58 the evening sky behind
// the lighthouse brightening down towards the horizon, and at 1:10 the floor round the credits'
// pedestal lit in front of it and gone into the dark by the top of the picture.
TEST_F (ProductionPictureTest, TheBackdropsAreNotFlat)
{
    const std::vector<Picture> shots = Shoot ("640x480", {"0:04:0", "0:58:0", "1:10:0"});
    const Picture& title = shots[0];
    ASSERT_EQ (title.width, 640);
    int stars = 0;
    for (int y = 2; y < 100; ++y)
        for (int x = 2; x < 638; ++x) {
            const int around = (title.Grey (x - 2, y) + title.Grey (x + 2, y) + title.Grey (x, y - 2) + title.Grey (x, y + 2)) / 4;
            stars += title.Grey (x, y) > around + 40 ? 1 : 0;
        }
    const Picture& leap = shots[1];
    const double top = leap.Mean (0, 0, 640, 40), horizon = leap.Mean (0, 240, 640, 40);
    std::cout << stars << " star pixels over the title; the leap's sky " << top << " at the top, " << horizon
              << " over the horizon\n";
    EXPECT_GT (stars, 40) << "no stars over the title";
    EXPECT_GT (horizon, top + 25) << "the leap's sky is flat";
    const Picture& credits = shots[2];
    const double floor = credits.Mean (0, 300, 140, 80), dark = credits.Mean (0, 0, 640, 40);
    std::cout << "the credits' floor " << floor << " beside the pedestal, " << dark << " at the top\n";
    EXPECT_GT (floor, dark + 12) << "no floor under the credits' pedestal";
    EXPECT_LT (dark, 12) << "the credits' backdrop is not dark";
}

}  // namespace
