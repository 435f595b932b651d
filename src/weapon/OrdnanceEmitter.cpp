/*
 * Resolves a chain-lightning shot inside a single Build call. Build gathers objects from a sphere,
 * keeps those in the cone, sorts them by distance along the axis and walks the sorted queue. The
 * walk carries four values from one target to the next: the remaining strength, the hop count, the
 * axis distance of the last strike and the start of the next bolt. SetProperty fills the fields
 * that Build reads, and the copy constructor passes them on to derived definitions and charge
 * levels.
 */
#include "weapon/OrdnanceEmitter.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "collision/CollisionManager.h"
#include "core/VekMatrix.h"
#include "core/VekRandom.h"
#include "effects/LightningBoltEffectObject.h"
#include "effects/SKEffectClass.h"
#include "entity/GameObject.h"
#include "entity/PropertyValue.h"
#include "weapon/Weapon.h"

namespace {

enum : uint32_t {
  kEffect = 0x6E6E8D54, kLightningEffect = 0x6DD5A894, kNameKey = 0x6F2732A9, kKeptValue = 0x8DF1E8C9,
  kDamage = 0x59E94C40, kMaxDamage = 0x47D0E794, kConeAngle = 0xA3F03B49, kMaxTargets = 0xA00A48CD,
};

struct FloatKey {
  uint32_t key;
  float OrdnanceEmitterClass::*field;
};
// Keys whose text goes straight into a float field. SetProperty searches this table first, so a
// key listed here never reaches its switch or the base class.
const FloatKey kFloatKeys[] = {
    {kKeptValue, &OrdnanceEmitterClass::keptValue},
    {kDamage, &OrdnanceEmitterClass::minDamage},
    {0xCCA74473, &OrdnanceEmitterClass::damageThreshold},
    {0xAD37744E, &OrdnanceEmitterClass::hopRange},
    {0xFC0D5E74, &OrdnanceEmitterClass::damageLossPerHop},
    {0x876FFFDD, &OrdnanceEmitterClass::push},
    {0x9342844E, &OrdnanceEmitterClass::coneRange},
    {0x9CC82B1F, &OrdnanceEmitterClass::firstHitRadius},
};

constexpr float kDegToRad = 0.017453292f;

SKEffectClass* FindEffect(const char* name) { return SKEffectClass::Find(VekHash(name).Get()); }

struct Candidate {
  GameObject* object;
  float along;  // distance along the axis
  float off;    // distance from the axis
};

}  // namespace

// A new field has to be added to this list too, or derived definitions and charge levels fall back
// to its default.
OrdnanceEmitterClass::OrdnanceEmitterClass(OrdnanceEmitterClass* base, uint32_t typeId)
    : OrdnanceClass(base, typeId),
      effect(base->effect),
      lightningEffect(base->lightningEffect),
      nameKey(base->nameKey),
      keptValue(base->keptValue),
      minDamage(base->minDamage),
      maxDamage(base->maxDamage),
      damageThreshold(base->damageThreshold),
      hopRange(base->hopRange),
      damageLossPerHop(base->damageLossPerHop),
      push(base->push),
      coneRange(base->coneRange),
      coneSine(base->coneSine),
      firstHitRadius(base->firstHitRadius),
      maxTargets(base->maxTargets) {}

OrdnanceClass* OrdnanceEmitterClass::Derive(uint32_t typeId) {
  return new (std::nothrow) OrdnanceEmitterClass(this, typeId);
}

void OrdnanceEmitterClass::SetProperty(uint32_t hash, const char* value) {
  for (const FloatKey& k : kFloatKeys) {
    if (k.key == hash) {
      entity_detail::SetFloat(value, this->*k.field);
      return;
    }
  }
  const char* text = value;
  float f = 0.0f;
  switch (hash) {
    case kEffect: effect = FindEffect(value); return;
    case kLightningEffect: lightningEffect = FindEffect(value); return;
    case kNameKey: nameKey = VekTEMPHash(value); return;
    case kMaxDamage:
      // The same value is the shot's damage amount.
      entity_detail::SetFloat(value, maxDamage);
      // The call names the base class because this class's own SetProperty would store kDamage in
      // minDamage.
      OrdnanceClass::SetProperty(kDamage, value);
      return;
    case kConeAngle:
      // A full angle of 60 degrees gives sin(30 degrees) = 0.5. Text that does not parse leaves
      // the old value.
      if (entity_detail::ReadFloat(text, f)) coneSine = std::sin(f * 0.5f * kDegToRad);
      return;
    case kMaxTargets: entity_detail::ReadInteger(text, maxTargets); return;
    default: OrdnanceClass::SetProperty(hash, value); return;
  }
}

