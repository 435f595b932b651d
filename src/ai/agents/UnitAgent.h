#pragma once
// UnitAgent: the behaviour that carries out one controller state of an AI unit (one agent per
// command). The controller creates it on entering the state, updates it in both passes of the
// unit's turn and deletes it when the state is left. The agent owns its goto helper (ground
// units) and its interrupt helper; its post-vision pass makes the decisions
// (UpdateStatePostVision), its pre-vision pass applies its state changes and would run vision.
//
// Interrupt protocol: an accepted event becomes a command put at the head of the queue; when
// QueueCurCmd says so the current command follows it (it resumes afterwards), else it is
// dropped.

#include <cstddef>
#include <cstdint>

#include "ai/CmdInfo.h"
#include "ai/Fsm.h"
#include "ai/SquadCommands.h"
#include "ai/helpers/AttackHelper.h"
#include "core/VekVector3.h"
#include "core/VekHash.h"
#include "core/VuvHeapObject.h"
#include "ai/detail/AIPool.h"

class Controllable;
class GameObject;
class GotoHelper;
class InterruptHelper;
class MemoryPool;
class UnitController;

class UnitAgent : public Fsm, public VuvHeapObject, public ai_detail::Pooled<UnitAgent> {
 public:
  static constexpr uint32_t rttiHashUnitAgent = VekHash("UnitAgent").Get();

  // Agents of every kind come from the "UnitAgent" pool (kPoolBlocks blocks of the largest
  // kind) and go back to it when deleted; a full pool lends blocks from the current heap. Null
  // when the heap has none either: the controller then runs its state without an agent.
  static constexpr uint32_t kPoolBlocks = 450;
  using ai_detail::Pooled<UnitAgent>::operator new;
  using ai_detail::Pooled<UnitAgent>::operator delete;
  static MemoryPool& Pool();
  static uint32_t PoolBlockSize();

  // Builds the goto helper for the unit's kind and the interrupt helper; state 0.
  explicit UnitAgent(UnitController* controller);
  // Deletes the helpers.
  ~UnitAgent() override;
  virtual bool IsRtti(uint32_t hash) const { return hash == rttiHashUnitAgent; }

  // One pass: noChange (the post-vision pass) leaves the state alone. True once done.
  virtual bool Update(float dt, bool noChange) {
    FSMUpdate(dt, noChange);
    return IsDone();
  }
  // Kills the goto helper, then the machine (ExitState, state 100).
  void Kill() override;
  // Routes the pass: decisions after vision, vision work before it.
  void UpdateState(float dt) override;
  virtual void UpdateStatePostVision(float dt) = 0;

  // Sets the height class, then the heading: the visible target, else the last seen place of
  // the target, else (FaceTarget with a position) the position, else the default heading.
  virtual void FaceTarget(int height);
  void FaceTarget(int height, const VekVector3& position);
  void FaceTargetCommon(int height, bool usePosition, const VekVector3& position);
  // FaceTarget as a patrol or snipe helper asks: at its height, toward its default face
  // position when it overrides it.
  template <class Helper>
  void FaceAsHelperAsks(const Helper& helper) {
    if (helper.HELPERGetOverrideDefaultFacePos()) {
      FaceTarget(helper.HELPERGetHeight(), helper.HELPERGetDefaultFacePos());
    } else {
      FaceTarget(helper.HELPERGetHeight());
    }
  }
  // The heading of FaceTargetCommon alone; the height class stays as it is.
  void FaceHeading(bool usePosition, const VekVector3& position);
  // The height class and the default heading, whatever target the unit has.
  void FaceDefault(int height);

  // The combat mode the agents ask of the unit (Controllable::AIRequests::modeValue): fighting,
  // and anything else.
  static constexpr int kCombatModeFighting = 1;
  static constexpr int kCombatModeOther = 2;

  // The interrupt questions (true lets the event interrupt); the defaults of every agent. The
  // grenade, damage and secondary-wait questions have no rule of their own in the base: agents
  // that are not built yet accept them.
  virtual bool QueueCurCmd(const CmdInfo&) const { return true; }
  virtual bool GrenadeEventInterrupt() const { return true; }
  virtual bool DamagedInterrupt(bool /*shot*/, const VekVector3& /*from*/) const { return true; }
  virtual bool WaitSecondaryInterrupt() const { return true; }
  // Whether the unit should fight the enemy (InterruptHelper's combat question).
  virtual bool SeeEnemyInterrupt(const GameObject* enemy) const;
  virtual bool HearEnemyInterrupt(const GameObject* enemy) const;
  // A vehicle that can move; a turret only when the unit stays in turrets and repairs nothing.
  virtual bool VehicleNearbyInterrupt(const GameObject* vehicle) const;
  virtual bool SquadCommandInterrupt(const SquadCommands::SquadCommandOrder&) const {
    return true;
  }
  virtual bool CheckStuckInterrupt() const { return true; }
  // A stand-down or regroup order reached the unit: agents that hold a vehicle on the ground
  // (waiting for passengers, a landed flyer) let it go now; others ignore it.
  virtual void TakeoffNow() {}
  // The interrupt helper's nearby-combat result (false without a helper).
  bool AreNearbyUnitsInCombat() const;
  // Puts the interrupt command at the head of the queue (with the current command after it
  // when QueueCurCmd says so).
  void IssueInterrupt(const CmdInfo& cmd);
  // Runs the interrupt helper; true when it issued a command.
  bool RunInterruptHelper();

  // Whether the unit may run for the vehicle: no valid enemy within kRunClearance of the straight
  // line from the unit to it (among at most kRunObjects enemies found along it).
  bool RunForVehicle(const GameObject* vehicle) const;
  static constexpr float kRunClearance = 8.0f;
  static constexpr int kRunObjects = 30;

  UnitController* GetController() const { return mController; }
  Controllable* GetMe() const;
  GotoHelper* GetGotoHelper() const { return mGotoHelper; }
  AttackHelper& GetAttackHelper() { return mAttackHelper; }
  const AttackHelper& GetAttackHelper() const { return mAttackHelper; }
  VisionHelper& GetVisionHelper() { return mVisionHelper; }
  const VisionHelper& GetVisionHelper() const { return mVisionHelper; }
  // Replaces the interrupt helper (owned; may be null).
  void SetInterruptHelper(InterruptHelper* helper);

 protected:
  GotoHelper* mGotoHelper = nullptr;
  InterruptHelper* mInterruptHelper = nullptr;

 private:
  UnitController* mController;
  AttackHelper mAttackHelper;
  VisionHelper mVisionHelper;
};
