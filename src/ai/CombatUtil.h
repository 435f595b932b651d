#pragma once
// CombatUtil: the static rules every AI combat decision goes through.
//
// Weapon geometry: the ranges of a unit's weapons (the effective maximum range scales the
// definition's range by the unit's distance factor without letting the factor carry it past
// the ordnance's reach), the lined-up test that gates AI fire, the constraint tests the firing
// code asks before an AI pulls the trigger, the turret facing tests and the damage event that
// tells AI units who shot at them.
//
// Response: SelectCombatResponse picks a weapon (and may switch to it) and the attack pattern a
// unit runs against a target, by the two units' kinds, the unit's soldier type, the chosen
// weapon's label, the enemy skill level, the level's dense-environment flag and the unit's own
// random seed.
//
// Skill: two skill levels (the local player's side and the other side) and the four aim values
// each gives the AI's aiming (AIUtil::DumbDown). Main thread only.

#include <cstdint>

#include "core/VekVector3.h"

class Controllable;
class GameObject;
class MountedTurretClass;
class UnitController;
class Weapon;
class WeaponClass;

class CombatUtil {
 public:
  // --- Skill levels ---------------------------------------------------------------------------
  static constexpr int MIN_DIFFICULTY = 1;
  static constexpr int MAX_DIFFICULTY = 20;
  static constexpr int EASY_PLAYER_DIFFICULTY = 6;
  static constexpr int MEDIUM_PLAYER_DIFFICULTY = 4;
  static constexpr int HARD_PLAYER_DIFFICULTY = 4;
  static constexpr int EASY_ENEMY_DIFFICULTY = 4;
  static constexpr int MEDIUM_ENEMY_DIFFICULTY = 14;
  static constexpr int HARD_ENEMY_DIFFICULTY = 17;

  static int gPlayerSkillLevel;  // bots on the local player's side
  static int gEnemySkillLevel;   // every other bot
  // Set once levels are fixed for the coming mission (cleared by the shell); nothing sets it.
  static bool gAlreadySetSkill;
  // The aim values of the two sides; the medium levels' until the skill is applied.
  static inline float gPlayerMaxAngAccn = 1.054f, gPlayerDamping = 1.054f,
                      gPlayerSpread = 2.677f, gPlayerYawSpread = 1.769f;
  static inline float gEnemyMaxAngAccn = 1.9f, gEnemyDamping = 1.9f, gEnemySpread = 1.6f,
                      gEnemyYawSpread = 1.0f;

  // Both levels from the difficulty preference (1 easy, 2 medium, 3 hard, else medium) plus the
  // offsets, clamped to 1..20; then the aim values.
  static void SetAISkill(int playerOffset, int enemyOffset);
  // The levels for a preference and offsets (what SetAISkill sets).
  static void SkillLevelsFor(int preference, int playerOffset, int enemyOffset, int* player,
                             int* enemy);
  // The eight aim values from the current levels.
  static void SetAIAimValues();
  // One aim value at a level: easy..medium below level 14, medium..hard from it.
  static float AimValue(int level, float easy, float medium, float hard);
  static void SetDenseEnvironment(bool dense) { sDenseEnvironment = dense; }
  static bool IsDenseEnvironment() { return sDenseEnvironment; }
  // Per mission: the dense-environment flag of the last mission does not carry over.
  static void Init();
  static void Reset() {}

  // --- Ranges ---------------------------------------------------------------------------------
  // Of the current weapon, which must exist.
  static float GetWeaponMinRange(const Controllable* unit);
  static float GetWeaponOptimalRange(const Controllable* unit);
  static float GetWeaponMaxRange(const Controllable* unit);
  // The effective maximum range of a definition held by the unit: an unset maximum range is
  // doubled off foot, scaled by the distance factor, but no further than the ordnance's reach
  // unless the unscaled range is already beyond it.
  static float EffectiveMaxRange(const Controllable* unit, const WeaponClass* definition);
  // Effective maximum range of the current weapon plus 5 s at the unit's maximum speed.
  static float GetCombatRange(const Controllable* unit);
  // The largest combat range over every weapon and every stage of its charge chain; 0 without
  // weapons.
  static float GetMaxCombatRange(const Controllable* unit);
  static bool HasNoWeapons(const Controllable* unit);
  // A scoped weapon of zoom 6 or more.
  static bool IsSniperWpn(const Weapon* weapon);

  enum Label : int32_t {
    LABEL_PISTOL = 0,
    LABEL_RIFLE = 1,
    LABEL_GRENADE = 2,
    LABEL_HEAVY = 3,
    LABEL_OTHER = 4,
    LABEL_TOOL = 6,
  };
  static Label GetWeaponLabel(const Weapon* weapon);
  static Label LabelOfAnimation(int kind);

  // --- Firing ---------------------------------------------------------------------------------
  // The current weapon points at P: a sniper soldier within 0.25 m of the aim line; others
  // within 22.5 degrees (45 for melee), the aimer turned there too (not for melee), and beyond
  // 50 m within 20 m of the aim line.
  static bool IsTargetLinedUpPos(const Controllable* unit, const VekVector3& point);
  static bool IsTargetLinedUpObj(const Controllable* unit, const GameObject* target);
  // May the unit fire its current weapon at its current AI target (which target must be) now.
  static bool TestWpnConstraintsObj(Controllable* unit, const GameObject* target);
  static bool TestWpnConstraintsPos(Controllable* unit, const VekVector3& aim,
                                    const VekVector3& target);
  // Whether a turret (with its definition and carrier) can turn toward the position; a
  // position on the turret itself passes the pitch test.
  static bool CanTurretFaceDisturbance(const Controllable* turret,
                                       const MountedTurretClass* definition,
                                       const GameObject* carrier, const VekVector3& position);
  // Whether any turret of an armed building can.
  static bool CanFaceDisturbance(const GameObject* building, const VekVector3& position);
  // Tells the AI units riding in the target (or the trigger's target when null) that the
  // shooter fired at them; nobody when the shooter's side is not hostile to the target's.
  static void SendDamageEvent(Controllable* shooter, const GameObject* target,
                              const int8_t* trigger);
  // Calls of SendDamageEvent so far (for tests of the callers).
  static int DamageEventCount() { return sDamageEvents; }

  // --- Response -------------------------------------------------------------------------------
  // Writes the pattern (an AttackPatterns::State), its cover chance and whether a usable
  // weapon was found; with switchWeapon the unit is told to take the chosen weapon. True when
  // the pattern is not StateNone.
  static bool SelectCombatResponse(Controllable* unit, const GameObject* target, int32_t* state,
                                   float* param, bool* weaponFound, bool switchWeapon);
  // The regular infantry pattern (an AttackPatterns::State) for a unit's seed, whether its
  // weapon is in range, its label, the enemy skill level and the hard preference; param gets
  // the cover chance. -1 leaves the response as it was (a grenade out of range, a negative
  // seed).
  static int32_t RegularInfantryState(int32_t seed, bool inRange, Label label, int skill,
                                      bool harder, float* param);
  // Whether the controller's unit would fight the target (no weapon switch).
  static bool EngageInCombat(const UnitController* controller, const GameObject* target);
  static bool EngageInCombat(const Controllable* unit, const GameObject* target);

 private:
  static inline bool sDenseEnvironment = false;
  static inline int sDamageEvents = 0;
};
