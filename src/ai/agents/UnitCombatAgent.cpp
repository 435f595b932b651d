/*
 * Fights, investigates, evades or lies low for one unit, as a state machine whose first state is
 * picked from the command. Each pass refreshes the target and the aim, lets the interrupt helper
 * step in, runs the current state, then moves the goto helper and finally fires. The attack state
 * delegates to a nested pattern machine, which is given its pattern on entry and is re-entered
 * when the target or the chosen response changes. A hold-fire flag passes down through the attack
 * code so that the closing shot is skipped when something else has used the trigger.
 */
#include "ai/agents/UnitCombatAgent.h"

#include <cmath>

#include "ai/AIUtil.h"
#include "ai/CmdInfo.h"
#include "ai/CombatUtil.h"
#include "ai/UnitController.h"
#include "ai/helpers/GotoHelper.h"
#include "core/VekMath.h"
#include "core/VekMatrix.h"
#include "entity/Controllable.h"
#include "entity/Entity.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"

namespace {

constexpr uint32_t kFlyerRtti = VekHash("EntityFlyer").Get();
constexpr uint32_t kSoldierRtti = VekHash("EntitySoldier").Get();
constexpr uint32_t kGorvakRtti = VekHash("EntityGorvak").Get();
constexpr uint32_t kWalkerRtti = VekHash("EntityWalker").Get();
constexpr uint32_t kHoverRtti = VekHash("EntityHover").Get();
constexpr float kDegrees = 0.0174533f;
constexpr float kHearFactor2 = 0.4356f;  // 0.66 squared

float Now() { return GameHooks::MissionTime(); }

float SquaredXZ(const VekVector3& v) { return v.x * v.x + v.z * v.z; }

}  // namespace

UnitCombatAgent::UnitCombatAgent(UnitController* controller, CmdInfo& command)
    : UnitAgent(controller), mAttackPatterns(this) {
  mCurrentState = kStart;
  auto& combat = static_cast<UnitCombatInfo&>(command);
  // A command of a place that carries no place has nothing to turn to: it ends.
  const bool hasPlace = command.GetPath() != nullptr;
  switch (combat.GetState()) {
    case UnitCombatInfo::kHeard:
      mLookPos = combat.GetTargetPos();
      SetNextState(hasPlace ? kInvestigate : kDone);
      break;
    case UnitCombatInfo::kSeen:
      GetAttackHelper().SetVisibleTarget(combat.GetWho());
      SetNextState(kAttack);
      break;
    case UnitCombatInfo::kFlee:
      mEvadeFrom = combat.GetTargetPos();
      SetNextState(hasPlace ? kEvade : kDone);
      break;
    case UnitCombatInfo::kNoTarget:
      SetNextState(kProne);
      break;
    default:
      break;
  }
}

// A missing controllable or entity matches no kind, so callers need no null check of their own.
bool UnitCombatAgent::IsKind(uint32_t rtti) const {
  const Controllable* me = GetMe();
  const Entity* entity = me != nullptr ? me->GetEntity() : nullptr;
  return entity != nullptr && entity->IsRtti(rtti);
}

bool UnitCombatAgent::IsFlyer() const { return IsKind(kFlyerRtti); }

// False without a game object, so a true result also tells the interrupt rules that the
// controllable they go on to use exists.
bool UnitCombatAgent::CannotMove() const {
  const Controllable* me = GetMe();
  const GameObject* self = me != nullptr ? me->GetGameObject() : nullptr;
  return self != nullptr && self->GetMaxSpeed() == 0.0f;
}

VekVector3 UnitCombatAgent::Position() const {
  const Controllable* me = GetMe();
  return me != nullptr ? me->GetMatrix().GetTranslation() : VekVector3{};
}

bool UnitCombatAgent::IsFacing() const {
  const Controllable* me = GetMe();
  if (me == nullptr) return false;
  VekVector3 to = mLookPos - me->aimOrigin;
  to.y = 0.0f;
  // A look point on the eye is faced whichever way the unit looks.
  if (SquaredLength(to) == 0.0f) return true;
  VekVector3 aim = me->aimDirection;
  aim.y = 0.0f;
  // Both directions are flattened first, so height differences do not matter. A cosine above 0.939
  // means within about 20 degrees to either side.
  return DotProduct(AIUtil::GetSafeNormal(aim), AIUtil::GetSafeNormal(to)) > kFacingCos;
}

