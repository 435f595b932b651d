/*
 * Keeps the settings shared by the ordnance kinds and fills them from class chunks. Both Read
 * overloads go through ReadChunk, which gives the common chunk reader a way to step from a
 * definition to its next charge level. SetProperty turns a key's text into a number, a reference
 * to an explosion, effect or sound, or a new charge level. Levels are made through the virtual
 * Derive, so a derived kind gets levels of its own kind.
 */
#include "weapon/OrdnanceClass.h"

#include <new>

#include "core/VekError.h"
#include "core/VekFileChunk.h"
#include "core/VekMemChunk.h"
#include "effects/SKEffectClass.h"
#include "entity/PropertyValue.h"
#include "weapon/ExplosionClass.h"
#include "weapon/detail/ClassChunkRead.h"
#include "weapon/DamageKeys.h"

namespace {

enum : uint32_t {
  kLifeSpan = 0x7C7C544B, kExplosionExpire = 0x2E51081F, kExplosion = 0x02BB1FE0,
  kExplosionName = 0x9B30E763, kExplosionImpact = 0x61A8BB12, kTrailEffect = 0x7E71E2C6,
  kOrdnanceSound = 0xCCF9BE5C, kCollisionSound = 0xC28F0C96, kNextCharge = 0x8316F444,
};

// An explosion definition by name; an empty or unknown name gives none.
ExplosionClass* FindExplosion(const char* name) {
  return name[0] == '\0' ? nullptr : ExplosionClass::Find(VekHash(name).Get());
}

}  // namespace

OrdnanceClass::OrdnanceClass(const char* kindName, uint32_t typeId)
    : Factory(nullptr, typeId), mKindName(kindName), mNextCharge(this) {
  WarnAtNetworkLimit();
}

// The chain starts at this definition, not at base->mNextCharge, or the copy would lead into the
// base's charge levels.
OrdnanceClass::OrdnanceClass(OrdnanceClass* base, uint32_t typeId)
    : Factory(base, typeId),
      mKindName(base->mKindName),
      mChargeThreshold(base->mChargeThreshold),
      mNextCharge(this),
      mLifeSpan(base->mLifeSpan),
      mExplosionExpire(base->mExplosionExpire),
      mExplosionImpact(base->mExplosionImpact),
      mDamage(base->mDamage),
      mTrailEffect(base->mTrailEffect),
      mOrdnanceSound(base->mOrdnanceSound),
      mCollisionSound(base->mCollisionSound) {
  WarnAtNetworkLimit();
}

void OrdnanceClass::WarnAtNetworkLimit() const {
  // Testing for equality warns at the one index that reaches the limit, not again for each
  // definition after it.
  if (GetIndex() == kNetworkIndexLimit) {
    VEK_WARN("more than %d ordnance classes (charge levels count): the network game cannot name the rest",
             kNetworkIndexLimit);
  }
}

OrdnanceClass* OrdnanceClass::Derive(uint32_t typeId) {
  return new (std::nothrow) OrdnanceClass(this, typeId);
}

Ordnance* OrdnanceClass::Build(const OrdnanceDesc&) { return nullptr; }

void OrdnanceClass::SetProperty(uint32_t hash, const char* value) {
  if (weapon_detail::SetDamageProperty(mDamage, hash, value)) return;
  switch (hash) {
    case kLifeSpan: entity_detail::SetFloat(value, mLifeSpan); break;
    case kExplosionExpire: mExplosionExpire = FindExplosion(value); break;
    case kExplosion:
    case kExplosionName:
    case kExplosionImpact: mExplosionImpact = FindExplosion(value); break;
    case kTrailEffect:
      mTrailEffect = value[0] == '\0' ? nullptr : SKEffectClass::Find(VekHash(value).Get());
      break;
    case kOrdnanceSound: mOrdnanceSound.SetID(value); break;
    case kCollisionSound: mCollisionSound.SetID(value); break;
    case kNextCharge: {
      // The level copies what has been set so far; a key set on this definition afterwards does
      // not reach it. Its own next pointer is itself, which ends the chain there. If the
      // allocation fails, mNextCharge keeps its old value.
      OrdnanceClass* level = Derive(GetTypeId());
      if (level == nullptr) break;
      entity_detail::SetFloat(value, level->mChargeThreshold);
      mNextCharge = level;
      break;
    }
    default:
      // The collidee is offered a key only when the collider refuses it.
      if (!mFoleyCollider.SetProperty(hash, value)) mFoleyCollidee.SetProperty(hash, value);
      break;
  }
}

void OrdnanceClass::Read(VekFileChunk& chunk) { ReadChunk(chunk); }
void OrdnanceClass::Read(VekMemChunk& chunk) { ReadChunk(chunk); }

template <class Chunk>
void OrdnanceClass::ReadChunk(Chunk& chunk) {
  // A property before the TYPE changes the base itself.
  weapon_detail::ReadClassChunk<OrdnanceClass>(
      chunk, "ordc", true, [](OrdnanceClass*, const char*) {},
      [](OrdnanceClass* target) { return target->mNextCharge; });
}
