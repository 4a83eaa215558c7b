// The procedural pictures. Every texture repeats seamlessly (its noise has the picture's period),
// and normal maps are derived from the same height fields as the colour maps they go with.
#include "tools/make-production/textures.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "tools/make-production/lettering.h"
#include "tools/make-production/noise.h"
#include "tools/writers/image_writer.h"

namespace {

constexpr float kPi = 3.14159265f;

// Out-of-range values saturate instead of wrapping, and callers rely on that, since several colour
// sums can pass 1. Rounding goes to the nearest step: 0.5 gives 127.5, which becomes 128, so a
// zero slope in a normal map is stored as 128.
uint8_t Byte (float v)
{
    return uint8_t (std::lround (std::clamp (v, 0.0f, 1.0f) * 255.0f));
}

// Linear blend giving a at t = 0 and b at t = 1. t is not clamped, so a value outside that range
// extrapolates beyond both ends.
float Mix (float a, float b, float t)
{
    return a + (b - a) * t;
}

float SmoothStep (float a, float b, float x)
{
    const float t = std::clamp ((x - a) / (b - a), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

using HeightField = std::function<float (float u, float v)>;  // u, v in [0, 1), repeating

// A tangent-space normal map of a repeating height field. The engine's programs take the map's x
// along the surface's u direction and its y along the picture's downward rows (the frame they
// build is −tangent, −(normal × tangent), normal), so the slopes are written as they are.
RasterImage NormalMap (int size, float strength, const HeightField& height)
{
    // One texel in u, v units. The neighbour samples below reach half a texel outside [0, 1) at
    // the picture's borders, so a height field must wrap there, also for negative coordinates, or
    // a seam would show in the normals.
    const float step = 1.0f / float (size);
    return MakeRasterImage (size, size, 3, [&] (int x, int y, uint8_t* out) {
        const float u = (float (x) + 0.5f) * step, v = (float (y) + 0.5f) * step;
        // Central difference: half the change over two texels, times size, is the slope per unit
        // of u. The slope therefore doesn't depend on the resolution, and strength / 64 alone
        // scales it. At strength 3, a slope of 64/3 gives dx = 1; with dy = 0 the length is 1.414
        // and the red byte 218.
        const float dx = (height (u + step, v) - height (u - step, v)) * 0.5f * float (size) * strength / 64.0f;
        const float dy = (height (u, v + step) - height (u, v - step)) * 0.5f * float (size) * strength / 64.0f;
        const float length = std::sqrt (dx * dx + dy * dy + 1.0f);
        out[0] = Byte (dx / length * 0.5f + 0.5f);
        out[1] = Byte (dy / length * 0.5f + 0.5f);
        // The third component is positive before packing, so this byte never falls below 128. Flat
        // ground gives 128, 128, 255.
        out[2] = Byte (1.0f / length * 0.5f + 0.5f);
    });
}

// Samples a function at texel centres into a single channel. Values outside 0 to 1 saturate in
// Byte, so the function has to do its own scaling.
RasterImage Grey (int width, int height, const std::function<float (float u, float v)>& value)
{
    return MakeRasterImage (width, height, 1, [&] (int x, int y, uint8_t* out) {
        out[0] = Byte (value ((float (x) + 0.5f) / float (width), (float (y) + 0.5f) / float (height)));
    });
}

// Sea floor: dunes of sand with pebbly patches.
float SandHeight (float u, float v)
{
    // Three dune crests across u, bent by noise. The multiplier of u must stay a whole number so
    // that the sine ends where it began; the noise can have any weight because it repeats by
    // itself, its coordinates being scaled by its own period.
    const float dunes = 0.5f + 0.5f * std::sin (2 * kPi * (3 * u + 0.6f * PeriodicFbm (u * 4, v * 4, 4, 3, 5)));
    const float grain = PeriodicFbm (u * 16, v * 16, 16, 3, 6);
    return 0.6f * dunes + 0.4f * grain;
}

// Rough stone split by cracks. The difference between the two cell values shrinks to zero on the
// border between cells, so cracks is 0 there and climbs to 1 at a difference of 0.18; the low
// value cuts a groove into the height.
float RockHeight (float u, float v)
{
    float near, second;
    PeriodicCells (u * 6, v * 6, 6, 21, &near, &second);
    const float cracks = SmoothStep (0.0f, 0.18f, second - near);
    return 0.55f * PeriodicFbm (u * 8, v * 8, 8, 5, 22) + 0.45f * cracks;
}

// Hull panels: a grid of plates with bevelled seams and rivets.
float PanelHeight (float u, float v)
{
    // Position inside a plate, 0 to 1 each way, with four plates across and two down. Using floor
    // rather than a cast keeps this right for the slightly negative coordinates NormalMap passes.
    const float fu = u * 4 - std::floor (u * 4), fv = v * 2 - std::floor (v * 2);
    // The product drops to 0 if the point lies on any of the plate's four edges, and is 1 once it
    // is clear of all the bevels.
    const float seam = SmoothStep (0.0f, 0.04f, fu) * SmoothStep (0.0f, 0.04f, 1 - fu) * SmoothStep (0.0f, 0.08f, fv) *
                       SmoothStep (0.0f, 0.08f, 1 - fv);
    // Each plate is divided again into 8 by 4 cells, with ru and rv measured from a cell's centre.
    // The outer cell rows have their centres at fv = 0.125 and 0.875, where the rivets sit;
    // without the row test below, rivets would also appear at 0.375 and 0.625.
    const float ru = fu * 8 - std::floor (fu * 8) - 0.5f, rv = fv * 4 - std::floor (fv * 4) - 0.5f;
    const bool rivetRow = fv < 0.14f || fv > 0.86f;
    const float rivet = rivetRow ? std::max (0.0f, 1 - std::sqrt (ru * ru + rv * rv * 4) * 5) : 0.0f;
    return 0.8f * seam + 0.25f * rivet + 0.05f * PeriodicFbm (u * 32, v * 32, 32, 2, 31);
}

// Each step along u moves the scales half a scale in v, which staggers neighbouring columns. The
// column count must stay even: after 24 columns the shift is 12 whole scales, so the pattern meets
// itself at u = 1, while an odd count would leave half a scale of mismatch.
float SkinHeight (float u, float v)
{
    // Overlapping scales in rows, bigger along the body (u) than around it (v).
    const float su = u * 24, sv = v * 12 + 0.5f * std::floor (u * 24);
    // fu is deliberately left uncentred while fv is centred. A scale is highest at fu = 0 and
    // falls away along u, then jumps back up at the next column, and that step makes the scales
    // look laid over each other.
    const float fu = su - std::floor (su), fv = sv - std::floor (sv) - 0.5f;
    const float scale = std::max (0.0f, 1 - std::sqrt (fu * fu * 0.8f + fv * fv * 2.5f));
    return 0.8f * scale + 0.2f * PeriodicFbm (u * 16, v * 16, 16, 2, 41);
}

// Colours the same SandHeight that the sand's normal and height maps use, so the shading follows
// their relief. Patches come from a separate noise and only change the hue, from yellow sand to
// greyer pebbles; they don't alter the height.
RasterImage SandColor ()
{
    return MakeRasterImage (512, 512, 3, [] (int x, int y, uint8_t* out) {
        const float u = float (x) / 512, v = float (y) / 512;
        const float h = SandHeight (u, v);
        const float patch = SmoothStep (0.55f, 0.7f, PeriodicFbm (u * 3, v * 3, 3, 4, 7));
        const float r = Mix (0.78f, 0.45f, patch), g = Mix (0.70f, 0.47f, patch), b = Mix (0.52f, 0.42f, patch);
        const float shade = 0.75f + 0.35f * h;
        out[0] = Byte (r * shade);
        out[1] = Byte (g * shade);
        out[2] = Byte (b * shade);
    });
}

// Caustics: bright ridges along the borders of drifting cells, dark between them.
RasterImage Caustics ()
{
    return MakeRasterImage (256, 256, 3, [] (int x, int y, uint8_t* out) {
        const float u = float (x) / 256, v = float (y) / 256;
        // Bends the coordinates so that the cell borders curve. The offset is periodic itself, so
        // wu at the right border is exactly 1 more than at the left and the cells still join. The
        // two axes use different last arguments to keep the offsets from being equal.
        const float wu = u + 0.04f * (PeriodicNoise (u * 4, v * 4, 4, 51) - 0.5f);
        const float wv = v + 0.04f * (PeriodicNoise (u * 4, v * 4, 4, 52) - 0.5f);
        float near, second;
        PeriodicCells (wu * 8, wv * 8, 8, 53, &near, &second);
        // Full brightness where both cell values are equal, black from a difference of 0.3125 on.
        // The cube thins the ridge: a difference of 0.1 leaves 0.68 before it and about 0.31 after
        // it.
        const float ridge = std::pow (std::max (0.0f, 1 - (second - near) * 3.2f), 3.0f);
        out[0] = Byte (ridge * 0.2f);
        out[1] = Byte (ridge * 0.28f);
        out[2] = Byte (ridge * 0.3f);
    });
}

// Sun glitter on the evening sea: sparse sparkles on black, added to the water's colour.
RasterImage Glitter ()
{
    return MakeRasterImage (256, 256, 3, [] (int x, int y, uint8_t* out) {
        const float u = float (x) / 256, v = float (y) / 256;
        float near, second;
        PeriodicCells (u * 24, v * 24, 24, 57, &near, &second);
        // Black wherever near exceeds about 0.22, which keeps the sparkles small and apart. The
        // fourth power concentrates the light further: near = 0.1 gives 0.55, then only about
        // 0.09.
        const float sparkle = std::pow (std::max (0.0f, 1 - near * 4.5f), 4.0f);
        out[0] = Byte (sparkle * 0.9f);
        out[1] = Byte (sparkle * 0.75f);
        out[2] = Byte (sparkle * 0.55f);
    });
}

// Brightness follows RockHeight, so the cracks darken where the normal map made from the same
// function has its grooves. The moss noise is shifted by 3 in u, which doesn't break the repeat
// since its coordinate still spans one full period of 4.
RasterImage RockColor ()
{
    return MakeRasterImage (256, 256, 3, [] (int x, int y, uint8_t* out) {
        const float u = float (x) / 256, v = float (y) / 256;
        const float h = RockHeight (u, v);
        const float moss = SmoothStep (0.55f, 0.75f, PeriodicFbm (u * 4 + 3, v * 4, 4, 4, 23));
        out[0] = Byte (Mix (0.42f, 0.25f, moss) * (0.6f + 0.6f * h));
        out[1] = Byte (Mix (0.40f, 0.42f, moss) * (0.6f + 0.6f * h));
        out[2] = Byte (Mix (0.38f, 0.30f, moss) * (0.6f + 0.6f * h));
    });
}

RasterImage PanelColor ()
{
    return MakeRasterImage (512, 512, 3, [] (int x, int y, uint8_t* out) {
        const float u = float (x) / 512, v = float (y) / 512;
        // Numbers the plates 0 to 7, row by row, with the same 4 by 2 division as PanelHeight;
        // change both together or the tints will cross the seams. Texel (300, 300) is in column 2,
        // row 1, so plate 6. The tint's noise is sampled at this number alone and is therefore
        // constant over a plate.
        const int plate = int (u * 4) + 4 * int (v * 2);
        const float tint = 0.85f + 0.15f * PeriodicNoise (float (plate), 0, 8, 32);
        const float grime = PeriodicFbm (u * 8, v * 8, 8, 4, 33);
        const float h = PanelHeight (u, v);
        const float base = (0.35f + 0.35f * h) * tint * (0.8f + 0.3f * grime);
        out[0] = Byte (base * 0.85f);
        out[1] = Byte (base * 0.9f);
        out[2] = Byte (base * 1.05f);
    });
}

// Luminous strips: a band across the middle, pulsing dots along it. Symmetric under a half turn,
// since a run-length encoded picture comes out turned by one.
RasterImage Strip ()
{
    return MakeRasterImage (256, 64, 3, [] (int x, int y, uint8_t* out) {
        // Sampling at texel centres is what makes the half turn exact: texel x and texel 255 - x
        // get u and 1 - u, for which the cosine is equal, and the rows mirror in the same way
        // about v = 0.5. Sampling at x / 256 would shift the turned picture by a texel.
        const float u = (float (x) + 0.5f) / 256, v = (float (y) + 0.5f) / 64;
        const float band = std::exp (-std::pow ((v - 0.5f) * 7, 2.0f));
        const float dots = 0.5f + 0.5f * std::cos (2 * kPi * u * 8);
        const float value = std::clamp (band * (0.55f + 0.45f * dots), 0.0f, 1.0f);
        out[0] = Byte (value);
        out[1] = Byte (value * 0.9f);
        out[2] = Byte (value * 0.7f);
    });
}

// A pale shimmer in red and green over constant full blue. The alpha here is opaque throughout;
// AddTextures writes a varying grey picture for the bubble separately.
RasterImage BubbleColor ()
{
    return MakeRasterImage (128, 128, 4, [] (int x, int y, uint8_t* out) {
        const float u = float (x) / 128, v = float (y) / 128;
        const float shimmer = 0.5f + 0.5f * std::sin (2 * kPi * (u * 2 + PeriodicFbm (u * 4, v * 4, 4, 3, 61)));
        out[0] = Byte (0.75f + 0.25f * shimmer);
        out[1] = Byte (0.9f + 0.1f * shimmer);
        out[2] = Byte (1.0f);
        out[3] = 255;
    });
}

// The belly term is 0.75 minus the distance of v from 0.5, so the skin is fully pale for v from
// 0.25 to 0.75 and fully dark within 0.05 of either border, which lets the two borders join. The
// pale colour is mixed last and covers the stripes.
RasterImage SkinColor ()
{
    return MakeRasterImage (256, 256, 3, [] (int x, int y, uint8_t* out) {
        const float u = float (x) / 256, v = float (y) / 256;
        // Dark back, pale belly (v runs around the body), stripes along it.
        const float belly = SmoothStep (0.3f, 0.5f, std::fabs (v - 0.5f) * -1 + 0.75f);
        // Ten stripes along u, their phase swayed by a sine of v. Both sines complete whole
        // cycles, so the stripes join at every border; the narrow threshold turns the smooth wave
        // into clear bands with soft edges.
        const float stripes = SmoothStep (0.45f, 0.55f, 0.5f + 0.5f * std::sin (2 * kPi * (u * 10 + 0.3f * std::sin (2 * kPi * v))));
        const float h = SkinHeight (u, v);
        const float r = Mix (Mix (0.10f, 0.18f, stripes), 0.75f, belly);
        const float g = Mix (Mix (0.22f, 0.36f, stripes), 0.78f, belly);
        const float b = Mix (Mix (0.34f, 0.50f, stripes), 0.70f, belly);
        out[0] = Byte (r * (0.8f + 0.3f * h));
        out[1] = Byte (g * (0.8f + 0.3f * h));
        out[2] = Byte (b * (0.8f + 0.3f * h));
    });
}

// Reflection map: looked up with the surface normal's x and y as coordinates, so it repeats with
// period 1 both ways; bright sky where the normal points up or sideways, darker between.
RasterImage Sky ()
{
    return MakeRasterImage (256, 256, 3, [] (int x, int y, uint8_t* out) {
        const float u = float (x) / 256, v = float (y) / 256;
        // Brightest at v = 0 and darkest at v = 0.5. Red uses the square of this value and so
        // fades sooner than green and blue, giving a bluer tone between the extremes.
        const float light = 0.5f + 0.5f * std::cos (2 * kPi * v);
        const float clouds = PeriodicFbm (u * 4, v * 4, 4, 4, 71);
        out[0] = Byte (0.6f + 0.4f * light * light + 0.1f * clouds);
        out[1] = Byte (0.62f + 0.35f * light + 0.08f * clouds);
        out[2] = Byte (0.7f + 0.3f * light);
    });
}

// The title's backdrop: faint blue-green clouds in the dark and scattered stars, each a texel or
// two with a softer rim, so that the magnified picture shows them as small round points.
RasterImage Nebula ()
{
    constexpr int kSize = 512;
    std::vector<float> stars (size_t (kSize) * kSize, 0.0f);
    uint32_t state = 977;
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return float (state >> 8) * (1.0f / 16777216.0f);
    };
    for (int i = 0; i < 700; ++i) {
        const int x = int (next () * kSize), y = int (next () * kSize);
        const float level = 0.35f + 0.65f * next () * next ();
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                float& star = stars[size_t ((y + dy + kSize) % kSize) * kSize + size_t ((x + dx + kSize) % kSize)];
                star = std::max (star, level * (dx == 0 && dy == 0 ? 1.0f : (dx == 0 || dy == 0) ? 0.3f : 0.1f));
            }
    }
    return MakeRasterImage (kSize, kSize, 3, [&stars] (int x, int y, uint8_t* out) {
        const float u = float (x) / kSize, v = float (y) / kSize;
        const float cloud = PeriodicFbm (u * 3, v * 3, 3, 5, 113);
        const float veil = SmoothStep (0.45f, 0.8f, cloud), core = SmoothStep (0.62f, 0.9f, cloud);
        const float tint = PeriodicFbm (u * 2, v * 2, 2, 3, 127);
        const float star = stars[size_t (y) * kSize + size_t (x)];
        out[0] = Byte (0.012f + 0.10f * veil * tint + 0.12f * core + star);
        out[1] = Byte (0.03f + 0.16f * veil + 0.10f * core + star);
        out[2] = Byte (0.07f + 0.22f * veil * (1.2f - tint) + 0.12f * core + star);
    });
}

// The leap's evening sky, its top row overhead and its bottom row the horizon: violet overhead through mauve to a warm
// haze at the horizon, with long soft streaks of cloud. Lit by the blue light from above, so it
// is warmer than it shows.
RasterImage EveningSky ()
{
    return MakeRasterImage (512, 256, 3, [] (int x, int y, uint8_t* out) {
        const float u = float (x) / 512, v = float (y) / 256;
        const float h = std::pow (v, 1.8f);
        const float streaks = SmoothStep (0.5f, 0.85f, PeriodicFbm (u * 8, v * 2, 8, 5, 131)) * SmoothStep (0.2f, 0.7f, v);
        out[0] = Byte (Mix (0.40f, 0.92f, h) + 0.10f * streaks);
        out[1] = Byte (Mix (0.27f, 0.60f, h) + 0.08f * streaks);
        out[2] = Byte (Mix (0.40f, 0.52f, h) + 0.06f * streaks);
    });
}

// The floor the credits' pedestal stands on: dark mottled stone, brightest round the middle and
// fading into the backdrop's colour by its edge, so that it ends in the dark without a line.
RasterImage StageFloor ()
{
    return MakeRasterImage (512, 512, 3, [] (int x, int y, uint8_t* out) {
        const float u = float (x) / 512, v = float (y) / 512;
        const float r = 2 * std::hypot (u - 0.5f, v - 0.5f);
        const float fade = 1 - SmoothStep (0.1f, 0.95f, r);
        const float mottle = 0.75f + 0.5f * PeriodicFbm (u * 16, v * 16, 16, 4, 141);
        const float level = 0.16f * fade * fade * mottle;
        // Where it has faded out it is the backdrop's colour under the key light.
        out[0] = Byte (0.0106f + level);
        out[1] = Byte (0.0152f + level * 0.95f);
        out[2] = Byte (0.0296f + level * 1.1f);
    });
}

// Dark veins lie where the sine crosses zero. The exponent 0.35 lifts everything else quickly, a
// vein value of 0.1 already giving about 0.45, so the veins stay thin on light stone.
RasterImage Marble ()
{
    return MakeRasterImage (256, 256, 3, [] (int x, int y, uint8_t* out) {
        const float u = float (x) / 256, v = float (y) / 256;
        const float vein = std::fabs (std::sin (2 * kPi * (u + v + 1.5f * PeriodicFbm (u * 4, v * 4, 4, 5, 81))));
        const float t = std::pow (vein, 0.35f);
        out[0] = Byte (Mix (0.55f, 0.93f, t));
        out[1] = Byte (Mix (0.50f, 0.91f, t));
        out[2] = Byte (Mix (0.48f, 0.88f, t));
    });
}

// Dark blue water with pale crests only where the wave noise passes 0.62, reaching the full crest
// colour at 0.8.
RasterImage Water ()
{
    return MakeRasterImage (256, 256, 3, [] (int x, int y, uint8_t* out) {
        const float u = float (x) / 256, v = float (y) / 256;
        const float waves = PeriodicFbm (u * 8, v * 8, 8, 4, 91);
        const float crest = SmoothStep (0.62f, 0.8f, waves);
        out[0] = Byte (Mix (0.10f, 0.70f, crest));
        out[1] = Byte (Mix (0.30f, 0.85f, crest));
        out[2] = Byte (Mix (0.45f, 0.90f, crest));
    });
}

// The lighthouse's paint: kLighthouseBands bands across the picture, red in its bottom rows, then
// white, red … up to its top, weathered a little; the tower's projection stacks them up its height.
RasterImage LighthouseBands ()
{
    return MakeRasterImage (128, 256, 3, [] (int x, int y, uint8_t* out) {
        const float u = float (x) / 128, v = float (y) / 256;
        // Counts from the bottom up. In the top row v is 0 and the product equals the band count,
        // one past the last index, so the minimum folds that row into the top band instead of
        // starting another with the opposite colour.
        const int band = std::min (texture::kLighthouseBands - 1, int ((1 - v) * texture::kLighthouseBands));
        const float weather = 0.88f + 0.12f * PeriodicFbm (u * 8, v * 16, 8, 3, 111);
        const bool red = band % 2 == 0;
        out[0] = Byte ((red ? 0.78f : 0.95f) * weather);
        out[1] = Byte ((red ? 0.07f : 0.93f) * weather);
        out[2] = Byte ((red ? 0.06f : 0.88f) * weather);
    });
}

// The title plate: brushed dark metal, the letters sunk into it (its own glow mask says where).
RasterImage TitlePlate (const std::vector<float>& letters)
{
    return MakeRasterImage (512, 128, 4, [&] (int x, int y, uint8_t* out) {
        const float u = float (x) / 512, v = float (y) / 128;
        // The noise is stretched, with 64 cells across but 2 down, so it forms narrow streaks
        // about 8 texels wide and 64 tall.
        const float brushed = PeriodicFbm (u * 64, v * 2, 64, 2, 101);
        // Indexed row by row with a fixed width of 512, so the coverage passed in must hold 512 ×
        // 128 values.
        const float letter = letters[size_t (y) * 512 + size_t (x)];
        const float base = 0.25f + 0.15f * brushed;
        out[0] = Byte (Mix (base, 1.0f, letter));
        out[1] = Byte (Mix (base * 1.05f, 0.85f, letter));
        out[2] = Byte (Mix (base * 1.2f, 0.55f, letter));
        out[3] = 255;
    });
}

// Plasma frame f of n: sums of sines whose phases turn once over the n frames, so the loop is seamless.
RasterImage Plasma (int frame, int frames)
{
    // Frame 0 and a frame numbered frames would look the same, so the last frame leads back into
    // the first. Each sine below moves by a whole multiple of this phase; a fractional multiple
    // would make the loop jump. frames must not be 0.
    const float phase = 2 * kPi * float (frame) / float (frames);
    return MakeRasterImage (128, 128, 3, [&] (int x, int y, uint8_t* out) {
        const float u = float (x) / 128, v = float (y) / 128;
        const float a = std::sin (2 * kPi * u * 2 + phase) + std::sin (2 * kPi * (u + v) * 3 - phase) +
                        std::sin (2 * kPi * v * 2 + 2 * phase) + std::cos (2 * kPi * (u - v) + phase);
        // The four waves sum to between -4 and 4, which this maps to 0 to 1. The colours below run
        // through one full cycle over that range, so both ends have the same colour, and the
        // offsets 2.1 and 4.2 put the channels about a third of a cycle apart.
        const float t = a * 0.125f + 0.5f;
        out[0] = Byte (0.5f + 0.5f * std::sin (2 * kPi * t));
        out[1] = Byte (0.5f + 0.5f * std::sin (2 * kPi * t + 2.1f));
        out[2] = Byte (0.5f + 0.5f * std::sin (2 * kPi * t + 4.2f));
    });
}

// Coverage spread outwards by radius pixels and softened at its rim: the largest coverage within
// the radius, fading over its last third.
std::vector<float> Spread (const std::vector<float>& coverage, int width, int height, int radius)
{
    std::vector<float> spread (coverage.size ());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float best = 0;
            for (int dy = -radius; dy <= radius; ++dy)
                for (int dx = -radius; dx <= radius; ++dx) {
                    const int sx = x + dx, sy = y + dy;
                    const float d = std::sqrt (float (dx * dx + dy * dy));
                    if (sx < 0 || sy < 0 || sx >= width || sy >= height || d > float (radius))
                        continue;
                    const float fade = std::min (1.0f, 3.0f * (1.0f - d / float (radius + 1)));
                    best = std::max (best, coverage[size_t (sy * width + sx)] * fade);
                }
            spread[size_t (y * width + x)] = best;
        }
    return spread;
}

