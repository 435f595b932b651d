#pragma once
// The opacity cycle the health and ammunition groups share: a change brightens the group to
// full at 8 per second, it holds 3 seconds, then dims at 1/7 per second to 40 percent and stays
// there until the next change. The floor stops a dimming group only: a group brightening from 0
// passes it on its way up.

#include <cstdint>

namespace hud_detail {

inline constexpr float kDegrees = 3.14159265f / 180.0f;
inline constexpr uint16_t kEmptyText[1] = {0};

struct GroupFade {
  float level = 0.0f;      // opacity 0..1
  float holdTimer = 0.0f;  // seconds at rest at full level
  float direction = 0.0f;  // +1 brightening, -1 dimming, 0 at rest
  float brightenRate = 8.0f;
  float dimRate = 0.14285715f;
  float dimFloor = 0.4f;
  float holdTime = 3.0f;

  void Brighten() {
    direction = 1.0f;
    holdTimer = 0.0f;
  }
  // One frame of dt seconds; returns the group's alpha byte.
  uint8_t Step(float dt) {
    if (direction == 0.0f) {
      if (level > 0.0f) {
        holdTimer += dt;
        if (holdTimer > holdTime) direction = -1.0f;
      }
    } else {
      level += (direction > 0.0f ? brightenRate : dimRate) * direction * dt;
      if (level >= 1.0f) {
        level = 1.0f;
        direction = 0.0f;
        holdTimer = 0.0f;
      } else if (direction < 0.0f && level < dimFloor) {
        level = dimFloor;
        direction = 0.0f;
      }
    }
    return static_cast<uint8_t>(level * 255.0f);
  }
};

// A state's progress: timer over duration, a duration of 0 counting as finished.
inline float Progress(float timer, float duration) { return duration > 0.0f ? timer / duration : 1.0f; }

}  // namespace hud_detail
