#pragma once
// PatrolHelper: keeps a unit busy round the command post it was sent to. It walks between the
// post's patrol hints (standing at each in one of its stances, facing along it), wanders to
// random points near the post, holds still, makes the unit leave the vehicle it sits in, and
// hands the unit back to the strategy once the post turns out to be one its team can spawn at.
// Embedded in the trooper, scout and repair agents; it moves the unit through the agent's goto
// helper.
//
// States: 1 deciding, 2 going to the post (not friendly), 3 going to a patrol hint, 4 wandering
// to a point near the post, 5 standing at the hint, 6 holding, 100 done. Each leg is bounded by
// the state timer, so a goal the unit cannot reach is given up when it runs out. A post whose
// carrier has gone ends the helper (the agent then waits for the strategy's next command).

#include <cstdint>

#include "ai/HelperFsm.h"
#include "core/VekHandle.h"
#include "core/VekVector3.h"
#include "entity/GameObject.h"

class BaseHint;
class CommandPost;
class UnitAgent;

class PatrolHelper : public HelperFsm {
 public:
  enum State : int32_t {
    kDecide = 1, kToPost = 2, kToHint = 3, kWander = 4, kAtHint = 5, kHold = 6,
  };
  static constexpr float kHandBackDelay = 5.0f;      // s at the post before the hand-back check
  static constexpr float kHandBackDone = 100000000.0f;
  static constexpr float kSlowVehicle = 12.5f;       // max speed below it: slow vehicle or turret
  static constexpr float kVehicleThreat = 30.0f;     // m round a slow vehicle
  static constexpr int kVehicleThreatObjects = 10;
  static constexpr float kVehicleBlock = 5.0f;       // s without entering vehicles after leaving
  static constexpr int kHintRequest = 10;

  explicit PatrolHelper(UnitAgent* agent);

  void HELPERInit(const CommandPost* post);
  void HELPERClean() { ExitState(); }
  int HELPERGetHeight() const { return mHeight; }
  const VekVector3& HELPERGetDefaultFacePos() const { return mDefaultFacePos; }
  bool HELPERGetOverrideDefaultFacePos() const { return mOverrideDefaultFacePos; }

  // Interrupt answers (true lets the event interrupt).
  bool HELPERWaitSecondaryInterrupt() const { return false; }
  bool HELPERVehicleNearbyInterrupt(const GameObject*) const { return false; }
  bool HELPERHearEnemyInterrupt(const GameObject* enemy) const;
  bool HELPERSeeEnemyInterrupt(const GameObject* enemy) const;
  bool HELPERDamagedInterrupt(bool, const VekVector3&) const { return true; }
  bool HELPERGrenadeEventInterrupt() const { return true; }

  void EnterState() override;
  void ExitState() override;
  void UpdateState(float dt) override;

  // The post while its carrier resolves, else null.
  const CommandPost* GetPost() const;
  const BaseHint* GetHint() const { return mHint; }
  float GetHandBackTime() const { return mHandBackTime; }
  float GetStateTimer() const { return mStateTimer; }

 private:
  void EnterDecide();
  void EnterWander(const CommandPost* post);
  // A free patrol hint of the post other than the current one, in random order; null if none.
  const BaseHint* PickHint(const CommandPost* post) const;
  bool IsSoldier() const;

  UnitAgent* mAgent;
  const CommandPost* mPost = nullptr;
  VekHandle<const GameObject> mPostCarrier;
  const BaseHint* mHint = nullptr;
  float mHandBackTime = 0.0f;
  bool mOverrideDefaultFacePos = false;
  VekVector3 mDefaultFacePos{};
  int mHeight = 0;
  float mStateTimer = 0.0f;
};