// Turns letter coverage into a one-channel picture. The pixel buffer is sized from coverage, not
// from width and height, so the caller must pass the dimensions the coverage was made with.
RasterImage MaskImage (const std::vector<float>& coverage, int width, int height)
{
    RasterImage image {width, height, 1, std::vector<uint8_t> (coverage.size ())};
    for (size_t i = 0; i < coverage.size (); ++i)
        image.pixels[i] = Byte (coverage[i]);
    return image;
}

// The clip titles' colour: a warm sunrise through water, brighter towards the letters' tops.
RasterImage TitleColor ()
{
    return MakeRasterImage (512, 256, 3, [] (int x, int y, uint8_t* out) {
        const float u = float (x) / 512, v = float (y) / 256;
        const float n = PeriodicFbm (u * 4, v * 2, 4, 4, 111);
        out[0] = Byte (1.0f - 0.2f * v + 0.1f * n);
        out[1] = Byte (0.85f - 0.45f * v + 0.1f * n);
        out[2] = Byte (0.55f - 0.35f * v + 0.2f * n);
    });
}

// Credits: kCreditBanners translucent bands, each a line of text on a dark blue gradient.
RasterImage Credits ()
{
    static const char* const lines[texture::kCreditBanners] = {"MADE WITH QUARN", "PICTURES & MUSIC GENERATED",
                                                               "EVERY SURFACE ITS OWN PROGRAM", "THANKS FOR WATCHING"};
    // The type is sized so that the longest line keeps a margin inside its band.
    constexpr int kWidth = 512, kBand = 64;
    constexpr float kCell = 2.5f;
    RasterImage image {kWidth, kBand * texture::kCreditBanners, 4,
                       std::vector<uint8_t> (size_t (kWidth) * kBand * texture::kCreditBanners * 4)};
    for (int b = 0; b < texture::kCreditBanners; ++b) {
        const std::vector<float> text = LetterCoverage (lines[b], kWidth, kBand, kCell);
        for (int y = 0; y < kBand; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const float t = text[size_t (y) * kWidth + size_t (x)];
                const float edge = SmoothStep (0.0f, 0.15f, float (x) / kWidth) * SmoothStep (0.0f, 0.15f, 1 - float (x) / kWidth);
                uint8_t* p = image.pixels.data () + (size_t (b * kBand + y) * kWidth + size_t (x)) * 4;
                // The band darkens towards its ends; the letters keep their brightness.
                const float shade = Mix (0.4f, 1.0f, edge);
                p[0] = Byte (Mix (0.02f * shade, 0.95f, t));
                p[1] = Byte (Mix (0.06f * shade, 0.95f, t));
                p[2] = Byte (Mix (0.14f * shade, 1.0f, t));
                p[3] = 255;
            }
    }
    return image;
}

