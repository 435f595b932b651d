/*
 * Runs a blade whose swings are timed by the fire state. EnterFire picks one of the definition's
 * attacks and stores the choice in mState itself, from which Attack recovers the index for the
 * duration, hit time and sound. UpdateFire advances the timer and calls Strike when it crosses the
 * hit time; Strike gathers nearby objects, confirms each with a ray and applies damage unless the
 * target deflects. Render draws the blade on its own and does not affect the swing.
 */
#include "weapon/WeaponMelee.h"

#include <cmath>
#include <cstdlib>
#include <new>

#include "collision/CollisionManager.h"
#include "collision/CollisionObject.h"
#include "core/VekError.h"
#include "core/VekMatrix.h"
#include "core/VekRandom.h"
#include "effects/SKEffectClass.h"
#include "entity/Controllable.h"
#include "entity/GameObject.h"
#include "entity/GameObjectClass.h"
#include "entity/PropertyValue.h"
#include "net/transport/NetFieldIo.h"
#include "render/VuvModel.h"
#include "render/VuvParticleRenderer.h"
#include "weapon/Aimer.h"
#include "weapon/DamageDesc.h"

namespace {

enum : uint32_t {
  kAttack = 0x7C9C8AE0, kCanDeflect = 0xB0D14CE0, kHitSound = 0xC5BDD741, kDeflectSound = 0xC20DFE6F,
  kBladeTexture = 0x3C6468F4,
};

// An effect of the class filed under the name hash, placed once at a point.
void SparkAt(uint32_t effectHash, const VekVector3& point) {
  SKEffectClass* effect = SKEffectClass::Find(effectHash);
  SKEffectObject* spark = effect != nullptr ? effect->BuildEffect() : nullptr;
  // An unknown effect name or a failed build simply shows no spark; the strike or deflection goes
  // on.
  if (spark == nullptr) return;
  VekMatrix at;
  at.Reset();
  at.SetTranslation(point);
  spark->AttachEffectToMatrix(at, false);
}

// Where the owner stands, for its sounds.
VekVector3 OwnerPosition(const Controllable* owner) {
  return owner != nullptr ? VekVector3(owner->GetMatrix().GetTranslation()) : gVectorZero;
}

}  // namespace

// attackCount is copied with the attacks, so attacks set on a derived definition are added after
// the inherited ones and do not replace them: a base with two leaves room for one more.
WeaponMeleeClass::WeaponMeleeClass(WeaponMeleeClass* base, uint32_t typeId)
    : WeaponClass(base, typeId),
      attackCount(base->attackCount),
      canDeflect(base->canDeflect),
      hitSound(base->hitSound),
      deflectSound(base->deflectSound),
      bladeTexture(base->bladeTexture) {
  for (int i = 0; i < kAttacks; ++i) {
    attackDuration[i] = base->attackDuration[i];
    attackHitTime[i] = base->attackHitTime[i];
    swingSound[i] = base->swingSound[i];
  }
}

WeaponClass* WeaponMeleeClass::Derive(uint32_t typeId) {
  return new (std::nothrow) WeaponMeleeClass(this, typeId);
}

Weapon* WeaponMeleeClass::Build(const WeaponDesc& desc) {
  if (Weapon::PoolFull()) return nullptr;
  return new WeaponMelee(this, desc);
}

void WeaponMeleeClass::SetProperty(uint32_t hash, const char* value) {
  switch (hash) {
    case kAttack: {
      if (attackCount >= kAttacks) {
        VEK_WARN("melee weapon 0x%08x: more than %d attacks; \"%s\" ignored", GetTypeId(), kAttacks, value);
        return;
      }
      // "duration [hit time] [sound]": without a hit time (or with a negative one) the blade
      // strikes half way through.
      const char* rest = value;
      float duration = 0.0f;
      entity_detail::ReadFloat(rest, duration);
      float hit = 0.0f;
      const bool hasHit = entity_detail::ReadFloat(rest, hit);
      attackDuration[attackCount] = duration;
      // Worked values: "0.8" strikes at 0.4 s, "0.8 0.3" at 0.3 s, and "0.8 -1" at 0.4 s again.
      attackHitTime[attackCount] = hasHit && hit >= 0.0f ? hit : 0.5f * duration;
      while (*rest == ' ' || *rest == '\t') ++rest;
      swingSound[attackCount].SetID(rest);
      ++attackCount;
      return;
    }
    // atoi gives 0 for text that does not start with a number, so a word such as "true" turns
    // deflection off.
    case kCanDeflect: canDeflect = std::atoi(value) != 0; return;
    case kHitSound: hitSound.SetID(value); return;
    case kDeflectSound: deflectSound.SetID(value); return;
    case kBladeTexture: bladeTexture = VekHash(value).Get(); return;
    default: WeaponClass::SetProperty(hash, value); return;
  }
}

