/*
 * Builds the three shared effect level-of-detail records from one template, so they differ only in
 * view distance and, for the largest, the fallback flag.
 */
#include "effects/EffectLodData.h"

namespace {

constexpr VuvLodData EffectRecord(uint8_t flags, float distance) {
  VuvLodData d;
  d.costs[0] = d.costs[1] = d.costs[2] = 1;
  d.costs[3] = 0;
  d.mask = 0x1;
  d.lodClass = 2;
  d.flags = flags;
  d.distance = distance;
  return d;
}

}  // namespace

const VuvLodData smallEffectLodData = EffectRecord(0, 50.0f);
const VuvLodData mediumEffectLodData = EffectRecord(0, 150.0f);
const VuvLodData largeEffectLodData = EffectRecord(VuvLodData::kFallbackToLow, 500.0f);
