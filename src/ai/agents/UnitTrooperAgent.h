#pragma once
// UnitTrooperAgent and UnitScoutAgent: the agents of the Defend command. Both go to their
// command post (a unit offset inside its capture region), patrol there and start the trip
// again when a carrier post moves away; on the way or at the post they take up a snipe
// position or lay a minefield the hint searches find, and go back to the post afterwards. The
// scout looks for snipe positions first and only on the way, and leaves one after 60 to 100 s.
// The trooper shouts a follow order (chance 0.3) when it sets out and a plain order on arrival;
// the scout never shouts. A post that no longer resolves stops the unit until the strategy's
// next command. While patrolling, sniping or laying mines the helper of that state answers the
// interrupt questions; on the way to the post, fighting friends nearby keep the unit from
// stopping to fight.
//
// States: 1 start, 2 at the post (patrol), 3 going to the post, 4 snipe, 5 lay mines, 100 done
// (never chosen by the agent itself).

#include "ai/agents/UnitAgent.h"
#include "ai/helpers/MineHelper.h"
#include "ai/helpers/PatrolHelper.h"
#include "ai/helpers/SnipeHelper.h"
#include "core/VekVector3.h"

class BaseHint;
class CommandPost;

class UnitPostAgent : public UnitAgent {
 public:
  enum State : int32_t { kStart = 1, kPatrol = 2, kGoToPost = 3, kSnipe = 4, kLayMines = 5 };

  UnitPostAgent(UnitController* controller, const CommandPost* post, bool scout);
  void EnterState() override;
  // Leaving patrol, snipe or mines cleans that helper.
  void ExitState() override;
  // The three helpers (trooper: patrol, snipe, mine; scout: snipe, patrol, mine), then the base.
  void Kill() override;
  void UpdateStatePostVision(float dt) override;

  // The interrupt answers: the helper of the patrol, snipe or mine state, else the defaults
  // (no fighting on the way while friends nearby fight).
  bool WaitSecondaryInterrupt() const override;
  bool VehicleNearbyInterrupt(const GameObject* vehicle) const override;
  bool HearEnemyInterrupt(const GameObject* enemy) const override;
  bool SeeEnemyInterrupt(const GameObject* enemy) const override;
  bool DamagedInterrupt(bool shot, const VekVector3& from) const override;
  bool GrenadeEventInterrupt() const override;

  // The post while its carrier resolves, else null.
  const CommandPost* GetPost() const;
  const VekVector3& GetPostOffset() const { return mPostOffset; }
  float GetTripStart() const { return mTripStart; }
  float GetSnipeUntil() const { return mSnipeUntil; }
  float GetNextSnipeSearch() const { return mNextSnipeSearch; }
  const PatrolHelper& GetPatrolHelper() const { return mPatrolHelper; }
  const SnipeHelper& GetSnipeHelper() const { return mSnipeHelper; }
  const MineHelper& GetMineHelper() const { return mMineHelper; }

 private:
  void Shout(int type, bool withObject, float chance);
  // An ordinary soldier (not of a special class) of a trooper may snipe.
  bool MaySnipe() const;
  bool FindSnipePosition();
  bool FindMinefield();
  void GoToPostStep(const CommandPost* post, Controllable* me);
  // Nearby friends fight while the unit is on its way: it does not stop to fight.
  bool HurryingOn() const;

  const CommandPost* mPost;
  VekHandle<const GameObject> mPostCarrier;
  bool mScout;
  VekVector3 mPostPos{};
  VekVector3 mPostOffset{};
  float mTripStart = 0.0f;
  VekVector3 mTripFrom{};
  float mNextSnipeSearch = 0.0f;
  float mNextMineSearch = 0.0f;
  float mSnipeUntil = 0.0f;
  PatrolHelper mPatrolHelper;
  SnipeHelper mSnipeHelper;
  MineHelper mMineHelper;
  const BaseHint* mSnipeHint = nullptr;
  const BaseHint* mMinefieldHint = nullptr;
  VekVector3 mMinePos{};
};

class UnitTrooperAgent : public UnitPostAgent {
 public:
  static constexpr uint32_t rttiHashUnitTrooperAgent = VekHash("UnitTrooperAgent").Get();
  UnitTrooperAgent(UnitController* controller, const CommandPost* post)
      : UnitPostAgent(controller, post, false) {}
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashUnitTrooperAgent || UnitAgent::IsRtti(hash);
  }
};

class UnitScoutAgent : public UnitPostAgent {
 public:
  static constexpr uint32_t rttiHashUnitScoutAgent = VekHash("UnitScoutAgent").Get();
  UnitScoutAgent(UnitController* controller, const CommandPost* post)
      : UnitPostAgent(controller, post, true) {}
  bool IsRtti(uint32_t hash) const override {
    return hash == rttiHashUnitScoutAgent || UnitAgent::IsRtti(hash);
  }
};
