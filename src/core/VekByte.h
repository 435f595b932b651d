#pragma once
// Conversions of a float from data or arithmetic to a byte or a whole number that stay defined
// for every value: a value out of range or not a number never reaches a float-to-integer
// conversion that has no result.

#include <cstdint>

namespace vek {

// The whole part of v when an int holds it; 0 beyond that and for no number.
inline int32_t WholePartOrZero(float v) {
  return v > -2147483648.0f && v < 2147483648.0f ? static_cast<int32_t>(v) : 0;
}

// A value of 0 to 255 as a byte, truncated: below 0 or no number gives 0, 255 and above give 255.
inline uint8_t ClampedByte(float v) {
  if (!(v > 0.0f)) return 0;
  return v >= 255.0f ? 255 : static_cast<uint8_t>(v);
}

// A fraction of 0 to 1 as a byte, trunc(255 x f): below 0 or no number gives 0, 1 and above
// give 255.
inline uint8_t FractionByte(float f) { return ClampedByte(f * 255.0f); }

}  // namespace vek
