/*
 * Runs a weapon as a state machine: Update cools the heat, then lets states hand over to one
 * another until one of them is content to wait for the next turn. Ammunition is held in clips, a
 * fill for the loaded clip and a reserve, and becomes whole rounds only when asked for. The state
 * timer and its limit are shared by charging and reloading, and their ratio drives the charge
 * sound, effect and ordnance values. The current definition can climb a chain of charge levels,
 * and entering idle or charge takes it back to the first. Drawing and the network record read this
 * same state.
 */
#include "weapon/Weapon.h"

#include <algorithm>

#include "core/PerformanceTimer.h"
#include "core/VekError.h"
#include "effects/SKEffectClass.h"
#include "entity/Controllable.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "entity/GameObjectClass.h"
#include "net/transport/NetFieldIo.h"
#include "render/VuvModel.h"
#include "weapon/Aimer.h"
#include "weapon/OrdnanceClass.h"
#include "weapon/OrdnanceDesc.h"
#include "weapon/WeaponClass.h"
#include "weapon/detail/PoolBlock.h"

MemoryPool Weapon::sMemoryPool("Weapon");

namespace {

const VekVector3 kZero{0.0f, 0.0f, 0.0f};

// Every weapon's update that is not thinned out by the skip throttle.
PerformanceTimer gWeaponUpdateTimer("Weapon Update");

// The owner's position and velocity for its sounds.
void OwnerMotion(const Controllable* owner, VekVector3& position, VekVector3& velocity) {
  // Both results are set first, so an owner without a game object gives its own position with no
  // velocity, and a weapon without an owner sounds from the origin.
  position = kZero;
  velocity = kZero;
  if (owner == nullptr) return;
  if (const GameObject* object = owner->GetGameObject()) {
    position = VekVector3(object->GetMatrix().GetTranslation());
    velocity = object->GetVelocity();
  } else {
    position = VekVector3(owner->GetMatrix().GetTranslation());
  }
}

}  // namespace

static_assert(sizeof(Weapon) <= Weapon::kPoolBlockSize, "a weapon fits a pool block");

void* Weapon::operator new(size_t size) {
  return weapon_detail::PoolBlock(sMemoryPool, kPoolBlockSize, size);
}

void Weapon::SetLockTarget(GameObject* target, int body) {
  mLockTarget = target;
  mLockBody = body;
}

GameObject* Weapon::GetLockTarget() { return mLockTarget.Get(); }

bool Weapon::PoolFull() {
  return sMemoryPool.IsBuilt() && sMemoryPool.GetInUse() >= sMemoryPool.GetCount();
}

// The reserve starts one clip below the ammunition given, that clip being counted as the loaded
// one: 5 clips leave a reserve of 4. mClipsGiven keeps the 5, from which NetFields later takes the
// width and the upper limit of the reserve it transfers.
Weapon::Weapon(WeaponClass* definition, const WeaponDesc& desc)
    : mFirstClass(definition),
      mCurClass(definition),
      mOwner(desc.owner),
      mAimer(desc.aimer),
      mTrigger(desc.trigger),
      mReload(desc.reload),
      mReserveClips(desc.ammunition == WeaponDesc::kUnlimitedClips ? kUnlimitedReserve
                                                                   : float(desc.ammunition) - 1.0f),
      mClipsGiven(desc.ammunition == WeaponDesc::kUnlimitedClips ? kUnlimitedReserve
                                                                 : float(desc.ammunition)),
      mZoom(definition->zoomLevels[0]),
      mZoomTurnFactor(definition->zoomTurnFactors[0]) {
  mModel = definition->model;
  mHighResModel = definition->highResModel;
  mAnimationBank = definition->animationBank;
  if (mAimer != nullptr) {
    mAimer->SetWeapon(this);
    // Aimers that never take the fire are passed over.
    Aimer* const first = mAimer;
    while (mAimer->GetClass()->noFire && mAimer->GetNext() != first) mAimer = mAimer->GetNext();
  }
  // A network client runs its local players' weapons only; one such a unit gets later runs
  // from the start, as those it had when its player took it.
  if (!GameHooks::ClientWorld() || (mOwner != nullptr && mOwner->IsLocalPlayerUnit())) {
    ActivateThread(kPriority, kThreadTurn);
  }
}

Weapon::Weapon() = default;

// The filled share of the charge: 0.5 seconds of a limit of 2 give 0.25. Outside the charge state,
// or with a limit of zero, it is 0.
float Weapon::GetCharge() const {
  return mState == kCharge && mStateTimeLimit > 0.0f ? mStateTimer / mStateTimeLimit : 0.0f;
}

Weapon::~Weapon() {
  for (GameSoundControllable& slot : mSlots) slot.Stop();
}

// --- Ammunition ------------------------------------------------------------------------------

