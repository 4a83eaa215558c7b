// Texture coordinates as a creator sees them: images projected onto the object (planar,
// cylindrical) and polygons' own UVs at a seam, read back from drawn frames.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <tuple>

#include "render/textures.h"
#include "shaders/object_data.h"
#include "tests/render_fixture.h"

namespace {

constexpr float kPi = 3.14159265f;

enum Hue { kRed, kGreen, kBlue, kWhite, kYellow, kOther };

const char* HueName (Hue hue)
{
    static const char* const names[] = {"red", "green", "blue", "white", "yellow", "other"};
    return names[hue];
}

const uint8_t kHueColor[5][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}, {255, 255, 0}};

// The hue of a lit pixel: each channel counts as on when it is well above the darkest one.
Hue HueAt (const Frame& frame, int x, int y)
{
    const int r = frame.At (x, y, 0), g = frame.At (x, y, 1), b = frame.At (x, y, 2);
    const int low = std::min ({r, g, b}), high = std::max ({r, g, b});
    if (high < 40)
        return kOther;
    const bool on[3] = {r > low + high / 2 || r > 3 * std::max (low, 1), g > low + high / 2 || g > 3 * std::max (low, 1),
                        b > low + high / 2 || b > 3 * std::max (low, 1)};
    if (low > high / 2)
        return kWhite;
    if (on[0] && on[1] && !on[2])
        return kYellow;
    if (on[0] && !on[1] && !on[2])
        return kRed;
    if (!on[0] && on[1] && !on[2])
        return kGreen;
    if (!on[0] && !on[1] && on[2])
        return kBlue;
    return kOther;
}

// A picture of 2 x 2 quarters: top left blue, top right white, bottom left red, bottom right green.
std::vector<uint8_t> QuartersImage ()
{
    return WriteTGA (MakeRasterImage (16, 16, 3,
                                      [] (int x, int y, uint8_t* p) {
                                          const Hue hue = y < 8 ? (x < 8 ? kBlue : kWhite) : (x < 8 ? kRed : kGreen);
                                          std::copy (kHueColor[hue], kHueColor[hue] + 3, p);
                                      }),
                     24, false);
}

// A picture of four upright bands from left to right: red, green, blue, yellow.
std::vector<uint8_t> BandsImage ()
{
    return WriteTGA (MakeRasterImage (16, 4, 3,
                                      [] (int x, int, uint8_t* p) {
                                          const Hue bands[4] = {kRed, kGreen, kBlue, kYellow};
                                          std::copy (kHueColor[bands[x / 4]], kHueColor[bands[x / 4]] + 3, p);
                                      }),
                     24, false);
}

// One object lit from the cameras' sides, seen by a camera at -5 on Z looking along +Z, by one at
// +5 looking back along -Z and by one at -5 on X looking along +X.
QuarnScene* LoadObject (TestArchive& archive, const std::string& name, const LwoObjectData& object)
{
    archive.Add (name, WriteLwoObject (object));
    SceneRecord record;
    SceneObjectRecord item;
    item.name = name;
    record.objects = {item};
    // Distant lights along +Z, -Z and +X, so every side a camera sees is lit.
    SceneLightRecord light;
    light.type = kLightDistant;
    for (const float heading : {0.0f, kPi, kPi / 2}) {
        light.motion = StillMotion (0, 0, 0, heading);
        record.lights.push_back (light);
    }
    record.cameras.resize (3);
    record.cameras[0].motion = StillCameraMotion (0, 0, -5);
    record.cameras[1].motion = StillCameraMotion (0, 0, 5, kPi);
    record.cameras[2].motion = StillCameraMotion (-5, 0, 0, kPi / 2);
    const std::string scene = name + ".lws";
    archive.AddText (scene, WriteScene (record));
    archive.Open ();
    return LoadTestScene (scene.c_str (), [] (QuarnSceneDescription& d) { d.causticsScale = 1; });
}

// An image layer of a surface, with the image as clip 1.
LwoLayer ImageLayer (uint16_t projection, uint16_t axis)
{
    LwoLayer layer;
    layer.projection = projection;
    layer.axis = axis;
    layer.pixelBlending = 0;              // nearest texels: the quarters' edges stay sharp
    return layer;
}

class TextureMappingTest : public testing::Test {
protected:
    void SetUp () override
    {
        QuarnRenderBuffer* state = UseRenderTestState ();
        ReleaseMeshTable (&state->meshes);
        ReleaseTextureTable (&state->textures);
    }
    void TearDown () override { CloseArchive ("test.dat"); }
};

