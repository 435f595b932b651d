#include "render/VuvModel.h"

#include "core/VekNotBuilt.h"

VekHashTable<VuvModel::kTableSlots> VuvModel::_HashTable;

void VuvModel::Read(VekFileChunk&) { VEK_NOT_BUILT("VuvModel::Read"); }

bool VuvModel::FindBone(uint32_t, VekMatrix*, uint32_t*) const { return false; }

void VuvModel::SetupPose(VuvPose&) const {}

void VuvModel::Render(const VekMatrix&, const VuvPose*, VuvColor, uint32_t,
                      VuvShadingPose*) const {}