namespace {

// The whole rounds in a number of clips, rounded toward zero. A count beyond what an int holds
// (a store of clips given by the billion) is the unlimited count, as it is more than any fight
// spends; it never wraps round to a negative one that would read as empty.
int WholeRounds(float clips, int perClip) {
  // Half a clip of 30 gives 15 rounds, and 0.99 of it gives 29. The limits are the first floats an
  // int cannot hold above, and the lowest it can below. The tests are negated so that a value that
  // is not a number also leaves here before the conversion, which would be undefined for it.
  const float rounds = clips * float(perClip);
  if (!(rounds < 2147483648.0f)) return Weapon::kUnlimitedRounds;
  if (!(rounds > -2147483648.0f)) return -Weapon::kUnlimitedRounds;
  return int(rounds);
}

}  // namespace

int Weapon::GetNumBullets() const {
  const int rounds = mCurClass->roundsPerClip;
  if (rounds == kUnlimitedRounds) return kUnlimitedRounds;
  return WholeRounds(mClipFill, rounds);
}

int Weapon::GetNumReserveBullets() const {
  const int rounds = mCurClass->roundsPerClip;
  if (rounds == kUnlimitedRounds || mReserveClips == kUnlimitedReserve) return kUnlimitedRounds;
  return WholeRounds(mReserveClips, rounds);
}

int Weapon::GetTotalNumBullets() const {
  const int rounds = mCurClass->roundsPerClip;
  if (rounds == kUnlimitedRounds || mReserveClips == kUnlimitedReserve) return kUnlimitedRounds;
  // The fractions are added before rounding, so the total can exceed the sum of the two separate
  // counts: 0.56 and 0.56 clips of 10 rounds are 5 and 5 on their own but 11 together.
  return WholeRounds(mClipFill + mReserveClips, rounds);
}

// --- The state machine -----------------------------------------------------------------------

bool Weapon::IsPlayerOwned() const { return mOwner != nullptr && mOwner->GetPlayerIndex() >= 0; }

// The sound is remembered beside the slot that plays it, because later pitch changes are multiples
// of its own pitch and GetSoundRadius asks it for its mute distance.
void Weapon::PlayInSlot(int slot, const GameSound& sound) {
  VekVector3 position, velocity;
  OwnerMotion(mOwner, position, velocity);
  mSounds[slot] = sound;
  mSlots[slot].Play(sound, position, velocity);
}

void Weapon::Click() {
  // The trigger must read exactly 1, the value on which a single-shot weapon fires too; other
  // positive values, which keep an automatic weapon firing, make no click.
  if (IsPlayerOwned() && mSelected && Trigger() == 1) PlayInSlot(kSlotShot, mCurClass->fireEmptySound);
}

bool Weapon::RefillsFree() const {
  return mReserveClips == kUnlimitedReserve || (IsPlayerOwned() && GameHooks::UnlimitedAmmo());
}

void Weapon::ChangeState(WeaponState next) {
  // EnterIdle sets the state itself: it tells a new overheat from the state it leaves.
  if (next != kIdle && next != kOverheated) mState = next;
  switch (next) {
    case kIdle:
    case kOverheated: EnterIdle(); break;
    case kFire1:
    case kFire2:
    case kFire3: EnterFire(); break;
    case kCharge: EnterCharge(); break;
    case kReload: EnterReload(); break;
    case kEmpty: EnterEmpty(); break;
    case kNoState: break;
  }
}

