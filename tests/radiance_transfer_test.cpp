// Radiance transfer: the basis against its closed forms, the tables, the bake of small generated
// objects on the headless context, the light projection, and a lit transfer surface on screen.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "render/object_prepare.h"
#include "render/radiance_transfer.h"
#include "render/radiance_transfer_bake.h"
#include "shaders/program_slots.h"
#include "tests/render_fixture.h"
#include "tests/must_succeed.h"

namespace {

// Checks precomputed light transfer in stages, each resting on the one before. Hand-written
// harmonics and a numeric integral of the view's cosine give reference numbers for the basis
// functions, then for the tables built from them. Generated meshes go through a temporary archive
// and PrepareObject, and their baked coefficients are read back from the vertex buffer. Later
// tests cover the bake cache, the projected lights and rendered pixels. The tests share one render
// state, so those that change a scene pointer, flag, GL setting or environment variable put it
// back.
constexpr double kPi = 3.14159265358979323846;

// The real harmonics written out by hand in x, y, z (with the (-1)^m phase of the Legendre
// functions), coefficient n = l (l + 1) + m.
double HandSh (int n, double x, double y, double z)
{
    // Sixteen cases cover bands 0 to 3. For example n = 6 is l = 2, m = 0, and at the pole z = 1
    // it gives 0.3153916 * 2 = 0.6307832. An index past 15 gives 0.
    switch (n) {
    case 0: return 0.2820948;
    case 1: return -0.4886025 * y;
    case 2: return 0.4886025 * z;
    case 3: return -0.4886025 * x;
    case 4: return 1.0925484 * x * y;
    case 5: return -1.0925484 * y * z;
    case 6: return 0.3153916 * (3 * z * z - 1);
    case 7: return -1.0925484 * x * z;
    case 8: return 0.5462742 * (x * x - y * y);
    case 9: return -0.5900436 * y * (3 * x * x - y * y);
    case 10: return 2.8906114 * x * y * z;
    case 11: return -0.4570458 * y * (5 * z * z - 1);
    case 12: return 0.3731763 * (5 * z * z * z - 3 * z);
    case 13: return -0.4570458 * x * (5 * z * z - 1);
    case 14: return 1.4453057 * z * (x * x - y * y);
    case 15: return -0.5900436 * x * (x * x - 3 * y * y);
    default: return 0;
    }
}

int Band (int n)
{
    // Band l starts at coefficient l * l, so the bands begin at 0, 1, 4 and 9. For example n = 8
    // is the last of band 2, and every n from 9 up counts as band 3.
    return n < 1 ? 0 : n < 4 ? 1 : n < 9 ? 2 : 3;
}

double Legendre (int l, double t)
{
    // All four polynomials are evaluated and one is picked, so l must be 0 to 3. At t = -1 they
    // give 1, -1, 1, -1, which the test of light from behind relies on.
    const double p[4] = {1, t, (3 * t * t - 1) / 2, (5 * t * t * t - 3 * t) / 2};
    return p[l];
}

// The bake's kernel, projected: the cosine to the normal over the square 111.4 degree view, as
// seen by the zonal band l (the square's four-fold symmetry leaves bands 0 to 3 zonal). With the
// image plane at distance 1, cos x dw = cos^4 dX dY.
double ViewCosineProjection (int l)
{
    // Half the width of the image plane at distance 1: the tangent of the half angle, which is
    // converted from degrees first.
    const double t = std::tan (kBakeViewHalfAngle * kPi / 180);
    constexpr int n = 600;
    double sum = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // Midpoint rule: the 0.5 puts each sample at the centre of its cell, so the 600 x 600
            // samples lie symmetrically about the view axis.
            const double x = -t + (i + 0.5) * 2 * t / n, y = -t + (j + 0.5) * 2 * t / n;
            // The plane point (x, y, 1) lies at distance sqrt (1 + x * x + y * y), so the inverse
            // of that is the cosine to the axis.
            const double c = 1 / std::sqrt (1 + x * x + y * y);
            // One of the four cosines is the kernel itself; the other three turn plane area into
            // solid angle.
            sum += Legendre (l, c) * c * c * c * c;
        }
    // Each cell has the same area, (2t / n) squared, so it is multiplied in once after the loop.
    return sum * (2 * t / n) * (2 * t / n);
}

// The light lobe max (0, 4 cos - 3), projected: 2 pi times its integral against P_l, by hand.
constexpr double kLobeProjection[4] = {2 * kPi * 0.125, 2 * kPi * 0.11458333, 2 * kPi * 0.095703125,
                                       2 * kPi * 0.071777344};

// The vector must not be zero, since its length is the divisor.
std::array<double, 3> Normalised (std::array<double, 3> v)
{
    const double length = std::sqrt (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / length, v[1] / length, v[2] / length};
}

TEST (ShBasisTest, MatchesTheClosedFormsAtSampleDirections)
{
    // Both poles are in the list, where sin theta vanishes and the azimuth must not matter except
    // through terms that are zero. The pair 2.0, 4.0 lies in the lower hemisphere with x and y
    // both negative.
    const struct {
        double theta, phi;
    } directions[] = {{0, 0}, {kPi / 2, 0}, {kPi / 3, kPi / 4}, {2.0, 4.0}, {kPi, 1.0}, {0.3, 5.9}};
    for (const auto& d : directions) {
        const double x = std::sin (d.theta) * std::cos (d.phi), y = std::sin (d.theta) * std::sin (d.phi),
                     z = std::cos (d.theta);
        for (int n = 0; n < kShCoefficients; ++n) {
            // Inverts n = l (l + 1) + m. For example n = 5 is in band 2, so m = 5 - 6 = -1.
            const int l = Band (n), m = n - l * (l + 1);
            // The tolerance leaves room for the hand-written constants, which are given to seven
            // decimals.
            EXPECT_NEAR (ShBasis (l, m, d.theta, d.phi), HandSh (n, x, y, z), 2e-6)
                << "Y(" << l << ", " << m << ") at theta " << d.theta << ", phi " << d.phi;
        }
    }
}

TEST (ShBasisTest, LegendreAndNormalisation)
{
    // The expected values come from the closed forms with the (-1)^m phase: P(2, 2) at 0.5 is 3 *
    // (1 - 0.25) = 2.25, and P(3, 2) at -0.6 is 15 * -0.6 * 0.64 = -5.76. Odd m gives a minus
    // sign, as in P(3, 3) at 0, which is -15.
    const struct {
        int l, m;
        double x, p;
    } legendre[] = {{0, 0, 0.3, 1},       {2, 0, 0.5, -0.125},          {2, 2, 0.5, 2.25},
                    {3, 1, 0.5, -0.32476}, {3, 3, 0, -15},               {1, 1, 1, 0},  // no NaN at the pole
                    {3, 2, -0.6, -5.76}};
    for (const auto& c : legendre)
        EXPECT_NEAR (LegendreP (c.l, c.m, c.x), c.p, 1e-5) << "P(" << c.l << ", " << c.m << ", " << c.x << ")";
    // The factor is sqrt ((2l + 1) / 4 pi * (l - m)! / (l + m)!). For (3, 3) that is sqrt (7 / 4
    // pi / 720) = 0.0278149, so a wrong factorial shows at once.
    EXPECT_NEAR (ShNormalisation (0, 0), 0.2820948, 1e-6);
    EXPECT_NEAR (ShNormalisation (3, 3), 0.0278149, 1e-6);
}

