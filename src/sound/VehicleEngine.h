#pragma once
// VehicleEngineClass and VehicleEngine: a vehicle type's engine-sound settings and one vehicle's
// running engine sound. The engine loop is a parameterized sound driven every frame by up to
// seven values the vehicle supplies (speed ratio, its change, health, ...) and by the time spent
// in the current state; one-shots sound for turning on, winding up and down, turning off and
// shutting down, boosts fire when the first value crosses their threshold, and a collision sound
// plays at a hit. Every operation obeys the local-sound rule (GameSoundHooks): nothing starts,
// stops or updates unless network play is off, or this machine is no dedicated server and the
// code runs in the client world during its first simulation of a turn.
//
// The engine copies the position and velocity it is given, so callers may pass temporaries; the
// loop's copy outlives the engine (see Anchor).
// Boost records of every class live in one list until Boost::DestroyAll (or their class goes).
// Main thread only; the loop's voices are updated by the sound engine's tick.

#include <cstdint>

#include "core/VekVector3.h"
#include "sound/GameSound.h"
#include "sound/GameSoundControllable.h"
#include "sound/snd/SndList.h"
#include "sound/snd/SndSoundParameterized.h"

// A handle naming a parameterized sound's property set (null when unset or not loaded).
class GameSoundParameterized {
 public:
  // Nothing for a null name; else the set of the name's hash.
  void SetID(const char* name);
  const Snd::SoundParameterized::Properties* GetProperties() const { return mProperties; }

 private:
  const Snd::SoundParameterized::Properties* mProperties = nullptr;
};

class VehicleEngineClass {
 public:
  struct Boost {
    GameSound sound;
    bool rising = true;
    float threshold = 0.0f;
    Boost* next = nullptr;                // the class's list, in reading order
    VehicleEngineClass* owner = nullptr;  // null once the class let it go
    Snd::ObjectLink<Boost> global;        // every boost of every class
    // Frees every boost record and empties every class's list.
    static void DestroyAll();
    static uint32_t GetCount();
  };

  VehicleEngineClass() = default;
  // A derived class: the base's sounds and times, and boost records of its own.
  explicit VehicleEngineClass(const VehicleEngineClass* base);
  VehicleEngineClass(const VehicleEngineClass& other) : VehicleEngineClass(&other) {}
  VehicleEngineClass& operator=(const VehicleEngineClass& other);
  ~VehicleEngineClass();

  // The engine-sound keys; false for any other key.
  bool SetProperty(uint32_t key, const char* value);

  const Boost* GetFirstBoost() const { return mBoosts; }

  GameSoundParameterized engineSound;
  GameSound turnOnSound;
  GameSound windUpSound;
  GameSound windDownSound;
  GameSound turnOffSound;
  GameSound shutDownSound;
  GameSound collisionSound;
  float turnOffTime = 3.0f;  // seconds from turning off to the shut-down

 private:
  void CopyFrom(const VehicleEngineClass& base);
  void FreeBoosts();
  bool AddBoost(const char* text);
  Boost* mBoosts = nullptr;
};

class VehicleEngine {
 public:
  enum : uint8_t { kHasProperties = 1, kOn = 2, kWindingUp = 4, kWindingDown = 8, kTurningOff = 16 };
  // The engine sound's eleven input names (see Update for what each is fed).
  static const uint32_t sParamIDs[11];

  explicit VehicleEngine(const VehicleEngineClass* cls);
  ~VehicleEngine();
  VehicleEngine(const VehicleEngine&) = delete;
  VehicleEngine& operator=(const VehicleEngine&) = delete;

  void TurnOn(const VehicleEngineClass* cls, const VekVector3& position, const VekVector3& velocity, float value3);
  void TurnOff(const VehicleEngineClass* cls, const VekVector3& position, const VekVector3& velocity);
  void WindUp(const VehicleEngineClass* cls, const VekVector3& position, const VekVector3& velocity);
  void WindDown(const VehicleEngineClass* cls, const VekVector3& position, const VekVector3& velocity);
  // With the class the engine was made for.
  void WindDown(const VekVector3& position, const VekVector3& velocity) { WindDown(mClass, position, velocity); }
  void Collision(const VehicleEngineClass* cls, const VekVector3& position, const VekVector3& velocity);
  // Once per frame: frame seconds, position, velocity, then vehicle values 1 to 7 (the vehicles
  // pass their speed ratio as value 1, its change per second as value 2).
  void Update(const VehicleEngineClass* cls, float frameSeconds, const VekVector3& position,
              const VekVector3& velocity, float v1, float v2, float v3, float v4, float v5, float v6, float v7);
  // Stops the one-shot and the loop at once (the boost sound goes on).
  void Stop();
  // Stop, and the loop loses its properties for good.
  void DeactivateEngine();
  static void DeactivateAll();

  bool IsOn() const { return (mFlags & kOn) != 0; }
  bool IsWindingUp() const { return (mFlags & kWindingUp) != 0; }
  bool IsWindingDown() const { return (mFlags & kWindingDown) != 0; }
  bool IsTurningOff() const { return (mFlags & kTurningOff) != 0; }
  bool HasEngineSound() const { return (mFlags & kHasProperties) != 0; }
  uint16_t GetParameterMask() const { return mMask; }
  float GetStateTimer() const { return mTimer; }
  // Values 1, 2 and 6 of the last update that drove the loop (the debug display shows 1 and 6).
  float GetValue1() const { return mPrevious; }
  float GetValue2() const { return mChangeValue; }
  float GetValue6() const { return mHeightValue; }
  // The farthest distance at which the engine's sounds are heard now (0: silent).
  float GetMuteDistance() const;
  const Snd::SoundParameterized& GetLoop() const { return mLoop; }
  const GameSoundControllable& GetEffect() const { return mEffect; }
  const GameSoundControllable& GetBoost() const { return mBoost; }

  // True when engine sounds may change here and now.
  static bool LocalSoundRule();

 private:
  void PlayEffect(const GameSound& sound, const VekVector3& position, const VekVector3& velocity, uint8_t state);
  void ShutDown(const VehicleEngineClass* cls, const VekVector3& position, const VekVector3& velocity);
  void SetState(int index, float value, bool raw);
  void DeactivateSteps();

  Snd::ObjectLink<VehicleEngine> mLink;
  const VehicleEngineClass* mClass;
  Snd::SoundParameterized mLoop;
  GameSoundControllable mEffect;
  GameSound mEffectSound;
  GameSoundControllable mBoost;
  GameSound mBoostSound;
  // The loop's layers follow a copy of the engine's place. A real voice keeps reading the last
  // place it was given after the loop let it go, also once the engine's state (and the vehicle
  // holding the engine) is gone: the copy lives in a record of a static table, so that read stays
  // inside live memory. The engine's own fields serve only when the table is full.
  struct Anchor {
    VekVector3 position{0.0f, 0.0f, 0.0f};
    VekVector3 velocity{0.0f, 0.0f, 0.0f};
    bool used = false;
  };
  static constexpr int kAnchors = 256;
  void ClaimAnchor();
  void ReleaseAnchor();
  Anchor mOwn;
  Anchor* mAnchor = &mOwn;
  float mPrevious = 0.0f;
  float mHeightValue = 0.0f;
  float mChangeValue = 0.0f;
  float mTimer;
  uint16_t mMask = 0;
  uint8_t mFlags = 0;

  static Snd::ListSingle sEngineList;
  static Anchor sAnchors[kAnchors];
  static int sNextAnchor;
};
