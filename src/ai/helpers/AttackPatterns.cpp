/*
 * Moves a fighting unit by a state machine of movement patterns that gives its orders to the
 * agent's goto helper. HELPERSetNextState starts a pattern; EnterState sets its timers and first
 * destination, UpdateState runs it, and ExitState puts back what it changed in the shared helpers.
 * Patterns slip into cover, a jet jump or a search through EnterSubState and come back through
 * LeaveSubState. Many destinations are taken from the last seen target position, so movement goes
 * on while the target is hidden. Timers hold mission times, and one in the past means due now.
 */
#include "ai/helpers/AttackPatterns.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ai/AIUtil.h"
#include "ai/BaseHint.h"
#include "ai/CombatUtil.h"
#include "ai/UnitController.h"
#include "ai/VisionManager.h"
#include "ai/agents/UnitCombatAgent.h"
#include "ai/helpers/AttackHelper.h"
#include "ai/helpers/GotoHelper.h"
#include "ai/path/PathFinder.h"
#include "collision/CollisionManager.h"
#include "collision/CollisionObject.h"
#include "core/VekMatrix.h"
#include "core/VekRandom.h"
#include "entity/Controllable.h"
#include "entity/EntitySoldierClass.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "weapon/Weapon.h"
#include "weapon/WeaponClass.h"

namespace {

constexpr uint32_t kHoverRtti = VekHash("EntityHover").Get();
constexpr uint32_t kWalkerRtti = VekHash("EntityWalker").Get();
constexpr float kPi = std::numbers::pi_v<float>;

float Now() { return GameHooks::MissionTime(); }

bool PerSecond(int n, int value) { return AIUtil::GetRandomIntPerSecond(1, n) == value; }

float BodyRadius(const GameObject* object) {
  const CollisionObject* body = object != nullptr ? object->GetCollisionObject() : nullptr;
  return body != nullptr ? body->GetGridEntry().GetCollisionRadius() : 0.0f;
}

float SquaredXZ(const VekVector3& v) { return v.x * v.x + v.z * v.z; }

}  // namespace

// The accessors below go through mAgent without a test, so the agent must not be null and must
// outlive this object.
AttackPatterns::AttackPatterns(UnitCombatAgent* agent)
    : HelperFsm(StateIdle, StateIdle), mAgent(agent), mCoverHelper(this),
      mJetJumpHintHelper(this) {}

AttackHelper& AttackPatterns::GetAttackHelper() const { return mAgent->GetAttackHelper(); }
GotoHelper* AttackPatterns::GetGotoHelper() const { return mAgent->GetGotoHelper(); }
UnitController* AttackPatterns::GetCtrl() const { return mAgent->GetController(); }
Controllable* AttackPatterns::GetMe() const { return mAgent->GetMe(); }
VekVector3 AttackPatterns::GetLastSeenTargetPos() const {
  return GetAttackHelper().GetLastSeenTargetPos();
}

VekVector3 AttackPatterns::Position() const {
  const Controllable* me = GetMe();
  return me != nullptr ? me->GetMatrix().GetTranslation() : VekVector3{};
}

void AttackPatterns::SlideTo(const VekVector3& point) {
  if (GotoHelper* helper = GetGotoHelper()) helper->HELPERSetSlide(point);
}

void AttackPatterns::Face(int height) { mAgent->FaceTarget(height); }

// Resetting the return state forgets any pattern that a sub-state had suspended, so the new
// pattern does not lead back into the old one.
void AttackPatterns::HELPERSetNextState(int32_t state, float coverChance) {
  mCoverChance = coverChance;
  mReturnState = StateDone;
  SetNextState(state);
  FSMChangeState();
}

void AttackPatterns::Kill() {
  mCoverHelper.Kill();
  mJetJumpHintHelper.Kill();
  Fsm::Kill();
}

bool AttackPatterns::SeenLately() const {
  return Now() - GetAttackHelper().GetLastTimeSeen() <= kSeenLately;
}

// There is one return slot. A sub-state entered from another would overwrite the pattern waiting
// there, so sub-states are to be entered from patterns only.
void AttackPatterns::EnterSubState(int32_t state) {
  mReturnState = GetCurrentState();
  SetNextState(state);
}