bool Weapon::Update(float dt) {
  if (mOwner == nullptr || mOwner->GetPlayerIndex() < 0) {
    // Only weapons without a player are thinned out. A skipped turn stores its step, and the next
    // turn that runs adds it: 0.03 skipped and 0.03 now run as 0.06. The store holds one step, not
    // a sum.
    if (mSkip) {
      mSkippedTime = dt;
      return true;
    }
    dt += mSkippedTime;
    mSkippedTime = 0.0f;
  }
  const PerformanceTimer::Scope timed(gWeaponUpdateTimer);
  mDt = dt;
  if (mState != kCharge) StopChargeEffect();

  VekVector3 position, velocity;
  OwnerMotion(mOwner, position, velocity);
  for (GameSoundControllable& slot : mSlots) {
    if (slot.IsPlaying()) slot.Update(position, velocity);
  }

  // Overheating is a latch with two limits: it sets at a heat of 1 and holds until the heat is
  // down to the threshold. With a threshold of 0.4 and a recovery of 0.5 per second, a weapon at
  // 1.0 is locked for 1.2 seconds. The first test comes before the cooling, or a heat of exactly 1
  // would slip below the limit unnoticed.
  if (!mOverheated) mOverheated = mHeat >= 1.0f;
  mHeat = std::max(0.0f, mHeat - dt * mCurClass->heatRecoverRate);
  if (mOverheated) mOverheated = mHeat > mCurClass->heatThreshold;

  // The fire state names the fire clip of the definition in force; data outside 0..2 uses 0.
  auto fireState = [&] {
    const int anim = mCurClass->fireAnim;
    return WeaponState(kFire1 + (anim >= 0 && anim <= 2 ? anim : 0));
  };
  // The reload state is entered only with at least one whole round left in the clip or the
  // reserve; otherwise the weapon waits in the empty state.
  auto toReloadOrEmpty = [&] { ChangeState(CheckEmpty() ? kEmpty : kReload); };
  int changes = 0;
  // A change of state goes round again within the same turn, so a finished shot can pass through
  // idle into the next one without losing a turn. Each state visited is handed the whole dt. The
  // cap on changes ends the loop for definitions whose states finish at once and would otherwise
  // chase each other for good.
  for (bool done = false; !done;) {
    if (changes > kMaxStateChanges) {
      VEK_WARN("weapon \"%s\": more than %d state changes in one update; stopped",
               mFirstClass->weaponName, kMaxStateChanges);
      break;
    }
    const WeaponState before = mState;
    switch (mState) {
      case kIdle:
        // The order sets the priority: a shot comes before a charge, and a charge before a reload.
        // An unselected weapon fails all three tests and just idles.
        if (mSelected && CheckFire()) {
          ExitIdle();
          ChangeState(fireState());
        } else if (mSelected && CheckCharge()) {
          ExitIdle();
          ChangeState(kCharge);
        } else if (mSelected && (CheckReload() || ForceReload())) {
          ExitIdle();
          toReloadOrEmpty();
        } else {
          done = UpdateIdle(dt);
        }
        break;
      case kFire1:
      case kFire2:
      case kFire3:
        if (FireDone()) {
          ExitFire();
          if (!CheckReload()) {
            ChangeState(kIdle);
          } else {
            toReloadOrEmpty();
          }
        } else if (UpdateFire(dt)) {
          done = true;
          // In a fire state the empty click is held back until the state has lasted more than a
          // second, so it does not sound over a shot just made.
          if (mStateTimer > 1.0f) Click();
        }
        break;
      case kCharge:
        // Firing is asked before charging, so a charge that is ready becomes a shot instead of
        // going on. When neither is wanted the charge is dropped and idle restores the first
        // definition.
        if (mSelected && CheckFire()) {
          ExitCharge();
          ChangeState(fireState());
        } else if (mSelected && CheckCharge()) {
          done = UpdateCharge(dt);
        } else {
          ExitCharge();
          ChangeState(kIdle);
        }
        break;
      case kReload:
        // Unselected, the weapon still runs its reload, but the loop ends here: if the reload
        // finishes now, idle gets its first turn in the next update.
        if (!mSelected) done = true;
        if (ReloadDone()) {
          ExitReload();
          ChangeState(kIdle);
        } else if (UpdateReload(dt)) {
          done = true;
          Click();
        }
        break;
      case kNoState: done = true; break;
      case kOverheated:
        if (UpdateIdle(dt)) {
          done = true;
          Click();
        }
        break;
      case kEmpty:
        // Ammunition given from outside, such as a pickup raising the reserve, is noticed here.
        // The way out leads through a reload, since the new rounds are in the reserve and not yet
        // in the clip.
        if (!CheckEmpty()) {
          ExitEmpty();
          ChangeState(kReload);
        } else {
          done = true;
          Click();
        }
        break;
    }
    if (mState != before) ++changes;
  }
  return true;
}

void Weapon::EnterIdle() {
  mCurClass = mFirstClass;
  mStateTimer = 0.0f;
  // The old state has to be read before it is overwritten: the overheat sound starts only on the
  // way in, and entering again while already overheated must not restart it.
  const WeaponState before = mState;
  mState = mOverheated ? kOverheated : kIdle;
  if (mState == kOverheated && before != kOverheated) {
    PlayInSlot(kSlotMain, mCurClass->overheatSound);
    mSlots[kSlotMain].SetPitch(mCurClass->overheatSoundPitch * mSounds[kSlotMain].GetPitch());
  }
}

bool Weapon::UpdateIdle(float) {
  const WeaponState before = mState;
  mState = mOverheated ? kOverheated : kIdle;
  if (before == kOverheated && mState == kOverheated && mHeat > 0.0f) {
    // The overheat sound rises back toward its own pitch as the heat falls to the threshold.
    const float r = mCurClass->heatThreshold / mHeat;
    // With a threshold of 0.5 and a sound pitch of 0.6, a heat of 1 gives r = 0.5 and a factor of
    // 0.8; at a heat of 0.5 the factor is 1. While the latch holds, the heat is above the
    // threshold, so r stays below 1.
    const float p = mCurClass->overheatSoundPitch;
    mSlots[kSlotMain].SetPitch(((1.0f - r) * p + r) * mSounds[kSlotMain].GetPitch());
  }
  if (before == kOverheated && mState == kIdle) mSlots[kSlotMain].Stop();
  // A weapon taken out of the simulation first finishes what it is doing and leaves the turn list
  // only from idle. ActivatePhysics puts it back.
  if (mOutOfSimulation && mState == kIdle) DeactivateThread();
  return true;
}

