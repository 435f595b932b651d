#pragma once
// AttackPatterns: the manoeuvre machine of an AI unit in combat. The combat agent sets the
// pattern chosen by CombatUtil::SelectCombatResponse and updates the machine every AI update;
// the machine moves the unit through the agent's go-to helper and watches the target through
// its attack helper. Ground patterns: hold position, move between spots near the target,
// zig-zag, flank out of the enemy's aim, slide up to the target, glancing passes (hover
// vehicles), retreat. From time to time a pattern drops into a short sub-state (cover at a cover
// hint, a jump at a jet-jump hint, a jet jump to a random free spot, or a search of the place a
// target unseen for 2 s was last seen) and returns to itself afterwards; a sub-state entered
// without a pattern to return to ends the machine. The cover and jet-jump hint helpers run the
// two hint sub-states.
//
// Flyer patterns (AttackPatternsFly.cpp): strafing runs along a three-leg path, a direct attack
// with occasional loops, circling the target (tightly while a tow cable holds a walker) and
// plain following. The strafe and the direct attack fire by themselves (FiredThisUpdate tells
// the agent to hold its own fire).

#include <cstdint>

#include "ai/HelperFsm.h"
#include "ai/helpers/CoverHelper.h"
#include "ai/helpers/JetJumpHintHelper.h"
#include "core/VekVector3.h"
#include "core/VuvHeapObject.h"

class AttackHelper;
class BaseHint;
class Controllable;
class GotoHelper;
class UnitCombatAgent;
class UnitController;

class AttackPatterns : public HelperFsm {
 public:
  enum State : int32_t {
    StateNone = 0,
    StateIdle = 1,
    StateStationary = 2,
    StateSimple = 3,
    StateSerpentine = 4,
    StateFlank = 5,
    StateSlide = 6,
    StateGlance = 7,
    StateRetreat = 8,
    StateCover = 9,
    StateJetJump = 10,
    StateJetJumpHint = 11,
    StateSearch = 12,
    StateFlyStrafe = 13,
    StateFlyDirect = 14,
    StateFlyCircle = 15,
    StateFlyFollow = 16,
    StateDone = 100,
  };
  static constexpr float kSeenLately = 2.0f;     // s
  static constexpr float kStepOut = 15.0f;       // m, GetInRange
  static constexpr int kJetJumpAttempts = 10;
  static constexpr float kSerpLeg = 30.0f;       // m
  static constexpr float kSearchWait = 16.0f;    // s
  static constexpr float kGlanceWait = 12.0f;    // s
  static constexpr float kStrafeWait = 15.0f;    // s
  static constexpr float kFlyWait = 10.0f;       // s, direct attack, circling and following
  static constexpr float kRunInHeight = 90.0f;   // m above the target at the strafe's run-in
  static constexpr float kPullOutHeight = 30.0f; // m above it at the pull-out

  explicit AttackPatterns(UnitCombatAgent* agent);

  // Sets the pattern with its cover chance and changes to it at once.
  void HELPERSetNextState(int32_t state, float coverChance);
  void HELPERClean() { ExitState(); }
  void Kill() override;

  void EnterState() override;
  void ExitState() override;
  void UpdateState(float dt) override;

  AttackHelper& GetAttackHelper() const;
  GotoHelper* GetGotoHelper() const;
  UnitController* GetCtrl() const;
  Controllable* GetMe() const;
  VekVector3 GetLastSeenTargetPos() const;
  // The smaller of the optimal range and the minimum range + 10.
  float GetNear() const;
  // The farthest the unit should fight from: the optimal range or the effective maximum - 10,
  // whichever is larger, at most the target's visible distance - 10.
  float GetFar() const;
  // Keeps the unit inside its firing band around the last seen place; true when it is inside.
  bool GetInRange();
  // Whether a controllable of the visible target aims at the unit within the angle.
  bool IsInEnemySights(float angle, const Controllable** enemy) const;