WeaponMelee::WeaponMelee(WeaponMeleeClass* definition, const WeaponDesc& desc) : Weapon(definition, desc) {}

void WeaponMelee::Render(const VekMatrix& matrix, VuvColor colour, uint32_t flags, bool firstPerson) {
  if (mHidden) return;
  const WeaponClass* c = mCurClass;
  if (const VuvModel* model = GetDrawnModel(firstPerson)) model->Render(matrix, nullptr, colour, flags, nullptr);
  const uint32_t blade = static_cast<const WeaponMeleeClass*>(c)->bladeTexture;
  if (blade == 0) return;
  const VekVector3 base = matrix.ApplyTransform(c->firePointOffset);
  const VekVector3 direction = matrix.GetZAxis() * 0.5f + matrix.GetYAxis() * 0.8f;
  const VekVector3 tip = base + direction * kBladeLength;
  const VekVector3 reach(kReach, kReach, kReach);
  // The box reaches 2 m from the blade's base on each axis, which leaves room for the 1 m blade
  // and its glow.
  VuvParticleRenderer::SubmitBounds(base - reach, base + reach);
  const VuvColor core(255, 255, 255, 255);
  VuvParticleRenderer::SubmitTexture(blade, VuvBlendMode_Normal);
  // A beam is a start and an end particle submitted as a pair, under the texture set just before
  // them; the core and the glow each need their own pair.
  VuvParticleRenderer::SubmitParticle(PARTICLE_BEAM_START, tip, core, kBladeWidth, 1.0f, -1);
  VuvParticleRenderer::SubmitParticle(PARTICLE_BEAM_END, base, core, kBladeWidth, 1.0f, -1);
  // The glow flickers: each end its own width, drawn from the generator of what is shown.
  const VuvColor glow(255, 255, 255, 100);
  VuvParticleRenderer::SubmitTexture(kGlowTexture, VuvBlendMode_Additive);
  // A draw of 0.5 gives 0.08 * 2.0 = 0.16 m, twice the width of the core.
  const float tipWidth = kBladeWidth * (1.5f + VekRandom::GetGlobalFloat());
  VuvParticleRenderer::SubmitParticle(PARTICLE_BEAM_START, tip, glow, tipWidth, 1.0f, -1);
  const float baseWidth = kBladeWidth * (1.5f + VekRandom::GetGlobalFloat());
  VuvParticleRenderer::SubmitParticle(PARTICLE_BEAM_END, base, glow, baseWidth, 1.0f, -1);
}

int WeaponMelee::Attack() const {
  const int attack = int(mState) - int(kFire1);
  // A state outside the three attacks maps to 0, so the result is a valid index into the attack
  // arrays whenever it is asked for.
  return attack >= 0 && attack < WeaponMeleeClass::kAttacks ? attack : 0;
}

bool WeaponMelee::CheckFire() { return Trigger() == 1; }

bool WeaponMelee::FireDone() { return mStateTimer > Melee()->attackDuration[Attack()]; }

void WeaponMelee::EnterFire() {
  Weapon::EnterFire();
  // A negative timer marks a swing that has not been updated yet; the first UpdateFire sets it to
  // 0 without adding its dt.
  mStateTimer = -1.0f;
  const float u = VekRandom::_Sim.GetFloat();
  // The small subtraction keeps a draw of 1 inside the range: with three attacks, 1.0 gives 2.999
  // and so 2, and 0.5 gives 1.499 and so 1. A draw of 0, or a definition without attacks, gives
  // -0.001, which the cast cuts to 0.
  const int attack = int(u * float(Melee()->attackCount) - 0.001f);
  // Comes after the base EnterFire and before the sound, because Attack reads the choice back from
  // mState.
  mState = WeaponState(kFire1 + attack);
  const VekVector3 position = OwnerPosition(mOwner);
  Melee()->swingSound[Attack()].Play(&position, nullptr, false, false);
  SignalFire();
}

