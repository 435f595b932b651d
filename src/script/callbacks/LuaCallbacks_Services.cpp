// Lua_Callbacks: the services the library carries out itself, on the match rules, the AI's
// tuning, the cameras and the network game. The rows have checked team indices and numbers
// before they call; these only write what they are given.

#include <cstddef>

#include "ai/AIUtil.h"
#include "ai/CombatUtil.h"
#include "ai/HintManager.h"
#include "ai/SquadCommands.h"
#include "ai/VehicleManager.h"
#include "core/VekError.h"
#include "entity/Controllable.h"
#include "net/game/NetGame.h"
#include "rules/Character.h"
#include "rules/Objective.h"
#include "rules/PlayerStats.h"
#include "rules/PlanetaryBonusManager.h"
#include "rules/SpawnManager.h"
#include "rules/Team.h"
#include "rules/TeamManager.h"
#include "rules/TriggerRegionManager.h"
#include "script/callbacks/LuaCallbacks.h"
#include "view/CameraManager.h"
#include "world/BirdParticleManager.h"
#include "world/FishParticleManager.h"

namespace {

using AIValue = Lua_Callbacks::AIValue;

// Connects the script callbacks to the game's managers through the Services value that
// GameServices fills. Many entries are the managers' own static functions; the local ones add a
// lookup, a conversion, a follow-up step or the choice between offline and network play. Settings
// are written straight into the managers' shared state, so a later call replaces an earlier value.
// AutoNetReinforcements is separate and works only from its arguments.
void WriteReinforcementCount(int team, int count) {
  Team* side = TeamManager::GetTeam(team);
  VEK_FAIL_COND(!side, "SetReinforcementCount: no team %d", team);
  side->SetReinforcementCount(count);
}

bool AddObjective(int team, const char* colour, const char* key) {
  // Every result other than kAdded becomes false, so the caller can't tell the reasons apart.
  return Objective::Add(team, colour, key) == Objective::kAdded;
}

// Offline the player's own unit dies at once; in a network game the host carries it out.
void PlayerSuicide(int player) {
  // In a network game only the request is made and nothing is killed here, so the unit does not
  // die twice.
  if (NetGameNetworkingEnabled()) {
    NetGame::RequestSuicide(player);
    return;
  }
  SpawnManager* spawn = SpawnManager::Instance();
  // The spawn manager, the player's character and its unit may each be missing, for instance when
  // the player has no unit at the moment; then nothing happens.
  Character* character = spawn ? spawn->FindPlayer(player) : nullptr;
  if (Controllable* unit = character ? character->GetUnit() : nullptr) unit->Kill();
}

int SkillLevel(bool player) {
  return player ? CombatUtil::gPlayerSkillLevel : CombatUtil::gEnemySkillLevel;
}

void SetSkillLevel(bool player, int level) {
  (player ? CombatUtil::gPlayerSkillLevel : CombatUtil::gEnemySkillLevel) = level;
  // Must follow the write above, so that the aim values are set with the new level already in
  // place.
  CombatUtil::SetAIAimValues();
}

// One double carries all kinds of value: switches are on for anything but 0, and the snipe ranges
// lose their fraction, so 45.9 becomes 45. There is no default case, so a new AIValue has no
// effect until it gets a line here.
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

}  // namespace

// Hooks not assigned here, such as those for save operations, the camera count and the profile,
// keep the defaults of Services; this is why their callers test them first.
Lua_Callbacks::Services Lua_Callbacks::GameServices() {
  Services s;
  s.setReinforcementCount = WriteReinforcementCount;
  s.setTeamName = TeamManager::ScriptSetTeamName;
  s.setUnitCount = TeamManager::ScriptSetUnitCount;
  s.addUnitClass = TeamManager::ScriptAddUnitClass;
  s.addBleedThreshold = TeamManager::ScriptAddBleedThreshold;
  s.setSpawnDelay = SpawnManager::SetSpawnDelay;
  s.setCarrierClass = TeamManager::ScriptSetCarrierClass;
  s.setHistorical = SpawnManager::SetHistorical;
  s.setCameraPosition = CameraManager::ScriptSetCameraPosition;
  s.setCameraRotation = CameraManager::ScriptSetCameraRotation;
  s.setNumBirdTypes = BirdParticleManager::SetNumBirdTypes;
  s.setBirdType = BirdParticleManager::SetBirdType;
  s.setBirdFlockMinHeight = BirdParticleManager::SetFlockMinHeight;
  s.setNumFishTypes = FishParticleManager::SetNumFishTypes;
  s.setFishType = FishParticleManager::SetFishType;
  s.addCameraShot = [](float w, float x, float y, float z, float px, float py, float pz) {
    // The script gives w first but the quaternion takes it last: 1, 0, 0, 0 becomes
    // VekQuaternion(0, 0, 0, 1), which is no rotation.
    CameraManager::Instance().AddChaseCameraShot(VekQuaternion(x, y, z, w), {px, py, pz});
  };
  s.setTeamIcon = TeamManager::ScriptSetTeamIcon;
  s.setTeamRelation = TeamManager::ScriptSetTeamRelation;
  s.setTeamAggressiveness = TeamManager::ScriptSetTeamAggressiveness;
  s.setHeroClass = PlanetaryBonusManager::SetHeroClass;
  s.activateBonus = PlanetaryBonusManager::ActivateBonus;
  s.addDeathRegion = TriggerRegionManager::AddDeathRegion;
  s.addMissionObjective = AddObjective;
  s.playerSuicide = PlayerSuicide;
  s.difficultyPreference = AIUtil::GetDifficultyPreference;
  s.skillLevel = SkillLevel;
  s.setSkillLevel = SetSkillLevel;
  s.setAIValue = SetAIValue;
  s.setFormationRadius = SquadCommands::SetFormationRadius;
  // A client shows the host's statistics, which come at the battle's end.
  s.statsMissing = [] { return NetGame::IsClient() && !PlayerStats::IsReceived(); };
  return s;
}

bool Lua_Callbacks::AutoNetReinforcements(const AutoNetSession& session,
                                          std::span<const AutoNetCounts> missions,
                                          int counts[2]) {
  // Applies only to a networked session that is both host and dedicated. On each false return
  // counts is left untouched, so the caller's values stay.
  if (!session.networked || !session.host || !session.dedicated || missions.empty()) return false;
  // Missions beyond kMaxAutoNetMissions are ignored. The sizes are compared before the conversion
  // to int, so a very long list can't overflow it.
  const int listed = missions.size() < size_t(kMaxAutoNetMissions) ? int(missions.size())
                                                                    : kMaxAutoNetMissions;
  // With 3 missions the indices 0 to 2 pass. A negative index must be refused here, because the
  // conversion to size_t below would turn it into a huge one.
  if (session.missionIndex < 0 || session.missionIndex >= listed) return false;
  counts[0] = missions[size_t(session.missionIndex)].first;
  counts[1] = missions[size_t(session.missionIndex)].second;
  return true;
}
