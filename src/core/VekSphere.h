#pragma once
// VekSphere: a bounding sphere as four floats, the centre in x, y, z and the radius in w.

#include "core/VekVector4.h"

struct VekSphere : VekVector4 {
  constexpr VekSphere() : VekVector4(0.0f, 0.0f, 0.0f, 0.0f) {}
  constexpr VekSphere(const VekVector3& center, float radius) : VekVector4(center, radius) {}
  constexpr VekSphere(float cx, float cy, float cz, float radius) : VekVector4(cx, cy, cz, radius) {}

  const VekVector3& GetCenter() const { return *this; }
  float GetRadius() const { return w; }
};

static_assert(sizeof(VekSphere) == 4 * sizeof(float));
