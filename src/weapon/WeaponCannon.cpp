/*
 * Turns text properties into firing parameters and runs the burst firing built on them. A
 * definition is filled by SetProperty, copied by Derive and makes weapons through Build. In a
 * weapon, Update lets the kick recover, then the base state machine calls the tests and steps
 * here: EnterFire starts a burst, UpdateFire spends the turn's time on salvos and shot delays, and
 * Fire sends one shot through RouteShot and CreateOrdnance. mKick links these: salvos raise it,
 * Update lowers it, and both spread getters add its positive part to the aim error.
 */
#include "weapon/WeaponCannon.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "ai/CombatUtil.h"
#include "core/VekError.h"
#include "core/VekMatrix.h"
#include "core/VekRandom.h"
#include "effects/SKEffectClass.h"
#include "entity/Controllable.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "entity/GameObjectClass.h"
#include "entity/PropertyValue.h"
#include "net/transport/NetFieldIo.h"
#include "weapon/Aimer.h"
#include "weapon/Ordnance.h"
#include "weapon/OrdnanceClass.h"
#include "weapon/OrdnanceDesc.h"

namespace {

using entity_detail::ReadFloat;
using entity_detail::ReadInteger;
using entity_detail::SetFloat;

constexpr float kDegToRad = 0.017453292f;
// A turn's remainder below this is spent.
constexpr float kTimeEpsilon = 0.000030517578125f;
// The create-ordnance event names its definitions by 8-bit indexes.
constexpr int kEventIndexLimit = 256;

// Hashes that SetProperty matches. Names and fields differ in places: kMaxPressedTime sets
// chargeTime, and both kSpreadPerShot and kKickSpread set kickPerSalvo, so the later of those two
// wins.
enum : uint32_t {
  kMaxPressedTime = 0x2819FFA0, kShotDelay = 0xD9356908, kPitchSpread = 0x8D0CB6CA, kYawSpread = 0xEBEFDCD7,
  kSpreadFactor = 0xAEDCBD12, kSpreadPerShot = 0x43AB2C7D, kKickSpread = 0xEF4935B0,
  kSpreadRecoverRate = 0xCCEDB638, kSpreadRecoverSalvos = 0x33841A8A, kSpreadThreshold = 0x2613B9B9,
  kSpreadLimit = 0x85A6B6FD, kKickStrength = 0x16E4DB4A, kKickBuildup = 0x069AD4D0, kSalvoCount = 0x9260EA63,
  kShotsPerSalvo = 0x03B38558, kSalvoDelay = 0xD76F37DB, kInitialSalvoDelay = 0xC8388D9D,
  kShotPatternCount = 0xA4DFAFC0, kShotPatternPitchYaw = 0xA4120AA8,
};

// Keys read in degrees and kept in radians.
struct DegreeKey {
  uint32_t key;
  float WeaponCannonClass::*field;
};
const DegreeKey kDegreeKeys[] = {
    {kPitchSpread, &WeaponCannonClass::pitchSpread},  {kYawSpread, &WeaponCannonClass::yawSpread},
    {kSpreadPerShot, &WeaponCannonClass::kickPerSalvo}, {kKickSpread, &WeaponCannonClass::kickPerSalvo},
    {kSpreadRecoverRate, &WeaponCannonClass::kickRecoverRate},
    {kSpreadThreshold, &WeaponCannonClass::kickThreshold}, {kSpreadLimit, &WeaponCannonClass::kickLimit},
    {kKickStrength, &WeaponCannonClass::viewKickStrength},
};
// The stance spreads, row by row, in degrees.
const uint32_t kStanceKeys[3][3] = {
    {0x4C081D30, 0xF7561531, 0x5BC0137F},  // stand still, moving, zoomed
    {0x81FEC758, 0xFBDE8E79, 0x67BFC1D7},  // crouch
    {0x4A29A3CA, 0x73608C73, 0x7D9DA8BD},  // prone
};

// The AI's distance spread of a zoomed single-shot weapon, by squared distance to the target.
float DistanceSpread(float d2) {
  struct Row {
    float below, spread;
  };
  // Limits are squared distances in rising order, because the first row above d2 wins. At 50 units
  // d2 is 2500, not below 400 or 1600 but below 3600, so the spread is 0.0333: about 2 divided by
  // the row's outer distance of 60.
  static const Row kRows[] = {{400.0f, 0.0997f},  {1600.0f, 0.0499f},  {3600.0f, 0.0333f},
                              {6400.0f, 0.025f},  {10000.0f, 0.02f},   {14400.0f, 0.0167f}};
  for (const Row& r : kRows) {
    if (d2 < r.below) return r.spread;
  }
  return 0.0143f;
}

}  // namespace