void AttackPatterns::LeaveSubState() {
  SetNextState(mReturnState);
  mReturnState = StateDone;
}

// With a minimum range of 5 and an optimal range of 40 this is 15; an optimal range of 12 would
// cap it at 12. Without a weapon it is 0, which no squared distance lies below.
float AttackPatterns::GetNear() const {
  const Controllable* me = GetMe();
  if (me == nullptr || me->GetCurWpn() == nullptr) return 0.0f;
  return std::min(CombatUtil::GetWeaponOptimalRange(me), CombatUtil::GetWeaponMinRange(me) + 10.0f);
}

// With an optimal range of 40 and a maximum of 100 this is 90. If the target can be seen only to
// 80 it drops to 70, so that the unit keeps a margin inside sight range.
float AttackPatterns::GetFar() const {
  const Controllable* me = GetMe();
  if (me == nullptr || me->GetCurWpn() == nullptr) return 0.0f;
  float far = std::max(CombatUtil::GetWeaponOptimalRange(me),
                       CombatUtil::GetWeaponMaxRange(me) - 10.0f);
  const GameObject* target = GetAttackHelper().GetTarget();
  if (target != nullptr)
    far = std::min(far, VisionManager::MaxVisibleDist(me->GetGameObject(), target) - 10.0f);
  return far;
}

// Does more than answer: outside the band it orders a slide of kStepOut away from or towards the
// target, and inside it stops the unit. Height is left out of the distance.
bool AttackPatterns::GetInRange() {
  const VekVector3 p = Position();
  VekVector3 d = p - GetLastSeenTargetPos();
  d.y = 0.0f;
  const VekVector3 n = AIUtil::GetSafeNormal(d);
  const float d2 = SquaredXZ(d);
  const float near = GetNear();
  if (d2 < near * near) {
    SlideTo(p + n * kStepOut);
    return false;
  }
  const float far = GetFar();
  if (d2 > far * far) {
    SlideTo(p - n * kStepOut);
    return false;
  }
  if (GotoHelper* helper = GetGotoHelper()) helper->HELPERStop();
  return true;
}

// Finds the seat with a controller in the visible target whose aim, flattened to the ground,
// points closest to this unit. An angle of pi / 3 asks for a dot product above 0.5, pi / 10 for
// one above about 0.951. The enemy output receives that seat even when the answer is false.
bool AttackPatterns::IsInEnemySights(float angle, const Controllable** enemy) const {
  if (enemy != nullptr) *enemy = nullptr;
  const GameObject* target = GetAttackHelper().GetVisibleTarget();
  const Controllable* me = GetMe();
  const GameObject* self = me != nullptr ? me->GetGameObject() : nullptr;
  if (target == nullptr || self == nullptr) return false;
  const VekVector3 q =
      self->GetTargetPoint(VekVector3{}, self->GetMatrix().GetZAxis(), -1);
  // Starts below the lowest dot product of unit vectors, so the first seat with a controller is
  // taken and a target without one gives false.
  float best = -1.1f;
  const Controllable* who = nullptr;
  for (const Controllable* seat : target->GetControllables()) {
    if (seat->GetController() == nullptr) continue;
    VekVector3 v = q - seat->aimOrigin;
    v.y = 0.0f;
    v = AIUtil::GetSafeNormal(v);
    VekVector3 a = seat->aimDirection;
    a.y = 0.0f;
    const float dot = DotProduct(a, v);
    if (dot > best) {
      best = dot;
      who = seat;
    }
  }
  if (enemy != nullptr) *enemy = who;
  return best > std::cos(angle);
}

bool AttackPatterns::JetEnergy() const {
  const Controllable* me = GetMe();
  return me != nullptr && AIUtil::HasJetEnergy(me->GetGameObject());
}

bool AttackPatterns::JetJumpCheck() {
  if (!JetEnergy() || !(Now() > mNextJetJump)) return false;
  mNextJetJump = Now() + static_cast<float>(AIUtil::GetRandomInt(6, 12));
  EnterSubState(StateJetJump);
  return true;
}