void Weapon::EnterFire() {
  // In a network game the shot's own SignalFire plays its sounds.
  if (!GameHooks::NetworkPlay()) PlayFireSound(false);
}

void Weapon::PlayFireSound(bool shotOnly) {
  if (mCurClass->fireSoundStop != 0 && mSlots[kSlotShot].IsPlaying()) mSlots[kSlotShot].Stop();
  // The loop sound is recorded even when only the shot is played, because GetSoundRadius reads the
  // main slot's sound during the fire states.
  mSounds[kSlotMain] = mCurClass->fireLoopSound;
  PlayInSlot(kSlotShot, mCurClass->fireSound);
  if (!shotOnly) PlayInSlot(kSlotMain, mCurClass->fireLoopSound);
}

void Weapon::SignalFire() {
  // The flash is kept as an end time, not a countdown, so RenderFlash can work out what is left
  // without any update of the weapon.
  mFlashEndTime = GameHooks::MissionTime() + mCurClass->flashLength;
  mFired = true;
  if (GameHooks::ClientWorld()) PlayFireSound(true);
}

void Weapon::PlayFoleyFX(unsigned n) {
  // A negative number passed by a caller arrives as a large unsigned one, so this single
  // comparison turns away both ends of the range.
  if (mOwner == nullptr || n >= unsigned(WeaponClass::kFoleyCount)) return;
  PlayInSlot(kSlotFoley, mCurClass->foleySounds[n]);
}

bool Weapon::ZoomFirstPerson() const {
  if (mCurClass->zoomFirstPerson) return true;
  const GameObject* object = mOwner != nullptr ? mOwner->GetGameObject() : nullptr;
  if (object == nullptr) return false;
  const int type = object->GetEntityType();
  return type != 1 && type != 4;  // soldiers and the rolling unit zoom in their own view
}

// Returns whether the weapon is zoomed afterwards. With levels 2 and 4 and no zoom rate the calls
// go from unzoomed to 2, to 4, and back to unzoomed. With a zoom rate, or with equal levels, the
// second step is left out.
bool Weapon::CycleZoom(bool zoomed) {
  const WeaponClass* c = mCurClass;
  if (zoomed && mZoom == c->zoomLevels[0] && c->zoomLevels[1] != c->zoomLevels[0] && c->zoomRate == 0.0f) {
    mZoom = c->zoomLevels[1];
    mZoomTurnFactor = c->zoomTurnFactors[1];
    return true;
  }
  mZoom = c->zoomLevels[0];
  mZoomTurnFactor = c->zoomTurnFactors[0];
  return !zoomed;
}

void Weapon::UpdateZoom(float dt, float input) {
  const WeaponClass* c = mCurClass;
  // The step is proportional to the present zoom, so zooming feels even over the range: at zoom 4,
  // a rate of 0.5, full input and a dt of 0.1 lead to 4.2. A zero dt changes nothing but still
  // clamps the zoom and recomputes the turn factor, which NetFields relies on after reading.
  float z = mZoom + dt * c->zoomRate * input * mZoom;
  if (z < c->zoomLevels[0]) z = c->zoomLevels[0];
  if (z > c->zoomLevels[1]) z = c->zoomLevels[1];
  mZoom = z;
  const float span = c->zoomLevels[1] - c->zoomLevels[0];
  // Equal levels have no span to share out: the first level's factor stays.
  mZoomTurnFactor = span != 0.0f ? c->zoomTurnFactors[0] + (z - c->zoomLevels[0]) / span * c->zoomTurnFactors[1]
                                 : c->zoomTurnFactors[0];
}

void Weapon::EnterCharge() {
  mCurClass = mFirstClass;
  const WeaponClass* c = mCurClass;
  if (c->chargeSound.GetID() != 0 && PlaysChargeSound()) PlayInSlot(kSlotMain, c->chargeSound);
  if (mSlots[kSlotMain].IsPlaying()) {
    // The pitch is set after the sound has been started in the slot, and is a multiple of the
    // sound's own pitch, held within 0.2 to 4.
    mSlots[kSlotMain].SetPitch(std::clamp(c->chargeSoundPitch * mSounds[kSlotMain].GetPitch(), 0.2f, 4.0f));
  }
  // Heavy and light strengths, delays, rate signs and the hold timer.
  mChargeRumble[0] = c->chargeRumble[1] < 0.0f ? c->chargeRumble[2] : 0.0f;
  // The definition lists the light rate before the heavy one but the heavy strength before the
  // light one, hence the crossed indices. A negative rate starts its motor at full strength and
  // lets it fall; any other starts from 0.
  mChargeRumble[1] = c->chargeRumble[0] < 0.0f ? c->chargeRumble[3] : 0.0f;
  mChargeRumble[2] = c->chargeRumble[5];
  mChargeRumble[3] = c->chargeRumble[4];
  mChargeRumble[4] = 1.0f;
  mChargeRumble[5] = 1.0f;
  mChargeRumble[6] = c->chargeRumble[6];
}

