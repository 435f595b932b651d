#pragma once
// GameHooks: what the game asks of the layers above it (the network game, the spine, the
// interface, the controls). Those layers sit above the game and install these hooks at start-up
// (the spine's set-up); the game never includes their headers. A hook that is not installed
// gives the answer of a game without networking, not over, without texts or controllers, which
// is what tests run with unless they install their own.

#include <cstdint>

class Character;
class CommandPost;
class GameObject;
class Weapon;
struct ProcessedInputs;
class VekMatrix;
struct VekVector3;

struct GameHooks {
  // Network play is on (in the shell: the network-enabled-next flag).
  static bool (*isNetworkPlay)();
  // The world being simulated is a client world (networking on and the on-client flag set).
  static bool (*isClientWorld)();
  // A network session runs (spawn protection applies).
  static bool (*inNetGame)();
  // The network time in seconds.
  static float (*netTime)();
  // How far the frame lies between the last two turns, 0..1.
  static float (*turnRatio)();
  // The mission time in seconds.
  static float (*missionTime)();
  // The network game's turn number.
  static int (*turnNumber)();
  // The match is over: damage no longer counts.
  static bool (*isGameOver)();
  // The invincibility cheat is on.
  static bool (*isInvincible)();
  // The "unlimitedammo" console variable is on.
  static bool (*isUnlimitedAmmo)();
  // Seconds after spawning during which a human player takes no damage in a network session.
  static int (*spawnInvincibility)();
  // The localized UTF-16 text of a key hash; null when the level's texts have none.
  static const uint16_t* (*localize)(uint32_t keyHash);
  // The same, with the text database's missing-key marker for a key it does not have.
  static const uint16_t* (*localizeOrMarker)(uint32_t keyHash);
  // The loaded world's file name (the level's own texts are keyed by it); "" before a load.
  static const char* (*worldFileName)();
  // The map displays rebuild their markers for a character that changed team.
  static void (*mapChangeTeams)(const Character* character);
  // The first-person choice (0 or 1) of the local profile of that name; -1 when none has it.
  static int (*profileFirstPerson)(const char* profileName);
  // A player's machine uses the cockpit (first-person) camera in a network game.
  static bool (*isCockpitCam)(int playerIndex);
  // The local controller of a player slot, or -1.
  static int (*joystickIndex)(int playerIndex);
  // Rumble on a player's controller. The six values: light duration, heavy duration, heavy
  // strength, light strength, light delay, heavy delay (seconds and 0..1). `rumble` holds the
  // strengths for the durations, `rumbleFade` lets them fall to zero over the durations, and
  // `rumbleAndDecay` takes the light and heavy decays (per second) as values 7 and 8.
  static void (*rumble)(int playerIndex, const float (&values)[6]);
  static void (*rumbleFade)(int playerIndex, const float (&values)[6]);
  static void (*rumbleAndDecay)(int playerIndex, const float (&values)[8]);
  // A whole envelope: light strength, heavy strength, heavy decay, light decay, light delay,
  // heavy delay, heavy duration, light duration (the rumble regions' order), strengths as given.
  static void (*rumbleEnvelope)(int playerIndex, const float (&values)[8]);
  // Ends the player's intermittent rumble (its pad goes still).
  static void (*stopIntermittentRumble)(int playerIndex);
  // A red flash on a controller's view: duration, fade-out (seconds) and alpha 0..255.
  static void (*hitFlash)(int joystickIndex, float duration, float fadeOut, int alpha);

  // Player profile 0's team-damage percentage, or -1 when there is no profile.
  static int (*profileTeamDamage)();
  // The session's team-damage option.
  static bool (*sessionTeamDamage)();
  // The small-soldier mode of the player profiles is on.
  static bool (*isSmallSoldierMode)();
  // The spawn screen is open (soldiers behind it are drawn at low detail).
  static bool (*isSpawnScreenShown)();
  // The turn being simulated is this machine's own turn (offline every turn is).
  static bool (*isLocalTurn)();
  // Whether a sphere (centre, radius in metres) lies inside some camera's view, with extra
  // metres added to the view's range. Not installed: no camera sees it.
  static bool (*isInsideAnyCamera)(const VekVector3& centre, float radius, float extra);
  // The interface's tool tips: whether one of a type can still be shown, and its status.
  static bool (*isToolTipAlive)(int type);
  static void (*updateToolTipStatus)(int type, bool done);
  // The tool tip shown now closes at once.
  static void (*closeToolTip)();
  // The character of the local player of a viewport, or null.
  static Character* (*localCharacter)(int viewport);
  // The repair tool a local controller's status display shows (null clears it).
  static void (*setStatusRepairTool)(int joystickIndex, const Weapon* tool);
  // Lights a local controller's damage arrow for a hit from a direction in the unit's frame.
  static void (*damageArrow)(int joystickIndex, const VekVector3& direction);

