#pragma once
// Local coordinates against a rigid matrix, shared by the collision routines: a point's
// offset from the translation dotted with each axis; a direction's dot products alone.

#include "core/VekMatrix.h"
#include "core/VekVector3.h"

namespace collision::detail {

inline VekVector3 LocalPoint(const VekMatrix& m, const VekVector3& p) {
  const VekVector3 d = p - m.GetTranslation();
  return {DotProduct(d, m.GetXAxis()), DotProduct(d, m.GetYAxis()), DotProduct(d, m.GetZAxis())};
}

inline VekVector3 LocalDirection(const VekMatrix& m, const VekVector3& v) {
  return {DotProduct(v, m.GetXAxis()), DotProduct(v, m.GetYAxis()), DotProduct(v, m.GetZAxis())};
}

// The identity rotation placed at a centre: the frame of an upright shape.
inline VekMatrix UprightMatrix(const VekVector3& centre) {
  VekMatrix m = gMatrixIdentity;
  m.SetTranslation(centre);
  return m;
}

}  // namespace collision::detail