void Weapon::UpdateChargeRumble(float dt) {
  if (!IsPlayerOwned()) return;
  const WeaponClass* c = mCurClass;
  float& heavy = mChargeRumble[0];
  float& light = mChargeRumble[1];
  mChargeRumble[2] -= dt;
  mChargeRumble[3] -= dt;
  bool hold = false;
  if (mChargeRumble[2] <= 0.0f) {
    // After its delay each strength climbs at its rate up to its full value: at 2 per second, 0.5
    // is reached in a quarter of a second.
    heavy = std::min(heavy + mChargeRumble[5] * c->chargeRumble[1] * dt, c->chargeRumble[2]);
    hold = heavy == c->chargeRumble[2];
  }
  if (mChargeRumble[3] <= 0.0f) {
    light = std::min(light + mChargeRumble[4] * c->chargeRumble[0] * dt, c->chargeRumble[3]);
  }
  if (hold) {
    // The hold time runs only while the heavy motor is at full strength. Once it is used up, both
    // signs turn, and strengths that were rising start to fall.
    mChargeRumble[6] -= dt;
    if (mChargeRumble[6] <= 0.0f) mChargeRumble[4] = mChargeRumble[5] = -1.0f;
  }
  if (GameHooks::rumble != nullptr) {
    const float values[6] = {0.1f, 0.1f, heavy, light, 0.0f, 0.0f};
    GameHooks::rumble(mOwner->GetPlayerIndex(), values);
  }
}

bool Weapon::UpdateCharge(float dt) {
  const float fraction = mStateTimeLimit > 0.0f ? mStateTimer / mStateTimeLimit : 1.0f;
  // A loop, since one long step can pass several levels: from the first level, a fraction of 0.75
  // passes thresholds of 0.3 and 0.7 at once. A level that names itself as the next ends the
  // chain, without which this would never finish.
  while (mCurClass->nextCharge != nullptr && mCurClass->nextCharge != mCurClass &&
         fraction > mCurClass->nextCharge->chargeThreshold) {
    mCurClass = mCurClass->nextCharge;
  }
  UpdateChargeRumble(dt);
  // The charge sound slides from its charge pitch to its own as the charge fills.
  if (mSlots[kSlotMain].IsPlaying() && mStateTimeLimit > 0.0f) {
    // A quarter of the way through, with a charge pitch of 0.6, the factor is 0.75 * 0.6 + 0.25 =
    // 0.7; at full charge it is 1.
    const float f = mStateTimer / mStateTimeLimit;
    const float p = mCurClass->chargeSoundPitch;
    mSlots[kSlotMain].SetPitch(std::clamp(((1.0f - f) * p + f) * mSounds[kSlotMain].GetPitch(), 0.2f, 4.0f));
  }
  return true;
}

void Weapon::Render(const VekMatrix& matrix, VuvColor colour, uint32_t flags, bool firstPerson) {
  if (mHidden) return;
  const WeaponClass* c = mCurClass;
  if (const VuvModel* model = GetDrawnModel(firstPerson)) model->Render(matrix, nullptr, colour, flags, nullptr);
  if (colour.a == 0) return;
  // The muzzle matrix must be in place before the two calls below, as both the flash and the
  // charge effect are positioned from it. A fully transparent weapon returns earlier and keeps its
  // last muzzle matrix.
  mMuzzleMatrix = matrix;
  mMuzzleMatrix.SetTranslation(matrix.ApplyTransform(c->firePointOffset));
  RenderFlash(flags);
  RenderChargeEffect();
}

void Weapon::RenderChargeEffect() {
  SKEffectObject* effect = mChargeEffect.Get();
  if (mState != kCharge) {
    // The update lets go of it; until then it only stops.
    if (effect != nullptr) effect->DeactivateEffect();
    return;
  }
  if (effect == nullptr && mCurClass->chargeUpEffect != nullptr) {
    // The effect is built on the first drawn frame of a charge and kept through a handle. It is
    // marked as drawn by its owner because this method renders it itself, right after placing it
    // at the muzzle.
    mChargeEffect = mCurClass->chargeUpEffect->BuildEffect();
    effect = mChargeEffect.Get();
    if (effect != nullptr) effect->SetOwnerDrawn(true);
  }
  if (effect == nullptr) return;
  effect->AttachEffectToMatrix(mMuzzleMatrix, false);
  const float r = mStateTimeLimit > 0.0f ? mStateTimer / mStateTimeLimit : 0.0f;
  // All four channels follow the charge fraction, so the effect grows out of nothing: half
  // charged, each is 0.5.
  effect->SetEmitterColor(r, r, r, r);
  effect->Render(1.0f);
}