// The loading picture: its upper three quarters fill the 4:3 screen; the bar is drawn near the
// bottom of that area.
RasterImage LoadingPicture ()
{
    // These heights, 160 and 48, must match the row ranges tested below, 70 to 229 and 230 to 277,
    // because the rows index straight into the two arrays.
    const std::vector<float> name = LetterCoverage ("ONDREL", 512, 160, 9.0f);
    const std::vector<float> small = LetterCoverage ("LOADING", 512, 48, 2.5f);
    return MakeRasterImage (512, 512, 3, [&] (int x, int y, uint8_t* out) {
        // v reaches 1 at row 384, the end of the 4:3 area. Beyond it depth is held at 1, so the
        // rows below get a flat dark colour with no rays.
        const float u = float (x) / 512, v = float (y) / 384;
        // Depends on u only, the noise being sampled along a single line, so the rays are vertical
        // shafts; they fade out with depth.
        const float rays = 0.5f + 0.5f * std::sin (u * 40 + 6 * PeriodicFbm (u * 4, 0, 4, 3, 121));
        const float depth = std::clamp (v, 0.0f, 1.0f);
        float r = 0.02f + 0.05f * (1 - depth), g = 0.08f + 0.18f * (1 - depth), b = 0.16f + 0.3f * (1 - depth);
        const float shaft = rays * (1 - depth) * 0.25f;
        r += shaft * 0.6f;
        g += shaft;
        b += shaft;
        float letter = 0;
        if (y >= 70 && y < 230)
            letter = name[size_t (y - 70) * 512 + size_t (x)];
        if (y >= 230 && y < 278)
            letter = std::max (letter, 0.7f * small[size_t (y - 230) * 512 + size_t (x)]);
        out[0] = Byte (Mix (r, 1.0f, letter));
        out[1] = Byte (Mix (g, 0.9f, letter));
        out[2] = Byte (Mix (b, 0.7f, letter));
    });
}

