/*
 * Sweeps a wide ray along the path a bullet flew in one turn and applies damage and push to what
 * lies near it. The constructor sets the starting damage and push from the shot's charge.
 * CheckCollision then spends both as it touches objects, and the reduced amounts carry over to
 * later objects and later turns.
 */
#include "weapon/OrdnanceFatRay.h"

#include <algorithm>
#include <new>

#include "collision/CollisionManager.h"
#include "entity/GameObject.h"
#include "entity/PropertyValue.h"

namespace {

enum : uint32_t { kLifeSpan = 0x7C7C544B };

struct FloatKey {
  uint32_t key;
  float OrdnanceFatRayClass::*field;
};
const FloatKey kFloatKeys[] = {
    {0x47D0E794, &OrdnanceFatRayClass::maxDamage},       {0xFE544F96, &OrdnanceFatRayClass::minDamage},
    {0xAF922A6B, &OrdnanceFatRayClass::damageLossPerObject}, {0xAEE05D99, &OrdnanceFatRayClass::maxPush},
    {0x3ED11AC3, &OrdnanceFatRayClass::minPush},         {0x58A7DA24, &OrdnanceFatRayClass::pushLossPerObject},
    {0xA4C53EFD, &OrdnanceFatRayClass::rayRadius},
};

}  // namespace

OrdnanceFatRayClass::OrdnanceFatRayClass(uint32_t typeId) : OrdnanceBulletClass(typeId) {
  // The life span is private to OrdnanceClass, so it is set through its property, as text. Keys
  // read later can still replace both defaults.
  OrdnanceClass::SetProperty(kLifeSpan, "3.0");
  velocity = 35.0f;
}

OrdnanceFatRayClass::OrdnanceFatRayClass(OrdnanceFatRayClass* base, uint32_t typeId)
    : OrdnanceBulletClass(base, typeId),
      maxDamage(base->maxDamage),
      minDamage(base->minDamage),
      damageLossPerObject(base->damageLossPerObject),
      maxPush(base->maxPush),
      minPush(base->minPush),
      pushLossPerObject(base->pushLossPerObject),
      rayRadius(base->rayRadius) {}

OrdnanceClass* OrdnanceFatRayClass::Derive(uint32_t typeId) {
  return new (std::nothrow) OrdnanceFatRayClass(this, typeId);
}

Ordnance* OrdnanceFatRayClass::Build(const OrdnanceDesc& desc) {
  return Ordnance::BuildIn<OrdnanceFatRay>(this, desc);
}

void OrdnanceFatRayClass::SetProperty(uint32_t hash, const char* value) {
  for (const FloatKey& k : kFloatKeys) {
    if (k.key == hash) {
      entity_detail::SetFloat(value, this->*k.field);
      return;
    }
  }
  OrdnanceBulletClass::SetProperty(hash, value);
}

OrdnanceFatRay::OrdnanceFatRay(OrdnanceFatRayClass* definition, const OrdnanceDesc& desc)
    : OrdnanceBullet(definition, desc) {
  const OrdnanceFatRayClass* c = FatRay();
  // With the default limits a charge of 0.5 starts with 15 damage and a push of 10.
  mDamageLeft = c->minDamage + desc.charge * (c->maxDamage - c->minDamage);
  mPushLeft = c->minPush + desc.charge * (c->maxPush - c->minPush);
}

bool OrdnanceFatRay::CheckCollision() {
  const VekVector3 from = GetOldPosition();
  const VekVector3 to = GetPosition();
  const float len = Length(to - from);
  // A shot that has not moved has no direction to test along. The negated comparison also turns
  // away a NaN length.
  if (!(len > 0.0f)) return true;
  const VekVector3 dir = (to - from) * (1.0f / len);
  const OrdnanceFatRayClass* c = FatRay();
  GameObject* found[kMaxObjects];
  // This sphere encloses the whole swept volume: half the segment plus the ray's radius, around
  // the midpoint.
  const int count = CollisionManager::GetObjectsInRange((from + to) * 0.5f, 0.5f * len + c->rayRadius, found,
                                                        kMaxObjects, mOwner.Get(), kTouchMask);
  for (int i = count - 1; i >= 0; --i) {
    GameObject* object = found[i];
    const VekVector3 p = object->GetTargetPoint(from, dir, -1);
    const float along = DotProduct(p - from, dir);
    // The point must lie strictly between the two ends, so the extra reach of the sphere before
    // and behind the segment adds no touches.
    if (!(along > 0.0f && DotProduct(p - to, dir) < 0.0f)) continue;
    const VekVector3 off = p - (from + dir * along);
    const float distance = Length(off);
    if (!(distance < c->rayRadius)) continue;
    // The factor is 1 on the axis and falls to 0 at the radius: 1.5 m off with a radius of 3 gives
    // 0.5.
    const float k = 1.0f - distance / c->rayRadius;
    if (mDamageLeft > 0.0f) {
      DamageDesc damage;
      damage.owner = mDamageOwner;
      damage.damage = mDamageLeft * k;
      object->ApplyDamage(damage, Damageable::kDamageAll);
      // The loss shrinks with distance as well: 20 left at k = 0.5 deals 10 and leaves 17.5. The
      // floor holds for the remaining amount, not for the damage dealt, which can be lower near
      // the edge.
      mDamageLeft = std::max(mDamageLeft - c->damageLossPerObject * k, c->minDamage);
    }
    if (mPushLeft > 0.0f) {
      // On the axis the push is all forward; at k = 0.5 a quarter goes sideways, and towards the
      // edge the split nears half and half.
      const float s = 0.5f * (1.0f - k);
      VekVector3 h = distance > 0.0f ? off * (1.0f / distance) : VekVector3(0.0f, 0.0f, 0.0f);
      // Flattened after scaling, so the sideways part never lifts the object and weakens when the
      // offset is steep.
      h.y = 0.0f;
      object->ApplyPush(h * (s * mPushLeft) + dir * ((1.0f - s) * mPushLeft), 1.0f);
      // Unlike damage, this loss ignores distance: with the defaults a push of 10 becomes 7, then
      // stays at 5.
      mPushLeft = std::max(mPushLeft - c->pushLossPerObject, c->minPush);
    }
  }
  return true;
}
