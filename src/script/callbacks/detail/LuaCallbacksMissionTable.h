/*
 * Connects the names that mission scripts call to the C++ functions of Lua_Callbacks that carry
 * out those calls. The header holds data only: each row pairs a string, spelled as a script spells
 * it, with the address of one function. The string is the script's side of the bargain, so a C++
 * function can be renamed here without touching a script, while a changed string breaks the
 * scripts that use the old one. The table is a compile-time constant, so it needs no set-up before
 * it is read and cannot be altered while the program runs.
 */
#pragma once
// The mission table of script functions: Lua names in registration order. Rows whose function is
// not built yet point at Lua_Callbacks::NotBuilt; "SetUrbanEnvironment" and
// "SetDenseEnvironment" are one function. Private to the function library.

#include "script/callbacks/LuaCallbacks.h"

namespace vek::script {

// The bound comes from Lua_Callbacks::kMissionRows, so adding or removing a row means changing
// that constant too. One row too many does not compile, but one too few does: the last element is
// then value-initialised and carries no name or function from this list. Because the array is
// inline, all source files that include the header share one object. Where two names hold the same
// address, as with SetDenseEnvironment, an edit to that function shows under both names; to make
// them differ, one row needs a function of its own.
inline constexpr Lua_Callbacks::Row kMissionTable[Lua_Callbacks::kMissionRows] = {
    {"ReadDataFile", &Lua_Callbacks::ReadDataFile},
    {"ReadDataFileInGame", &Lua_Callbacks::ReadDataFileInGame},
    {"SetModelMemory", &Lua_Callbacks::SetModelMemory},
    {"AddCameraShot", &Lua_Callbacks::AddCameraShot},
    {"SetCameraRotation", &Lua_Callbacks::SetCameraRotation},
    {"SetCameraPosition", &Lua_Callbacks::SetCameraPosition},
    {"SetState", &Lua_Callbacks::SetState},
    {"SetHistorical", &Lua_Callbacks::SetHistorical},
    {"SetTeamName", &Lua_Callbacks::SetTeamName},
    {"SetTeamAggressiveness", &Lua_Callbacks::SetTeamAggressiveness},
    {"SetMinFlyHeight", &Lua_Callbacks::SetMinFlyHeight},
    {"SetMaxFlyHeight", &Lua_Callbacks::SetMaxFlyHeight},
    {"SetMinPlayerFlyHeight", &Lua_Callbacks::SetMinPlayerFlyHeight},
    {"SetMaxPlayerFlyHeight", &Lua_Callbacks::SetMaxPlayerFlyHeight},
    {"SetAllowBlindJetJumps", &Lua_Callbacks::SetAllowBlindJetJumps},
    {"SetStationaryWaitTime", &Lua_Callbacks::SetStationaryWaitTime},
    {"SetTeamIcon", &Lua_Callbacks::SetTeamIcon},
    {"SetTeamAsEnemy", &Lua_Callbacks::SetTeamAsEnemy},
    {"SetTeamAsNeutral", &Lua_Callbacks::SetTeamAsNeutral},
    {"SetTeamAsFriend", &Lua_Callbacks::SetTeamAsFriend},
    {"SetUnitCount", &Lua_Callbacks::SetUnitCount},
    {"SetReinforcementCount", &Lua_Callbacks::SetReinforcementCount},
    {"AddUnitClass", &Lua_Callbacks::AddUnitClass},
    {"SetHeroClass", &Lua_Callbacks::SetHeroClass},
    {"ActivateBonus", &Lua_Callbacks::ActivateBonus},
    {"AddBleedThreshold", &Lua_Callbacks::AddBleedThreshold},
    {"SetCarrierClass", &Lua_Callbacks::SetCarrierClass},
    {"SetSpawnDelay", &Lua_Callbacks::SetSpawnDelay},
    {"SetUrbanEnvironment", &Lua_Callbacks::SetDenseEnvironment},
    {"SetDenseEnvironment", &Lua_Callbacks::SetDenseEnvironment},
    {"SetAttackerSnipeRange", &Lua_Callbacks::SetAttackerSnipeRange},
    {"SetDefenderSnipeRange", &Lua_Callbacks::SetDefenderSnipeRange},
    {"SetStayInTurrets", &Lua_Callbacks::SetStayInTurrets},
    {"SetPlayerTeamDifficulty", &Lua_Callbacks::SetPlayerTeamDifficulty},
    {"SetPlayerTeamDifficultyEasy", &Lua_Callbacks::SetPlayerTeamDifficultyEasy},
    {"SetPlayerTeamDifficultyMedium", &Lua_Callbacks::SetPlayerTeamDifficultyMedium},
    {"SetPlayerTeamDifficultyHard", &Lua_Callbacks::SetPlayerTeamDifficultyHard},
    {"SetEnemyTeamDifficulty", &Lua_Callbacks::SetEnemyTeamDifficulty},
    {"SetEnemyTeamDifficultyEasy", &Lua_Callbacks::SetEnemyTeamDifficultyEasy},
    {"SetEnemyTeamDifficultyMedium", &Lua_Callbacks::SetEnemyTeamDifficultyMedium},
    {"SetEnemyTeamDifficultyHard", &Lua_Callbacks::SetEnemyTeamDifficultyHard},
    {"SetLevelModelMem", &Lua_Callbacks::SetLevelModelMem},
    {"SetMemoryPoolSize", &Lua_Callbacks::SetMemoryPoolSize},
    {"SetNumBirdTypes", &Lua_Callbacks::SetNumBirdTypes},
    {"SetBirdType", &Lua_Callbacks::SetBirdType},
    {"SetBirdFlockMinHeight", &Lua_Callbacks::SetBirdFlockMinHeight},
    {"SetNumFishTypes", &Lua_Callbacks::SetNumFishTypes},
    {"SetFishType", &Lua_Callbacks::SetFishType},
    {"AddDeathRegion", &Lua_Callbacks::AddDeathRegion},
    {"ClearWalkers", &Lua_Callbacks::ClearWalkers},
    {"AddWalkerType", &Lua_Callbacks::AddWalkerType},
    {"SetAIFormationRadius", &Lua_Callbacks::SetAIFormationRadius},
    {"SetAIVehicleNotifyRadius", &Lua_Callbacks::SetAIVehicleNotifyRadius},
    {"AddMissionObjective", &Lua_Callbacks::AddMissionObjective},
    {"ScriptCB_PlayerSuicide", &Lua_Callbacks::ScriptCB_PlayerSuicide},
};

}  // namespace vek::script
