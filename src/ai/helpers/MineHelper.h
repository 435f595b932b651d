#pragma once
// MineHelper: lets a soldier that carries a mine-laying weapon lay mines in a minefield hint.
// It finds a free spot on a 3 m grid inside the field, away from its team's mines, walks there,
// switches to the mine weapon, drops a mine and moves on to the next spot until the field is
// full or the unit has no mines left. Embedded in the trooper, scout and repair agents.
//
// A mine weapon is a dispenser whose dispensed class is a mine class with unlimited item time
// (timed charges do not count), that still has rounds and has not used up the dispenser's
// limit of live items. States: 1 idle, 2 walking to the spot, 3 laying, 100 done. A path that
// fails closes the field to every unit for 34 s (a 30 s reservation delay plus the 4 s a hint
// reservation lasts).

#include <cstdint>

#include "ai/HelperFsm.h"
#include "core/VekVector3.h"

class BaseHint;
class Controllable;
class EntityClass;
class GameObject;
class UnitAgent;
class Weapon;

class MineHelper : public HelperFsm {
 public:
  enum State : int32_t { kIdle = 1, kToSpot = 2, kLaying = 3 };
  static constexpr float kGrid = 3.0f;           // m between spots
  static constexpr float kMineSpacing2 = 5.0625f;  // squared XZ distance to a friendly mine
  static constexpr float kFieldMargin = 6.0f;    // m searched beyond the field's radius
  static constexpr int kFriendlyMines = 30;
  static constexpr int kRequest = 3;             // fields asked for
  static constexpr int kSearchRange = 100;       // m
  static constexpr float kDropPause = 3.0f;      // s after a drop request
  static constexpr float kFailedPathDelay = 30.0f;  // s
  static constexpr float kMaxFieldRadius = 1024.0f;  // m: the world's half extent

  explicit MineHelper(UnitAgent* agent);

  // Whether the unit has a mine weapon among its weapons.
  bool HELPERIsValidMineLayer(const Controllable* unit) const;
  // A minefield near the unit without enemy mines and with a free spot (written); false if none.
  bool HELPERIsMinePosNearby(const BaseHint** hint, VekVector3* position) const;
  void HELPERInit(const BaseHint* hint, const VekVector3& position);
  void HELPERClean() { ExitState(); }

  // Interrupt answers (true lets the event interrupt).
  bool HELPERWaitSecondaryInterrupt() const { return false; }
  bool HELPERVehicleNearbyInterrupt(const GameObject*) const { return true; }
  bool HELPERHearEnemyInterrupt(const GameObject* enemy) const;
  bool HELPERSeeEnemyInterrupt(const GameObject* enemy) const;
  bool HELPERDamagedInterrupt(bool, const VekVector3&) const { return true; }
  bool HELPERGrenadeEventInterrupt() const { return true; }

  void EnterState() override;
  void ExitState() override {}
  void UpdateState(float dt) override;

  // The first free spot of the field's grid for self, or false when the field is full. A field
  // wider than the world is refused with a warning.
  static bool FindMinePos(const BaseHint* hint, const GameObject* self, VekVector3* position);
  // Whether the one enemy object found near the field is a mine.
  static bool sContainsEnemyMines(const BaseHint* hint, const GameObject* self);
  static bool IsMineWeapon(const Weapon* weapon);
  // Whether the object is a placed mine.
  static bool IsMine(const GameObject* object);

  const BaseHint* GetHint() const { return mHint; }
  const VekVector3& GetMinePos() const { return mMinePos; }
  bool HasFired() const { return mFired; }

 private:
  // Asks for the first mine weapon: 1 in hand, 0 a change is under way, -1 none.
  int SetMineWpn();
  const GameObject* Self() const;

  UnitAgent* mAgent;
  const BaseHint* mHint = nullptr;
  VekVector3 mMinePos{};
  bool mFired = false;
  float mFireTime = -1.0f;
};
