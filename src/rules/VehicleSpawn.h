#pragma once
// VehicleSpawn: a point where vehicles of a side appear. Placeholder until the match rules are
// built: the level has none.

#include <vector>

class VehicleSpawn {
 public:
  // Seconds since the last update; 0 for the first look after loading.
  void Update(float seconds);
  static void Reset();  // empties the list

  static std::vector<VehicleSpawn*> sVehicleSpawnList;  // every spawn point of the level
};
