#include "render/VuvModel.h"

#include "core/VekNotBuilt.h"
#include "core/VekHash.h"
#include "render/VuvSegment.h"
#include "render/VuvSkeleton.h"

VekHashTable<VuvModel::kTableSlots> VuvModel::_HashTable;

void VuvModel::Read(VekFileChunk&) { VEK_NOT_BUILT("VuvModel::Read"); }

bool VuvModel::FindBone(uint32_t bone, VekMatrix* matrix, uint32_t* parent) const {
  for (const Info::Bone& b : mInfo.bones) {
    if (b.key != bone) continue;
    if (matrix) *matrix = b.matrix;
    if (parent) *parent = b.parent;
    return true;
  }
  return false;
}

void VuvModel::SetupPose(VuvPose&) const {}

void VuvModel::Render(const VekMatrix& matrix, const VuvPose*, VuvColor colour, uint32_t flags,
                      VuvShadingPose*) const {
  if (sRenderObserver) sRenderObserver(*this, matrix, colour, flags);
}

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
