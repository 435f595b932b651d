/*
 * Counts down in the charge state, waits out an optional orbital strike in the fire state, and
 * kills the carrier on leaving it. EnterCharge sets the timer and limit that CheckCharge and
 * CheckFire compare, so it must run before they are asked in the charge state. EnterFire stores
 * the strike handle that FireDone polls.
 */
#include "weapon/WeaponDestruct.h"

#include <new>

#include "collision/CollisionObject.h"
#include "entity/Controllable.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "entity/GameObjectClass.h"
#include "entity/PropertyValue.h"
#include "weapon/ExplosionClass.h"

namespace {

enum : uint32_t { kMaxPressedTime = 0x2819FFA0, kDestructChargePitch = 0x4C5AA5AA, kDestructExplosion = 0xCA0C1378 };

}  // namespace

WeaponDestructClass::WeaponDestructClass(uint32_t typeId) : WeaponClass("WeaponDestructClass", typeId) {
  affiliationMask = 0;
  targetKindMask = 0;
}

WeaponDestructClass::WeaponDestructClass(WeaponDestructClass* base, uint32_t typeId)
    : WeaponClass(base, typeId), strike(base->strike), countdown(base->countdown), explosion(base->explosion) {}

WeaponClass* WeaponDestructClass::Derive(uint32_t typeId) {
  return new (std::nothrow) WeaponDestructClass(this, typeId);
}

Weapon* WeaponDestructClass::Build(const WeaponDesc& desc) {
  static_assert(sizeof(WeaponDestruct) <= Weapon::kPoolBlockSize, "a self-destruct weapon fits a weapon block");
  if (Weapon::PoolFull()) return nullptr;
  return new WeaponDestruct(this, desc);
}

void WeaponDestructClass::SetProperty(uint32_t hash, const char* value) {
  switch (hash) {
    case kMaxPressedTime: entity_detail::SetFloat(value, countdown); return;
    case kDestructChargePitch: entity_detail::SetFloat(value, chargeSoundPitch); return;
    case kDestructExplosion:
      // An empty value clears an explosion taken over from the base definition.
      explosion = value[0] == '\0' ? nullptr : ExplosionClass::Find(VekHash(value).Get());
      return;
    default:
      if (strike.SetProperty(hash, value)) return;
      WeaponClass::SetProperty(hash, value);
      return;
  }
}

// Only the turn of the press starts the countdown; the trigger isn't read while charging, so
// releasing it cancels nothing.
bool WeaponDestruct::CheckCharge() {
  if (mState == kIdle) return Trigger() == 1;
  return mStateTimer < mStateTimeLimit;
}

// Becomes true exactly when CheckCharge stops holding: with a countdown of 2 seconds and turns of
// 0.5, the timer passes 0.5, 1.0 and 1.5, and at 2.0 firing is due. A countdown of 0 is due at
// once.
bool WeaponDestruct::CheckFire() { return mState == kCharge && mStateTimer >= mStateTimeLimit; }

// With no strike made, the handle is null and the fire state can end at the first check.
bool WeaponDestruct::FireDone() { return mStrike.Get() == nullptr; }

void WeaponDestruct::EnterCharge() {
  Weapon::EnterCharge();
  const WeaponDestructClass* c = Destruct();
  mStateTimer = 0.0f;
  mStateTimeLimit = c->countdown;
  // Ammunition and heat are paid at the press, not when the countdown ends.
  mClipFill -= c->clipPerShot;
  mHeat += c->heatPerShot;
  // A carrier losing health over time stops losing it while the countdown runs.
  GameObject* object = mOwner != nullptr ? mOwner->GetGameObject() : nullptr;
  if (object != nullptr && object->GetAddHealth() < 0.0f) object->SetAddHealth(0.0f);
}

bool WeaponDestruct::UpdateCharge(float dt) {
  mStateTimer += dt;
  return Weapon::UpdateCharge(dt);
}

namespace {

// Where the carrier is: its collision object's position, else its matrix.
VekVector3 CarrierPosition(GameObject* object) {
  if (const CollisionObject* body = object->GetCollisionObject()) return body->GetPosition();
  return VekVector3(object->GetMatrix().GetTranslation());
}

}  // namespace

void WeaponDestruct::EnterFire() {
  // The countdown's sound stops; no fire sound plays.
  Weapon::ExitCharge();
  const WeaponDestructClass* c = Destruct();
  GameObject* object = mOwner != nullptr ? mOwner->GetGameObject() : nullptr;
  // Strikes exist in the host world only; a client world sees the shots through the host's events.
  if (c->strike.mOrdnance == nullptr || object == nullptr || GameHooks::ClientWorld()) return;
  OrbitalStrikeDesc desc;
  // The strike's target is fixed here, while ExitFire reads the position again, so a carrier that
  // moved meanwhile explodes where it then stands.
  desc.target = CarrierPosition(object);
  desc.owner = {mOwner->GetCharacter(), object->GetTeam(), object->GetGameObjectClass(), mCurClass};
  mStrike = new OrbitalStrike(&c->strike, desc);
}

void WeaponDestruct::ExitFire() {
  Weapon::ExitFire();
  GameObject* object = mOwner != nullptr ? mOwner->GetGameObject() : nullptr;
  if (object == nullptr) return;
  // Built once, so the explosion and the death carry the same owner data.
  const DamageOwner owner{mOwner->GetCharacter(), object->GetTeam(), object->GetGameObjectClass(), mCurClass};
  if (ExplosionClass* blast = Destruct()->explosion) blast->CreateExplosion(CarrierPosition(object), owner, false);
  object->InstantDeath(owner, false);
}