TEST (RadianceTransferTables, BasisTablesHoldTheHarmonicsAtTheirTexels)
{
    QuarnRenderBuffer* state = UseRenderTestState ();
    const QuarnRadianceTransfer& transfer = state->radianceTransfer;
    // Four floats a texel, row after row; the one buffer is refilled for each texture in turn.
    std::vector<float> texels (kBasisRows * kBasisColumns * 4);
    for (int q = 0; q < kShGroups; ++q) {
        glBindTexture (GL_TEXTURE_2D, transfer.basisTextures[q]);
        glGetTexImage (GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data ());
        for (const auto& [row, column] : {std::pair {0, 0}, {5, 17}, {16, 31}, {31, 63}, {23, 48}})
            for (int c = 0; c < 4; ++c) {
                // Texture q holds coefficients 4q to 4q + 3 in its four channels. For example
                // texture 2, channel 1 is n = 9, which is l = 3, m = -3.
                const int n = 4 * q + c, l = Band (n), m = n - l * (l + 1);
                // A texel stands for the direction at its centre, in steps of pi / 32 for both
                // angles. Row 5 is therefore the polar angle 5.5 * pi / 32, about 0.54.
                const double expected = ShBasis (l, m, (row + 0.5) * kPi / 32, (column + 0.5) * kPi / 32);
                EXPECT_NEAR (texels[(row * kBasisColumns + column) * 4 + c], expected, 1e-5)
                    << "texture " << q << " row " << row << " column " << column << " channel " << c;
                // The table in memory must hold the same values as the textures, since code on
                // either side may read its own copy.
                EXPECT_NEAR (transfer.basis[row][column][n], expected, 1e-5);
            }
    }
    glBindTexture (GL_TEXTURE_2D, 0);
}

TEST (RadianceTransferTables, DirectionsAreOnePerStratum)
{
    QuarnRadianceTransfer* transfer = &UseRenderTestState ()->radianceTransfer;
    // The strata's first jitter is the generator's first two numbers from its default seed.
    EXPECT_NEAR (transfer->directions[0][0], 2 * kPi * (18467.0 / 32767) / 64, 1e-6);
    // The first number, 41, goes to the polar angle and the second, 18467, to the azimuth. With u
    // = 41 / 32767 / 64 the formula 2 acos (sqrt (1 - u)) gives cos theta = 1 - 2u, here an angle
    // of about 0.0088.
    EXPECT_NEAR (transfer->directions[0][1], 2 * std::acos (std::sqrt (1 - (41.0 / 32767) / 64)), 1e-5);
    double mean[3] = {0, 0, 0};
    for (int i = 0; i < kDirectionStrata; ++i)
        for (int j = 0; j < kDirectionStrata; ++j) {
            // The polar stratum i is the slow index and the azimuth stratum j the fast one. For i
            // = 2, j = 3 the sample is 131, with 1 - cos theta between 0.0625 and 0.09375 and phi
            // between about 0.295 and 0.393.
            const int k = 64 * i + j;
            const double phi = transfer->directions[k][0], theta = transfer->directions[k][1];
            // Uniform over the sphere: cos theta = 1 - 2u with u in stratum i, phi in stratum j.
            ASSERT_GE (1 - std::cos (theta), 2.0 * i / 64 - 1e-5) << k;
            ASSERT_LE (1 - std::cos (theta), 2.0 * (i + 1) / 64 + 1e-5) << k;
            ASSERT_GE (phi, 2 * kPi * j / 64 - 1e-5) << k;
            ASSERT_LE (phi, 2 * kPi * (j + 1) / 64 + 1e-5) << k;
            // The index addresses the basis table as one flat array, so it has to stay below rows
            // times columns.
            ASSERT_LT (transfer->sampleTexels[k], kBasisRows * kBasisColumns) << k;
            for (int c = 0; c < 3; ++c)
                mean[c] += transfer->sampleVectors[k][c] / kDirectionSamples;
        }
    // The unit vectors of an even spread cancel out. Plain random sampling with 64 x 64 directions
    // would leave an error of about 0.577 / 64 = 0.009 in each axis, so the bound of 0.002 holds
    // the strata to their purpose.
    for (double m : mean)
        EXPECT_NEAR (m, 0, 0.002);
}

TEST (RadianceTransferTables, WeightsOfAnOpenTileAddUpToTheCosineTheViewSees)
{
    QuarnRenderBuffer* state = UseRenderTestState ();
    // The table is read back as four floats a texel, but the checks below look at the first
    // channel alone.
    std::vector<float> texels (kWeightTableSize * kWeightTableSize * 4);
    glBindTexture (GL_TEXTURE_2D, state->radianceTransfer.weightTexture);
    glGetTexImage (GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data ());
    glBindTexture (GL_TEXTURE_2D, 0);
    double sum = 0;
    for (int i = 0; i < kWeightTableSize * kWeightTableSize; ++i)
        sum += texels[4 * i];
    // The stored weights leave out the factor pi / 256, so it is applied here before the sum is
    // compared with the band 0 integral. The one percent allows for the coarse grid of the table
    // against the 600 x 600 integration.
    EXPECT_NEAR (sum * kPi / 256, ViewCosineProjection (0), 0.01 * ViewCosineProjection (0));
    // Symmetric, so odd tiles may read it mirrored; largest at the centre.
    EXPECT_FLOAT_EQ (texels[(3 * 32 + 5) * 4], texels[(28 * 32 + 26) * 4]);
    // Compares a texel at the centre with one in the same row near the edge, where the cosine to
    // the view axis is smaller.
    EXPECT_GT (texels[(16 * 32 + 16) * 4], texels[(16 * 32 + 30) * 4]);
}

TEST (NormalAnglesTest, PolarAngleAndAzimuth)
{
    // The expected azimuths run from -pi / 2 up towards 3 pi / 2 rather than from 0 to 2 pi: (0,
    // -1, 0) gives -pi / 2, while (-0.6, -0.8, 0), with negative x, gives pi + asin 0.8, about
    // 4.07. The third case needs the cosine held to 1 before an arc cosine is taken.
    const struct {
        float n[3];
        float theta, phi;
    } cases[] = {
        {{0, 0, 1}, 0, 0},
        {{0, 0, -1}, float (kPi), 0},              // along -Z: azimuth 0
        {{0, 0, 1.0000001f}, 0, 0},                // a hair over unit length: no NaN
        {{0, 0, 0.5f}, float (kPi / 3), 0},        // no xy part at all
        {{1, 0, 0}, float (kPi / 2), 0},
        {{0, 1, 0}, float (kPi / 2), float (kPi / 2)},
        {{-1, 0, 0}, float (kPi / 2), float (kPi)},
        {{0, -1, 0}, float (kPi / 2), float (-kPi / 2)},
        {{-0.6f, -0.8f, 0}, float (kPi / 2), float (kPi + std::asin (0.8))},
    };
    for (const auto& c : cases) {
        // No case expects -1 for either angle, so an output that is left unwritten fails the
        // comparison.
        float theta = -1, phi = -1;
        NormalAngles (c.n, &theta, &phi);
        EXPECT_NEAR (theta, c.theta, 1e-5) << c.n[0] << " " << c.n[1] << " " << c.n[2];
        EXPECT_NEAR (phi, c.phi, 1e-5) << c.n[0] << " " << c.n[1] << " " << c.n[2];
    }
}

// ---- The bake -------------------------------------------------------------------------------

// A quad with corners c - u - v, c + u - v, c + u + v, c - u + v, facing u x v.
void AddQuad (LwoObjectData& object, std::array<float, 3> c, std::array<float, 3> u, std::array<float, 3> v,
              uint16_t tag)
{
    // Taken before the points are added, so the polygon indices stay right when the object already
    // holds other shapes.
    const uint32_t first = static_cast<uint32_t> (object.points.size ());
    // The corners go round in order, so (p1 - p0) x (p2 - p0) points along u x v. Swapping two of
    // them would turn the quad over and the bake would look the other way.
    const float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& s : signs)
        object.points.push_back ({c[0] + s[0] * u[0] + s[1] * v[0], c[1] + s[0] * u[1] + s[1] * v[1],
                                  c[2] + s[0] * u[2] + s[1] * v[2]});
    // Both triangles share the diagonal from corner 0 to corner 2 and keep the same winding, so
    // they face the same side.
    object.polygons.push_back ({{first, first + 1, first + 2}, tag});
    object.polygons.push_back ({{first, first + 2, first + 3}, tag});
}

