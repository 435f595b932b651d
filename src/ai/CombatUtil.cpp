#include "ai/CombatUtil.h"

#include "core/VekNotBuilt.h"

bool CombatUtil::gAlreadySetSkill = false;
int CombatUtil::gPlayerSkillLevel = 1;
int CombatUtil::gEnemySkillLevel = 1;

void CombatUtil::SetAISkill(int, int) { gAlreadySetSkill = true; }

bool CombatUtil::TestWpnConstraintsObj(Controllable*, const GameObject*) {
  VEK_NOT_BUILT("CombatUtil::TestWpnConstraintsObj");
  return false;
}

bool CombatUtil::IsSniperWpn(const Weapon*) { return false; }

void CombatUtil::SendDamageEvent(Controllable*, const GameObject*, const int8_t*) {
  VEK_NOT_BUILT("CombatUtil::SendDamageEvent");
  ++sDamageEvents;
}
