/*
 * Turns what a unit's controller has noticed into at most one command per update. One CmdInfo
 * travels down a chain of checks, and the first check that returns true stops the rest, so the
 * reservations, random draws and queue changes of later checks do not happen. The checks put their
 * questions about weapons, ranges and danger through small wrappers, which use a function from the
 * shared gQuestions or else the rule function beside it. The agent's own filter methods can refuse
 * an event. The scan for nearby fighting stands apart and works on the agent stored by the
 * constructor or the latest update.
 */
#include "ai/helpers/InterruptHelper.h"

#include <algorithm>

#include "ai/AIUtil.h"
#include "ai/CombatUtil.h"
#include "ai/FlyRegionManager.h"
#include "ai/VisionManager.h"
#include "ai/ReserveManager.h"
#include "ai/UnitController.h"
#include "ai/agents/UnitAgent.h"
#include "ai/detail/AIPool.h"
#include "core/MemoryPool.h"
#include "core/VekRandom.h"
#include "entity/Controllable.h"
#include "entity/ControllableClass.h"
#include "entity/GameHooks.h"
#include "entity/GameObject.h"
#include "entity/PlayableEntitySoundsClass.h"
#include "rules/Character.h"
#include "rules/TeamManager.h"
#include "vehicle/EntityFlyer.h"
#include "vehicle/EntityFlyerClass.h"

