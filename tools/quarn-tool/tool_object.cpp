// quarn-tool object: reads an LWO2 or LWO3 object as the player does and prints what it kept, one
// "key value" line per fact: counts, then each surface with its layers, the maps and the clips.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "assets/lwo_object.h"
#include "assets/patch_subdivision.h"
#include "assets/texture_projection.h"
#include "base/archive.h"
#include "base/status.h"
#include "tools/quarn-tool/tool_commands.h"
#include "tools/quarn-tool/tool_input.h"

namespace {

// Reads one layer of an object file and prints what the reader kept as lines of text. ToolObject
// checks the arguments, opens the input through the archive layer and hands the loaded object to
// PrintObject, which only reads it. The entry name goes along because the search for clip images
// takes it too. ToolObject frees the object once the report is printed.
const char* ChannelName (uint8_t code)
{
    // The position in the table is the channel code, so 0 gives COLR and 9 gives RIND. Codes from
    // 10 up give "?" instead of reading past the end.
    static const char* const names[] = {"COLR", "REFL", "SPEC", "TRAN", "TRNL", "BUMP", "DIFF", "LUMI", "GLOS", "RIND"};
    return code < 10 ? names[code] : "?";
}

// Help sends this to stdout and bad usage to stderr; only help adds the longer description.
void PrintUsage (FILE* out)
{
    std::fprintf (out, "usage: quarn-tool object FILE [--layer N]\n");
}

void PrintObject (const QuarnSimpleTriangleObject& object, const char* objectPath)
{
    // A negative surface index marks a triangle without a surface. These are counted apart because
    // the counts per surface below compare with indices from 0 up and so leave them out.
    int untagged = 0;
    for (int t = 0; t < object.triangleCount; ++t)
        untagged += object.triangles[t].surface < 0;
    std::printf ("points %d\ntriangles %d\n", object.pointCount, object.triangleCount);
    if (object.patchCount > 0)
        std::printf ("patches %d subdivided %d times\n", object.patchCount, kPatchLevels);
    if (untagged > 0)
        std::printf ("triangles-without-surface %d\n", untagged);
    std::printf ("surfaces %d\n", object.surfaceCount);
    for (int i = 0; i < object.surfaceCount; ++i) {
        const QuarnSimpleSurface& surface = object.surfaces[i];
        int triangles = 0;
        // The triangles and lines are scanned again for each surface, so the work grows with
        // surfaces times triangles.
        for (int t = 0; t < object.triangleCount; ++t)
            triangles += object.triangles[t].surface == i;
        int points = 0, lines = 0;
        // A line whose two ends are the same vertex is a single point: 7 to 7 adds to points, 7 to
        // 8 adds to lines.
        for (int l = 0; l < object.lineCount; ++l)
            if (object.lines[l].surface == i)
                ++(object.lines[l].vertex[0] == object.lines[l].vertex[1] ? points : lines);
        std::printf ("surface %s\n", surface.name);
        std::printf ("  triangles %d\n", triangles);
        if (points + lines > 0)
            std::printf ("  points %d\n  lines %d\n", points, lines);
        std::printf ("  color %g %g %g %g\n", surface.color[0], surface.color[1], surface.color[2], surface.color[3]);
        std::printf ("  diffuse %g\n  specular %g\n  glossiness %d\n  glow %g\n", surface.diffuse, surface.specular,
                     surface.glossiness, surface.glow);
        std::printf ("  smoothing-angle %g\n  side %d\n", surface.smoothingAngle, surface.hasSide);
        // The "side" line above shows whether the surface has a side value; the value itself is
        // printed only when it does.
        if (surface.hasSide != 0)
            std::printf ("  side-value %d\n", surface.side);
        // The reflection amount appears only together with an image; without one neither is
        // printed.
        if (surface.reflectionImage != nullptr)
            std::printf ("  reflection %g image %s\n", surface.reflection, surface.reflectionImage->name);
        std::printf ("  layers %d\n", surface.layerCount);
        for (int k = 0; k < surface.layerCount; ++k) {
            const QuarnSurfaceLayer& layer = surface.layers[k];
            // layer.clip points into object.clips, so the subtraction gives its position there,
            // and clipIndices turns that into the number shown. A layer pointing at clips + 2 with
            // clipIndices[2] equal to 5 prints "clip 5". A pointer to an image outside that array
            // would break this.
            std::printf ("  layer %d channel %s opacity-type %d opacity %g pixel-blending %d wrap %d %d uv-map %d "
                         "clip %u %s\n",
                         k, ChannelName (layer.channel), layer.opacityType, layer.opacity, layer.pixelBlending,
                         layer.wrapWidth, layer.wrapHeight, layer.uvMap, object.clipIndices[layer.clip - object.clips],
                         layer.clip->name);
            if (layer.enabled == 0)
                std::printf ("  layer %d switched-off\n", k);
            // A layer without a projection gets just its mapping name; the axis, center, size and
            // wrap amounts are printed for projected layers alone.
            if (!IsProjectedLayer (layer)) {
                std::printf ("  layer %d mapping %s\n", k, ProjectionName (layer.projection));
                continue;
            }
            // The axis picks a letter from the string, 1 giving Y, so it has to be 0 to 2.
            std::printf ("  layer %d mapping %s axis %c center %g %g %g size %g %g %g rotation %g %g %g wraps %g %g\n",
                         k, ProjectionName (layer.projection), "XYZ"[layer.axis], layer.center[0], layer.center[1],
                         layer.center[2], layer.size[0], layer.size[1], layer.size[2], layer.rotation[0],
                         layer.rotation[1], layer.rotation[2], layer.wrapWidthAmount, layer.wrapHeightAmount);
        }
    }
    std::printf ("uv-maps %d\n", object.uvMapCount);
    for (int i = 0; i < object.uvMapCount; ++i)
        std::printf ("uv-map %d %s\n", i, object.uvMapNames[i]);
    if (object.cornerUVCount > 0)
        std::printf ("polygon-uv-corners %d\n", object.cornerUVCount);
    std::printf ("weight-maps %d\n", object.weightMapCount);
    for (int i = 0; i < object.weightMapCount; ++i)
        std::printf ("weight-map %d %s\n", i, object.weightMapNames[i]);
    std::printf ("clips %d\n", object.clipCount);
    for (int i = 0; i < object.clipCount; ++i) {
        const QuarnSimpleImage& clip = object.clips[i];
        // No digits means a single still image; otherwise the name, digit count and suffix
        // describe numbered files, printed with their frame range.
        if (clip.digitCount == 0)
            std::printf ("clip %u still %s\n", object.clipIndices[i], clip.name);
        else
            std::printf ("clip %u sequence %s digits %d suffix %s frames %d %d\n", object.clipIndices[i], clip.name,
                         clip.digitCount,
                         clip.suffix, clip.firstFrame, clip.endFrame);
        char first[kMaxArchiveName + 1], found[kMaxArchiveName + 1];
        // Only frame 0 is looked up, so a later frame absent from a sequence is not reported. When
        // no file name can be made for it, the lookup is left out and the clip's line above stands
        // alone.
        if (!ImageFrameFileName (&clip, 0, first, sizeof first))
            continue;
        // An exact match prints nothing more; a line follows only when the file is missing or was
        // found under another name.
        const int how = FindImageFile (first, objectPath, found, sizeof found);
        if (how == kImageNotFound)
            std::printf ("clip %d missing %s\n", i, first);
        else if (how != kImageFoundExactly)
            std::printf ("clip %d found-as %s\n", i, found);
    }
    // Kinds with a zero count are left out, so an object that is drawn in full prints no such
    // lines.
    for (int kind = 0; kind < kNotDrawnKinds; ++kind)
        if (object.notDrawn[kind] > 0)
            std::printf ("not-drawn %d %s\n", object.notDrawn[kind], NotDrawnName (kind));
}

}  // namespace

