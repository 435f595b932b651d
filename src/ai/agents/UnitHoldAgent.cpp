/*
 * Holds two agents: one keeps a unit in place and turns its gaze, the other walks a stuck unit
 * about at random until it is free. Both set up their target on entering their main state
 * (ChooseLookPos, NewGoal) and renew it from UpdateStatePostVision, which also decides when the
 * command is done. The hold agent looks up the giver of the order afresh on each update, while the
 * random agent measures from the position it stored when it was created.
 */
#include "ai/agents/UnitHoldAgent.h"

#include "ai/AIUtil.h"
#include "ai/UnitController.h"
#include "ai/helpers/GroundGotoHelper.h"
#include "ai/path/PathFinder.h"
#include "core/VekRandom.h"
#include "entity/Controllable.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "rules/Character.h"

namespace {

// Tries the remote first, then the vehicle, then the unit on foot, so distance is measured to what
// the character is controlling or riding. Null when there is none of these, which ends the hold.
const GameObject* GiverUnit(const Character* giver) {
  if (giver == nullptr) return nullptr;
  if (const GameObject* remote = giver->GetRemote()) return remote;
  if (const Controllable* vehicle = giver->GetVehicle()) return vehicle->GetGameObject();
  if (const Controllable* unit = giver->GetUnit()) return unit->GetGameObject();
  return nullptr;
}

VekVector3 PositionOf(const Controllable* unit) {
  return unit != nullptr ? unit->GetMatrix().GetTranslation() : VekVector3{};
}

}  // namespace

UnitHoldAgent::UnitHoldAgent(UnitController* controller) : UnitAgent(controller) {
  mCurrentState = kStart;
  mNextState = kHold;
}

bool UnitHoldAgent::QueueCurCmd(const CmdInfo& interrupt) const {
  return interrupt.command != CmdInfo::kFollow && interrupt.command != CmdInfo::kHold;
}

void UnitHoldAgent::ChooseLookPos() {
  const Controllable* me = GetMe();
  const VekVector3 position = PositionOf(me);
  const UnitController* ctrl = GetController();
  if (ctrl != nullptr && ctrl->IsLookAheadOnly()) {
    // Swings the original ahead direction by up to 30 degrees either way, so the gaze stays in a
    // 60 degree cone however the unit has turned since.
    const float yaw = AIUtil::GetRandomFloat(-kLookYaw, kLookYaw);
    mLookPos = position + RotateY(ctrl->GetOriginalAheadDir(), yaw) * kLookDistance;
    return;
  }
  const float x = VekRandom::_Sim.GetFloat() - 0.5f;
  const float y = VekRandom::_Sim.GetFloat() - 0.5f;
  const float z = VekRandom::_Sim.GetFloat() - 0.5f;
  (void)y;  // drawn, then levelled
  // Each draw lies between -0.5 and 0.5, so x and z reach up to 10 m either way: draws of 0.25 and
  // -0.5 give a point 5 m along x and -10 m along z.
  mLookPos = position + VekVector3{x, 0.0f, z} * (2.0f * kLookDistance);
  mLookPos.y = position.y;
}

void UnitHoldAgent::EnterState() {
  if (GetCurrentState() == kHold) ChooseLookPos();
}

void UnitHoldAgent::UpdateStatePostVision(float dt) {
  if (GetCurrentState() == kDone) return;
  if (RunInterruptHelper()) return;
  GetAttackHelper().Update();
  const UnitController* ctrl = GetController();
  const GameObject* giver =
      ctrl != nullptr ? GiverUnit(ctrl->GetLastSquadCommand().character) : nullptr;
  Controllable* me = GetMe();
  if (giver == nullptr || me == nullptr) {
    SetNextState(kDone);
    return;
  }
  if (SquaredLength(giver->GetMatrix().GetTranslation() - PositionOf(me)) >
      kGiverRange * kGiverRange) {
    // Starting at 1, this lasts for about 20 updates out of range, counted together even when the
    // unit comes back in between.
    mPatience -= kPatienceStep;
    if (mPatience <= 0.0f) {
      SetNextState(kDone);
      return;
    }
  }
  if (GetCurrentState() == kHold) {
    if (AIUtil::GetRandomIntPerSecond(1, 9) == 2) ChooseLookPos();
    // The target in sight, else where it was last seen, else the look point.
    FaceHeading(true, mLookPos);
  }
  if (mGotoHelper != nullptr) mGotoHelper->FSMUpdate(dt, false);
}

UnitRandomAgent::UnitRandomAgent(UnitController* controller) : UnitAgent(controller) {
  mCurrentState = kStart;
  mNextState = kWalk;
  // The escape distance is measured from here, so the agent has to be created while the unit is
  // still at the place where it got stuck.
  mStuckPos = PositionOf(GetMe());
}

void UnitRandomAgent::NewGoal() {
  const float x = VekRandom::GetGlobalFloat() - 0.5f;
  const float y = VekRandom::GetGlobalFloat() - 0.5f;
  const float z = VekRandom::GetGlobalFloat() - 0.5f;
  // Measured from the present position, not from mStuckPos, so successive goals can carry the unit
  // further and further away.
  mGoal = PositionOf(GetMe()) + VekVector3{x, y, z} * (2.0f * kReach);
  // Only a GroundGotoHelper takes a direct destination. With another helper, or none, the goal is
  // stored but no order to move is given.
  if (auto* ground = dynamic_cast<GroundGotoHelper*>(mGotoHelper)) ground->HELPERSetDestDirect(mGoal);
  mMoveTime = GameHooks::MissionTime();
}

void UnitRandomAgent::EnterState() {
  if (GetCurrentState() == kWalk) NewGoal();
}

void UnitRandomAgent::ExitState() {
  if (Controllable* me = GetMe()) me->aiRequests.modeValue = kCombatModeOther;
}

void UnitRandomAgent::UpdateStatePostVision(float dt) {
  if (GetCurrentState() == kDone) return;
  if (RunInterruptHelper()) return;
  GetAttackHelper().Update();
  Controllable* me = GetMe();
  const GameObject* self = me != nullptr ? me->GetGameObject() : nullptr;
  if (GetCurrentState() == kWalk && self != nullptr) {
    me->aiRequests.modeValue = kCombatModeFighting;
    const float escape =
        AIUtil::GetEntityType(self) == AIUtil::kGorvak ? kEscapeGorvak : kEscape;
    const VekVector3 position = self->GetMatrix().GetTranslation();
    // Both conditions are needed: far enough but off a valid point, the unit keeps walking, as a
    // path search could not start well from there. The distance test comes first and spares the
    // point query until then.
    if (SquaredLength(position - mStuckPos) > escape * escape &&
        PathFinder::IsPointValid(position, AIUtil::GetCollisionRadius(self),
                                 PathFinder::ProhibitFlag(AIUtil::GetAIType(self)))) {
      SetNextState(kDone);
      return;
    }
    const bool bumped = sBumped != nullptr && sBumped(me);
    // NewGoal also restarts mMoveTime, so each goal gets its own kRetarget seconds.
    if (bumped || GameHooks::MissionTime() - mMoveTime > kRetarget || me->IsAtDest()) NewGoal();
  }
  FaceTarget(0);
  if (mGotoHelper != nullptr) mGotoHelper->FSMUpdate(dt, false);
}
