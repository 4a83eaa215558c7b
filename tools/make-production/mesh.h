// Building LWO2 object records from procedural geometry: points with one UV map, triangles that
// face the way LightWave expects (clockwise seen from the front), surfaces and image clips.
#pragma once

#include <functional>
#include <string>

#include "tools/writers/lwo_writer.h"

constexpr const char* kUvMap = "UV";

struct Vec3 {
    float x, y, z;
};

inline Vec3 operator+ (Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator- (Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator* (Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float Dot (Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross (Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec3 Normalize (Vec3 v);

// An object under construction; surfaces are added by name and triangles refer to them.
struct MeshBuilder {
    LwoObjectData object;
};

MeshBuilder NewMesh ();

// Adds a point with its coordinates in the UV map; returns its index.
int AddPoint (MeshBuilder* mesh, Vec3 position, float u, float v);

// A point's position as stored.
Vec3 PointPosition (const MeshBuilder* mesh, int index);

// The surface's tag index (the surface record is added with the name on first use).
uint16_t SurfaceTag (MeshBuilder* mesh, const LwoSurface& surface);

// A triangle whose face normal ((p0 − p1) × (p0 − p2), the reader's) points to the side of
// outward: the corners are swapped when they wind the other way.
void AddTriangle (MeshBuilder* mesh, int a, int b, int c, uint16_t tag, Vec3 outward);

// A four-cornered polygon (a subdivision patch of a patch object) facing outward, as AddTriangle.
void AddQuad (MeshBuilder* mesh, int a, int b, int c, int d, uint16_t tag, Vec3 outward);

// A triangle exactly as wound.
void AddTriangleAsWound (MeshBuilder* mesh, int a, int b, int c, uint16_t tag);

// Which directions of a grid close on themselves (a tube around s, a ring around t).
struct GridWrap {
    bool s = false, t = false;
};

// A grid of (columns + 1) × (rows + 1) points over a parametric surface P(s, t), s and t in
// [0, 1], with UV (s × uScale, t × vScale); each triangle faces towards facing(s, t) at its
// centre. Returns the index of the first point (row-major, s fastest). In a direction that wraps,
// the last column (row) is still made (with the first one's positions bit for bit, and its own UV)
// but the triangles along the seam use the first column's (row's) points, with their UV there as
// corner UVs: the faces on both sides of the seam share its points and so their smoothed normals.
int AddGrid (MeshBuilder* mesh, int columns, int rows, const std::function<Vec3 (float s, float t)>& surface,
             const std::function<Vec3 (float s, float t, Vec3 position)>& facing, float uScale, float vScale,
             uint16_t tag, GridWrap wrap = {});

// A still image clip; returns its clip number (from the object's firstClipIndex, 1 unless set).
uint32_t AddStillClip (MeshBuilder* mesh, const std::string& file);
// A numbered image sequence prefix + digits + suffix of the given frames; returns its clip number.
uint32_t AddSequenceClip (MeshBuilder* mesh, const std::string& prefix, int digits, const std::string& suffix,
                          int frames);

// A UV-mapped image layer on the given channel (opacity type 0 multiplies, 7 adds).
LwoLayer ImageLayer (const char* channel, uint32_t clip, uint16_t opacityType = 0);

// A weight map with a weight for each listed point.
void AddWeightMap (MeshBuilder* mesh, const std::string& name, const std::vector<std::pair<int, float>>& weights);

// 3D value noise in [0, 1] (not periodic), for displacing solids.
float SolidNoise (Vec3 p, uint32_t seed);
