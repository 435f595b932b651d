#include "ai/CombatUtil.h"

bool CombatUtil::gAlreadySetSkill = false;

void CombatUtil::SetAISkill(int, int) { gAlreadySetSkill = true; }
