/*
 * Turns a grenade definition's text properties into settings and plays out the contacts of the
 * grenades built from it. Collide always returns false, so a hit never ends the grenade; it
 * changes velocity, gravity, mUseLifeSpan and the next alert time, and later updates act on those.
 * mSlowBounces doubles as the rest flag: once it reaches kRestBounces, further contacts no longer
 * move the grenade, make a sound or do damage.
 */
#include "weapon/OrdnanceGrenade.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "ai/AIUtil.h"
#include "collision/CollisionObject.h"
#include "collision/CollisionObjectType.h"
#include "effects/WaterEffect.h"
#include "world/VuvWater.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "entity/PropertyValue.h"
#include "render/VuvModel.h"

namespace {

enum : uint32_t {
  kBounciness = 0x678DE338, kFriction = 0xA51BE2BB, kWaterImpactSound = 0x2297E47D,
  kFoliageImpactSound = 0xB8C524F1, kBounceImpactSound = 0xEDC6251A, kImpactEffectWater = 0xECAAA59D,
  kFuseStartsOnImpact = 0x0D0CDE2B, kKeepUpright = 0xDB873344,
};

// The ray reaches this far behind the old position and beyond the new one, so that a grenade
// lying on a surface still finds it.
constexpr float kRayLead = 0.1f;
// A grenade going into the water leaves a small, short ring (seconds, metres).
constexpr float kWaterRingLifetime = 1.5f;
constexpr float kWaterRingSize = 0.01f;

}  // namespace

// A derived type starts with its base's values and its own keys then overwrite them. A new setting
// has to be added to this list too, or derived types fall back to the header default.
OrdnanceGrenadeClass::OrdnanceGrenadeClass(OrdnanceGrenadeClass* base, uint32_t typeId)
    : OrdnanceShellClass(base, typeId),
      bounciness(base->bounciness),
      friction(base->friction),
      waterImpactSound(base->waterImpactSound),
      foliageImpactSound(base->foliageImpactSound),
      bounceImpactSound(base->bounceImpactSound),
      waterEffect(base->waterEffect),
      fuseStartsOnImpact(base->fuseStartsOnImpact),
      keepUpright(base->keepUpright) {}

// Null when memory runs out, since the allocation does not throw.
OrdnanceClass* OrdnanceGrenadeClass::Derive(uint32_t typeId) {
  return new (std::nothrow) OrdnanceGrenadeClass(this, typeId);
}

Ordnance* OrdnanceGrenadeClass::Build(const OrdnanceDesc& desc) {
  return Ordnance::BuildIn<OrdnanceGrenade>(this, desc);
}

void OrdnanceGrenadeClass::SetProperty(uint32_t hash, const char* value) {
  switch (hash) {
    case kBounciness: entity_detail::SetFloat(value, bounciness); return;
    case kFriction: entity_detail::SetFloat(value, friction); return;
    case kWaterImpactSound: waterImpactSound.SetID(value); return;
    case kFoliageImpactSound: foliageImpactSound.SetID(value); return;
    case kBounceImpactSound: bounceImpactSound.SetID(value); return;
    case kImpactEffectWater: waterEffect = VekHash(value).Get(); return;
    case kFuseStartsOnImpact: entity_detail::SetFlag(value, fuseStartsOnImpact); return;
    case kKeepUpright: entity_detail::SetFlag(value, keepUpright); return;
    default: OrdnanceShellClass::SetProperty(hash, value); return;
  }
}

OrdnanceGrenade::OrdnanceGrenade(OrdnanceGrenadeClass* definition, const OrdnanceDesc& desc)
    : OrdnanceShell(definition, desc) {
  // While this is false the fuse waits; Collide sets it at the first contact with anything but
  // leaves.
  mUseLifeSpan = !Grenade()->fuseStartsOnImpact;
}

void OrdnanceGrenade::SoundEvent() {
  // The alert time and state go by address, so the AI code can set when the next warning is due.
  AIUtil::GrenadeAlert(mPosition, mOwner.Get(), &mNextAlertTime, &mAlertState);
}

bool OrdnanceGrenade::Update(float dt) {
  // mNextAlertTime starts at the largest float, so no warning comes before Collide has brought it
  // forward to the current time.
  if (GameHooks::MissionTime() > mNextAlertTime) SoundEvent();
  return OrdnanceShell::Update(dt);
}

