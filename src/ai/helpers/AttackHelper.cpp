/*
 * Chooses what a unit fights and turns that into aim and fire requests. VisionHelper passes the
 * controller's candidates on as ray requests and reads back the object the controller reports as
 * visible; AttackHelper weighs that object against its remembered target by visual priority.
 * Update runs target, weapon choice, aim and fire in that order, since the later steps use what
 * the earlier ones left behind. The target is read through GetTarget, which gives null for a dead
 * object, so a kill clears it without a separate step.
 */
#include "ai/helpers/AttackHelper.h"

#include "ai/AIUtil.h"
#include "ai/CombatUtil.h"
#include "ai/UnitController.h"
#include "ai/VisionManager.h"
#include "ai/agents/UnitAgent.h"
#include "entity/Controllable.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "weapon/Aimer.h"

namespace {

// Rows: the looker's kind; columns: the target's kind (0..9; kind 4 is never produced but keeps
// its place). An item (10) is worth nothing to anyone.
constexpr int kRelative[4][10] = {
    {10, 5, 20, 10, 5, 3, 15, 0, 20, 1},   // soldier, droid, Gorvak
    {5, 1, 20, 5, 1, 10, 10, 0, 10, 1},    // walker, hover, armed building
    {5, 1, 20, 5, 10, 20, 10, 0, 20, 10},  // flyer
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},        // turret, building, item
};

// Looker kinds outside the listed cases, a negative one included, fall to the last row, whose
// zeros make all target kinds equal.
int RowOf(int type) {
  switch (type) {
    case 0: case 1: case 3: return 0;
    case 2: case 4: case 6: case 8: return 1;
    case 5: return 2;
    default: return 3;
  }
}

}  // namespace

// --- VisionHelper ------------------------------------------------------------------------------

GameObject* VisionHelper::GetVisibleObject() const {
  return mController != nullptr ? mController->GetVisibleObject() : nullptr;
}

VekVector3 VisionHelper::GetVisiblePos() const {
  return mController != nullptr ? mController->GetVisiblePos() : VekVector3{};
}

int VisionHelper::GetRelativePriority(const GameObject* looker, const GameObject* target) {
  const int him = AIUtil::GetEntityType(target);
  // The table has ten columns, so any other kind must be stopped before it indexes outside them.
  if (him < 0 || him > 9) return 0;
  return kRelative[RowOf(AIUtil::GetEntityType(looker))][him];
}

// At 30.7 m a relative priority of 20 gives 30 * 1 = 30, and one of 5 gives 30 * 16 = 480. Below
// one metre the truncated distance is 0, and so is the result. Both pointers must be set.
int VisionHelper::GetVisualPriority(const Controllable* looker, const GameObject* target) {
  const int rel = GetRelativePriority(looker->GetGameObject(), target);
  const VekVector3 point = target->GetTargetPoint(looker->aimOrigin, looker->aimDirection, -1);
  const int d = static_cast<int>(Length(point - looker->aimOrigin));
  return d * (21 - rel);
}

void VisionHelper::ProcessVisionCandidates() {
  if (mController == nullptr) return;
  // Counted once before the loop, so a list that began long is thinned to its end, even when few
  // records are left.
  const int n = mController->GetPVCount();
  const int capacity = UnitController::kPVCapacity;
  const GameObject* active = mActive.Get();
  int priority = capacity;
  while (mController->GetPVCount() > 0) {
    VekHandle<GameObject> candidate = mController->PopPVEnemy();
    if (n > kThinAbove) {
      // Thin the list: on a draw of 2 the candidate is dropped and the next one taken, but
      // never the active object and never the last record.
      while (mController->GetPVCount() > 0 && candidate.Get() != active &&
             AIUtil::GetRandomInt(1, 2) == 2) {
        candidate = mController->PopPVEnemy();
      }
    }
    GameObject* object = AIUtil::GetAlivePtr(candidate, false);
    // Request priorities count down from the capacity. Were it 32, the tenth request would get 23,
    // but the active object in that place is lifted to 30.
    int p = priority;
    if (object != nullptr && object == active && p < capacity - 2) p = capacity - 2;
    VisionManager::AddRayRequest(mController, object, p);
    --priority;
  }
}

// --- AttackHelper ------------------------------------------------------------------------------

Controllable* AttackHelper::Me() const { return mAgent != nullptr ? mAgent->GetMe() : nullptr; }

const GameObject* AttackHelper::GetTarget() const { return AIUtil::GetAlivePtr(mTarget, false); }

const GameObject* AttackHelper::GetVisibleTarget() const {
  return mTargetVisible ? GetTarget() : nullptr;
}

void AttackHelper::RestartDeadline() {
  mWaitDeadline = mAllowUnseen ? kNoDeadline : GameHooks::MissionTime() + mWaitDelay;
}

// During a wait the whole new delay counts from now, not from the moment the target was lost.
void AttackHelper::SetWaitDelay(float seconds) {
  mWaitDelay = seconds;
  if (mWaiting) RestartDeadline();
}

