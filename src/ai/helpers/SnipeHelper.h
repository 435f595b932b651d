#pragma once
// SnipeHelper: takes a soldier to a snipe hint from which an enemy can be seen, keeps it there
// in the hint's stance watching the hint's field of fire, and moves it to another hint when no
// enemy is left in front of it. Embedded in the trooper, scout and repair agents, which run it
// while they hold a position and ask it to filter their interrupts: a sniper in place ignores
// what happens inside the field it already watches.
//
// The field of fire is the cone of half-angle 77.5 degrees round the hint's forward (Z) axis,
// seen from the unit. States: 1 idle, 2 moving to the hint, 3 in place, 100 done (no suitable
// hint). The hint's reservation is renewed at every update of states 2 and 3 and lapses on its
// own afterwards.

#include <cstdint>

#include "ai/HelperFsm.h"
#include "core/VekVector3.h"

class BaseHint;
class GameObject;
class UnitAgent;

class SnipeHelper : public HelperFsm {
 public:
  enum State : int32_t { kIdle = 1, kToHint = 2, kInPlace = 3 };
  static constexpr int kRequest = 20;            // hints asked for
  static constexpr int kSearchRange = 100;       // m
  static constexpr int kMaxExamined = 11;        // available hints examined at most
  static constexpr float kRouteClearance = 12.0f;  // m beside the way to the hint
  static constexpr int kMaxObjects = 175;
  static constexpr float kModeZeroRadius = 70.0f;
  static constexpr float kFieldHalfAngle = 1.3526301f;  // 77.5 degrees
  static constexpr float kOutsideInterrupt = 40.0f;     // m: farther enemies outside are ignored
  static constexpr float kCheckInterval = 15.0f;        // s between suitability checks
  static constexpr float kFacing = 10.0f;               // m ahead of the unit along the hint
  static constexpr float kWeaponDistanceFactor = 2.0f;

  // anyMode: the scout's searches also admit hints of mode 0.
  SnipeHelper(UnitAgent* agent, bool anyMode);

  // The nearest usable hint: available, with an enemy in front of it and none beside the way.
  const BaseHint* HELPERFindSnipeHint() const;
  void HELPERInit(const BaseHint* hint);
  void HELPERClean() { ExitState(); }
  int HELPERGetHeight() const { return mHeight; }
  const VekVector3& HELPERGetDefaultFacePos() const { return mDefaultFacePos; }
  bool HELPERGetOverrideFaceTarget() const { return mOverrideFaceTarget; }
  bool HELPERGetOverrideDefaultFacePos() const { return mOverrideDefaultFacePos; }

  // Interrupt answers (true lets the event interrupt).
  bool HELPERWaitSecondaryInterrupt() const;
  bool HELPERVehicleNearbyInterrupt(const GameObject* vehicle) const;
  bool HELPERHearEnemyInterrupt(const GameObject* enemy) const;
  bool HELPERSeeEnemyInterrupt(const GameObject* enemy) const;
  bool HELPERDamagedInterrupt(bool shot, const VekVector3& from) const;
  bool HELPERGrenadeEventInterrupt() const { return true; }

  void EnterState() override;
  void ExitState() override;
  void UpdateState(float dt) override;

  // Whether the hint has a valid enemy of the unit in front of it, for the unit's team.
  bool IsHintSuitable(const BaseHint* hint) const;
  // Whether the point lies in the field of fire of the hint in use, seen from the unit.
  bool IsInFieldOfFire(const VekVector3& point) const;
  const BaseHint* GetHint() const { return mHint; }
  bool IsAnyMode() const { return mAnyMode; }

 private:
  const GameObject* Self() const;
  VekVector3 Position() const;
  // A replacement hint (state 2) or the end (state 100).
  void Replace();

  UnitAgent* mAgent;
  const BaseHint* mHint = nullptr;
  bool mAnyMode;
  bool mOverrideDefaultFacePos = false;
  VekVector3 mDefaultFacePos{};
  int mHeight = 0;
  bool mOverrideFaceTarget = false;
  float mNextCheck = 0.0f;
};