// A floor of side x side points from -h to h in x and z at height 0, facing +Y, sharing its points.
void AddFloor (LwoObjectData& object, int side, float h, uint16_t tag)
{
    const uint32_t first = static_cast<uint32_t> (object.points.size ());
    // There is one gap fewer than there are points: 13 points from -3 to 3 give 6 / 12 = 0.5. The
    // side must be at least 2.
    const float step = 2 * h / (side - 1);
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
            object.points.push_back ({-h + i * step, 0, -h + j * step});
    // Index i runs along x and j along z, matching the order in which the points were pushed.
    auto at = [&] (int i, int j) { return first + static_cast<uint32_t> (i * side + j); };
    for (int i = 0; i + 1 < side; ++i)
        for (int j = 0; j + 1 < side; ++j) {
            // The first edge runs along +z and the second towards +x and +z, and z crossed with x
            // is +y, so the triangle faces up. The other half of the cell follows the same rule.
            object.polygons.push_back ({{at (i, j), at (i, j + 1), at (i + 1, j + 1)}, tag});
            object.polygons.push_back ({{at (i, j), at (i + 1, j + 1), at (i + 1, j)}, tag});
        }
}

// Sets the flag that has the surface prepared with transfer vectors; a surface added by plain
// AddSurface can block light but gets no bake. It changes the last surface in the list, so nothing
// may be added between the two steps.
uint16_t AddTransferSurface (LwoObjectData& object, const std::string& name)
{
    const uint16_t tag = AddSurface (object, name, {1, 1, 1});
    object.surfaces.back ().side = true;
    return tag;
}

struct BakedVertex {
    float position[3];
    float normal[3];
    float coefficients[kShCoefficients];
};

// Prepares the object from an archive of its own and reads back the vertices of surface s.
class BakeTest : public testing::Test {
protected:
    void SetUp () override { state = UseRenderTestState (); }

    // Runs the whole path a loaded object takes: write the mesh, prepare it, then read the
    // finished vertex buffer back from GL. Reading the buffer, rather than an intermediate array,
    // also tests that the coefficients land at the right offset. The steps pointer is optional and
    // receives the number of loading steps counted.
    std::vector<BakedVertex> Bake (const LwoObjectData& lwo, int surface = 0, int* steps = nullptr)
    {
        TestArchive archive;
        archive.Add ("Objects/baked.lwo", WriteLwoObject (lwo));
        archive.Open ();
        // Zeroed memory gives the plain structs empty lists and null pointers to start from.
        QuarnScene* scene = static_cast<QuarnScene*> (std::calloc (1, sizeof (QuarnScene)));
        QuarnObject* object = static_cast<QuarnObject*> (std::calloc (1, sizeof (QuarnObject)));
        std::snprintf (object->fileName, sizeof object->fileName, "Objects/baked.lwo");
        {
            // The counter lives for this block, so its total is copied out before the block ends.
            LoadingStepCounter counted;
            PrepareObject (state, scene, object, MustSucceed ());
            if (steps != nullptr)
                *steps = counted.done;
        }
        CloseArchive ("test.dat");

        const QuarnSurfaceData& data = PreparedObject (*object)->surfaces[surface];
        EXPECT_EQ (data.radianceTransfer, 1);
        // The layout depends on the number of layers and gives byte offsets; it must be asked for
        // with the surface's own layer count or the coefficients are read from the wrong place.
        const VertexLayout layout = SurfaceVertexLayout (false, false, true, data.layerCount);
        // The stride is in bytes, so it is divided by 4 to count floats. The cast comes first,
        // which keeps the product in size_t.
        std::vector<float> floats (static_cast<size_t> (data.vertexCount) * data.vertexStride / 4);
        glExt.glBindBufferARB (GL_ARRAY_BUFFER_ARB, data.vertexBuffer);
        glExt.glGetBufferSubDataARB (GL_ARRAY_BUFFER_ARB, 0, static_cast<GLsizeiptrARB> (floats.size () * 4),
                                     floats.data ());
        glExt.glBindBufferARB (GL_ARRAY_BUFFER_ARB, 0);
        EXPECT_EQ (glGetError (), static_cast<GLenum> (GL_NO_ERROR));
        // A bake that left another context current would send every later GL call of the program
        // to the wrong place.
        PlatformGLContext* current = nullptr;
        PlatformWindow* window = nullptr;
        PlatformGetCurrent (&window, &current);
        EXPECT_EQ (current, state->glContext) << "the bake returns with the main context current";

        std::vector<BakedVertex> vertices (data.vertexCount);
        for (int v = 0; v < data.vertexCount; ++v) {
            // Position is at float 0 and normal at float 3 of each vertex; the transfer offset
            // comes from the layout, again turned from bytes into floats.
            const float* in = &floats[static_cast<size_t> (v) * data.vertexStride / 4];
            std::memcpy (vertices[v].position, in, sizeof vertices[v].position);
            std::memcpy (vertices[v].normal, in + 3, sizeof vertices[v].normal);
            std::memcpy (vertices[v].coefficients, in + layout.transfer / 4, sizeof vertices[v].coefficients);
        }
        // The prepared data stays in the mesh table; the item and its surface entries are the test's.
        std::free (object->surfaces);
        // The surface array was released first because its pointer is stored in this object.
        std::free (object);
        std::free (scene);
        return vertices;
    }

    // An open vertex's transfer vector: the view's cosine projected onto Y(n) at its normal.
    static void ExpectOpen (const BakedVertex& v, double tolerance, const std::string& what)
    {
        // A kernel that is symmetric about the normal projects onto each harmonic as its band's
        // factor times the harmonic at the normal, so four lambda values describe all sixteen
        // coefficients. The normal read from the buffer is brought to unit length because HandSh
        // expects a point on the unit sphere.
        const auto n = Normalised ({v.normal[0], v.normal[1], v.normal[2]});
        for (int c = 0; c < kShCoefficients; ++c)
            EXPECT_NEAR (v.coefficients[c], lambda[Band (c)] * HandSh (c, n[0], n[1], n[2]), tolerance)
                << what << ", coefficient " << c << " at (" << v.position[0] << ", " << v.position[1] << ", "
                << v.position[2] << ")";
    }

    // Each entry sums 360,000 samples, so the four are computed once for the whole class instead
    // of in each check.
    static inline const std::array<double, 4> lambda = {ViewCosineProjection (0), ViewCosineProjection (1),
                                                        ViewCosineProjection (2), ViewCosineProjection (3)};
    QuarnRenderBuffer* state = nullptr;
};

// A ball of rings x columns quads of radius r around (0, y, 0), its points shared.
void AddBall (LwoObjectData& object, int rings, int columns, float r, float y, uint16_t tag)
{
    // There are rings + 1 rows of points, so 14 rings and 20 columns give 300 points and 560
    // triangles. The points of the first and last rows coincide at the poles, where one triangle
    // of each quad has no area.
    const uint32_t first = static_cast<uint32_t> (object.points.size ());
    for (int i = 0; i <= rings; ++i)
        for (int j = 0; j < columns; ++j) {
            const double theta = kPi * i / rings, phi = 2 * kPi * j / columns;
            // Varies the radius by up to 20 percent either way, so the surface has hollows and can
            // block part of its own view.
            const double lump = 1 + 0.2 * std::sin (3 * theta) * std::cos (2 * phi);
            object.points.push_back ({static_cast<float> (r * lump * std::sin (theta) * std::cos (phi)),
                                      static_cast<float> (y + r * lump * std::cos (theta)),
                                      static_cast<float> (r * lump * std::sin (theta) * std::sin (phi))});
        }
    for (uint32_t i = 0; i < static_cast<uint32_t> (rings); ++i)
        for (uint32_t j = 0; j < static_cast<uint32_t> (columns); ++j) {
            // The modulo joins the last column to the first: with 20 columns, j = 19 takes its
            // neighbour from column 0. The winding makes the triangles face outwards.
            const uint32_t a = first + i * columns + j, b = first + i * columns + (j + 1) % columns;
            object.polygons.push_back ({{a, b, b + columns}, tag});
            object.polygons.push_back ({{a, b + columns, a + columns}, tag});
        }
}

