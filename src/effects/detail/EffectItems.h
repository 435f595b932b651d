#pragma once
// The walk over a definition scope shared by the effect readers whose items are numbers.

#include "core/VekConfig.h"
#include "core/VekError.h"

namespace effect_items {

// The scope's next item whose values are all finite numbers. An item holding one that is not
// (a damaged file) is passed over with a warning naming the reader, and the field it sets
// keeps its value: a life span or a size that is no number would otherwise never end or
// spread into every vertex drawn.
inline bool NextFiniteItem(VekConfig& config, const char* reader) {
  while (config.ReadNextItem()) {
    if (config.ValuesFinite()) return true;
    VEK_WARN("%s: item 0x%08x holds a value that is not a number; skipped", reader, config.GetKey());
  }
  return false;
}

}  // namespace effect_items
