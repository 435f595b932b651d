#include "entity/GameHooks.h"

bool (*GameHooks::isNetworkPlay)() = nullptr;
bool (*GameHooks::isClientWorld)() = nullptr;
bool (*GameHooks::inNetGame)() = nullptr;
float (*GameHooks::netTime)() = nullptr;
float (*GameHooks::turnRatio)() = nullptr;
float (*GameHooks::missionTime)() = nullptr;
int (*GameHooks::turnNumber)() = nullptr;
bool (*GameHooks::isGameOver)() = nullptr;
bool (*GameHooks::isInvincible)() = nullptr;
bool (*GameHooks::isUnlimitedAmmo)() = nullptr;
int (*GameHooks::spawnInvincibility)() = nullptr;
const uint16_t* (*GameHooks::localize)(uint32_t) = nullptr;
int (*GameHooks::joystickIndex)(int) = nullptr;
void (*GameHooks::rumble)(int, const float (&)[6]) = nullptr;
void (*GameHooks::hitFlash)(int, float, float, int) = nullptr;
int (*GameHooks::profileTeamDamage)() = nullptr;
bool (*GameHooks::sessionTeamDamage)() = nullptr;
bool (*GameHooks::isSmallSoldierMode)() = nullptr;
bool (*GameHooks::isLocalTurn)() = nullptr;
bool (*GameHooks::isMouseMode)(int) = nullptr;
void (*GameHooks::weaponToolTip)(int) = nullptr;
bool (*GameHooks::isInsideAnyCamera)(const VekVector3&, float, float) = nullptr;
bool (*GameHooks::isToolTipAlive)(int) = nullptr;
void (*GameHooks::updateToolTipStatus)(int, bool) = nullptr;
Character* (*GameHooks::localCharacter)(int) = nullptr;
void (*GameHooks::setStatusRepairTool)(int, const Weapon*) = nullptr;

void GameHooks::Reset() {
  isNetworkPlay = nullptr;
  isClientWorld = nullptr;
  inNetGame = nullptr;
  netTime = nullptr;
  turnRatio = nullptr;
  missionTime = nullptr;
  turnNumber = nullptr;
  isGameOver = nullptr;
  isInvincible = nullptr;
  isUnlimitedAmmo = nullptr;
  spawnInvincibility = nullptr;
  localize = nullptr;
  joystickIndex = nullptr;
  rumble = nullptr;
  hitFlash = nullptr;
  profileTeamDamage = nullptr;
  sessionTeamDamage = nullptr;
  isSmallSoldierMode = nullptr;
  isLocalTurn = nullptr;
  isMouseMode = nullptr;
  weaponToolTip = nullptr;
  isInsideAnyCamera = nullptr;
  isToolTipAlive = nullptr;
  updateToolTipStatus = nullptr;
  localCharacter = nullptr;
  setStatusRepairTool = nullptr;
}
