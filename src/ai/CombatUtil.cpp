#include "ai/CombatUtil.h"

bool CombatUtil::gAlreadySetSkill = false;
int CombatUtil::gPlayerSkillLevel = 1;
int CombatUtil::gEnemySkillLevel = 1;

void CombatUtil::SetAISkill(int, int) { gAlreadySetSkill = true; }
