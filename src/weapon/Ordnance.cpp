/*
 * Carries a shot from its charge level to its end. The constructor settles the level in force and
 * the fraction toward the next one, which life span and damage then share. After that two calls
 * drive the shot: Update counts down its life, and CheckCollision casts a ray over the segment
 * moved and passes a hit to Collide. Either one returns false when the shot is finished. SetOff
 * stands apart and decides which worlds build a follow-up shot.
 */
#include "weapon/Ordnance.h"

#include <cmath>

#include "collision/CollisionManager.h"
#include "collision/CollisionObject.h"
#include "core/VekError.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "rules/Character.h"
#include "rules/PlayerStats.h"
#include "weapon/ExplosionClass.h"
#include "weapon/OrdnanceClass.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponCannon.h"
#include "weapon/detail/PoolBlock.h"

MemoryPool Ordnance::sMemoryPool("Ordnance");

bool Ordnance::PoolFull() {
  // A pool that is not built yet counts as having room, so BuildIn goes on to operator new.
  return sMemoryPool.IsBuilt() && sMemoryPool.GetInUse() >= sMemoryPool.GetCount();
}

void* Ordnance::operator new(size_t size) {
  return weapon_detail::PoolBlock(sMemoryPool, kPoolBlockSize, size);
}

Ordnance::Ordnance(OrdnanceClass* definition, const OrdnanceDesc& desc)
    : mClass(definition), mRequested(definition), mPosition(desc.position), mOwner(desc.ownerObject),
      mDamageOwner(desc.GetDamageOwner()),
      mFoleyCollider(definition->GetFoleyColliderClass()),
      mFoleyCollidee(definition->GetFoleyCollideeClass()) {
  OrdnanceClass* level = definition;
  // Climbs while the charge is above the next threshold. The last level must name itself as its
  // next, which ends the loop; a null link would be dereferenced. With thresholds 0, 0.5 and 1, a
  // charge of 0.75 stops at the 0.5 level, and a charge of exactly 0.5 stays on the first level
  // with a fraction of 1.
  while (level->GetNextCharge() != level && desc.charge > level->GetNextCharge()->GetChargeThreshold()) {
    level = level->GetNextCharge();
  }
  mClass = level;
  const OrdnanceClass* next = level->GetNextCharge();
  // The fraction stays 0 for a charge below the first threshold and on the last level, where the
  // two thresholds are equal and the division would be by zero. In the example above it is (0.75 -
  // 0.5) / 0.5 = 0.5.
  if (!(desc.charge < level->GetChargeThreshold()) && next->GetChargeThreshold() > level->GetChargeThreshold()) {
    mChargeFraction = (desc.charge - level->GetChargeThreshold()) /
                      (next->GetChargeThreshold() - level->GetChargeThreshold());
  }
  // A fraction of 0.5 between life spans of 2 and 4 seconds gives 3.
  mLifeLeft = level->GetLifeSpan() + mChargeFraction * (next->GetLifeSpan() - level->GetLifeSpan());
  // The trail follows the shot where effects are shown (BuildEffect makes none in a host's
  // world).
  if (SKEffectClass* trail = definition->GetTrailEffect()) {
    mTrailEffect = trail->BuildEffect();
    if (SKEffectObject* effect = mTrailEffect.Get()) {
      effect->AttachEffectToVector(&mPosition, true);
      effect->SetOrientation(desc.direction);
    }
  }
  // The shooter's statistics count each shot once: the world that decides what it hits, not
  // the client's copy of a shot the host has made already.
  if (desc.character != nullptr && !GameHooks::ClientWorld()) {
    if (PlayerStats* record = PlayerStats::Find(desc.character)) record->AddShot();
  }
  mFlightSound.Play(level->GetOrdnanceSound(), mPosition, VekVector3(0.0f, 0.0f, 0.0f));
  if (desc.weapon != nullptr) desc.weapon->SignalFire();
}

Ordnance::~Ordnance() {
  // A shot that BuildIn made with listed false was never added to the collision manager, so there
  // is nothing to remove.
  if (mCollisionLink.GetOwner() != nullptr) CollisionManager::RemoveOrdnance(this);
  DeactivateThread();
  if (SKEffectObject* trail = mTrailEffect.Get()) trail->DeactivateEffect();
  mFlightSound.Stop();
}

void Ordnance::OrientTrail(const VekVector3& direction) {
  if (SKEffectObject* trail = mTrailEffect.Get()) trail->SetOrientation(direction);
}

// BuildIn calls this once the kind is fully constructed, so the scheduler and the collision
// manager meet its own overrides.
void Ordnance::Register() {
  ActivateThread(kPriority, kThreadTurn);
  CollisionManager::AddOrdnance(this);
}

