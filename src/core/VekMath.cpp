#include "core/VekMath.h"

#include <limits>

VekSinCosTable::VekSinCosTable() {
  for (int i = 0; i < kSize; ++i) {
    // The angle of an entry is the float index times the float step, as the lookups use it.
    const double angle = static_cast<double>(static_cast<float>(i) * VekMath::kTableStep);
    entry[i].sin = static_cast<float>(std::sin(angle));
    entry[i].cos = static_cast<float>(std::cos(angle));
  }
}

VekMath::Lookup VekMath::LocateFar(float x) {
  if (!std::isfinite(x)) return {0, 1, std::numeric_limits<float>::quiet_NaN()};
  // |x| >= 2^31 is an integer in float, so only its residue modulo the table size counts.
  // fmod is exact; the residue keeps the sign of x and the mask wraps it like the fast path.
  const int32_t residue = static_cast<int32_t>(std::fmod(x, static_cast<float>(kTableSize)));
  const int a = residue & kTableMask;
  return {a, (a + 1) & kTableMask, 0.0f};
}
