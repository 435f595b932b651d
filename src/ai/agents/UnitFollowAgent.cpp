/*
 * Keeps a unit with its leader by moving between catching up, following and standing in formation.
 * EnterState and ExitState switch the unit's follow path and path follower on and off in pairs,
 * while UpdateStatePostVision first checks the reasons to end and then measures distances to
 * choose the next state. The leader is held by handle and looked up again on each use, since he
 * can vanish at any time. mPatience runs across all states and is the one thing that remembers how
 * long the unit has lagged behind.
 */
#include "ai/agents/UnitFollowAgent.h"

#include "ai/AIUtil.h"
#include "ai/UnitController.h"
#include "ai/helpers/GotoHelper.h"
#include "ai/path/AIPath.h"
#include "ai/path/PathFinder.h"
#include "core/VekMatrix.h"
#include "core/VekRandom.h"
#include "entity/Controllable.h"
#include "entity/GameObject.h"
#include "rules/Character.h"

namespace {

constexpr uint32_t kGorvakRtti = VekHash("EntityGorvak").Get();

float SquaredXZ(const VekVector3& a, const VekVector3& b) { return SquaredLengthXZ(a - b); }

}  // namespace

UnitFollowAgent::UnitFollowAgent(UnitController* controller, VekHandle<const GameObject> leader)
    : UnitAgent(controller), mLeader(leader) {
  mCurrentState = kStart;
  // Starting in kStart with kCatchUp already asked for lets ExitState check the leader before any
  // following begins.
  mNextState = kCatchUp;
}

bool UnitFollowAgent::SquadCommandInterrupt(const SquadCommands::SquadCommandOrder& order) const {
  return order.type != SquadCommands::kFollow;
}

bool UnitFollowAgent::QueueCurCmd(const CmdInfo& interrupt) const {
  return !SquadCommands::IsSquadCommand(interrupt.command);
}

void UnitFollowAgent::StandAt(const VekVector3& point) {
  Controllable* me = GetMe();
  AIPath* path = AIPath::Create();
  if (me == nullptr || path == nullptr) return;
  path->Append(point);
  path->Append(point);
  me->SetPath(path, true, false);
  path->Release();
}

void UnitFollowAgent::EnterState() {
  Controllable* me = GetMe();
  const GameObject* leader = mLeader.Get();
  switch (GetCurrentState()) {
    case kCatchUp:
      if (leader == nullptr || me == nullptr) return;
      // A snapshot: the unit walks to where the leader stood at this moment, and the update
      // measures arrival against this point, not against the moving leader.
      mLeaderPos = leader->GetMatrix().GetTranslation();
      if (mGotoHelper != nullptr) mGotoHelper->HELPERSetDest(mLeaderPos);
      me->SetFollowTarget(mLeader);
      // Undone in ExitState when kCatchUp is left. Keep the two calls paired.
      me->UseTempFollowPath(true, true);
      return;
    case kFormation: {
      if (leader == nullptr || me == nullptr) return;
      // A spot round the leader in his own frame, at least 1 m from him.
      VekVector3 offset;
      offset.x = VekRandom::GetGlobalFloat() - 0.5f;
      // This draw is levelled to zero below, but removing it would shift the later draws from the
      // shared generator.
      offset.y = VekRandom::GetGlobalFloat() - 0.5f;
      offset.z = VekRandom::GetGlobalFloat() - 0.5f;
      // Turns -0.5..0.5 into plus or minus the formation size on each axis: with a size of 3, x
      // and z lie between -3 and 3.
      offset *= 2.0f * SquadCommands::GetStaticFormationSize();
      offset.y = 0.0f;
      if (SquaredLength(offset) < 1.0f) offset = AIUtil::GetSafeNormal(offset);
      const VekVector3 from = leader->GetMatrix().GetTranslation();
      VekVector3 spot = leader->GetMatrix().ApplyTransform(offset);
      VekVector3 normal;
      const GameObject* self = me->GetGameObject();
      // Gets the spot by reference along with the unit's radius and AI type, so the point used
      // below is the one this call leaves, not the raw random one.
      PathFinder::PushValidPoint(from, spot, normal, AIUtil::GetCollisionRadius(self),
                                 static_cast<PathFinder::ProhibitFlag>(AIUtil::GetAIType(self)));
      StandAt(spot);
      // Lifted again by ExitState when the formation is left; otherwise the unit would start to
      // follow with its path follower paused.
      me->PausePathFollower(true);
      return;
    }
    case kDone:
      if (me != nullptr) me->SetFollowTarget({});
      return;
    default:
      return;
  }
}

