// Texture coordinates of image blocks that project the image onto the object (planar,
// cylindrical, spherical, cubic) instead of naming a UV map.
#pragma once

#include <cstdint>

#include "assets/lwo_object.h"

// True for the projections whose coordinates come from the points' positions.
bool IsProjectedLayer (const QuarnSurfaceLayer& layer);

// "planar", "cylindrical", "spherical", "cubic", "front", "uv".
const char* ProjectionName (uint8_t projection);

// The coordinates of a triangle's three corners (object-space positions) in a projected layer,
// with normal the triangle's face normal (it picks the face of a cubic map). A point goes into the
// texture's frame by the layer's centre, its rotation (heading about Y, then pitch about X, then
// bank about Z, undone in the reverse order) and its size, then:
//   planar      axis X: (z, y), axis Y: (x, -z), axis Z: (x, y), each + 0.5, so the unit square of
//               the texture frame holds the image once;
//   cubic       planar along the axis the face normal is closest to;
//   cylindrical round the axis: u = wraps x (0.5 + angle / 2 pi), going round from the seam at -X
//               through -Z (u 0.25), +X (the middle) and +Z (0.75) for axis Y; for axis X the
//               seam is at +Y and the middle at -Y, for axis Z the seam at -X and the middle at +X;
//               v = height + 0.5;
//   spherical   u as the cylinder, v = height wraps x (0.5 + latitude / pi).
// A triangle across the seam gets the u values of one side moved by a wrap, so it shows the
// image's edges and not the whole width backwards; a corner on the axis (a pole) takes the u of
// the others.
void ProjectTriangleUVs (const QuarnSurfaceLayer& layer, const float* const corners[3], const float normal[3],
                         float uv[3][2]);