namespace {

MemoryPool gPool("InterruptHelper");
// The pool's blocks hold an interrupt helper, the one kind the engine makes.
constexpr uint32_t kBlockSize = uint32_t(sizeof(InterruptHelper));

// The unit's soldier (its character's live unit) says it has the order: the acknowledgement of
// its voice, once, at the unit it drives. A character without a voiced unit says nothing.
void AcknowledgeOrder(const Controllable* unit, const Character* character) {
  // Each step passes null on to the next, so the one test of sounds below covers a missing
  // character, unit, object, voice or voice class.
  const Controllable* soldier = character != nullptr ? character->GetUnit() : nullptr;
  const GameObject* object = soldier != nullptr ? soldier->GetGameObject() : nullptr;
  const PlayableEntitySounds* voice = object != nullptr ? object->GetPlayableEntitySounds() : nullptr;
  const PlayableEntitySoundsClass* sounds = voice != nullptr ? voice->GetPlayableEntitySoundsClass() : nullptr;
  if (sounds == nullptr || unit == nullptr) return;
  const VekVector3 at = unit->GetMatrix().GetTranslation();
  sounds->GetAcknowledgeSound().Play(&at, nullptr, false, true);
}

// Shared by all helpers. Its members start out null, so until SetQuestions is called the wrappers
// below answer by the rules.
InterruptHelper::QuestionHooks gQuestions;

// Hashes of run-time class names, compared through IsRtti, so these tests need no cast to the
// class.
constexpr uint32_t kFlyerRtti = VekHash("EntityFlyer").Get();
constexpr uint32_t kSoldierRtti = VekHash("EntitySoldier").Get();
constexpr uint32_t kGorvakRtti = VekHash("EntityGorvak").Get();

// The answers of the game's rules, which the program installs as the questions.
bool RuleHasWeapon(const Controllable* unit) {
  return unit != nullptr && !CombatUtil::HasNoWeapons(unit);
}

bool RuleEngage(const Controllable* unit, const GameObject* enemy) {
  return CombatUtil::EngageInCombat(unit, enemy);
}

bool RuleCanFace(const Controllable* unit, const VekVector3& at) {
  return unit != nullptr && CombatUtil::CanFaceDisturbance(unit->GetGameObject(), at);
}

float RuleVisibleDist(const Controllable* unit, const GameObject* other) {
  return VisionManager::MaxVisibleDist(unit != nullptr ? unit->GetGameObject() : nullptr, other);
}

float RuleCombatRange(const Controllable* unit) {
  // Without a current weapon the range is 0, and the strict distance test in HearEnemy then
  // accepts no sound.
  return unit != nullptr && unit->GetCurWpn() != nullptr ? CombatUtil::GetCombatRange(unit)
                                                         : 0.0f;
}

// The reaction flag of the unit's class settings; a unit without settings reacts.
bool RuleReacts(const Controllable* unit) {
  const ControllableClass* settings = unit != nullptr ? unit->GetControllableClass() : nullptr;
  return settings == nullptr || settings->reactionFlag;
}

bool RuleInDanger(const GameObject* flyer) {
  // The margin is the larger of the two values: a flyer of radius 6 is tested with 15 m, one of
  // radius 20 with 20 m. The flyer is not tested for null here; InDanger does that before it asks.
  return FlyRegionManager::IsInside(
      flyer->GetMatrix().GetTranslation(),
      std::max(AIUtil::GetCollisionRadius(flyer), InterruptHelper::kDangerMargin));
}

int RuleGroupSize(const GameObject* member) { return SquadCommands::GetGroupSize(member); }

// A flyer whose class gives it a forward speed when it starts out airborne (its slowest
// cruising speed, as InitAsFlying sets it).
bool RuleFlyerStartsAirborne(const Controllable* vehicle) {
  // The cast gives null for a null object and for one that is not a flyer, so both end in false.
  const auto* flyer =
      dynamic_cast<const EntityFlyer*>(vehicle != nullptr ? vehicle->GetGameObject() : nullptr);
  const EntityFlyerClass* flyerClass = flyer != nullptr ? flyer->GetFlyerClass() : nullptr;
  return flyerClass != nullptr && flyerClass->mMinSpeed > 0.0f;
}

// The installed question, else the rule's answer.
template <class Question>
Question Asked(Question installed, Question rule) {
  // Both arguments must deduce the same pointer type, so a rule whose signature differs from its
  // hook does not compile.
  return installed != nullptr ? installed : rule;
}

bool HasWeapon(const Controllable* unit) {
  return Asked(gQuestions.hasWeapon, RuleHasWeapon)(unit);
}

bool Engage(const Controllable* unit, const GameObject* enemy) {
  return Asked(gQuestions.engageInCombat, RuleEngage)(unit, enemy);
}

bool CanFace(const Controllable* unit, const VekVector3& at) {
  return Asked(gQuestions.canFaceDisturbance, RuleCanFace)(unit, at);
}

float VisibleDist(const Controllable* unit, const GameObject* other) {
  return Asked(gQuestions.maxVisibleDist, RuleVisibleDist)(unit, other);
}

float CombatRange(const Controllable* unit) {
  return Asked(gQuestions.combatRange, RuleCombatRange)(unit);
}

// The reaction gate: a unit whose class clears the reaction flag takes no grenade, damage,
// sight or sound interrupt.
bool Reacts(const Controllable* unit) {
  return Asked(gQuestions.reacts, RuleReacts)(unit);
}

// The danger-region gate: a flyer inside a danger region (with a margin of its collision radius,
// at least kDangerMargin) takes no interrupt but squad orders.
bool InDanger(const GameObject* self) {
  // Tested before the question is asked, so an installed hook gets neither null nor an object that
  // is not a flyer.
  if (self == nullptr || !self->IsRtti(kFlyerRtti)) return false;
  return Asked(gQuestions.inDangerRegion, RuleInDanger)(self);
}

int GroupSize(const GameObject* member) {
  return Asked(gQuestions.groupSize, RuleGroupSize)(member);
}

bool FlyerStartsAirborne(const Controllable* vehicle) {
  if (vehicle == nullptr) return false;
  return Asked(gQuestions.flyerStartsAirborne, RuleFlyerStartsAirborne)(vehicle);
}

// The unit a character drives now: its remote unit, else its vehicle, else its own unit.
GameObject* DrivenBy(const Character* character) {
  // The first link that is set decides. A vehicle without a game object gives null and does not
  // fall back to the character's own unit.
  if (character == nullptr) return nullptr;
  if (GameObject* remote = character->GetRemote()) return remote;
  if (Controllable* vehicle = character->GetVehicle()) return vehicle->GetGameObject();
  if (Controllable* unit = character->GetUnit()) return unit->GetGameObject();
  return nullptr;
}

// The two lasting orders that SquadCommand can issue and that a stand-down may end; boarding and
// leaving a vehicle do not count.
bool IsSquadCommand(int32_t command) {
  return command == CmdInfo::kFollow || command == CmdInfo::kHold;
}

// A top speed of exactly zero marks a unit that is fixed in place, such as a turret.
bool CannotMove(const GameObject* self) { return self != nullptr && self->GetMaxSpeed() == 0.0f; }

}  // namespace

