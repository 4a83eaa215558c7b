// An object's surfaces: their values, and their blocks, which become the texture layers.
#include "assets/lwo_reader.h"

#include <cmath>
#include <cstring>

int32_t GlossinessExponent (float glossiness)
{
    if (!std::isfinite (glossiness))
        return 4;
    double t = std::trunc (double (glossiness) * -10.0);
    if (t < -28)  // keeps the exponent inside an int for glossiness above 3
        t = -28;
    return int32_t (std::pow (2.0, 2.0 - t));
}

namespace {

uint8_t ChannelCode (const char id[4], uint8_t unchanged)
{
    static const char* const names[] = {"COLR", "REFL", "SPEC", "TRAN", "TRNL", "BUMP", "DIFF", "LUMI", "GLOS", "RIND"};
    for (uint8_t code = 0; code < 10; ++code)
        if (Is (id, names[code]))
            return code;
    return unchanged;
}

// What one BLOK has given so far.
struct BlockRead {
    QuarnSurfaceLayer layer;
    bool isImageMap = false;              // its header is an IMAP (other blocks keep no layer)
    bool hasImage = false;                // an IMAG named clipIndex
    uint32_t clipIndex = 0;
    uint32_t imagAt = 0;                  // the IMAG's offset, for the warning about its clip
    bool worldCoordinates = false;        // TMAP CSYS 1
    bool referenceObject = false;         // TMAP OREF names an item
};

// A layer as a block without the sub-chunks that change it gives it.
QuarnSurfaceLayer NewLayer (uint8_t channel)
{
    QuarnSurfaceLayer layer {};
    layer.channel = channel;
    layer.opacity = 1;
    layer.projection = kProjectionUV;
    layer.size[0] = layer.size[1] = layer.size[2] = 1;
    layer.wrapWidthAmount = layer.wrapHeightAmount = 1;
    layer.enabled = 1;
    return layer;
}

// The block's header (its first sub-chunk): what kind of block it is, and of an image map the
// channel, the opacity and whether it is switched on.
void ReadBlockHeader (ObjectReader& r, QuarnSimpleTriangleObject* object, BlockRead& block, const char id[4],
                      uint32_t end)
{
    block.isImageMap = Is (id, "IMAP");
    object->notDrawn[kNotDrawnProcedural] += Is (id, "PROC");
    object->notDrawn[kNotDrawnGradient] += Is (id, "GRAD");
    object->notDrawn[kNotDrawnShader] += Is (id, "SHDR");
    if (!block.isImageMap)
        return;
    QuarnSurfaceLayer& layer = block.layer;
    SkipName (r, end, "the layer ordinal");
    ForEachSubchunk (r, end, [&] (const char hid[4], uint32_t hEnd, uint32_t) {
        if (Is (hid, "CHAN")) {
            char channel[4];
            ReadId (r, channel, hEnd);
            layer.channel = ChannelCode (channel, layer.channel);
        } else if (Is (hid, "OPAC")) {
            layer.opacityType = uint8_t (ReadU2 (r, hEnd));
            layer.opacity = ReadF4 (r, hEnd);
        } else if (Is (hid, "ENAB")) {
            layer.enabled = ReadU2 (r, hEnd) != 0;
        }
    });
}

// TMAP: the texture's place in the object: centre, size and rotation. The falloff is not used,
// nor are world coordinates and a reference object: the map is fixed to the object, and a
// projected layer that asks for either is counted as not drawn as asked.
void ReadTextureMap (ObjectReader& r, BlockRead& block, uint32_t end)
{
    QuarnSurfaceLayer& layer = block.layer;
    ForEachSubchunk (r, end, [&] (const char tid[4], uint32_t tEnd, uint32_t tAt) {
        if (Is (tid, "CSYS")) {
            block.worldCoordinates = ReadU2 (r, tEnd) == 1;
            return;
        }
        if (Is (tid, "OREF")) {
            // An item name; empty or "(none)" when the map follows no item.
            const uint32_t length = tEnd - r.offset;
            const char* item = reinterpret_cast<const char*> (Take (r, length, tEnd));
            block.referenceObject = length > 0 && item[0] != '\0' &&
                                    !(length >= 7 && std::memcmp (item, "(none)", 7) == 0);
            return;
        }
        float* vector = Is (tid, "CNTR") ? layer.center : Is (tid, "SIZE") ? layer.size
                                                      : Is (tid, "ROTA") ? layer.rotation : nullptr;
        if (vector == nullptr)
            return;
        float read[3];
        for (float& value : read)
            value = ReadF4 (r, tEnd);
        if (!std::isfinite (read[0]) || !std::isfinite (read[1]) || !std::isfinite (read[2]))
            Warn (r, tAt, "a value that is not a finite number: the three keep theirs");
        else
            std::memcpy (vector, read, sizeof read);
    });
}

// One of an image map's sub-chunks after its header (at is its offset).
void ReadImageMapPart (ObjectReader& r, const QuarnSimpleTriangleObject* object, BlockRead& block, const char id[4],
                       uint32_t end, uint32_t at)
{
    QuarnSurfaceLayer& layer = block.layer;
    if (Is (id, "IMAG")) {
        block.imagAt = at;
        block.hasImage = true;
        block.clipIndex = ReadVX (r, end);
    } else if (Is (id, "WRAP")) {
        layer.wrapWidth = uint8_t (ReadU2 (r, end));
        layer.wrapHeight = uint8_t (ReadU2 (r, end));
    } else if (Is (id, "PIXB")) {
        layer.pixelBlending = uint8_t (ReadU2 (r, end));
    } else if (Is (id, "PROJ")) {
        // A projection code past the known ones draws through the UV map, as before PROJ.
        const uint16_t projection = ReadU2 (r, end);
        layer.projection = uint8_t (projection <= kProjectionUV ? projection : kProjectionUV);
    } else if (Is (id, "AXIS")) {
        const uint16_t axis = ReadU2 (r, end);
        if (axis > 2)
            Warn (r, at, "axis %u (0 X, 1 Y, 2 Z are known): the layer keeps axis %u", axis, layer.axis);
        else
            layer.axis = uint8_t (axis);
    } else if (Is (id, "WRPW") || Is (id, "WRPH")) {
        const float amount = ReadF4 (r, end);
        float& kept = Is (id, "WRPW") ? layer.wrapWidthAmount : layer.wrapHeightAmount;
        if (!std::isfinite (amount))
            Warn (r, at, "wrap amount that is not a finite number: it stays %g", double (kept));
        else
            kept = amount;
    } else if (Is (id, "TMAP")) {
        ReadTextureMap (r, block, end);
    } else if (Is (id, "VMAP")) {
        char name[kMaxUVMapName + 1];
        ReadName (r, end, name, kMaxUVMapName, "the layer's UV map name");
        const int map = FindName (object->uvMapNames, object->uvMapCount, name);
        if (map >= 0)
            layer.uvMap = uint8_t (map);
    }
}

// The image map as the surface's next layer, when the clip it names holds an image; what it asks
// for that is not drawn so is counted.
void KeepLayer (ObjectReader& r, const ObjectReadState& s, QuarnSimpleTriangleObject* object,
                QuarnSimpleSurface& surface, BlockRead& block, uint32_t blockAt)
{
    QuarnSimpleImage* clip = FindClip (r, s, object, block.clipIndex, block.imagAt, "IMAG");
    if (clip == nullptr)
        return;
    if (surface.layerCount == kMaxSurfaceLayers)
        Fail (r, blockAt, "surface \"%s\" has more than %d image layers", surface.name, kMaxSurfaceLayers);
    QuarnSurfaceLayer& layer = block.layer;
    layer.clip = clip;
    surface.layers[surface.layerCount++] = layer;
    const bool projected = layer.projection < kProjectionFront;
    object->notDrawn[kNotDrawnFrontProjections] += layer.projection == kProjectionFront;
    object->notDrawn[kNotDrawnWorldCoordinates] += projected && block.worldCoordinates;
    object->notDrawn[kNotDrawnReferenceObjects] += projected && block.referenceObject;
    object->notDrawn[kNotDrawnDisabledLayers] += layer.enabled == 0;
}

}  // namespace