void UnitCombatAgent::SetRandomHeading() {
  Controllable* me = GetMe();
  if (me == nullptr) return;
  // The first look turns 30 to 75 degrees to a random side. The next doubles the angle and flips
  // its sign, because it is measured from the heading the unit has by then: after 40 degrees one
  // way, 80 degrees back ends 40 degrees on the other side of the start.
  if (mLookCount == 0) {
    mLookYaw = AIUtil::GetRandomFloat(30.0f, 75.0f) * kDegrees;
    if (AIUtil::GetRandomInt(0, 1) == 0) mLookYaw = -mLookYaw;
  } else {
    mLookYaw *= -2.0f;
  }
  VekMatrix turned = me->GetMatrix();
  turned.RotateY(mLookYaw);
  VekVector3 ahead = turned.GetZAxis();
  ahead.y = 0.0001f;
  mLookPos = Position() + ahead * 100.0f;
  if (mGotoHelper != nullptr) mGotoHelper->HELPERSetHeading(mLookPos);
  ++mLookCount;
}

void UnitCombatAgent::EnterState() {
  const int32_t state = GetCurrentState();
  // These checks come before the mode is set, so a state that the unit's kind does not support
  // passes straight to kDone. Transitions elsewhere can therefore ask for kLookAround without
  // testing the kind.
  if (IsFlyer() && (state == kInvestigate || state == kLookAround || state == kEvade ||
                    state == kProne)) {
    SetNextState(kDone);
    return;
  }
  if (state == kLookAround && !IsKind(kSoldierRtti) && !IsKind(kGorvakRtti)) {
    SetNextState(kDone);
    return;
  }
  Controllable* me = GetMe();
  if (me == nullptr) return;
  me->aiRequests.modeValue = kCombatModeFighting;
  GotoHelper* helper = mGotoHelper;
  switch (state) {
    case kStart:
      if (helper != nullptr) helper->HELPERStop();
      break;
    case kInvestigate: {
      if (helper != nullptr) helper->HELPERStop();
      const VekVector3 p = Position();
      // A place closer than 10 m is moved out to 15 m in the same horizontal direction: a noise 4
      // m to the east becomes a look point 15 m to the east.
      if (SquaredXZ(mLookPos - p) < kInvestigateNear * kInvestigateNear)
        mLookPos = p + AIUtil::GetSafeNormalXZ(mLookPos - p) * kInvestigatePush;
      if (helper != nullptr) {
        helper->HELPERSetHeading(mLookPos);
        helper->HELPERSetHeight(0);
      }
      mFacing = false;
      break;
    }
    case kLookAround:
      if (helper != nullptr) helper->HELPERStop();
      mLookCount = 0;
      SetRandomHeading();
      mFacing = false;
      break;
    case kAttack: {
      if (helper != nullptr) helper->HELPERStop();
      const GameObject* target = GetAttackHelper().GetTarget();
      if (target == nullptr) {
        SetNextState(kLookAround);
        break;
      }
      float param = 0.0f;
      bool found = false;
      // The chosen pattern is kept in mPattern, so that UpdateAttack can tell when a later choice
      // differs.
      if (!CombatUtil::SelectCombatResponse(me, target, &mPattern, &param, &found, true)) {
        SetNextState(kDone);
        break;
      }
      mAttackPatterns.HELPERSetNextState(mPattern, param);
      break;
    }
    case kEvade: {
      const VekVector3 p = Position();
      const VekVector3 away = AIUtil::GetSafeNormalXZ(p - mEvadeFrom);
      const VekVector3 escape = p + away * kEvadeDistance;
      bool rolled = false;
      // One time in two the unit tries a roll instead of a slide.
      if (AIUtil::GetRandomInt(0, 1) == 0 && helper != nullptr) {
        const VekVector3 to = AIUtil::GetSafeNormalXZ(escape - p);
        const VekVector3 ahead = AIUtil::GetSafeNormalXZ(me->GetMatrix().GetZAxis());
        // Both vectors are horizontal unit vectors, so this is the sine of the angle between
        // escape and facing, its sign giving the side. The limit is sin 45 degrees, about 0.707:
        // an escape at 90 degrees gives 1 and allows a roll, one at 30 degrees gives 0.5 and falls
        // back to the slide.
        const float side = CrossProduct(to, ahead).y;
        const float limit = VekMath::Sin(0.7853982f);
        if (side > limit) {
          helper->HELPERDoRollRight();
          helper->HELPERStop();
          rolled = true;
        } else if (side < -limit) {
          helper->HELPERDoRollLeft();
          helper->HELPERStop();
          rolled = true;
        }
      }
      if (helper != nullptr) {
        if (!rolled) helper->HELPERSetSlide(escape);
        helper->HELPERSetHeight(0);
        helper->HELPERSetHeadingDefault();
      }
      mEvadeUntil = Now() + kEvadeTime;
      break;
    }
    case kProne:
      if (helper != nullptr) {
        helper->HELPERStop();
        helper->HELPERSetHeight(2);
        helper->HELPERSetHeadingDefault();
      }
      mProneUntil = Now() + kProneTime;
      break;
    default:
      break;
  }
}