// The bake settles most pixels of its views on the CPU and has the driver draw only those in
// doubt; its vectors are those of every view drawn whole and summed by the chain of passes.
TEST_F (BakeTest, ViewsSettledOnTheCpuGiveTheVectorsOfViewsDrawnWhole)
{
    // Enlarging a whole object changes no angle in it, so the transfer vectors and the tolerance
    // stay the same at each size. The scales would expose a depth range or an offset that suits
    // one size alone.
    const struct {
        const char* what;
        float scale;
    } cases[] = {{"ball on a floor", 1}, {"the same forty times larger", 40}, {"the same a hundredth", 0.01f}};
    for (const auto& c : cases) {
        LwoObjectData lwo;
        const uint16_t tag = AddTransferSurface (lwo, "Stone");
        AddFloor (lwo, 12, 3, tag);
        AddBall (lwo, 14, 20, 1, 1.1f, tag);
        // The tilted quad cuts through the floor: its corner heights run from 0.3 - 1.08 = -0.78
        // to 1.38. The views thus meet crossing geometry and not just separate shapes.
        AddQuad (lwo, {0.5f, 0.3f, -1.5f}, {0.8f, -0.6f, 0}, {0.36f, 0.48f, -0.8f}, tag);
        // Scaling comes last, over all points, so the proportions and gaps between the three
        // shapes are kept.
        for (auto& point : lwo.points)
            for (float& value : point)
                value *= c.scale;
        TestArchive archive;
        archive.Add ("Objects/baked.lwo", WriteLwoObject (lwo));
        archive.Open ();
        QuarnScene* scene = static_cast<QuarnScene*> (std::calloc (1, sizeof (QuarnScene)));
        QuarnObject* object = static_cast<QuarnObject*> (std::calloc (1, sizeof (QuarnObject)));
        std::snprintf (object->fileName, sizeof object->fileName, "Objects/baked.lwo");
        // Preparing supplies the mesh that both direct bakes below start from, so any difference
        // between them comes from the way of baking.
        PrepareObject (state, scene, object, MustSucceed ());
        CloseArchive ("test.dat");
        const QuarnSurfaceData* surface = &PreparedObject (*object)->surfaces[0];
        ASSERT_GT (surface->vertexCount, 700) << c.what;
        // The two arrays start at -9 and 9, so a coefficient that neither bake writes differs by
        // 18 and fails the comparison.
        std::vector<float> settled (static_cast<size_t> (surface->vertexCount) * kShCoefficients, -9);
        std::vector<float> whole (settled.size (), 9);
        EXPECT_TRUE (BakeTransferVectors (state, object, surface, QuarnBakeWay::kSettledOnCpu, settled.data (),
                                          MustSucceed ()));
        EXPECT_TRUE (BakeTransferVectors (state, object, surface, QuarnBakeWay::kEveryViewDrawn, whole.data (),
                                          MustSucceed ()));
        EXPECT_EQ (glGetError (), static_cast<GLenum> (GL_NO_ERROR));
        double largest = 0, covered = 0;
        for (size_t k = 0; k < settled.size (); ++k)
            largest = std::max (largest, static_cast<double> (std::fabs (settled[k] - whole[k])));
        // Measures how far the darkest vertex falls below the band 0 value of an open one. Without
        // this check two bakes that both missed the geometry would still agree.
        for (int v = 0; v < surface->vertexCount; ++v)
            covered = std::max (covered, lambda[0] * HandSh (0, 0, 1, 0) - whole[static_cast<size_t> (v) * kShCoefficients]);
        EXPECT_LT (largest, 1e-5) << c.what;
        EXPECT_GT (covered, 0.1) << c.what << ": some vertex sees the object";
        std::free (object->surfaces);
        std::free (object);
        std::free (scene);
    }
}

TEST_F (BakeTest, LonePlaneOf1024VerticesMatchesTheCosineProjection)
{
    LwoObjectData lwo;
    // 32 x 32 points make 1024 vertices, the count at which the first batch is exactly full.
    AddFloor (lwo, 32, 1, AddTransferSurface (lwo, "Floor"));
    int steps = 0;
    const std::vector<BakedVertex> vertices = Bake (lwo, 0, &steps);
    ASSERT_EQ (vertices.size (), 1024u);
    // One step for the file plus two batches of four is 9. At an exact multiple the bake still
    // goes through a last batch without vertices, and the loading bar has to count it.
    EXPECT_EQ (steps, 1 + 8) << "the file, then a full batch and an empty one, four steps each";
    for (const BakedVertex& v : vertices)
        ExpectOpen (v, 0.02, "lone floor");
}

TEST_F (BakeTest, EveryOrientationLooksAlongItsNormal)
{
    // The directions along the axes matter because a view needs a second direction to fix its
    // roll, which must not be parallel to the normal. The tilted pair are perpendicular unit
    // vectors with the normal (0.48, 0.64, 0.6).
    const struct {
        const char* what;
        std::array<float, 3> u, v;  // the quad faces u x v
    } cases[] = {
        {"facing +Z", {1, 0, 0}, {0, 1, 0}},
        {"facing -Z", {0, 1, 0}, {1, 0, 0}},
        {"facing -X", {0, 0, 1}, {0, 1, 0}},
        {"facing -Y", {1, 0, 0}, {0, 0, 1}},
        {"tilted", {0.8f, -0.6f, 0}, {0.36f, 0.48f, -0.8f}},
    };
    for (const auto& c : cases) {
        LwoObjectData lwo;
        // A single flat quad has nothing in front of it, so its vectors depend on the normal alone
        // and not on the position away from the origin.
        AddQuad (lwo, {0.5f, -0.25f, 2}, c.u, c.v, AddTransferSurface (lwo, "Tile"));
        const std::vector<BakedVertex> vertices = Bake (lwo);
        ASSERT_EQ (vertices.size (), 4u) << c.what;
        for (const BakedVertex& v : vertices)
            ExpectOpen (v, 0.02, c.what);
    }
}

