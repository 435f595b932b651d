/*
 * Keeps handles to boardable objects and tells nearby AI controllers about those that can be
 * boarded now. Each Update call advances a round counter and examines only the vehicles whose
 * handle id, modulo the period, equals it, which spreads the work over many cycles. A vehicle must
 * pass the checks on seats, speed, reservation and ground before the search for units around it is
 * made. The list and the round are static state that changes together when the worlds are swapped.
 */
#include "ai/VehicleManager.h"

#include <algorithm>

#include "ai/AIUtil.h"
#include "ai/Controller.h"
#include "ai/ControllerManager.h"
#include "ai/path/PathFinder.h"
#include "core/VekError.h"
#include "entity/Controllable.h"
#include "entity/ControllableClass.h"
#include "entity/GameObject.h"
#include "entity/GameObjectClass.h"
#include "rules/Team.h"
#include "rules/TeamManager.h"

namespace {
constexpr uint32_t kBuildingRtti = VekHash("EntityBuilding").Get();
}  // namespace

void VehicleManager::Add(GameObject* object) {
  // Update passes over a dead handle but leaves it in the list, so it counts toward kCapacity
  // until it is removed or the list is cleared.
  if (object == nullptr || Contains(object)) return;
  if (static_cast<int>(sVehicles.size()) >= kCapacity) {
    VEK_WARN("VehicleManager: the list holds %d vehicles; one more is not listed", kCapacity);
    return;
  }
  sVehicles.emplace_back(object);
}

void VehicleManager::Remove(GameObject* object) {
  // The last entry takes the removed one's place.
  const VekHandle<GameObject> handle(object);
  for (size_t i = 0; i < sVehicles.size(); ++i) {
    if (!(sVehicles[i] == handle)) continue;
    // Removing A from A, B, C leaves C, B. That is fine because no code here relies on the order
    // of the list.
    sVehicles[i] = sVehicles.back();
    sVehicles.pop_back();
    return;
  }
}

bool VehicleManager::Contains(const GameObject* object) {
  return object != nullptr &&
         std::any_of(sVehicles.begin(), sVehicles.end(), [&](const VekHandle<GameObject>& h) {
           // An address can be used again by a later object, so a match of raw pointers is not
           // enough: the handle must still resolve as well.
           return h.GetRawPointer() == object && h.Get() != nullptr;
         });
}

void VehicleManager::Update() {
  const int period = 3 * ControllerManager::UPDATES_PER_SECOND;
  if (period <= 0) return;
  // The counter runs from 0 to period inclusive. With a period of 90 that makes 91 rounds, and
  // round 90 serves no vehicle because a remainder is at most 89. The starting value of -1 leads
  // to round 0.
  sRound = sRound < 0 || sRound >= period ? 0 : sRound + 1;
  for (VekHandle<GameObject>& handle : sVehicles) {
    GameObject* vehicle = handle.Get();
    if (vehicle == nullptr || static_cast<int>(vehicle->GetHandleId() % period) != sRound) {
      continue;
    }
    bool freeSeat = false;
    for (const Controllable* seat : vehicle->GetControllables()) {
      // A seat held by an AI controller counts as taken even with no pilot in it. One free seat is
      // enough.
      if (seat->GetPilot() == nullptr && seat->GetController() == nullptr) freeSeat = true;
    }
    if (!freeSeat || SquaredLength(vehicle->GetVelocity()) > kMaxSpeed2 ||
        vehicle->IsReservedForPlayer()) {
      continue;
    }
    const VekVector3 at = vehicle->GetMatrix().GetTranslation();
    // Buildings skip only this test; the size test below still applies to them unless their
    // vehicle type is 7.
    if (!vehicle->IsRtti(kBuildingRtti) &&
        !PathFinder::IsPointValid(at, 2.0f, PathFinder::ProhibitFlag(1))) {
      continue;
    }
    // A vehicle also needs room for its own size: the strategic class bit of its definition
    // (soldier, hover, small, ... flyer) is the obstacle class it must stay clear of.
    const GameObjectClass* cls = vehicle->GetGameObjectClass();
    if (cls != nullptr && cls->GetVehicleType() != 7 &&
        !PathFinder::IsPointValid(at, AIUtil::GetCollisionRadius(vehicle),
                                  PathFinder::ProhibitFlag(cls->GetAISizeType()))) {
      continue;
    }
    // If the class names a team that GetTeam does not find, owner stays null and only a human
    // driver opens the vehicle to others.
    const Team* owner = cls != nullptr && cls->GetOwningTeam() != 0
                            ? TeamManager::GetTeam(cls->GetOwningTeam())
                            : nullptr;
    const Controllable* driverSeat = vehicle->GetControllable();
    const bool humanDriven = driverSeat != nullptr && driverSeat->GetPlayerIndex() >= 0;
    GameObject* near[kNoticeObjects];
    // At most kNoticeObjects units are considered in a round, and the vehicle itself is left out
    // of the search.
    const int count = TeamManager::GetObjectsInRange(
        at, sNotifyRadius, near, kNoticeObjects, vehicle,
        TeamManager::kMaskNeutral | TeamManager::kMaskFriend);
    for (int i = 0; i < count; ++i) {
      Controllable* unit = near[i]->GetControllable();
      Controller* controller = unit != nullptr ? unit->GetController() : nullptr;
      const ControllableClass* settings = unit != nullptr ? unit->GetControllableClass() : nullptr;
      if (controller == nullptr || settings == nullptr || !settings->vehicleManagerFlag) continue;
      // A side's own vehicle serves its allies only, unless a human drives it (his passengers
      // may be anyone near); an unowned vehicle serves every side, until its end game.
      const bool mayUse = cls == nullptr || cls->GetOwningTeam() == 0 || humanDriven ||
                          (owner != nullptr && owner->GetAffiliation(near[i]->GetTeam()) > 0);
      if (!mayUse || AIUtil::IsEndGame(near[i]->GetTeam())) continue;
      controller->AddVehicleEvent(handle);
    }
  }
}