bool AttackPatterns::JetJumpHintCheck() {
  if (!JetEnergy() || !(Now() > mNextJetHint)) return false;
  const Controllable* me = GetMe();
  const auto* cls = static_cast<const EntitySoldierClass*>(me->GetGameObject()->GetEntityClass());
  if (cls->mJetHover) return false;  // a hovering jet pack does not jump at hints
  // The next try is put off before the search, so a search that finds nothing also waits 3 to 8 s.
  mNextJetHint = Now() + static_cast<float>(AIUtil::GetRandomInt(3, 8));
  mJetJumpHint = mJetJumpHintHelper.HELPERFindHint();
  if (mJetJumpHint == nullptr) return false;
  EnterSubState(StateJetJumpHint);
  return true;
}

bool AttackPatterns::CommonChecks() {
  const float now = Now();
  if (now > mNextCoverCheck) {
    // The roll is put off whatever its outcome, so a failed roll or an empty hint search is not
    // repeated in the next update.
    mNextCoverCheck = now + static_cast<float>(AIUtil::GetRandomInt(16, 25));
    const float u = AIUtil::GetRandomFloat(0.0f, 1.0f);
    if (u < mCoverChance) {
      if (const BaseHint* hint = mCoverHelper.HELPERFindHint()) {
        // EnterState hands this hint to the cover helper, so it must be stored before the state
        // changes.
        mCoverHint = hint;
        const Controllable* me = GetMe();
        hint->Reserve(me != nullptr ? me->GetGameObject() : nullptr);
        EnterSubState(StateCover);
        return true;
      }
    }
  }
  if (JetJumpHintCheck()) return true;
  return JetJumpCheck();
}

void AttackPatterns::ChooseSimpleSpot() {
  const Controllable* me = GetMe();
  if (me == nullptr || me->GetCurWpn() == nullptr) return;
  const float x = VekRandom::_Sim.GetFloat() - 0.5f;
  // This draw is not used, but it takes its place in the shared sequence; without it z would
  // receive this number.
  const float y = VekRandom::_Sim.GetFloat() - 0.5f;
  const float z = VekRandom::_Sim.GetFloat() - 0.5f;
  (void)y;
  // The small offset keeps a draw of zero in both x and z from giving Normalize a zero vector.
  VekVector3 dir{2.0f * x + 0.0001f, 0.0f, 2.0f * z};
  dir = Normalize(dir);
  const float opt = CombatUtil::GetWeaponOptimalRange(me);
  const float min = CombatUtil::GetWeaponMinRange(me);
  const float max = CombatUtil::GetWeaponMaxRange(me);
  // The spot lies up to a fifth of the way from the optimal range towards either limit: with 10,
  // 50 and 100 that is 42 to 60 from the last seen position.
  const float distance =
      AIUtil::GetRandomFloat(opt - 0.2f * (opt - min), opt + 0.2f * (max - opt));
  SlideTo(GetLastSeenTargetPos() + dir * distance);
}

// Each call switches to the other side, then takes a point equally far sideways and along the
// target line, so successive legs zigzag at 45 degrees to it. Mode 1 goes towards the target, any
// other mode away from it.
void AttackPatterns::CycleSerpDir() {
  const VekVector3 p = Position();
  const VekVector3 f = AIUtil::GetSafeNormalXZ(GetLastSeenTargetPos() - p);
  mSerpSide = mSerpSide == 0 ? 2 : 0;
  const VekVector3 l = CrossProduct(f, VekVector3{0.0f, 1.0f, 0.0f});
  SlideTo(p + l * (mSerpSide == 2 ? kSerpLeg : -kSerpLeg) +
          f * (mSerpMode == 1 ? kSerpLeg : -kSerpLeg));
  if (PerSecond(5, 2)) {
    if (GotoHelper* helper = GetGotoHelper()) {
      if (mSerpSide == 0) {
        helper->HELPERDoRollLeft();
      } else {
        helper->HELPERDoRollRight();
      }
    }
  }
}

