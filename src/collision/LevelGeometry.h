#pragma once
// The numbers a level gives collision geometry (mesh boxes and vertices, primitive sizes):
// finite and within a bound far beyond any level, so that differences and products of them
// (box extents, polygon normals, push depths) stay finite too. A reader refuses geometry that
// holds anything else: one value that is not a number would carry into every object that
// touches it.

#include <cmath>

namespace collision {

// Coordinates and sizes of level geometry, in world units.
inline constexpr float kMaxLevelGeometry = 1.0e6f;

// A coordinate: finite and within the bound on either side.
inline bool LevelCoordinateOk(float v) { return std::fabs(v) <= kMaxLevelGeometry; }

// A size (radius, height, half extent): 0 to the bound.
inline bool LevelSizeOk(float v) { return v >= 0.0f && v <= kMaxLevelGeometry; }

}  // namespace collision