  const CoverHelper& GetCoverHelper() const { return mCoverHelper; }
  const JetJumpHintHelper& GetJetJumpHintHelper() const { return mJetJumpHintHelper; }
  bool FiredThisUpdate() const { return mFiredThisUpdate; }
  int32_t GetReturnState() const { return mReturnState; }
  float GetCoverChance() const { return mCoverChance; }
  int GetStationaryHeight() const { return mStationaryHeight; }
  int32_t GetSerpMode() const { return mSerpMode; }
  int32_t GetSerpSide() const { return mSerpSide; }
  bool IsSimplePausing() const { return mSimplePausing; }
  float GetJetJumpStart() const { return mJetJumpStart; }
  // When the next random jet jump is due (the last check set it 6 to 12 s ahead).
  float GetNextJetJump() const { return mNextJetJump; }
  bool HasSearchLooked() const { return mSearchLooked; }
  const VekVector3& GetGlanceDest() const { return mGlanceDest; }
  bool IsGlancePathPending() const { return mPathPending; }
  bool IsLooping() const { return mLooping; }
  bool IsLoopInverted() const { return mLoopInverted; }
  bool GetCircleSide() const { return mCircleSide; }
  bool GetCircleSense() const { return mCircleSense; }
  // The strafe distances of a flyer class of that maximum speed: run-in (DIST1) and attack and
  // pull-out (DIST2), metres from the target.
  static float StrafeRunIn(float maxSpeed);
  static float StrafeAttack(float maxSpeed);

 private:
  bool SeenLately() const;
  // To a sub-state, returning to the current pattern.
  void EnterSubState(int32_t state);
  void LeaveSubState();
  // The common checks of the patterns; true when one changed the state.
  bool CommonChecks();
  bool JetEnergy() const;
  bool JetJumpCheck();
  // The jet-jump hint check (soldiers with jet energy that do not jet by hovering).
  bool JetJumpHintCheck();
  VekVector3 Position() const;
  void SlideTo(const VekVector3& point);
  void Face(int height);
  void ChooseSimpleSpot();
  void CycleSerpDir();
  void SetGlanceDest();
  void StartJetJump();

  void UpdateStationary();
  void UpdateSimple();
  void UpdateSerpentine();
  void UpdateFlank();
  void UpdateRetreat();
  void UpdateSlide();
  void UpdateGlance();
  void UpdateSearch();

  // Flyer patterns.
  float FlyerMaxSpeed() const;
  void GenerateStrafePath();
  void DoFlyStrafe();
  void DoFlyDirect();
  void InitFlyCircle();
  void DoFlyCircle();
  void DoFlyFollow();
  void FireAhead();

  UnitCombatAgent* mAgent;
  CoverHelper mCoverHelper;
  float mCoverChance = 0.0f;
  float mNextCoverCheck = -1.0f;
  JetJumpHintHelper mJetJumpHintHelper;
  bool mFiredThisUpdate = false;
  int32_t mReturnState = StateDone;
  bool mPathPending = false;
  int mStationaryHeight = 0;
  bool mSimplePausing = false;
  float mSimplePauseEnd = 0.0f;
  int32_t mSerpMode = 1;
  int32_t mSerpSide = 0;
  float mSerpModeTime = 0.0f;
  float mSerpRangeTime = 0.0f;
  bool mSerpInSights = false;
  float mFlankNextTime = 0.0f;
  float mLastPathTime = -100.0f;
  bool mGlanceToTarget = true;
  VekVector3 mGlanceStart{};
  VekVector3 mGlanceDest{};
  float mGlanceProgressTime = 0.0f;
  float mGlanceBestDist2 = 0.0f;
  float mRetreatNextTime = -1.0f;
  const BaseHint* mCoverHint = nullptr;
  float mNextJetJump = 0.0f;
  float mJetJumpStart = -10.0f;
  const BaseHint* mJetJumpHint = nullptr;
  float mNextJetHint = 0.0f;
  bool mSearchLooked = false;
  bool mLooping = false;
  bool mLoopInverted = false;
  bool mCircleSide = false;
  bool mCircleSense = false;
};
