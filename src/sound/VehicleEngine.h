#pragma once
// VehicleEngineClass and VehicleEngine: a vehicle type's engine-sound settings and one vehicle's
// engine sound. Placeholder until the engine sounds are built: the settings take no keys and
// the engine only keeps whether it runs (nothing is heard; the mute distance is 0).

#include <cstdint>

struct VekVector3;

class VehicleEngineClass {
 public:
  // False: no key is the engine's yet.
  bool SetProperty(uint32_t, const char*) { return false; }
};

class VehicleEngine {
 public:
  explicit VehicleEngine(const VehicleEngineClass*) {}

  void TurnOn(const VehicleEngineClass*, const VekVector3&, const VekVector3&, float) {
    mOn = true;
  }
  void TurnOff(const VehicleEngineClass*, const VekVector3&, const VekVector3&) { mOn = false; }
  // Stops at once.
  void DeactivateEngine() { mOn = false; }
  bool IsOn() const { return mOn; }
  bool IsTurningOff() const { return false; }
  float GetMuteDistance() const { return 0.0f; }
  // The per-turn feed: dt, position, velocity, then speed ratio, acceleration, health ratio and
  // four values of the vehicle kind.
  void Update(const VehicleEngineClass*, float, const VekVector3&, const VekVector3&, float, float,
              float, float, float, float, float) {}
  // The settings' collision sound at a position.
  void Collision(const VehicleEngineClass*, const VekVector3&, const VekVector3&) {}
  // A flyer's engine winds up for take-off and down for landing (each ends the other).
  void WindUp(const VehicleEngineClass*, const VekVector3&, const VekVector3&) {
    mWindingUp = true;
    mWindingDown = false;
  }
  void WindDown(const VekVector3&, const VekVector3&) {
    mWindingDown = true;
    mWindingUp = false;
  }
  bool IsWindingUp() const { return mWindingUp; }
  bool IsWindingDown() const { return mWindingDown; }

 private:
  bool mOn = false;
  bool mWindingUp = false;
  bool mWindingDown = false;
};