// --- Definitions -------------------------------------------------------------------------------

WeaponCannonClass::WeaponCannonClass(uint32_t typeId) : WeaponClass("WeaponCannonClass", typeId) {
  mSingleShot = false;
}

// The shot pattern is not copied: the destructor deletes the array, so two definitions sharing one
// pointer would free it twice.
WeaponCannonClass::WeaponCannonClass(WeaponCannonClass* base, uint32_t typeId)
    : WeaponClass(base, typeId),
      chargeTime(base->chargeTime),
      shotDelay(base->shotDelay),
      pitchSpread(base->pitchSpread),
      yawSpread(base->yawSpread),
      kickPerSalvo(base->kickPerSalvo),
      kickRecoverRate(base->kickRecoverRate),
      kickThreshold(base->kickThreshold),
      kickLimit(base->kickLimit),
      viewKickStrength(base->viewKickStrength),
      viewKickBuildup(base->viewKickBuildup),
      salvoCount(base->salvoCount),
      shotsPerSalvo(base->shotsPerSalvo),
      salvoDelay(base->salvoDelay),
      initialSalvoDelay(base->initialSalvoDelay) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) stanceSpread[i][j] = base->stanceSpread[i][j];
  }
}

WeaponCannonClass::~WeaponCannonClass() { delete[] shotPattern; }

WeaponClass* WeaponCannonClass::Derive(uint32_t typeId) {
  return new (std::nothrow) WeaponCannonClass(this, typeId);
}

Weapon* WeaponCannonClass::Build(const WeaponDesc& desc) {
  // Weapon's operator new draws on a pool of fixed-size blocks, so a cannon that outgrows the
  // block must stop the build here.
  static_assert(sizeof(WeaponCannon) <= Weapon::kPoolBlockSize, "a cannon fits a weapon block");
  return new WeaponCannon(this, desc);
}

