/*
 * Limits a dispenser to one live released unit and gives its owner control of that unit. Fire
 * stores the unit in mRemote, and that handle drives the rest: CheckFire and CheckCharge refuse
 * while it resolves, Update turns trigger and reload into entering or killing the unit, and
 * NetFields carries it to clients. Once the unit is gone, Get yields null and the weapon can
 * release again.
 */
#include "weapon/WeaponRemote.h"

#include <new>

#include "entity/Controllable.h"
#include "entity/Entity.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "entity/GameObjectClass.h"
#include "entity/NetRecordHooks.h"
#include "entity/PropertyValue.h"
#include "net/transport/NetFieldIo.h"
#include "weapon/DamageDesc.h"

WeaponRemoteClass::WeaponRemoteClass(uint32_t typeId)
    : WeaponDispenserClass("WeaponRemoteClass", typeId) {}

WeaponRemoteClass::WeaponRemoteClass(WeaponRemoteClass* base, uint32_t typeId)
    : WeaponDispenserClass(base, typeId),
      enterOnRelease(base->enterOnRelease),
      allowSelfDestruct(base->allowSelfDestruct) {}

WeaponClass* WeaponRemoteClass::Derive(uint32_t typeId) {
  return new (std::nothrow) WeaponRemoteClass(this, typeId);
}

Weapon* WeaponRemoteClass::Build(const WeaponDesc& desc) {
  static_assert(sizeof(WeaponRemote) <= Weapon::kPoolBlockSize, "a remote weapon fits a weapon block");
  if (Weapon::PoolFull()) return nullptr;
  return new WeaponRemote(this, desc);
}

void WeaponRemoteClass::SetProperty(uint32_t hash, const char* value) {
  switch (hash) {
    case kEnterOnRelease: entity_detail::SetFlag(value, enterOnRelease); return;
    case kAllowSelfDestruct: entity_detail::SetFlag(value, allowSelfDestruct); return;
    default: WeaponDispenserClass::SetProperty(hash, value); return;
  }
}

WeaponRemote::~WeaponRemote() {
  // A unit that went earlier resolves to null and is skipped. The kill passes a default
  // DamageOwner, unlike the self-destruct in Update, which fills one in.
  if (GameObject* unit = mRemote.Get()) unit->InstantDeath(DamageOwner(), false);
}

void WeaponRemote::EnterUnit() {
  GameObject* unit = mRemote.Get();
  Controllable* pilot = mOwner != nullptr ? mOwner->GetPilot() : nullptr;
  if (unit != nullptr && pilot != nullptr) pilot->EnterRemote(unit);
}

Entity* WeaponRemote::Fire() {
  if (GameHooks::ClientWorld()) return nullptr;
  Entity* entity = WeaponDispenser::Fire();
  if (entity == nullptr) return nullptr;
  GameObject* unit = entity->GetGameObject();
  // A dropped entity without a game object still counts as a shot, so it is returned but not
  // tracked.
  if (unit == nullptr) return entity;
  // A unit already held is kept, and EnterUnit below then enters that one, not the entity just
  // dropped.
  if (mRemote.Get() == nullptr) mRemote = unit;
  if (RemoteClass()->enterOnRelease) EnterUnit();
  return entity;
}

bool WeaponRemote::CheckFire() {
  return mRemote.Get() == nullptr && WeaponDispenser::CheckFire();
}

bool WeaponRemote::CheckCharge() {
  return mRemote.Get() == nullptr && WeaponDispenser::CheckCharge();
}

bool WeaponRemote::Update(float dt) {
  GameObject* unit = mRemote.Get();
  if (mSelected && unit != nullptr && !GameHooks::ClientWorld()) {
    // The trigger wins when both inputs come in one update. Without a pilot this test fails and
    // reload is still considered.
    if (Trigger() == 1 && mOwner != nullptr && mOwner->GetPilot() != nullptr) {
      EnterUnit();
    } else if (mReload != nullptr && *mReload == 1 && RemoteClass()->allowSelfDestruct) {
      DamageOwner owner;
      owner.character = mOwner != nullptr ? mOwner->GetCharacter() : nullptr;
      owner.team = unit->GetTeam();
      owner.objectClass = unit->GetGameObjectClass();
      owner.weaponClass = mFirstClass;
      unit->InstantDeath(owner, false);
    }
  }
  return WeaponDispenser::Update(dt);
}

GameObject* WeaponRemote::GetRemote() { return mRemote.Get(); }

void WeaponRemote::NetFields(NetFieldIo& io) {
  WeaponDispenser::NetFields(io);
  // A unit that is gone (its serial changed) counts as none; one not in this update as slot 63,
  // which the client finds as none.
  GameObject* unit = mRemote.Get();
  bool present = unit != nullptr;
  uint32_t slot = NetRecordHooks::ObjectSlot(unit);
  io.Flag(present);
  if (present) io.Count(slot, NetRecordHooks::kSlotBits);
  // Writing ends here. A failed read also leaves before mRemote is touched, so the previous unit
  // stays.
  if (!io.Reading() || io.Failed()) return;
  // Cleared before the lookup, so a slot that finds no object leaves no unit instead of the old
  // one.
  mRemote.Clear();
  if (present) {
    if (GameObject* copy = NetRecordHooks::ClientObject(slot)) mRemote.Set(copy);
  }
}