void Weapon::RenderFlash(uint32_t flags) {
  const WeaponClass* c = mCurClass;
  const float t = mFlashEndTime - GameHooks::MissionTime();
  if (t <= 0.0f || c->flashModelScale <= 0.0f || c->flashModel == nullptr) return;
  // Full strength for the first half of the flash, then a linear fade.
  const float full = c->flashColor[3];
  // For a flash of 0.2 seconds and a full alpha of 200, 0.15 seconds left give 300, capped to 200,
  // and 0.05 seconds left give 100.
  const float alpha = c->flashLength > 0.0f ? std::min(full, t / c->flashLength * full * 2.0f) : full;
  const VuvColor flash(c->flashColor[0], c->flashColor[1], c->flashColor[2], static_cast<uint8_t>(alpha));
  VekVector3 d{0.0f, 0.0f, 1.0f};
  // The flash points where the aimer points, which can differ from the way the model is drawn;
  // only its position comes from the muzzle matrix.
  if (mAimer != nullptr) d = mAimer->GetDir();
  const float s = c->flashModelScale;
  const VekVector3 side = CrossProduct(d, VekVector3{0.0f, 1.0f, 0.0f});
  const VekMatrix at(side * s, CrossProduct(d, side) * s, d * s, VekVector3(mMuzzleMatrix.GetTranslation()));
  c->flashModel->Render(at, nullptr, flash, flags, nullptr);
}

bool Weapon::RecoilRumble() {
  if (IsPlayerOwned() && GameHooks::rumbleAndDecay != nullptr) {
    // Recorded as strength heavy, strength light, length light, length heavy, delay light,
    // delay heavy, decay light, decay heavy.
    const float* r = mCurClass->recoilRumble;
    const float values[8] = {r[2], r[3], r[0] + mChargeRumble[0], mChargeRumble[1] + r[1],
                             r[4], r[5], r[6], r[7]};
    GameHooks::rumbleAndDecay(mOwner->GetPlayerIndex(), values);
  }
  return true;
}

float Weapon::GetSoundRadius() {
  // While firing, charging or reloading, the main slot's sound sets the radius. Idle or empty, the
  // last shot sound counts, and only if the weapon would fire now; an overheated weapon reports 0.
  switch (mState) {
    case kFire1:
    case kFire2:
    case kFire3:
    case kCharge:
    case kReload: return mSounds[kSlotMain].GetMuteDistance();
    case kIdle:
    case kEmpty: return CheckFire() ? mSounds[kSlotShot].GetMuteDistance() : 0.0f;
    default: return 0.0f;
  }
}

void Weapon::EnterReload() {
  mStateTimer = 0.0f;
  mStateTimeLimit = mCurClass->reloadTime;
  PlayInSlot(kSlotMain, mCurClass->reloadSound);
  // What is left in the clip goes back to the reserve first, so an early reload loses no rounds: a
  // clip of 0.25 and a reserve of 2 become 0 and 2.25, and ExitReload then makes them 1 and 1.25.
  if (!RefillsFree()) {
    mReserveClips += mClipFill;
    mClipFill = 0.0f;
  }
}

bool Weapon::UpdateReload(float dt) {
  // Holding the timer at the limit keeps its share of the reload at 1 or less and still satisfies
  // ReloadDone, which accepts equality.
  mStateTimer = std::min(mStateTimer + dt, mStateTimeLimit);
  return true;
}

void Weapon::ExitReload() {
  if (RefillsFree()) {
    mClipFill = 1.0f;
  } else {
    // The last clip may be a partial one: a reserve of 0.75 fills the clip to 0.75 and leaves
    // exactly 0, never less.
    const float m = std::min(1.0f, mReserveClips);
    mClipFill += m;
    mReserveClips -= m;
  }
  mSlots[kSlotMain].Stop();
}

bool Weapon::TriggerAsksFire() const { return mCurClass->mSingleShot ? Trigger() == 1 : Trigger() > 0; }
bool Weapon::FireMayEnd() { return mCurClass->mSingleShot || !CheckFire() || CheckReload() || CheckEmpty(); }
void Weapon::GetFireFrame(VekVector3& position, VekVector3& direction) const {
  if (mAimer != nullptr) {
    position = mAimer->GetFirePos();
    direction = mAimer->GetDir();
    return;
  }
  // Without an aimer the shot leaves along the owner's Z axis from the definition's fire point;
  // without an owner either, that offset is taken in world space.
  VekMatrix frame;
  frame.Reset();
  if (mOwner != nullptr) frame = mOwner->GetMatrix();
  position = frame.ApplyTransform(mCurClass->firePointOffset);
  direction = VekVector3(frame.GetZAxis());
}

void Weapon::FillShotOwner(OrdnanceDesc& desc) {
  GameObject* object = mOwner != nullptr ? mOwner->GetGameObject() : nullptr;
  desc.ownerObject = object;
  desc.character = mOwner != nullptr ? mOwner->GetCharacter() : nullptr;
  desc.team = object != nullptr ? object->GetTeam() : 0;
  desc.ownerClass = object != nullptr ? object->GetGameObjectClass() : nullptr;
  // The current definition is recorded, not the first, so a charged shot carries the charge level
  // it was made with.
  desc.weaponClass = mCurClass;
  desc.target = mLockTarget.Get();
  desc.targetBody = mLockBody;
}

