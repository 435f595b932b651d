/*
 * Takes a unit to a snipe hint and, while it stays there, sets its stance and facing and answers
 * its interrupts. HELPERFindSnipeHint picks a hint and HELPERInit starts the state machine on it.
 * UpdateState leads from the way there to standing in place, and Replace starts over with another
 * hint, or ends, when the path fails or the hint no longer suits. The interrupt answers depend on
 * the current state and mHint, so they change once the unit is in place.
 */
#include "ai/helpers/SnipeHelper.h"

#include <algorithm>
#include <cmath>

#include "ai/AIUtil.h"
#include "ai/BaseHint.h"
#include "ai/HintManager.h"
#include "ai/agents/UnitAgent.h"
#include "ai/helpers/AttackHelper.h"
#include "ai/helpers/GotoHelper.h"
#include "entity/Controllable.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "rules/Team.h"
#include "rules/TeamManager.h"

namespace {

float Now() { return GameHooks::MissionTime(); }

bool AnyValidEnemy(const GameObject* self, GameObject* const* found, int count) {
  for (int i = 0; i < count; ++i) {
    if (AIUtil::IsValidEnemy(self, found[i])) return true;
  }
  return false;
}

}  // namespace

SnipeHelper::SnipeHelper(UnitAgent* agent, bool anyMode)
    : HelperFsm(kIdle, kIdle), mAgent(agent), mAnyMode(anyMode) {}

const GameObject* SnipeHelper::Self() const {
  const Controllable* me = mAgent->GetMe();
  return me != nullptr ? me->GetGameObject() : nullptr;
}

VekVector3 SnipeHelper::Position() const {
  const Controllable* me = mAgent->GetMe();
  return me != nullptr ? me->GetMatrix().GetTranslation() : VekVector3{};
}

// Searches a ball of radius r centred r ahead of the hint, so it begins at the hint and reaches 2r
// forward. A snipe range of 200 gives r = 100 and covers 0 to 200 m ahead; a mode 0 hint covers 0
// to 140 m.
bool SnipeHelper::IsHintSuitable(const BaseHint* hint) const {
  const GameObject* self = Self();
  if (hint == nullptr || self == nullptr) return false;
  const int team = self->GetTeam();
  // At the end of the game no hint suits, so a sniper's next check finds no replacement either and
  // the helper ends.
  if (AIUtil::IsEndGame(team)) return false;
  float r = kModeZeroRadius;
  if (hint->GetMode() != 0) {
    const Team* t = TeamManager::GetTeam(team);
    // A unit whose team cannot be found gets the defenders' range.
    const bool attacker = t != nullptr && t->GetAffiliation(HintManager::gAttackingTeam) > 0;
    r = 0.5f * static_cast<float>(attacker ? HintManager::gAttackerSnipeRange
                                           : HintManager::gDefenderSnipeRange);
  }
  GameObject* found[kMaxObjects];
  const int count = TeamManager::GetObjectsInRange(hint->GetPosition() + hint->GetForward() * r,
                                                   r, found, kMaxObjects, self,
                                                   TeamManager::kMaskEnemy);
  return AnyValidEnemy(self, found, count);
}

const BaseHint* SnipeHelper::HELPERFindSnipeHint() const {
  const GameObject* self = Self();
  if (self == nullptr) return nullptr;
  const VekVector3 p = Position();
  const BaseHint* hints[kRequest];
  const int count = HintManager::RequestSnipeHints(mAgent->GetController(), p, kSearchRange,
                                                   kRequest, mAnyMode, hints);
  // Nearest first; hints at one distance keep the order they came in.
  float d2[kRequest];
  int order[kRequest];
  for (int i = 0; i < count; ++i) {
    d2[i] = SquaredLength(hints[i]->GetPosition() - p);
    order[i] = i;
  }
  std::stable_sort(order, order + count, [&](int a, int b) { return d2[a] < d2[b]; });
  int examined = 0;
  for (int k = 0; k < count; ++k) {
    const BaseHint* hint = hints[order[k]];
    if (!AIUtil::IsHintAvailable(self, hint)) continue;
    // Only available hints count towards the limit: the twelfth one ends the search, even if it
    // would have been usable.
    if (++examined > kMaxExamined) return nullptr;
    if (!IsHintSuitable(hint)) continue;
    GameObject* along[kMaxObjects];
    // The clearance is measured along the straight line to the hint, not along the path the unit
    // will walk.
    const int n = TeamManager::GetApproxObjectsAlongLine(p, hint->GetPosition(), kRouteClearance,
                                                         along, kMaxObjects, self,
                                                         TeamManager::kMaskEnemy);
    if (!AnyValidEnemy(self, along, n)) return hint;
  }
  return nullptr;
}

void SnipeHelper::HELPERInit(const BaseHint* hint) {
  // mHint has to be set before the state change, because EnterState takes the destination from it.
  mHint = hint;
  if (hint != nullptr) hint->Reserve(Self());
  mOverrideDefaultFacePos = false;
  mHeight = 0;
  SetNextState(hint != nullptr ? kToHint : kDone);
  FSMChangeState();
}

// Compares cosines, so a larger dot product means a smaller angle. The limit is about 0.216: a
// point 60 degrees off the axis (0.5) is inside, one 80 degrees off (0.174) is outside.
bool SnipeHelper::IsInFieldOfFire(const VekVector3& point) const {
  if (mHint == nullptr) return false;
  const VekVector3 to = AIUtil::GetSafeNormal(point - Position());
  const VekVector3 axis = AIUtil::GetSafeNormal(mHint->GetForward());
  return DotProduct(to, axis) > std::cos(kFieldHalfAngle);
}

