/*
 * Runs a thrown weapon from charge to release and hands the shot to the ordnance class.
 * EnterCharge and UpdateCharge gather time in mStateTimer; EnterFire turns it into mCharge, picks
 * one of three fire states for the motion and restarts the timer. UpdateFire then calls Fire once
 * the release time has passed, and mThrown keeps that to one attempt per fire state.
 */
#include "weapon/WeaponGrenade.h"

#include <algorithm>
#include <new>

#include "effects/SKEffectClass.h"
#include "entity/GameObject.h"
#include "entity/PropertyValue.h"
#include "net/transport/NetFieldIo.h"
#include "weapon/OrdnanceClass.h"
#include "weapon/OrdnanceDesc.h"
#include "weapon/WeaponCannon.h"

namespace {

enum : uint32_t {
  kShotDelay = 0xD9356908, kInitialSalvoDelay = 0xC8388D9D, kThrowUpwardBias = 0xAE3DB60D,
  kMaxPressedTime = 0x2819FFA0, kHideOnFire = 0x5578D44C, kThrowVariant = 0x079C1D86,
};

// Charge fractions above which the throw takes the second and third motion.
constexpr float kSecondMotion = 0.4f;
constexpr float kThirdMotion = 0.7f;

}  // namespace

WeaponGrenadeClass::WeaponGrenadeClass(WeaponGrenadeClass* base, uint32_t typeId)
    : WeaponClass(base, typeId),
      shotDelay(base->shotDelay),
      releaseTime(base->releaseTime),
      throwUpwardBias(base->throwUpwardBias),
      maxChargeTime(base->maxChargeTime),
      hideOnFire(base->hideOnFire),
      throwVariant(base->throwVariant) {}

WeaponClass* WeaponGrenadeClass::Derive(uint32_t typeId) {
  return new (std::nothrow) WeaponGrenadeClass(this, typeId);
}

Weapon* WeaponGrenadeClass::Build(const WeaponDesc& desc) {
  static_assert(sizeof(WeaponGrenade) <= Weapon::kPoolBlockSize, "a grenade weapon fits a weapon block");
  if (Weapon::PoolFull()) return nullptr;
  return new WeaponGrenade(this, desc);
}

void WeaponGrenadeClass::SetProperty(uint32_t hash, const char* value) {
  int n = 0;
  switch (hash) {
    case kShotDelay:
      entity_detail::SetFloat(value, shotDelay);
      // The floor applies after parsing, so a zero or negative delay in the data still becomes
      // kMinShotDelay.
      shotDelay = std::max(shotDelay, kMinShotDelay);
      return;
    case kInitialSalvoDelay: entity_detail::SetFloat(value, releaseTime); return;
    case kThrowUpwardBias: entity_detail::SetFloat(value, throwUpwardBias); return;
    case kMaxPressedTime: entity_detail::SetFloat(value, maxChargeTime); return;
    case kHideOnFire: entity_detail::SetFlag(value, hideOnFire); return;
    case kThrowVariant:
      // Keeps the low byte as a signed number, so both -1 and 255 give -1, the value that lets the
      // charge choose the motion.
      if (entity_detail::ReadInteger(value, n)) throwVariant = int8_t(n & 0xFF);
      return;
    default: WeaponClass::SetProperty(hash, value); return;
  }
}

bool WeaponGrenade::CheckFire() {
  if (mTrigger == nullptr || mOverheated) return false;
  const int8_t trigger = *mTrigger;
  if (Grenade()->maxChargeTime > 0.0f) return trigger == -1;
  if (Grenade()->mSingleShot) return trigger == 1;
  return trigger > 0;
}

bool WeaponGrenade::CheckCharge() { return mTrigger != nullptr && Grenade()->maxChargeTime > 0.0f && *mTrigger > 0; }

// The state lasts at least until the throw is made and the time limit reached. After that a weapon
// that is not single-shot stays in it while the trigger still asks for fire and neither reload nor
// empty is due.
bool WeaponGrenade::FireDone() {
  if (!mThrown || mStateTimer < mStateTimeLimit) return false;
  return Grenade()->mSingleShot || !CheckFire() || CheckReload() || CheckEmpty();
}

void WeaponGrenade::EnterCharge() {
  mStateTimer = 0.0f;
  mStateTimeLimit = Grenade()->maxChargeTime;
  Weapon::EnterCharge();
}