MemoryPool& BaseInterruptHelper::Pool() { return gPool; }
uint32_t BaseInterruptHelper::PoolBlockSize() { return kBlockSize; }

// Replaces the whole set. Members left null go back to the rules, so passing a default
// QuestionHooks restores them all.
void InterruptHelper::SetQuestions(const QuestionHooks& questions) { gQuestions = questions; }

// Gives callers pointers to the rule functions, which are local to this namespace, so they can
// replace one question and keep the others.
InterruptHelper::QuestionHooks InterruptHelper::RuleQuestions() {
  QuestionHooks rules;
  rules.hasWeapon = RuleHasWeapon;
  rules.engageInCombat = RuleEngage;
  rules.canFaceDisturbance = RuleCanFace;
  rules.maxVisibleDist = RuleVisibleDist;
  rules.combatRange = RuleCombatRange;
  rules.reacts = RuleReacts;
  rules.inDangerRegion = RuleInDanger;
  rules.groupSize = RuleGroupSize;
  rules.flyerStartsAirborne = RuleFlyerStartsAirborne;
  return rules;
}
const InterruptHelper::QuestionHooks& InterruptHelper::GetQuestions() { return gQuestions; }

// Caches its answer for the current mission time, so several callers in one update share a single
// scan and a single shout.
bool BaseInterruptHelper::AreNearbyUnitsInCombat() {
  const float now = GameHooks::MissionTime();
  // The stored time starts at -1, so a first call at mission time 0 still scans.
  if (!(now > mLastNearbyCheck)) return mNearbyInCombat;
  mLastNearbyCheck = now;
  // Cleared before the early return below, so a unit that is no soldier also caches false and not
  // an older answer.
  mNearbyInCombat = false;
  ++mNearbyScans;
  Controllable* me = mAgent != nullptr ? mAgent->GetMe() : nullptr;
  GameObject* self = me != nullptr ? me->GetGameObject() : nullptr;
  if (self == nullptr || AIUtil::GetEntityType(self) != AIUtil::kSoldier) return false;
  GameObject* near[InterruptHelper::kNearbyObjects];
  const int found = TeamManager::GetObjectsInRange(
      self->GetMatrix().GetTranslation(), InterruptHelper::kNearbyRadius, near,
      InterruptHelper::kNearbyObjects, self, TeamManager::kMaskFriend);
  int fighting = 0;
  // Stops at the third fighter, since further ones cannot change the answer.
  for (int i = 0; i < found && fighting < InterruptHelper::kNearbyFighters; ++i) {
    if (!near[i]->IsRtti(kSoldierRtti)) continue;
    const Controllable* unit = near[i]->GetControllable();
    const Controller* c = unit != nullptr ? unit->GetController() : nullptr;
    // The class hash has to be checked before the static_cast, because a soldier may have another
    // kind of controller. Such a soldier is not counted.
    if (c != nullptr && c->IsRtti(UnitController::rttiHashUnitController) &&
        static_cast<const UnitController*>(c)->IsInCombat()) {
      ++fighting;
    }
  }
  if (fighting >= InterruptHelper::kNearbyFighters) {
    self->Charge();
    mNearbyInCombat = true;
  }
  return mNearbyInCombat;
}

// Makes a soldier flee from a grenade. The command carries the grenade's position, while the flee
// command in DamagedObject carries a point beside the unit itself.
bool InterruptHelper::GrenadeEvent(UnitAgent& agent, CmdInfo* cmd) {
  UnitController* ctrl = agent.GetController();
  Controllable* me = agent.GetMe();
  const GameObject* self = me != nullptr ? me->GetGameObject() : nullptr;
  if (ctrl == nullptr || !Reacts(me) || InDanger(self) || !ctrl->IsGrenadeEvent()) return false;
  // With the rules' answers, a null unit passes the gates above and is stopped here, before its
  // entity type is asked for.
  if (!HasWeapon(me) || !agent.GrenadeEventInterrupt()) return false;
  if (AIUtil::GetEntityType(self) != AIUtil::kSoldier) return false;
  *cmd = UnitCombatInfo(UnitCombatInfo::kFlee, ctrl->GetGrenadePos());
  return true;
}

