#pragma once
// CombatUtil: the AI's combat settings. Placeholder until the AI is built: only the skill
// flag that the state machine clears is kept; no weapon constraint is met and no weapon counts
// as a sniper weapon.

#include <cstdint>

class Controllable;
class GameObject;
class Weapon;

class CombatUtil {
 private:
  static inline int sDamageEvents = 0;

 public:
  // Whether the unit's current weapon may fire at the object now.
  static bool TestWpnConstraintsObj(Controllable* unit, const GameObject* target);
  static bool IsSniperWpn(const Weapon* weapon);
  // Tells the AI that unit attacks target (may be null) with the weapon's trigger. Placeholder:
  // only counts the reports (DamageEventCount).
  static void SendDamageEvent(Controllable* unit, const GameObject* target, const int8_t* trigger);
  static int DamageEventCount() { return sDamageEvents; }
  static bool gAlreadySetSkill;  // the AI skill was set for the coming mission
  static void SetAISkill(int friendOffset, int enemyOffset);
  static int gPlayerSkillLevel;  // skill of the bots on the player's side
  static int gEnemySkillLevel;   // skill of the bots on the other side
  // The aim values of the two sides (AIUtil::DumbDown): the medium level's until the skill
  // levels are applied.
  static inline float gPlayerMaxAngAccn = 1.9f, gPlayerDamping = 1.9f, gPlayerSpread = 1.6f,
                      gPlayerYawSpread = 1.0f;
  static inline float gEnemyMaxAngAccn = 1.9f, gEnemyDamping = 1.9f, gEnemySpread = 1.6f,
                      gEnemyYawSpread = 1.0f;
};
