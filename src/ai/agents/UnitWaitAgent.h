#pragma once
// UnitWaitAgent and UnitWaitSecondaryAgent.
//
// The wait agent runs the Wait command: the unit stays where it is, faces what it sees (or
// where it last saw its target), else a look point 1000 m out within kLookYaw of the direction
// it first faced (kLookYawAhead for guns that only look ahead), drawn again now and then. A
// unit that cannot move (a turret) leaves it after AIUtil::gStationaryWaitTime seconds without
// a target; every moment with a target starts the count again. It never finishes by itself.
//
// The wait-for-passengers agent runs the WaitSecondary command of a vehicle whose controller's
// secondary-wait deadline lies ahead: it stops, may call nearby units to board it, and ends once
// the vehicle is full (the deadline is then moved to now, so no new wait follows) or, after the
// deadline, once no unit of its side holds a seat reservation on it. A waiting flyer ignores
// what it sees; hearing an enemy, damage or a grenade make it take off at once (deadline 0).
//
// States: 1 start (set at once), 2 wait, 100 done (wait-for-passengers only).

#include "ai/agents/UnitAgent.h"
#include "core/VekVector3.h"

class UnitWaitAgent : public UnitAgent {
 public:
  static constexpr uint32_t rttiHashUnitWaitAgent = VekHash("UnitWaitAgent").Get();
  enum State : int32_t { kStart = 1, kWait = 2 };
  static constexpr float kLookYaw = 1.3089969f;       // 75 degrees either way
  static constexpr float kLookYawAhead = 0.5235988f;  // 30 degrees
  static constexpr float kLookDistance = 1000.0f;

  explicit UnitWaitAgent(UnitController* controller);
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashUnitWaitAgent || UnitAgent::IsRtti(hash);
  }
  void EnterState() override;
  void ExitState() override {}
  void UpdateStatePostVision(float dt) override;

  bool WaitSecondaryInterrupt() const override { return true; }
  bool DamagedInterrupt(bool, const VekVector3&) const override { return true; }
  bool GrenadeEventInterrupt() const override { return true; }

  const VekVector3& GetLookPos() const { return mLookPos; }
  float GetIdleSince() const { return mIdleSince; }

 private:
  void ChooseLookPos();

  VekVector3 mLookPos{};
  float mIdleSince = 0.0f;
};

class UnitWaitSecondaryAgent : public UnitAgent {
 public:
  static constexpr uint32_t rttiHashUnitWaitSecondaryAgent =
      VekHash("UnitWaitSecondaryAgent").Get();
  enum State : int32_t { kStart = 1, kWait = 2 };
  static constexpr float kShoutChance = 0.3f;
  static constexpr float kTakeoffLead = 2.0f;  // s the deadline is put in the past

  explicit UnitWaitSecondaryAgent(UnitController* controller);
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashUnitWaitSecondaryAgent || UnitAgent::IsRtti(hash);
  }
  void EnterState() override;
  void ExitState() override {}
  void UpdateStatePostVision(float dt) override;
  // Ends the wait: the deadline lies kTakeoffLead seconds in the past.
  void TakeoffNow() override;

  bool WaitSecondaryInterrupt() const override { return false; }
  bool VehicleNearbyInterrupt(const GameObject*) const override { return false; }
  bool HearEnemyInterrupt(const GameObject* enemy) const override;
  bool SeeEnemyInterrupt(const GameObject* enemy) const override;
  bool DamagedInterrupt(bool, const VekVector3&) const override { return !FlyerTakesOff(); }
  bool GrenadeEventInterrupt() const override { return !FlyerTakesOff(); }
  bool QueueCurCmd(const CmdInfo&) const override { return false; }

 private:
  bool IsFlyer() const;
  // A flyer ends its wait at once (deadline 0) and answers true; other units answer false.
  bool FlyerTakesOff() const;
};