  // The player steers with the mouse.
  static bool (*isMouseMode)(int playerIndex);
  // Shows the weapon-switch tool tip of a weapon channel (0 or 1).
  static void (*weaponToolTip)(int channel);
  // A local controller's soldier changed his zoom factor since the last frame: his view's scope
  // counts the change as a new start of zooming.
  static void (*scopeZoomChanged)(int joystickIndex);
  // Closes the pause menu of a local controller's view (a player who spawns leaves it).
  static void (*closePauseMenu)(int joystickIndex);

  // The network game's side of the players' moves and replicated objects.
  // The move record of a player slot that the player's controller reads; null: none.
  static ProcessedInputs* (*playerInputs)(int playerIndex);
  // In a network game, whether the player's last vehicle entry has reached every machine, so
  // that he may leave again. Not installed: he may.
  static bool (*canExitVehicle)(int playerIndex);
  // Notes the turn on which a player entered a vehicle.
  static void (*enterVehicleTurn)(int playerIndex);
  // How many players play on this machine's screen. Not installed: one.
  static int (*numLocalPlayers)();
  // The session's auto-aim option of a network game.
  static bool (*isNetAutoAim)();
  // On a client world off the local turn, whether a replicated object is skipped this turn.
  static bool (*isSkipped)(const GameObject* object);
  // A point lies within 100 units in x and in z of a local player's followed object, as the
  // last update read placed it (the client world's posts count units only there).
  static bool (*isNearLocalPlayer)(const VekVector3& point);
  // The replicated kinds tell the network game of each object at the end of its construction
  // and at the start of its destruction (the host world files it for replication).
  static void (*netCreated)(GameObject* object);
  static void (*netDestroyed)(GameObject* object);
  // A client world's object lets go of everything that points at it (characters, seats,
  // first-person views): a character changing role keeps no link into his old unit's copy.
  static void (*netUnlink)(GameObject* object);
  // The map displays show an object (with its icon when shown) from now on, and no more.
  static void (*mapAddTarget)(const GameObject* object, bool shown);
  static void (*mapRemoveTarget)(const GameObject* object);
  // The map displays show a command post's icon from now on, and no more.
  static void (*mapAddPost)(CommandPost* post);
  static void (*mapRemovePost)(const CommandPost* post);

  // The network game's replay checks of a watched player's values (kind 0 position, 1 velocity,
  // 2 direction, 3 a value with its tolerance); they change nothing in the game.
  static void (*netCheck)(int kind, uint32_t player, float value, float tolerance);

  // Every hook back to its default.
  static void Reset();