void AttackPatterns::SetGlanceDest() {
  const Controllable* me = GetMe();
  const GameObject* self = me != nullptr ? me->GetGameObject() : nullptr;
  if (self == nullptr) return;
  const float s = self->GetMaxSpeed();
  const VekVector3 p = Position();
  const VekVector3 z = me->GetMatrix().GetZAxis();
  if (!mGlanceToTarget) {
    mGlanceDest = p + z * (3.0f * s);
  } else {
    const VekVector3 t = GetLastSeenTargetPos();
    const VekVector3 f = AIUtil::GetSafeNormalXZ(t - p);
    // This is the part of the heading that lies across the line to the target, so the unit passes
    // on the side it already leans to. With radii 1 and 3 the point lies 6 beside the target, and
    // at a top speed of 20 it is pushed 10 further on, so the leg ends beyond it.
    const VekVector3 l = AIUtil::GetSafeNormalXZ(z - f * DotProduct(z, f));
    const float r = BodyRadius(GetAttackHelper().GetTarget()) + BodyRadius(self) + 2.0f;
    mGlanceDest = t + l * r;
    mGlanceDest = mGlanceDest + AIUtil::GetSafeNormalXZ(mGlanceDest - p) * (0.5f * s);
  }
  SlideTo(mGlanceDest);
  // UpdateGlance measures progress on the new leg from these values; clearing mPathPending ends a
  // detour begun on the last one.
  mGlanceBestDist2 = SquaredXZ(mGlanceDest - p);
  mGlanceProgressTime = Now();
  mPathPending = false;
}

void AttackPatterns::StartJetJump() {
  Controllable* me = GetMe();
  const GameObject* self = me != nullptr ? me->GetGameObject() : nullptr;
  if (self == nullptr) {
    mJetJumpStart = -10.0f;
    LeaveSubState();
    return;
  }
  const VekVector3 p = Position();
  const float radius = AIUtil::GetCollisionRadius(self);
  const uint32_t cls = static_cast<uint32_t>(AIUtil::GetAIType(self));
  for (int attempt = 0; attempt < kJetJumpAttempts; ++attempt) {
    VekVector3 offset{(VekRandom::GetGlobalFloat() - 0.5f) * 2.0f * 40.0f,
                      (VekRandom::GetGlobalFloat() - 0.5f) * 2.0f * 40.0f,
                      (VekRandom::GetGlobalFloat() - 0.5f) * 2.0f * 40.0f};
    offset.y = 0.0f;
    // Spots nearer than 20 m are passed over: an offset of 10 and 15 gives 325 and is refused, 12
    // and 16 gives 400 and goes on.
    if (SquaredLength(offset) < 400.0f) continue;
    const VekVector3 spot = p + offset;
    if (!PathFinder::IsPointValid(spot, radius, PathFinder::ProhibitFlag(cls))) continue;
    // A spot with something hit within 40 m above it is refused; the unit itself does not count.
    const GameObject* ignore[1] = {self};
    if (CollisionManager::RayTest(spot, spot + VekVector3{0.0f, 40.0f, 0.0f}, ignore, 1, 0x4E))
      continue;
    if (!AIUtil::gAIAllowBlindJetJumps &&
        PathFinder::TestTrivialStraightLineHit(p, spot, radius, cls)) {
      continue;
    }
    if (GotoHelper* helper = GetGotoHelper()) {
      helper->HELPERSetDestDirect(spot);
      helper->HELPERDoJetJump(VekVector3{});
    }
    mJetJumpStart = Now();
    return;
  }
  mJetJumpStart = -10.0f;
  LeaveSubState();
}

