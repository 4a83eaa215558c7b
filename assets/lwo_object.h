// LWO2 and LWO3 object files: the reader's triangle mesh, its surfaces, texture layers and image clips.
#pragma once

#include <cstdint>

#include "assets/image.h"

struct QuarnError;

constexpr int kMaxObjectSurfaces = 511;   // surfaces kept per object ("Bone" surfaces not counted)
constexpr int kMaxSurfaceLayers = 8;      // image texture layers per surface
constexpr int kMaxObjectClips = 128;      // image clips per object
constexpr int kMaxWeightMaps = 50;        // weight maps per object (one bone each)
constexpr int kMaxWeightMapName = 63;     // characters of a weight map name
constexpr int kMaxUVMaps = 127;           // UV maps per object
constexpr int kMaxUVMapName = 63;         // characters of a UV map name
constexpr int kMaxObjectTags = 1024;      // names of the TAGS chunk
constexpr int kMaxTagName = 127;          // characters of a tag name
constexpr int kMaxSurfaceName = 127;      // characters of a surface name
constexpr int kMaxPointTriangles = 64;    // triangles that may share one point
constexpr int kMaxPointWeights = 2;       // bone weights per point

// Codes of a layer's CHAN id.
constexpr uint8_t kChannelColor = 0;         // COLR
constexpr uint8_t kChannelReflection = 1;    // REFL
constexpr uint8_t kChannelSpecular = 2;      // SPEC
constexpr uint8_t kChannelTransparency = 3;  // TRAN
constexpr uint8_t kChannelTranslucency = 4;  // TRNL
constexpr uint8_t kChannelBump = 5;          // BUMP
constexpr uint8_t kChannelDiffuse = 6;       // DIFF
constexpr uint8_t kChannelLuminosity = 7;    // LUMI
constexpr uint8_t kChannelGlossiness = 8;    // GLOS
constexpr uint8_t kChannelRefraction = 9;    // RIND

// Codes of a layer's PROJ: how an image block finds its texture coordinates.
constexpr uint8_t kProjectionPlanar = 0;
constexpr uint8_t kProjectionCylindrical = 1;
constexpr uint8_t kProjectionSpherical = 2;
constexpr uint8_t kProjectionCubic = 3;
constexpr uint8_t kProjectionFront = 4;      // from the camera: drawn through the UV map instead
constexpr uint8_t kProjectionUV = 5;         // the block's VMAP (also for a block without PROJ)

// What an object file holds that the reader reads but the renderer does not draw, by kind.
enum QuarnNotDrawnKind {
    kNotDrawnProcedural,                  // BLOK PROC: procedural textures
    kNotDrawnGradient,                    // BLOK GRAD: gradients
    kNotDrawnShader,                      // BLOK SHDR: shader plug-ins
    kNotDrawnVertexColours,               // VMAP or VMAD of type RGB or RGBA in the layer read
    kNotDrawnTransparency,                // surfaces with TRAN above 0 and no transparency or alpha layer
    kNotDrawnEnvelopes,                   // ENVL chunks: animated surface values
    kNotDrawnNodeMaterials,               // SURF NODS graphs in use other than a Standard or Principled BSDF
                                          // node wired to the Surface node's Material input (which is read as
                                          // the surface's own)
    kNotDrawnFrontProjections,            // PROJ 4 layers: drawn through their UV map instead
    kNotDrawnWorldCoordinates,            // TMAP CSYS 1 on a projected layer: projected in the object's frame
    kNotDrawnReferenceObjects,            // TMAP OREF naming an item on a projected layer: the map stays
                                          // fixed to the object
    kNotDrawnPoints,                      // FACE polygons of one corner (kept in lines, drawn only in
    kNotDrawnLines,                       // LightWave's meaning), and of two corners
    kNotDrawnReflectionImages,            // surfaces with an RIMG and REFL above 0
    kNotDrawnDisabledLayers,              // image layers switched off (ENAB 0): drawn in the engine's
                                          // meaning, left out in LightWave's
    kNotDrawnKinds
};

// "procedural textures", "vertex colour maps" …: the kind as the warnings and the tool name it.
const char* NotDrawnName (int kind);

struct QuarnSimpleTriangle {
    int32_t vertex[3];                    // point indices, in the polygon's corner order
    float normal[3];                      // unit face normal (FaceNormal)
    float tangent[3];                     // unit tangent, filled on request by FaceTangent
    int16_t surface;                      // index into surfaces; -1 when the triangle's tag has no surface
    int32_t firstCornerUV;                // the triangle's entries in the object's cornerUVs, when
    int16_t cornerUVCount;                // cornerUVCount is above 0
};