// A planar map along Z of size 2 lays the picture once over the square from -1 to 1: each
// quarter of the picture on the square's quarter, upright; turned by the texture's bank of 90
// degrees, or centred at a corner with the image repeating, the quarters move with it.
TEST_F (TextureMappingTest, APlanarMapPutsTheImageCornersWhereTheMappingSays)
{
    const struct {
        const char* what;
        std::array<float, 3> center, rotation;
        Hue bottomLeft, bottomRight, topLeft, topRight;
    } cases[] = {
        {"unturned", {0, 0, 0}, {0, 0, 0}, kRed, kGreen, kBlue, kWhite},
        // Turned a quarter about Z: the picture's left edge lies along the square's top.
        {"banked", {0, 0, 0}, {0, 0, kPi / 2}, kBlue, kRed, kWhite, kGreen},
        // Centred at (1, 1): the square's middle is the picture's corner, the repeat fills the rest.
        {"moved", {1, 1, 0}, {0, 0, 0}, kWhite, kBlue, kGreen, kRed},
    };
    int count = 0;
    for (const auto& c : cases) {
        TestArchive archive;
        archive.Add ("Demo/quarters.tga", QuartersImage ());
        LwoObjectData square;
        AddSurface (square, "Card", {1, 1, 1});
        LwoLayer layer = ImageLayer (kProjectionPlanar, 2);
        layer.size = {2, 2, 2};
        layer.center = c.center;
        layer.rotation = c.rotation;
        square.surfaces[0].layers = {layer};
        square.clips = {{"Demo/quarters.tga"}};
        AddSquare (square, {0, 0, 0}, 1, 2, false);  // facing the camera at -Z, no UV map
        QuarnScene* scene = LoadObject (archive, "Demo/card" + std::to_string (count++) + ".lwo", square);
        const Frame frame = RenderTestFrame (scene, 0);
        const struct {
            std::array<float, 3> at;
            Hue hue;
            const char* corner;
        } spots[] = {{{-0.5f, -0.5f, 0}, c.bottomLeft, "bottom left"},
                     {{0.5f, -0.5f, 0}, c.bottomRight, "bottom right"},
                     {{-0.5f, 0.5f, 0}, c.topLeft, "top left"},
                     {{0.5f, 0.5f, 0}, c.topRight, "top right"}};
        for (const auto& spot : spots) {
            const auto p = ScreenPoint (spot.at);
            EXPECT_STREQ (HueName (HueAt (frame, p[0], p[1])), HueName (spot.hue))
                << c.what << ": the square's " << spot.corner << " quarter at x " << spot.at[0];
        }
        // The scene's -X shows on the picture's left: the image reads as drawn, not mirrored.
        EXPECT_LT (ScreenPoint ({-0.5f, 0, 0})[0], ScreenPoint ({0.5f, 0, 0})[0]);
        CloseArchive ("test.dat");
    }
}

// An open tube round Y of radius 1 and height 2, made of segment-wide quads whose points are
// shared all round, the last quad closing on the first points: facing out.
LwoObjectData Tube (int segments)
{
    LwoObjectData tube;
    AddSurface (tube, "Tube", {1, 1, 1});
    for (int i = 0; i < segments; ++i) {
        const float angle = 2 * kPi * static_cast<float> (i) / static_cast<float> (segments);
        tube.points.push_back ({std::sin (angle), -1, std::cos (angle)});
        tube.points.push_back ({std::sin (angle), 1, std::cos (angle)});
    }
    for (int i = 0; i < segments; ++i) {
        const uint32_t a = 2 * i, b = 2 * ((i + 1) % segments);
        // (P0 - P1) x (P0 - P2) points out of the tube for this order.
        tube.polygons.push_back ({{a, b, b + 1, a + 1}, 0});
    }
    return tube;
}

