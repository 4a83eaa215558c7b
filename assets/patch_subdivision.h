// Subdivision patches of an object: Catmull-Clark refinement of PTCH polygons into quads.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "assets/lwo_object.h"

// Patches are refined this many times (each level splits a polygon of n corners into n quads), so
// a patch quad draws as 16 quads, 32 triangles.
constexpr int kPatchLevels = 2;

// The PTCH polygons of a layer as read.
struct PatchList {
    std::vector<int32_t> corners;         // point indices of every patch, one patch after the other
    std::vector<uint32_t> start;          // first corner of each patch, then the end of the last
    std::vector<int32_t> tags;            // tag number per patch, -1 = none
};

struct PatchUV {
    int32_t map;                          // UV map index, as in QuarnPointUV
    float u, v;
};

struct PatchWeight {
    int32_t map;                          // weight map index
    float weight;
};

struct PatchPoint {
    float position[3];
    std::vector<PatchUV> uvs;             // one per UV map that reaches the point
    std::vector<PatchWeight> weights;     // one per weight map that reaches the point
};

// The refined surface: new points (none shared with the read ones) and quads over them whose
// corners keep the patches' winding.
struct SubdividedPatches {
    std::vector<PatchPoint> points;
    std::vector<std::array<int32_t, 4>> quads;
    std::vector<int32_t> quadTags;        // the tag of the patch each quad comes from
};

// Catmull-Clark, levels times, over the patches with three or more corners. Positions follow the
// smooth rules: an edge used by one polygon (or by more than two) stays a crease through its
// midpoint, a point on two such edges moves along them, and a point on more keeps its place. UVs
// and weights are blended linearly (face points take the corners' mean, edge points the ends'
// mean, moved points keep their own), so a texture is not pulled off its seams.
void SubdividePatches (const QuarnSimplePoint* points, const PatchList& patches, int levels,
                       SubdividedPatches* result);