// Runs for sub-states as well as patterns, so each entry makes cover due at once and draws both
// jet timers afresh.
void AttackPatterns::EnterState() {
  const float now = Now();
  mNextCoverCheck = -1.0f;
  mNextJetJump = now + static_cast<float>(AIUtil::GetRandomInt(3, 8));
  mNextJetHint = now + static_cast<float>(AIUtil::GetRandomInt(3, 8));
  GotoHelper* helper = GetGotoHelper();
  switch (GetCurrentState()) {
    case StateStationary: {
      if (helper != nullptr) helper->HELPERStop();
      const UnitController* ctrl = GetCtrl();
      // Only a seed with remainder 1 gives height 1: 7 does, while 8 and 9 give 0.
      mStationaryHeight = ctrl != nullptr && ctrl->GetRandomSeed() % 3 == 1 ? 1 : 0;
      break;
    }
    case StateSimple:
      ChooseSimpleSpot();
      mSimplePausing = false;
      break;
    case StateSerpentine:
      mSerpMode = 1;
      // CycleSerpDir flips the side before using it, so the first leg goes to the side opposite
      // the one drawn.
      mSerpSide = AIUtil::GetRandomInt(0, 1) == 0 ? 0 : 2;
      mSerpModeTime = mSerpRangeTime = 0.0f;
      CycleSerpDir();
      break;
    case StateFlank:
      mFlankNextTime = 0.0f;
      if (helper != nullptr) helper->HELPERStop();
      break;
    case StateSlide:
      mPathPending = false;
      mLastPathTime = -100.0f;
      break;
    case StateGlance:
      mGlanceToTarget = true;
      mGlanceStart = Position();
      SetGlanceDest();
      GetAttackHelper().SetWaitDelay(kGlanceWait);
      break;
    case StateRetreat:
      if (helper != nullptr) helper->HELPERStop();
      mRetreatNextTime = -1.0f;
      break;
    case StateCover:
      mCoverHelper.HELPERInit(mCoverHint);
      break;
    case StateJetJumpHint:
      mJetJumpHintHelper.HELPERInit(mJetJumpHint);
      break;
    case StateJetJump:
      StartJetJump();
      break;
    case StateSearch:
      GetAttackHelper().SetWaitDelay(kSearchWait);
      SlideTo(GetLastSeenTargetPos());
      mSearchLooked = false;
      break;
    case StateFlyStrafe:
      GenerateStrafePath();
      GetAttackHelper().SetWaitDelay(kStrafeWait);
      break;
    case StateFlyDirect:
      GetAttackHelper().SetWaitDelay(kFlyWait);
      mLooping = mLoopInverted = false;
      break;
    case StateFlyCircle:
      InitFlyCircle();
      break;
    case StateFlyFollow:
      if (helper != nullptr) helper->HELPERStop();
      GetAttackHelper().SetWaitDelay(kFlyWait);
      break;
    default:
      break;
  }
}

// A state whose entry changes the wait delay must be in the list below, or its delay would carry
// over into the next pattern. The height is put back to 0 for the same reason, whatever state is
// left.
void AttackPatterns::ExitState() {
  if (GotoHelper* helper = GetGotoHelper()) helper->HELPERSetHeight(0);
  if (GetCurrentState() == StateCover) mCoverHelper.HELPERClean();
  if (GetCurrentState() == StateJetJumpHint) mJetJumpHintHelper.HELPERClean();
  const int32_t state = GetCurrentState();
  if (state == StateGlance || state == StateSearch || state == StateFlyStrafe ||
      state == StateFlyDirect || state == StateFlyFollow) {
    GetAttackHelper().ResetWaitDelay();
  }
  if (state == StateFlyCircle) {
    if (Controllable* me = GetMe()) me->SetCircleTarget({}, VekVector3{}, 1.0f, 1.0f);
  }
}

void AttackPatterns::UpdateState(float dt) {
  mFiredThisUpdate = false;
  switch (GetCurrentState()) {
    case StateCover:
      mCoverHelper.FSMUpdate(dt, false);
      if (mCoverHelper.IsDone()) {
        LeaveSubState();
      } else {
        Face(mCoverHelper.HELPERGetHeight());
      }
      break;
    case StateJetJumpHint:
      mJetJumpHintHelper.FSMUpdate(dt, false);
      if (mJetJumpHintHelper.IsDone()) LeaveSubState();
      break;
    case StateStationary: UpdateStationary(); break;
    case StateSimple: UpdateSimple(); break;
    case StateSerpentine: UpdateSerpentine(); break;
    case StateFlank: UpdateFlank(); break;
    case StateRetreat: UpdateRetreat(); break;
    case StateSlide: UpdateSlide(); break;
    case StateGlance: UpdateGlance(); break;
    case StateSearch: UpdateSearch(); break;
    case StateFlyStrafe: DoFlyStrafe(); break;
    case StateFlyDirect: DoFlyDirect(); break;
    case StateFlyCircle: DoFlyCircle(); break;
    case StateFlyFollow: DoFlyFollow(); break;
    case StateJetJump: {
      const Controllable* me = GetMe();
      const bool latched = me != nullptr && me->aiRequests.soldierFlags[0];
      // The jump is given at least a second, even if soldierFlags[0] is not up yet, and after that
      // it lasts until the flag is down.
      if (Now() > mJetJumpStart + 1.0f && !latched) LeaveSubState();
      break;
    }
    default:
      break;
  }
}