// A cylindrical map round Y wraps the picture once round the tube, left to right as seen from
// outside: from the front (-Z) the first two bands, from the back the last two, and from -X the
// seam where the last band meets the first, with none of the middle bands smeared across it; with
// two wraps the picture goes round twice.
TEST_F (TextureMappingTest, ACylindricalMapWrapsOnceRound)
{
    const struct {
        float wraps;
        Hue frontLeft, frontRight, backLeft, backRight;
    } cases[] = {
        {1, kRed, kGreen, kBlue, kYellow},
        {2, kGreen, kBlue, kGreen, kBlue},
    };
    int count = 0;
    for (const auto& c : cases) {
        TestArchive archive;
        archive.Add ("Demo/bands.tga", BandsImage ());
        LwoObjectData tube = Tube (32);
        LwoLayer layer = ImageLayer (kProjectionCylindrical, 1);
        layer.size = {2, 2, 2};
        layer.wrapWidthAmount = c.wraps;
        tube.surfaces[0].layers = {layer};
        tube.clips = {{"Demo/bands.tga"}};
        const std::string what = std::to_string (int (c.wraps)) + " wraps";
        QuarnScene* scene = LoadObject (archive, "Demo/tube" + std::to_string (count++) + ".lwo", tube);
        // 30 degrees either side of the camera's line: inside a band for one wrap and for two.
        const float s = 0.5f, k = std::sqrt (0.75f);
        Frame frame = RenderTestFrame (scene, 0, 0);
        for (const auto& [at, hue, side] :
             {std::tuple {std::array<float, 3> {-s, 0, -k}, c.frontLeft, "front left"},
              std::tuple {std::array<float, 3> {s, 0, -k}, c.frontRight, "front right"}}) {
            const auto p = ScreenPoint (at);
            EXPECT_STREQ (HueName (HueAt (frame, p[0], p[1])), HueName (hue)) << what << ", " << side;
        }
        frame = RenderTestFrame (scene, 0, 1);
        // Seen from behind, the scene's +X is on the picture's left.
        for (const auto& [at, hue, side] : {std::tuple {std::array<float, 3> {s, 0, k}, c.backLeft, "back left"},
                                            std::tuple {std::array<float, 3> {-s, 0, k}, c.backRight, "back right"}}) {
            const auto p = ScreenPoint (at);
            EXPECT_STREQ (HueName (HueAt (frame, p[0], p[1])), HueName (hue)) << what << ", " << side;
        }
        if (c.wraps == 1) {
            // Across the seam at -X only the outer bands show, over the tube's whole height.
            frame = RenderTestFrame (scene, 0, 2);
            const auto seam = ScreenPoint ({-1, 0, 0});
            for (const auto& [at, hue] : {std::pair {std::array<float, 3> {-s, 0, -k}, kRed},
                                          std::pair {std::array<float, 3> {-s, 0, k}, kYellow}}) {
                const auto p = ScreenPoint (at);
                EXPECT_STREQ (HueName (HueAt (frame, p[0], p[1])), HueName (hue)) << "beside the seam";
            }
            for (int dx = -3; dx <= 3; ++dx)
                for (const float y : {-0.8f, 0.0f, 0.8f}) {
                    const auto p = ScreenPoint ({-1, y, 0});
                    const Hue hue = HueAt (frame, seam[0] + dx, p[1]);
                    EXPECT_TRUE (hue == kRed || hue == kYellow)
                        << "at the seam, " << dx << " pixels aside, height " << y << ": " << HueName (hue);
                }
        }
        CloseArchive ("test.dat");
    }
}

// Two squares side by side share their middle edge's points. The UV map gives those points u = 1
// (the left square's right edge); the right square's own UVs (VMAD) start it at u = 0 again.
// The left square shows the picture's right half, the right square its left half, and the
// shared points each become two vertices.
TEST_F (TextureMappingTest, PolygonUVsAtASeamSplitTheSharedPoints)
{
    TestArchive archive;
    archive.Add ("Demo/halves.tga", WriteTGA (MakeRasterImage (16, 4, 3,
                                                               [] (int x, int, uint8_t* p) {
                                                                   const Hue hue = x < 8 ? kRed : kGreen;
                                                                   std::copy (kHueColor[hue], kHueColor[hue] + 3, p);
                                                               }),
                                              24, false));
    LwoObjectData strip;
    AddSurface (strip, "Strip", {1, 1, 1});
    // Points 0-2 along the bottom (x = -1, 0, 1), 3-5 along the top.
    for (const float y : {-0.5f, 0.5f})
        for (const float x : {-1.0f, 0.0f, 1.0f})
            strip.points.push_back ({x, y, 0});
    const float u[3] = {0.5f, 1.0f, 0.5f};
    LwoVertexMap map {"UV", {}};
    for (uint32_t p = 0; p < 6; ++p)
        map.entries.push_back ({p, {u[p % 3], p < 3 ? 0.0f : 1.0f}});
    strip.uvMaps = {map};
    // Facing -Z: corners in the order AddSquare uses for a square facing away from +Z.
    strip.polygons = {{{0, 3, 4, 1}, 0}, {{1, 4, 5, 2}, 0}};
    strip.cornerUVMaps = {{"UV", {{1, 1, 0, 0}, {4, 1, 0, 1}}}};
    LwoLayer layer = ImageLayer (kProjectionUV, 2);
    layer.uvMap = "UV";
    strip.surfaces[0].layers = {layer};
    strip.clips = {{"Demo/halves.tga"}};
    QuarnScene* scene = LoadObject (archive, "Demo/strip.lwo", strip);
    const Frame frame = RenderTestFrame (scene, 0);
    for (const auto& [x, hue] : {std::pair {-0.5f, kGreen}, std::pair {0.25f, kRed}, std::pair {0.75f, kRed}}) {
        const auto p = ScreenPoint ({x, 0, 0});
        EXPECT_STREQ (HueName (HueAt (frame, p[0], p[1])), HueName (hue)) << "x " << x;
    }
    EXPECT_EQ (PreparedSurface (scene->objects[0], 0)->vertexCount, 8);
}

}  // namespace