// Answers damage in one of two ways: a unit that can see its attacker and should fight goes for
// the attacker's position, otherwise a soldier moves off a little. The flag leaveSeat is only ever
// set to true here, so the caller must clear it first.
bool InterruptHelper::DamagedObject(UnitAgent& agent, CmdInfo* cmd, bool* leaveSeat) {
  UnitController* ctrl = agent.GetController();
  Controllable* me = agent.GetMe();
  const GameObject* self = me != nullptr ? me->GetGameObject() : nullptr;
  if (ctrl == nullptr || self == nullptr || !Reacts(me) || InDanger(self)) return false;
  if (!ctrl->IsDamaged() || ctrl->GetDamageOwner() == nullptr) return false;
  // The attacker is whatever the damage's owner drives now, so a shot from a vehicle points at the
  // vehicle and not at its driver.
  const GameObject* attacker = DrivenBy(ctrl->GetDamageOwner());
  if (attacker == nullptr) return false;
  const VekVector3 from = attacker->GetMatrix().GetTranslation();
  if (!HasWeapon(me) || !agent.DamagedInterrupt(ctrl->IsShot(), from)) return false;
  const VekVector3 position = self->GetMatrix().GetTranslation();
  const float sight = VisibleDist(me, attacker);
  // Compares squared lengths in all three axes. With a sight of 50 m, an attacker 40 m away
  // passes, as 1600 is less than 2500; one at exactly 50 m does not.
  if (SquaredLength(from - position) < sight * sight && Engage(me, attacker)) {
    *cmd = UnitCombatInfo(UnitCombatInfo::kHeard, from);
    // The command is filled and true is returned even so; Update sees the flag and throws the
    // command away.
    if (CannotMove(self) && !AIUtil::gStayInTurrets && !CanFace(me, from)) *leaveSeat = true;
    return true;
  }
  // Reached when the attacker is out of sight range or not worth engaging. Units other than
  // soldiers then carry on as they were.
  if (AIUtil::GetEntityType(self) != AIUtil::kSoldier) return false;
  // A point within 1 m on each axis; the draws are taken for z, y, then x.
  const float z = (VekRandom::GetGlobalFloat() - 0.5f) * 2.0f;
  const float y = (VekRandom::GetGlobalFloat() - 0.5f) * 2.0f;
  const float x = (VekRandom::GetGlobalFloat() - 0.5f) * 2.0f;
  *cmd = UnitCombatInfo(UnitCombatInfo::kFlee, position + VekVector3{x, y, z});
  return true;
}

// Issues a command that holds a handle to the enemy, not a fixed position as the heard and damage
// commands do.
bool InterruptHelper::SeeEnemy(UnitAgent& agent, CmdInfo* cmd) {
  UnitController* ctrl = agent.GetController();
  Controllable* me = agent.GetMe();
  GameObject* self = me != nullptr ? me->GetGameObject() : nullptr;
  if (ctrl == nullptr || self == nullptr || !Reacts(me) || InDanger(self)) return false;
  GameObject* enemy = ctrl->GetVisibleObject();
  if (enemy == nullptr || !agent.SeeEnemyInterrupt(enemy)) return false;
  // A flyer takes an enemy only while its team has no kEnemy reservation on it, and then makes
  // one, which spreads the team's flyers over different targets. This comes after the agent's
  // filter, so a refused sighting reserves nothing.
  if (self->IsRtti(kFlyerRtti)) {
    if (ReserveManager::GetReservationCountForObject(enemy, self->GetTeam(),
                                                     ReserveManager::kEnemy) != 0) {
      return false;
    }
    ReserveManager::Reserve(enemy, self, ReserveManager::kEnemy);
  }
  // At 11 m the squared distance 121 is above 100 and the enemy is ignored; at exactly 10 m it is
  // still taken.
  if (AIUtil::GetEntityType(self) == AIUtil::kGorvak &&
      SquaredLength(enemy->GetMatrix().GetTranslation() - self->GetMatrix().GetTranslation()) >
          kGorvakSightLimit * kGorvakSightLimit) {
    return false;
  }
  *cmd = UnitCombatInfo(UnitCombatInfo::kSeen, VekHandle<const GameObject>(enemy));
  return true;
}