// Looks the hash up in the degree table, then the stance table, then the switch, and hands what is
// left to the base. A matched key returns even when its number can't be read, leaving the field as
// it was.
void WeaponCannonClass::SetProperty(uint32_t hash, const char* value) {
  float f = 0.0f;
  const char* text = value;
  for (const DegreeKey& k : kDegreeKeys) {
    if (k.key != hash) continue;
    if (ReadFloat(text, f)) this->*k.field = f * kDegToRad;
    return;
  }
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      if (kStanceKeys[i][j] != hash) continue;
      if (ReadFloat(text, f)) stanceSpread[i][j] = f * kDegToRad;
      return;
    }
  }
  switch (hash) {
    case kMaxPressedTime: SetFloat(value, chargeTime); return;
    case kShotDelay:
      SetFloat(value, shotDelay);
      // The floor keeps shotDelay usable as a divisor for kSpreadRecoverSalvos, and makes
      // UpdateFire use up time between bursts.
      shotDelay = std::max(shotDelay, kMinShotDelay);
      return;
    case kSpreadFactor:
      if (ReadFloat(text, f)) {
        // Replaces both spreads directly in radians, yaw twice as wide as pitch: a factor of 2
        // gives pitch 0.05 and yaw 0.1.
        pitchSpread = f * 0.025f;
        yawSpread = f * 0.05f;
      }
      return;
    case kSpreadRecoverSalvos:
      if (ReadFloat(text, f)) {
        // Uses kickPerSalvo and shotDelay as they stand now, so their keys must come earlier in
        // the definition. With 0.01 per salvo, a delay of 0.2 and a value of 3, the recovery rate
        // is 0.03 and the limit 0.15.
        kickRecoverRate = f * kickPerSalvo;
        kickLimit = kickRecoverRate / shotDelay;  // the delay is never below its floor
      }
      return;
    case kKickBuildup: SetFloat(value, viewKickBuildup); return;
    case kSalvoCount: SetSalvoCount(value, salvoCount); return;
    case kShotsPerSalvo:
      entity_detail::SetIntegerWithin(value, shotsPerSalvo, 0, kMaxShotsPerSalvo, "ShotsPerSalvo");
      return;
    case kSalvoDelay: SetFloat(value, salvoDelay); return;
    case kInitialSalvoDelay: SetFloat(value, initialSalvoDelay); return;
    case kShotPatternCount: {
      int n = 0;
      entity_detail::SetIntegerWithin(value, n, 0, kMaxShotPattern, "ShotPatternCount");
      // A new count discards the entries read so far, so it has to precede them. If the allocation
      // fails the count stays 0, and later entries are refused with a warning instead of being
      // written through null.
      delete[] shotPattern;
      shotPattern = nullptr;
      shotPatternCount = 0;
      shotPatternFill = 0;
      if (n >= 1) {
        shotPattern = new (std::nothrow) PatternEntry[size_t(n)]();
        if (shotPattern != nullptr) shotPatternCount = n;
      }
      return;
    }
    case kShotPatternPitchYaw: {
      float pitch = 0.0f, yaw = 0.0f;
      if (!ReadFloat(text, pitch)) return;
      ReadFloat(text, yaw);
      if (shotPatternFill >= shotPatternCount) {
        VEK_WARN("ShotPatternPitchYaw beyond the %d entries of ShotPatternCount; ignored", shotPatternCount);
        return;
      }
      shotPattern[shotPatternFill++] = {pitch * kDegToRad, yaw * kDegToRad};
      return;
    }
    default: WeaponClass::SetProperty(hash, value); return;
  }
}

WeaponBinocularsClass::WeaponBinocularsClass(uint32_t typeId) : WeaponClass("WeaponBinocularsClass", typeId) {
  lockOnAngle = 0.0f;
  affiliationMask = 0;
  targetKindMask = 0;
}

WeaponClass* WeaponBinocularsClass::Derive(uint32_t typeId) {
  return new (std::nothrow) WeaponBinocularsClass(this, typeId);
}

Weapon* WeaponBinocularsClass::Build(const WeaponDesc& desc) { return new WeaponBinoculars(this, desc); }

// --- The cannon ------------------------------------------------------------------------------

WeaponCannon::WeaponCannon(WeaponCannonClass* definition, const WeaponDesc& desc) : Weapon(definition, desc) {
  // A player starts below zero, which gives some free salvos. With a threshold of 0.03, 0.01 of
  // kick per salvo and no recovery, the kick reaches 0 after three salvos and the fifth is the
  // first fired with a wider spread.
  mKick = IsPlayerOwned() ? -definition->kickThreshold : 0.0f;
}

bool WeaponCannon::Update(float dt) {
  const WeaponCannonClass* c = Cannon();
  // Recovery comes before the base update, so salvos fired in this turn add to the already lowered
  // kick.
  mKick -= dt * c->kickRecoverRate;
  const float floor = IsPlayerOwned() ? -c->kickThreshold : 0.0f;
  mKick = std::max(mKick, floor);
  return Weapon::Update(dt);
}

void WeaponCannon::UpdateStance(int stance, float t, bool zoomed) {
  if (stance < 0 || stance > 2) stance = 0;
  const float* row = Cannon()->stanceSpread[stance];
  const float b = zoomed ? row[2] : row[0];
  mStanceSpread = b + t * (row[1] - b);
}

float WeaponCannon::GetPitchSpread() const {
  // A negative kick is a player's remaining allowance and must not narrow the other spreads, hence
  // the clamp to zero.
  return std::max(mKick, 0.0f) + mStanceSpread + Cannon()->pitchSpread;
}