void UnitCombatAgent::ExitState() {
  if (Controllable* me = GetMe()) me->aiRequests.modeValue = kCombatModeOther;
  // The pattern machine has work to undo only if the attack state was the one running.
  if (GetCurrentState() == kAttack) mAttackPatterns.HELPERClean();
}

void UnitCombatAgent::Kill() {
  // The patterns end first, while the goto helper is still alive; the base then kills that helper
  // and this machine.
  mAttackPatterns.Kill();
  UnitAgent::Kill();
}

void UnitCombatAgent::UpdateAttack(float dt, bool* holdFire) {
  Controllable* me = GetMe();
  // In the air at a jet-jump hint the patterns finish the jump whatever the target does.
  const bool jumping = mAttackPatterns.GetCurrentState() == AttackPatterns::StateJetJumpHint &&
                       me->aiRequests.soldierFlags[0];
  if (jumping) {
    mAttackPatterns.FSMUpdate(dt, false);
    return;
  }
  AttackHelper& attack = GetAttackHelper();
  const GameObject* target = attack.GetTarget();
  if (target == nullptr) {
    SetNextState(kLookAround);
    return;
  }
  // The limit is measured horizontally to the last seen place of the target, not to where it is
  // now. With a combat range of 40 m it is 50 m; a unit without a weapon has a range of 0 and a
  // limit of 10 m.
  const float range = me->GetCurWpn() != nullptr ? CombatUtil::GetCombatRange(me) : 0.0f;
  if (SquaredXZ(Position() - attack.GetLastSeenTargetPos()) >
      (range + kOutOfRange) * (range + kOutOfRange)) {
    SetNextState(kDone);
  }
  int32_t pattern = 0;
  float param = 0.0f;
  bool found = false;
  if (!CombatUtil::SelectCombatResponse(me, target, &pattern, &param, &found, true)) {
    SetNextState(kLookAround);
  } else if (mTargetChanged || pattern != mPattern) {
    // Only EnterState hands a pattern to the nested machine, so a new target or response has to go
    // through the attack state's entry again. The patterns are not updated in this pass.
    SetNextState(kAttack);
  } else {
    mAttackPatterns.FSMUpdate(dt, false);
    // A pattern that fired by itself suppresses the ordinary shot at the end of the pass.
    if (mAttackPatterns.FiredThisUpdate()) *holdFire = true;
  }
  RaiseShield(holdFire);
}

void UnitCombatAgent::RaiseShield(bool* holdFire) {
  // A Gorvak fights behind its shield: while the shield is down but more than half charged, its
  // second weapon (the shield) is taken and triggered instead of shooting.
  if (!IsKind(kGorvakRtti)) return;
  Controllable* me = GetMe();
  const GameObject* body = me->GetGameObject();
  // The charge must be strictly above half: with a maximum of 200, 100 is not enough and 101 is. A
  // maximum of 0 never qualifies.
  if (body == nullptr || body->IsShieldActive() ||
      !(body->GetCurShield() > 0.5f * body->GetMaxShield())) {
    return;
  }
  // The fire request is meant for the shield slot, so the flag set below keeps the ordinary shot
  // out of the same pass.
  me->SetNextWeapon(kShieldWeapon);
  me->SetFireRequest(true, false);
  *holdFire = true;
}

