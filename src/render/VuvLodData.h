#pragma once
// VuvLodData: the level-of-detail record every scene object points at. It tells the scene's
// level-of-detail manager which detail levels (0, 1, 2, and 3 for the low-detail model) the
// object may be drawn at, what each level costs, which budget class counts it and how far it
// is seen. The game side fills it through its kinds (entity/LodData.h); the record itself has
// no virtual operations and is copied by value.

#include <cstdint>

struct VuvLodData {
  static constexpr uint8_t kFallbackToLow = 0x01;    // nothing fits the budget: draw level 3
  static constexpr uint8_t kHasLowModel = 0x02;
  static constexpr uint8_t kHasTransparent = 0x04;  // some level has transparent segments

  int32_t costs[4] = {-1, -1, -1, -1};  // per level; -1: never affordable
  uint32_t mask = 0;                    // bit i: level i may be chosen within the budget
  int32_t lodClass = -1;                // budget class; -1: not handled by the manager
  uint8_t flags = 0;
  float distance = 1000.0f;             // how far the object is seen, metres
};

static_assert(sizeof(VuvLodData) == 32, "the level-of-detail record is 32 bytes");

// The record of scene objects made without one of their own (shadow proxies): no levels, no
// class, so the scene manager draws them in its sorted pass, back to front with the
// transparent objects, up to 1000 m deep.
inline const VuvLodData rednoloddata = [] {
  VuvLodData record;
  record.costs[3] = 0;
  return record;
}();