float WeaponCannon::GetYawSpread() {
  const WeaponCannonClass* c = Cannon();
  float y = c->yawSpread;
  // Distance-based error applies to a non-player's single-shot weapon with strong second zoom and
  // no yaw spread of its own. Without a target the yaw spread stays at kick plus stance.
  if (y == 0.0f && mOwner != nullptr && !IsPlayerOwned() && c->mSingleShot && c->zoomLevels[1] >= 6.0f) {
    const GameObject* target = mOwner->GetTarget();
    if (target != nullptr) {
      const VekVector3 delta =
          VekVector3(target->GetMatrix().GetTranslation()) - VekVector3(mOwner->GetMatrix().GetTranslation());
      y = mYawSpreadFactor * DistanceSpread(SquaredLength(delta));
    }
  }
  return y + std::max(mKick, 0.0f) + mStanceSpread;
}

// A charging weapon fires when the counter reads -1, since positive values keep it charging
// through CheckCharge. Otherwise a single shot needs exactly 1, the press, and an automatic
// accepts any positive count.
bool WeaponCannon::CheckFire() {
  if (mTrigger == nullptr || mOverheated) return false;
  const int8_t trigger = *mTrigger;
  if (Cannon()->chargeTime > 0.0f) return trigger == -1;
  if (Cannon()->mSingleShot) return trigger == 1;
  return trigger > 0;
}

bool WeaponCannon::CheckCharge() { return Cannon()->chargeTime > 0.0f && Trigger() > 0; }

// The state holds while salvos remain or the shot delay runs. After that an automatic weapon stays
// if it may fire again, because UpdateFire starts the next burst itself; its tests there must
// match these.
bool WeaponCannon::FireDone() {
  if (mSalvosLeft > 0 || mStateTimer < mStateTimeLimit) return false;
  return !(!Cannon()->mSingleShot && CheckFire() && !CheckReload() && !CheckEmpty());
}

void WeaponCannon::EnterCharge() {
  mStateTimer = 0.0f;
  mStateTimeLimit = Cannon()->chargeTime;
  Weapon::EnterCharge();
}

bool WeaponCannon::UpdateCharge(float dt) {
  // Capped at the charge time, so holding longer adds nothing and EnterFire's ratio does not pass
  // 1.
  mStateTimer = std::min(mStateTimer + dt, mStateTimeLimit);
  return Weapon::UpdateCharge(dt);
}

void WeaponCannon::EnterEmpty() { mStateTimeLimit = Cannon()->shotDelay; }

void WeaponCannon::StartBurst() {
  mSalvosLeft = Cannon()->salvoCount;
  mSalvoTimer = Cannon()->initialSalvoDelay;
}

void WeaponCannon::EnterFire() {
  Weapon::EnterFire();
  const float chargeTime = Cannon()->chargeTime;
  // The timer still holds the time spent charging, so it must be read before the reset below: 0.5
  // s of a 2 s charge gives 0.25. A weapon without a charge time shoots at full strength.
  mChargeStrength = chargeTime > 0.0f ? mStateTimer / chargeTime : 1.0f;
  mStateTimer = 0.0f;
  mStateTimeLimit = Cannon()->shotDelay;
  StartBurst();
}