Ordnance* OrdnanceEmitterClass::Build(const OrdnanceDesc& d) {
  if (d.weapon != nullptr) d.weapon->SignalFire();
  const VekVector3 origin = d.position;
  const VekVector3 axis = d.direction;

  if (effect != nullptr) {
    if (SKEffectObject* muzzle = effect->BuildEffect()) {
      const VekVector3 z = Normalize(axis);
      // World up crossed with the axis gives a level X, so the effect's Z runs along the shot
      // without roll.
      const VekVector3 x = Normalize(CrossProduct(gVectorUnitY, axis));
      muzzle->AttachEffectToMatrix(VekMatrix(x, CrossProduct(z, x), z, origin), false);
    }
  }

  // The candidates inside the cone, nearest along the axis first.
  GameObject* found[kMaxCandidates];
  // The sphere is only a coarse first pass. With a coneRange of 10 its centre lies 9 m ahead and
  // it reaches 19 m along the axis, so the loop below still has to test range and width.
  const int count = CollisionManager::GetObjectsInRange(origin + axis * (0.9f * coneRange), coneRange, found,
                                                        kMaxCandidates, d.ownerObject, kTargetMask);
  Candidate queue[kMaxCandidates];
  int queued = 0;
  for (int i = count - 1; i >= 0; --i) {
    if (found[i]->GetCollisionObject() == nullptr) continue;
    const VekVector3 p(found[i]->GetMatrix().GetTranslation());
    const float t = DotProduct(p - origin, axis);
    const float off2 = SquaredLength(p - (origin + axis * t));
    // The allowed offset grows with distance: at t = 8 and coneSine 0.5 it is 4 m. Comparing
    // squares leaves the root to the candidates that are kept.
    if (t < coneRange && off2 < (t * coneSine) * (t * coneSine)) queue[queued++] = {found[i], t, std::sqrt(off2)};
  }
  std::stable_sort(queue, queue + queued, [](const Candidate& a, const Candidate& b) { return a.along < b.along; });

  DamageDesc damage;
  damage.owner = d.GetDamageOwner();
  // Charge blends the two limits: 10 and 30 at charge 0.5 start the chain at 20.
  float strength = minDamage + d.charge * (maxDamage - minDamage);
  int hop = 0;
  float lastAlong = 0.0f;
  VekVector3 start = origin;
  for (int next = 0; next < queued && hop < maxTargets && strength >= damageThreshold; ++next) {
    const Candidate& c = queue[next];
    // The queue is sorted, so once one gap is too long the later ones are longer still and the
    // chain ends. With a hopRange of 4, a strike at 3 m cannot reach a target at 8 m.
    if (c.along - lastAlong > (hop == 0 ? coneRange : hopRange)) break;
    const VekVector3 p = VekVector3(c.object->GetMatrix().GetTranslation()) + VekVector3(0.0f, 1.0f, 0.0f);
    // Hidden from the current start behind vehicles, props or terrain: no hop is spent on it.
    if (CollisionManager::RayTest(start, p, nullptr, 0, kBlockMask)) continue;
    // Only the first strike has to be near the axis. A candidate that fails is passed over without
    // using a hop, and the next one takes the same test.
    if (hop == 0 && firstHitRadius > 0.0f && c.off > firstHitRadius) continue;
    lastAlong = c.along;
    // With a threshold of 0 a strength of 0 still enters the loop; such a hop pushes and draws its
    // bolt but does no damage.
    if (strength > 0.0f) {
      damage.damage = strength;
      c.object->ApplyDamage(damage, Damageable::kDamageAll);
    }
    if (push > 0.0f) c.object->ApplyRadiusPush(origin, 0.5f * coneRange, 2.0f * coneRange, push);
    if (LightningBoltEffectObject* bolt = LightningBoltEffectObject::Build(lightningEffect)) {
      // The first bolt is tied to the shooter if that succeeds; otherwise, and for later hops, it
      // starts from a fixed point.
      if (hop != 0 || !bolt->SetOrdnanceOwner(d.ownerObject)) bolt->AttachEffectToVector(start);
      bolt->SetEndPoint(p);
      bolt->SetStrength(d.charge);
    }
    // After the first hop the chain always moves on; later it may fork from the same start.
    // The draw is the simulation's: it decides who the next blocking ray lets through.
    if (hop == 0 || VekRandom::_Sim.GetFloat() > kForkChance) start = p;
    // With strength 20, loss 6 and threshold 5 the hops carry 20, 14 and 8; the remaining 2 ends
    // the loop.
    strength -= damageLossPerHop;
    ++hop;
  }

  if (hop == 0) {
    if (LightningBoltEffectObject* bolt = LightningBoltEffectObject::Build(lightningEffect)) {
      CollisionObject* hit = nullptr;
      const float fraction =
          CollisionManager::RayHit(origin, axis, coneRange, hit, nullptr, nullptr, 0, kBlockMask, true);
      if (!bolt->SetOrdnanceOwner(d.ownerObject)) bolt->AttachEffectToVector(origin);
      // The fraction scales the full range: 0.4 of 10 m ends the bolt 4 m ahead.
      bolt->SetEndPoint(origin + axis * (coneRange * fraction));
      bolt->SetStrength(d.charge);
    }
  }
  return nullptr;
}
