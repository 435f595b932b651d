#pragma once
// Obstacle: one of the level's barriers, an oriented box that ground units walk around, filed in
// the path finder's obstacle grid. Every test works on the box's rectangle in its own X and Z
// axes (its height is ignored), widened by the unit's radius. The grid entry's data word holds
// the path classes the obstacle blocks.

#include <cstdint>

#include "collision/TreeGridObject.h"
#include "core/VekMatrix.h"
#include "core/VekVector3.h"
#include "core/VekVector4.h"

// A leg under test: its ends, middle and half length (3D).
struct ObstacleTest {
  ObstacleTest(const VekVector3& from, const VekVector3& to);
  VekVector3 from, to, middle;
  float halfLength;
};

class Obstacle : public TreeGridObject {
 public:
  // size: half sizes along X, Y, Z; w becomes the half diagonal of the footprint.
  Obstacle(const VekMatrix& matrix, const VekVector4& size, uint32_t classMask);

  uint32_t GetClassMask() const { return mClassMask; }
  const VekMatrix& GetMatrix() const { return mMatrix; }
  const VekVector4& GetSize() const { return mSize; }

  // Whether the point lies strictly inside the box widened by margin.
  bool InsideWidened(const VekVector3& point, float margin) const;
  // Corner k (0..3) of the box widened by margin: +X+Z, +X-Z, -X-Z, -X+Z.
  VekVector3 Corner(int k, float margin) const;

  // Whether the leg cuts a side of the box widened by radius; the squared XZ distance from the
  // leg's start to the first cut and that side's outward normal. Counts one unit of path work.
  bool IntersectionNewer(const ObstacleTest& test, float radius, float* squaredDistance,
                         VekVector3* normal) const;
  // The corners (widened by radius + 0.5) making the widest angle with the leg on its negative
  // and positive sides; returns bit 0 when a first corner was found, bit 1 for a second. An
  // output not found is left untouched.
  int FindCorners(const VekVector3& from, const VekVector3& to, float radius, VekVector3* first,
                  VekVector3* second) const;
  // Squared XZ distance from the point to side i of the box widened by radius, and a point 0.01
  // beyond that side.
  // The step points away from the box centre.
  float GetDistFromSideXZ(const VekVector3& point, float radius, int side,
                          VekVector3& outside) const;

 private:
  VekMatrix mMatrix;
  VekVector4 mSize;
  uint32_t mClassMask;
};
