// Prepared objects: the mesh table's records, their surfaces, and the per-layer flags words.
#pragma once

#include <cstdint>

constexpr int kMaxLayers = 8;             // texture layers per surface (flags and image arrays hold 8)
constexpr int kMaxObjectDataName = 127;   // characters of an object file path
constexpr int kMaxSurfaceDataName = 127;  // characters of a surface name
constexpr int kMaxWeightMapNameLength = 63;  // characters of one weight map name

// Layer flags: one word per texture layer, set at preparation from the layer's texture channel and
// opacity type. Both program generators, the shadow pass and the main pass read them.
constexpr uint32_t MULTIPLY_BLEND = 0x1;      // opacity Normal, Multiply or Alpha
constexpr uint32_t ADD_BLEND = 0x2;           // opacity Additive
constexpr uint32_t DIFFERENCE_BLEND = 0x4;    // opacity Difference
constexpr uint32_t NORMAL_MAP = 0x10;         // channel BUMP
constexpr uint32_t LUMINOSITY = 0x40;         // channel LUMI
constexpr uint32_t REFLECTION = 0x80;         // channel REFL
constexpr uint32_t CAUSTICS = 0x200;          // channel SPEC
constexpr uint32_t TRANSPARENCY = 0x400;      // channel TRAN, or opacity Alpha
constexpr uint32_t TRANSLUCENCY = 0x800;      // channel TRNL
constexpr uint32_t SPECULAR_MAP = 0x2000;     // channel GLOS
constexpr uint32_t GLOSS_MAP = 0x4000;        // channel RIND
constexpr uint32_t UV_MAPPED = 0x8000;        // every channel but REFL, SPEC and DIFF
constexpr uint32_t HEIGHT_MAP = 0x10000;      // channel DIFF
// Under LightWave's meaning of the surface chunks only:
constexpr uint32_t BUMP_HEIGHT = 0x20000;     // with NORMAL_MAP: the BUMP picture is a height, its slopes bend the normal
constexpr uint32_t REFLECTION_MIX = 0x40000;  // with REFLECTION: mixed into the colour by the amount in the top byte
constexpr int kMixAmountShift = 24;           // bits 24-31: the mix amount x 255 (the surface's REFL)

// A surface's GL state, decided at preparation; the scene pass applies it as a difference against
// what is current (render/gl_state.h).
constexpr uint32_t kStateBlendAlpha = 0x1;    // blending on: source alpha over the colour, destination alpha kept
constexpr uint32_t kStateBlendAdd = 0x2;      // blending on: source alpha added to the colour, destination alpha kept
constexpr uint32_t kStateNoDepthWrite = 0x4;  // depth writes off

// How a layer's texture is sampled, as GL enums; a wrap of 0 leaves the texture's own.
struct QuarnLayerSampling {
    int32_t wrapS;
    int32_t wrapT;
    int32_t minFilter;
    int32_t magFilter;
};

struct QuarnSurfaceState {
    uint32_t bits;                        // kState* bits above
    QuarnLayerSampling sampling[kMaxLayers];  // per layer, applied to its texture of the frame drawn
    float diffuse[4];                     // material: colour x diffuse level, alpha 1
    float specular[4];                    // colour x specular level, alpha 1
    int32_t shininess;                    // specular exponent within what OpenGL takes (0..128)
};

// One surface of a prepared object, drawn with one state change, one program bind and one indexed draw.
struct QuarnSurfaceData {
    char name[kMaxSurfaceDataName + 1];
    uint32_t vertexBuffer;                // GL buffer object, interleaved floats
    int32_t triangleCount;
    int32_t vertexCount;
    int32_t vertexStride;                 // bytes: 4 x (6 + skin 4 + tangent frame 6 + transfer 16 + 2 per layer)
    int32_t layerCount;                   // 0..kMaxLayers
    uint32_t layerFlags[kMaxLayers];      // layer flags above, one word per layer
    int32_t layerImage[kMaxLayers];       // index of the layer's image in the texture table
    uint32_t indexBuffer;                 // GL buffer object, three 16-bit indices per triangle
    QuarnSurfaceState glState;            // blending, depth writes, the layers' sampling, the material
    int32_t frameCount;                   // texture animation frames, at least 1
    int32_t currentFrame;                 // chosen per frame by the renderer
    uint32_t depthVertexProgram;          // the skinned depth program with weight maps, else the rigid one
    uint32_t depthFragmentProgram;        // the depth-packing fragment program
    float color[4];                       // base colour r, g, b, a
    float diffuse;                        // diffuse level
    float glow;                           // glow level, the programs' "glow" parameter
    float specular;                       // specular level; specular lighting above 0.001
    int32_t glossiness;                   // specular exponent
    uint8_t normalMapLayer;               // 1 + index of the (last) BUMP layer, 0 = none
    uint8_t radianceTransfer;             // lit by precomputed radiance transfer (four more vertex attributes)
    float bounds[4];                      // centre x, y, z and radius of a sphere holding every vertex (object coordinates)
    uint8_t twoSided;                     // drawn from both sides, lit on the side seen (LightWave's SIDE 3)
    uint32_t lineBuffer;                  // GL buffer object: positions (3 floats) of the surface's points, then
                                          // of its lines' ends; 0 without any (LightWave's meaning only)
    int32_t pointCount;                   // points at the start of lineBuffer, drawn as GL_POINTS
    int32_t lineCount;                    // lines after them, two positions each, drawn as GL_LINES
};

// One prepared object file, shared by every scene item that loads the same path.
struct QuarnObjectData {
    char fileName[kMaxObjectDataName + 1];  // the object file path of the scene item
    char (*weightMapNames)[kMaxWeightMapNameLength + 1];  // weightMapCount names, file order
    uint8_t weightMapCount;               // non-zero makes the object skinned
    QuarnSurfaceData* surfaces;           // surfaceCount entries, file order
    int32_t surfaceCount;
    uint8_t hasBlended;                   // some layer turned blending on
    int32_t layer;                        // the object file's layer it was read from (1 = the first)
    uint8_t meaning;                      // kSurfacesEngine or kSurfacesLightWave: what its surface
                                          // chunks were read as (items share an entry of the same one)
    uint64_t transferKey;                 // under LightWave's meaning, which surfaces the look gives
                                          // radiance transfer (a hash of their names; 0 for none)
};
