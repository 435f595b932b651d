#pragma once
// CoverHelper: the cover sub-state of a ground unit's attack patterns. It takes a soldier to a
// cover hint that faces the enemy, alternates between the hint's stances and, where the hint
// allows it, short side steps out of cover, and moves on to a better hint from time to time or
// when the target has moved so that the hint no longer covers. It drives the unit through the
// attack patterns' goto and attack helpers.
//
// A hint is suitable when it lies on the unit's side of the target, faces the target (less than
// 60 degrees off), and is farther from the target than the patterns' near distance but within
// the search range; among suitable available hints the one with the lowest
// d2(hint, target) + 2.25 d2(hint, unit) (XZ) wins. The unit renews the reservation of its hint
// at every update, so an abandoned hint lapses on its own.
//
// States: 1 idle, 2 moving to the hint, 3 in cover in a primary stance, 4 in a secondary stance,
// 5 side step, 100 done.

#include <cstdint>

#include "ai/HelperFsm.h"
#include "core/VekVector3.h"

class AttackPatterns;
class BaseHint;

class CoverHelper : public HelperFsm {
 public:
  enum State : int32_t { kIdle = 1, kToHint = 2, kPrimary = 3, kSecondary = 4, kSidestep = 5 };
  static constexpr int kRequest = 30;
  static constexpr float kMaxRange = 40.0f;          // m, search range cap
  static constexpr float kCheckInterval = 5.0f;      // s between suitability checks
  static constexpr float kSidestepDistance = 3.0f;   // m
  static constexpr float kSidestepWait = 4.0f;       // s of the attack helper's wait delay
  static constexpr float kUnsuitable = 3.4028235e38f;

  explicit CoverHelper(AttackPatterns* owner);

  // A cover hint for the unit, or null.
  const BaseHint* HELPERFindHint() const;
  void HELPERInit(const BaseHint* hint);
  void HELPERClean() { ExitState(); }
  int HELPERGetHeight() const { return mHeight; }

  void EnterState() override;
  void ExitState() override;
  void UpdateState(float dt) override;

  // The search range: the weapon's maximum range capped at 40 m (40 m without a weapon).
  int SearchRange() const;
  // Lower is better; kUnsuitable when the hint does not cover the unit from its target.
  float Score(const BaseHint* hint) const;
  const BaseHint* GetHint() const { return mHint; }
  float GetStanceTimer() const { return mStanceTimer; }
  const VekVector3& GetSidestepPoint() const { return mSidestepPoint; }

 private:
  // The hint of the lowest score among available ones, in random order; null if none.
  const BaseHint* SelectHint(const BaseHint** hints, int count) const;
  void Reserve() const;

  const BaseHint* mHint = nullptr;
  AttackPatterns* mOwner;
  int mHeight = 0;
  float mStanceTimer = 0.0f;
  float mCheckTime = 0.0f;
  float mRepickTime = 0.0f;
  VekVector3 mSidestepPoint{};
};
