/*
 * The common ground of the AI agents: it builds the helpers that move, aim, look and interrupt,
 * and routes the controller's updates to them. An update is either a vision pass or a state pass,
 * as gPreVision says. The facing methods steer through the goto helper according to what the
 * attack helper knows of the target. The interrupt questions decide whether an enemy or a vehicle
 * may break into the current command, and IssueInterrupt then puts the new command at the front of
 * the controller's queue.
 */
#include "ai/agents/UnitAgent.h"

#include "ai/AIUtil.h"
#include "ai/CombatUtil.h"
#include "ai/ControllerManager.h"
#include "ai/UnitController.h"
#include "ai/agents/UnitBoardAgent.h"
#include "ai/agents/UnitCombatAgent.h"
#include "ai/agents/UnitFlyAgent.h"
#include "ai/agents/UnitFollowAgent.h"
#include "ai/agents/UnitHoldAgent.h"
#include "ai/agents/UnitRepairAgent.h"
#include "ai/agents/UnitTrooperAgent.h"
#include "ai/agents/UnitWaitAgent.h"
#include "ai/detail/AIPool.h"
#include "ai/helpers/FlyGotoHelper.h"
#include "ai/helpers/GroundGotoHelper.h"
#include "ai/helpers/InterruptHelper.h"
#include "core/MemoryPool.h"
#include "entity/Controllable.h"
#include "entity/GameObject.h"
#include "entity/GameObjectClass.h"
#include "rules/TeamManager.h"

#include <algorithm>

namespace {

MemoryPool gPool("UnitAgent");
// The pool's blocks hold the largest kind of agent.
constexpr uint32_t kBlockSize = uint32_t(std::max(
    {sizeof(UnitTrooperAgent), sizeof(UnitScoutAgent), sizeof(UnitRepairAgent),
     sizeof(DroidRepairAgent), sizeof(UnitCombatAgent), sizeof(UnitWaitAgent),
     sizeof(UnitWaitSecondaryAgent), sizeof(UnitBoardAgent), sizeof(UnitUnBoardAgent),
     sizeof(UnitFlyAgent), sizeof(UnitFollowAgent), sizeof(UnitHoldAgent),
     sizeof(UnitRandomAgent)}));

}  // namespace

MemoryPool& UnitAgent::Pool() { return gPool; }
// The size is the largest sizeof among the classes listed for kBlockSize, so a new agent class
// that uses this pool has to join that list.
uint32_t UnitAgent::PoolBlockSize() { return kBlockSize; }

// Without a controllable no goto helper is made, which is why Kill and the facing methods test
// that pointer before using it.
UnitAgent::UnitAgent(UnitController* controller)
    : mController(controller), mAttackHelper(this), mVisionHelper(controller) {
  mInterruptHelper = new InterruptHelper(this);
  Controllable* me = GetMe();
  const GameObject* object = me != nullptr ? me->GetGameObject() : nullptr;
  // Flyers fly; every other unit walks or drives.
  if (me != nullptr) {
    if (object != nullptr && object->IsRtti(VekHash("EntityFlyer").Get())) {
      mGotoHelper = FlyGotoHelper::Create(this, controller, me);
    } else {
      mGotoHelper = new GroundGotoHelper(this, controller, me);
    }
  }
}

// The agent owns both helpers, including an interrupt helper handed over later through
// SetInterruptHelper.
UnitAgent::~UnitAgent() {
  delete mInterruptHelper;
  delete mGotoHelper;
}

Controllable* UnitAgent::GetMe() const {
  return mController != nullptr ? mController->GetControllable() : nullptr;
}

void UnitAgent::Kill() {
  if (mGotoHelper != nullptr) mGotoHelper->Kill();
  Fsm::Kill();
}

void UnitAgent::UpdateState(float dt) {
  // In the vision pass the state does not advance and dt is unused. The current target is passed
  // on first, so that the candidates are processed with it known.
  if (gPreVision) {
    mVisionHelper.SetActiveObject(mAttackHelper.GetTarget());
    mVisionHelper.ProcessVisionCandidates();
  } else {
    UpdateStatePostVision(dt);
  }
}

void UnitAgent::FaceTargetCommon(int height, bool usePosition, const VekVector3& position) {
  if (mGotoHelper == nullptr) return;
  mGotoHelper->HELPERSetHeight(height);
  FaceHeading(usePosition, position);
}

void UnitAgent::FaceDefault(int height) {
  if (mGotoHelper == nullptr) return;
  mGotoHelper->HELPERSetHeight(height);
  mGotoHelper->HELPERSetHeadingDefault();
}

