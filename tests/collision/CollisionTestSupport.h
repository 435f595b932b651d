#pragma once
// Small helpers shared by the collision tests: frames and vector comparisons.

#include <gtest/gtest.h>

#include <cmath>

#include "core/VekMatrix.h"
#include "core/VekVector3.h"

namespace collision_test {

// A rigid frame from three axes and a translation.
inline VekMatrix Frame(const VekVector3& x, const VekVector3& y, const VekVector3& z,
                       const VekVector3& t) {
  return VekMatrix(x, y, z, t);
}

inline VekMatrix At(float x, float y, float z) {
  return Frame(gVectorUnitX, gVectorUnitY, gVectorUnitZ, VekVector3(x, y, z));
}

// A cylinder lying along world X: its axis (the Y row) is +X.
inline VekMatrix LyingAlongX(float x, float y, float z) {
  return Frame(VekVector3(0.0f, -1.0f, 0.0f), gVectorUnitX, gVectorUnitZ, VekVector3(x, y, z));
}

inline ::testing::AssertionResult VectorNear(const VekVector3& got, const VekVector3& want,
                                             float tolerance = 1e-5f) {
  if (std::fabs(got.x - want.x) <= tolerance && std::fabs(got.y - want.y) <= tolerance &&
      std::fabs(got.z - want.z) <= tolerance) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "got (" << got.x << ", " << got.y << ", " << got.z
                                       << "), want (" << want.x << ", " << want.y << ", "
                                       << want.z << ")";
}

}  // namespace collision_test
