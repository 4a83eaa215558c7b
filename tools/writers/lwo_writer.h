// Writes LWO2 (or LWO3) object files in the chunk layout of a single-layer object as LightWave saves it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct LwoPolygon {
    std::vector<uint32_t> corners;        // point indices; three for a triangle
    uint16_t tag = 0;                     // index into LwoObjectData::tags: the polygon's surface name
};

struct LwoMapEntry {
    uint32_t point = 0;
    float value[2] = {};                  // u, v of a UV map; value[0] is the weight of a weight map
};

struct LwoVertexMap {
    std::string name;
    std::vector<LwoMapEntry> entries;
};

// A polygon's own UV at one of its corners (VMAD).
struct LwoCornerEntry {
    uint32_t point = 0;
    uint32_t polygon = 0;
    float u = 0;
    float v = 0;
};

struct LwoCornerMap {
    std::string name;                     // the UV map whose point values the entries replace
    std::vector<LwoCornerEntry> entries;
};

// An image clip: a still image (digitCount 0) or a numbered sequence prefix + digits + suffix.
struct LwoClip {
    std::string name;                     // file name of a still, or the prefix of a sequence
    int digitCount = 0;
    std::string suffix;
    int firstFrame = 0;
    int endFrame = 1;
};

struct LwoLayer {
    std::string channel = "COLR";         // CHAN id: COLR, REFL, SPEC, TRAN, TRNL, BUMP, DIFF, LUMI, GLOS, RIND
    uint16_t opacityType = 0;             // OPAC type: 0 normal … 5 alpha … 7 additive
    float opacity = 1;
    uint16_t pixelBlending = 1;           // PIXB
    uint16_t wrapWidth = 1;               // WRAP: 0 reset, 1 repeat, 2 mirror, 3 edge
    uint16_t wrapHeight = 1;
    std::string uvMap;                    // name of the UV map (projection UV); empty writes none
    uint32_t clip = 1;                    // IMAG: the index of a clip (firstClipIndex, the next …);
                                          // an index no clip has = no image
    uint16_t projection = 5;              // PROJ: 0 planar, 1 cylindrical, 2 spherical, 3 cubic, 4 front, 5 UV
    uint16_t axis = 2;                    // AXIS: 0 X, 1 Y, 2 Z
    std::array<float, 3> center = {0, 0, 0};    // TMAP CNTR
    std::array<float, 3> size = {1, 1, 1};      // TMAP SIZE
    std::array<float, 3> rotation = {0, 0, 0};  // TMAP ROTA: heading, pitch, bank, radians
    float wrapWidthAmount = 1;            // WRPW
    float wrapHeightAmount = 1;           // WRPH
    std::string referenceObject;          // TMAP OREF: the item the map follows; empty for none
    uint16_t coordinates = 0;             // TMAP CSYS: 0 object, 1 world
    bool enabled = true;                  // ENAB of the block header
};

struct LwoSurface {
    std::string name;
    std::array<float, 3> color = {0.78f, 0.78f, 0.78f};
    float diffuse = 1;
    float specular = 0;
    float glossiness = 0.4f;              // GLOS, 0-1
    float glow = 0;                       // GVAL, written when not 0
    float transparency = 0;               // TRAN, written when not 0
    float smoothingAngle = 0;             // SMAN, radians, written when above 0
    bool side = false;                    // writes SIDE sideValue
    uint16_t sideValue = 3;               // 1 front only, 3 both sides (double-sided)
    float reflection = 0;                 // REFL, written when not 0
    uint32_t reflectionImage = 0;         // RIMG: a clip index, written when not 0
    std::vector<LwoLayer> layers;         // one image-map BLOK each
    // LWO3 only: when set, the material is written as LightWave's node editor saves it instead of
    // the values above: a node of this kind ("Standard", "Principled BSDF" …) whose inputs hold the
    // colour, diffuse, specular, glossiness and transparency, and the layers as textures of the
    // input their channel names, wired to the Surface node's Material input.
    std::string materialNode;
    float roughness = 0.5f;               // a Principled BSDF's Roughness and Metallic inputs; its colour,
    float metallic = 0;                   // specular and transparency are the values above, and only
                                          // COLR layers go on its inputs (a ROUG layer on Roughness)
    bool nodesInUse = true;               // NROT NSTA
    bool extraConnection = false;         // also wires the node's Color input from an Input node
};

struct LwoObjectData {
    std::vector<std::string> tags;        // TAGS: surface names the polygons refer to
    std::vector<std::array<float, 3>> points;
    std::vector<LwoVertexMap> uvMaps;     // VMAP TXUV
    std::vector<LwoVertexMap> weightMaps; // VMAP WGHT
    std::vector<LwoPolygon> polygons;     // POLS FACE with PTAG SURF
    std::vector<LwoCornerMap> cornerUVMaps;  // VMAD TXUV, after the PTAG
    std::vector<LwoClip> clips;           // CLIP 1, 2, 3 … in this order
    std::vector<LwoSurface> surfaces;
    bool lwo3 = false;                    // FORM … LWO3: 4-byte sub-chunk sizes, groups as nested FORMs
    bool patches = false;                 // the polygons are subdivision patches (POLS PTCH)
    uint32_t firstClipIndex = 1;          // the index the first CLIP gives itself; IMAG names clips by it
};

// The file: FORM LWO2 (or LWO3) with TAGS, LAYR, PNTS, BBOX, VMAP…, POLS, PTAG, VMAD…, CLIP…, SURF…
std::vector<uint8_t> WriteLwoObject (const LwoObjectData& object);

// Writes the file to disk; false with a message when it cannot be written.
bool SaveLwoObject (const LwoObjectData& object, const std::string& path, std::string* error);
