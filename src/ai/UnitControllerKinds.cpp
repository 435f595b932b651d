// The command-to-state tables of the four unit controller kinds.
#include "ai/AIUtil.h"
#include "ai/UnitDroidController.h"
#include "ai/UnitFlyController.h"
#include "ai/UnitMobileController.h"
#include "ai/UnitStationaryController.h"
#include "ai/agents/UnitFlyAgent.h"
#include "ai/agents/UnitRepairAgent.h"

#include "entity/Controllable.h"
#include "entity/GameObject.h"

#include <iterator>

namespace {

using C = UnitController;
// Zero doubles as "false" in the ApplyNextState tests below, so a state numbered 0 could not be
// entered through these tables.
constexpr int32_t kKeep = 0;  // the command changes no state

// One row per command number, None to Hold.
constexpr int32_t kMobileStates[] = {
    kKeep,          C::kStateWait,    C::kStateCombat, C::kStateDefend, C::kStateWaitSecondary,
    C::kStateBoard, C::kStateUnBoard, kKeep,           C::kStateRandom, C::kStateFollow,
    C::kStateHold};
// The index is the command number, so a shifted entry changes the meaning of all that follow it.
// Commands 1 and 3 both lead to the wait state here.
constexpr int32_t kStationaryStates[] = {
    kKeep, C::kStateWait, C::kStateCombat, C::kStateWait, kKeep, kKeep, C::kStateUnBoard,
    kKeep, kKeep,         kKeep,           kKeep};
constexpr int32_t kFlyStates[] = {
    kKeep, kKeep, C::kStateCombat, C::kStateFly, C::kStateWaitSecondary, kKeep,
    kKeep, kKeep, kKeep,           kKeep,        C::kStateHold};
// Only commands 2, 3 and 7 change a droid's state. Number 7 is the one the mobile table leaves at
// kKeep.
constexpr int32_t kDroidStates[] = {kKeep, kKeep, C::kStateCombat,      C::kStateDefend, kKeep,
                                    kKeep, kKeep, C::kStateDroidRepair, kKeep,           kKeep,
                                    kKeep};
// A command added to CmdInfo stops the build here until each table has an entry for it.
static_assert(std::size(kMobileStates) == CmdInfo::kLastCommand + 1);
static_assert(std::size(kStationaryStates) == CmdInfo::kLastCommand + 1);
static_assert(std::size(kFlyStates) == CmdInfo::kLastCommand + 1);
static_assert(std::size(kDroidStates) == CmdInfo::kLastCommand + 1);

// The parameter is a reference to an array of the full length, so a shorter table does not
// compile. A negative number, or one above kLastCommand, gives kKeep instead of reading outside
// the table.
int32_t StateFor(const int32_t (&table)[CmdInfo::kLastCommand + 1], int32_t command) {
  return command >= 0 && command <= CmdInfo::kLastCommand ? table[command] : kKeep;
}

}  // namespace

void UnitMobileController::ApplyNextState() {
  if (const int32_t state = StateFor(kMobileStates, GetCurCmd().command)) SetNextState(state);
}

UnitStationaryController::UnitStationaryController(Controllable* unit) : UnitController(unit) {
  const GameObject* object = unit != nullptr ? unit->GetGameObject() : nullptr;
  // Decided once, at construction: a null unit, or one that has no object yet, leaves the flag
  // false.
  mLookAheadOnly = object != nullptr && object->IsRtti(VekHash("EntityBuilding").Get());
}

void UnitStationaryController::ApplyNextState() {
  if (const int32_t state = StateFor(kStationaryStates, GetCurCmd().command)) SetNextState(state);
}

void UnitFlyController::ApplyNextState() {
  const int32_t state = StateFor(kFlyStates, GetCurCmd().command);
  // Only flight is guarded. For combat, secondary wait and hold, SetNextState is called even when
  // the controller is already in that state.
  if (state == kStateFly && GetCurrentState() == kStateFly) return;
  if (state != kKeep) SetNextState(state);
}

// The choice rests on the current state, so the switch must have been made before this runs.
void UnitFlyController::EnterState() {
  if (GetCurrentState() == kStateFly) {
    SetAgent(new UnitFlyAgent(this), AgentKind::kFly);
    return;
  }
  EnterBaseState();
}

void UnitDroidController::ApplyNextState() {
  if (const int32_t state = StateFor(kDroidStates, GetCurCmd().command)) SetNextState(state);
}

// Unlike the flyer, this does not fall back on EnterBaseState: a state without a case here leaves
// the droid with no agent.
void UnitDroidController::EnterState() {
  switch (GetCurrentState()) {
    case kStateDefend:
      SetAgent(NewPostAgent(AgentKind::kTrooper), AgentKind::kTrooper);
      break;
    case kStateCombat:
      SetAgent(NewCombatAgent(), AgentKind::kCombat);
      break;
    case kStateDroidRepair: {
      // The target only while it is alive (or of a category mended even dead), the owner only
      // while alive: a droid whose owner is gone ends at once.
      CmdInfo command = GetCurCmd();
      SetAgent(new DroidRepairAgent(this, AIUtil::GetAlivePtr(command.who, true),
                                    AIUtil::GetAlivePtr(command.other, false)),
               AgentKind::kDroidRepair);
      break;
    }
    default:
      SetAgent(nullptr, AgentKind::kNone);
      break;
  }
}