  // The answers, with the defaults when a hook is not installed.
  static bool NetworkPlay() { return isNetworkPlay && isNetworkPlay(); }
  static bool ClientWorld() { return NetworkPlay() && isClientWorld && isClientWorld(); }
  static bool InNetGame() { return inNetGame && inNetGame(); }
  static void NetCheck(int kind, int player, float value, float tolerance = 0.0f) {
    if (netCheck && player >= 0) netCheck(kind, uint32_t(player), value, tolerance);
  }
  static float NetTime() { return netTime ? netTime() : 0.0f; }
  static float TurnRatio() { return turnRatio ? turnRatio() : 1.0f; }
  static float MissionTime() { return missionTime ? missionTime() : 0.0f; }
  static int TurnNumber() { return turnNumber ? turnNumber() : 0; }
  static bool GameOver() { return isGameOver && isGameOver(); }
  static bool Invincible() { return isInvincible && isInvincible(); }
  static bool UnlimitedAmmo() { return isUnlimitedAmmo && isUnlimitedAmmo(); }
  static int SpawnInvincibility() { return spawnInvincibility ? spawnInvincibility() : 0; }
  static const uint16_t* Localize(uint32_t key) { return localize ? localize(key) : nullptr; }
  // A display text: the key's text, else the marker of a missing key (null without a database).
  static const uint16_t* LocalizeOrMarker(uint32_t key) {
    const uint16_t* text = Localize(key);
    return text || localizeOrMarker == nullptr ? text : localizeOrMarker(key);
  }
  static const char* WorldFileName() {
    const char* name = worldFileName ? worldFileName() : nullptr;
    return name ? name : "";
  }
  static void MapChangeTeams(const Character* character) {
    if (mapChangeTeams) mapChangeTeams(character);
  }
  static int ProfileFirstPerson(const char* name) {
    return profileFirstPerson ? profileFirstPerson(name) : -1;
  }
  static bool CockpitCam(int player) { return isCockpitCam && isCockpitCam(player); }
  static int ProfileTeamDamage() { return profileTeamDamage ? profileTeamDamage() : -1; }
  static bool SessionTeamDamage() { return !sessionTeamDamage || sessionTeamDamage(); }
  static int JoystickIndex(int player) { return joystickIndex ? joystickIndex(player) : -1; }
  static bool SmallSoldierMode() { return isSmallSoldierMode && isSmallSoldierMode(); }
  static bool SpawnScreenShown() { return isSpawnScreenShown && isSpawnScreenShown(); }
  static bool LocalTurn() { return !isLocalTurn || isLocalTurn(); }
  static bool MouseMode(int player) { return isMouseMode && isMouseMode(player); }
  static void WeaponToolTip(int channel) {
    if (weaponToolTip) weaponToolTip(channel);
  }
  static void ScopeZoomChanged(int joystickIndex) {
    if (scopeZoomChanged && joystickIndex >= 0) scopeZoomChanged(joystickIndex);
  }
  static void ClosePauseMenu(int joystickIndex) {
    if (closePauseMenu && joystickIndex >= 0) closePauseMenu(joystickIndex);
  }
  static bool InsideAnyCamera(const VekVector3& centre, float radius, float extra) {
    return isInsideAnyCamera && isInsideAnyCamera(centre, radius, extra);
  }
  static ProcessedInputs* PlayerInputs(int player) { return playerInputs ? playerInputs(player) : nullptr; }
  static bool CanExitVehicle(int player) { return !canExitVehicle || canExitVehicle(player); }
  static int NumLocalPlayers() { return numLocalPlayers ? numLocalPlayers() : 1; }
  static void EnterVehicleTurn(int player) {
    if (enterVehicleTurn) enterVehicleTurn(player);
  }
  static bool NetAutoAim() { return isNetAutoAim && isNetAutoAim(); }
  static bool Skipped(const GameObject* object) { return isSkipped && isSkipped(object); }
  static bool NearLocalPlayer(const VekVector3& point) {
    return !isNearLocalPlayer || isNearLocalPlayer(point);
  }
  static void NetCreated(GameObject* object) {
    if (netCreated) netCreated(object);
  }
  static void NetDestroyed(GameObject* object) {
    if (netDestroyed) netDestroyed(object);
  }
  static void NetUnlink(GameObject* object) {
    if (netUnlink) netUnlink(object);
  }
  static void MapAddTarget(const GameObject* object, bool shown) {
    if (mapAddTarget) mapAddTarget(object, shown);
  }
  static void MapRemoveTarget(const GameObject* object) {
    if (mapRemoveTarget) mapRemoveTarget(object);
  }
  static void MapAddPost(CommandPost* post) {
    if (mapAddPost) mapAddPost(post);
  }
  static void MapRemovePost(const CommandPost* post) {
    if (mapRemovePost) mapRemovePost(post);
  }
  static bool ToolTipAlive(int type) { return isToolTipAlive && isToolTipAlive(type); }
  static void ToolTipStatus(int type, bool active) {
    if (updateToolTipStatus) updateToolTipStatus(type, active);
  }
  static void CloseToolTip() {
    if (closeToolTip) closeToolTip();
  }
  // A hit on a unit a player controls (direction in world space, the unit's matrix): a local
  // player's view shows where it came from.
  static void DamageArrow(int playerIndex, const VekMatrix& unit, const VekVector3& direction);
  static Character* LocalCharacter(int viewport) { return localCharacter ? localCharacter(viewport) : nullptr; }
  // What every machine makes for itself (footsteps, footprints, splashes) is made once:
  // offline, or in the client world on the local turn.
  static bool MakesLocalEffects() { return !NetworkPlay() || (ClientWorld() && LocalTurn()); }
};
