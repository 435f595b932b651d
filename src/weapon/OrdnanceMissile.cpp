/*
 * Steers a bullet by turning its velocity before each flight step. Update raises the homing ramp,
 * turns toward the aim direction, adds a random weave, then brings sound and trail in line and
 * hands over to the bullet flight, which uses the turned velocity. Both turns are rotations, so
 * the speed stays the same. The ramp scales homing and weave alike, and the rates are blended
 * between the definition and its next charge.
 */
#include "weapon/OrdnanceMissile.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/VekMatrix.h"
#include "core/VekRandom.h"
#include "entity/GameObject.h"
#include "entity/PropertyValue.h"

namespace {

enum : uint32_t {
  kHomingRampTime = 0x73E5A988, kTurnRate = 0x0F77C4E8, kWaverRate = 0x6D4A8840, kWaverTurn = 0x129F08C1,
  kHomingSound = 0x9371AECD, kLifeSpan = 0x7C7C544B,
};

constexpr float kTwoPi = 6.2831853f;
// Compared with squared lengths, so an axis shorter than 0.0001 is not used; dividing by its
// length would give an unreliable direction.
constexpr float kMinAxis = 1e-8f;

// v rotated about the unit axis by angle radians.
VekVector3 Rotate(const VekVector3& v, const VekVector3& axis, float angle) {
  VekMatrix m;
  m.SetRotateArbitraryAxis(angle, axis);
  return m.ApplyRotation(v);
}

}  // namespace

OrdnanceMissileClass::OrdnanceMissileClass(uint32_t typeId) : OrdnanceBulletClass(typeId) {
  // These defaults are set before any key is read, so a definition's own keys can still replace
  // them.
  OrdnanceClass::SetProperty(kLifeSpan, "3.0");
  velocity = 35.0f;
  predictStaticHit = false;
}

OrdnanceMissileClass::OrdnanceMissileClass(OrdnanceMissileClass* base, uint32_t typeId)
    : OrdnanceBulletClass(base, typeId),
      homingRampRate(base->homingRampRate),
      turnRate(base->turnRate),
      waverRate(base->waverRate),
      waverTurn(base->waverTurn) {}

OrdnanceClass* OrdnanceMissileClass::Derive(uint32_t typeId) {
  return new (std::nothrow) OrdnanceMissileClass(this, typeId);
}

Ordnance* OrdnanceMissileClass::Build(const OrdnanceDesc& desc) {
  return Ordnance::BuildIn<OrdnanceMissile>(this, desc);
}

void OrdnanceMissileClass::SetProperty(uint32_t hash, const char* value) {
  switch (hash) {
    case kHomingRampTime: {
      float t = 0.0f;
      // A ramp time of 0 (or one so short its rate is infinite) is no ramp: the full rate at
      // once. A negative one ramps down from 0: the missile never turns.
      if (entity_detail::ReadFloat(value, t)) {
        // A ramp time of 2 seconds gives 0.5, so the ramp rises by half each second.
        const float rate = t != 0.0f ? 1.0f / t : 0.0f;
        homingRampRate = std::isfinite(rate) ? rate : 0.0f;
      }
      return;
    }
    case kTurnRate: entity_detail::SetFloat(value, turnRate); return;
    case kWaverRate: entity_detail::SetFloat(value, waverRate); return;
    case kWaverTurn: entity_detail::SetFloat(value, waverTurn); return;
    case kHomingSound: homingSound.SetID(value); return;
    default: OrdnanceBulletClass::SetProperty(hash, value); return;
  }
}

OrdnanceMissile::OrdnanceMissile(OrdnanceMissileClass* definition, const OrdnanceDesc& desc)
    : OrdnanceBullet(definition, desc),
      mAimDirection(desc.direction),
      mTarget(desc.target),
      mTargetBody(desc.targetBody) {
  // Random starting phases keep missiles fired together from weaving in step.
  mWaverPhase1 = kTwoPi * VekRandom::_Sim.GetFloat();
  mWaverPhase2 = kTwoPi * VekRandom::_Sim.GetFloat();
  // Only a missile that has a target at launch plays the homing sound.
  if (mTarget.Get() != nullptr) mHomingSoundPlayer.Play(Missile()->homingSound, mPosition, mVelocity);
}

OrdnanceMissile::~OrdnanceMissile() { mHomingSoundPlayer.Stop(); }

bool OrdnanceMissile::Update(float dt) {
  const OrdnanceMissileClass* c = Missile();
  const OrdnanceMissileClass* n = NextMissile();
  mHomingRamp = c->homingRampRate != 0.0f ? std::min(mHomingRamp + dt * c->homingRampRate, 1.0f) : 1.0f;

  const float r = mHomingRamp * Blend(c->turnRate, n->turnRate);
  const float speed = Length(mVelocity);
  if (r > 0.0f && speed > 0.0f) {
    const VekVector3 d = mVelocity * (1.0f / speed);
    // When the target is gone the last aim direction stays in place, so the missile goes on toward
    // where it was last heading for.
    if (const GameObject* target = mTarget.Get()) {
      const VekVector3 aim = target->GetTargetPoint(mPosition, d, mTargetBody) - mPosition;
      if (SquaredLength(aim) > 0.0f) mAimDirection = Normalize(aim);
    }
    const VekVector3 a = CrossProduct(d, mAimDirection);
    // No axis exists when the aim lies straight ahead or straight behind, and the missile then
    // keeps its course.
    if (SquaredLength(a) > kMinAxis) {
      // The sine of the angle to the aim stands for the angle.
      const float s = Length(a);
      // The turn is limited to r radians per second. With r 2 and a step of 0.05 s the limit is
      // 0.1: an aim 30 degrees off has sine 0.5 and turns by 0.1, while a sine of 0.04 turns by
      // 0.04. A sine is never larger than its angle, so the turn does not overshoot.
      mVelocity = Rotate(mVelocity, a * (1.0f / s), std::min(s, r * dt));
    }
  }

  const float w = mHomingRamp * Blend(c->waverTurn, n->waverTurn);
  // The speed measured before homing still holds, because the rotation did not change it.
  if (w > 0.0f && speed > 0.0f) {
    const VekVector3 d = Normalize(mVelocity);
    const VekVector3 side = Normalize(CrossProduct(VekVector3(0.0f, 1.0f, 0.0f), mVelocity));
    const VekVector3 up = CrossProduct(d, side);
    // Both parts lie across the flight, so the rotation about v swings the nose sideways and up or
    // down. The length of v also sets how strong the swing is, from 0 up to about 1.41 times w *
    // dt.
    const VekVector3 v = up * std::sin(mWaverPhase2) + side * std::sin(mWaverPhase1);
    if (SquaredLength(v) > kMinAxis) {
      const float len = Length(v);
      mVelocity = Rotate(mVelocity, v * (1.0f / len), len * w * dt);
    }
    const float q = 2.0f * dt * Blend(c->waverRate, n->waverRate);
    // Each phase gets its own random step, so the two drift apart and the weave does not settle
    // into a fixed loop.
    const float u1 = VekRandom::_Sim.GetFloat();
    const float u2 = VekRandom::_Sim.GetFloat();
    mWaverPhase1 += q * u1;
    mWaverPhase2 += q * u2;
  }

  if (mHomingSoundPlayer.IsPlaying()) mHomingSoundPlayer.Update(mPosition, mVelocity);
  // Done before the flight step, so the trail already points along the new course when the missile
  // moves.
  OrientTrail(mVelocity);
  return OrdnanceBullet::Update(dt);
}