// Whole rounds count, so a clip of 10 that is 0.05 full holds no round and asks for a reload.
bool Weapon::CheckReload() { return GetNumBullets() == 0; }
bool Weapon::ForceReload() { return mReload != nullptr && *mReload == 1 && mClipFill < 1.0f; }
bool Weapon::CheckEmpty() { return GetNumBullets() <= 0 && GetNumReserveBullets() <= 0; }
bool Weapon::ReloadDone() { return mStateTimer >= mStateTimeLimit; }

// --- Selection, activity, ordnance -----------------------------------------------------------

void Weapon::Select() {
  mSelected = true;
  // An end time in the past keeps a flash from before the change from showing on the newly
  // selected weapon.
  mFlashEndTime = GameHooks::MissionTime() - 1.0f;
  VekVector3 position, velocity;
  OwnerMotion(mOwner, position, velocity);
  mCurClass->weaponChangeSound.Play(&position, &velocity, false, false);
}

void Weapon::StopChargeEffect() {
  // Let go for good: the instance ends itself (its particles play out) and returns to its pool.
  if (SKEffectObject* effect = mChargeEffect.Get()) effect->StopAndFinish();
  mChargeEffect.Clear();
}

void Weapon::Deselect() {
  StopChargeEffect();
  mSelected = false;
  // An interrupted reload keeps its state but starts its time over, while a charge is given up
  // entirely.
  if (mState == kReload) mStateTimer = 0.0f;
  if (mState == kCharge) {
    ExitCharge();
    ChangeState(kIdle);
  }
}

void Weapon::ActivatePhysics() {
  mOutOfSimulation = false;
  if (!IsThreadActive()) ActivateThread(kPriority, kThreadTurn);
}

namespace {

// The value of an ordnance charge chain at the charge fraction f, blended between levels.
template <class Value>
float ChargeBlend(const OrdnanceClass* first, float f, Value value) {
  const OrdnanceClass* level = first;
  // The walk stops at the last level whose threshold lies below f. Between thresholds of 0.2 and
  // 0.6 with values of 50 and 90, f = 0.3 gives t = 0.25 and a result of 60. Below the first
  // threshold, or on the last level, the level's own value is used unblended.
  while (level->GetNextCharge() != nullptr && level->GetNextCharge() != level &&
         level->GetNextCharge()->GetChargeThreshold() < f) {
    level = level->GetNextCharge();
  }
  const OrdnanceClass* next = level->GetNextCharge();
  if (next != nullptr && next != level && level->GetChargeThreshold() <= f &&
      level->GetChargeThreshold() < next->GetChargeThreshold()) {
    const float t = (f - level->GetChargeThreshold()) /
                    (next->GetChargeThreshold() - level->GetChargeThreshold());
    return value(level) + t * (value(next) - value(level));
  }
  return value(level);
}

}  // namespace

float Weapon::GetOrdnanceVelocity() const {
  const OrdnanceClass* ordnance = mCurClass->ordnance;
  if (ordnance == nullptr) return 0.0f;
  if (mState != kCharge) return ordnance->GetVelocity();
  // A charge without a time limit counts as full here, whereas GetCharge reports it as 0.
  const float f = mStateTimeLimit > 0.0f ? mStateTimer / mStateTimeLimit : 1.0f;
  return ChargeBlend(ordnance, f, [](const OrdnanceClass* o) { return o->GetVelocity(); });
}

float Weapon::GetOrdnanceGravity() const {
  const OrdnanceClass* ordnance = mCurClass->ordnance;
  if (ordnance == nullptr) return 0.0f;
  if (mState != kCharge) return ordnance->GetGravity();
  const float f = mStateTimeLimit > 0.0f ? mStateTimer / mStateTimeLimit : 1.0f;
  return ChargeBlend(ordnance, f, [](const OrdnanceClass* o) { return o->GetGravity(); });
}

// ---- network state -------------------------------------------------------------------------

void Weapon::Write(NetPktGroup& group) {
  NetFieldIo io(group, false);
  NetFields(io);
}

void Weapon::Read(NetPktGroup& group) {
  NetFieldIo io(group, true);
  NetFields(io);
}

int Weapon::OwnerSlot() const {
  if (mOwner == nullptr) return -1;
  for (int i = 0; i < mOwner->GetWeaponCount(); ++i) {
    if (mOwner->GetWeaponPtr(i) == this) return i;
  }
  return -1;
}

namespace {

// Aimers in a ring are few; a ring longer than a definition chain holds is a broken one and is
// cut there.
constexpr int kMaxRing = AimerClass::kMaxChain;

int RingSize(const Aimer* first) {
  int n = 1;
  for (const Aimer* a = first->GetNext(); a != nullptr && a != first && n < kMaxRing; a = a->GetNext()) ++n;
  return n;
}

}  // namespace

