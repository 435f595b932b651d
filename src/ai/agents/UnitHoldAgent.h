#pragma once
// UnitHoldAgent and UnitRandomAgent.
//
// The hold agent runs the Hold command a squad order of type 2 gives: the unit stays where it
// is, faces what it sees or a look point it changes now and then, until the unit that gave the
// order has no unit any more or has been farther than kGiverRange for kPatienceSteps updates in
// all (patience is never refilled). Other interrupts put the hold back in the queue; a squad
// command replaces it.
//
// The random agent runs the Random command the interrupt helper gives a stuck soldier or Gorvak:
// the unit walks straight (no path search) to random points up to 10 m away on each axis, a new
// one after kRetarget seconds, a bump or arrival, until it stands kEscape metres (Gorvak
// kEscapeGorvak) from where it was stuck on a free navigation point.
//
// States: 1 start (set at once), 2 hold or walk, 100 done.

#include "ai/agents/UnitAgent.h"
#include "core/VekVector3.h"

class UnitHoldAgent : public UnitAgent {
 public:
  static constexpr uint32_t rttiHashUnitHoldAgent = VekHash("UnitHoldAgent").Get();
  enum State : int32_t { kStart = 1, kHold = 2 };
  static constexpr float kGiverRange = 20.0f;
  static constexpr float kPatienceStep = 0.05f;
  static constexpr float kLookDistance = 10.0f;
  static constexpr float kLookYaw = 0.5235988f;  // 30 degrees either way

  explicit UnitHoldAgent(UnitController* controller);
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashUnitHoldAgent || UnitAgent::IsRtti(hash);
  }
  void EnterState() override;
  void ExitState() override {}
  void UpdateStatePostVision(float dt) override;

  bool WaitSecondaryInterrupt() const override { return false; }
  bool VehicleNearbyInterrupt(const GameObject*) const override { return false; }
  bool DamagedInterrupt(bool, const VekVector3&) const override { return true; }
  bool GrenadeEventInterrupt() const override { return true; }
  bool QueueCurCmd(const CmdInfo& interrupt) const override;

  float GetPatience() const { return mPatience; }
  const VekVector3& GetLookPos() const { return mLookPos; }

 private:
  void ChooseLookPos();

  float mPatience = 1.0f;
  VekVector3 mLookPos{};
};

class UnitRandomAgent : public UnitAgent {
 public:
  static constexpr uint32_t rttiHashUnitRandomAgent = VekHash("UnitRandomAgent").Get();
  enum State : int32_t { kStart = 1, kWalk = 2 };
  static constexpr float kEscape = 10.0f;
  static constexpr float kEscapeGorvak = 2.0f;
  static constexpr float kRetarget = 3.0f;
  static constexpr float kReach = 10.0f;  // metres on each axis

  explicit UnitRandomAgent(UnitController* controller);
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashUnitRandomAgent || UnitAgent::IsRtti(hash);
  }
  void EnterState() override;
  // The unit goes back to combat mode 2 (it walks in mode 1).
  void ExitState() override;
  void UpdateStatePostVision(float dt) override;

  bool WaitSecondaryInterrupt() const override { return true; }
  bool DamagedInterrupt(bool, const VekVector3&) const override { return true; }
  bool GrenadeEventInterrupt() const override { return true; }
  bool CheckStuckInterrupt() const override { return false; }
  bool QueueCurCmd(const CmdInfo&) const override { return false; }

  const VekVector3& GetStuckPos() const { return mStuckPos; }
  float GetMoveTime() const { return mMoveTime; }
  const VekVector3& GetGoal() const { return mGoal; }
  // Whether the unit bumped into something and is stepping round it: the program installs the
  // path follower's sidestep side (Controllable::aiPushSide) as the answer (null: never).
  static inline bool (*sBumped)(const Controllable* unit) = nullptr;

 private:
  void NewGoal();

  VekVector3 mStuckPos{};
  float mMoveTime = 0.0f;
  VekVector3 mGoal{};
};
