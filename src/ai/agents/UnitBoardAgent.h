#pragma once
// UnitBoardAgent and UnitUnBoardAgent.
//
// The board agent runs the Board command: the unit holds a seat reservation on the vehicle
// (renewed every update), runs to it, and once the two collision spheres are within kReach of
// touching asks its controllable to board. It gives up (state 100) when the vehicle is gone,
// has no open seat for the unit's side, drives off faster than kMaxSpeed, is no longer reserved
// by the unit or cannot be entered by it. On the way it ignores enemies it hears or sees and
// damage and grenades while the line to the vehicle is clear of hostiles (UnitAgent::
// RunForVehicle), and takes them when it is not.
//
// The unboard agent runs the UnBoard command: it asks the unit's pilot chain to leave the
// vehicle (no post) and keeps shooting meanwhile.
//
// Neither finishes on success: getting in or out hands the unit to another controller.
// States: board 1 start (set at once), 2 run, 3 board, 100 done; unboard 1 get out, 100 done.

#include "ai/agents/UnitAgent.h"
#include "core/VekHandle.h"

class UnitBoardAgent : public UnitAgent {
 public:
  static constexpr uint32_t rttiHashUnitBoardAgent = VekHash("UnitBoardAgent").Get();
  enum State : int32_t { kStart = 1, kRun = 2, kBoard = 3 };
  static constexpr float kReach = 0.5f;     // m between the collision spheres
  static constexpr float kMaxSpeed = 2.0f;  // m/s the vehicle may move while boarded

  UnitBoardAgent(UnitController* controller, VekHandle<GameObject> vehicle);
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashUnitBoardAgent || UnitAgent::IsRtti(hash);
  }
  void EnterState() override;
  void ExitState() override {}
  void UpdateStatePostVision(float dt) override;

  bool WaitSecondaryInterrupt() const override { return false; }
  bool VehicleNearbyInterrupt(const GameObject*) const override { return false; }
  bool HearEnemyInterrupt(const GameObject* enemy) const override;
  bool SeeEnemyInterrupt(const GameObject* enemy) const override;
  bool DamagedInterrupt(bool, const VekVector3&) const override { return !RunClear(); }
  bool GrenadeEventInterrupt() const override { return !RunClear(); }
  bool QueueCurCmd(const CmdInfo&) const override { return false; }

  GameObject* GetVehicle() const;

 private:
  // The vehicle is alive and the line to it is clear of hostiles.
  bool RunClear() const;
  // Step 3 of the update: whether the boarding may go on (renews the reservation).
  bool MayGoOn(GameObject* vehicle);

  VekHandle<GameObject> mVehicle;
};

class UnitUnBoardAgent : public UnitAgent {
 public:
  static constexpr uint32_t rttiHashUnitUnBoardAgent = VekHash("UnitUnBoardAgent").Get();
  enum State : int32_t { kGetOut = 1 };

  explicit UnitUnBoardAgent(UnitController* controller);
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashUnitUnBoardAgent || UnitAgent::IsRtti(hash);
  }
  void EnterState() override;
  void ExitState() override {}
  void UpdateStatePostVision(float dt) override;

  bool GrenadeEventInterrupt() const override { return false; }
  bool DamagedInterrupt(bool, const VekVector3&) const override { return false; }
  bool WaitSecondaryInterrupt() const override { return false; }
  bool HearEnemyInterrupt(const GameObject*) const override { return false; }
  bool VehicleNearbyInterrupt(const GameObject*) const override { return false; }
  bool SquadCommandInterrupt(const SquadCommands::SquadCommandOrder&) const override {
    return false;
  }
  bool CheckStuckInterrupt() const override { return false; }
  bool QueueCurCmd(const CmdInfo&) const override { return false; }
};
