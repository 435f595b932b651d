#pragma once
// EntityCarrierClass: the definition of a carrier type, a flyer type with up to four cargo
// slots (points under its body, given as offsets or as bones of its model) and the sounds of
// attaching and releasing cargo. The root "carrier" is the root flyer with no pilot seat of
// its own (pilot type none); a derived type copies the base's slots but names its own sounds.
// A CargoNode key must follow the geometry key (it reads the model's bones). Main thread only.

#include <cstdint>

#include "core/VekHash.h"
#include "core/VekVector3.h"
#include "sound/GameSound.h"
#include "vehicle/EntityFlyerClass.h"

// One cargo slot record: the bone it was taken from (0 for a plain offset) and the slot point
// in the carrier's own frame.
struct CargoSlotDef {
  uint32_t mNode = 0;  // VekTEMPHash of the bone
  VekVector3 mOffset{0.0f, 0.0f, 0.0f};
};

class EntityCarrierClass : public EntityFlyerClass {
 public:
  static constexpr uint32_t rttiHashEntityCarrierClass = VekHash("EntityCarrierClass").Get();
  static constexpr int kMaxCargoSlots = 4;

  // Property keys.
  static constexpr uint32_t kCargoNode = 0x3e2c4da4;
  static constexpr uint32_t kCargoOffset = 0x910a89fc;
  static constexpr uint32_t kCargoAttachSound = 0x759c8f54;
  static constexpr uint32_t kCargoReleaseSound = 0x8897db28;

  explicit EntityCarrierClass(uint32_t typeId);
  EntityCarrierClass(EntityCarrierClass* base, uint32_t typeId);
  ~EntityCarrierClass() override;

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashEntityCarrierClass || EntityFlyerClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashEntityCarrierClass; }
  const char* GetDerivedRttiName() const override { return "EntityCarrierClass"; }
  EntityClass* Derive(uint32_t typeId) override;
  // A carrier from the "EntityCarrier" pool; null when the pool is full.
  Entity* Build(const EntityDesc& desc) override;
  // The cargo keys; every other key is the flyer's. A fifth slot is refused with a warning.
  void SetProperty(uint32_t hash, const char* value) override;

  CargoSlotDef mCargoSlotDefs[kMaxCargoSlots];
  int32_t mNumCargoSlots = 0;
  GameSound mAttachSound;
  GameSound mReleaseSound;

 private:
  // The record the next cargo key fills, or null (with a warning) when all four are taken.
  CargoSlotDef* NextRecord();
};
