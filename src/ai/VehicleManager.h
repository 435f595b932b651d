#pragma once
// VehicleManager: the AI's list of vehicles (and turret owners announced as vehicles) that bots
// may board or must fight. Placeholder until the AI is built: the list itself, without
// duplicates; nothing reads it yet. Main thread only.

#include <vector>

#include "core/VekHandle.h"

class GameObject;

class VehicleManager {
 public:
  static constexpr int kCapacity = 900;
  // Adds the object once; a full list refuses it with a warning.
  static void Add(GameObject* object);
  // Removes the object (by object and serial).
  static void Remove(GameObject* object);
  static bool Contains(const GameObject* object);
  static int GetCount() { return static_cast<int>(sVehicles.size()); }
  // End of a state: the list is emptied.
  static void Reset() { sVehicles.clear(); }

 private:
  static inline std::vector<VekHandle<GameObject>> sVehicles;
};
