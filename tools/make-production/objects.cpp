// The film's objects. Sizes are in scene units (about a metre); every object that shadows fall on
// in a shadowed scene carries a caustics layer, since that layer's coordinate is also where its
// fragment program looks the shadow map up (the lighthouse and the buoy stand clear of the
// whale's shadow and carry none).
#include "tools/make-production/objects.h"

#include <cmath>
#include <map>

#include "tools/make-production/mesh.h"
#include "tools/make-production/textures.h"

namespace {

// Generates the geometry and materials of the models and stores each as an LWO file in the
// production. AddObjects runs the builders in turn; a builder starts an empty mesh, describes its
// surfaces and their picture layers, registers them for tags, then adds points and triangles under
// those tags. Most shapes come from a grid bent by one callback and oriented by another, the rest
// from an icosphere or from triangles placed by hand. The height functions and TunnelCentre depend
// on their arguments alone, so a caller elsewhere gets the same ground and path the meshes were
// built from.
constexpr float kPi = 3.14159265f;

// Eases from 0 at a to 1 at b with zero slope at both ends, and holds those values outside. a and
// b must differ. With a = −1.5 and b = 1.5, x = 0 gives t = 0.5 and the result 0.5.
float SmoothStep (float a, float b, float x)
{
    const float t = std::fmin (1.0f, std::fmax (0.0f, (x - a) / (b - a)));
    return t * t * (3 - 2 * t);
}

// glossiness stays at 0.5 or below: its exponent (2 to the power 2 + 10 × glossiness) goes to the
// material shininess, which OpenGL takes only up to 128.
LwoSurface Surface (const char* name, std::array<float, 3> color, float diffuse, float specular, float glossiness,
                    float smoothingDegrees)
{
    LwoSurface surface;
    surface.name = name;
    surface.color = color;
    surface.diffuse = diffuse;
    surface.specular = specular;
    surface.glossiness = glossiness;
    // Callers give degrees and the surface holds radians. The flat-faced models pass 0.
    surface.smoothingAngle = smoothingDegrees * kPi / 180.0f;
    return surface;
}

// The caustics layer: projected from above by the programs (no UV), added to the colour.
LwoLayer CausticsLayer (MeshBuilder* mesh, const char* picture = texture::kCaustics)
{
    LwoLayer layer = ImageLayer ("SPEC", AddStillClip (mesh, picture), 7);
    layer.uvMap.clear ();
    return layer;
}

// The facing callback for grids seen from above, such as the seabed and the sea; a rough direction
// is enough there, so the slope is ignored.
Vec3 Up (float, float, Vec3)
{
    return {0, 1, 0};
}

// A unit icosphere: the icosahedron with each triangle split level times.
void AddIcosphere (MeshBuilder* mesh, int level, uint16_t tag, const std::function<Vec3 (Vec3 unit)>& place,
                   float uvScale)
{
    // The golden ratio, about 1.618. The twelve corners (±1, ±g, 0) and their rotations form a
    // regular icosahedron, and normalising brings them from length 1.9 to the unit sphere.
    const float g = (1.0f + std::sqrt (5.0f)) * 0.5f;
    std::vector<Vec3> points = {{-1, g, 0}, {1, g, 0}, {-1, -g, 0}, {1, -g, 0}, {0, -1, g}, {0, 1, g},
                                {0, -1, -g}, {0, 1, -g}, {g, 0, -1}, {g, 0, 1}, {-g, 0, -1}, {-g, 0, 1}};
    for (Vec3& p : points)
        p = Normalize (p);
    std::vector<std::array<int, 3>> faces = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                             {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                             {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                             {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
    // Each pass turns a triangle into four: 20 faces become 80, 320, then 1280 at level 3, and 12
    // points become 42, 162, then 642. Level 0 leaves the plain icosahedron.
    for (int l = 0; l < level; ++l) {
        // Remembers the midpoint of each edge, so that the two triangles sharing the edge also
        // share the point. Without it the surface would fall apart into loose triangles. It starts
        // empty each pass because the edges are new.
        std::map<std::pair<int, int>, int> middle;
        auto mid = [&] (int a, int b) {
            // Neighbouring faces meet an edge in opposite directions; ordering the pair makes (5,
            // 9) and (9, 5) one key.
            const auto key = std::minmax (a, b);
            const auto found = middle.find (key);
            if (found != middle.end ())
                return found->second;
            // The midpoint of a chord lies inside the sphere; normalising pushes it back out to
            // radius 1.
            points.push_back (Normalize ((points[size_t (a)] + points[size_t (b)]) * 0.5f));
            middle[key] = int (points.size () - 1);
            return int (points.size () - 1);
        };
        // The new faces are gathered apart because faces is still being walked. Three triangles
        // keep a corner each and the fourth joins the midpoints.
        std::vector<std::array<int, 3>> split;
        for (const auto& f : faces) {
            const int ab = mid (f[0], f[1]), bc = mid (f[1], f[2]), ca = mid (f[2], f[0]);
            split.push_back ({f[0], ab, ca});
            split.push_back ({f[1], bc, ab});
            split.push_back ({f[2], ca, bc});
            split.push_back ({ab, bc, ca});
        }
        faces = split;
    }
    // The mesh may already hold points, so the local face indices are shifted by this start.
    const int first = int (mesh->object.points.size ());
    for (const Vec3& unit : points) {
        const Vec3 p = place (unit);
        // Texture coordinates are a slanted flat projection of the placed point, with no seam to
        // split. They scale with the object's size, which uvScale makes up for: the bubble, 0.16
        // in radius, passes 3.
        AddPoint (mesh, p, (p.x * 0.7f + p.z * 0.4f) * uvScale, (p.y * 0.7f + p.z * 0.3f) * uvScale);
    }
    for (const auto& f : faces) {
        // The facing comes from the unit sphere, whose centre is the origin. Placed points would
        // not do as well: the rock, for one, is shifted upwards.
        const Vec3 centre = (points[size_t (f[0])] + points[size_t (f[1])] + points[size_t (f[2])]) * (1.0f / 3);
        AddTriangle (mesh, first + f[0], first + f[1], first + f[2], tag, centre);
    }
}

MeshBuilder Seabed ()
{
    MeshBuilder mesh = NewMesh ();
    LwoSurface sand = Surface ("Sand", {1, 1, 1}, 0.95f, 0.12f, 0.3f, 80);
    sand.layers = {ImageLayer ("COLR", AddStillClip (&mesh, texture::kSand)),
                   ImageLayer ("BUMP", AddStillClip (&mesh, texture::kSandNormal)),
                   ImageLayer ("DIFF", AddStillClip (&mesh, texture::kSandHeight)), CausticsLayer (&mesh)};
    const uint16_t tag = SurfaceTag (&mesh, sand);
    // Far enough out that the look's height fog has all but covered the sand where it ends (2 % of
    // it left at 45 units): a nearer edge showed through the fog as a line under the backdrop. The
    // sand keeps its 2.4 units a texture repeat.
    constexpr float kHalf = 40;
    constexpr int kCells = 64;
    AddGrid (
        &mesh, kCells, kCells,
        [] (float s, float t) {
            const float x = -kHalf + 2 * kHalf * s, z = -kHalf + 2 * kHalf * t;
            return Vec3 {x, SeabedHeight (x, z), z};
        },
        Up, 2 * kHalf / 4.8f, 2 * kHalf / 4.8f, tag);
    return mesh;
}

// Lays out its own grid, because cells of two surfaces must share one set of points: the ground
// stays closed where rock meets sand.
MeshBuilder Cliff ()
{
    MeshBuilder mesh = NewMesh ();
    LwoSurface rock = Surface ("CliffRock", {0.9f, 0.9f, 0.9f}, 0.9f, 0.1f, 0.3f, 70);
    rock.layers = {ImageLayer ("COLR", AddStillClip (&mesh, texture::kRock)),
                   ImageLayer ("BUMP", AddStillClip (&mesh, texture::kRockNormal)), CausticsLayer (&mesh)};
    LwoSurface sand = Surface ("CliffSand", {1, 0.95f, 0.9f}, 0.95f, 0.1f, 0.3f, 70);
    sand.layers = {ImageLayer ("COLR", AddStillClip (&mesh, texture::kSand)),
                   ImageLayer ("BUMP", AddStillClip (&mesh, texture::kSandNormal)), CausticsLayer (&mesh)};
    const uint16_t rockTag = SurfaceTag (&mesh, rock), sandTag = SurfaceTag (&mesh, sand);
    constexpr int kCells = 56;
    constexpr float kHalf = 24;
    const int first = int (mesh.object.points.size ());
    for (int j = 0; j <= kCells; ++j)
        for (int i = 0; i <= kCells; ++i) {
            const float x = -kHalf + 2 * kHalf * float (i) / kCells, z = -kHalf + 2 * kHalf * float (j) / kCells;
            // Both pictures use the same coordinates, repeating every 4 units, whichever surface a
            // cell ends up with.
            AddPoint (&mesh, {x, CliffHeight (x, z), z}, x * 0.25f, z * 0.25f);
        }
    // Steep triangles are rock, the rest sand.
    for (int j = 0; j < kCells; ++j)
        for (int i = 0; i < kCells; ++i) {
            // Rows hold kCells + 1 = 57 points. For j = 1 and i = 2, p00 is first + 59 and p01,
            // one row on, first + 116.
            const int p00 = first + j * (kCells + 1) + i, p10 = p00 + 1, p01 = p00 + kCells + 1, p11 = p01 + 1;
            const auto& a = mesh.object.points[size_t (p00)];
            const auto& b = mesh.object.points[size_t (p11)];
            // Height difference along the cell's diagonal divided by its horizontal length: cells
            // are 48 / 56 = 0.857 wide, the diagonal 1.212. The limit 0.55 is thus a rise of about
            // 0.67, or 29 degrees. Both triangles take the same tag.
            const float rise = std::fabs (b[1] - a[1]) / (std::sqrt (2.0f) * 2 * kHalf / kCells);
            const uint16_t tag = rise > 0.55f ? rockTag : sandTag;
            AddTriangle (&mesh, p00, p10, p01, tag, {0, 1, 0});
            AddTriangle (&mesh, p10, p11, p01, tag, {0, 1, 0});
        }
    return mesh;
}

// A rock; under water it carries the caustics, above it (caustics false) none.
MeshBuilder Rock (bool caustics)
{
    MeshBuilder mesh = NewMesh ();
    LwoSurface rock = Surface ("Rock", {0.85f, 0.85f, 0.85f}, 0.9f, 0.15f, 0.35f, 60);
    rock.layers = {ImageLayer ("COLR", AddStillClip (&mesh, texture::kRock)),
                   ImageLayer ("BUMP", AddStillClip (&mesh, texture::kRockNormal))};
    if (caustics)
        rock.layers.push_back (CausticsLayer (&mesh));
    const uint16_t tag = SurfaceTag (&mesh, rock);
    AddIcosphere (
        &mesh, 3, tag,
        [] (Vec3 u) {
            const float bumps = SolidNoise (u * 2.2f, 5) * 0.45f + SolidNoise (u * 5.0f, 6) * 0.15f;
            const float r = 0.75f + bumps;
            return Vec3 {u.x * r * 1.2f, u.y * r * 0.7f + 0.25f, u.z * r};
        },
        0.8f);
    return mesh;
}

// The whale: a body of rings from the tail (z = 0) to the head (z = kWhaleLength), flukes behind
// the tail and two flippers, skinned to a chain of bones. Under water it carries the caustics,
// in the air above the sea (caustics false) none.
MeshBuilder Whale (bool caustics)
{
    MeshBuilder mesh = NewMesh ();
    LwoSurface skin = Surface ("Skin", {1, 1, 1}, 0.9f, 0.45f, 0.5f, 85);
    skin.layers = {ImageLayer ("COLR", AddStillClip (&mesh, texture::kSkin)),
                   ImageLayer ("BUMP", AddStillClip (&mesh, texture::kSkinNormal))};
    if (caustics)
        skin.layers.push_back (CausticsLayer (&mesh));
    const uint16_t tag = SurfaceTag (&mesh, skin);
    auto radius = [] (float u) {
        return 0.08f + 0.9f * std::pow (std::fmax (0.0f, std::sin (kPi * std::pow (u, 0.7f))), 0.55f);
    };
    const int body = AddGrid (
        &mesh, 18, 36,
        [&] (float s, float t) {
            const float angle = 2 * kPi * s, r = radius (t);
            return Vec3 {r * std::cos (angle), r * 0.82f * std::sin (angle) - 0.1f * r * std::sin (angle) * std::sin (angle),
                         kWhaleLength * t};
        },
        [] (float, float t, Vec3 p) { return Vec3 {p.x, p.y, 0} + Vec3 {0, 0, t < 0.1f ? -0.2f : t > 0.9f ? 0.4f : 0.0f}; },
        2, 1, tag, {.s = true});
    // End caps: a point on the axis fanned to the first and the last ring.
    for (int end = 0; end < 2; ++end) {
        const int ring = end == 0 ? 0 : 36;
        const float z = end == 0 ? -0.05f : kWhaleLength + 0.08f;
        const int tip = AddPoint (&mesh, {0, 0, z}, 0.5f, end == 0 ? 0.0f : 1.0f);
        for (int i = 0; i < 18; ++i) {
            // The ring's last point stands where its first does: the cap closes on the first.
            const int a = body + ring * 19 + i, b = body + ring * 19 + (i + 1) % 18;
            AddTriangle (&mesh, tip, a, b, tag, {0, 0, end == 0 ? -1.0f : 1.0f});
        }
    }
    // Flukes: a thin wing across the tail, upper and lower faces.
    for (int side = 0; side < 2; ++side) {
        const float y = side == 0 ? 0.03f : -0.03f;
        AddGrid (
            &mesh, 12, 3,
            [y] (float s, float t) {
                const float x = -1.7f + 3.4f * s, ax = std::fabs (x);
                const float front = 0.25f - 0.3f * ax, back = -0.45f - 0.2f * ax + 0.25f * ax * ax;
                return Vec3 {x, y + 0.05f * ax, front + (back - front) * t};
            },
            [side] (float, float, Vec3) { return Vec3 {0, side == 0 ? 1.0f : -1.0f, 0}; }, 1, 1, tag);
    }
    // Flippers, one each side, a little behind the head.
    for (int side = -1; side <= 1; side += 2) {
        for (int face = 0; face < 2; ++face) {
            const float lift = face == 0 ? 0.025f : -0.025f;
            const int a = AddPoint (&mesh, {side * 0.72f, -0.25f + lift, 4.5f}, 0.2f, 0.3f);
            const int b = AddPoint (&mesh, {side * 0.72f, -0.25f + lift, 3.8f}, 0.3f, 0.3f);
            const int c = AddPoint (&mesh, {side * 1.9f, -0.75f + lift, 3.55f}, 0.25f, 0.4f);
            AddTriangle (&mesh, a, b, c, tag, {0, face == 0 ? 1.0f : -1.0f, 0});
        }
    }
    // Weights: each point between the centres of the two nearest bones, the head end on bone 1.
    const float boneLength = kWhaleLength / kWhaleBones;
    std::vector<std::vector<std::pair<int, float>>> maps (kWhaleBones);
    for (size_t p = 0; p < mesh.object.points.size (); ++p) {
        const float z = mesh.object.points[p][2];
        const float d = std::fmin (float (kWhaleBones - 1), std::fmax (0.0f, (kWhaleLength - z) / boneLength - 0.5f));
        const int k = std::min (kWhaleBones - 2, int (d));
        const float f = d - float (k);
        if (1 - f > 0)
            maps[size_t (k)].push_back ({int (p), 1 - f});
        if (f > 0)
            maps[size_t (k + 1)].push_back ({int (p), f});
    }
    for (int k = 0; k < kWhaleBones; ++k)
        AddWeightMap (&mesh, "Bone" + std::to_string (k + 1), maps[size_t (k)]);
    return mesh;
}

// Replaces a tetrahedron by four half-size copies, one at each corner, leaving the middle open,
// and emits triangles at level 0. Level 4 gives 256 small tetrahedra, hence 1024 triangles and as
// many points.
void AddTetrahedra (MeshBuilder* mesh, uint16_t tag, const Vec3 corners[4], int level)
{
    if (level == 0) {
        const Vec3 centre = (corners[0] + corners[1] + corners[2] + corners[3]) * 0.25f;
        int index[4];
        // Every small tetrahedron gets points of its own, even where corners touch.
        for (int i = 0; i < 4; ++i)
            index[i] = AddPoint (mesh, corners[i], corners[i].x * 0.3f + 0.5f, corners[i].y * 0.3f + 0.5f);
        const int faces[4][3] = {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}, {1, 2, 3}};
        for (const auto& f : faces) {
            const Vec3 middle = (corners[f[0]] + corners[f[1]] + corners[f[2]]) * (1.0f / 3);
            // From the solid's centre to the face's centre is outward whatever the order of the
            // corners, so the face table needs no consistent winding.
            AddTriangle (mesh, index[f[0]], index[f[1]], index[f[2]], tag, middle - centre);
        }
        return;
    }
    for (int i = 0; i < 4; ++i) {
        Vec3 half[4];
        // For j equal to i the midpoint is the corner itself; the other three are the middles of
        // the edges leaving it.
        for (int j = 0; j < 4; ++j)
            half[j] = (corners[i] + corners[j]) * 0.5f;
        AddTetrahedra (mesh, tag, half, level - 1);
    }
}

// A Sierpinski tetrahedron, its apex up. Three levels deep, so that its smallest facets stay a
// few pixels across in the wide shot, and a soft sheen rather than a hard highlight: a finer
// fractal or a sharper highlight sparkles from frame to frame as the facets turn.
MeshBuilder Fractal ()
{
    MeshBuilder mesh = NewMesh ();
    LwoSurface gold = Surface ("Fractal", {1.0f, 0.74f, 0.34f}, 1.0f, 0.3f, 0.3f, 0);
    gold.glow = 0.35f;
    gold.layers = {CausticsLayer (&mesh)};
    const uint16_t tag = SurfaceTag (&mesh, gold);
    const float e = 1.8f;
    const Vec3 corners[4] = {{0, e * 1.2f, 0}, {-e, -e * 0.4f, -e * 0.58f}, {e, -e * 0.4f, -e * 0.58f},
                             {0, -e * 0.4f, e * 1.15f}};
    AddTetrahedra (&mesh, tag, corners, 3);
    return mesh;
}

MeshBuilder Bubble ()
{
    MeshBuilder mesh = NewMesh ();
    LwoSurface bubble = Surface ("Bubble", {0.9f, 0.97f, 1.0f}, 0.6f, 0.9f, 0.5f, 89);
    // No caustics: the net laid from above crosses a small sphere as hard arcs that read as seams.
    bubble.layers = {ImageLayer ("COLR", AddStillClip (&mesh, texture::kBubble)),
                     ImageLayer ("TRAN", AddStillClip (&mesh, texture::kBubbleAlpha))};
    const uint16_t tag = SurfaceTag (&mesh, bubble);
    AddIcosphere (&mesh, 2, tag, [] (Vec3 u) { return u * 0.16f; }, 3);
    return mesh;
}

}  // namespace

// The path swings 5 units sideways in 1.25 waves and 2.5 units up and down in 0.75 of a wave,
// while z advances steadily to 170 at s = 1. Values a little past 1 are valid and needed:
// TunnelFrame looks ahead from the very end.
TunnelPoint TunnelCentre (float s)
{
    return {5.0f * std::sin (2 * kPi * 1.25f * s), 2.5f * std::sin (2 * kPi * 0.75f * s + 0.5f), 170.0f * s};
}

namespace {

// A point on the centre line with two perpendicular unit axes spanning the cross-section there.
struct Frame {
    Vec3 centre, right, up;
};

// The centre line with two axes across it, turning smoothly with the line.
Frame TunnelFrame (float s)
{
    // The direction comes from a second point 0.001 ahead, 0.17 units in z. As z keeps growing,
    // the difference is neither zero nor vertical, and the cross product with the y axis below
    // cannot vanish.
    const TunnelPoint c = TunnelCentre (s), n = TunnelCentre (s + 0.001f);
    const Vec3 centre {c.x, c.y, c.z};
    const Vec3 forward = Normalize (Vec3 {n.x, n.y, n.z} - centre);
    // Taking right from the world's vertical keeps it level, so the section does not roll as the
    // path bends.
    const Vec3 right = Normalize (Cross ({0, 1, 0}, forward));
    // forward and right are perpendicular unit vectors, so their product already has length 1.
    return {centre, right, Cross (forward, right)};
}

// Places a point on the cross-section at s: angle 0 lies to the right, a quarter turn up, half a
// turn to the left.
Vec3 AroundTunnel (float s, float angle, float radius)
{
    const Frame f = TunnelFrame (s);
    return f.centre + f.right * (radius * std::cos (angle)) + f.up * (radius * std::sin (angle));
}

MeshBuilder Tunnel ()
{
    MeshBuilder mesh = NewMesh ();
    LwoSurface hull = Surface ("Hull", {0.9f, 0.92f, 1.0f}, 0.85f, 0.8f, 0.5f, 40);
    hull.layers = {ImageLayer ("COLR", AddStillClip (&mesh, texture::kPanel)),
                   ImageLayer ("BUMP", AddStillClip (&mesh, texture::kPanelNormal)),
                   ImageLayer ("GLOS", AddStillClip (&mesh, texture::kPanelSpecular)),
                   ImageLayer ("RIND", AddStillClip (&mesh, texture::kPanelGloss))};
    const uint16_t hullTag = SurfaceTag (&mesh, hull);
    // Faces the walls towards the viewer inside. Its first argument is the position along the
    // tunnel, but the grids run along it with t, so the callers pass t before s.
    auto inward = [] (float s, float, Vec3 p) {
        const Frame f = TunnelFrame (s);
        return f.centre - p;
    };
    // 20 sides round and 170 steps along, so a step advances one unit in z and the bends stay
    // smooth.
    AddGrid (
        &mesh, 20, 170, [] (float s, float t) { return AroundTunnel (t, 2 * kPi * s, kTunnelRadius); },
        [&] (float s, float t, Vec3 p) { return inward (t, s, p); }, 2, 42, hullTag, {.s = true});

    // Luminous strips along both walls: the strip picture added to the light, and as glow.
    LwoSurface strip = Surface ("Strip", {1, 0.9f, 0.7f}, 0.3f, 0, 0.2f, 0);
    strip.glow = 1.0f;
    strip.layers = {ImageLayer ("COLR", AddStillClip (&mesh, texture::kStrip), 7),
                    ImageLayer ("LUMI", AddStillClip (&mesh, texture::kStrip))};
    const uint16_t stripTag = SurfaceTag (&mesh, strip);
    // The right wall, then the left one.
    for (float centreAngle : {0.0f, kPi}) {
        AddGrid (
            &mesh, 1, 170,
            [centreAngle] (float s, float t) {
                // The strip spans 0.16 radians and stands 0.06 in front of the hull; at the same
                // radius the two surfaces would fight for the same depth.
                return AroundTunnel (t, centreAngle + (s - 0.5f) * 0.16f, kTunnelRadius - 0.06f);
            },
            [&] (float s, float t, Vec3 p) { return inward (t, s, p); }, 1, 60, stripTag);
    }

    // Rings of animated plasma every few metres.
    LwoSurface ring = Surface ("Ring", {0.6f, 0.6f, 0.7f}, 0.6f, 0.6f, 0.5f, 60);
    ring.glow = 0.6f;
    ring.layers = {ImageLayer ("COLR",
                               AddSequenceClip (&mesh, texture::kPlasmaPrefix, texture::kPlasmaDigits,
                                                texture::kPlasmaSuffix, texture::kPlasmaFrames),
                               7)};
    const uint16_t ringTag = SurfaceTag (&mesh, ring);
    for (int k = 0; k < 8; ++k) {
        // Positions run from 0.083 to 0.861 in steps of a ninth, about 19 units in z, which keeps
        // the rings away from both mouths.
        const float at = (float (k) + 0.75f) / 9.0f;
        const Frame f = TunnelFrame (at);
        // The frame does not hold the travel direction; right cross up gives it back.
        const Vec3 forward = Cross (f.right, f.up);
        // A torus: s goes round the tunnel along the core circle, t round the tube. With the core
        // 0.35 inside the wall and a tube radius of 0.22, the outside clears the hull by 0.13.
        auto tube = [&] (float s, float t) {
            const float a = 2 * kPi * s, b = 2 * kPi * t;
            const Vec3 core = f.centre + f.right * ((kTunnelRadius - 0.35f) * std::cos (a)) +
                              f.up * ((kTunnelRadius - 0.35f) * std::sin (a));
            const Vec3 out = Normalize (core - f.centre);
            return core + out * (0.22f * std::cos (b)) + forward * (0.22f * std::sin (b));
        };
        AddGrid (
            &mesh, 32, 6, tube,
            [&] (float s, float, Vec3 p) {
                // The facing is measured from the tube's own core, not from the tunnel's centre;
                // otherwise the outer half of the tube would be turned inwards.
                const float a = 2 * kPi * s;
                const Vec3 core = f.centre + f.right * ((kTunnelRadius - 0.35f) * std::cos (a)) +
                                  f.up * ((kTunnelRadius - 0.35f) * std::sin (a));
                return p - core;
            },
            4, 1, ringTag, {.s = true, .t = true});
    }
    return mesh;
}

MeshBuilder TitlePlate ()
{
    MeshBuilder mesh = NewMesh ();
    LwoSurface face = Surface ("PlateFace", {1, 1, 1}, 1.0f, 0.5f, 0.5f, 0);
    face.glow = 0.8f;
    LwoLayer sky = ImageLayer ("REFL", AddStillClip (&mesh, texture::kSky));
    // The reflection has no UV map, unlike the two pictures printed on the face.
    sky.uvMap.clear ();
    face.layers = {ImageLayer ("COLR", AddStillClip (&mesh, texture::kTitlePlate)), sky,
                   ImageLayer ("LUMI", AddStillClip (&mesh, texture::kTitleGlow))};
    LwoSurface edge = Surface ("PlateEdge", {0.45f, 0.5f, 0.58f}, 0.8f, 0.8f, 0.5f, 0);
    const uint16_t faceTag = SurfaceTag (&mesh, face), edgeTag = SurfaceTag (&mesh, edge);
    // Half sizes: the plate is 8 wide, 2 high and 0.5 thick. Its six sides are separate grids, so
    // corners are not shared and the edges stay sharp.
    constexpr float kW = 4, kH = 1, kD = 0.25f;
    // The face looks towards −z, where the title camera stands; its picture reads left to right.
    AddGrid (
        &mesh, 1, 1, [] (float s, float t) { return Vec3 {-kW + 2 * kW * s, -kH + 2 * kH * t, -kD}; },
        [] (float, float, Vec3) { return Vec3 {0, 0, -1}; }, 1, 1, faceTag);
    AddGrid (
        &mesh, 1, 1, [] (float s, float t) { return Vec3 {-kW + 2 * kW * s, -kH + 2 * kH * t, kD}; },
        [] (float, float, Vec3) { return Vec3 {0, 0, 1}; }, 1, 1, edgeTag);
    AddGrid (
        &mesh, 1, 1, [] (float s, float t) { return Vec3 {-kW + 2 * kW * s, kH, -kD + 2 * kD * t}; },
        [] (float, float, Vec3) { return Vec3 {0, 1, 0}; }, 1, 1, edgeTag);
    AddGrid (
        &mesh, 1, 1, [] (float s, float t) { return Vec3 {-kW + 2 * kW * s, -kH, -kD + 2 * kD * t}; },
        [] (float, float, Vec3) { return Vec3 {0, -1, 0}; }, 1, 1, edgeTag);
    // The two ends; x serves as both the position and the sign of the facing, whose length does
    // not matter.
    for (float x : {-kW, kW})
        AddGrid (
            &mesh, 1, 1, [x] (float s, float t) { return Vec3 {x, -kH + 2 * kH * s, -kD + 2 * kD * t}; },
            [x] (float, float, Vec3) { return Vec3 {x, 0, 0}; }, 1, 1, edgeTag);
    return mesh;
}

// A hexagonal bipyramid, flat-faced, wrapped in the animated plasma.
MeshBuilder Crystal ()
{
    MeshBuilder mesh = NewMesh ();
    LwoSurface crystal = Surface ("Crystal", {1, 1, 1}, 0.9f, 0.7f, 0.5f, 0);
    crystal.glow = 0.4f;
    crystal.layers = {ImageLayer ("COLR", AddSequenceClip (&mesh, texture::kPlasmaPrefix, texture::kPlasmaDigits,
                                                           texture::kPlasmaSuffix, texture::kPlasmaFrames))};
    const uint16_t tag = SurfaceTag (&mesh, crystal);
    const int top = AddPoint (&mesh, {0, 0.9f, 0}, 0.5f, 1), bottom = AddPoint (&mesh, {0, -0.9f, 0}, 0.5f, 0);
    // Seven entries for six corners: the last repeats the first position with u = 1. The sixth
    // side then runs from 5/6 to 1 instead of back through the whole picture to 0.
    int ring[7];
    for (int i = 0; i <= 6; ++i) {
        const float a = 2 * kPi * float (i) / 6;
        ring[i] = AddPoint (&mesh, {0.4f * std::cos (a), 0, 0.4f * std::sin (a)}, float (i) / 6, 0.5f);
    }
    for (int i = 0; i < 6; ++i) {
        // The angle of the middle of the side, halfway between its two corners.
        const float a = 2 * kPi * (float (i) + 0.5f) / 6;
        const Vec3 side {std::cos (a), 0, std::sin (a)};
        // Both halves list their ring corners in the same order, so the facing vector alone tells
        // upper from lower.
        AddTriangle (&mesh, top, ring[i], ring[i + 1], tag, side + Vec3 {0, 0.5f, 0});
        AddTriangle (&mesh, bottom, ring[i], ring[i + 1], tag, side + Vec3 {0, -0.5f, 0});
    }
    return mesh;
}

MeshBuilder Sea ()
{
    MeshBuilder mesh = NewMesh ();
    LwoSurface sea = Surface ("Sea", {0.8f, 0.9f, 1.0f}, 0.8f, 0.8f, 0.5f, 89);
    // The glitter picture takes the place of the caustics and, like them, is projected without
    // UVs.
    sea.layers = {ImageLayer ("COLR", AddStillClip (&mesh, texture::kWater)), CausticsLayer (&mesh, texture::kGlitter)};
    const uint16_t tag = SurfaceTag (&mesh, sea);
    AddGrid (
        &mesh, 96, 96,
        [] (float s, float t) {
            // Far wider than any shot looks, so that its edge stays beyond the horizon.
            const float x = -200 + 400 * s, z = -200 + 400 * t;
            // Two crossing waves, at most 0.4 high together, about 12.6 and 8.6 units long. Cells
            // are 400 / 96 = 4.2 wide, just two to three per wave, so a coarser grid would lose
            // them.
            return Vec3 {x, 0.25f * std::sin (0.4f * x + 0.3f * z) + 0.15f * std::sin (0.7f * z - 0.2f * x), z};
        },
        Up, 100, 100, tag);
    return mesh;
}

// The title's backdrop: a plane far behind the plate facing the camera (-z), turned towards the
// scene's key light, which is what lights it; no specular, so that it stays an even picture.
MeshBuilder TitleSky ()
{
    MeshBuilder mesh = NewMesh ();
    LwoSurface sky = Surface ("TitleSky", {1, 1, 1}, 1.0f, 0, 0.2f, 0);
    sky.layers = {ImageLayer ("COLR", AddStillClip (&mesh, texture::kNebula))};
    const uint16_t tag = SurfaceTag (&mesh, sky);
    AddGrid (
        &mesh, 1, 1, [] (float s, float t) { return Vec3 {60 - 120 * s, 45 - 90 * t, 0}; },
        [] (float, float, Vec3) { return Vec3 {0, 0, -1}; }, 1, 1, tag);
    return mesh;
}

// The leap's sky: a ring round the sea, its foot below the horizon and its inside facing the
// middle, the sky picture once up its height. A light high over the middle lights every part of
// it alike; the evening sun adds warmth on the side it shines towards.
MeshBuilder EveningSky ()
{
    MeshBuilder mesh = NewMesh ();
    LwoSurface sky = Surface ("EveningSky", {1, 1, 1}, 2.0f, 0, 0.2f, 89);
    sky.layers = {ImageLayer ("COLR", AddStillClip (&mesh, texture::kEveningSky))};
    const uint16_t tag = SurfaceTag (&mesh, sky);
    AddGrid (
        &mesh, 48, 1,
        [] (float s, float t) {
            const float a = 2 * kPi * s;
            return Vec3 {180 * std::cos (a), -10 + 170 * t, 180 * std::sin (a)};
        },
        [] (float, float, Vec3 p) { return Vec3 {-p.x, 0, -p.z}; }, 3, 1, tag, {.s = true});
    return mesh;
}

// The credits' floor: a square 26 units across facing up, so that the key light circling at one
// height lights it the same all the way round; its picture fades it out by its edges. No wider:
// each of its pixels runs the lights' program.
MeshBuilder StageFloor ()
{
    MeshBuilder mesh = NewMesh ();
    LwoSurface floor = Surface ("StageFloor", {1, 1, 1}, 1.0f, 0, 0.2f, 0);
    floor.layers = {ImageLayer ("COLR", AddStillClip (&mesh, texture::kStageFloor))};
    const uint16_t tag = SurfaceTag (&mesh, floor);
    AddGrid (
        &mesh, 4, 4, [] (float s, float t) { return Vec3 {-13 + 26 * s, 0, -13 + 26 * t}; },
        [] (float, float, Vec3) { return Vec3 {0, 1, 0}; }, 1, 1, tag);
    return mesh;
}

// A (2, 3) torus knot of marble, lit through its baked radiance transfer: where a strand passes
// over another it shades it softly, and the shade moves as the lights turn round the knot. No
// specular level, so that its programs differ from every per-pixel-lit surface of the scene (the
// program keys do not tell transfer from per-pixel light).
MeshBuilder Knot ()
{
    MeshBuilder mesh = NewMesh ();
    LwoSurface marble = Surface ("Knot", {1, 0.97f, 0.92f}, 1.0f, 0, 0.3f, 89);
    marble.side = true;
    marble.layers = {ImageLayer ("COLR", AddStillClip (&mesh, texture::kMarble))};
    const uint16_t tag = SurfaceTag (&mesh, marble);
    // Goes twice round the y axis while it winds three times about a ring of radius 1.6. Both
    // angles complete whole turns at phi = 2π, so the curve closes; at phi = 0 it passes (2.3, 0,
    // 0).
    auto curve = [] (float phi) {
        return Vec3 {(1.6f + 0.7f * std::cos (3 * phi)) * std::cos (2 * phi), 0.7f * std::sin (3 * phi),
                     (1.6f + 0.7f * std::cos (3 * phi)) * std::sin (2 * phi)};
    };
    auto frame = [curve] (float phi, Vec3* centre, Vec3* n, Vec3* b) {
        *centre = curve (phi);
        const Vec3 tangent = Normalize (curve (phi + 0.001f) - *centre);
        // Away from the y axis, which the curve never comes nearer than 1.6 − 0.7 = 0.9, so there
        // is a direction to normalise. Deriving the frame from it, instead of carrying one along,
        // makes the tube's start and end meet without a twist.
        const Vec3 radial = Normalize (Vec3 {centre->x, 0, centre->z});
        *b = Normalize (Cross (tangent, radial));
        *n = Cross (*b, tangent);
    };
    AddGrid (
        &mesh, 10, 80,
        [frame] (float s, float t) {
            Vec3 c, n, b;
            frame (2 * kPi * t, &c, &n, &b);
            const float a = 2 * kPi * s;
            return c + n * (0.38f * std::cos (a)) + b * (0.38f * std::sin (a));
        },
        [frame] (float, float t, Vec3 p) {
            Vec3 c, n, b;
            frame (2 * kPi * t, &c, &n, &b);
            // From the strand's centre line outwards; the knot's middle would be the wrong
            // reference on the inner side of a strand.
            return p - c;
        },
        1, 6, tag, {.s = true, .t = true});
    return mesh;
}

// A round stone pedestal: its top a disc of rings round one centre point, mapped flat so that the
// centre needs no seam; its side a band that shares the top's rim points.
MeshBuilder Pedestal ()
{
    MeshBuilder mesh = NewMesh ();
    LwoSurface stone = Surface ("Stone", {0.75f, 0.75f, 0.78f}, 0.42f, 0.3f, 0.4f, 50);
    stone.layers = {ImageLayer ("COLR", AddStillClip (&mesh, texture::kMarble))};
    const uint16_t tag = SurfaceTag (&mesh, stone);
    constexpr float kRadius = 2.8f, kTop = 0, kBottom = -0.5f;
    constexpr int kSides = 32, kRings = 4;
    auto rim = [] (int i, float radius, float y) {
        // The remainder makes i = 32 give exactly the point of i = 0, which the sine and cosine of
        // a rounded full turn might miss.
        const float a = 2 * kPi * float (i % kSides) / kSides;
        return Vec3 {radius * std::cos (a), y, radius * std::sin (a)};
    };
    const int centre = AddPoint (&mesh, {0, kTop, 0}, 0, 0);
    int ring[kRings + 1][kSides];
    for (int r = 1; r <= kRings; ++r)
        for (int i = 0; i < kSides; ++i) {
            const Vec3 p = rim (i, kRadius * float (r) / kRings, kTop);
            // Ring r has radius 0.7 r. The coordinates follow x and z, so the last sector can
            // reuse the first points through next.
            ring[r][i] = AddPoint (&mesh, p, p.x * 0.35f, p.z * 0.35f);
        }
    for (int i = 0; i < kSides; ++i) {
        const int next = (i + 1) % kSides;
        AddTriangle (&mesh, centre, ring[1][i], ring[1][next], tag, {0, 1, 0});
        // Between two rings a sector is a quad cut in two; with the 32 triangles at the centre the
        // top has 224.
        for (int r = 1; r < kRings; ++r) {
            AddTriangle (&mesh, ring[r][i], ring[r + 1][i], ring[r + 1][next], tag, {0, 1, 0});
            AddTriangle (&mesh, ring[r][i], ring[r + 1][next], ring[r][next], tag, {0, 1, 0});
        }
    }
    // The side's upper edge is the disc's rim, its own points (the side maps the texture around
    // the pedestal) at the very same places.
    AddGrid (
        &mesh, kSides, 1,
        [&] (float s, float t) {
            // Recovers the column number from s. Rounding matters: a fraction slightly below i /
            // 32 would be cut down to the column before.
            const int i = int (std::lround (s * kSides));
            // The upper row reads the rim's stored positions instead of computing them again, so
            // no difference in rounding can open a crack.
            return t == 0 ? PointPosition (&mesh, ring[kRings][i % kSides]) : rim (i, kRadius, kBottom);
        },
        [] (float, float, Vec3 p) { return Vec3 {p.x, 0, p.z}; }, 6, 0.3f, tag, {.s = true});
    return mesh;
}

// A lighthouse for the evening sea: a tapering tower whose red and white bands are one picture
// projected round it (cylindrical, about Y, its height the tower's), with no UV map; a glowing
// lantern and a cone roof over it. Saved in the newer LWO3 form, its clips numbered from 0.
MeshBuilder Lighthouse ()
{
    MeshBuilder mesh = NewMesh ();
    mesh.object.lwo3 = true;
    mesh.object.firstClipIndex = 0;
    LwoSurface paint = Surface ("Paint", {1, 1, 1}, 0.95f, 0.25f, 0.4f, 89);
    LwoLayer bands = ImageLayer ("COLR", AddStillClip (&mesh, texture::kLighthouse));
    bands.uvMap.clear ();
    bands.projection = 1;
    bands.axis = 1;
    bands.center = {0, kLighthouseTower / 2, 0};
    bands.size = {1, kLighthouseTower, 1};
    paint.layers = {bands};
    LwoSurface lantern = Surface ("Lantern", {1.0f, 0.9f, 0.55f}, 1.0f, 0.6f, 0.5f, 89);
    lantern.glow = 1.0f;
    LwoSurface roof = Surface ("Roof", {0.25f, 0.22f, 0.22f}, 0.8f, 0.4f, 0.4f, 0);
    const uint16_t paintTag = SurfaceTag (&mesh, paint), lanternTag = SurfaceTag (&mesh, lantern),
                   roofTag = SurfaceTag (&mesh, roof);
    constexpr int kSides = 24;
    auto round = [] (float s, float radius, float y) {
        const float a = 2 * kPi * s;
        return Vec3 {radius * std::cos (a), y, radius * std::sin (a)};
    };
    auto outward = [] (float, float, Vec3 p) { return Vec3 {p.x, 0, p.z}; };
    AddGrid (
        &mesh, kSides, 12, [&] (float s, float t) { return round (s, 1.1f - 0.35f * t, kLighthouseTower * t); },
        outward, 1, 1, paintTag, {.s = true});
    constexpr float kLanternTop = kLighthouseTower + 1.0f, kEaves = kLanternTop;
    AddGrid (
        &mesh, kSides, 1, [&] (float s, float t) { return round (s, 0.55f, kLighthouseTower + (kLanternTop - kLighthouseTower) * t); },
        outward, 1, 1, lanternTag, {.s = true});
    // The roof: a cone from the eaves up to its tip, closed underneath by a disc.
    const int tip = AddPoint (&mesh, {0, kEaves + 1.0f, 0}, 0.5f, 1);
    const int under = AddPoint (&mesh, {0, kEaves, 0}, 0.5f, 0);
    int eaves[kSides];
    for (int i = 0; i < kSides; ++i)
        eaves[i] = AddPoint (&mesh, round (float (i) / kSides, 0.85f, kEaves), float (i) / kSides, 0);
    for (int i = 0; i < kSides; ++i) {
        const int a = eaves[i], b = eaves[(i + 1) % kSides];
        const Vec3 side = PointPosition (&mesh, a) + PointPosition (&mesh, b);
        AddTriangle (&mesh, tip, a, b, roofTag, Vec3 {side.x, 0.9f, side.z});
        AddTriangle (&mesh, under, a, b, roofTag, {0, -1, 0});
    }
    // Nothing else is textured: the object carries no UV map at all.
    mesh.object.uvMaps.clear ();
    mesh.object.cornerUVMaps.clear ();
    return mesh;
}

// A marker buoy: a cage of two stacked boxes, every polygon a subdivision patch, so that it is
// drawn as the rounded capsule the patches smooth it into; its upper half red, its lower white,
// as a buoy is painted.
MeshBuilder Buoy ()
{
    MeshBuilder mesh = NewMesh ();
    mesh.object.patches = true;
    const uint16_t red = SurfaceTag (&mesh, Surface ("BuoyRed", {0.85f, 0.1f, 0.06f}, 0.95f, 0.5f, 0.45f, 89));
    const uint16_t white = SurfaceTag (&mesh, Surface ("BuoyWhite", {0.95f, 0.93f, 0.88f}, 0.95f, 0.5f, 0.45f, 89));
    // Three square rings of corners at heights 0, 0.8, 1.6: ring[level][corner].
    int ring[3][4];
    const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
    for (int level = 0; level < 3; ++level)
        for (int c = 0; c < 4; ++c)
            ring[level][c] = AddPoint (&mesh, {corners[c][0], 0.8f * float (level), corners[c][1]}, float (c) / 4,
                                       float (level) / 2);
    for (int level = 0; level < 2; ++level)
        for (int c = 0; c < 4; ++c) {
            const int n = (c + 1) % 4;
            const Vec3 side {corners[c][0] + corners[n][0], 0, corners[c][1] + corners[n][1]};
            AddQuad (&mesh, ring[level][c], ring[level][n], ring[level + 1][n], ring[level + 1][c],
                     level == 0 ? white : red, side);
        }
    AddQuad (&mesh, ring[0][0], ring[0][1], ring[0][2], ring[0][3], white, {0, -1, 0});
    AddQuad (&mesh, ring[2][0], ring[2][1], ring[2][2], ring[2][3], red, {0, 1, 0});
    return mesh;
}

// The buoy's top mark, set on its dome: a dark pole and a red cone pointing up.
MeshBuilder BuoyMark ()
{
    MeshBuilder mesh = NewMesh ();
    const uint16_t pole = SurfaceTag (&mesh, Surface ("MarkPole", {0.15f, 0.15f, 0.16f}, 0.8f, 0.3f, 0.4f, 30));
    const uint16_t cone = SurfaceTag (&mesh, Surface ("MarkCone", {0.85f, 0.1f, 0.06f}, 0.95f, 0.4f, 0.4f, 30));
    constexpr int kSides = 8;
    constexpr float kBase = 1.35f, kTop = 2.4f, kPole = 0.05f, kCone = 0.28f, kConeHeight = 0.45f;
    int low[kSides], high[kSides], rim[kSides];
    for (int i = 0; i < kSides; ++i) {
        const float a = 2 * kPi * float (i) / kSides, c = std::cos (a), s = std::sin (a);
        low[i] = AddPoint (&mesh, {kPole * c, kBase, kPole * s}, 0, 0);
        high[i] = AddPoint (&mesh, {kPole * c, kTop, kPole * s}, 0, 0);
        rim[i] = AddPoint (&mesh, {kCone * c, kTop, kCone * s}, 0, 0);
    }
    const int tip = AddPoint (&mesh, {0, kTop + kConeHeight, 0}, 0, 0);
    const int under = AddPoint (&mesh, {0, kTop, 0}, 0, 0);
    for (int i = 0; i < kSides; ++i) {
        const int n = (i + 1) % kSides;
        const float a = 2 * kPi * (float (i) + 0.5f) / kSides;
        const Vec3 out {std::cos (a), 0, std::sin (a)};
        AddTriangle (&mesh, low[i], low[n], high[i], pole, out);
        AddTriangle (&mesh, low[n], high[n], high[i], pole, out);
        AddTriangle (&mesh, rim[i], rim[n], tip, cone, out + Vec3 {0, 0.6f, 0});
        AddTriangle (&mesh, rim[i], rim[n], under, cone, {0, -1, 0});
    }
    return mesh;
}

}  // namespace

// Adds sine dunes of at most 0.6, broad noise hills about 11 units across and a low mound at the
// origin. Seabed samples it at its grid points, so between them the drawn ground is a flat
// approximation of this value.
float SeabedHeight (float x, float z)
{
    const float dunes = 0.35f * std::sin (0.35f * x + 0.15f * z) + 0.25f * std::sin (0.22f * z - 0.1f * x);
    // Solid noise is cut at a fixed height to make it a function of x and z; taking off 0.5 lets
    // it lower the ground as well as raise it.
    const float hills = 2.2f * (SolidNoise ({x * 0.09f, 0.5f, z * 0.09f}, 11) - 0.5f);
    // The mound is 0.6 high at the centre, about 0.22 at 5.5 units, and practically gone at the
    // sheet's edge.
    const float mound = 0.6f * std::exp (-(x * x + z * z) / 30.0f);
    return dunes + hills + mound;
}

float CliffHeight (float x, float z)
{
    // Signed distance along x from a wavy brink, positive on the high side towards −x. For z = 0
    // the brink lies at x = −2.
    const float edge = -x + 2.0f * std::sin (0.25f * z) - 2.0f;
    // Climbs from 0 to 7 over 3 units, passing 3.5 at the brink.
    const float wall = 7.0f * SmoothStep (-1.5f, 1.5f, edge);
    // Roughness is weighted from 0.4 on the low ground to 1.4 on the high ground, so the sand
    // stays smoother than the rock.
    const float rough = 1.2f * (SolidNoise ({x * 0.3f, 0.2f, z * 0.3f}, 12) - 0.5f) * (0.4f + SmoothStep (-2, 2, edge));
    return wall + rough + 0.3f * std::sin (0.3f * x + 0.2f * z);
}

void AddObjects (Production* production)
{
    const auto wet = [] (MeshBuilder (*build) (bool)) { return build (true); };
    const auto dry = [] (MeshBuilder (*build) (bool)) { return build (false); };
    AddFile (production, object::kRock, WriteLwoObject (wet (Rock).object));
    AddFile (production, object::kRockInAir, WriteLwoObject (dry (Rock).object));
    AddFile (production, object::kWhale, WriteLwoObject (wet (Whale).object));
    AddFile (production, object::kWhaleInAir, WriteLwoObject (dry (Whale).object));
    const struct {
        const char* name;
        MeshBuilder (*build) ();
    } objects[] = {
        {object::kSeabed, Seabed},   {object::kCliff, Cliff},
        {object::kFractal, Fractal}, {object::kBubble, Bubble},
        {object::kTunnel, Tunnel},   {object::kTitlePlate, TitlePlate}, {object::kCrystal, Crystal},
        {object::kSea, Sea},         {object::kKnot, Knot},             {object::kPedestal, Pedestal},
        {object::kLighthouse, Lighthouse}, {object::kBuoy, Buoy},         {object::kBuoyMark, BuoyMark},
        {object::kTitleSky, TitleSky},     {object::kEveningSky, EveningSky}, {object::kStageFloor, StageFloor},
    };
    for (const auto& entry : objects)
        AddFile (production, entry.name, WriteLwoObject (entry.build ().object));
}