void UnitFollowAgent::ExitState() {
  Controllable* me = GetMe();
  switch (GetCurrentState()) {
    case kStart:
      // A leader already gone ends the command before it starts.
      if (mLeader.Get() == nullptr) SetNextState(kDone);
      return;
    case kCatchUp:
      if (me != nullptr) me->UseTempFollowPath(false, true);
      return;
    case kFormation:
      if (me != nullptr) me->PausePathFollower(false);
      return;
    default:
      return;
  }
}

void UnitFollowAgent::UpdateStatePostVision(float dt) {
  if (RunInterruptHelper()) return;
  GetAttackHelper().Update();
  Controllable* me = GetMe();
  if (GetCurrentState() == kDone || me == nullptr) return;
  const GameObject* leader = mLeader.Get();
  if (leader == nullptr) {
    SetNextState(kDone);
    return;
  }
  // An ending asked for below is not overridden by the state's own step.
  bool ending = SquadCommands::GetGroupSize(leader) > kMaxGroup;
  const Controllable* leaderUnit = leader->GetControllable();
  const Character* leaderCharacter = leaderUnit != nullptr ? leaderUnit->GetCharacter() : nullptr;
  Controllable* leaderSeat = leaderCharacter != nullptr ? leaderCharacter->GetVehicle() : nullptr;
  if (leaderSeat != nullptr) {
    const GameObject* self = me->GetGameObject();
    if (self == nullptr || !self->IsRtti(kGorvakRtti)) {
      if (UnitController* ctrl = GetController()) {
        // Put at the front of the queue before this command ends, so boarding comes ahead of
        // whatever was already waiting there.
        ctrl->PrependQueueCommand(UnitBoardInfo(leaderSeat->GetGameObject()));
      }
    }
    SetNextState(kDone);
    return;
  }
  const VekVector3 position = me->GetMatrix().GetTranslation();
  const VekVector3 leaderPos = leader->GetMatrix().GetTranslation();
  const float leaderD2 = SquaredLength(leaderPos - position);
  if (leaderD2 > kLeaderRange * kLeaderRange) {
    // Drains per update, not per second, and coming back within range stops the drain without
    // restoring anything.
    mPatience -= kPatienceStep;
    ending = ending || mPatience <= 0.0f;
  }
  if (ending) {
    SetNextState(kDone);
    FaceTarget(0);
    return;
  }
  switch (GetCurrentState()) {
    case kCatchUp:
      // kArrival is already squared, so arrival means within about 0.45 m, with height ignored.
      if (SquaredXZ(position, mLeaderPos) < kArrival) {
        SetNextState(kFollow);
      } else if (mGotoHelper != nullptr) {
        mGotoHelper->FSMUpdate(dt, false);
      }
      break;
    case kFollow: {
      // With both formation sizes at 3, the unit settles below 8 m and follows again beyond 9 m.
      // The gap keeps it from flipping between the two states at the edge.
      const float near = SquadCommands::GetMovingFormationSize() + kFollowSlack;
      if (me->IsStuck()) {
        SetNextState(kCatchUp);
      } else if (leaderD2 < near * near) {
        SetNextState(kFormation);
      }
      break;
    }
    case kFormation: {
      const float far = SquadCommands::GetStaticFormationSize() + kFormationSlack;
      if (me->IsStuck()) {
        // Gives up the chosen spot and takes the present position instead, without leaving the
        // state.
        StandAt(position);
      } else if (leaderD2 > far * far) {
        SetNextState(kFollow);
      }
      break;
    }
    default:
      break;
  }
  FaceTarget(0);
}
