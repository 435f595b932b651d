#pragma once
// UnitCombatAgent: runs the Combat command. Its first state comes from the command: turn to a
// heard place (investigate), attack a seen enemy, get away from a point (evade) or lie prone.
// It looks, looks around, fights through the attack patterns with the response chosen by
// CombatUtil, and ends after a last look around; the interrupted command then resumes. Flyers
// only attack; only infantry and the Gorvak look around. An investigate or evade command that
// carries no position ends at once.

#include "ai/agents/UnitAgent.h"
#include "ai/helpers/AttackPatterns.h"
#include "core/VekVector3.h"

struct CmdInfo;

class UnitCombatAgent : public UnitAgent {
 public:
  enum State : int32_t {
    kStart = 1,
    kInvestigate = 2,
    kLookAround = 3,
    kAttack = 4,
    kEvade = 5,
    kProne = 6,
  };
  static constexpr float kFacingCos = 0.939f;
  static constexpr float kInvestigateNear = 10.0f;  // m: a nearer place is pushed out
  static constexpr float kInvestigatePush = 15.0f;  // m
  static constexpr float kInvestigateWait = 0.75f;  // s
  static constexpr float kLookWait = 0.1f;          // s
  static constexpr float kEvadeDistance = 20.0f;    // m
  static constexpr float kEvadeTime = 2.0f;         // s
  static constexpr float kProneTime = 4.0f;         // s
  static constexpr float kOutOfRange = 10.0f;       // m beyond the combat range
  static constexpr int kShieldWeapon = 1;           // a Gorvak's shield slot

  UnitCombatAgent(UnitController* controller, CmdInfo& command);

  void EnterState() override;
  void ExitState() override;
  void UpdateStatePostVision(float dt) override;
  void Kill() override;
  // One look-around step: the next look point 100 m off, to one side and then the other.
  void SetRandomHeading();

  bool QueueCurCmd(const CmdInfo&) const override { return false; }
  bool WaitSecondaryInterrupt() const override { return false; }
  bool SeeEnemyInterrupt(const GameObject*) const override { return false; }
  bool VehicleNearbyInterrupt(const GameObject* vehicle) const override;
  bool GrenadeEventInterrupt() const override;
  bool HearEnemyInterrupt(const GameObject* enemy) const override;
  bool DamagedInterrupt(bool shot, const VekVector3& from) const override;

  const AttackPatterns& GetAttackPatterns() const { return mAttackPatterns; }
  AttackPatterns& GetAttackPatterns() { return mAttackPatterns; }
  const VekVector3& GetLookPos() const { return mLookPos; }
  int GetLookCount() const { return mLookCount; }
  float GetEvadeUntil() const { return mEvadeUntil; }
  float GetProneUntil() const { return mProneUntil; }
  int32_t GetPattern() const { return mPattern; }

 private:
  bool IsFacing() const;
  bool IsFlyer() const;
  bool IsKind(uint32_t rtti) const;
  bool CannotMove() const;
  VekVector3 Position() const;
  void UpdateAttack(float dt, bool* holdFire);
  void RaiseShield(bool* holdFire);

  float mWaitUntil = 0.0f;
  int mLookCount = 0;
  VekVector3 mLookPos{};
  bool mFacing = false;
  float mLookYaw = 0.0f;
  VekVector3 mEvadeFrom{};
  float mEvadeUntil = 0.0f;
  float mProneUntil = 0.0f;
  AttackPatterns mAttackPatterns;
  int32_t mPattern = AttackPatterns::StateNone;
  bool mTargetChanged = false;
};
