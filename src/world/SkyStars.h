#pragma once
// SkyStars: the star fields of the sky dome.

#include <cstdint>

class VekConfig;

class SkyStars {
 public:
  void Read(VekConfig& scope);
  void Render(uint32_t flags) const;
};