// A polygon's own texture coordinates at one of its corners (VMAD): they replace the point's VMAP
// value for the triangles cut from that polygon.
struct QuarnCornerUV {
    int32_t triangle;
    int32_t corner;                       // 0-2 in the triangle's vertex
    int32_t map;                          // UV map index
    float u;
    float v;
};

// One texture coordinate pair of a point in one UV map; a point's entries form a list in file order.
struct QuarnPointUV {
    float u;
    float v;
    int32_t map;                          // UV map index: the n-th TXUV map of the object has index n - 1
    uint8_t pooled;                       // 1: the entry lies in one of its object's uvBlocks and goes with
                                          // them; 0: an allocation of its own (AddPointUV)
    QuarnPointUV* next;
};

struct QuarnSimplePoint {
    int32_t triangles[kMaxPointTriangles];  // triangles using the point, in file order
    int32_t triangleCount;
    float position[3];                    // x, y, z in LightWave's left-handed object space
    QuarnPointUV* uvs;                    // one entry per UV map that gives the point coordinates
    float weight[kMaxPointWeights];       // bone weights, in the order the weight maps give them
    int32_t weightMap[kMaxPointWeights];  // weight map index of each weight; unused slots weight 0, map 0
    int32_t weightCount;                  // 0-2
};

struct QuarnSurfaceLayer {
    float opacity;                        // OPAC value
    uint8_t channel;                      // kChannel* code of the CHAN id
    uint8_t opacityType;                  // OPAC type: 0 normal, 1 subtractive, 2 difference, 3 multiply,
                                          // 4 divide, 5 alpha, 6 texture displacement, 7 additive
    uint8_t pixelBlending;                // PIXB flags, low byte
    uint8_t wrapWidth;                    // WRAP width mode: 0 reset, 1 repeat, 2 mirror, 3 edge
    uint8_t wrapHeight;                   // WRAP height mode
    uint8_t uvMap;                        // index of the UV map the block's VMAP names
    QuarnSimpleImage* clip;               // the clip IMAG names; never null (a block without an image
                                          // clip is not kept as a layer)
    uint8_t projection;                   // kProjection* code of PROJ; kProjectionUV without one
    uint8_t axis;                         // AXIS of a planar, cylindrical or spherical map: 0 X, 1 Y, 2 Z
    float center[3];                      // TMAP CNTR, object coordinates
    float size[3];                        // TMAP SIZE [1, 1, 1]
    float rotation[3];                    // TMAP ROTA: heading, pitch, bank, radians
    float wrapWidthAmount;                // WRPW: times the image goes round a cylinder or sphere [1]
    float wrapHeightAmount;               // WRPH: times it repeats from pole to pole of a sphere [1]
    uint8_t enabled;                      // ENAB of the block header: 0 switched off [1]
    uint8_t reflectionImage;              // 1: not a block but the surface's RIMG, made a layer by object
                                          // preparation under LightWave's meaning (opacity = REFL)
};

struct QuarnSimpleSurface {
    float diffuse;                        // DIFF
    float specular;                       // SPEC
    float glow;                           // GVAL
    int32_t glossiness;                   // specular exponent from GLOS: 2^(2 - trunc(-10 * GLOS))
    float smoothingAngle;                 // SMAN, radians
    float smoothingCos;                   // cosine of smoothingAngle
    float color[4];                       // COLR r, g, b; the fourth is 1, or the TRAN value when TRAN follows
    QuarnSurfaceLayer layers[kMaxSurfaceLayers];  // image texture layers in BLOK order
    uint8_t layerCount;
    uint8_t hasSide;                      // 1 when the surface has a SIDE sub-chunk, whatever its value
    uint16_t side;                        // its value: 1 front only, 3 both sides [1 without SIDE]
    float reflection;                     // REFL
    QuarnSimpleImage* reflectionImage;    // the clip RIMG names, nullptr without one
    char name[kMaxSurfaceName + 1];
};

// A polygon of one corner (a point, vertex[1] == vertex[0]) or of two (a line), as the file gives it.
struct QuarnSimpleLine {
    int32_t vertex[2];                    // point indices
    int16_t surface;                      // index into surfaces; -1 when its tag has no surface
};

