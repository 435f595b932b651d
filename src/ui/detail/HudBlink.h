#pragma once
// The colour blinks the map and team displays share: a quarter-second flash toward a colour
// (up over an eighth of a second, down over the next), channels blended and rounded to nearest,
// timed by the mission clock.

#include <cstdint>

#include "core/VekByte.h"
#include "core/VuvColor.h"
#include "ui/UIHooks.h"

namespace hud_detail {

inline float MissionTime() { return UIHooks::missionTime ? UIHooks::missionTime() : 0.0f; }

// One channel a × (1 − f) + b × f, rounded by adding 0.5 and truncating; a weight outside 0..1
// (a weapon's state timer from the wire past its duration) stays within the byte.
inline uint8_t Blend(uint8_t a, uint8_t b, float f) {
  return vek::ClampedByte(static_cast<float>(a) * (1.0f - f) + static_cast<float>(b) * f + 0.5f);
}

// The weight of the flash at phase u seconds into its period; 0 from a quarter second on.
inline float FlashWeight(float u) {
  if (u < 0.125f) return 8.0f * u;
  if (u < 0.25f) return (0.25f - u) * 8.0f;
  return 0.0f;
}

// All four channels toward b by f.
inline VuvColor BlendColor(const VuvColor& a, const VuvColor& b, float f) {
  return VuvColor(Blend(a.r, b.r, f), Blend(a.g, b.g, f), Blend(a.b, b.b, f), Blend(a.a, b.a, f));
}

}  // namespace hud_detail