int ToolObject (int argc, char** argv)
{
    const char* input = nullptr;
    int layer = 1;
    // Arguments are taken in order and the first to decide ends the run: "--help" after a bad
    // argument is never reached, and the status is 2.
    for (int i = 1; i < argc; ++i) {
        if (IsHelp (argv[i])) {
            PrintUsage (stdout);
            std::printf ("Reads an LWO2 or LWO3 object (layer 1, or layer N counted from 1 in file order) as the player\n"
                         "does and prints 'points', 'triangles', 'surfaces', each surface with its material\n"
                         "values and texture layers (each with the index of the clip it matched and its mapping:\n"
                         "a UV map or a projection), then the UV maps, weight maps and image clips by their index\n"
                         "(with 'clip N found-as ENTRY' or 'clip N missing FILE' when the archive does not hold\n"
                         "the name as written); 'patches' counts subdivision patches, 'not-drawn COUNT KIND' what\n"
                         "is read but not drawn.\n");
            return 0;
        }
        if (std::strcmp (argv[i], "--layer") == 0 && i + 1 < argc) {
            char* end = nullptr;
            const long value = std::strtol (argv[++i], &end, 10);
            // The number must fill the whole argument, so "2x" is refused although strtol reads
            // the 2. The upper bound also catches overflow, where strtol returns the largest long,
            // and makes the cast to int below exact.
            if (*argv[i] == '\0' || *end != '\0' || value < 1 || value > 65536) {
                std::fprintf (stderr, "quarn-tool object: --layer takes a number from 1, not \"%s\"\n", argv[i]);
                return 2;
            }
            layer = int (value);
        } else if (argv[i][0] != '-' && input == nullptr) {
            input = argv[i];
        } else {
            PrintUsage (stderr);
            return 2;
        }
    }
    if (input == nullptr) {
        PrintUsage (stderr);
        return 2;
    }
    const std::string name = OpenToolInput (input);
    QuarnSimpleTriangleObject* object = nullptr;
    // On success the object belongs to this function until FreeObject below.
    if (QuarnError error; !ReadObjectLayer (name.c_str (), layer, &object, &error))
        EndWithError (error);
    // This passes the entry name from OpenToolInput, not the argument: for "demo.dat:a/b.lwo" it
    // is "a/b.lwo", which fits the names inside the archive.
    PrintObject (*object, name.c_str ());
    FreeObject (object);
    return 0;
}
