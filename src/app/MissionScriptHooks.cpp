/*
 * Connects the script library's hook table to the game's managers. Install stores the addresses of
 * the functions here and of some managers' own; the script library later calls them through that
 * table. Most adapters only convert arguments or results before passing them on. The reinforcement
 * override is split in two: one function gathers the session from the network globals and the
 * playlist, the other decides from its arguments alone.
 */
#include "app/MissionScriptHooks.h"

#include "ai/AIUtil.h"
#include "ai/CombatUtil.h"
#include "ai/HintManager.h"
#include "ai/SquadCommands.h"
#include "ai/VehicleManager.h"
#include "app/CommandLineSettings.h"
#include "app/LoadUtil.h"
#include "core/VekNotBuilt.h"
#include "entity/Controllable.h"
#include "net/game/NetGame.h"
#include "net/transport/MissionPlayList.h"
#include "rules/Character.h"
#include "rules/Objective.h"
#include "rules/PlanetaryBonusManager.h"
#include "rules/SpawnManager.h"
#include "rules/TeamManager.h"
#include "rules/TriggerRegionManager.h"

namespace {

using AIValue = Lua_Callbacks::AIValue;

void ReadDataFileInGame(const char* name) {
  LoadUtil::ReadDataFileOnHeap(name, -1, nullptr, 0, nullptr, 0);
}

// The script gets a plain yes or no: every result of Objective::Add other than kAdded becomes
// false.
bool AddMissionObjective(int team, const char* colour, const char* key) {
  return Objective::Add(team, colour, key) == Objective::kAdded;
}

// Offline the player's own unit dies at once; in a network game the host carries it out.
void PlayerSuicide(int player) {
  if (NetGameNetworkingEnabled()) {
    VEK_NOT_BUILT("NetGame::RequestSuicide");
    return;
  }
  // The spawn manager, the player's character and its unit may each be missing; the call then does
  // nothing.
  SpawnManager* spawn = SpawnManager::Instance();
  Character* character = spawn ? spawn->FindPlayer(player) : nullptr;
  if (Controllable* unit = character ? character->GetUnit() : nullptr) unit->Kill();
}

int SkillLevel(bool player) {
  return player ? CombatUtil::gPlayerSkillLevel : CombatUtil::gEnemySkillLevel;
}

void SetSkillLevel(bool player, int level) {
  (player ? CombatUtil::gPlayerSkillLevel : CombatUtil::gEnemySkillLevel) = level;
  // Runs after the store, whichever side's level changed, so the aim values are set with the new
  // level in place.
  CombatUtil::SetAIAimValues();
}

// Every setting arrives as a double and is narrowed to its target's type. Switches count any
// nonzero value as on, so 0.5 enables them; snipe ranges drop the fraction, so 89.9 becomes 89. A
// value of which without a case changes nothing.
void SetAIValue(AIValue which, double value) {
  switch (which) {
    case AIValue::kMinFlyHeight: AIUtil::gMinFlyHeight = float(value); break;
    case AIValue::kMaxFlyHeight: AIUtil::gMaxFlyHeight = float(value); break;
    case AIValue::kMinPlayerFlyHeight: AIUtil::gMinPlayerFlyHeight = float(value); break;
    case AIValue::kMaxPlayerFlyHeight: AIUtil::gMaxPlayerFlyHeight = float(value); break;
    case AIValue::kStationaryWaitTime: AIUtil::gStationaryWaitTime = float(value); break;
    case AIValue::kAllowBlindJetJumps: AIUtil::gAIAllowBlindJetJumps = value != 0.0; break;
    case AIValue::kStayInTurrets: AIUtil::gStayInTurrets = value != 0.0; break;
    case AIValue::kAttackerSnipeRange: HintManager::gAttackerSnipeRange = int32_t(value); break;
    case AIValue::kDefenderSnipeRange: HintManager::gDefenderSnipeRange = int32_t(value); break;
    case AIValue::kDenseEnvironment: CombatUtil::SetDenseEnvironment(value != 0.0); break;
    case AIValue::kVehicleNotifyRadius: VehicleManager::SetNotifyRadius(float(value)); break;
  }
}

bool CurrentAutoNetReinforcements(int counts[2]) {
  // Built afresh on each call, so the answer follows the current network flags and playlist
  // position.
  MissionScriptHooks::Session session;
  session.networked = NetGameNetworkingEnabled();
  session.host = netIsHost || netHostIndex >= 0;
  session.dedicated = !netIsClient;
  session.missionIndex = MissionPlayList::GetIdxAutoNetMission();
  return MissionScriptHooks::AutoNetReinforcements(session, gCommandLine.autoNetMissions, counts);
}

}  // namespace

bool MissionScriptHooks::AutoNetReinforcements(const Session& session,
                                               std::span<const AutoNetMissionRequest> missions,
                                               int counts[2]) {
  // Every refusal returns before counts is written, so the caller's numbers survive a false
  // result.
  if (!session.networked || !session.host || !session.dedicated || missions.empty()) return false;
  // The size is compared before it is narrowed to int. With 40 entries listed is 32: index 31 is
  // accepted, 32 refused. With 3 entries, index 3 is refused.
  const int listed = missions.size() < size_t(kMaxAutoNetMissions) ? int(missions.size())
                                                                    : kMaxAutoNetMissions;
  if (session.missionIndex < 0 || session.missionIndex >= listed) return false;
  counts[0] = missions[size_t(session.missionIndex)].first;
  counts[1] = missions[size_t(session.missionIndex)].second;
  return true;
}

// Only stores function pointers and calls none of them, so no manager has to exist yet; calling it
// again writes the same values.
void MissionScriptHooks::Install(Lua_Callbacks::Hooks& hooks) {
  hooks.readDataFileInGame = ReadDataFileInGame;
  hooks.setTeamIcon = TeamManager::ScriptSetTeamIcon;
  hooks.setTeamRelation = TeamManager::ScriptSetTeamRelation;
  hooks.setTeamAggressiveness = TeamManager::ScriptSetTeamAggressiveness;
  hooks.setHeroClass = PlanetaryBonusManager::SetHeroClass;
  hooks.activateBonus = PlanetaryBonusManager::ActivateBonus;
  hooks.autoNetReinforcements = CurrentAutoNetReinforcements;
  hooks.addDeathRegion = TriggerRegionManager::AddDeathRegion;
  hooks.addMissionObjective = AddMissionObjective;
  hooks.playerSuicide = PlayerSuicide;
  hooks.difficultyPreference = AIUtil::GetDifficultyPreference;
  hooks.skillLevel = SkillLevel;
  hooks.setSkillLevel = SetSkillLevel;
  hooks.setAIValue = SetAIValue;
  hooks.setFormationRadius = SquadCommands::SetFormationRadius;
}
