#pragma once
// VehicleMusicClass and VehicleMusic: a vehicle type's music cues, one per team side of its
// pilot, with the level the vehicle must reach and how long it must be driven first; and one
// vehicle's copy of the cues with its timer. A cue plays while the local player drives at or
// above the threshold; below it a playing cue is left to finish and only one that has finished
// is re-armed. Main thread only.

#include <cstdint>

#include "sound/Music.h"

class VehicleMusicClass {
 public:
  static constexpr int kSides = 6;
  VehicleMusicClass() = default;
  explicit VehicleMusicClass(const VehicleMusicClass* base) {
    if (base) *this = *base;
  }
  // The music keys; true when the key was handled.
  bool SetProperty(uint32_t key, const char* value);

  GameMusic mCues[kSides];
  float mThreshold = 0.0f;
  float mDelay = 0.0f;  // seconds
};

class VehicleMusic {
 public:
  explicit VehicleMusic(const VehicleMusicClass* cls);
  ~VehicleMusic();
  VehicleMusic(const VehicleMusic&) = delete;
  VehicleMusic& operator=(const VehicleMusic&) = delete;
  // Per frame: dt, whether the vehicle wants its music now, its level against the class
  // threshold and the pilot's team side.
  void Update(const VehicleMusicClass* cls, float dt, bool active, float value, int side);
  const GameMusic& GetCue(int side) const { return mCues[side]; }

 private:
  float mTimer = 0.0f;
  GameMusic mCues[VehicleMusicClass::kSides];
};
