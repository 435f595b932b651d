#pragma once
// VehicleSpawn: the vehicle spawns. Placeholder until match rules are built: nothing to set up or
// clear yet.

class VehicleSpawn {
 public:
  static void Reset();
};