void ReadBlock (ObjectReader& r, ObjectReadState& s, QuarnSimpleTriangleObject* object, QuarnSimpleSurface& surface,
                uint32_t blockAt, uint32_t end, uint8_t channel)
{
    if (end - r.offset < 6)
        return;
    BlockRead block;
    block.layer = NewLayer (channel);
    bool header = true;
    ForEachSubchunk (r, end, [&] (const char id[4], uint32_t dataEnd, uint32_t at) {
        if (header) {
            header = false;
            ReadBlockHeader (r, object, block, id, dataEnd);
        } else if (block.isImageMap) {
            ReadImageMapPart (r, object, block, id, dataEnd, at);
        }
    });
    if (block.isImageMap && block.hasImage)
        KeepLayer (r, s, object, surface, block, blockAt);
}

void ReadSurface (ObjectReader& r, ObjectReadState& s, QuarnSimpleTriangleObject* object, uint32_t chunkAt,
                  uint32_t end)
{
    char name[kMaxSurfaceName + 1];
    ReadName (r, end, name, kMaxSurfaceName, "the surface name");
    SkipName (r, end, "the source surface name");
    // Bone polygons are skeleton helpers: their surface is not kept and their tag keeps no surface.
    if (std::strcmp (name, "Bone") == 0)
        return;
    if (object->surfaceCount == kMaxObjectSurfaces)
        Fail (r, chunkAt, "more than %d surfaces", kMaxObjectSurfaces);
    for (int tag = 0; tag < s.tagCount; ++tag)
        if (std::strcmp (s.tags[tag], name) == 0) {
            s.tagSurface[tag] = int16_t (object->surfaceCount);
            break;
        }
    QuarnSimpleSurface& surface = object->surfaces[object->surfaceCount++];
    surface = QuarnSimpleSurface {};
    surface.smoothingCos = 1;
    surface.color[3] = 1;
    surface.side = 1;
    std::strcpy (surface.name, name);
    float transparency = 0;
    ForEachSubchunk (r, end, [&] (const char id[4], uint32_t dataEnd, uint32_t at) {
        if (Is (id, "COLR")) {
            for (int i = 0; i < 3; ++i)
                surface.color[i] = ReadF4 (r, dataEnd);
            surface.color[3] = 1;
        } else if (Is (id, "DIFF")) {
            surface.diffuse = ReadF4 (r, dataEnd);
        } else if (Is (id, "TRAN")) {
            surface.color[3] = ReadF4 (r, dataEnd);
            transparency = surface.color[3];
        } else if (Is (id, "SPEC")) {
            surface.specular = ReadF4 (r, dataEnd);
        } else if (Is (id, "GLOS")) {
            surface.glossiness = GlossinessExponent (ReadF4 (r, dataEnd));
        } else if (Is (id, "GVAL")) {
            surface.glow = ReadF4 (r, dataEnd);
        } else if (Is (id, "SIDE")) {
            surface.hasSide = 1;
            surface.side = ReadU2 (r, dataEnd);
        } else if (Is (id, "REFL")) {
            surface.reflection = ReadF4 (r, dataEnd);
        } else if (Is (id, "RIMG")) {
            surface.reflectionImage = FindClip (r, s, object, ReadVX (r, dataEnd), at, "RIMG");
        } else if (Is (id, "SMAN")) {
            surface.smoothingAngle = ReadF4 (r, dataEnd);
            surface.smoothingCos = std::cos (surface.smoothingAngle);
        } else if (Is (id, "BLOK")) {
            ReadBlock (r, s, object, surface, at, dataEnd);
        } else if (Is (id, "NODS")) {
            ReadNodeGraph (r, s, object, surface, &transparency, dataEnd);
        }
    });
    bool alphaLayer = false;
    for (int k = 0; k < surface.layerCount; ++k)
        alphaLayer |= surface.layers[k].channel == kChannelTransparency || surface.layers[k].opacityType == 5;
    object->notDrawn[kNotDrawnTransparency] += transparency > 0 && !alphaLayer;
    object->notDrawn[kNotDrawnReflectionImages] += surface.reflectionImage != nullptr && surface.reflection > 0;
}