// Fields left out leave no mark in the record, so each condition below must come out the same for
// the writer and the reader. The state goes first because it decides whether the timer follows.
void Weapon::NetFields(NetFieldIo& io) {
  const WeaponClass* c = mCurClass;
  int state = mState;
  io.Count(state, 4);
  if (io.Reading()) {
    // A state beyond the machine's is a broken record; the copy stays idle.
    mState = state >= kIdle && state <= kEmpty && state != kNoState ? WeaponState(state) : kIdle;
    if (mState != kCharge) StopChargeEffect();
  }

  if (c->clipPerShot > 0.0f) {
    // Round counts, not fractions: a count survives the float round trip by the 0.0001 added
    // before dividing (7 of 10 reads back as 0.70001).
    const int64_t perClip = c->roundsPerClip;
    int64_t rounds = int64_t(mClipFill * float(perClip));
    io.Count(rounds, NetFieldIo::Bits(perClip));
    if (io.Reading()) mClipFill = std::clamp((float(rounds) + 0.0001f) / float(perClip), 0.0f, 1.0f);
    if (mClipsGiven < kUnlimitedReserve) {
      // The product is formed in double and capped at the largest 32-bit count, so a huge store of
      // clips cannot overflow the conversion. The width comes from the clips given, which both
      // sides must therefore agree on.
      const double capacity = double(mClipsGiven) * double(perClip);
      const int width = NetFieldIo::Bits(int64_t(std::min(capacity, 4294967295.0)));
      int64_t reserve = int64_t(std::min(double(mReserveClips) * double(perClip), 4294967295.0));
      io.Count(reserve, width);
      if (io.Reading()) {
        // With rounds in the clip, one of the clips given is in use: of 5, at most 4 can be in
        // reserve. With an empty clip, as during a reload, all 5 may be.
        const float limit = rounds != 0 ? mClipsGiven - 1.0f : mClipsGiven;
        mReserveClips = std::clamp((float(reserve) + 0.0001f) / float(perClip), 0.0f, std::max(limit, 0.0f));
      }
    }
  }

  if (c->heatPerShot > 0.0f) {
    io.Fixed(mHeat, 0.0f, 2.0f, 12);
    // The latch is sent as well because the heat alone does not tell it: with a threshold of 0.4,
    // a heat of 0.7 may be rising toward 1 or cooling down from it.
    io.Flag(mOverheated);
  }

  if (mState != kIdle) {
    io.Raw(mStateTimer);
    // Between two turns no weapon is a negative time into its state (a fire state's -1 lasts
    // within one update): a peer's negative time is held at 0, where a display's share of the
    // state stays within 0 to 1.
    if (io.Reading()) mStateTimer = std::max(mStateTimer, 0.0f);
  }

  if (mOwner != nullptr && mOwner->zoomed && c->zoomLevels[0] != c->zoomLevels[1]) {
    if (c->zoomRate == 0.0f) {
      bool second = mZoom == c->zoomLevels[1];
      io.Flag(second);
      if (io.Reading()) {
        mZoom = c->zoomLevels[second ? 1 : 0];
        mZoomTurnFactor = c->zoomTurnFactors[second ? 1 : 0];
      }
    } else {
      io.Fixed(mZoom, c->zoomLevels[0], c->zoomLevels[1], 5);
      // A zero step leaves the zoom just read within its levels and derives the matching turn
      // factor, which is not in the record.
      if (io.Reading()) UpdateZoom(0.0f, 0.0f);
    }
  }

  if (mAimer != nullptr && mAimer->GetNext() != nullptr && mAimer->GetNext() != mAimer) {
    const int slot = OwnerSlot();
    Aimer* const first = slot >= 0 ? mOwner->GetAimer(slot) : nullptr;
    if (first != nullptr) {
      const int n = RingSize(first);
      int steps = 0;
      // The aimer is sent as its number of steps from the slot's first one, since a pointer means
      // nothing to the other side. The bound ends the search if the current aimer is not in the
      // ring.
      for (const Aimer* a = first; a != mAimer && steps < n; a = a->GetNext()) ++steps;
      io.Count(steps, NetFieldIo::Bits(n - 1));
      if (io.Reading()) {
        Aimer* a = first;
        // A count beyond the ring is held at its last member: in a ring of 3, a received 3 is
        // walked as 2.
        for (int i = 0; i < std::min(steps, n - 1); ++i) a = a->GetNext();
        mAimer = a;
      }
    }
  }

  if (mAimer != nullptr && mAimer->GetClass()->numBarrels > 1) {
    int barrel = mAimer->GetCurBarrel();
    io.Count(barrel, NetFieldIo::Bits(mAimer->GetClass()->numBarrels - 1));
    if (io.Reading()) mAimer->SetCurBarrel(barrel);
  }
}
