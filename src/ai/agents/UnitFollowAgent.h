#pragma once
// UnitFollowAgent: the agent of the Follow command a squad order of type 3 gives. The unit
// catches up with its leader (recording the trail behind it), follows it by its follow target
// and, once close, takes a random spot of the squad formation near it, following again when the
// leader moves away. It shoots at what it sees throughout. It ends when the leader is gone, when
// the leader's group has grown beyond three, or when the leader has been farther than 20 m for
// 20 updates in all (patience is never refilled); a leader in a vehicle makes the follower board
// it instead (a Gorvak just stops).
//
// States: 1 start, 2 catch up, 3 follow, 4 formation spot, 100 done.

#include "ai/agents/UnitAgent.h"
#include "core/VekHandle.h"
#include "core/VekVector3.h"

class UnitFollowAgent : public UnitAgent {
 public:
  static constexpr uint32_t rttiHashUnitFollowAgent = VekHash("UnitFollowAgent").Get();
  enum State : int32_t { kStart = 1, kCatchUp = 2, kFollow = 3, kFormation = 4 };
  static constexpr float kLeaderRange = 20.0f;   // beyond it patience drains
  static constexpr float kPatienceStep = 0.05f;
  static constexpr int kMaxGroup = 3;
  static constexpr float kArrival = 0.2f;        // squared XZ distance to the catch-up point
  static constexpr float kFollowSlack = 5.0f;    // added to the moving formation radius
  static constexpr float kFormationSlack = 6.0f; // added to the stopped formation radius

  UnitFollowAgent(UnitController* controller, VekHandle<const GameObject> leader);
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashUnitFollowAgent || UnitAgent::IsRtti(hash);
  }
  void EnterState() override;
  void ExitState() override;
  void UpdateStatePostVision(float dt) override;

  // Interrupts: none of the six questions; every squad order but another follow order;
  // following resumes after any interruption but a squad command.
  bool GrenadeEventInterrupt() const override { return false; }
  bool DamagedInterrupt(bool, const VekVector3&) const override { return false; }
  bool WaitSecondaryInterrupt() const override { return false; }
  bool SeeEnemyInterrupt(const GameObject*) const override { return false; }
  bool HearEnemyInterrupt(const GameObject*) const override { return false; }
  bool VehicleNearbyInterrupt(const GameObject*) const override { return false; }
  bool SquadCommandInterrupt(const SquadCommands::SquadCommandOrder& order) const override;
  bool QueueCurCmd(const CmdInfo& interrupt) const override;

  float GetPatience() const { return mPatience; }
  const VekVector3& GetLeaderPos() const { return mLeaderPos; }
  const GameObject* GetLeader() const { return mLeader.Get(); }

 private:
  // A path of two copies of the point, handed to the unit (the agent keeps no reference).
  void StandAt(const VekVector3& point);

  VekVector3 mLeaderPos{};
  VekHandle<const GameObject> mLeader;
  float mPatience = 1.0f;
};