void AttackPatterns::UpdateStationary() {
  if (CommonChecks()) return;
  Controllable* me = GetMe();
  const GameObject* self = me != nullptr ? me->GetGameObject() : nullptr;
  if (self == nullptr) return;
  // Only slow hovers and walkers that can strafe shift now and then, by one to two body radii to a
  // random side: a radius of 3 gives 3 to 6.
  if ((self->IsRtti(kHoverRtti) || self->IsRtti(kWalkerRtti)) && self->GetMaxSpeed() < 13.0f &&
      self->GetMaxStrafe() > 0.0001f && PerSecond(13, 1)) {
    const float s = 2.0f * static_cast<float>(AIUtil::GetRandomInt(0, 1)) - 1.0f;
    const float r = BodyRadius(self);
    const float d = AIUtil::GetRandomFloat(r, 2.0f * r);
    SlideTo(Position() + me->GetMatrix().GetXAxis() * (s * d));
  }
  me->aiRequests.stationary = true;
  Face(mStationaryHeight);
}

void AttackPatterns::UpdateSimple() {
  if (CommonChecks()) return;
  if (!SeenLately()) {
    EnterSubState(StateSearch);
    return;
  }
  GotoHelper* helper = GetGotoHelper();
  const float now = Now();
  if (!mSimplePausing) {
    // The pause begins on arrival, or now and then on the way. The stop is ordered again in each
    // update of the pause, and a new spot is chosen when it ends.
    if ((helper != nullptr && helper->HELPERIsAtDest()) || PerSecond(6, 2)) {
      mSimplePausing = true;
      mSimplePauseEnd = now + 1.9f;
    }
  }
  if (mSimplePausing) {
    if (!(now > mSimplePauseEnd)) {
      if (helper != nullptr) helper->HELPERStop();
    } else {
      mSimplePausing = false;
      ChooseSimpleSpot();
    }
  }
  Face(0);
}

void AttackPatterns::UpdateSerpentine() {
  if (CommonChecks()) return;
  if (!SeenLately()) {
    EnterSubState(StateSearch);
    return;
  }
  const float now = Now();
  const bool was = mSerpInSights;
  // The angle is 18 degrees to either side of the enemy's aim. Outside it the unit only corrects
  // its range; inside it weaves.
  mSerpInSights = IsInEnemySights(kPi / 10.0f, nullptr);
  if (!mSerpInSights) {
    if (was) mSerpRangeTime = 0.0f;
    // The time moves on only when a correction was needed: a unit already within the band is
    // tested again in the next update, one that has to move gets 3 s for it.
    if (now > mSerpRangeTime && !GetInRange()) mSerpRangeTime = now + 3.0f;
  } else {
    bool change = !was;
    if (change) mSerpModeTime = 0.0f;
    const float d2 = SquaredXZ(Position() - GetLastSeenTargetPos());
    // Too near, mode 3 backs off; too far, mode 1 closes in; either is then held for 3 s. Within
    // the band the old mode stays and the time is not moved.
    if (now > mSerpModeTime) {
      const float near = GetNear();
      const float far = GetFar();
      if (d2 < near * near) {
        mSerpMode = 3;
        change = true;
        mSerpModeTime = now + 3.0f;
      } else if (d2 > far * far) {
        mSerpMode = 1;
        change = true;
        mSerpModeTime = now + 3.0f;
      }
    }
    if (!change) change = PerSecond(2, 1);
    if (change) CycleSerpDir();
  }
  Face(0);
}

