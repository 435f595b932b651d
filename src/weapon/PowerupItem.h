#pragma once
// PowerupItemClass and PowerupItem: a pickup that lies in the world or falls where a unit
// dropped it, and gives health and ammunition, by the toucher's target category, to the first
// live game object that touches it once it is at rest or older than half a second. It is an
// item (EntityItem: falls, rests, runs out of life) with the pickup test added to its collision
// response, an ambient sound that follows it, and a kill when it falls out of the world (host
// world only). The root definition is "powerupitem"; instances come from the "PowerupItem"
// pool. Main thread only.

#include <cstdint>

#include "core/MemoryPool.h"
#include "core/VekHash.h"
#include "props/EntityItem.h"
#include "sound/GameSound.h"
#include "sound/GameSoundControllable.h"
#include "weapon/detail/PowerupAmounts.h"

class PowerupItemClass : public EntityItemClass {
 public:
  static constexpr uint32_t rttiHashPowerupItemClass = VekHash("PowerupItemClass").Get();
  // The pool's size when no script gave one.
  static constexpr uint32_t kDefaultPoolCount = 32;

  explicit PowerupItemClass(uint32_t typeId) : EntityItemClass(typeId) {}
  PowerupItemClass(PowerupItemClass* base, uint32_t typeId);

  EntityClass* Derive(uint32_t typeId) override;
  // An item from the pool, in the collision manager's item list and on the turn list; null
  // when the pool has no free block.
  Entity* Build(const EntityDesc& desc) override;
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashPowerupItemClass || EntityItemClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashPowerupItemClass; }
  const char* GetDerivedRttiName() const override { return "PowerupItemClass"; }
  // The amount keys and the two sounds; the rest go to the item.
  void SetProperty(uint32_t hash, const char* value) override;

  static MemoryPool& GetPool();

  weapon_detail::PowerupAmounts amounts;
  GameSound pickupSound;
  GameSound ambientSound;
};

class PowerupItem : public EntityItem {
 public:
  static constexpr uint32_t rttiHashPowerupItem = VekHash("PowerupItem").Get();
  static constexpr int kEntityType = 9;
  // Below this height the item has left the world.
  static constexpr float kWorldFloor = -500.0f;
  // Age after which a still moving item can be taken (seconds).
  static constexpr float kTakeAge = 0.5f;

  PowerupItem(PowerupItemClass* definition, const EntityDesc& desc);
  // Stops the ambient sound at once.
  ~PowerupItem() override;
  static void operator delete(void* block);

  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashPowerupItem || EntityItem::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashPowerupItem; }
  const char* GetDerivedRttiName() const override { return "PowerupItem"; }
  int GetEntityType() const override { return kEntityType; }
  bool AddToTeamManager() const override { return false; }

  // The pickup test: a live toucher that takes something kills the item (true); otherwise the
  // ordinary item response.
  bool CollisionCallback(const CollisionResult& result, CollisionObject* other,
                         Restrictor* restrictor) override;
  // The floor kill (host world), the ambient sound, then the item's own update.
  bool Update(float dt) override;

  // The network record: the item's fields (EntityItem::NetItemFields).
  void WriteObject(NetPktGroup& group, NetObjState* baseline) override;
  void ReadObject(NetPktGroup& group, NetObjState* baseline) override;

  const GameSoundControllable& GetAmbientSound() const { return mAmbient; }

 private:
  PowerupItemClass* mClass;
  GameSoundControllable mAmbient;
};
