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

// A triangle's normal as the reader gives a triangle cut from a polygon: FaceNormal's, but the
// polygon's normal (as PolygonNormal gives it, and whether it has area) for a triangle without area
// (PolygonHasArea) of a polygon with area.
void CutTriangleNormal (QuarnSimpleTriangle* triangle, const QuarnSimplePoint* points, const float polygonNormal[3],
                        bool polygonHasArea);

// A polygon of 3 to kMaxPolygonCorners corners as the reader keeps it: cut as TriangulatePolygon
// cuts it (a triangle keeps its corners' order), each triangle's normal as CutTriangleNormal gives
// it. Sets the vertex and normal of cornerCount - 2 triangles and returns their number (0 for fewer
// than 3 corners or more than kMaxPolygonCorners).
int CutPolygonWithNormals (const QuarnSimplePoint* points, const int32_t* corners, int cornerCount,
                           QuarnSimpleTriangle* triangles);