void UnitCombatAgent::UpdateStatePostVision(float dt) {
  Controllable* me = GetMe();
  if (me == nullptr) return;
  me->aiRequests.modeValue = kCombatModeFighting;
  AttackHelper& attack = GetAttackHelper();
  // The target is refreshed before the interrupt helper runs, because the interrupt answers below
  // depend on whether there is a target and where it was last seen.
  mTargetChanged = attack.UpdateTarget();
  attack.Aim();
  me->SetAlert();
  const bool hintJump = mAttackPatterns.GetCurrentState() == AttackPatterns::StateJetJumpHint &&
                        me->aiRequests.soldierFlags[0];
  // A unit in the air at a jet-jump hint takes no interrupts, so the jump is not cut short by
  // another command.
  if (!hintJump && RunInterruptHelper()) return;
  bool holdFire = false;
  const float now = Now();
  switch (GetCurrentState()) {
    case kEvade:
      if (now > mEvadeUntil) SetNextState(kLookAround);
      break;
    case kInvestigate: {
      bool changed = false;
      // Even a visible target is taken up only once the unit faces the place. The first facing
      // pass starts the 0.75 s wait; if it runs out without a target, the unit looks around.
      if (IsFacing()) {
        if (attack.HasTarget()) {
          SetNextState(kAttack);
          changed = true;
        } else if (!mFacing) {
          mFacing = true;
          mWaitUntil = now + kInvestigateWait;
        } else if (now > mWaitUntil) {
          SetNextState(kLookAround);
          changed = true;
        }
      }
      if (!changed && mGotoHelper != nullptr) mGotoHelper->HELPERSetHeading(mLookPos);
      break;
    }
    case kLookAround: {
      // Unlike in kInvestigate, a target is attacked at once, whichever way the unit is facing.
      if (attack.HasTarget()) {
        SetNextState(kAttack);
        break;
      }
      bool waiting = false;
      if (IsFacing()) {
        if (!mFacing) {
          mFacing = true;
          mWaitUntil = now + kLookWait;
          waiting = true;
        } else if (now > mWaitUntil) {
          // Entering the state made the first look and set the count to 1, so one more look
          // follows here and the agent ends after the second.
          if (mLookCount < 2) {
            SetRandomHeading();
            mFacing = false;
          } else {
            SetNextState(kDone);
          }
        } else {
          waiting = true;
        }
      }
      // The fast turn is asked for again on each pass until the unit faces the look point, and
      // left out during the short pause there.
      if (!waiting) me->SetFastTurn();
      break;
    }
    case kAttack:
      UpdateAttack(dt, &holdFire);
      break;
    case kProne:
      if (now > mProneUntil) SetNextState(kLookAround);
      break;
    default:
      break;
  }
  // The helper runs after the state code, so headings set above already count in this pass.
  if (mGotoHelper != nullptr) mGotoHelper->FSMUpdate(dt, false);
  if (!holdFire) attack.Fire();
}

bool UnitCombatAgent::VehicleNearbyInterrupt(const GameObject* vehicle) const {
  return RunForVehicle(vehicle) && UnitAgent::VehicleNearbyInterrupt(vehicle);
}

bool UnitCombatAgent::GrenadeEventInterrupt() const {
  // A unit that is already evading does not start over for another grenade.
  return !IsFlyer() && GetCurrentState() != kEvade;
}

bool UnitCombatAgent::HearEnemyInterrupt(const GameObject* enemy) const {
  if (enemy == nullptr || IsKind(kWalkerRtti) || IsKind(kHoverRtti) || IsFlyer()) return false;
  const Controllable* me = GetMe();
  const VekVector3 at = enemy->GetMatrix().GetTranslation();
  // An immobile unit that cannot turn to the noise is interrupted in whatever state it is, ahead
  // of the rules below.
  if (CannotMove() && !CombatUtil::CanFaceDisturbance(me->GetGameObject(), at)) return true;
  if (GetCurrentState() == kInvestigate) return false;
  const AttackHelper& attack = GetAttackHelper();
  if (!AIUtil::IsInFOVRange(me, at) && attack.HasTarget()) {
    const VekVector3 p = Position();
    // Squared distances are compared with 0.66 squared: with the target last seen 30 m away, a
    // noise outside the view counts only within 19.8 m. Without a current target the answer is no.
    if (SquaredXZ(at - p) < kHearFactor2 * SquaredXZ(attack.GetLastSeenTargetPos() - p))
      return UnitAgent::HearEnemyInterrupt(enemy);
  }
  return false;
}

bool UnitCombatAgent::DamagedInterrupt(bool shot, const VekVector3& from) const {
  if (IsKind(kWalkerRtti) || IsKind(kHoverRtti) || IsFlyer()) return false;
  const Controllable* me = GetMe();
  if (CannotMove() && !CombatUtil::CanFaceDisturbance(me->GetGameObject(), from)) return true;
  // Damage that is not a shot interrupts in each state. A shot does so while looking around, or
  // during an attack when it comes from outside the view; the other states run on.
  if (!shot) return true;
  switch (GetCurrentState()) {
    case kLookAround:
      return true;
    case kAttack:
      return !AIUtil::IsInFOVRange(me, from);
    default:
      return false;
  }
}
