#pragma once
// EntityCarrier: a flyer that carries up to four objects as cargo, hung rigidly at the slot
// points of its definition. While carried, cargo is out of the collision world and takes the
// carrier's matrix and velocity every turn; the carrier's task runs at priority -1, after the
// cargo's own update (0) and before the collision step (-10). It has no post-collision task.
//
// Slots hold handles (pointer and serial): cargo destroyed while carried reads as empty.
// Contacts with an object taken as cargo are ignored until the slot takes other cargo; that
// object is also kept by handle, so a pool block reused by another object is not mistaken for
// it. A carrier that dies kills and drops what it carries; one destroyed with cargo still
// attached gives that cargo back to the collision world as a rigid body. Instances come from
// the "EntityCarrier" pool. Main thread only.

#include <cstdint>

#include "core/VekHandle.h"
#include "core/VekHash.h"
#include "core/VekVector3.h"
#include "vehicle/EntityCarrierClass.h"
#include "vehicle/EntityFlyer.h"

class EntityCarrier : public EntityFlyer {
 public:
  static constexpr uint32_t rttiHashEntityCarrier = VekHash("EntityCarrier").Get();
  static constexpr int kUpdatePriority = -1;
  static constexpr int kMaxCargoSlots = EntityCarrierClass::kMaxCargoSlots;

  // One slot: the cargo's origin in the carrier's frame, and the cargo.
  struct CargoSlot {
    VekVector3 mOffset{0.0f, 0.0f, 0.0f};
    VekHandle<GameObject> mCargo;
  };

  // A flyer with empty slots whose engine runs from the start.
  EntityCarrier(EntityCarrierClass* definition, const EntityDesc& desc);
  ~EntityCarrier() override;

  // Returns the block to the "EntityCarrier" pool.
  static void operator delete(void* block);

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashEntityCarrier || EntityFlyer::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashEntityCarrier; }
  const char* GetDerivedRttiName() const override { return "EntityCarrier"; }

  // Hangs the cargo in the slot (out of the collision world); false when the slot is outside
  // the carrier's slots or already holds cargo.
  bool AttachCargo(int slot, GameObject* cargo);
  // Releases the slot's cargo as a rigid body where the carrier last put it; false when the
  // slot is outside the carrier's slots or empty.
  bool DetachCargo(int slot);
  GameObject* GetCargo(int slot) const;
  int GetCargoCount() const { return mCargoCount; }

  // Only the update task, at -1.
  void ActivatePhysics() override;
  // The flyer's turn, then the cargo follows.
  bool Update(float dt) override;
  // The cargo dies and drops, then the flyer's Kill.
  void Kill() override;
  // Contacts with its own cargo get no response.
  bool CollisionCallback(const CollisionResult& result, CollisionObject* other,
                         Restrictor* restrictor) override;

 private:
  bool ValidSlot(int slot) const { return slot >= 0 && slot < mCargoCount; }
  void Release(int slot);
  // The landed height reaches down to the lowest cargo.
  void ApplyLandedHeight();

  EntityCarrierClass* mCarrierClass;
  CargoSlot mCargoSlots[kMaxCargoSlots];
  int32_t mCargoCount = 0;
  VekHandle<GameObject> mCargoCollision[kMaxCargoSlots];  // cargo of each slot's last attach
};
