#pragma once
// The keys beams and laser bolts share: the glow colour ("%i %i %i %i", the low byte of each
// number) and the LaserStyle presets chosen by the hash of the text.

#include <cstdint>

#include "core/VekHash.h"
#include "entity/PropertyValue.h"

namespace weapon_detail {

struct LaserStyle {
  uint32_t value;
  uint32_t texture;
  float width, length;
  uint8_t glow[4];  // R, G, B, A
};

inline const LaserStyle* FindLaserStyle(uint32_t valueHash) {
  static constexpr uint8_t kRed[4] = {255, 10, 10, 100};
  static constexpr uint8_t kGreen[4] = {100, 255, 100, 80};
  static constexpr uint8_t kBlue[4] = {10, 10, 127, 100};
  static const LaserStyle kStyles[] = {
      {0x5BFD7D80, VekHash("redlaser_L").Get(), 0.1f, 5.0f, {kRed[0], kRed[1], kRed[2], kRed[3]}},
      {0xDD9D59EC, VekHash("redlaser_L").Get(), 0.35f, 12.0f, {kRed[0], kRed[1], kRed[2], kRed[3]}},
      {0x8AB31EE0, VekHash("greenlaser_L").Get(), 0.2f, 10.0f, {kGreen[0], kGreen[1], kGreen[2], kGreen[3]}},
      {0x09D3224C, VekHash("greenlaser_L").Get(), 0.35f, 12.0f, {kGreen[0], kGreen[1], kGreen[2], kGreen[3]}},
      {0x4A4A69FF, VekHash("bluelaser_L").Get(), 0.2f, 10.0f, {kBlue[0], kBlue[1], kBlue[2], kBlue[3]}},
      {0xD6578027, VekHash("bluelaser_L").Get(), 0.35f, 12.0f, {kBlue[0], kBlue[1], kBlue[2], kBlue[3]}},
  };
  for (const LaserStyle& s : kStyles) {
    if (s.value == valueHash) return &s;
  }
  return nullptr;
}

// The low byte of each of up to four numbers; missing numbers leave their channel.
inline void SetGlowColor(uint8_t (&rgba)[4], const char* value) {
  int n = 0;
  for (int v = 0; n < 4 && entity_detail::ReadInteger(value, v); ++n) rgba[n] = uint8_t(v & 0xFF);
}

}  // namespace weapon_detail
