#pragma once
// Small angle helpers of soldier animation.

namespace soldier_anim {

constexpr float kPi = 3.14159265f;

// An angle into [-pi, pi] by whole turns.
inline float WrapPi(float a) {
  while (a > kPi) a -= 2.0f * kPi;
  while (a < -kPi) a += 2.0f * kPi;
  return a;
}

inline float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace soldier_anim
