/*
 * Builds pooled pickups and runs their life in the world. A definition hands out items from one
 * shared pool, puts each in the collision manager and starts its thread; from then on contacts
 * decide whether a toucher takes it, while the turn update keeps the ambient sound on it and
 * removes it below the world floor. Creation and destruction are both reported through the network
 * hooks.
 */
#include "weapon/PowerupItem.h"

#include <new>

#include "entity/EntitySoldier.h"
#include "entity/GameHooks.h"

namespace {

MemoryPool sPool("PowerupItem");

enum : uint32_t { kPowerupSound = 0xA2A034EA, kAmbientSound = 0x65A920BA };

// A soldier whose death is being watched (seized by a prop with a death camera; the flag
// reaches the clients) picks up without the sound.
bool IsDeathTrackedSoldier(const GameObject* object) {
  return object->IsRtti(EntitySoldier::rttiHashEntitySoldier) &&
         static_cast<const EntitySoldier*>(object)->IsDeathTracked();
}

}  // namespace

MemoryPool& PowerupItemClass::GetPool() { return sPool; }

PowerupItemClass::PowerupItemClass(PowerupItemClass* base, uint32_t typeId)
    : EntityItemClass(base, typeId),
      amounts(base->amounts),
      pickupSound(base->pickupSound),
      ambientSound(base->ambientSound) {}

EntityClass* PowerupItemClass::Derive(uint32_t typeId) {
  return new (std::nothrow) PowerupItemClass(this, typeId);
}

Entity* PowerupItemClass::Build(const EntityDesc& desc) {
  MemoryPool& pool = GetPool();
  // The default of 32 blocks applies only while no count is set, and it has to be in place before
  // the pool is built.
  if (pool.GetCount() == 0 && !pool.IsBuilt()) pool.SetCount(kDefaultPoolCount);
  if (!pool.IsBuilt()) pool.SetBlockType<PowerupItem>();
  if (pool.GetInUse() >= pool.GetCount()) return nullptr;
  PowerupItem* item = pool.New<PowerupItem>(this, desc);
  if (item == nullptr) return nullptr;
  // The network layer hears of the item with the network game.
  item->AddItemToCollisionManager();
  item->ActivateThread(0, kThreadTurnMain);
  return item;
}

void PowerupItemClass::SetProperty(uint32_t hash, const char* value) {
  if (amounts.SetProperty(hash, value, false, nullptr)) return;
  switch (hash) {
    case kPowerupSound: pickupSound.SetID(value); return;
    case kAmbientSound: ambientSound.SetID(value); return;
    default: EntityItemClass::SetProperty(hash, value); return;
  }
}

PowerupItem::PowerupItem(PowerupItemClass* definition, const EntityDesc& desc)
    : EntityItem(definition, desc), mClass(definition) { GameHooks::NetCreated(this); }

PowerupItem::~PowerupItem() {
  GameHooks::NetDestroyed(this);
  mAmbient.Stop();
}

void PowerupItem::operator delete(void* block) { sPool.Free(block); }

bool PowerupItem::CollisionCallback(const CollisionResult& result, CollisionObject* other,
                                    Restrictor* restrictor) {
  // Age is the life already used up: with a life time of 20 and 19.4 left it is 0.6, past the 0.5
  // limit, so even a moving item can be taken.
  const float age = mClass->GetLifeTime() - GetLifeLeft();
  GameObject* toucher = other != nullptr ? other->GetGameObject() : nullptr;
  // Give stands last because it hands out the amounts; a toucher that takes nothing leaves the
  // item alive.
  if (IsAlive() && (IsAtRest() || age > kTakeAge) && toucher != nullptr && toucher->IsAlive() &&
      mClass->amounts.Give(toucher, 1.0f, true, nullptr)) {
    if (!IsDeathTrackedSoldier(toucher)) mClass->pickupSound.Play(&GetPosition(), nullptr, false, false);
    InstantDeath(DamageOwner{}, false);
    SetAlive(false);
    return true;
  }
  return EntityItem::CollisionCallback(result, other, restrictor);
}

bool PowerupItem::Update(float dt) {
  // A client leaves this kill to the host and carries on with the normal update.
  if (!GameHooks::ClientWorld() && GetPosition().y < kWorldFloor) {
    InstantDeath(DamageOwner{}, false);
    return false;
  }
  if (!mAmbient.IsPlaying()) {
    mAmbient.Play(mClass->ambientSound, GetPosition(), GetVelocity());
  } else {
    mAmbient.Update(GetPosition(), GetVelocity());
  }
  return EntityItem::Update(dt);
}
