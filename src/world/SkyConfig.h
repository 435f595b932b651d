#pragma once
// Values of the sky's configuration items: colours (3 or 4 numbers 0..255, each clamped and
// truncated; alpha 255 with 3), unsigned conversions that saturate (NaN and negatives 0), and
// the check that an item's numbers are all finite.

#include <cmath>
#include <cstdint>

#include "core/VekByte.h"
#include "core/VekConfig.h"
#include "core/VekError.h"
#include "core/VuvColor.h"

namespace sky_config {

inline uint8_t ColorByte(float v) { return vek::ClampedByte(v); }  // NaN gives 0

inline bool IsColor(const VekConfig& item) { return item.GetCount() == 3 || item.GetCount() == 4; }

// The item's colour, with alpha3 as the alpha of a three-number colour.
inline VuvColor ColorOf(const VekConfig& item, uint8_t alpha3 = 255) {
  return {ColorByte(item.GetFloat(0)), ColorByte(item.GetFloat(1)), ColorByte(item.GetFloat(2)),
          item.GetCount() >= 4 ? ColorByte(item.GetFloat(3)) : alpha3};
}

inline uint32_t Unsigned(float f) {
  if (!(f > 0.0f)) return 0;
  if (f >= 4294967296.0f) return 0xFFFFFFFFu;
  return uint32_t(f);
}

// Whether every value of the item is a finite number (a name's string reference always is).
inline bool Finite(const VekConfig& item) { return item.ValuesFinite(); }

// Finite, or a warning that the item of the scope is ignored.
inline bool FiniteOrWarn(const VekConfig& item, const char* scope) {
  if (Finite(item)) return true;
  VEK_WARN("sky: %s item %08X holds a value that is not a number; ignored", scope, item.GetKey());
  return false;
}

}  // namespace sky_config
