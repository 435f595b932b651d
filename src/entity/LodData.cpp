/*
 * Builds the records that say which detail levels an object may use and what each costs. Cost i
 * and mask bit i both belong to level i.
 */
#include "entity/LodData.h"

#include "render/VuvModel.h"

namespace {

VuvLodData MakeRecord(int32_t c0, int32_t c1, int32_t c2, int32_t c3, uint32_t mask,
                      int32_t lodClass, uint8_t flags, float distance) {
  VuvLodData d;
  d.costs[0] = c0;
  d.costs[1] = c1;
  d.costs[2] = c2;
  d.costs[3] = c3;
  d.mask = mask;
  d.lodClass = lodClass;
  d.flags = flags;
  d.distance = distance;
  return d;
}

int32_t Cost(const VuvModel* model) { return model ? model->GetVertexCount() : 0; }

}  // namespace

NoLodData::NoLodData() = default;

// Mask 0x4 is bit 2, so level 2 is the one choice.
OrdnanceLodData::OrdnanceLodData()
    : VuvLodData(MakeRecord(-1, -1, 10, 0, 0x4, -1, kFallbackToLow, 1000.0f)) {}

SoldierLodData::SoldierLodData(const VuvModel* high, const VuvModel* low)
    : VuvLodData(low ? MakeRecord(Cost(high), -1, Cost(low), Cost(low), 0x5, 0, kFallbackToLow,
                                  1000.0f)
                     : MakeRecord(Cost(high), -1, 8, 0, 0x5, 0, 0, 1000.0f)) {}

// With m0 and m2 given the mask is 1 | 4 = 5. The low model sets no mask bit, but its transparent
// segments still count.
ModelLodData::ModelLodData(int lodClass, const VuvModel* m0, const VuvModel* m1,
                           const VuvModel* m2, const VuvModel* low) {
  const VuvModel* levels[4] = {m0, m1, m2, low};
  mask = 0;
  flags = 0;
  for (int i = 0; i < 4; ++i) {
    costs[i] = Cost(levels[i]);
    if (!levels[i]) continue;
    if (i < 3) mask |= 1u << i;
    if (levels[i]->HasTransparentSegment()) flags |= kHasTransparent;
  }
  if (low) flags |= kFallbackToLow | kHasLowModel;
  this->lodClass = lodClass;
}

// Copying to the base type loses nothing, as the kinds add no fields.
const VuvLodData ordnanceloddata = OrdnanceLodData();
const VuvLodData noloddata = NoLodData();