// Takes the first sound in the controller's list that passes the tests, which need not be the
// nearest.
bool InterruptHelper::HearEnemy(UnitAgent& agent, CmdInfo* cmd) {
  UnitController* ctrl = agent.GetController();
  Controllable* me = agent.GetMe();
  GameObject* self = me != nullptr ? me->GetGameObject() : nullptr;
  if (ctrl == nullptr || self == nullptr || !Reacts(me) || InDanger(self)) return false;
  const VekVector3 position = self->GetMatrix().GetTranslation();
  float range = CombatRange(me);
  // The range is halved before it is squared: 40 m becomes 20 m, so the limit below is 400 and not
  // 1600.
  if (AIUtil::GetEntityType(self) == AIUtil::kGorvak) range *= 0.5f;
  for (int i = 0; i < ctrl->GetAudibleCount(); ++i) {
    const GameObject* heard = ctrl->GetAudible(i);
    if (heard == nullptr || !HasWeapon(me) || !agent.HearEnemyInterrupt(heard)) continue;
    const VekVector3 at = heard->GetMatrix().GetTranslation();
    // Only the ground distance counts, so an enemy high above or far below can still be heard.
    const float dx = at.x - position.x, dz = at.z - position.z;
    if (!(dx * dx + dz * dz < range * range)) continue;
    // A fixed unit that cannot turn to the sound asks to leave its vehicle and ignores the
    // remaining sounds. Returning false lets Update go on to the squad and vehicle checks.
    if (CannotMove(self) && !AIUtil::gStayInTurrets && !CanFace(me, at)) {
      me->SetExitVehicle(nullptr);
      return false;
    }
    *cmd = UnitCombatInfo(UnitCombatInfo::kHeard, at);
    self->HeardEnemy();
    return true;
  }
  return false;
}

// Carries out a squad order. It does not ask Reacts or InDanger, so an order also reaches units
// that ignore other events.
bool InterruptHelper::SquadCommand(UnitAgent& agent, CmdInfo* cmd) {
  UnitController* ctrl = agent.GetController();
  if (ctrl == nullptr || !ctrl->IsSquadCommandEvent()) return false;
  const SquadCommands::SquadCommandOrder order = ctrl->GetSquadCommandEvent();
  // The filter comes before any change, so a refused order leaves the queue and the last squad
  // command as they were.
  if (!agent.SquadCommandInterrupt(order)) return false;
  // A new order replaces older follow and hold commands in the queue, even when it issues no
  // command of its own.
  ctrl->RemoveQueuedCommands(CmdInfo::kFollow);
  ctrl->RemoveQueuedCommands(CmdInfo::kHold);
  Controllable* me = agent.GetMe();
  Character* character = me != nullptr ? me->GetCharacter() : nullptr;
  AcknowledgeOrder(me, character);
  bool issued = false;
  switch (order.type) {
    case 0:
    case 1:
      agent.TakeoffNow();
      // A stand-down from the leader this unit follows ends the squad command.
      if (IsSquadCommand(ctrl->GetCurCmd().command) && order.character != nullptr &&
          order.character == ctrl->GetLastSquadCommand().character) {
        // Ends the running command through the agent's state. Nothing is issued, so Update still
        // tries the later checks.
        agent.SetNextState(Fsm::kDone);
      }
      break;
    case 2: {
      // On foot there is no vehicle, FlyerStartsAirborne answers false and the soldier holds.
      const Controllable* vehicle = character != nullptr ? character->GetVehicle() : nullptr;
      // A pilot of a flyer that starts out airborne does not hold.
      if (FlyerStartsAirborne(vehicle)) break;
      *cmd = UnitCmdInfo(CmdInfo::kHold);
      issued = true;
      break;
    }
    case 3: {
      const GameObject* object = order.object.Get();
      GameObject* issuerUnit = DrivenBy(order.character);
      const GameObject* self = me != nullptr ? me->GetGameObject() : nullptr;
      // The object to follow may no longer exist, and the issuer may have no unit; either way no
      // command results.
      if (object == nullptr || issuerUnit == nullptr) break;
      // A unit that already has others in its group does not follow. A target whose group counts 2
      // is accepted, one with 3 is full.
      if (GroupSize(self) > 1 || GroupSize(object) >= kFollowGroupLimit) break;
      *cmd = UnitFollowInfo(const_cast<GameObject*>(object), issuerUnit);
      issued = true;
      break;
    }
    case 4:
      *cmd = UnitBoardInfo(const_cast<GameObject*>(order.object.Get()));
      issued = true;
      break;
    case 5:
      *cmd = UnitUnBoardInfo();
      // An order at mission time 100 blocks until 120. VehicleNearby respects this time, so the
      // soldier does not climb straight back in, but a board order does not check it.
      if (character != nullptr)
        character->SetVehicleBlockTime(GameHooks::MissionTime() + kUnboardBlock);
      issued = true;
      break;
    default:
      break;
  }
  // Stored after the switch because the stand-down case compares its issuer with the previous
  // order. Orders that issued nothing are stored too.
  ctrl->SetLastSquadCommand(order);
  return issued;
}

