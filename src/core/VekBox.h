#pragma once
// VekBox: an axis-aligned box given by its minimum and maximum corners. The default
// constructor leaves the corners unset, like VekVector3.

#include "core/VekVector3.h"

class VekMatrix;

struct VekBox {
  VekVector3 min;
  VekVector3 max;

  VekBox() = default;
  constexpr VekBox(const VekVector3& boxMin, const VekVector3& boxMax) : min(boxMin), max(boxMax) {}
  constexpr VekBox(float minX, float minY, float minZ, float maxX, float maxY, float maxZ)
      : min(minX, minY, minZ), max(maxX, maxY, maxZ) {}

  void SetMin(const VekVector3& v) { min = v; }
  void SetMax(const VekVector3& v) { max = v; }
  const VekVector3& GetMin() const { return min; }
  const VekVector3& GetMax() const { return max; }

  // The axis-aligned box enclosing this box transformed by m (row vectors): both corners
  // start at m's translation; each element m[j][k] adds its smaller product with the box's
  // extent along j to the minimum on k and its larger product to the maximum.
  VekBox GetTransformedBox(const VekMatrix& m) const;
};

static_assert(sizeof(VekBox) == 6 * sizeof(float));
