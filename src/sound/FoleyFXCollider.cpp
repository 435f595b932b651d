/*
 * Remembers, for a moving object, the foley record that fits the material it last touched. The two
 * class halves turn property text into a class id or a group by hashing it. A contact then turns
 * the collision type or the partner's class into a group, and the group with the class id into the
 * current record, which GetFoleyFX hands out.
 */
#include "sound/FoleyFXCollider.h"

#include "core/VekHash.h"
#include "sound/GameSound.h"

bool FoleyFXColliderClass::SetProperty(uint32_t hash, const char* value) {
  if (hash != kKeyClass) return false;
  mClassId = VekHash(value).Get();
  return true;
}

bool FoleyFXCollideeClass::SetProperty(uint32_t hash, const char* value) {
  if (hash != kKeyGroup) return false;
  mGroup = FoleyFXGroup::FindByID(VekHash(value).Get());
  return true;
}

FoleyFXCollider::FoleyFXCollider(const FoleyFXColliderClass* cls) : mClass(cls) {
  const FoleyFXGroup* terrain = FoleyFXGroup::GetTerrainFX();
  if (terrain != nullptr && cls != nullptr && cls->GetFoleyFXClassID() != 0) {
    mCurrent = terrain->FindFoleyFX(cls->GetFoleyFXClassID());
    mGroup = terrain;
  }
}

bool FoleyFXCollider::CollisionCallback(int32_t otherType, const FoleyFXCollidee* other,
                                        const VekVector3* point) {
  // A point under the surface overrides the partner's type: with the surface at 5 and y at 3, even
  // a terrain contact takes the water's group.
  float surface = 0.0f;
  if (point != nullptr && GameSoundHooks::waterHeight != nullptr &&
      GameSoundHooks::waterHeight(*point, surface) && surface > point->y) {
    otherType = kTypeWater;
  }
  const FoleyFXGroup* group = nullptr;
  switch (otherType) {
    case kTypeWater: group = FoleyFXGroup::GetWaterFX(); break;
    case kTypeTerrain: group = FoleyFXGroup::GetTerrainFX(); break;
    case 1: case 2: case 4: case 8: case 16: case 256: case 512: case 1024: case 2048: case 4096:
      if (other == nullptr || other->GetClass() == nullptr) return true;
      group = other->GetClass()->GetFoleyFXGroup();
      break;
    default: return false;
  }
  if (group == nullptr || mClass == nullptr || group == mGroup) return true;
  const uint32_t classId = mClass->GetFoleyFXClassID();
  if (classId == 0) return true;
  // Stored before the lookup, so a group without a fitting record is not searched again on the
  // next contact.
  mGroup = group;
  // A group with neither the class's record nor a default one keeps the previous record.
  if (const FoleyFX* record = group->FindFoleyFX(classId)) mCurrent = record;
  return true;
}

const FoleyFX* FoleyFXCollider::GetFoleyFX(uint32_t typeHash) const {
  if (mCurrent == nullptr) return nullptr;
  // The type must match exactly: asking for FoleyFXImpact while a walker record is current gives
  // null.
  return typeHash == 0 || typeHash == mCurrent->GetDerivedRtti() ? mCurrent : nullptr;
}
