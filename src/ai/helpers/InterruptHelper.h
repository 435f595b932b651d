#pragma once
// InterruptHelper: turns what the unit controller's mailbox holds (a grenade, damage, a seen or
// heard enemy, a squad order, a vehicle with a free seat, the secondary wait, being stuck) into
// a command at the head of the unit's queue. The events are tried in that order; for each, the
// owning agent's filter has its say (UnitAgent's interrupt questions), the first accepted one
// becomes the command, and QueueCurCmd decides whether the current command resumes after it.
// An agent runs the helper first in its post-vision update and ends that update when it issued
// a command. The helper keeps nothing between updates but the nearby-combat result.
//
// The combat and perception questions (weapons, whether to fight an enemy, the sight and combat
// ranges, facing, the reaction flag of a unit's class, danger regions, squad group sizes,
// whether a flyer starts out airborne) go through QuestionHooks. The program installs the
// game's rules (RuleQuestions: CombatUtil's weapons, response, ranges and turret facing, the
// vision manager's sight range, the class settings' reaction flag, FlyRegionManager's danger
// regions, the squads' group sizes, a flyer class's cruising speed); tests may install their
// own, and a null question answers by the same rule.

#include <cstddef>
#include <cstdint>

#include "ai/CmdInfo.h"
#include "core/VekVector3.h"
#include "core/VuvHeapObject.h"
#include "ai/detail/AIPool.h"

class Controllable;
class GameObject;
class MemoryPool;
class UnitAgent;

class BaseInterruptHelper : public VuvHeapObject, public ai_detail::Pooled<BaseInterruptHelper> {
 public:
  // Interrupt helpers come from the "InterruptHelper" pool (kPoolBlocks blocks) and go back to
  // it when deleted; a full pool lends blocks from the current heap. Null when the heap has none
  // either.
  static constexpr uint32_t kPoolBlocks = 450;
  using ai_detail::Pooled<BaseInterruptHelper>::operator new;
  using ai_detail::Pooled<BaseInterruptHelper>::operator delete;
  static MemoryPool& Pool();
  static uint32_t PoolBlockSize();

  explicit BaseInterruptHelper(UnitAgent* agent = nullptr) : mAgent(agent) {}
  virtual ~BaseInterruptHelper() = default;
  // True when a command was issued (through UnitAgent::IssueInterrupt).
  virtual bool Update(UnitAgent& agent) = 0;
  // Whether 3 friendly soldiers within 7 m fight (the unit shouts its charge then); scanned at
  // most once per mission time.
  bool AreNearbyUnitsInCombat();
  int GetNearbyScans() const { return mNearbyScans; }

 protected:
  UnitAgent* mAgent;
  float mLastNearbyCheck = -1.0f;
  bool mNearbyInCombat = false;
  int mNearbyScans = 0;
};

class InterruptHelper : public BaseInterruptHelper {
 public:
  static constexpr int kNearbyObjects = 30;
  static constexpr float kNearbyRadius = 7.0f;
  static constexpr int kNearbyFighters = 3;
  static constexpr float kGorvakSightLimit = 10.0f;
  static constexpr int kFollowGroupLimit = 3;
  static constexpr float kUnboardBlock = 20.0f;
  static constexpr float kDangerMargin = 15.0f;  // m, the least margin of the danger gate

  struct QuestionHooks {
    bool (*hasWeapon)(const Controllable* unit) = nullptr;
    bool (*engageInCombat)(const Controllable* unit, const GameObject* enemy) = nullptr;
    bool (*canFaceDisturbance)(const Controllable* unit, const VekVector3& at) = nullptr;
    float (*maxVisibleDist)(const Controllable* unit, const GameObject* other) = nullptr;
    float (*combatRange)(const Controllable* unit) = nullptr;
    bool (*reacts)(const Controllable* unit) = nullptr;
    bool (*inDangerRegion)(const GameObject* flyer) = nullptr;
    int (*groupSize)(const GameObject* member) = nullptr;
    bool (*flyerStartsAirborne)(const Controllable* vehicle) = nullptr;
  };
  static void SetQuestions(const QuestionHooks& questions);
  static const QuestionHooks& GetQuestions();
  // Every question answered by the game's rules.
  static QuestionHooks RuleQuestions();

  explicit InterruptHelper(UnitAgent* agent = nullptr) : BaseInterruptHelper(agent) {}
  bool Update(UnitAgent& agent) override;

  // The checks; each fills cmd and returns true when its event interrupts.
  bool GrenadeEvent(UnitAgent& agent, CmdInfo* cmd);
  bool DamagedObject(UnitAgent& agent, CmdInfo* cmd, bool* leaveSeat);
  bool SeeEnemy(UnitAgent& agent, CmdInfo* cmd);
  bool HearEnemy(UnitAgent& agent, CmdInfo* cmd);
  bool SquadCommand(UnitAgent& agent, CmdInfo* cmd);
  bool VehicleNearby(UnitAgent& agent, CmdInfo* cmd);
};
