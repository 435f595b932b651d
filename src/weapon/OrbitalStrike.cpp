/*
 * Fires a timed series of shots at a fixed point. SetProperty fills the definition; the strike
 * then copies its shot count and first delay and reads the rest through the pointer at each shot.
 * Update splits a turn at the moments shots fall due and calls Shoot for each, which places one
 * shot out along the approach and aims it back.
 */
#include "weapon/OrbitalStrike.h"

#include <algorithm>

#include "core/VekHash.h"
#include "core/VekMatrix.h"
#include "core/VekRandom.h"
#include "entity/GameHooks.h"
#include "entity/PropertyValue.h"
#include "weapon/OrdnanceClass.h"
#include "weapon/OrdnanceDesc.h"
#include "weapon/WeaponCannon.h"

namespace {

enum : uint32_t {
  kStrikeYaw = 0x3186FBFE, kStrikePitch = 0x8339FB35, kStrikeDistance = 0xECDB9D1D, kSalvoCount = 0x9260EA63,
  kSalvoDelay = 0xD76F37DB, kInitialSalvoDelay = 0xC8388D9D, kStrikeScatter = 0xEBD81A5E,
  kStrikeOrdnance = 0x0E52B6A3, kStrikeOrdnanceName = 0x6FD92BE8,
};

constexpr float kDegToRad = 0.017453292f;

}  // namespace

bool OrbitalStrikeClass::SetProperty(uint32_t hash, const char* value) {
  const char* text = value;
  float f = 0.0f;
  switch (hash) {
    case kStrikeYaw:
      // A number that cannot be read leaves the old angle, yet the key still counts as taken.
      if (entity_detail::ReadFloat(text, f)) mYaw = f * kDegToRad;
      return true;
    case kStrikePitch:
      if (entity_detail::ReadFloat(text, f)) mPitch = f * kDegToRad;
      return true;
    case kStrikeDistance: entity_detail::SetFloat(value, mDistance); return true;
    case kSalvoCount: WeaponCannonClass::SetSalvoCount(value, mCount); return true;
    case kSalvoDelay: entity_detail::SetFloat(value, mInterval); return true;
    case kInitialSalvoDelay: entity_detail::SetFloat(value, mDelay); return true;
    case kStrikeScatter: entity_detail::SetFloat(value, mScatter); return true;
    case kStrikeOrdnance:
    case kStrikeOrdnanceName: mOrdnance = OrdnanceClass::Find(VekHash(value).Get()); return true;
    default: return false;
  }
}

// The definition is kept by pointer, so it must outlive the strike.
OrbitalStrike::OrbitalStrike(const OrbitalStrikeClass* definition, const OrbitalStrikeDesc& desc)
    : mClass(definition), mTarget(desc.target), mOwner(desc.owner), mShotsLeft(definition->mCount),
      mTimer(definition->mDelay) {
  ActivateThread(kPriority, kThreadTurn);
}

OrbitalStrike::~OrbitalStrike() { DeactivateThread(); }

void OrbitalStrike::Shoot() {
  const OrbitalStrikeClass* c = mClass;
  VekMatrix frame;
  frame.SetRotateX(-c->mPitch);
  frame.RotateY(c->mYaw);
  frame.SetTranslation(mTarget);
  const float u1 = VekRandom::_Sim.GetFloat();
  const float u2 = VekRandom::_Sim.GetFloat();
  const float u3 = VekRandom::_Sim.GetFloat();
  const float u4 = VekRandom::_Sim.GetFloat();
  OrdnanceDesc shot;
  // The offset lies in the frame's X and Y, across the line of flight: with a scatter of 10, u4 =
  // 0.75 and u3 = 0.25 move the shot 5 metres along X.
  shot.position = frame.ApplyTransform(VekVector3(c->mScatter * (u4 - u3), c->mScatter * (u2 - u1), c->mDistance));
  shot.direction = VekVector3(frame.GetZAxis()) * -1.0f;
  shot.charge = 1.0f;
  shot.character = mOwner.character;
  shot.team = mOwner.team;
  shot.ownerClass = mOwner.objectClass;
  shot.weaponClass = mOwner.weaponClass;
  // This comes after the four draws, so a strike without ordnance advances the simulation
  // generator just as far.
  if (c->mOrdnance == nullptr) return;
  if (GameHooks::NetworkPlay() && !GameHooks::ClientWorld() && WeaponCannon::sCreateOrdnanceEvent != nullptr) {
    WeaponCannon::sCreateOrdnanceEvent(c->mOrdnance, shot);
  }
  c->mOrdnance->Build(shot);
}

bool OrbitalStrike::Update(float dt) {
  // With no delay, an interval of 0.5, three shots and dt = 1.2, shots fall at 0, 0.5 and 1.0, and
  // the remaining 0.2 comes off the timer. The strike then ends on the next turn that is long
  // enough. A zero interval fires all shots in the inner loop at once.
  for (;;) {
    if (dt <= kMinStep) return true;
    if (mShotsLeft < 1) return false;
    while (mShotsLeft > 0 && mTimer <= 0.0f) {
      Shoot();
      mShotsLeft -= 1;
      mTimer += mClass->mInterval;
    }
    const float s = std::min(dt, mTimer);
    dt -= s;
    mTimer -= s;
  }
}