void UnitAgent::FaceHeading(bool usePosition, const VekVector3& position) {
  if (mGotoHelper == nullptr) return;
  // The first source that applies wins: a target in view is followed as an object, a target out of
  // view is faced where it was last seen, then comes the caller's position, then the default
  // heading. A position given to FaceTarget therefore counts only while there is no target.
  if (const GameObject* visible = mAttackHelper.GetVisibleTarget()) {
    mGotoHelper->HELPERSetHeading(visible);
  } else if (mAttackHelper.HasTarget()) {
    mGotoHelper->HELPERSetHeading(mAttackHelper.GetLastSeenTargetPos());
  } else if (usePosition) {
    mGotoHelper->HELPERSetHeading(position);
  } else {
    mGotoHelper->HELPERSetHeadingDefault();
  }
}

// The empty vector is never read, because the flag before it is false.
void UnitAgent::FaceTarget(int height) { FaceTargetCommon(height, false, VekVector3{}); }

void UnitAgent::FaceTarget(int height, const VekVector3& position) {
  FaceTargetCommon(height, true, position);
}

void UnitAgent::IssueInterrupt(const CmdInfo& cmd) {
  if (mController == nullptr) return;
  // When the current command is to be kept, a copy of it is queued together with the new one, so
  // the interruption does not lose it.
  if (QueueCurCmd(cmd)) {
    mController->PrependQueueCommands(mController->CopyCurCmd(), cmd);
  } else {
    mController->PrependQueueCommand(cmd);
  }
}

bool UnitAgent::RunInterruptHelper() {
  return mInterruptHelper != nullptr && mInterruptHelper->Update(*this);
}

void UnitAgent::SetInterruptHelper(InterruptHelper* helper) {
  // The old helper is deleted first, so the one passed in must not be the one already held. Null
  // is accepted: the methods that use the helper check for it.
  delete mInterruptHelper;
  mInterruptHelper = helper;
}

bool UnitAgent::RunForVehicle(const GameObject* vehicle) const {
  Controllable* me = GetMe();
  const GameObject* self = me != nullptr ? me->GetGameObject() : nullptr;
  if (vehicle == nullptr || self == nullptr) return false;
  // The run counts as clear when no valid enemy is found within kRunClearance of the straight line
  // to the vehicle. At most kRunObjects objects are looked at.
  GameObject* along[kRunObjects];
  const int count = TeamManager::GetApproxObjectsAlongLine(
      me->GetMatrix().GetTranslation(), vehicle->GetMatrix().GetTranslation(), kRunClearance,
      along, kRunObjects, self, TeamManager::kMaskEnemy);
  for (int i = 0; i < count; ++i) {
    if (AIUtil::IsValidEnemy(self, along[i])) return false;
  }
  return true;
}

bool UnitAgent::SeeEnemyInterrupt(const GameObject* enemy) const {
  const InterruptHelper::QuestionHooks& q = InterruptHelper::GetQuestions();
  const Controllable* me = GetMe();
  // A hook, when set, replaces the standard combat rule entirely, for hearing as well as for
  // sight.
  if (q.engageInCombat != nullptr) return q.engageInCombat(me, enemy);
  return CombatUtil::EngageInCombat(me, enemy);
}

// The same rule as for sight, the base's own: an agent's answer to what it sees (a sight limit,
// a refusal while it fights) does not decide what it hears.
bool UnitAgent::HearEnemyInterrupt(const GameObject* enemy) const {
  // The qualified name bypasses virtual dispatch, so an override of SeeEnemyInterrupt has no
  // effect here.
  return UnitAgent::SeeEnemyInterrupt(enemy);
}

bool UnitAgent::VehicleNearbyInterrupt(const GameObject* vehicle) const {
  if (vehicle == nullptr) return false;
  // Whatever can move is accepted at once; the rules below concern only objects with no speed of
  // their own.
  if (vehicle->GetMaxSpeed() > 0.0f) return true;
  // A turret: without staying in turrets the unit takes it only to face the target it attacks,
  // where it was last seen.
  if (!AIUtil::gStayInTurrets) {
    return mAttackHelper.HasTarget() && CombatUtil::CanFaceDisturbance(vehicle, mAttackHelper.GetLastSeenTargetPos());
  }
  const Controllable* me = GetMe();
  const GameObject* self = me != nullptr ? me->GetGameObject() : nullptr;
  const GameObjectClass* cls = self != nullptr ? self->GetGameObjectClass() : nullptr;
  // A unit without a class counts as type 6 and may take the turret; only types 3 and 4 refuse it.
  const int type = cls != nullptr ? cls->GetSoldierType() : 6;
  return type != 3 && type != 4;
}

bool UnitAgent::AreNearbyUnitsInCombat() const {
  // The cast is unchecked, so a helper installed through SetInterruptHelper must derive from
  // BaseInterruptHelper.
  auto* helper = static_cast<BaseInterruptHelper*>(mInterruptHelper);
  return helper != nullptr && helper->AreNearbyUnitsInCombat();
}