TEST_F (BakeTest, PlaneUnderABoxIsShadedWhereTheBoxCoversIt)
{
    // A 13 x 13 floor from -3 to 3 (points every 0.5) under a closed box 0.8 wide, from 0.2 to 1.0
    // above the middle. The box is another surface of the same object: it occludes but is not baked.
    LwoObjectData lwo;
    // The floor reaches far enough for open corners. From (3, 3) the box is at least 2.6 * sqrt 2
    // = 3.68 away sideways and at most 1 high, while the corner of the view reaches about 2.07
    // sideways for each unit of height.
    AddFloor (lwo, 13, 3, AddTransferSurface (lwo, "Floor"));
    const uint16_t box = AddSurface (lwo, "Box", {1, 1, 1});
    // Six squares close the box: for each axis one face is moved 0.4 down and one 0.4 up from the
    // centre at height 0.6.
    for (int axis = 0; axis < 3; ++axis)
        for (bool plus : {false, true}) {
            std::array<float, 3> centre = {0, 0.6f, 0};
            centre[axis] += plus ? 0.4f : -0.4f;
            AddSquare (lwo, centre, 0.4f, axis, plus, box);
        }
    const std::vector<BakedVertex> vertices = Bake (lwo);
    ASSERT_EQ (vertices.size (), 169u);
    // Vertices are found by position because their order in the buffer need not be the order the
    // floor was built in. Points lie 0.5 apart, so the tolerance cannot match two places.
    auto at = [&] (float x, float z) -> const BakedVertex& {
        for (const BakedVertex& v : vertices)
            if (std::fabs (v.position[0] - x) < 1e-4f && std::fabs (v.position[2] - z) < 1e-4f)
                return v;
        ADD_FAILURE () << "no vertex at " << x << ", " << z;
        // A reference has to be returned after the failure is recorded; the size check above has
        // made sure that there is a first vertex.
        return vertices[0];
    };
    // The band 0 coefficient of a vertex with nothing in view. Y(0, 0) is constant, so the
    // direction passed in has no effect.
    const double open = lambda[0] * HandSh (0, 0, 1, 0);

    // Far corners see nothing of the box inside their view.
    for (const auto& [x, z] : {std::pair {3.0f, 3.0f}, {-3.0f, 3.0f}, {3.0f, -3.0f}, {-3.0f, -3.0f}})
        ExpectOpen (at (x, z), 0.02, "open corner");
    // Straight under the box most of the view is covered.
    EXPECT_LT (at (0, 0).coefficients[0], 0.25 * open);
    // Moving out from under the box uncovers more of the view, so the band 0 coefficient must grow
    // from 0 to 0.5 to 1.5.
    EXPECT_LT (at (0, 0).coefficients[0], at (0.5f, 0).coefficients[0]);
    EXPECT_LT (at (0.5f, 0).coefficients[0], at (1.5f, 0).coefficients[0]);
    // Beside the box the light comes from the far side: Y(1, 1) = -0.49 x leans away from it.
    EXPECT_LT (at (1, 0).coefficients[3], -0.05);
    // The mirrored vertex on the other side must lean the opposite way, which catches a view with
    // its left and right exchanged.
    EXPECT_GT (at (-1, 0).coefficients[3], 0.05);
    // Y(1, 0) = 0.49 z.
    EXPECT_GT (at (0, 1).coefficients[2], 0.05);
    EXPECT_LT (at (0, -1).coefficients[2], -0.05);
}

// ---- The cache of bakes ----------------------------------------------------------------------

// A floor under a box, as above: some vertices open, some covered.
LwoObjectData FloorUnderABox (float boxHeight)
{
    // Nine points over a width of 4 keep the spacing at 0.5, for 81 baked vertices. The height is
    // that of the box's centre: 0.6 puts the box from 0.2 to 1.0, and 1.0 puts it from 0.6 to 1.4.
    LwoObjectData lwo;
    AddFloor (lwo, 9, 2, AddTransferSurface (lwo, "Floor"));
    const uint16_t box = AddSurface (lwo, "Box", {1, 1, 1});
    for (int axis = 0; axis < 3; ++axis)
        for (bool plus : {false, true}) {
            std::array<float, 3> centre = {0, boxHeight, 0};
            centre[axis] += plus ? 0.4f : -0.4f;
            AddSquare (lwo, centre, 0.4f, axis, plus, box);
        }
    return lwo;
}

// The bake draws in the one context the scene passes draw in: whatever state it finds there (a
// corner scissored, other blending and culling, a textured unit, another projection), it bakes the
// same vectors, both ways, and leaves that state as it found it.
TEST_F (BakeTest, TheBakeNeitherReadsNorLeavesTheStateItFinds)
{
    TestArchive archive;
    archive.Add ("Objects/baked.lwo", WriteLwoObject (FloorUnderABox (0.6f)));
    archive.Open ();
    QuarnScene* scene = static_cast<QuarnScene*> (std::calloc (1, sizeof (QuarnScene)));
    QuarnObject* object = static_cast<QuarnObject*> (std::calloc (1, sizeof (QuarnObject)));
    std::snprintf (object->fileName, sizeof object->fileName, "Objects/baked.lwo");
    PrepareObject (state, scene, object, MustSucceed ());
    CloseArchive ("test.dat");
    const QuarnSurfaceData* surface = &PreparedObject (*object)->surfaces[0];
    GLuint picture = 0;
    glGenTextures (1, &picture);
    // Collects the state into one list of doubles, in a fixed order, so two moments compare with a
    // single equality. The texture binding and the texture enable are those of the active unit, so
    // the unit itself is recorded too.
    const auto snapshot = [] {
        std::vector<double> values;
        GLint ints[4] = {};
        GLfloat floats[16] = {};
        for (GLenum what : {GLenum (GL_FRAMEBUFFER_BINDING), GLenum (GL_ACTIVE_TEXTURE), GLenum (GL_MATRIX_MODE),
                            GLenum (GL_BLEND_SRC), GLenum (GL_BLEND_DST), GLenum (GL_FRONT_FACE),
                            GLenum (GL_CULL_FACE_MODE), GLenum (GL_PACK_ALIGNMENT), GLenum (GL_TEXTURE_BINDING_2D)}) {
            glGetIntegerv (what, ints);
            values.push_back (ints[0]);
        }
        // These two queries fill four integers, the rectangle's origin and size, where the queries
        // above use just the first.
        for (GLenum what : {GLenum (GL_VIEWPORT), GLenum (GL_SCISSOR_BOX)}) {
            glGetIntegerv (what, ints);
            values.insert (values.end (), ints, ints + 4);
        }
        for (GLenum what : {GLenum (GL_BLEND), GLenum (GL_SCISSOR_TEST), GLenum (GL_CULL_FACE), GLenum (GL_DEPTH_TEST),
                            GLenum (GL_TEXTURE_2D)})
            values.push_back (glIsEnabled (what));
        for (GLenum what : {GLenum (GL_COLOR_CLEAR_VALUE), GLenum (GL_CURRENT_COLOR), GLenum (GL_PROJECTION_MATRIX)}) {
            glGetFloatv (what, floats);
            // The matrix has sixteen values and the two colours four; copying sixteen for a colour
            // would record leftovers of an earlier query.
            values.insert (values.end (), floats, floats + (what == GL_PROJECTION_MATRIX ? 16 : 4));
        }
        return values;
    };
    for (const QuarnBakeWay way : {QuarnBakeWay::kSettledOnCpu, QuarnBakeWay::kEveryViewDrawn}) {
        const char* what = way == QuarnBakeWay::kSettledOnCpu ? "settled on the CPU" : "every view drawn";
        // Different fill values again, so that a slot neither bake writes cannot pass the exact
        // comparison.
        std::vector<float> kept (static_cast<size_t> (surface->vertexCount) * kShCoefficients, -9);
        std::vector<float> unusual (kept.size (), 9);
        // The reference bake runs under the usual state, before anything is changed.
        EXPECT_TRUE (BakeTransferVectors (state, object, surface, way, kept.data (), MustSucceed ())) << what;

        glEnable (GL_SCISSOR_TEST);
        // A bake that did not set the scissor itself would keep just this 4 x 4 corner of its
        // targets.
        glScissor (0, 0, 4, 4);
        glEnable (GL_BLEND);
        glBlendFunc (GL_ONE, GL_ONE);
        glCullFace (GL_FRONT);
        glFrontFace (GL_CCW);
        glExt.glActiveTextureARB (GL_TEXTURE1_ARB);
        glEnable (GL_TEXTURE_2D);
        glBindTexture (GL_TEXTURE_2D, picture);
        glMatrixMode (GL_PROJECTION);
        // Multiplies onto the current projection, so vertices drawn through it without a matrix of
        // the bake's own would land elsewhere.
        glOrtho (0, 3, 0, 5, -1, 1);
        glClearColor (0.25f, 0.5f, 0.75f, 1.0f);
        glColor4f (0.5f, 0.25f, 0.75f, 0.5f);
        // Changes how rows are packed when pixels are read back, which matters to a bake that
        // reads its results that way.
        glPixelStorei (GL_PACK_ALIGNMENT, 1);
        const std::vector<double> before = snapshot ();
        EXPECT_TRUE (BakeTransferVectors (state, object, surface, way, unusual.data (), MustSucceed ())) << what;
        // Two separate promises: the state is the same before and after, and the vectors are equal
        // bit for bit to those baked under the usual state.
        EXPECT_EQ (snapshot (), before) << what << ": the state the bake found is not the one it left";
        EXPECT_EQ (kept, unusual) << what << ": the state found changes what the bake sees";

        // Puts the usual state back for the second way of baking and for the tests that follow.
        glDisable (GL_SCISSOR_TEST);
        glDisable (GL_BLEND);
        glBlendFunc (GL_ONE, GL_ZERO);
        glCullFace (GL_BACK);
        glFrontFace (GL_CW);
        // The enable and the binding belong to the active texture unit, so they are undone while
        // unit 1 is still selected; the switch to unit 0 comes after.
        glDisable (GL_TEXTURE_2D);
        glBindTexture (GL_TEXTURE_2D, 0);
        glExt.glActiveTextureARB (GL_TEXTURE0_ARB);
        // The matrix mode is still the projection here, so this clears the glOrtho above. Changing
        // to the modelview first would leave that matrix behind.
        glLoadIdentity ();
        glMatrixMode (GL_MODELVIEW);
        glClearColor (0, 0, 0, 0);
        glColor4f (1, 1, 1, 1);
        glPixelStorei (GL_PACK_ALIGNMENT, 4);
    }
    glDeleteTextures (1, &picture);
    EXPECT_EQ (glGetError (), static_cast<GLenum> (GL_NO_ERROR));
    std::free (object->surfaces);
    std::free (object);
    std::free (scene);
}

