#pragma once
// WeaponDispenser: a weapon that drops or throws a placed entity instead of ordnance (a health
// or ammunition pack, a mine, a charge, a small droid), after a release time, with an optional
// charge that sets the throw's strength. Each character may keep a limited number of live
// entities of one dispenser definition: dropping one more kills the oldest at once. The lists
// live in the definition, one per character slot (450 slots; a character beyond them is not
// tracked), so every weapon of one definition shares a character's limit; a weapon binds its
// owner character's list in its update and drops the dead and removed entries there.
//
// A dropped unit driven by an AI unit controller is ordered at once to repair the weapon's
// target or its owner. Only a host (or a game without networking) builds entities.
//
// WeaponDispenserClass is the definition, root of "dispenser" and the base of the detonator's
// and the remote unit's definitions. Main thread only.

#include <cstdint>

#include "core/VekHandle.h"
#include "core/VekHash.h"
#include "core/VuvHeapObject.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponClass.h"

class Entity;
class EntityClass;
class GameObject;
class UnitController;

class WeaponDispenserClass : public WeaponClass {
 public:
  static constexpr uint32_t rttiHashWeaponDispenserClass = VekHash("WeaponDispenserClass").Get();
  static constexpr int kCharacterSlots = 450;
  static constexpr int kMaxItemsLimit = 256;  // live entities one character may keep
  static constexpr float kMinShotDelay = 0.01f;
  static constexpr uint32_t kOrdnanceName = 0xf8899c5e;
  static constexpr uint32_t kOrdnance = 0x399bf05d;
  static constexpr uint32_t kVelocity = 0x32741c32;
  static constexpr uint32_t kShotDelay = 0xd9356908;
  static constexpr uint32_t kInitialSalvoDelay = 0xc8388d9d;
  static constexpr uint32_t kMaxPressedTime = 0x2819ffa0;
  static constexpr uint32_t kMinStrength = 0x4d832102;
  static constexpr uint32_t kMaxStrength = 0x40bd9b1c;
  static constexpr uint32_t kMaxItems = 0x54c3c993;
  static constexpr uint32_t kHideOnFire = 0x5578d44c;

  explicit WeaponDispenserClass(uint32_t typeId);
  WeaponDispenserClass(WeaponDispenserClass* base, uint32_t typeId);
  ~WeaponDispenserClass() override;

  WeaponClass* Derive(uint32_t typeId) override;
  Weapon* Build(const WeaponDesc& desc) override;
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashWeaponDispenserClass || WeaponClass::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashWeaponDispenserClass; }
  const char* GetDerivedRttiName() const override { return "WeaponDispenserClass"; }
  void SetProperty(uint32_t hash, const char* value) override;
  // Empties every character's list and, with a limit, makes the lists' block.
  void PostReadInit() override;

  // One entry of a character's list: a handle, in a block of the definition's heap.
  struct ItemSlot : VuvHeapObject {
    VekHandle<GameObject> handle;
  };

  // A character slot's list of live entities (oldest first) and its count; null outside the
  // slots or without a limit.
  ItemSlot* GetItemList(int character);
  int* GetItemCountPtr(int character);

  EntityClass* itemClass = nullptr;  // null: nothing is dropped
  float velocity = 10.0f;            // throw speed at full strength, m/s
  float shotDelay = 0.125f;          // seconds of the fire state after the drop, and of empty
  float releaseTime = 0.3f;          // seconds from the fire state to the drop
  float maxChargeTime = 0.0f;        // seconds to a full charge; 0: no charge
  float minStrength = 0.3f;
  float maxStrength = 1.0f;
  int maxItems = 0;                  // live entities per character; 0: no limit, no tracking
  bool hideOnFire = true;

 protected:
  // The root of a derived kind (the kind names its own definition class).
  WeaponDispenserClass(const char* kindName, uint32_t typeId);

 private:
  void FreeItems();

  ItemSlot* mItemBlock = nullptr;  // maxItems x 450 handles, in the heap current at reading
  int mItemBlockItems = 0;         // the limit the block was made for
  int mItemCounts[kCharacterSlots] = {};
};

class WeaponDispenser : public Weapon {
 public:
  static constexpr uint32_t rttiHashWeaponDispenser = VekHash("WeaponDispenser").Get();

  // The AI's droid repair order for a dropped unit: the object to repair and the object it
  // belongs to. Installed by the AI; null: no order is given.
  static inline void (*sDroidRepairOrder)(UnitController* controller, GameObject* repair,
                                          GameObject* owner) = nullptr;

  WeaponDispenser(WeaponDispenserClass* definition, const WeaponDesc& desc);

  // Binds the owner character's list and drops its dead and removed entries, then runs the
  // state machine.
  bool Update(float dt) override;
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashWeaponDispenser || Weapon::IsRtti(hash);
  }
  uint32_t GetDerivedRtti() const override { return rttiHashWeaponDispenser; }
  const char* GetDerivedRttiName() const override { return "WeaponDispenser"; }

  // The owner character's live entities of this definition; 0 before the list is bound.
  int GetItemCount() const { return mItemCount != nullptr ? *mItemCount : 0; }
  const WeaponDispenserClass::ItemSlot* GetItemList() const { return mItemList; }
  bool IsHidden() const { return mHidden; }
  float GetThrowCharge() const { return mCharge; }

  // Builds the entity now (host only): the placement from the aimer, the throw velocity, the
  // owner's team, the repair order and the list entry. Null when nothing was built.
  virtual Entity* Fire();

 protected:
  // The drop strength (also the detonator's and the remote's).
  void NetFields(NetFieldIo& io) override;
  WeaponDispenserClass* Definition() const { return static_cast<WeaponDispenserClass*>(mFirstClass); }
  // The entry index 0 of the bound list leaves it; the later entries move down.
  void RemoveOldest();

  void EnterFire() override;
  bool UpdateFire(float dt) override;
  void EnterCharge() override;
  bool UpdateCharge(float dt) override;
  void ExitReload() override;
  void EnterEmpty() override;
  void ExitEmpty() override { mHidden = false; }
  bool CheckCharge() override;
  bool CheckFire() override;
  bool FireDone() override;

  bool mThrown = false;
  float mCharge = 0.0f;
  WeaponDispenserClass::ItemSlot* mItemList = nullptr;
  int* mItemCount = nullptr;
};
