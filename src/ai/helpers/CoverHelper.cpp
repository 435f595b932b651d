/*
 * Brings a unit to a cover hint that faces its last seen target and keeps it fighting from there
 * until no suitable hint is left. HELPERInit starts the cycle: go to the hint, hold its primary
 * stance, then either sidestep and come back, or take the secondary stance and return to the
 * primary. The states share mHint, and their updates keep renewing its reservation. Two timers cut
 * across the cycle: one tests whether the current hint still suits, the other looks for a
 * different one.
 */
#include "ai/helpers/CoverHelper.h"

#include <algorithm>
#include <cmath>

#include "ai/AIUtil.h"
#include "ai/BaseHint.h"
#include "ai/CombatUtil.h"
#include "ai/HintManager.h"
#include "ai/helpers/AttackHelper.h"
#include "ai/helpers/AttackPatterns.h"
#include "ai/helpers/GotoHelper.h"
#include "core/VekValues.h"
#include "entity/Controllable.h"
#include "entity/GameHooks.h"

namespace {

float Now() { return GameHooks::MissionTime(); }
float SquaredXZ(const VekVector3& v) { return v.x * v.x + v.z * v.z; }
int RandomSeconds(int lo, int hi) { return AIUtil::GetRandomInt(lo, hi); }

}  // namespace

// The owner is dereferenced without a null test throughout, so it must be valid for the helper's
// whole life.
CoverHelper::CoverHelper(AttackPatterns* owner) : HelperFsm(kIdle, kIdle), mOwner(owner) {}

// Whole metres, cut rather than rounded: 47.9 gives 47. A result of 0 makes Score refuse every
// hint, as no squared distance is below 0.
int CoverHelper::SearchRange() const {
  const Controllable* me = mOwner->GetMe();
  if (me == nullptr || me->GetCurWpn() == nullptr) return static_cast<int>(kMaxRange);
  // A weapon that reaches nowhere (no range, or none that is a number) searches nowhere.
  const float range = std::min(CombatUtil::GetWeaponMaxRange(me), kMaxRange);
  // std::min returns its first argument when a comparison with NaN fails, so a NaN range arrives
  // here and fails this test too.
  return range > 0.0f ? static_cast<int>(range) : 0;
}

// Lower is better. The tests are negated comparisons so that a NaN distance is refused as well.
float CoverHelper::Score(const BaseHint* hint) const {
  const Controllable* me = mOwner->GetMe();
  if (hint == nullptr || me == nullptr) return kUnsuitable;
  const VekVector3 u = me->GetMatrix().GetTranslation();
  const VekVector3 t = mOwner->GetLastSeenTargetPos();
  const VekVector3 h = hint->GetPosition();
  VekVector3 toTarget = t - u;
  toTarget.y = 0.0f;
  if (!(DotProduct(toTarget, h - t) < 0.0f)) return kUnsuitable;  // behind the target
  if (!(DotProduct(hint->GetForward(), AIUtil::GetSafeNormalXZ(t - h)) > 0.5f)) {
    return kUnsuitable;  // turned 60 degrees or more away from the target
  }
  const float d2 = SquaredXZ(h - t);
  const float range = static_cast<float>(SearchRange());
  const float near = mOwner->GetNear();
  if (!(d2 < range * range) || !(d2 > near * near)) return kUnsuitable;
  // In squares, the way to the hint weighs 1.5 times its distance from the target. A hint 30 m
  // from the target and 10 m from the unit scores 900 + 225 = 1125 and beats one at 20 m and 20 m,
  // 400 + 900 = 1300.
  return d2 + 2.25f * SquaredXZ(h - u);
}

const BaseHint* CoverHelper::SelectHint(const BaseHint** hints, int count) const {
  const Controllable* me = mOwner->GetMe();
  const GameObject* self = me != nullptr ? me->GetGameObject() : nullptr;
  const BaseHint* best = nullptr;
  float bestScore = kUnsuitable;
  while (count > 0) {
    const int i = AIUtil::GetRandomInt(0, count - 1);
    const BaseHint* hint = hints[i];
    // The last entry fills the drawn slot, so no entry is drawn twice. The random order also
    // settles ties, since a later equal score does not replace the best.
    hints[i] = hints[--count];
    if (!AIUtil::IsHintAvailable(self, hint)) continue;
    const float score = Score(hint);
    if (score < bestScore) {
      bestScore = score;
      best = hint;
    }
  }
  return best;
}

const BaseHint* CoverHelper::HELPERFindHint() const {
  const Controllable* me = mOwner->GetMe();
  if (me == nullptr) return nullptr;
  const BaseHint* hints[kRequest];
  const int count = HintManager::RequestCoverHints(mOwner->GetCtrl(),
                                                   me->GetMatrix().GetTranslation(),
                                                   SearchRange(), kRequest, hints);
  return SelectHint(hints, count);
}