// Lists the full paths of the files in the quarn folder under the given cache folder. A folder
// that does not exist yet gives an empty list, which is what a run without writes looks like.
// Names with a leading dot, including the two directory links, are left out, and the order is
// whatever readdir gives.
std::vector<std::string> CacheEntries (const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir ((folder + "/quarn").c_str ())) {
        while (const dirent* entry = readdir (dir))
            if (entry->d_name[0] != '.')
                names.push_back (folder + "/quarn/" + entry->d_name);
        closedir (dir);
    }
    return names;
}

void ExpectSameVectors (const std::vector<BakedVertex>& a, const std::vector<BakedVertex>& b, const char* what)
{
    // The sizes are checked first because the loop indexes both lists by the length of the first.
    // A failed assertion leaves this helper, not the test that called it.
    ASSERT_EQ (a.size (), b.size ()) << what;
    for (size_t v = 0; v < a.size (); ++v)
        for (int c = 0; c < kShCoefficients; ++c)
            ASSERT_EQ (a[v].coefficients[c], b[v].coefficients[c]) << what << ", vertex " << v << ", coefficient " << c;
}

// Gives each test an empty cache folder of its own through XDG_CACHE_HOME, and drops the bakes
// kept in memory before and after. A bake can be answered from memory, from disk or by drawing, so
// the tests clear one or the other to choose which is exercised.
class BakeCacheUse : public BakeTest {
protected:
    void SetUp () override
    {
        BakeTest::SetUp ();
        // mkdtemp writes the folder's name over the six X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char made[] = "/tmp/quarn-bake-use-XXXXXX";
        ASSERT_NE (mkdtemp (made), nullptr);
        folder = made;
        // The old value is copied into a string before setenv, which may invalidate the pointer
        // that getenv returned.
        if (const char* old = std::getenv ("XDG_CACHE_HOME"))
            savedHome = old;
        setenv ("XDG_CACHE_HOME", folder.c_str (), 1);
        // Bakes left in memory by earlier tests would otherwise be handed out, and no entry would
        // be written to the new folder.
        ForgetBakes (state);
    }
    void TearDown () override
    {
        unsetenv ("QUARN_BAKE_CACHE");
        // An empty string here stands for a variable that was not set, so it is removed again
        // rather than set to nothing.
        if (savedHome.empty ())
            unsetenv ("XDG_CACHE_HOME");
        else
            setenv ("XDG_CACHE_HOME", savedHome.c_str (), 1);
        std::system (("rm -rf " + folder).c_str ());
        // Bakes made during this test must not answer for a later one.
        ForgetBakes (state);
    }
    std::string folder;
    std::string savedHome;
};

TEST_F (BakeCacheUse, ASecondStartReadsTheBakeAndADamagedEntryIsBakedAgain)
{
    int coldSteps = 0, warmSteps = 0;
    // The first bake finds neither memory nor disk, so it sets the reference vectors and step
    // count and writes the entry.
    const std::vector<BakedVertex> cold = Bake (FloorUnderABox (0.6f), 0, &coldSteps);
    const std::vector<std::string> entries = CacheEntries (folder);
    ASSERT_EQ (entries.size (), 1u) << "one entry for the one baked surface";
    struct stat written {};
    ASSERT_EQ (stat (entries[0].c_str (), &written), 0);

    // A second start: nothing kept in memory, the entry is read.
    ForgetBakes (state);
    // The same mesh built afresh must lead to the same entry, so the key cannot depend on pointers
    // or on the run.
    const std::vector<BakedVertex> warm = Bake (FloorUnderABox (0.6f), 0, &warmSteps);
    ExpectSameVectors (cold, warm, "read from the cache");
    EXPECT_EQ (warmSteps, coldSteps) << "the loading bar counts the same steps either way";

    // The same entry holds only what it was written for: garbage in it is baked over.
    {
        // Opened for update, so the seven bytes replace what is at offset 100 and the file keeps
        // the rest of its contents. The damage is therefore in the middle of an entry that still
        // looks whole from its start.
        std::FILE* file = std::fopen (entries[0].c_str (), "r+b");
        ASSERT_NE (file, nullptr);
        std::fseek (file, 100, SEEK_SET);
        std::fputs ("garbage", file);
        std::fclose (file);
    }
    ForgetBakes (state);
    // Vectors taken from the damaged file would differ from the first bake; exact equality shows
    // that they were not used.
    const std::vector<BakedVertex> again = Bake (FloorUnderABox (0.6f), 0);
    ExpectSameVectors (cold, again, "baked again over a damaged entry");
    // Still one file: the new bake did not add a second entry beside the damaged one.
    ASSERT_EQ (CacheEntries (folder).size (), 1u);
    ForgetBakes (state);
    ExpectSameVectors (cold, Bake (FloorUnderABox (0.6f), 0), "the rewritten entry");

    // Other geometry is another bake with another entry and other vectors.
    ForgetBakes (state);
    const std::vector<BakedVertex> higher = Bake (FloorUnderABox (1.0f), 0);
    // The changed box belongs to another surface than the baked floor, yet it must lead to a
    // separate entry, because it decides what the floor sees.
    EXPECT_EQ (CacheEntries (folder).size (), 2u);
    ASSERT_EQ (higher.size (), cold.size ());
    // One clearly different vertex is enough, since vertices far from the box can look the same at
    // both heights.
    bool differs = false;
    for (size_t v = 0; v < cold.size (); ++v)
        differs |= std::fabs (higher[v].coefficients[0] - cold[v].coefficients[0]) > 1e-3f;
    EXPECT_TRUE (differs) << "a higher box lets more light under it";
}

TEST_F (BakeCacheUse, TurnedOffTheCacheWritesNothing)
{
    setenv ("QUARN_BAKE_CACHE", "off", 1);
    const std::vector<BakedVertex> off = Bake (FloorUnderABox (0.6f), 0);
    EXPECT_TRUE (CacheEntries (folder).empty ());
    unsetenv ("QUARN_BAKE_CACHE");
    // Without this the second bake could come from memory and would not show that drawing and
    // writing give the same vectors.
    ForgetBakes (state);
    ExpectSameVectors (off, Bake (FloorUnderABox (0.6f), 0), "with the cache on");
}