void AttackHelper::AllowEnemyUnseen(bool allow) {
  mAllowUnseen = allow;
  if (mWaiting) RestartDeadline();
}

void AttackHelper::SwitchTo(GameObject* visible) {
  mTarget = visible;
  // The unit that takes the new target speaks, not the target.
  Controllable* me = Me();
  GameObject* self = me != nullptr ? me->GetGameObject() : nullptr;
  if (visible != nullptr && self != nullptr) self->AcquiredTarget();
}

bool AttackHelper::UpdateTarget() {
  Controllable* me = Me();
  const GameObject* self = me != nullptr ? me->GetGameObject() : nullptr;
  GameObject* visible = mAgent != nullptr ? mAgent->GetVisionHelper().GetVisibleObject() : nullptr;
  const GameObject* before = GetTarget();
  const GameObject* target = before;
  const float now = GameHooks::MissionTime();
  if (target != nullptr && self != nullptr && !self->IsMyEnemy(target)) {
    SwitchTo(visible);
  } else if (target != nullptr && target != visible) {
    const float p = visible != nullptr && me != nullptr
                        ? static_cast<float>(VisionHelper::GetVisualPriority(me, visible))
                        : 10000.0f;
    // A better visible object takes over without a wait. Otherwise the first update without sight
    // only starts the wait: lost at 20 with a delay of 3, the target is replaced by whatever is
    // visible, or by nothing, once the time is past 23.
    if (p < mTargetPriority) {
      SwitchTo(visible);
    } else if (mWaiting) {
      if (now > mWaitDeadline) SwitchTo(visible);
    } else {
      mWaiting = true;
      RestartDeadline();
    }
  } else if (target == nullptr) {
    SwitchTo(visible);
  }
  const GameObject* after = GetTarget();
  if (after != nullptr && after == visible) {
    mTargetVisible = true;
    mLastSeenPos = mAgent->GetVisionHelper().GetVisiblePos();
    mLastTimeSeen = now;
    mTargetPriority = me != nullptr
                          ? static_cast<float>(VisionHelper::GetVisualPriority(me, visible))
                          : 10000.0f;
    mWaiting = false;
  } else {
    mTargetVisible = false;
  }
  // Both sides are live pointers, so a target that died before this call is already null in
  // before, and its death alone is not reported.
  return after != before;
}

void AttackHelper::Aim() {
  Controllable* me = Me();
  if (me == nullptr) return;
  const GameObject* target = GetTarget();
  if (target != nullptr && mTargetVisible) {
    me->SetTarget(target);
  } else {
    // An unseen target is faced at its last seen position (UnitAgent::FaceTarget).
    me->SetTarget(nullptr);
  }
}

void AttackHelper::Fire() {
  Controllable* me = Me();
  if (me == nullptr) return;
  const GameObject* target = GetTarget();
  if (target == nullptr) {
    me->SetFireRequest(false, false);
    return;
  }
  if (mTargetVisible) {
    me->SetFireRequest(false, true);
    return;
  }
  // The aimer's corrected point, also for a target out of its ordnance's reach: the aim is then
  // raised for the longest throw.
  VekVector3 lead = mLastSeenPos;
  if (const Aimer* aimer = me->GetCurAimer()) aimer->GetLeadPos(mLastSeenPos, VekVector3{}, &lead);
  bool fire = false;
  // Firing at the remembered position needs the weapon's constraints to allow it and the target to
  // be less than 3 m from there: 2.9 m gives 8.41 and passes, 3 m gives 9 and does not. The sight
  // test runs only after both.
  if (CombatUtil::TestWpnConstraintsPos(me, lead, mLastSeenPos) &&
      SquaredLength(AIUtil::GetHisVisionTargetPos(me, target) - mLastSeenPos) < kFireDrift2) {
    fire = AIUtil::CanSeePosition(me, mLastSeenPos, target);
  }
  me->SetFireRequest(fire, false);
}

void AttackHelper::Update() {
  UpdateTarget();
  Controllable* me = Me();
  const GameObject* target = GetTarget();
  // The three results are not read. The call must come before Aim and Fire, since Fire takes its
  // lead point from the current aimer.
  if (me != nullptr && target != nullptr && me->GetWeaponPtr(0) != nullptr) {
    int32_t state = 0;
    float param = 0.0f;
    bool found = false;
    CombatUtil::SelectCombatResponse(me, target, &state, &param, &found, true);
  }
  Aim();
  Fire();
}

// Assigning a fresh helper also drops a changed wait delay, the allowance for unseen enemies and
// any running wait. A null target leaves it in that empty state.
void AttackHelper::SetVisibleTarget(const GameObject* target) {
  *this = AttackHelper(mAgent);
  mTarget = target;
  mTargetVisible = target != nullptr;
  Controllable* me = Me();
  if (target == nullptr || me == nullptr) return;
  mLastSeenPos = AIUtil::GetHisVisionTargetPos(me, target);
  mLastTimeSeen = GameHooks::MissionTime();
  mTargetPriority = static_cast<float>(VisionHelper::GetVisualPriority(me, target));
}
