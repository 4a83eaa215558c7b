// Small seed inputs for the image and object harnesses, made by the format writers: every BMP,
// TGA and JPEG variant the decoders accept, and a tiny textured, weighted LWO2 object.
// Built by make-seeds.sh; usage: seed_writer CORPUS
#include <cstdio>
#include <string>

#include "tools/writers/image_writer.h"
#include "tools/writers/lwo_writer.h"

// Writes small picture files for each channel count and pixel depth, then one two-triangle object,
// below the directory given as the only argument. Every write is attempted even after a failure,
// because the results are gathered with &= and not short-circuited. Exit code 1 means at least one
// write failed, 2 a wrong argument count.
int main (int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf (stderr, "usage: seed_writer CORPUS\n");
        return 2;
    }
    const std::string corpus = argv[1];
    bool ok = true;
    for (int channels : {1, 3, 4}) {
        // Five pixels a row make 24-bit BMP rows of 15 bytes, so the format's padding to 16 is
        // exercised.
        const RasterImage image = MakeRasterImage (5, 3, channels, [&] (int x, int y, uint8_t* out) {
            for (int c = 0; c < channels; ++c)
                out[c] = uint8_t (x * 40 + y * 70 + c * 13);
        });
        const std::string stem = corpus + "/image/w" + std::to_string (channels);
        for (int bits : {8, 24, 32})
            ok &= SaveFileBytes (stem + "_" + std::to_string (bits) + ".bmp", WriteBMP (image, bits));
        for (int bits : {24, 32})
            for (bool rle : {false, true})
                ok &= SaveFileBytes (stem + "_" + std::to_string (bits) + (rle ? "_rle" : "") + ".tga",
                                     WriteTGA (image, bits, rle));
        ok &= SaveFileBytes (stem + ".jpg", WriteJPEG (image, 80));
    }

    LwoObjectData object;
    object.tags = {"Skin"};
    object.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    object.uvMaps = {{"UV", {{0, {0, 0}}, {1, {1, 0}}, {2, {0, 1}}, {3, {1, 1}}}}};
    object.weightMaps = {{"Bone", {{0, {1, 0}}, {3, {0.5f, 0}}}}};
    // Both triangles run the same way round and share the edge between points 1 and 2.
    object.polygons = {{{0, 1, 2}, 0}, {{1, 3, 2}, 0}};
    object.clips = {{"Tex/Skin.jpg"}, {"Tex/Plasma/Frame", 3, ".tga", 0, 4}};
    LwoSurface surface;
    surface.name = "Skin";
    surface.side = true;
    surface.smoothingAngle = 1.2f;
    LwoLayer layer;
    layer.uvMap = "UV";
    surface.layers = {layer};
    object.surfaces = {surface};
    std::string error;
    ok &= SaveLwoObject (object, corpus + "/lwo/writer_small.lwo", &error);
    return ok ? 0 : 1;
}
