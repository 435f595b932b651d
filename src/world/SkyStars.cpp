#include "world/SkyStars.h"

#include "core/VekConfig.h"

void SkyStars::Read(VekConfig& scope) {
  while (scope.ReadNextItem()) {
  }
}

void SkyStars::Render(uint32_t) const {}