// Splits dt between salvo waits and shot delays so the rate of fire doesn't depend on the turn
// length. With dt 0.1, shotDelay 0.04, one salvo and no salvo delays, a fresh burst fires at 0,
// 0.04 and 0.08, and 0.02 stays on the state timer.
bool WeaponCannon::UpdateFire(float dt) {
  // Dropping the remaining salvos lets FireDone end the state once the weapon is put away.
  if (!mSelected) mSalvosLeft = 0;
  float r = dt;
  int salvos = 0;
  while (r > kTimeEpsilon) {
    const WeaponCannonClass* c = Cannon();
    if (mSalvosLeft <= 0) {
      // The shot delay starts to run after the burst's last salvo, not from its first.
      const float s = std::min(r, mStateTimeLimit - mStateTimer);
      r -= s;
      mStateTimer += s;
      if (mStateTimer < mStateTimeLimit || c->mSingleShot || !CheckFire() || CheckReload() || CheckEmpty()) break;
      mStateTimer -= mStateTimeLimit;
      // The base steps are called by name to restart the fire loop. This class's EnterFire would
      // work out the charge strength again from a timer that no longer measures charging.
      Weapon::ExitFire();
      Weapon::EnterFire();
      StartBurst();
      continue;
    }
    while (mSalvosLeft > 0 && mSalvoTimer <= 0.0f) {
      if (++salvos > kMaxSalvosPerUpdate) {
        VEK_WARN("weapon \"%s\": more than %d salvos in one update; the rest wait", c->weaponName,
                 kMaxSalvosPerUpdate);
        // The salvos left and their timer are kept, so the next update carries on with the burst.
        return Weapon::UpdateFire(dt);
      }
      bool first = mSalvosLeft == c->salvoCount;
      for (int shot = 0; shot < c->shotsPerSalvo; ++shot) {
        if (mClipFill < c->clipPerShot) {
          mSalvosLeft = 0;
          break;
        }
        // The aimer decides whether its mount may fire; without one the weapon always may.
        const bool fired = (mAimer == nullptr || mAimer->WeaponShouldFire()) && Fire();
        // A shot the aimer refuses costs no ammunition or heat, yet its salvo is still used up and
        // still adds kick.
        if (fired) {
          // Each later salvo of a burst that is spaced out sounds again, its loop restarting.
          if (!first && c->salvoDelay > 0.0f) PlayFireSound(false);
          first = false;
          mClipFill -= c->clipPerShot;
          mHeat += c->heatPerShot;
        }
        if (mAimer != nullptr) mAimer->UpdateFire(mAimer, fired);
      }
      // Added once per salvo, after its shots, so the shots of one salvo share the same kick.
      mKick = std::min(mKick + mKickSpreadFactor * c->kickPerSalvo, c->kickLimit);
      mSalvosLeft -= 1;
      // With a salvoDelay of 0 the timer stays at or below zero, and the inner loop fires the
      // whole burst at once.
      mSalvoTimer += c->salvoDelay;
    }
    const float s = std::min(r, mSalvoTimer);
    r -= s;
    mSalvoTimer -= s;
  }
  return Weapon::UpdateFire(dt);
}

Ordnance* WeaponCannon::CreateOrdnance(OrdnanceDesc& desc) {
  OrdnanceClass* ordnance = mCurClass->ordnance;
  return ordnance != nullptr ? ordnance->Build(desc) : nullptr;
}

WeaponCannon::ShotRoute WeaponCannon::RouteShot(const WeaponClass* definition, const OrdnanceDesc& desc) {
  if (!GameHooks::NetworkPlay()) return {true, true};
  if (GameHooks::ClientWorld()) {
    // A client without the sIsLocalTurn hook counts as not being in its own turn, and does neither
    // part of the shot.
    const bool own = sIsLocalTurn != nullptr && sIsLocalTurn();
    return {own, own};
  }
  OrdnanceClass* ordnance = definition->ordnance;
  // The event names each definition by 8 bits: one that does not fit is not sent.
  const bool fits = ordnance != nullptr && ordnance->GetIndex() < kEventIndexLimit &&
                    definition->GetIndex() < kEventIndexLimit &&
                    (desc.ownerClass == nullptr || desc.ownerClass->GetIndex() < kEventIndexLimit);
  // Index 255 is the last that fits. The result below is the same whether or not the event went
  // out.
  if (fits && sCreateOrdnanceEvent != nullptr) sCreateOrdnanceEvent(ordnance, desc);
  return {true, false};
}

