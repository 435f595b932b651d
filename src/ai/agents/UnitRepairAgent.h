#pragma once
// The repair agents.
//
// UnitRepairAgent runs the Defend command of repair and pilot soldiers (soldier types 3 and 4):
// it goes to its post, patrols, snipes and lays mines as a trooper does, but at most every 5 s
// it looks for a friendly unit within 75 m that needs its aid (a human within 30 m who faces it
// or stands still at once, never an AI soldier, otherwise the nearest idle unit) and goes to
// help it through its repair helper. A post that no longer resolves stops the unit until the
// strategy's next command.
// States: 1 start, 2 go to the post, 3 repair, 4 patrol, 5 snipe, 6 lay mines, 100 done.
//
// DroidRepairAgent runs the DroidRepair command of a remote repair droid: it helps its target
// for at most 25 s, then returns to within 3 m of its owner (or until it touches him); without a
// live owner it dies at once.
// States: 1 start, 2 repair the target, 3 return to the owner.

#include "ai/agents/UnitAgent.h"
#include "ai/helpers/PostHelpers.h"
#include "ai/helpers/RepairHelper.h"
#include "core/VekHandle.h"
#include "core/VekVector3.h"

class BaseHint;
class CommandPost;

class UnitRepairAgent : public UnitAgent {
 public:
  static constexpr uint32_t rttiHashUnitRepairAgent = VekHash("UnitRepairAgent").Get();
  enum State : int32_t {
    kStart = 1,
    kGoToPost = 2,
    kRepair = 3,
    kPatrol = 4,
    kSnipe = 5,
    kLayMines = 6
  };
  static constexpr float kSearchInterval = 5.0f;  // seconds between recipient searches
  static constexpr float kSearchRadius = 75.0f;
  static constexpr int kSearchCount = 50;
  static constexpr float kHumanRange = 30.0f;
  static constexpr float kStillSpeed = 0.5f;      // m/s; slower stands still
  static constexpr float kFacingCosine = -0.7596879f;  // cos(15 rad), as the tables have it
  static constexpr float kFaceSlack = 8.0f;       // beyond the recipient's radius + this: face targets
  static constexpr float kSeeEnemyRange = 25.0f;

  UnitRepairAgent(UnitController* controller, const CommandPost* post);
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashUnitRepairAgent || UnitAgent::IsRtti(hash);
  }
  void EnterState() override;
  void ExitState() override;
  void Kill() override;
  void UpdateStatePostVision(float dt) override;

  // Chooses a unit to help; on success it is kept, its aid set and reserved for this unit.
  bool FindRecipient();
  // The post while its carrier resolves, else null.
  const CommandPost* GetPost() const;
  const GameObject* GetRecipient() const { return mRecipient.Get(); }
  float GetNextRecipientSearch() const { return mNextRecipientSearch; }
  RepairHelper& GetRepairHelper() { return mRepairHelper; }
  const SnipeHelper& GetSnipeHelper() const { return mSnipeHelper; }

  bool WaitSecondaryInterrupt() const override { return true; }
  bool VehicleNearbyInterrupt(const GameObject* vehicle) const override;
  bool HearEnemyInterrupt(const GameObject* enemy) const override;
  bool SeeEnemyInterrupt(const GameObject* enemy) const override;
  bool DamagedInterrupt(bool shot, const VekVector3& from) const override;
  bool GrenadeEventInterrupt() const override;

 private:
  // The recipient search when due (at most every 5 s): whether it found one.
  bool SearchDue();
  // In state 2 the unit keeps going while nearby units fight.
  bool BusyOnTheWay() const;
  bool MaySnipe() const;
  void GoToPostStep(const CommandPost* post, Controllable* me);

  const CommandPost* mPost;
  VekHandle<const GameObject> mPostCarrier;
  VekVector3 mPostPos{};
  VekVector3 mPostOffset{};
  float mTripStart = 0.0f;
  VekVector3 mTripFrom{};
  PatrolHelper mPatrolHelper;
  SnipeHelper mSnipeHelper;
  const BaseHint* mSnipeHint = nullptr;
  float mNextSnipeSearch = 0.0f;
  RepairHelper mRepairHelper;
  VekHandle<const GameObject> mRecipient;
  float mNextRecipientSearch = -1.0f;
  MineHelper mMineHelper;
  const BaseHint* mMinefieldHint = nullptr;
  float mNextMineSearch = 0.0f;
  VekVector3 mMinePos{};
};

class DroidRepairAgent : public UnitAgent {
 public:
  static constexpr uint32_t rttiHashDroidRepairAgent = VekHash("DroidRepairAgent").Get();
  enum State : int32_t { kStart = 1, kRepairTarget = 2, kReturn = 3 };
  static constexpr float kRepairTime = 25.0f;  // seconds on one target
  static constexpr float kOwnerRange = 3.0f;   // XZ metres from the owner to stop

  DroidRepairAgent(UnitController* controller, VekHandle<const GameObject> target,
                   VekHandle<const GameObject> owner);
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashDroidRepairAgent || UnitAgent::IsRtti(hash);
  }
  void EnterState() override;
  void ExitState() override {}
  void UpdateStatePostVision(float dt) override;

  // No interrupt ever.
  bool GrenadeEventInterrupt() const override { return false; }
  bool DamagedInterrupt(bool, const VekVector3&) const override { return false; }
  bool WaitSecondaryInterrupt() const override { return false; }
  bool SeeEnemyInterrupt(const GameObject*) const override { return false; }
  bool HearEnemyInterrupt(const GameObject*) const override { return false; }
  bool VehicleNearbyInterrupt(const GameObject*) const override { return false; }

  float GetRepairUntil() const { return mRepairUntil; }

 private:
  RepairHelper mRepairHelper;
  VekHandle<const GameObject> mTarget;
  VekHandle<const GameObject> mOwner;
  float mRepairUntil = 0.0f;
  bool mSlideActive = false;
  float mSlideTime = -100.0f;
};
