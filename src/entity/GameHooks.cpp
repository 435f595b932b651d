/*
 * Gives storage to a set of static function pointers through which game code can call out for
 * network state, timing, rumble, tooltips, map markers and the like without linking to whoever
 * supplies them. Each pointer starts null, is filled in from outside this code, and goes back to
 * null in Reset. DamageArrow shows the path of a call: it checks that its pointer is installed,
 * turns the player index into a joystick index, converts the data, then calls through the pointer.
 * The pointers are shared by the whole program, so installing one replaces it for every caller.
 */
#include "entity/GameHooks.h"

#include "core/VekMatrix.h"
#include "core/VekVector3.h"

// A null initializer is a constant, so these pointers are set before any static constructor runs.
// A hook installed by such a constructor is therefore not wiped later by this definition.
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
const uint16_t* (*GameHooks::localizeOrMarker)(uint32_t) = nullptr;
const char* (*GameHooks::worldFileName)() = nullptr;
void (*GameHooks::mapChangeTeams)(const Character*) = nullptr;
bool (*GameHooks::isCockpitCam)(int) = nullptr;
int (*GameHooks::profileFirstPerson)(const char*) = nullptr;
void (*GameHooks::netCheck)(int, uint32_t, float, float) = nullptr;
int (*GameHooks::joystickIndex)(int) = nullptr;
// The array length is part of the signature: a function taking eight floats cannot be installed
// here, nor can a caller pass an array of another size.
void (*GameHooks::rumble)(int, const float (&)[6]) = nullptr;
void (*GameHooks::rumbleAndDecay)(int, const float (&)[8]) = nullptr;
void (*GameHooks::rumbleFade)(int, const float (&)[6]) = nullptr;
void (*GameHooks::rumbleEnvelope)(int, const float (&)[8]) = nullptr;
void (*GameHooks::stopIntermittentRumble)(int) = nullptr;
void (*GameHooks::hitFlash)(int, float, float, int) = nullptr;
int (*GameHooks::profileTeamDamage)() = nullptr;
bool (*GameHooks::sessionTeamDamage)() = nullptr;
bool (*GameHooks::isSmallSoldierMode)() = nullptr;
bool (*GameHooks::isSpawnScreenShown)() = nullptr;
bool (*GameHooks::isLocalTurn)() = nullptr;
bool (*GameHooks::isMouseMode)(int) = nullptr;
void (*GameHooks::weaponToolTip)(int) = nullptr;
void (*GameHooks::scopeZoomChanged)(int) = nullptr;
void (*GameHooks::closePauseMenu)(int) = nullptr;
bool (*GameHooks::isInsideAnyCamera)(const VekVector3&, float, float) = nullptr;
bool (*GameHooks::isToolTipAlive)(int) = nullptr;
void (*GameHooks::updateToolTipStatus)(int, bool) = nullptr;
void (*GameHooks::closeToolTip)() = nullptr;
Character* (*GameHooks::localCharacter)(int) = nullptr;
void (*GameHooks::setStatusRepairTool)(int, const Weapon*) = nullptr;
void (*GameHooks::damageArrow)(int, const VekVector3&) = nullptr;
ProcessedInputs* (*GameHooks::playerInputs)(int) = nullptr;
bool (*GameHooks::canExitVehicle)(int) = nullptr;
void (*GameHooks::enterVehicleTurn)(int) = nullptr;
int (*GameHooks::numLocalPlayers)() = nullptr;
bool (*GameHooks::isNetAutoAim)() = nullptr;
bool (*GameHooks::isSkipped)(const GameObject*) = nullptr;
bool (*GameHooks::isNearLocalPlayer)(const VekVector3&) = nullptr;
void (*GameHooks::netCreated)(GameObject*) = nullptr;
void (*GameHooks::netDestroyed)(GameObject*) = nullptr;
void (*GameHooks::netUnlink)(GameObject*) = nullptr;
void (*GameHooks::mapAddTarget)(const GameObject*, bool) = nullptr;
void (*GameHooks::mapRemoveTarget)(const GameObject*) = nullptr;
void (*GameHooks::mapAddPost)(CommandPost*) = nullptr;
void (*GameHooks::mapRemovePost)(const CommandPost*) = nullptr;

// Every pointer defined above needs its line here too; one left out would keep calling its old
// target after a reset. Nothing is called or saved, so the order is free, a second Reset changes
// nothing, and hooks must be installed again afterwards.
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
  localizeOrMarker = nullptr;
  worldFileName = nullptr;
  mapChangeTeams = nullptr;
  isCockpitCam = nullptr;
  profileFirstPerson = nullptr;
  netCheck = nullptr;
  joystickIndex = nullptr;
  rumble = nullptr;
  rumbleAndDecay = nullptr;
  rumbleFade = nullptr;
  rumbleEnvelope = nullptr;
  stopIntermittentRumble = nullptr;
  hitFlash = nullptr;
  profileTeamDamage = nullptr;
  sessionTeamDamage = nullptr;
  isSmallSoldierMode = nullptr;
  isSpawnScreenShown = nullptr;
  isLocalTurn = nullptr;
  isMouseMode = nullptr;
  weaponToolTip = nullptr;
  scopeZoomChanged = nullptr;
  closePauseMenu = nullptr;
  isInsideAnyCamera = nullptr;
  isToolTipAlive = nullptr;
  updateToolTipStatus = nullptr;
  closeToolTip = nullptr;
  localCharacter = nullptr;
  setStatusRepairTool = nullptr;
  damageArrow = nullptr;
  playerInputs = nullptr;
  canExitVehicle = nullptr;
  enterVehicleTurn = nullptr;
  numLocalPlayers = nullptr;
  isNetAutoAim = nullptr;
  isSkipped = nullptr;
  isNearLocalPlayer = nullptr;
  netCreated = nullptr;
  netDestroyed = nullptr;
  netUnlink = nullptr;
  mapAddTarget = nullptr;
  mapRemoveTarget = nullptr;
  mapAddPost = nullptr;
  mapRemovePost = nullptr;
}

void GameHooks::DamageArrow(int playerIndex, const VekMatrix& unit, const VekVector3& direction) {
  // Calling through a null function pointer is undefined, so the hook is tested first. Index 0 is
  // a valid player; only negative ones stop here.
  if (damageArrow == nullptr || playerIndex < 0) return;
  // The hook is addressed by joystick, not by player, and the two numbers need not match. A
  // negative result means there is no joystick to show the arrow to.
  const int joystick = JoystickIndex(playerIndex);
  if (joystick < 0) return;
  // The inverse of the unit's rotation turns the hit into its own frame.
  damageArrow(joystick, unit.GetInverseFast().ApplyRotation(direction));
}