bool WeaponCannon::Fire() {
  RecoilRumble();
  const WeaponCannonClass* c = Cannon();
  // The fire frame: along the aimer's direction at its fire point, upright on the fire point's
  // own frame; a weapon without an aimer fires along its owner's frame from the definition's
  // fire point.
  VekMatrix frame;
  frame.Reset();
  if (mOwner != nullptr) frame = mOwner->GetMatrix();
  VekVector3 position = frame.ApplyTransform(c->firePointOffset);
  if (mAimer != nullptr) {
    const VekMatrix firePoint = mAimer->GetFireMatrix();
    position = mAimer->GetFirePos();
    frame = Aimer::DirectionMatrix(mAimer->GetDir(), VekVector3(firePoint.GetYAxis()), position);
  }

  float p0 = 0.0f, y0 = 0.0f;
  if (c->shotPatternFill > 0) {
    // The index belongs to the weapon but the pattern to the definition in force, so it is checked
    // before use as well as wrapped after. The bound is the entries filled, not the count
    // announced.
    if (mPatternIndex >= c->shotPatternFill) mPatternIndex = 0;
    p0 = c->shotPattern[mPatternIndex].pitch;
    y0 = c->shotPattern[mPatternIndex].yaw;
    if (++mPatternIndex >= c->shotPatternFill) mPatternIndex = 0;
  }
  // Four draws are taken per shot whatever the spreads are, in separate statements because C++
  // doesn't fix the order of operands within one expression.
  const float a = VekRandom::_Sim.GetFloat();
  const float b = VekRandom::_Sim.GetFloat();
  const float cc = VekRandom::_Sim.GetFloat();
  const float d = VekRandom::_Sim.GetFloat();
  // The difference of two draws centres on zero and favours small errors: a spread of 0.02 with a
  // = 0.25 and b = 0.75 turns the shot by 0.01.
  const float pitch = p0 + GetPitchSpread() * (b - a);
  const float yaw = y0 + GetYawSpread() * (d - cc);
  VekVector3 direction = frame.ApplyRotation(
      VekVector3(std::sin(yaw) * std::cos(pitch), -std::sin(pitch), std::cos(yaw) * std::cos(pitch)));
  const float length = Length(direction);
  if (length > 0.0f) direction = direction * (1.0f / length);

  OrdnanceDesc desc;
  desc.position = position;
  desc.direction = direction;
  desc.charge = mChargeStrength;
  FillShotOwner(desc);
  // FillShotOwner has filled in the lock target, so it is taken out again here when the weapon's
  // own IsLocked test, which kinds may override, says no.
  if (!IsLocked()) {
    desc.target = nullptr;
    desc.targetBody = -1;
  }
  desc.weapon = this;

  // The description must be complete by now, as RouteShot may send it out in the create event.
  const ShotRoute route = RouteShot(mCurClass, desc);
  const bool local = route.local;
  const bool flash = route.flash;
  if (flash) {
    ++mMuzzleFlashes;
    mCurClass->CreateMuzzleFlash(position, direction);
  }
  if (local) {
    SetOrdnance(CreateOrdnance(desc));
    // The AI units in the target learn who shoots at them.
    CombatUtil::SendDamageEvent(mOwner, desc.target, mTrigger);
    if (c->viewKickStrength != 0.0f && mOwner != nullptr) {
      // The second argument grows as the buildup shrinks: a delay of 0.1 with a buildup of 0.5
      // gives 0.1 * (2 + 2) = 0.4.
      mOwner->ApplyWeaponKick(c->viewKickStrength, c->shotDelay * (2.0f + 1.0f / c->viewKickBuildup));
    }
  }
  return true;
}

// One sequence serves both writing and reading, so the field order and ranges are the record's
// format and must change on both sides together.
void WeaponCannon::NetFields(NetFieldIo& io) {
  Weapon::NetFields(io);
  const WeaponCannonClass* c = Cannon();
  io.Fixed(CannonStrengthConvert{}, mChargeStrength);
  io.Fixed(mKick, 0.0f, c->kickLimit, 13);
  io.Count(mSalvosLeft, 6);
  io.Fixed(mSalvoTimer, -1.0f, std::max(c->salvoDelay, c->initialSalvoDelay), 6);
  if (!io.Reading()) return;
  // The time limit isn't among the fields added here, so a reading copy takes it from the
  // definition according to its state, as the Enter steps do for charging and firing.
  if (mState == kCharge) {
    mStateTimeLimit = c->chargeTime;
  } else if (mState >= kFire1 && mState <= kFire3) {
    mStateTimeLimit = c->shotDelay;
  } else if (mState == kReload) {
    mStateTimeLimit = c->reloadTime;
  }
}