void AttackPatterns::UpdateFlank() {
  if (CommonChecks()) return;
  if (!SeenLately()) {
    EnterSubState(StateSearch);
    return;
  }
  const VekVector3 t = GetLastSeenTargetPos();
  VekVector3 d = Position() - t;
  d.y = 0.0f;
  const VekVector3 n = AIUtil::GetSafeNormal(d);
  const float now = Now();
  if (now > mFlankNextTime) {
    const Controllable* enemy = nullptr;
    if (IsInEnemySights(kPi / 3.0f, &enemy) && enemy != nullptr) {
      VekVector3 e = enemy->aimDirection;
      e.y = 0.0f;
      const VekVector3 side = CrossProduct(n, VekVector3{0.0f, 1.0f, 0.0f});
      // Picks the side the enemy's aim is turned away from. With the unit on the positive z side
      // of the target and the aim turned towards negative x, the cross product is positive, s is
      // -1 and the spot lies at positive x, a quarter turn round the target. An aim dead on gives
      // s = 1.
      const float s = CrossProduct(e, n).y > 0.0f ? -1.0f : 1.0f;
      const Controllable* me = GetMe();
      const float optimal = me != nullptr && me->GetCurWpn() != nullptr
                                ? CombatUtil::GetWeaponOptimalRange(me)
                                : 0.0f;
      SlideTo(t + side * (s * optimal));
      mFlankNextTime = now + 4.0f;
    } else if (!GetInRange()) {
      mFlankNextTime = now + 4.0f;
    }
  }
  Face(0);
}

void AttackPatterns::UpdateRetreat() {
  if (CommonChecks()) return;
  const float now = Now();
  if (now > mRetreatNextTime) {
    mRetreatNextTime = now + AIUtil::GetRandomFloat(3.0f, 6.0f);
    const VekVector3 p = Position();
    VekVector3 a = AIUtil::GetSafeNormalXZ(p - GetLastSeenTargetPos());
    const float angle = AIUtil::GetRandomFloat(-kPi / 4.0f, kPi / 4.0f);
    const float c = std::cos(angle), s = std::sin(angle);
    // Turns the direction away from the target about the vertical by up to 45 degrees: a full 45
    // turns (0, 0, 1) into about (0.71, 0, 0.71).
    a = VekVector3{a.x * c + a.z * s, 0.0f, -a.x * s + a.z * c};
    SlideTo(p + a * 100.0f);
  }
  Face(0);
}

void AttackPatterns::UpdateSlide() {
  if (!SeenLately()) {
    EnterSubState(StateSearch);
    return;
  }
  // Cover is not tried here, and the free jump is tested before the hint, the reverse of
  // CommonChecks.
  if (JetJumpCheck() || JetJumpHintCheck()) return;
  Controllable* me = GetMe();
  const GameObject* target = GetAttackHelper().GetTarget();
  if (me != nullptr && target != nullptr && me->GetGameObject() != nullptr) {
    AIUtil::Slide(me->GetGameObject(), target, true, GetGotoHelper(), &mPathPending,
                  &mLastPathTime, 2.0f, 0.0f);
  }
  Face(0);
}

void AttackPatterns::UpdateGlance() {
  GotoHelper* helper = GetGotoHelper();
  const VekVector3 p = Position();
  // The product turns positive once the unit has gone past the destination as seen from
  // mGlanceStart, so an overshoot ends the leg as an arrival does.
  if ((helper != nullptr && helper->HELPERIsAtDest()) ||
      DotProduct(mGlanceDest - mGlanceStart, p - mGlanceDest) > 0.0f) {
    mGlanceToTarget = !mGlanceToTarget;
    SetGlanceDest();
  }
  if (!mPathPending) {
    const float d2 = SquaredXZ(p - mGlanceDest);
    if (d2 < mGlanceBestDist2) {
      mGlanceBestDist2 = d2;
      mGlanceProgressTime = Now();
    } else if (Now() > mGlanceProgressTime + 10.0f) {
      if (helper != nullptr) helper->HELPERSetDest(GetLastSeenTargetPos());
      mPathPending = true;
    }
  }
  if (helper != nullptr) helper->HELPERSetCombat();
}

void AttackPatterns::UpdateSearch() {
  if (GetAttackHelper().GetVisibleTarget() != nullptr) {
    LeaveSubState();
    return;
  }
  GotoHelper* helper = GetGotoHelper();
  if (!mSearchLooked && helper != nullptr && helper->HELPERIsAtDest()) {
    mSearchLooked = true;
    // Arriving without sight of a target puts the default delay back; if the attack helper is
    // waiting, its deadline restarts from now. mSearchLooked keeps this to one time per search.
    GetAttackHelper().ResetWaitDelay();
    mAgent->SetRandomHeading();
  } else {
    Face(0);
  }
}