void CoverHelper::Reserve() const {
  const Controllable* me = mOwner->GetMe();
  if (mHint != nullptr) mHint->Reserve(me != nullptr ? me->GetGameObject() : nullptr);
}

void CoverHelper::HELPERInit(const BaseHint* hint) {
  mHint = hint;
  Reserve();
  mHeight = 0;
  const float now = Now();
  mCheckTime = now + kCheckInterval;
  mRepickTime = now + static_cast<float>(RandomSeconds(16, 25));
  // Without a hint the helper goes straight to kDone.
  SetNextState(hint != nullptr ? kToHint : kDone);
  FSMChangeState();
}

void CoverHelper::EnterState() {
  GotoHelper* go = mOwner->GetGotoHelper();
  AttackHelper& attack = mOwner->GetAttackHelper();
  const float now = Now();
  switch (GetCurrentState()) {
    case kToHint:
      Reserve();
      if (go != nullptr && mHint != nullptr) go->HELPERSetDest(mHint->GetPosition());
      mHeight = 0;
      attack.AllowEnemyUnseen(true);
      return;
    case kPrimary:
      mStanceTimer = now + static_cast<float>(RandomSeconds(2, 4));
      mHeight = mHint != nullptr ? mHint->GetRandomPrimaryStance() : 0;
      attack.AllowEnemyUnseen(true);
      return;
    case kSecondary:
      mStanceTimer = now + static_cast<float>(RandomSeconds(2, 6));
      mHeight = mHint != nullptr ? mHint->GetRandomSecondaryStance() : 0;
      return;
    case kSidestep: {
      mStanceTimer = now + static_cast<float>(RandomSeconds(4, 7));
      if (mHint == nullptr) return;
      const float s = mHint->GetRandomSidestep() != 0 ? 1.0f : -1.0f;
      // Crossing with the up axis gives a horizontal side: a hint facing +z yields (-1, 0, 0), and
      // s picks the direction along it.
      const VekVector3 side = CrossProduct(mHint->GetForward(), VekVector3{0.0f, 1.0f, 0.0f});
      mSidestepPoint = mHint->GetPosition() + side * (kSidestepDistance * s);
      if (go != nullptr) go->HELPERSetDest(mSidestepPoint);
      mHeight = mHint->GetRandomSecondaryStance();
      attack.SetWaitDelay(kSidestepWait);
      return;
    }
    default:
      return;
  }
}

void CoverHelper::ExitState() {
  mHeight = 0;
  // This is still the state being left, so its attack settings are undone before the next state
  // applies its own.
  const int32_t state = GetCurrentState();
  if (state == kSidestep) mOwner->GetAttackHelper().ResetWaitDelay();
  if (state == kToHint || state == kPrimary) mOwner->GetAttackHelper().AllowEnemyUnseen(false);
}

void CoverHelper::UpdateState(float) {
  const int32_t state = GetCurrentState();
  if (state < kToHint || state > kSidestep) return;
  const float now = Now();
  VekValues::Check(kValuesHigh, now);
  if (now > mCheckTime) {
    mCheckTime = now + kCheckInterval;
    if (Score(mHint) == kUnsuitable) {
      const Controllable* me = mOwner->GetMe();
      if (mHint != nullptr) mHint->Unreserve(me != nullptr ? me->GetGameObject() : nullptr);
      mHint = HELPERFindHint();
      if (mHint != nullptr) {
        Reserve();
        SetNextState(kToHint);
      } else {
        SetNextState(kDone);
      }
    }
    // An update that runs the check does nothing else; stance timers and arrival wait for the next
    // one.
    return;
  }
  if (now > mRepickTime) {
    // Rearmed before the search, so a fruitless one is not repeated on the next update.
    mRepickTime = now + static_cast<float>(RandomSeconds(16, 25));
    // The hint in use is reserved by the unit itself: the search finds another one or none.
    if (const BaseHint* other = HELPERFindHint()) {
      mHint = other;
      Reserve();
      SetNextState(kToHint);
      return;
    }
  }
  GotoHelper* go = mOwner->GetGotoHelper();
  switch (state) {
    case kToHint:
      if (go == nullptr || go->HELPERIsAtDest()) {
        SetNextState(kPrimary);
      } else {
        Reserve();
      }
      return;
    case kPrimary:
      Reserve();
      if (now > mStanceTimer) SetNextState(mHint != nullptr && mHint->HasSidestep() ? kSidestep
                                                                                   : kSecondary);
      return;
    case kSecondary:
      Reserve();
      if (now > mStanceTimer) SetNextState(kPrimary);
      return;
    case kSidestep:
      Reserve();
      // Going through kToHint brings the unit back to the hint before it takes the primary stance
      // again.
      if (now > mStanceTimer) SetNextState(kToHint);
      return;
    default:
      return;
  }
}