// Sends a soldier to a vehicle with an open seat. Every test comes before the reservation, so a
// refused vehicle keeps its seat free for others.
bool InterruptHelper::VehicleNearby(UnitAgent& agent, CmdInfo* cmd) {
  UnitController* ctrl = agent.GetController();
  Controllable* me = agent.GetMe();
  GameObject* self = me != nullptr ? me->GetGameObject() : nullptr;
  if (ctrl == nullptr || self == nullptr || InDanger(self)) return false;
  if (AIUtil::GetEntityType(self) != AIUtil::kSoldier || !ctrl->IsVehicleEvent()) return false;
  // One vehicle is drawn at random, with 3 events index 0, 1 or 2. If it fails a test, the others
  // are not tried in this update.
  const int pick = AIUtil::GetRandomInt(0, ctrl->GetVehicleEventCount() - 1);
  GameObject* vehicle = ctrl->GetVehicleEvent(pick);
  if (vehicle == nullptr || !me->CanEnterVehicle(vehicle)) return false;
  if (ReserveManager::GetOpenReservableSlots(vehicle, self->GetTeam(),
                                             ReserveManager::kVehicleSeat) <= 0) {
    return false;
  }
  if (!agent.VehicleNearbyInterrupt(vehicle)) return false;
  const Character* character = me->GetCharacter();
  // Still refused at the very moment the block time is reached; the clock must be past it.
  if (character != nullptr && !(GameHooks::MissionTime() > character->GetVehicleBlockTime()))
    return false;
  *cmd = UnitBoardInfo(vehicle);
  ReserveManager::Reserve(vehicle, self, ReserveManager::kVehicleSeat);
  return true;
}

bool InterruptHelper::Update(UnitAgent& agent) {
  // Refreshed on each update because AreNearbyUnitsInCombat gets no agent of its own.
  mAgent = &agent;
  UnitController* ctrl = agent.GetController();
  if (ctrl == nullptr) return false;
  CmdInfo cmd;
  bool leaveSeat = false;
  bool issued = GrenadeEvent(agent, &cmd);
  if (!issued) {
    issued = DamagedObject(agent, &cmd, &leaveSeat);
    // The result and the command are both reset, so the checks below start clean and may still
    // issue something in this update.
    if (leaveSeat) {
      // A turret that cannot turn to its attacker leaves the seat instead of fighting.
      if (Controllable* me = agent.GetMe()) me->SetExitVehicle(nullptr);
      issued = false;
      cmd = CmdInfo();
    }
  }
  if (!issued) issued = SeeEnemy(agent, &cmd);
  if (!issued) issued = HearEnemy(agent, &cmd);
  if (!issued) issued = SquadCommand(agent, &cmd);
  if (!issued) issued = VehicleNearby(agent, &cmd);
  // The deadline is tested first, so the agent is not asked once the wait has run out.
  if (!issued && GameHooks::MissionTime() < ctrl->GetSecondaryWaitDeadline() &&
      agent.WaitSecondaryInterrupt()) {
    cmd = UnitWaitSecondaryInfo();
    issued = true;
  }
  // The last resort: only soldiers and Gorvaks that are stuck get the random command, other units
  // do not.
  if (!issued && agent.CheckStuckInterrupt()) {
    Controllable* me = agent.GetMe();
    const GameObject* self = me != nullptr ? me->GetGameObject() : nullptr;
    if (self != nullptr && (self->IsRtti(kSoldierRtti) || self->IsRtti(kGorvakRtti)) &&
        me->IsStuck()) {
      cmd = UnitRandomInfo();
      issued = true;
    }
  }
  if (!issued) return false;
  // The checks only fill the command; it is issued at this one place, so no update issues two.
  agent.IssueInterrupt(cmd);
  return true;
}