void AddEntries (Production* production, const std::vector<ArchiveEntryData>& entries)
{
    for (const ArchiveEntryData& entry : entries)
        AddFile (production, entry.name, entry.bytes);
}

}  // namespace

void AddTextures (Production* production)
{
    using namespace texture;
    AddFile (production, kSand, WriteJPEG (SandColor (), 88));
    AddFile (production, kSandNormal, WriteBMP (NormalMap (512, 3.0f, SandHeight), 24));
    AddFile (production, kSandHeight, WriteBMP (Grey (256, 256, SandHeight), 8));
    AddFile (production, kCaustics, WriteTGA (Caustics (), 24, false));
    AddFile (production, kGlitter, WriteTGA (Glitter (), 24, false));
    AddFile (production, kRock, WriteJPEG (RockColor (), 88));
    AddFile (production, kRockNormal, WriteBMP (NormalMap (256, 5.0f, RockHeight), 24));
    AddFile (production, kPanel, WriteJPEG (PanelColor (), 90));
    AddFile (production, kPanelNormal, WriteBMP (NormalMap (512, 4.0f, PanelHeight), 24));
    AddFile (production, kPanelGloss, WriteBMP (Grey (256, 256, [] (float u, float v) {
                                                    return 0.15f + 0.25f * PanelHeight (u, v);
                                                }),
                                                8));
    AddFile (production, kPanelSpecular, WriteBMP (Grey (256, 256, [] (float u, float v) {
                                                       return 0.3f + 0.7f * (1 - PeriodicFbm (u * 8, v * 8, 8, 4, 33));
                                                   }),
                                                   8));
    AddFile (production, kStrip, WriteTGA (Strip (), 24, true));
    AddFile (production, kBubble, WriteTGA (BubbleColor (), 32, false));
    AddFile (production, kBubbleAlpha, WriteBMP (Grey (64, 64, [] (float u, float v) {
                                                     return 0.3f + 0.25f * PeriodicFbm (u * 4, v * 4, 4, 3, 62);
                                                 }),
                                                 8));
    AddFile (production, kSkin, WriteJPEG (SkinColor (), 88));
    AddFile (production, kSkinNormal, WriteBMP (NormalMap (256, 3.0f, SkinHeight), 24));
    AddFile (production, kSky, WriteJPEG (Sky (), 85));
    AddFile (production, kMarble, WriteJPEG (Marble (), 88));
    AddFile (production, kStageFloor, WriteJPEG (StageFloor (), 92));
    AddFile (production, kNebula, WriteJPEG (Nebula (), 92));
    AddFile (production, kEveningSky, WriteJPEG (EveningSky (), 90));
    AddFile (production, kWater, WriteJPEG (Water (), 85));
    AddFile (production, kLighthouse, WritePNG (LighthouseBands ()));

    const std::vector<float> plateLetters = LetterCoverage ("ONDREL", 512, 128, 12.0f);
    AddFile (production, kTitlePlate, WriteTGA (TitlePlate (plateLetters), 32, false));
    AddFile (production, kTitleGlow, WriteBMP (MaskImage (plateLetters, 512, 128), 8));

    std::vector<RasterImage> plasma;
    for (int f = 0; f < kPlasmaFrames; ++f)
        plasma.push_back (Plasma (f, kPlasmaFrames));
    AddEntries (production, WriteImageSequence (plasma, kPlasmaPrefix, kPlasmaDigits, kPlasmaSuffix,
                                                [] (const RasterImage& frame) { return WriteTGA (frame, 24, false); }));

    AddFile (production, kClipTitleColor, WriteJPEG (TitleColor (), 90));
    AddFile (production, kClipTitleMask, WriteBMP (MaskImage (LetterCoverage ("ONDREL", 512, 128, 12.0f), 512, 128), 8));
    AddFile (production, kClipSubtitleMask,
             WriteBMP (MaskImage (LetterCoverage ("A FILM IN SIX SCENES", 512, 64, 3.5f), 512, 64), 8));
    // The tunnel's title fills the mask's width, so that it stands 38 pixels tall at 640 x 480, and
    // a dark rim round every letter keeps it readable over the ring's glow.
    const std::vector<float> tunnelLetters = LetterCoverage ("INTO THE TUNNEL", 512, 64, 5.5f);
    AddFile (production, kClipTunnelMask, WriteBMP (MaskImage (tunnelLetters, 512, 64), 8));
    AddFile (production, kClipTunnelShade, WriteBMP (MaskImage (Spread (tunnelLetters, 512, 64, 5), 512, 64), 8));
    AddFile (production, kClipShade, WriteJPEG (MakeRasterImage (16, 16, 3, [] (int, int, uint8_t* out) {
                                                    out[0] = 6;
                                                    out[1] = 10;
                                                    out[2] = 24;
                                                }),
                                                90));
    AddFile (production, kClipCredits, WriteTGA (Credits (), 32, false));
    AddFile (production, kLoadingPicture, WriteJPEG (LoadingPicture (), 90));
}
