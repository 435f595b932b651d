#pragma once
// The identity with a translation, for palettes and poses in the renderer's tests.

#include "core/VekMatrix.h"

inline VekMatrix Translation(float x, float y, float z) {
  VekMatrix m = gMatrixIdentity;
  m.SetTranslation({x, y, z});
  return m;
}
