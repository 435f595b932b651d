#pragma once
// VekHermiteVector3: a cubic curve segment p(u) = a u³ + b u² + c u + d for u in [0, 1],
// built from two end points and their tangents in Hermite form. The coefficients are public:
// camera paths read them directly.

#include "core/VekVector3.h"

struct VekHermiteVector3 {
  VekVector3 a;
  VekVector3 b;
  VekVector3 c;
  VekVector3 d;

  VekHermiteVector3() = default;
  VekHermiteVector3(const VekVector3& p0, const VekVector3& p1, const VekVector3& t0,
                    const VekVector3& t1, float scale) {
    Set(p0, p1, t0, t1, scale);
  }

  // From p0 (u = 0, slope scale t0) to p1 (u = 1, slope scale t1):
  // a = 2(p0 - p1) + s(t0 + t1), b = 3(p1 - p0) - s(2 t0 + t1), c = s t0, d = p0.
  void Set(const VekVector3& p0, const VekVector3& p1, const VekVector3& t0, const VekVector3& t1,
           float scale) {
    a = 2.0f * (p0 - p1) + scale * (t0 + t1);
    b = 3.0f * (p1 - p0) - scale * (2.0f * t0 + t1);
    c = scale * t0;
    d = p0;
  }

  // ((a u + b) u + c) u + d.
  VekVector3 Evaluate(float u) const { return ((a * u + b) * u + c) * u + d; }
  // The derivative (3a u + 2b) u + c.
  VekVector3 Derivative(float u) const { return (3.0f * a * u + 2.0f * b) * u + c; }
};