bool WeaponGrenade::UpdateCharge(float dt) {
  mStateTimer = std::min(mStateTimer + dt, mStateTimeLimit);
  return Weapon::UpdateCharge(dt);
}

void WeaponGrenade::EnterFire() {
  const WeaponGrenadeClass* c = Grenade();
  if (c->hideOnFire) mHidden = true;
  Weapon::EnterFire();
  mThrown = false;
  // Must read the timer before it is reset below, since it still holds the charging time.
  mCharge = c->maxChargeTime > 0.0f ? mStateTimer / c->maxChargeTime : 1.0f;
  // The base call has already set the state, so this only overrides it. At -1 a charge of 0.5
  // takes kFire2 and 0.8 takes kFire3; variants 0 to 2 fix the motion, and other values leave the
  // state alone.
  if (c->throwVariant == -1) {
    // An uncharged throw (charge 1.0 by definition) keeps the definition's own motion.
    const bool charged = c->maxChargeTime > 0.0f;
    if (charged && mCharge > kThirdMotion) {
      mState = kFire3;
    } else if (charged && mCharge > kSecondMotion) {
      mState = kFire2;
    }
  } else if (c->throwVariant >= 0 && c->throwVariant <= 2) {
    mState = WeaponState(kFire1 + c->throwVariant);
  }
  mStateTimer = 0.0f;
  // The timer runs on through the release, so the limit is the sum: 0.3 to the release and 0.5
  // after it give 0.8.
  mStateTimeLimit = c->releaseTime + c->shotDelay;
  mFired = true;
}

bool WeaponGrenade::UpdateFire(float dt) {
  const WeaponGrenadeClass* c = Grenade();
  mStateTimer += dt;
  if (!mSelected) mThrown = true;  // a throw abandoned: nothing leaves the hand
  if (!mThrown && mStateTimer >= c->releaseTime) {
    // Fire returns true even when the shot is not built locally, so clip and heat change wherever
    // this runs.
    if (mClipFill >= c->clipPerShot && Fire()) {
      mClipFill -= c->clipPerShot;
      mHeat += c->heatPerShot;
    }
    mThrown = true;
  }
  return Weapon::UpdateFire(dt);
}

bool WeaponGrenade::Fire() {
  RecoilRumble();
  const WeaponGrenadeClass* c = Grenade();
  OrdnanceDesc desc;
  GetFireFrame(desc.position, desc.direction);
  if (IsPlayerOwned()) {
    // Only a player's throw is lifted. A level direction (0, 0, 1) with a bias of 0.5 becomes (0,
    // 0.5, 1), about (0, 0.45, 0.89) once normalized, so the bias changes the angle and not the
    // length.
    desc.direction.y += c->throwUpwardBias;
    desc.direction = Normalize(desc.direction);
  }
  desc.charge = mCharge;
  FillShotOwner(desc);
  desc.weapon = this;
  const WeaponCannon::ShotRoute route = WeaponCannon::RouteShot(c, desc);
  if (route.flash) c->CreateMuzzleFlash(desc.position, desc.direction);
  if (route.local) {
    if (c->ordnance != nullptr) c->ordnance->Build(desc);
    if (c->releaseTime > 0.0f) mFired = false;
  }
  return true;
}

void WeaponGrenade::ExitReload() {
  mHidden = false;
  Weapon::ExitReload();
}

void WeaponGrenade::EnterEmpty() {
  Weapon::EnterEmpty();
  // Comes after the base call, so the shot delay is the limit that holds.
  mStateTimeLimit = Grenade()->shotDelay;
}

void WeaponGrenade::NetFields(NetFieldIo& io) {
  Weapon::NetFields(io);
  io.Flag(mThrown);
  io.Fixed(mCharge, 0.0f, 1.0f, 8);
  if (!io.Reading()) return;
  const WeaponGrenadeClass* c = Grenade();
  // Gives a reader the same limit that EnterCharge sets, which UpdateCharge needs to stop the
  // timer.
  if (mState == kCharge) {
    mStateTimeLimit = c->maxChargeTime;
  } else if (mState >= kFire1 && mState <= kFire3) {
    mStateTimeLimit = c->shotDelay + c->maxChargeTime;
  } else if (mState == kReload) {
    mStateTimeLimit = c->reloadTime;
  }
}
