#pragma once
// Conversions of data floats to integers shared by every effect reader. They saturate, so a
// value out of range (or not a number) gives a defined result instead of undefined
// behaviour: truncation toward zero, then the nearest representable value.

#include <cstdint>

#include "core/VekByte.h"

namespace effect_values {

// Unsigned: negative values and NaN give 0, 2^32 and more give 0xffffffff.
inline uint32_t ToUnsigned(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 4294967296.0f) return 0xffffffffu;
  return static_cast<uint32_t>(v);
}

// Signed: NaN gives 0; values beyond the int range give its ends.
inline int32_t ToInt(float v) {
  if (v != v) return 0;
  if (v >= 2147483648.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// A colour item's byte: clamped to 0..255, then truncated; NaN gives 0.
inline uint8_t ColorByte(float v) { return vek::ClampedByte(v); }

}  // namespace effect_values