// A read object: the triangles and points of one layer of the file, with the file's surfaces and
// clips. Made by ReadObject, released by FreeObject.
struct QuarnSimpleTriangleObject {
    QuarnSimpleTriangle* triangles;       // triangleCount entries, in file order (nullptr for none)
    QuarnSimplePoint* points;             // pointCount entries, in file order (nullptr for none)
    QuarnSimpleSurface surfaces[kMaxObjectSurfaces];  // surfaceCount used, in file order
    QuarnSimpleImage clips[kMaxObjectClips];          // clipCount used from slot 0: the file's still and
                                                      // sequence clips in file order
    char weightMapNames[kMaxWeightMaps][kMaxWeightMapName + 1];  // weight maps of the layer read, in file order
    int32_t weightMapCount;
    int32_t triangleCount;
    int32_t surfaceCount;
    int32_t pointCount;
    int32_t clipCount;
    char uvMapNames[kMaxUVMaps][kMaxUVMapName + 1];  // UV maps of the layer read: index i is uvMapNames[i]
    int32_t uvMapCount;
    uint32_t clipIndices[kMaxObjectClips];  // the index each kept clip's CLIP chunk gives itself, which
                                            // IMAG names it by (files number clips from 0 or from 1)
    int32_t patchCount;                   // PTCH polygons of the layer, subdivided into triangles after
                                          // the faces' (their points follow the file's points)
    QuarnCornerUV* cornerUVs;             // cornerUVCount entries, sorted by triangle (nullptr for none)
    int32_t cornerUVCount;
    QuarnPointUV** uvBlocks;              // uvBlockCount blocks of the points' UV entries, one per UV map
    int32_t uvBlockCount;                 // chunk of the file (nullptr for none)
    QuarnSimpleLine* lines;               // lineCount points and lines of the layer, in file order
    int32_t lineCount;                    // (nullptr for none)
    int32_t notDrawn[kNotDrawnKinds];     // how many of each kind the file holds (0: none)
};

// Reads layer 1 of an LWO2 or LWO3 file from the archive into a new object (*object; release it with
// FreeObject) and rewinds the file. A missing file, or one that is not an LWO2 or LWO3 object, is damaged
// or exceeds a limit above, gives false with a message naming the file, the chunk id and the byte
// offset; *object is then nullptr and nothing stays allocated.
bool ReadObject (const char* path, QuarnSimpleTriangleObject** object, QuarnError* error);

// As ReadObject, for the layer-th LAYR chunk of the file (counted from 1, in file order); a file
// without LAYR chunks has only layer 1. A layer past the file's last is a warning naming both, and
// layer 1 is read.
bool ReadObjectLayer (const char* path, int layer, QuarnSimpleTriangleObject** object, QuarnError* error);

// Releases the object, its arrays, every point's UV list and the UV blocks; nullptr is ignored.
void FreeObject (QuarnSimpleTriangleObject* object);

// normal = normalize ((P0 - P1) x (P0 - P2)); (0, 1, 0), LightWave's up, for a triangle without
// area. (The reader gives such a triangle of a larger polygon the polygon's normal instead.)
void FaceNormal (QuarnSimpleTriangle* triangle, const QuarnSimplePoint* points);

// The unit sum of the normals of the point's triangles whose dot product with reference is above
// threshold; reference itself when that sum is zero (and (0, 1, 0) when reference is zero too).
void SmoothedNormal (const QuarnSimplePoint* point, const QuarnSimpleTriangle* triangles, const float reference[3],
                     float threshold, float result[3]);

// The same selection, summing the triangles' tangents; when that sum is zero, a unit vector at
// right angles to reference.
void SmoothedTangent (const QuarnSimplePoint* point, const QuarnSimpleTriangle* triangles, const float reference[3],
                      float threshold, float result[3]);

// Appends an entry at the end of the point's UV list; false, with the list as it was and the
// allocator's message in error (when given), when there is no memory for it.
bool AddPointUV (QuarnSimplePoint* point, float u, float v, int map, QuarnError* error = nullptr);

// The first entry of that map; false, with u and v left as they are, when there is none.
bool FindPointUV (const QuarnSimplePoint* point, int map, float* u, float* v);

// Empties the point's UV list, freeing the entries that are allocations of their own (a pooled
// entry goes with its block).
void FreePointUVs (QuarnSimplePoint* point);

// The coordinates of a triangle's corner in a UV map: the polygon's own (VMAD) where the file gives
// them, else the point's (FindPointUV); false, with u and v left as they are, when neither has any.
bool FindCornerUV (const QuarnSimpleTriangleObject* object, int triangle, int corner, int map, float* u, float* v);

// The tangent of object's triangle index = the unit direction of growing u over the triangle in
// the given UV map, with each corner's own coordinates where its polygon has them (FindCornerUV;
// corners without coordinates there count as (0, 0)); when the coordinates give no direction, a
// unit vector at right angles to the triangle's normal.
void FaceTangent (QuarnSimpleTriangleObject* object, int triangle, int map);