bool OrdnanceGrenade::CheckCollision() { return TestSegment(kRayLead); }

bool OrdnanceGrenade::Collide(CollisionObject* object, const VekVector3& point, const VekVector3& normal,
                              int body) {
  const float now = GameHooks::MissionTime();
  // Only ever moves the time earlier. This runs before the rest check and the leaf case, so those
  // contacts bring the warning forward as well.
  if (now < mNextAlertTime) mNextAlertTime = now;  // the next update warns the AI
  if (mSlowBounces >= kRestBounces) return false;
  const OrdnanceGrenadeClass* c = Grenade();
  const CollisionObjectType type = object->GetCollisionType();
  if (type == kCollisionLeafPatch) {
    c->foliageImpactSound.Play(&point, nullptr, false, true);
    return false;
  }
  if (type == kCollisionWater) {
    // Jumping straight to the rest count switches gravity off below and makes later contacts
    // return early, so the grenade keeps this slow sinking speed.
    mSlowBounces = kRestBounces;
    mVelocity = VekVector3(0.0f, -kSinkSpeed, 0.0f);
    c->waterImpactSound.Play(&point, nullptr, false, true);
    VuvWater::AddWaterRing(point, kWaterRingLifetime, kWaterRingSize);
    WaterEffect::AddWaterEffect(c->waterEffect, point);
    mUseLifeSpan = true;
  } else {
    GameObject* target = object->GetGameObject();
    // Only the first impact damages, also when that bounce was not a slow one.
    if (!mHasHit && type != kCollisionTerrain && target != nullptr) {
      // Uses the velocity from before the bounce, so the damage direction is the flight direction;
      // a motionless grenade passes +Z instead of dividing by zero. Terrain takes no damage but
      // still sets mHasHit below, so a grenade that bounces off the ground first hurts nothing it
      // touches later.
      const float speed = Length(mVelocity);
      const VekVector3 d = speed > 0.0f ? mVelocity * (1.0f / speed) : VekVector3(0.0f, 0.0f, 1.0f);
      target->ApplyDamage(GetDamage(), d, point, body, Damageable::kDamageAll);
    }
    const float vn = DotProduct(mVelocity, normal);
    if (vn >= 0.0f) {
      mSlowBounces = kRestBounces;  // moving away from the surface
    } else {
      const float e = c->bounciness;
      // Lifted 1 cm off the surface so that the next step does not start inside it.
      mPosition = point + normal * 0.01f;
      mVelocity = mVelocity - normal * vn;  // the tangential part
      const float vt = Length(mVelocity);
      // Friction takes speed in proportion to the normal impulse, capped at 1 so that it can stop
      // the slide but not reverse it. With velocity (3, -4, 0) on level ground, e 0.5 and friction
      // 0.2, vn is -4 and the loss is 1.5 * 4 * 0.2 / 3 = 0.4, which leaves 1.8 along the ground.
      const float loss = vt > 0.0f ? std::min((1.0f + e) * -vn * c->friction / vt, 1.0f) : 1.0f;
      mVelocity = mVelocity - mVelocity * loss;
      // vn is negative here, so this adds speed away from the surface: 2 upward in the same
      // example. It must follow the friction step, which scales the whole remaining vector.
      mVelocity = mVelocity - normal * (vn * e);
      if (SquaredLength(mVelocity) < 1.0f) ++mSlowBounces;
    }
    c->bounceImpactSound.Play(&point, nullptr, false, true);
    mUseLifeSpan = true;
    mHasHit = true;
    // At rest; a grenade in water keeps sinking slowly.
    if (mSlowBounces >= kRestBounces) mVelocity = VekVector3(0.0f, 0.0f, 0.0f);
  }
  // Without this a resting grenade would start to fall again, and a sinking one would speed up.
  if (mSlowBounces >= kRestBounces) mGravity = 0.0f;
  return false;
}

void OrdnanceGrenade::Render(uint8_t, float, uint32_t flags) {
  if (!Grenade()->keepUpright) {
    RenderAlongFlight(flags);
    return;
  }
  VekMatrix at;
  at.Reset();
  at.SetTranslation(mPosition);
  RenderModel(at, flags);
}
