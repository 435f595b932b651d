#include "ai/VehicleManager.h"

#include <algorithm>

#include "core/VekError.h"
#include "entity/GameObject.h"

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
