#pragma once
// CombatUtil: the AI's combat settings. Placeholder until the AI is built: only the skill
// flag that the state machine clears is kept.

class CombatUtil {
 public:
  static bool gAlreadySetSkill;  // the AI skill was set for the coming mission
  static void SetAISkill(int friendOffset, int enemyOffset);
  static int gPlayerSkillLevel;  // skill of the bots on the player's side
  static int gEnemySkillLevel;   // skill of the bots on the other side
};
