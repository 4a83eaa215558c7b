// Mesh helpers of the object reader beyond the record operations: polygon normals and triangulation.
#pragma once

#include <cstdint>

#include "assets/lwo_object.h"

constexpr int kMaxPolygonCorners = 1023;  // an LWO2 polygon stores its corner count in 10 bits

// Newell's normal of the polygon (unit), following the corners' order as FaceNormal does for a
// triangle; false, with (0, 0, 0), when the polygon has no area.
bool PolygonNormal (const QuarnSimplePoint* points, const int32_t* corners, int cornerCount, float normal[3]);

// What PolygonNormal returns, without working out the normal.
bool PolygonHasArea (const QuarnSimplePoint* points, const int32_t* corners, int cornerCount);

// Cuts a polygon of 3 or more corners (an object's have at most kMaxPolygonCorners) into
// cornerCount - 2 triangles by ear clipping in its plane, so concave polygons are cut inside their
// outline. Every triangle keeps the corners' winding. Polygons that are self-intersecting or bent
// far out of their plane still give cornerCount - 2 triangles, though not every one then lies inside
// the outline. The ear tests look only at the reflex corners near each ear (a grid of them), so a
// simple outline of n corners costs about n log n. Returns the number of triangles written to
// triangles, which must hold cornerCount - 2.
int TriangulatePolygon (const QuarnSimplePoint* points, const int32_t* corners, int cornerCount,
                        int32_t (*triangles)[3]);

// The same with the polygon's normal as PolygonNormal gives it, for a caller that has it already.
// A quad takes a shortcut that gives exactly the triangles the ear clipping below gives it.
int TriangulatePolygon (const QuarnSimplePoint* points, const int32_t* corners, int cornerCount, const float normal[3],
                        int32_t (*triangles)[3]);

// The ear clipping itself, for every corner count: what TriangulatePolygon's shortcut for quads is
// held to.
int CutPolygonByEars (const QuarnSimplePoint* points, const int32_t* corners, int cornerCount, const float normal[3],
                      int32_t (*triangles)[3]);
