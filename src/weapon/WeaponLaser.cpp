/*
 * Runs a weapon whose fire state alternates between beam time and pause time. EnterFire loads
 * both, UpdateFire spends the update's dt on them in turn, and BeamStep turns a stretch of beam
 * time into segments through Fire. mBeamTimeLeft tells which phase is running, and UpdateFire
 * advances mStateTimer only in the pause. FireDone does not let the state end before both have run
 * out.
 */
#include "weapon/WeaponLaser.h"

#include <algorithm>
#include <new>

#include "ai/CombatUtil.h"
#include "core/VekError.h"
#include "effects/SKEffectClass.h"
#include "entity/GameObject.h"
#include "entity/PropertyValue.h"
#include "net/transport/NetFieldIo.h"
#include "weapon/Aimer.h"
#include "weapon/OrdnanceClass.h"
#include "weapon/OrdnanceDesc.h"
#include "weapon/WeaponCannon.h"

namespace {

enum : uint32_t { kShotDelay = 0xD9356908, kBeamDuration = 0x4225631D };

}  // namespace

WeaponLaserClass::WeaponLaserClass(WeaponLaserClass* base, uint32_t typeId)
    : WeaponClass(base, typeId), shotDelay(base->shotDelay), beamDuration(base->beamDuration) {}

WeaponClass* WeaponLaserClass::Derive(uint32_t typeId) {
  return new (std::nothrow) WeaponLaserClass(this, typeId);
}

Weapon* WeaponLaserClass::Build(const WeaponDesc& desc) {
  static_assert(sizeof(WeaponLaser) <= Weapon::kPoolBlockSize, "a laser fits a weapon block");
  if (Weapon::PoolFull()) return nullptr;
  return new WeaponLaser(this, desc);
}

void WeaponLaserClass::SetProperty(uint32_t hash, const char* value) {
  switch (hash) {
    case kShotDelay: entity_detail::SetFloat(value, shotDelay); return;
    case kBeamDuration: entity_detail::SetFloat(value, beamDuration); return;
    default: WeaponClass::SetProperty(hash, value); return;
  }
}

bool WeaponLaser::CheckFire() {
  if (mTrigger == nullptr || mOverheated) return false;
  // A trigger value of 1 is a fresh press, so a single-shot laser ignores a held trigger;
  // otherwise any value above 0 keeps it firing.
  return Laser()->mSingleShot ? *mTrigger == 1 : *mTrigger > 0;
}

bool WeaponLaser::FireDone() {
  if (mBeamTimeLeft > 0.0f || mStateTimer < mStateTimeLimit) return false;
  // Once beam and pause are over, a repeating laser stays in the fire state only while the trigger
  // is held and neither a reload nor an empty weapon stops it.
  return Laser()->mSingleShot || !CheckFire() || CheckReload() || CheckEmpty();
}

void WeaponLaser::EnterFire() {
  Weapon::EnterFire();
  mStateTimer = 0.0f;
  mStateTimeLimit = Laser()->shotDelay;
  mBeamTimeLeft = Laser()->beamDuration;
}

void WeaponLaser::EnterEmpty() {
  Weapon::EnterEmpty();
  mStateTimeLimit = Laser()->shotDelay;
}

void WeaponLaser::BeamStep(float step) {
  const WeaponLaserClass* c = Laser();
  // The shares of one beam add up to 1, so its cost does not depend on how updates cut it: a 0.5 s
  // beam taken in steps of 0.3 s and 0.2 s pays 0.6 and then 0.4 of clipPerShot and heatPerShot
  // for a fire point.
  const float share = step / c->beamDuration;
  auto segment = [&] {
    Fire(step);
    mClipFill -= c->clipPerShot * share;
    mHeat += c->heatPerShot * share;
  };
  if (mAimer == nullptr) {
    segment();
    return;
  }
  // Every fire point of every aimer of the ring once, until the fire is back where it started.
  Aimer* const start = mAimer;
  // The count bounds the walk, so a ring that does not lead back to its start cannot hang the
  // update.
  for (int points = 0; points < AimerClass::kMaxBarrels * 64; ++points) {
    if (mAimer->WeaponShouldFire()) segment();
    const bool handedOn = mAimer->UpdateFire(mAimer, true);
    if (handedOn && mAimer == start) return;
  }
}

bool WeaponLaser::UpdateFire(float dt) {
  const WeaponLaserClass* c = Laser();
  if (!mSelected) mBeamTimeLeft = 0.0f;
  float r = dt;
  int beams = 0;
  // With a 0.5 s beam and a 1 s pause, a first update of 0.3 s is all beam; a second one spends
  // 0.2 s on the rest of the beam and 0.1 s on the pause.
  while (r > 0.0f) {
    if (mBeamTimeLeft > 0.0f) {
      const float s = std::min(r, mBeamTimeLeft);
      BeamStep(s);
      r -= s;
      mBeamTimeLeft -= s;
      continue;
    }
    // A negative ShotDelay makes a pause that is already over, not one that gives time back.
    const float s = std::max(0.0f, std::min(r, mStateTimeLimit - mStateTimer));
    r -= s;
    mStateTimer += s;
    if (mStateTimer < mStateTimeLimit || c->mSingleShot || !CheckFire() || CheckReload() || CheckEmpty()) {
      mSlots[kSlotMain].Stop();
      break;
    }
    if (++beams > WeaponLaser::kMaxBeamsPerUpdate) {
      // The next beam starts in the next update; the rest of this one is dropped.
      if (!mWarnedBeams) {
        VEK_WARN("laser \"%s\": more than %d beams in one update; the rest wait", c->weaponName,
                 WeaponLaser::kMaxBeamsPerUpdate);
        mWarnedBeams = true;
      }
      // mStateTimer has not been wound back yet, so the pause still counts as over when the next
      // update begins.
      break;
    }
    mStateTimer -= mStateTimeLimit;
    if (c->shotDelay > 0.0f) {
      // The base EnterFire is named explicitly because the laser's own would also reset its
      // timers. Without a pause the beams join up and this step is skipped.
      Weapon::ExitFire();
      Weapon::EnterFire();
    }
    mBeamTimeLeft = c->beamDuration;
    // A cycle without length (no beam, no pause) would never use up the turn.
    if (!(mBeamTimeLeft > 0.0f) && !(c->shotDelay > 0.0f)) break;
  }
  return Weapon::UpdateFire(dt);
}

bool WeaponLaser::Fire(float step) {
  RecoilRumble();
  const WeaponLaserClass* c = Laser();
  OrdnanceDesc desc;
  GetFireFrame(desc.position, desc.direction);
  desc.charge = step / c->beamDuration;
  FillShotOwner(desc);
  const WeaponCannon::ShotRoute route = WeaponCannon::RouteShot(c, desc);
  if (route.flash) c->CreateMuzzleFlash(desc.position, desc.direction);
  if (route.local) {
    if (c->ordnance != nullptr) c->ordnance->Build(desc);
    CombatUtil::SendDamageEvent(mOwner, desc.target, mTrigger);
  }
  return true;
}

void WeaponLaser::NetFields(NetFieldIo& io) {
  Weapon::NetFields(io);
  // A definition without a beam (0 or less) leaves no beam time to receive.
  io.Fixed(mBeamTimeLeft, 0.0f, std::max(0.0f, Laser()->beamDuration), 6);
}
