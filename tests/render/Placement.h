#pragma once
// A placement matrix from its three axis rows and a translation, for regions and objects in
// the renderer's tests.

#include "core/VekMatrix.h"

inline VekMatrix Placed(const VekVector3& x, const VekVector3& y, const VekVector3& z,
                        const VekVector3& t) {
  VekMatrix m = gMatrixIdentity;
  m.SetXAxis(x);
  m.SetYAxis(y);
  m.SetZAxis(z);
  m.SetTranslation(t);
  return m;
}
