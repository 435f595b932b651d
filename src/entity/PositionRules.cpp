/*
 * Turns the controls of a seat or turret into actions of its pilot, his squad and his view.
 * SetupPositionController comes first, when a pilot arrives; the other helpers then read button
 * counters and switches through the position. LeaveFirstPerson relies on LocalFirstPersonView to
 * find the local view that shows the position, with a negative index meaning none.
 */
#include "entity/PositionRules.h"

#include "ai/PlayerController.h"
#include "ai/SquadCommands.h"
#include "ai/UnitStationaryController.h"
#include "core/MemoryPool.h"
#include "core/VekError.h"
#include "entity/ControllableClass.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "view/FirstPerson.h"
#include "view/Trackable.h"
#include "view/Tracker.h"

namespace entity_detail {

namespace {

constexpr int kOrderTypes[4] = {0, 2, 4, 5};
constexpr int kOrderNamingOwner = 4;

}  // namespace

void* PositionBlock(MemoryPool& pool, uint32_t blockSize, size_t size) {
  // The size is set only while the pool is unbuilt and still has none, so a size chosen earlier
  // stays in force.
  if (!pool.IsBuilt() && pool.GetBlockSize() == 0) pool.SetBlockSize(blockSize);
  void* block = pool.Allocate(size);
  if (block == nullptr) VekFatal("out of memory for the \"%s\" pool", pool.GetName());
  return block;
}

void SetupPositionController(Controllable& position, Trackable& trackable) {
  if (position.GetPilot() == nullptr) return;
  const int player = position.GetPlayerIndex();
  if (player >= 0) {
    trackable.Track(player);
    position.AddController(new PlayerController(&position), false);
  } else if (!GameHooks::ClientWorld()) {
    position.AddController(new UnitStationaryController(&position), true);
  }
  position.ClearControllable();
}

void ToggleFirstPerson(const Controllable& position, const Trackable& trackable) {
  if (!Pressed(position, kViewButton) || trackable.GetTracker() == nullptr) return;
  Tracker::SetFirstPersonView(position.GetPlayerIndex(), !trackable.IsFirstPersonView());
}

void PilotExitOrCycle(Controllable& position, bool leave) {
  Controllable* pilot = position.GetPilot();
  if (pilot == nullptr) return;
  // Leaving wins over cycling: with leave set the switch is not read, even when the pilot kind
  // matches neither exit.
  if (leave) {
    if (position.GetPilotType() == ControllableClass::kPilotVehicle) {
      pilot->ExitVehicle(true, true);
    } else if (position.GetPilotType() == ControllableClass::kPilotRemote) {
      pilot->ExitRemote();
    }
    return;
  }
  const GameObject* owner = position.GetGameObject();
  const float cycle = position.GetSwitch(0);
  // An owner with one position has nowhere to move the pilot, and a switch at exactly 0 is no
  // request: 0.5 cycles one way, -0.5 the other.
  if (owner != nullptr && owner->GetControllables().GetCount() > 1 && cycle != 0.0f) {
    pilot->CyclePosition(cycle > 0.0f);
  }
}

void ShoutSquadOrder(Controllable& position) {
  SquadCommands::SquadCommandOrder order;
  order.character = position.GetCharacter();
  order.time = GameHooks::MissionTime();
  // The lowest pressed control wins. With controls 9 and 11 both going down this turn, i = 1
  // shouts type 2 and the return drops the other.
  for (int i = 0; i < 4; ++i) {
    if (!Pressed(position, kFirstOrderButton + i)) continue;
    order.type = kOrderTypes[i];
    if (order.type == kOrderNamingOwner) order.object = position.GetGameObject();
    SquadCommands::ShoutOrder(order);
    return;
  }
}

int LocalFirstPersonView(const Controllable& position, const Trackable& trackable) {
  const int player = position.GetPlayerIndex();
  if (player < 0 || !trackable.IsFirstPersonView()) return -1;
  if (GameHooks::NetworkPlay() && !GameHooks::ClientWorld()) return -1;
  return GameHooks::JoystickIndex(player);
}

void LeaveFirstPerson(const Controllable& position, const Trackable& trackable) {
  if (trackable.GetTracker() == nullptr) return;
  // The host world of a network game shows no views: the client world's copy returns it.
  const int view = LocalFirstPersonView(position, trackable);
  // The casts below need this test, since -1 as an unsigned number would be a huge view index.
  if (view < 0) return;
  FirstPerson::Activate(static_cast<unsigned int>(view), false);
  FirstPerson::Update(static_cast<unsigned int>(view), kViewObjectControllable,
                      kNoFirstPersonModel, nullptr, nullptr);
}

}  // namespace entity_detail