bool SnipeHelper::HELPERWaitSecondaryInterrupt() const {
  return GetCurrentState() != kInPlace;
}

bool SnipeHelper::HELPERVehicleNearbyInterrupt(const GameObject* vehicle) const {
  // The qualified call runs UnitAgent's own version, so an agent's override that asks this helper
  // is not entered again from here.
  return GetCurrentState() != kInPlace && mAgent->UnitAgent::VehicleNearbyInterrupt(vehicle);
}

bool SnipeHelper::HELPERHearEnemyInterrupt(const GameObject* enemy) const {
  if (GetCurrentState() == kInPlace && enemy != nullptr &&
      IsInFieldOfFire(enemy->GetMatrix().GetTranslation())) {
    return false;
  }
  return mAgent->UnitAgent::HearEnemyInterrupt(enemy);
}

// In place, an enemy inside the field is ignored and one outside it matters only within 40 m: at
// 30 m UnitAgent decides, at 50 m nothing happens. Hearing has no such distance limit.
bool SnipeHelper::HELPERSeeEnemyInterrupt(const GameObject* enemy) const {
  if (GetCurrentState() != kInPlace || enemy == nullptr) {
    return mAgent->UnitAgent::SeeEnemyInterrupt(enemy);
  }
  const VekVector3 at = enemy->GetMatrix().GetTranslation();
  if (IsInFieldOfFire(at)) return false;
  if (SquaredLength(at - Position()) < kOutsideInterrupt * kOutsideInterrupt) {
    return mAgent->UnitAgent::SeeEnemyInterrupt(enemy);
  }
  return false;
}

// In place, a shot from inside the field is the one kind of damage that does not interrupt.
bool SnipeHelper::HELPERDamagedInterrupt(bool shot, const VekVector3& from) const {
  return !(GetCurrentState() == kInPlace && shot && IsInFieldOfFire(from));
}

// Leaves mHint null when the search fails, so callers must not use it afterwards without a test.
void SnipeHelper::Replace() {
  mHint = HELPERFindSnipeHint();
  if (mHint != nullptr) {
    mHint->Reserve(Self());
    SetNextState(kToHint);
  } else {
    SetNextState(kDone);
  }
}

void SnipeHelper::EnterState() {
  switch (GetCurrentState()) {
    case kToHint:
      if (GotoHelper* go = mAgent->GetGotoHelper(); go != nullptr && mHint != nullptr) {
        go->HELPERSetDest(mHint->GetPosition());
      }
      return;
    case kInPlace:
      mHeight = mHint != nullptr ? mHint->GetRandomPrimaryStance() : 0;
      // Zero makes the first update in place check the hint at once, since the enemies may have
      // moved on during the walk.
      mNextCheck = 0.0f;
      return;
    default:
      return;
  }
}

// Hands stance and facing back to the agent. mHint stays, because Replace has already stored the
// new hint there before the state changes.
void SnipeHelper::ExitState() {
  mOverrideDefaultFacePos = false;
  mHeight = 0;
  mOverrideFaceTarget = false;
}

void SnipeHelper::UpdateState(float) {
  const int32_t state = GetCurrentState();
  if ((state != kToHint && state != kInPlace) || mHint == nullptr) return;
  GotoHelper* go = mAgent->GetGotoHelper();
  if (state == kToHint) {
    mHint->Reserve(Self());
    // Without a goto helper the unit counts as arrived. A failed path is noticed only once the
    // helper reports being at its destination.
    if (go == nullptr || go->HELPERIsAtDest()) {
      if (go != nullptr && go->HELPERPathFailed()) {
        Replace();
      } else {
        SetNextState(kInPlace);
      }
    }
    return;
  }
  const float now = Now();
  if (now > mNextCheck) {
    mNextCheck = now + kCheckInterval;
    if (!IsHintSuitable(mHint)) {
      Replace();
      // Replace may have cleared mHint, which the lines below use.
      return;
    }
  }
  mHint->Reserve(Self());
  const VekVector3 p = Position();
  const VekVector3 ahead = p + AIUtil::GetSafeNormal(mHint->GetForward()) * kFacing;
  const AttackHelper& attack = mAgent->GetAttackHelper();
  // Attention goes to the visible target, else to where the target was last seen, else straight
  // ahead, which lies on the field's axis.
  VekVector3 focus = ahead;
  if (const GameObject* visible = attack.GetVisibleTarget()) {
    focus = visible->GetMatrix().GetTranslation();
  } else if (attack.HasTarget()) {
    focus = attack.GetLastSeenTargetPos();
  }
  // A focus inside the field leaves the agent free to face its target, with the point ahead as the
  // default to look at.
  if (IsInFieldOfFire(focus)) {
    mOverrideFaceTarget = false;
    mOverrideDefaultFacePos = true;
    mDefaultFacePos = ahead;
  } else {
    // The target is outside the field: keep watching the field.
    mOverrideFaceTarget = true;
    if (go != nullptr) {
      go->HELPERSetHeight(mHeight);
      go->HELPERSetHeading(ahead);
    }
  }
  if (Controllable* me = mAgent->GetMe()) me->SetWpnDistFactor(kWeaponDistanceFactor);
}
