#pragma once
// VekPlane: a plane as four floats, the normal in x, y, z and w = -(normal . point) for a
// point of the plane, so a point p lies on it when DotProduct(normal, p) + w = 0. The normal
// is kept as given (not normalised). The default plane is all zero.

#include "core/VekVector4.h"

struct VekPlane : VekVector4 {
  constexpr VekPlane() : VekVector4(0.0f, 0.0f, 0.0f, 0.0f) {}
  constexpr VekPlane(float a, float b, float c, float d) : VekVector4(a, b, c, d) {}
  VekPlane(const VekVector3& normal, const VekVector3& point)
      : VekVector4(normal, -DotProduct(normal, point)) {}

  const VekVector3& GetNormal() const { return *this; }
};

static_assert(sizeof(VekPlane) == 4 * sizeof(float));
