#pragma once
// OrbitalStrike: rains a number of ordnance shots onto a target point from a fixed direction
// and distance, one after another, each scattered sideways at random (draws of the simulation
// generator). OrbitalStrikeClass is its definition, a plain record embedded in the definition
// of the weapon that calls the strike and filled by the same property keys. A strike is its own
// turn task (priority -40), made with the ordinary allocator and deleted by the scheduler after
// its last shot; callers hold it by handle only. Main thread only.

#include <cstdint>

#include "core/Thread.h"
#include "core/VekHandled.h"
#include "core/VekVector3.h"
#include "weapon/DamageDesc.h"

class OrdnanceClass;

class OrbitalStrikeClass {
 public:
  // One key; true when it is a strike key (the embedding definition then stops).
  bool SetProperty(uint32_t hash, const char* value);

  float mYaw = 0.0f;              // radians about the vertical: the side of approach
  float mPitch = 1.5707964f;      // radians of elevation: straight down by default
  float mDistance = 100.0f;       // metres from the target along the approach
  int mCount = 1;
  float mInterval = 0.0f;         // seconds between shots
  float mDelay = 0.0f;            // seconds before the first
  float mScatter = 0.0f;          // metres of sideways offset at most
  OrdnanceClass* mOrdnance = nullptr;
};

// What a strike is made with: the target point and who calls it.
struct OrbitalStrikeDesc {
  VekVector3 target{0.0f, 0.0f, 0.0f};
  DamageOwner owner;
};

class OrbitalStrike : public Thread, public VekHandled {
 public:
  static constexpr int kPriority = -40;
  // A turn shorter than this does not advance a strike.
  static constexpr float kMinStep = 1.0f / 8192.0f;

  OrbitalStrike(const OrbitalStrikeClass* definition, const OrbitalStrikeDesc& desc);
  ~OrbitalStrike() override;

  // The shots due in dt seconds; false when the strike is over.
  bool Update(float dt) override;
  int GetShotsLeft() const { return mShotsLeft; }

 private:
  void Shoot();

  const OrbitalStrikeClass* mClass;
  VekVector3 mTarget;
  DamageOwner mOwner;
  int mShotsLeft;
  float mTimer;  // seconds to the next shot
};
