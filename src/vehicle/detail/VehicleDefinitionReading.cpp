#include "vehicle/detail/VehicleDefinitionReading.h"

#include <algorithm>

#include "entity/EntityGeometryClass.h"
#include "entity/detail/PropertyValue.h"
#include "render/VuvModel.h"
#include "render/VuvSkeleton.h"

namespace vehicle_detail {

namespace {

struct Section {
  uint32_t valueHash;
  int index;
};
constexpr Section kSections[] = {
    {0xea20fef2, 0}, {0xfb2aa4b7, 0}, {0xe920fd5f, 1}, {0xe820fbcc, 2}, {0xe720fa39, 3},
    {0xe620f8a6, 4}, {0xe520f713, 5}, {0xe420f580, 6}, {0xf3210d1d, 7}, {0xdbaa7975, -1},
};
constexpr uint32_t kMaxBoneSearch = 128;

}  // namespace

int TurretSectionOf(uint32_t valueHash) {
  for (const Section& s : kSections) {
    if (s.valueHash == valueHash) return s.index;
  }
  return -1;
}

void ReadVector(const char* text, VekVector3& v) {
  using entity_detail::ReadFloat;
  ReadFloat(text, v.x) && ReadFloat(text, v.y) && ReadFloat(text, v.z);
}

bool FindBonePosition(const VuvModel* model, uint32_t boneHash, VekVector3& position) {
  const VuvSkeleton* skeleton = model ? model->GetSkeleton() : nullptr;
  if (!skeleton) return false;
  const uint32_t count = std::min<uint32_t>(skeleton->GetBoneCount(), kMaxBoneSearch);
  for (uint32_t i = 0; i < count; ++i) {
    if (skeleton->GetBone(i).nameHash == boneHash) {
      position = skeleton->GetBone(i).bind.GetTranslation();
      return true;
    }
  }
  return false;
}

void ReleaseDefinitionBodies(uint32_t classRtti) {
  for (EntityClass* c = EntityClass::GetFirst(); c; c = c->GetNext()) {
    if (c->IsRtti(classRtti)) static_cast<EntityGeometryClass*>(c)->GetCollisionModel().ClearAll(true);
  }
}

}  // namespace vehicle_detail
