/*
 * Bounds the transformed box element by element instead of transforming its eight corners.
 */
#include "core/VekBox.h"

#include "core/VekMatrix.h"

VekBox VekBox::GetTransformedBox(const VekMatrix& m) const {
  VekBox out(m.GetTranslation(), m.GetTranslation());
  for (int k = 0; k < 3; ++k) {
    for (int j = 0; j < 3; ++j) {
      const float e = m(j, k);
      // A negative factor swaps the ends: -2 over [1, 3] gives [-6, -2].
      if (e < 0.0f) {
        out.min[k] += e * max[j];
        out.max[k] += e * min[j];
      } else {
        out.min[k] += e * min[j];
        out.max[k] += e * max[j];
      }
    }
  }
  return out;
}
