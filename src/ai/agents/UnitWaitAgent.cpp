/*
 * Runs two kinds of waiting: a plain wait in which a unit turns towards what it sees or a drawn
 * look point, and a vehicle's wait for passengers. In each update both agents let an interrupt
 * helper go first, refresh the attack helper, and tick the goto helper last so that it works with
 * the orders just given. The passenger wait is steered through a deadline kept in the controller:
 * interrupt answers and TakeoffNow move it, and the update compares it with mission time.
 */
#include "ai/agents/UnitWaitAgent.h"

#include "ai/AIUtil.h"
#include "ai/ReserveManager.h"
#include "ai/UnitController.h"
#include "ai/helpers/GotoHelper.h"
#include "entity/Controllable.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "rules/Character.h"

namespace {

constexpr uint32_t kFlyerRtti = VekHash("EntityFlyer").Get();

}  // namespace

UnitWaitAgent::UnitWaitAgent(UnitController* controller) : UnitAgent(controller) {
  mCurrentState = kStart;
  mNextState = kWait;
}

// The yaw is measured from the controller's original ahead direction, not from the current
// heading, so repeated draws stay inside one arc instead of drifting round. Without a controller
// or unit the old point is kept.
void UnitWaitAgent::ChooseLookPos() {
  const UnitController* ctrl = GetController();
  const Controllable* me = GetMe();
  if (ctrl == nullptr || me == nullptr) return;
  const float limit = ctrl->IsLookAheadOnly() ? kLookYawAhead : kLookYaw;
  const float yaw = AIUtil::GetRandomFloat(-limit, limit);
  mLookPos = me->GetMatrix().GetTranslation() +
             RotateY(ctrl->GetOriginalAheadDir(), yaw) * kLookDistance;
}

void UnitWaitAgent::EnterState() {
  if (GetCurrentState() != kWait) return;
  ChooseLookPos();
  mIdleSince = GameHooks::MissionTime();
}

void UnitWaitAgent::UpdateStatePostVision(float dt) {
  if (GetCurrentState() == kDone) return;
  if (RunInterruptHelper()) return;
  AttackHelper& attack = GetAttackHelper();
  attack.Update();
  Controllable* me = GetMe();
  if (GetCurrentState() == kWait && me != nullptr) {
    if (AIUtil::GetRandomIntPerSecond(1, 9) == 2) ChooseLookPos();
    const GameObject* self = me->GetGameObject();
    // Only a unit whose top speed is exactly 0 is taken out. With mIdleSince at 100 and a wait of
    // 20 s it leaves at the first update after 120, and the return skips the goto helper for that
    // update.
    if (self != nullptr && self->GetMaxSpeed() == 0.0f) {
      const float now = GameHooks::MissionTime();
      if (!attack.HasTarget()) {
        if (now > mIdleSince + AIUtil::gStationaryWaitTime) {
          me->SetExitVehicle(nullptr);
          return;
        }
      } else {
        mIdleSince = now;
      }
    }
    if (mGotoHelper != nullptr) {
      if (const GameObject* visible = attack.GetVisibleTarget()) {
        mGotoHelper->HELPERSetHeading(visible);
      } else if (attack.HasTarget()) {
        mGotoHelper->HELPERSetHeading(attack.GetLastSeenTargetPos());
      } else {
        mGotoHelper->HELPERSetHeading(mLookPos);
      }
    }
  }
  if (mGotoHelper != nullptr) mGotoHelper->FSMUpdate(dt, false);
}

UnitWaitSecondaryAgent::UnitWaitSecondaryAgent(UnitController* controller)
    : UnitAgent(controller) {
  mCurrentState = kStart;
  mNextState = kWait;
}

bool UnitWaitSecondaryAgent::IsFlyer() const {
  const Controllable* me = GetMe();
  const GameObject* self = me != nullptr ? me->GetGameObject() : nullptr;
  return self != nullptr && self->IsRtti(kFlyerRtti);
}

// Deadline 0 lies behind any positive mission time, so the next update passes the time test, but
// seat reservations still open on the vehicle are waited for all the same. Although const, this
// changes the controller.
bool UnitWaitSecondaryAgent::FlyerTakesOff() const {
  if (!IsFlyer()) return false;
  if (UnitController* ctrl = GetController()) ctrl->SetSecondaryWaitDeadline(0.0f);
  return true;
}

// Merely asking has an effect for a flyer: its deadline is dropped and the base class is not
// consulted.
bool UnitWaitSecondaryAgent::HearEnemyInterrupt(const GameObject* enemy) const {
  return FlyerTakesOff() ? false : UnitAgent::HearEnemyInterrupt(enemy);
}

bool UnitWaitSecondaryAgent::SeeEnemyInterrupt(const GameObject* enemy) const {
  return IsFlyer() ? false : UnitAgent::SeeEnemyInterrupt(enemy);
}

// At mission time 50 this sets 48, which the strict comparison in the update accepts straight
// away.
void UnitWaitSecondaryAgent::TakeoffNow() {
  if (UnitController* ctrl = GetController())
    ctrl->SetSecondaryWaitDeadline(GameHooks::MissionTime() - kTakeoffLead);
}

void UnitWaitSecondaryAgent::EnterState() {
  if (GetCurrentState() != kWait) return;
  if (mGotoHelper != nullptr) mGotoHelper->HELPERStop();
  // The board call needs the character and the vehicle it sits in; without them nobody is called.
  Controllable* me = GetMe();
  Character* character = me != nullptr ? me->GetCharacter() : nullptr;
  Controllable* vehicle = character != nullptr ? character->GetVehicle() : nullptr;
  const GameObject* object = vehicle != nullptr ? vehicle->GetGameObject() : nullptr;
  if (object == nullptr) return;
  SquadCommands::SquadCommandOrder order;
  order.character = character;
  order.type = SquadCommands::kBoard;
  order.time = GameHooks::MissionTime();
  order.object = VekHandle<const GameObject>(object);
  SquadCommands::AIShoutOrder(order, kShoutChance);
}

void UnitWaitSecondaryAgent::UpdateStatePostVision(float dt) {
  if (GetCurrentState() == kDone) return;
  if (RunInterruptHelper()) return;
  GetAttackHelper().Update();
  UnitController* ctrl = GetController();
  Controllable* me = GetMe();
  Character* character = me != nullptr ? me->GetCharacter() : nullptr;
  Controllable* vehicle = character != nullptr ? character->GetVehicle() : nullptr;
  GameObject* object = vehicle != nullptr ? vehicle->GetGameObject() : nullptr;
  // A non-null object also proves that character and vehicle are there, so the block uses them
  // without further tests.
  if (GetCurrentState() == kWait && ctrl != nullptr && object != nullptr) {
    const float now = GameHooks::MissionTime();
    if (AIUtil::CountUnitsInVehicle(vehicle) == object->GetControllables().GetCount()) {
      ctrl->SetSecondaryWaitDeadline(now);
      SetNextState(kDone);
    } else if (ctrl->GetSecondaryWaitDeadline() < now &&
               ReserveManager::GetReservationCountForObject(object, character->GetTeamIndex(),
                                                            ReserveManager::kVehicleSeat) == 0) {
      // Past the deadline, a reservation held by the same team still keeps the vehicle here. With
      // the deadline at 30, an update at exactly 30 goes on waiting.
      SetNextState(kDone);
    }
  }
  if (mGotoHelper != nullptr) mGotoHelper->FSMUpdate(dt, false);
}
