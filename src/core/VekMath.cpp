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

void HSVtoRGB(float* r, float* g, float* b, float h, float s, float v) {
  if (s == 0.0f) {
    *r = *g = *b = v;
    return;
  }
  const float h6 = 6.0f * h;
  // Hues far outside 0..1 (bad data) take the last sector rather than an undefined conversion.
  const int i = (h6 > -1e9f && h6 < 1e9f) ? static_cast<int>(h6) : 6;
  const float f = h6 - static_cast<float>(i);
  const float p = v * (1.0f - s);
  const float q = v * (1.0f - s * f);
  const float t = v * (1.0f - s * (1.0f - f));
  switch (i) {
    case 0: *r = v, *g = t, *b = p; break;
    case 1: *r = q, *g = v, *b = p; break;
    case 2: *r = p, *g = v, *b = t; break;
    case 3: *r = p, *g = q, *b = v; break;
    case 4: *r = t, *g = p, *b = v; break;
    default: *r = v, *g = p, *b = q; break;
  }
}
