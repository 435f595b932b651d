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
#include "rules/TeamManager.h"

namespace {
constexpr uint32_t kBuildingRtti = VekHash("EntityBuilding").Get();
}  // namespace

void VehicleManager::Add(GameObject* object) {
  if (object == nullptr || Contains(object)) return;
  if (static_cast<int>(sVehicles.size()) >= kCapacity) {
    VEK_WARN("VehicleManager: the list holds %d vehicles; one more is not listed", kCapacity);
    return;
  }
  sVehicles.emplace_back(object);
}

void VehicleManager::Remove(GameObject* object) {
  const VekHandle<GameObject> handle(object);
  std::erase_if(sVehicles, [&](const VekHandle<GameObject>& h) { return h == handle; });
}

bool VehicleManager::Contains(const GameObject* object) {
  return object != nullptr &&
         std::any_of(sVehicles.begin(), sVehicles.end(), [&](const VekHandle<GameObject>& h) {
           return h.GetRawPointer() == object && h.Get() != nullptr;
         });
}

void VehicleManager::Update() {
  const int period = 3 * ControllerManager::UPDATES_PER_SECOND;
  if (period <= 0) return;
  sRound = sRound < 0 || sRound >= period ? 0 : sRound + 1;
  for (VekHandle<GameObject>& handle : sVehicles) {
    GameObject* vehicle = handle.Get();
    if (vehicle == nullptr || static_cast<int>(vehicle->GetHandleId() % period) != sRound) {
      continue;
    }
    bool freeSeat = false;
    for (const Controllable* seat : vehicle->GetControllables()) {
      if (seat->GetPilot() == nullptr && seat->GetController() == nullptr) freeSeat = true;
    }
    if (!freeSeat || SquaredLength(vehicle->GetVelocity()) > kMaxSpeed2 ||
        vehicle->IsReservedForPlayer()) {
      continue;
    }
    const VekVector3 at = vehicle->GetMatrix().GetTranslation();
    if (!vehicle->IsRtti(kBuildingRtti) &&
        !PathFinder::IsPointValid(at, 2.0f, PathFinder::ProhibitFlag(1))) {
      continue;
    }
    const GameObjectClass* cls = vehicle->GetGameObjectClass();
    if (cls != nullptr && cls->GetVehicleType() != 7 &&
        !PathFinder::IsPointValid(at, AIUtil::GetCollisionRadius(vehicle),
                                  PathFinder::ProhibitFlag(AIUtil::GetAIType(vehicle)))) {
      continue;
    }
    GameObject* near[kNoticeObjects];
    const int count = TeamManager::GetObjectsInRange(
        at, sNotifyRadius, near, kNoticeObjects, vehicle,
        TeamManager::kMaskNeutral | TeamManager::kMaskFriend);
    for (int i = 0; i < count; ++i) {
      Controllable* unit = near[i]->GetControllable();
      Controller* controller = unit != nullptr ? unit->GetController() : nullptr;
      const ControllableClass* settings = unit != nullptr ? unit->GetControllableClass() : nullptr;
      if (controller == nullptr || settings == nullptr || !settings->vehicleManagerFlag) continue;
      // Vehicles here carry no owning team: every side may take them, until its end game.
      if (AIUtil::IsEndGame(near[i]->GetTeam())) continue;
      controller->AddVehicleEvent(handle);
    }
  }
}
