#include "render/VuvModel.h"

#include "core/VekNotBuilt.h"
#include "core/VekHash.h"
#include "render/VuvSegment.h"
#include "render/VuvSkeleton.h"

VekHashTable<VuvModel::kTableSlots> VuvModel::_HashTable;

void VuvModel::Read(VekFileChunk&) { VEK_NOT_BUILT("VuvModel::Read"); }

bool VuvModel::FindBone(uint32_t, VekMatrix*, uint32_t*) const { return false; }

void VuvModel::SetupPose(VuvPose&) const {}

void VuvModel::Render(const VekMatrix&, const VuvPose*, VuvColor, uint32_t,
                      VuvShadingPose*) const {}

VuvShadingState* VuvModel::CreateShadingState(uint32_t meshName) const {
  for (const VuvSegment* segment : mSegments) {
    if (segment->GetMeshName() == meshName) return segment->CreateShadingState();
  }
  return nullptr;
}

uint32_t VuvModel::GetBoneIndex(const char* name) const {
  if (!mSkeleton) return 0;
  const uint32_t key = VekTEMPHash(name);
  for (uint32_t i = 0; i < mSkeleton->GetBoneCount(); ++i) {
    if (mSkeleton->GetBone(i).nameHash == key) return i;
  }
  return 0;
}

void VuvModel::SetName(const std::string& name) {
  mName = name;
  mNameHash = VekHash(name.c_str()).Get();
}