// A process whose pictures nobody sees (a helper of the warm-up) prepares the surface for drawing
// without its bake: the vectors stay as prepared, and no target, kept bake or entry is made.
TEST_F (BakeCacheUse, ASkippedBakeLeavesTheVectorsAndMakesNothing)
{
    // Earlier tests may have left the targets in place; they have to be gone first for the zero
    // checks below to mean anything.
    ReleaseBakeTargets (state);
    state->radianceTransfer.bakeSkipped = 1;
    const std::vector<BakedVertex> skipped = Bake (FloorUnderABox (0.6f), 0);
    // Cleared straight after the bake and before any assertion, since a failed one returns from
    // the test and the shared state would go on skipping bakes.
    state->radianceTransfer.bakeSkipped = 0;
    ASSERT_FALSE (skipped.empty ());
    for (const BakedVertex& vertex : skipped)
        for (int c = 0; c < kShCoefficients; ++c)
            ASSERT_EQ (vertex.coefficients[c], 0.0f) << "coefficient " << c;
    EXPECT_TRUE (CacheEntries (folder).empty ());
    // A skipped result kept in memory would later be handed out as if it were a real bake, and the
    // surface would stay black.
    EXPECT_EQ (state->radianceTransfer.bakeMemoryCount, 0);
    for (int target = 2; target <= 7; ++target)
        EXPECT_EQ (state->renderTargets.target[target].texture, 0u) << target;
    // The same surface baked: light reaches it.
    const std::vector<BakedVertex> baked = Bake (FloorUnderABox (0.6f), 0);
    ASSERT_EQ (baked.size (), skipped.size ());
    // Y(0, 0) is positive everywhere, so any open part of the view makes the first coefficient
    // positive.
    EXPECT_GT (baked[0].coefficients[0], 0.0f);
    EXPECT_EQ (CacheEntries (folder).size (), 1u);
}

TEST_F (BakeCacheUse, ABakeReadFromTheCacheMakesNoTargets)
{
    const std::vector<BakedVertex> cold = Bake (FloorUnderABox (0.6f), 0);
    // With the targets released, a second bake that had to draw would make them again, and the
    // texture names checked below would not be 0.
    ReleaseBakeTargets (state);
    // A second start finds the bake on disk: the bake chain is never made.
    const std::vector<BakedVertex> warm = Bake (FloorUnderABox (0.6f), 0);
    ExpectSameVectors (cold, warm, "read from the cache");
    for (int target = 2; target <= 7; ++target)
        EXPECT_EQ (state->renderTargets.target[target].texture, 0u) << target;
}

TEST_F (BakeCacheUse, LoadingGivesTheTargetsBackAndALaterBakeMakesThemAgain)
{
    const std::vector<BakedVertex> first = Bake (FloorUnderABox (0.6f), 0);
    ReleaseBakeTargets (state);
    for (int target = 2; target <= 7; ++target)
        EXPECT_EQ (state->renderTargets.target[target].texture, 0u) << target;
    EXPECT_NE (state->renderTargets.target[0].texture, 0u) << "the shadow map stays";

    setenv ("QUARN_BAKE_CACHE", "off", 1);  // a real bake, not a read
    // Equality is exact, so targets made a second time must have the same size and format as the
    // first ones.
    ExpectSameVectors (first, Bake (FloorUnderABox (0.6f), 0), "in targets made again");
    // Shows that the second bake really drew, which equal vectors alone would not prove.
    for (int target = 2; target <= 7; ++target)
        EXPECT_NE (state->renderTargets.target[target].texture, 0u) << target;
}

// ---- Lights ---------------------------------------------------------------------------------

struct LightCase {
    // The cases give a distant light w = 0, with the position read as a direction, and a point
    // light w = 1. Colour and intensity are kept apart because their product is what reaches a
    // channel.
    const char* what;
    int type;
    std::array<float, 4> position;
    std::array<float, 3> color;
    float intensity;
};

// The scene starts zeroed, so the light count begins at 0 and grows with each case. The caller
// owns the scene and frees it.
QuarnScene* SceneWithLights (const std::vector<LightCase>& lights)
{
    QuarnScene* scene = static_cast<QuarnScene*> (std::calloc (1, sizeof (QuarnScene)));
    for (const LightCase& c : lights) {
        QuarnLight& light = scene->lights[scene->lightCount++];
        light.type = c.type;
        std::memcpy (light.position, c.position.data (), sizeof light.position);
        // A case holds three colour values; the light's fourth is set separately below.
        std::memcpy (light.color, c.color.data (), 3 * sizeof (float));
        light.color[3] = 1;
        light.intensity = c.intensity;
    }
    return scene;
}

// Vertex environment parameters 10 to 21 as the programs read them: [channel][coefficient].
std::array<std::array<float, kShCoefficients>, 3> ReadLightParameters ()
{
    std::array<std::array<float, kShCoefficients>, 3> values {};
    for (int c = 0; c < 3; ++c)
        for (int q = 0; q < kShGroups; ++q)
            glExt.glGetProgramEnvParameterfvARB (GL_VERTEX_PROGRAM_ARB, kVertexEnvShLights + kShLightSlotsPerChannel * c + q,
                                                 &values[c][4 * q]);
    return values;
}

TEST (LightProjectionTest, DistantLightMatchesTheLobesProjection)
{
    // A distant light's position is the direction towards it; the lobe around it projects onto
    // Y(l, m) as the lobe's band weight times Y(l, m) at that direction (zonal harmonics).
    QuarnRenderBuffer* state = UseRenderTestState ();
    // The vector is already of unit length, 0.1296 + 0.2304 + 0.64 = 1; normalising it removes the
    // rounding.
    const std::array<double, 3> towards = Normalised ({0.36, 0.48, -0.8});
    QuarnScene* scene = SceneWithLights ({{"sun", kLightDistant, {0.36f, 0.48f, -0.8f, 0}, {1, 0.5f, 0.25f}, 2}});
    // The projection takes its lights from the current scene of the state, so this has to be set
    // before the call.
    state->slots.currentScene = scene;
    ProjectLightsToSH (state);
    const auto values = ReadLightParameters ();
    // The light's colour times its intensity of 2. The tolerance below is scaled by the same
    // numbers, so each channel is held to the same relative error.
    const double colour[3] = {2, 1, 0.5};
    for (int c = 0; c < 3; ++c)
        for (int n = 0; n < kShCoefficients; ++n)
            EXPECT_NEAR (values[c][n],
                         colour[c] * kLobeProjection[Band (n)] * HandSh (n, towards[0], towards[1], towards[2]),
                         0.006 * colour[c])
                << "channel " << c << ", coefficient " << n;
    // Cleared before the scene is freed, since the state is shared and would keep a pointer to
    // released memory.
    state->slots.currentScene = nullptr;
    std::free (scene);
}

