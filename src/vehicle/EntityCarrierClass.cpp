/*
 * Builds a carrier definition from property keys. Both cargo keys ask NextRecord for the first
 * free slot record and raise the count only once it is filled; Build then hands the finished
 * definition to the pool.
 */
#include "vehicle/EntityCarrierClass.h"

#include <new>

#include "core/VekError.h"
#include "vehicle/VehiclePools.h"
#include "vehicle/detail/VehicleDefinitionReading.h"

EntityCarrierClass::EntityCarrierClass(uint32_t typeId) : EntityFlyerClass(typeId) {
  mControllableClass.pilotType = ControllableClass::kPilotNone;
}

EntityCarrierClass::EntityCarrierClass(EntityCarrierClass* base, uint32_t typeId)
    : EntityFlyerClass(base, typeId) {
  // Slots named by the derived type follow the inherited ones: with two in the base, its first
  // cargo key fills index 2.
  for (int i = 0; i < kMaxCargoSlots; ++i) mCargoSlotDefs[i] = base->mCargoSlotDefs[i];
  mNumCargoSlots = base->mNumCargoSlots;
}

EntityCarrierClass::~EntityCarrierClass() = default;

EntityClass* EntityCarrierClass::Derive(uint32_t typeId) {
  return new (std::nothrow) EntityCarrierClass(this, typeId);
}

Entity* EntityCarrierClass::Build(const EntityDesc& desc) {
  return VehiclePools::BuildCarrier(this, desc);
}

// Does not claim the record; the caller must raise mNumCargoSlots, or the next call returns the
// same one.
CargoSlotDef* EntityCarrierClass::NextRecord() {
  if (mNumCargoSlots >= kMaxCargoSlots) {
    VEK_WARN("carrier: a cargo slot beyond the four a carrier has is ignored");
    return nullptr;
  }
  return &mCargoSlotDefs[mNumCargoSlots];
}

void EntityCarrierClass::SetProperty(uint32_t hash, const char* value) {
  if (!value) return;
  switch (hash) {
    case kCargoNode:
      if (CargoSlotDef* record = NextRecord()) {
        record->mNode = VekTEMPHash(value);
        // A bone the model lacks adds no slot: the next cargo key fills the same record.
        if (vehicle_detail::FindBonePosition(GetRenderModel(), record->mNode, record->mOffset)) {
          ++mNumCargoSlots;
        }
      }
      return;
    case kCargoOffset:
      if (CargoSlotDef* record = NextRecord()) {
        // Cleared because a bone lookup that failed earlier may have left its hash in this same
        // record.
        record->mNode = 0;
        vehicle_detail::ReadVector(value, record->mOffset);
        ++mNumCargoSlots;
      }
      return;
    case kCargoAttachSound: mAttachSound.SetID(value); return;
    case kCargoReleaseSound: mReleaseSound.SetID(value); return;
    default: EntityFlyerClass::SetProperty(hash, value); return;
  }
}