bool Ordnance::Update(float dt) {
  mFlightSound.Update(mPosition, GetVelocity());
  if (mUseLifeSpan) {
    mLifeLeft -= dt;
    if (mLifeLeft <= 0.0f) {
      // Only a life that runs out makes the expire explosion; a shot that drops below the floor
      // goes without one.
      if (ExplosionClass* expire = mClass->GetExplosionExpire()) {
        expire->CreateExplosion(mPosition, mDamageOwner, false);
      }
      mFlightSound.Stop();
      return false;
    }
  }
  return mPosition.y >= kFloor;
}

bool Ordnance::CheckCollision() { return TestSegment(0.0f); }

bool Ordnance::TestSegment(float lead) {
  const VekVector3 from = GetOldPosition();
  const VekVector3 to = GetPosition();
  const VekVector3 delta = to - from;
  const float step = Length(delta);
  // A shot that has not moved has no direction to cast along. The base class returns the same
  // position for old and new, so a kind must override GetOldPosition to be tested at all.
  if (!(step > 0.0f)) return true;
  const VekVector3 direction = delta * (1.0f / step);
  const VekVector3 start = from - direction * lead;
  const float length = step + 2.0f * lead;
  const GameObject* owner = mOwner.Get();
  const GameObject* ignore[1] = {owner};
  CollisionObject* hit = nullptr;
  VekVector3 normal(0.0f, 1.0f, 0.0f);
  const int32_t mask = kRayMask | (mHitStatic ? kStaticRayMask : 0);
  // The ray passes over the shooter; once he is gone the count is 0 and the null entry is not
  // used. With a move of 3 metres and a lead of 0.5, the ray is 4 long, and a fraction of 0.5 puts
  // the hit 1.5 metres past the old position.
  const float fraction = CollisionManager::RayHit(start, direction, length, hit, &normal, ignore,
                                                  owner ? 1 : 0, mask, true);
  if (fraction >= 1.0f || hit == nullptr) return true;
  const int body = CollisionManager::GetInstance() ? CollisionManager::GetInstance()->GetLastRayBody() : 0;
  return !Collide(hit, start + direction * (length * fraction), normal, body);
}

bool Ordnance::Collide(CollisionObject* object, const VekVector3& point, const VekVector3& normal, int) {
  // A leaf patch shows its leaves and lets the shot through.
  if (object->GetCollisionType() == kCollisionLeafPatch) return false;
  // Set before the sounds below, which are given the address of mPosition.
  mPosition = point;
  if (ExplosionClass* impact = mClass->GetExplosionImpact()) {
    impact->CreateExplosion(point + normal * kCollisionOffset, mDamageOwner, false);
  }
  mClass->GetCollisionSound().Play(&mPosition, nullptr, false, true);
  // Collision foley, both ways: the shot's record for what it hit, the hit object's for a shot.
  // Both look at the hit point (the surface normal is no place to test the water at).
  mFoleyCollider.CollisionCallback(object->GetCollisionType(), &object->GetFoleyCollidee(), &point);
  object->GetFoleyCollider().CollisionCallback(kCollisionOrdnance, &mFoleyCollidee, &point);
  if (const FoleyFXImpact* impact = mFoleyCollider.GetFoleyFX<FoleyFXImpact>()) {
    impact->GetSound()->Play(&mPosition, nullptr, false, true);
  }
  return true;
}

void Ordnance::SetOff(OrdnanceClass* definition, const OrdnanceDesc& shot) {
  const bool host = !GameHooks::ClientWorld();
  if (host && GameHooks::NetworkPlay() && WeaponCannon::sCreateOrdnanceEvent != nullptr) {
    WeaponCannon::sCreateOrdnanceEvent(definition, shot);
  }
  if (host || (shot.character != nullptr && shot.character->IsLocalPlayer())) definition->Build(shot);
}

// Only the damage and the scales are blended; the other fields stay those of the level in force.
// Damages of 100 and 200 with a fraction of 0.25 give 125.
DamageDesc Ordnance::GetDamage() const {
  DamageDesc damage = mClass->GetDamageTemplate();
  damage.owner = mDamageOwner;
  if (mChargeFraction > 0.0f) {
    const DamageDesc& next = mClass->GetNextCharge()->GetDamageTemplate();
    damage.damage += mChargeFraction * (next.damage - damage.damage);
    for (int i = 0; i < DamageDesc::kScaleCount; ++i) {
      damage.scale[i] += mChargeFraction * (next.scale[i] - damage.scale[i]);
    }
  }
  return damage;
}
