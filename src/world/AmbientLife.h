#pragma once
// Helpers the ambient birds and fish share: the type draw and the camera of a random view with
// its flat directions. Both draw on the global generator only, never on the simulation's.

#include <cstdint>

#include "core/VekMatrix.h"
#include "core/VekQuaternion.h"
#include "core/VekRandom.h"
#include "core/VekVector3.h"

// q x (n sin(a/2), cos(a/2)) for the rotation vector v = a n: a turn by |v| radians about v,
// seen in q's own frame. Turns of 0.0001 radians or less leave q as it is.
void RotateByVector(VekQuaternion& q, const VekVector3& v);

namespace AmbientLife {

// The type for a draw r among n types: the first t with r <= t/n (accumulated in single
// precision); -1 when n is 0.
inline int ChooseType(float r, int n) {
  float sum = 0.0f;
  const float step = n > 0 ? 1.0f / float(n) : 0.0f;
  for (int t = 1; t <= n; ++t) {
    sum += step;
    if (r <= sum) return t - 1;
  }
  return -1;
}

// A camera's position with its right and flat forward directions (the horizontal part of its
// view along -Z).
struct FlatView {
  VekVector3 position;
  VekVector3 right;
  VekVector3 forward;
};

// The camera of a random view (one 32-bit draw modulo the view count). False, and no draw,
// without a view; false too for a camera looking straight up or down, which has no flat
// forward direction (the draw is made).
bool RandomFlatView(FlatView& out);

}  // namespace AmbientLife
