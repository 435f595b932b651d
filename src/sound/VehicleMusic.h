#pragma once
// VehicleMusicClass and VehicleMusic: a vehicle type's music cues and one vehicle's cue state.
// Placeholder until the music is built: no keys, no cues.

#include <cstdint>

class VehicleMusicClass {
 public:
  // False: no key is the music's yet.
  bool SetProperty(uint32_t, const char*) { return false; }
};

class VehicleMusic {
 public:
  explicit VehicleMusic(const VehicleMusicClass*) {}
  // Per turn: dt, whether the vehicle's driver is the only local player, the signed speed
  // ratio and the driver's side.
  void Update(const VehicleMusicClass*, float, bool, float, int) {}
};