TEST (LightProjectionTest, ChannelsAndLightsThatGiveNothing)
{
    QuarnRenderBuffer* state = UseRenderTestState ();
    // A point light at the origin has no direction towards it, so it must add nothing instead of
    // NaN. The last case has two lights in different channels and shows that the sum keeps them
    // apart.
    const struct {
        std::vector<LightCase> lights;
        bool lit[3];
    } cases[] = {
        {{}, {false, false, false}},
        {{{"pure blue", kLightDistant, {0, 1, 0, 0}, {0, 0, 1}, 1}}, {false, false, true}},
        {{{"point light at the origin", kLightPoint, {0, 0, 0, 1}, {1, 1, 1}, 1}}, {false, false, false}},
        {{{"dark", kLightDistant, {0, 1, 0, 0}, {1, 1, 1}, 0}}, {false, false, false}},
        {{{"red point", kLightPoint, {0, 0, 5, 1}, {1, 0, 0}, 1}, {"green", kLightDistant, {1, 0, 0, 0}, {0, 1, 0}, 1}},
         {true, true, false}},
    };
    for (const auto& c : cases) {
        QuarnScene* scene = SceneWithLights (c.lights);
        // Fills all slots with 9 first: a channel that is skipped without being written would keep
        // the values of the scene before it.
        for (int i = 0; i < 3 * kShLightSlotsPerChannel; ++i)
            glExt.glProgramEnvParameter4fARB (GL_VERTEX_PROGRAM_ARB, kVertexEnvShLights + i, 9, 9, 9, 9);
        state->slots.currentScene = scene;
        ProjectLightsToSH (state);
        const auto values = ReadLightParameters ();
        const char* what = c.lights.empty () ? "no lights" : c.lights[0].what;
        for (int ch = 0; ch < 3; ++ch) {
            if (c.lit[ch]) {
                // A distant light of strength 1 gives 2 pi * 0.125 * 0.2821 = 0.22 here, so 0.1
                // tells lit from dark with room to spare.
                EXPECT_GT (values[ch][0], 0.1f) << what << ", channel " << ch;
                continue;
            }
            // Exact zero is asked for, because a dark channel is to be written as zeros and not as
            // a small sum.
            for (int n = 0; n < kShCoefficients; ++n)
                EXPECT_EQ (values[ch][n], 0.0f) << what << ", channel " << ch << ", coefficient " << n;
        }
        state->slots.currentScene = nullptr;
        std::free (scene);
    }
}

// ---- On screen ------------------------------------------------------------------------------

// A transfer square facing the camera, lit by one distant light of the given heading.
class TransferSquareTest : public testing::Test {
protected:
    // Writes the square and a scene file into an archive and loads them as the program would. Both
    // headings are in degrees and are turned into radians for the records. The transfer flag
    // chooses between a transfer surface and an ordinary one with the same colours.
    QuarnScene* Load (float heading, bool transfer, float objectHeading = 0)
    {
        UseRenderTestState ();
        LwoObjectData square;
        AddSurface (square, "Marble", {0.8f, 0.6f, 0.4f});
        square.surfaces.back ().side = transfer;
        // Axis 2 on its minus side faces -Z, towards the camera at z = -5. A light of heading 0
        // shines along the camera's view and meets the front.
        AddSquare (square, {0, 0, 0}, 1, 2, false);
        TestArchive archive;
        archive.Add ("Demo/marble.lwo", WriteLwoObject (square));
        SceneRecord record;
        SceneObjectRecord object;
        object.name = "Demo/marble.lwo";
        object.motion = StillMotion (0, 0, 0, objectHeading * float (kPi) / 180);
        record.objects = {object};
        SceneLightRecord sun;
        sun.motion = StillMotion (0, 0, 0, heading * float (kPi) / 180);
        record.lights = {sun};
        record.cameras.resize (1);
        record.cameras[0].motion = StillCameraMotion (0, 0, -5);
        archive.AddText ("Demo/marble.lws", WriteScene (record));
        archive.Open ();
        QuarnScene* scene = LoadTestScene ("Demo/marble.lws", [] (QuarnSceneDescription& d) { d.causticsScale = 1; });
        CloseArchive ("test.dat");
        return scene;
    }
};

TEST_F (TransferSquareTest, LitAlongItsNormalAndDarkFromBehind)
{
    // Light straight at the square's front: the colour is the surface's times the band-limited
    // product of the lobe and the view's cosine, sum of lambda_l k_l (2l + 1) / 4 pi.
    const std::array<double, 4> lambda = {ViewCosineProjection (0), ViewCosineProjection (1),
                                          ViewCosineProjection (2), ViewCosineProjection (3)};
    double facing = 0, behind = 0;
    // Summing over all m of a band turns the product of two harmonics into (2l + 1) / 4 pi times
    // P_l of the angle between the directions. That angle is 0 for the front, where P_l is 1, and
    // 180 degrees for the back, where odd bands change sign.
    for (int l = 0; l < 4; ++l) {
        facing += lambda[l] * kLobeProjection[l] * (2 * l + 1) / (4 * kPi);
        behind += lambda[l] * kLobeProjection[l] * (2 * l + 1) / (4 * kPi) * Legendre (l, -1);
    }
    const struct {
        float heading;
        // Cutting the series off after band 3 can leave a small negative sum behind the square; a
        // pixel cannot show that, so the expected light is held at 0.
        double light;
    } cases[] = {{0, facing}, {180, std::max (0.0, behind)}};
    for (const auto& c : cases) {
        const Frame frame = RenderTestFrame (Load (c.heading, true), 0);
        const float f = static_cast<float> (c.light);
        ExpectColor (frame, kTestWidth / 2, kTestHeight / 2, {0.8f * f, 0.6f * f, 0.4f * f}, 3,
                     "transfer square, light heading " + std::to_string (c.heading));
    }
}

// The transfer vectors are baked in the object's own frame: an object turned 60 degrees away
// from a light is lit as the unturned object is by a light turned 60 degrees the other way.
TEST_F (TransferSquareTest, ATurnedObjectIsLitInItsOwnFrame)
{
    const int x = kTestWidth / 2, y = kTestHeight / 2;
    // Each turn is drawn three times: the object turned, the light turned the other way, and
    // neither turned. The first two must agree, while the third shows how bright the square is
    // without a turn.
    for (const float turn : {60.0f, -60.0f, 30.0f}) {
        const Frame turned = RenderTestFrame (Load (0, true, turn), 0);
        const Frame reference = RenderTestFrame (Load (-turn, true), 0);
        const Frame facing = RenderTestFrame (Load (0, true), 0);
        // If the turned light looked the same as the straight one, a program that ignored the
        // object's rotation would pass, so the red values must be more than 10 levels apart.
        ASSERT_GT (facing.At (x, y, 0) - reference.At (x, y, 0), 10) << "the turn matters, " << turn << " degrees";
        // The frame holds levels from 0 to 255 and the expected colour is given from 0 to 1, hence
        // the division.
        ExpectColor (turned, x, y,
                     {reference.At (x, y, 0) / 255.0f, reference.At (x, y, 1) / 255.0f, reference.At (x, y, 2) / 255.0f},
                     3, "square turned " + std::to_string (turn) + " degrees");
    }
}

TEST_F (TransferSquareTest, LightParametersAreSetEveryFrameWithoutTransferSurfaces)
{
    QuarnScene* scene = Load (0, false);
    QuarnRenderBuffer* state = UseRenderTestState ();
    // The marker value 9 shows whether the frame writes these slots even though no surface in the
    // scene reads them.
    for (int i = 0; i < 3 * kShLightSlotsPerChannel; ++i)
        glExt.glProgramEnvParameter4fARB (GL_VERTEX_PROGRAM_ARB, kVertexEnvShLights + i, 9, 9, 9, 9);
    RenderTestFrame (scene, 0);
    float expected[3][kShCoefficients];
    // Computes the coefficients directly from the same scene, so the check covers the upload into
    // the slots and not the projection itself.
    ComputeLightCoefficients (&state->radianceTransfer, scene, expected);
    const auto values = ReadLightParameters ();
    // The sun lights the red channel, so an expected array of zeros would mean that the comparison
    // below proves little.
    EXPECT_GT (expected[0][0], 0.1f);
    for (int c = 0; c < 3; ++c)
        for (int n = 0; n < kShCoefficients; ++n)
            EXPECT_FLOAT_EQ (values[c][n], expected[c][n]) << "channel " << c << ", coefficient " << n;
}

}  // namespace