bool WeaponMelee::UpdateFire(float dt) {
  if (mStateTimer < 0.0f) {
    mStateTimer = 0.0f;
  } else {
    const float before = mStateTimer;
    mStateTimer += dt;
    const float hit = Melee()->attackHitTime[Attack()];
    // Including the old time but not the new one makes a swing strike once. With a hit time of 0.5
    // s, a step from 0.4 to 0.5 does not strike and the next, from 0.5 to 0.6, does.
    if (before <= hit && hit < mStateTimer) Strike();
  }
  return Weapon::UpdateFire(dt);
}

void WeaponMelee::Strike() {
  // Counted before the owner is tested, so a blade without an owner still counts its hit moments.
  ++mStrikes;
  if (mOwner == nullptr) return;
  const VekMatrix m = mOwner->GetMatrix();
  const VekVector3 from = mAimer != nullptr ? mAimer->GetFirePos() : m.ApplyTransform(mCurClass->firePointOffset);
  const VekVector3 dir = mAimer != nullptr ? mAimer->GetDir() : VekVector3(m.GetZAxis());
  // The search sphere is centred 1 m ahead with a radius of 1.2 m, so it covers from 0.2 m behind
  // the fire point to 2.2 m in front of it. The ray below then decides what is really in reach.
  const VekVector3 centre = from + dir * (0.5f * kReach);
  GameObject* self = mOwner->GetGameObject();
  GameObject* found[kMaxStruck];
  const int count = CollisionManager::GetObjectsInRange(centre, 0.6f * kReach, found, kMaxStruck, self, kStrikeMask);
  const VekVector3 facing(m.GetZAxis());
  const VekVector3 at(m.GetTranslation());
  const WeaponMeleeClass* c = Melee();
  for (int i = count - 1; i >= 0; --i) {
    GameObject* target = found[i];
    const CollisionObject* body = target->GetCollisionObject();
    if (body == nullptr) continue;
    const VekVector3 toward = VekVector3(body->GetPosition()) - from;
    const float length = Length(toward);
    // A body exactly at the fire point gives no direction to cast along and is passed over; the
    // negated test also rejects a NaN length.
    if (!(length > 0.0f)) continue;
    const VekVector3 d = toward * (1.0f / length);
    const float t = body->RayHit(from, d, kReach, nullptr, nullptr, false);
    // t is a fraction of kReach, and 1 or more means the ray met nothing in reach. At t = 0.25 the
    // spark appears 0.5 m from the fire point.
    if (!(t < 1.0f)) continue;
    SparkAt(kHitSpark, from + d * (kReach * t));
    c->hitSound.Play(&at, nullptr, false, false);
    // The spark and hit sound have already been given, so a deflected blow still shows and sounds;
    // only the damage is skipped.
    if (target->Deflect(facing, at)) continue;
    DamageDesc damage;
    damage.owner.character = mOwner->GetCharacter();
    damage.owner.team = self != nullptr ? self->GetTeam() : 0;
    damage.owner.objectClass = self != nullptr ? self->GetGameObjectClass() : nullptr;
    damage.owner.weaponClass = mCurClass;
    damage.damage = kStrikeDamage;
    // The damage is scaled by 1 throughout, so kStrikeDamage applies in full whatever scale the
    // target picks.
    for (float& scale : damage.scale) scale = 1.0f;
    target->ApplyDamage(damage, facing, at, -1, Damageable::kDamageAll);
  }
}

bool WeaponMelee::Deflect(const VekVector3&, const VekVector3& position) {
  if (!Melee()->canDeflect) return false;
  SparkAt(kDeflectSpark, position);
  const VekVector3 owner = OwnerPosition(mOwner);
  Melee()->deflectSound.Play(&owner, nullptr, false, false);
  // True tells the one who struck that the blow was turned aside; Strike leaves out the damage on
  // that answer.
  return true;
}

static_assert(sizeof(WeaponMelee) <= Weapon::kPoolBlockSize, "a blade fits a weapon pool block");

void WeaponMelee::NetFields(NetFieldIo& io) {
  // The base fields come first because the test below needs the received state and timer. A record
  // 0.15 s into a swing signals the blow, one at 0.25 s does not.
  Weapon::NetFields(io);
  // A swing's blow is shown once: only a record from its first moments signals it.
  if (io.Reading() && mState >= kFire1 && mState <= kFire3 && mStateTimer < kSignalWindow) mFired = true;
}
