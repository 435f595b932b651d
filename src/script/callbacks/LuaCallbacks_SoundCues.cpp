// Lua_Callbacks: the mission's music and voice-over cues of the sound table. Teams and sides
// come 1-based from the script and go on as indices; the managers refuse indices outside their
// tables.

#include <lua.hpp>

#include <bit>
#include <cmath>

#include "ai/HintManager.h"
#include "core/VekError.h"
#include "core/VekHash.h"
#include "rules/BoundaryManager.h"
#include "rules/PlanetaryBonusManager.h"
#include "rules/Team.h"
#include "rules/TeamManager.h"
#include "rules/VoiceOverManager.h"
#include "script/LuaScript.h"
#include "script/callbacks/LuaCallbacks.h"
#include "ui/EndDisplay.h"

namespace {

// A 1-based main side of a cue row (1 or 2); anything else is refused with a warning.
bool MainSide(const char* row, int side) {
  // The managers are given side - 1, so letting only 1 and 2 through keeps that index at 0 or 1.
  // The row name serves only the warning text.
  if (side == 1 || side == 2) return true;
  VEK_WARN("%s: side %d refused (sides are 1 and 2)", row, side);
  return false;
}

}  // namespace

// Turns a script threshold into a reinforcement count. Without the fraction flag the number is
// already a count and is only converted. With it, the number is a share of the team's
// reinforcements at the moment of the call: 0.25 on a team holding 200 gives 50, and later changes
// of the count do not move it. The team stays 1-based here.
int Lua_Callbacks::CueThreshold(int team, double threshold, bool fraction) {
  if (!fraction) return ToInteger(threshold);
  int count = 0;
  // The range is tested before the lookup. Without a team the count stays 0, so a fractional
  // threshold becomes 0.
  if (const Team* t = team >= 0 && team < kTeamCount ? TeamManager::GetTeam(team) : nullptr) {
    t->GetReinforcements(&count, nullptr, nullptr);
  }
  return ToInteger(threshold * count);
}

int Lua_Callbacks::SetAttackingTeam(lua_State* L) {
  const int team = ToInteger(LuaScript::ReadLuaNumber(L, 1));
  // CheckTeam comes first, then MainSide narrows the number to 1 or 2. Either refusal returns
  // before a manager is touched, so the voice-over and hint managers change together or not at
  // all.
  if (!CheckTeam("SetAttackingTeam", team) || !MainSide("SetAttackingTeam", team)) return 0;
  if (VoiceOverManager* manager = VoiceOverManager::Get()) manager->SetAttackingTeam(team - 1);
  HintManager::SetAttackingTeam(team);
  return 0;
}

int Lua_Callbacks::SetVictoryMusic(lua_State* L) {
  const int team = ToInteger(LuaScript::ReadLuaNumber(L, 1));
  const char* name = LuaScript::ReadLuaString(L, 2);
  if (!MainSide("SetVictoryMusic", team)) return 0;
  // The end display need not exist when the mission script runs this row; the music choice is then
  // dropped without a warning, not kept for later.
  if (EndDisplay::sInstance) EndDisplay::sInstance->SetVictoryMusic(team - 1, name);
  return 0;
}

int Lua_Callbacks::SetDefeatMusic(lua_State* L) {
  const int team = ToInteger(LuaScript::ReadLuaNumber(L, 1));
  const char* name = LuaScript::ReadLuaString(L, 2);
  if (!MainSide("SetDefeatMusic", team)) return 0;
  if (EndDisplay::sInstance) EndDisplay::sInstance->SetDefeatMusic(team - 1, name);
  return 0;
}

int Lua_Callbacks::SetOutOfBoundsVoiceOver(lua_State* L) {
  const int team = ToInteger(LuaScript::ReadLuaNumber(L, 1));
  const char* name = LuaScript::ReadLuaString(L, 2);
  BoundaryManager::SetOutOfBoundsVoiceOverID(team, name);
  return 0;
}

int Lua_Callbacks::SetLowReinforcementsVoiceOver(lua_State* L) {
  const int team = ToInteger(LuaScript::ReadLuaNumber(L, 1));
  const int side = ToInteger(LuaScript::ReadLuaNumber(L, 2));
  const char* name = LuaScript::ReadLuaString(L, 3);
  const double threshold = LuaScript::ReadLuaNumber(L, 4);
  // The fifth argument is optional. The stack size is tested first so that a four-argument call
  // reads no missing value and means a plain count.
  const bool fraction = lua_gettop(L) >= 5 && LuaScript::ReadLuaNumber(L, 5) != 0.0;
  // Both numbers are checked because both become indices: team is whose voice-over is set and
  // whose reinforcements scale the threshold, side is the second index of the cue.
  if (!MainSide("SetLowReinforcementsVoiceOver", team) ||
      !MainSide("SetLowReinforcementsVoiceOver", side)) {
    return 0;
  }
  if (VoiceOverManager* manager = VoiceOverManager::Get()) {
    manager->SetLowReinforcementsVoiceOver(team - 1, side - 1, name,
                                           CueThreshold(team, threshold, fraction));
  }
  return 0;
}

// (team, threshold, music, stage [, fraction]): the ambient music of a main side at a game stage.
int Lua_Callbacks::SetAmbientMusic(lua_State* L) {
  const int team = ToInteger(LuaScript::ReadLuaNumber(L, 1));
  const double threshold = LuaScript::ReadLuaNumber(L, 2);
  const char* name = LuaScript::ReadLuaString(L, 3);
  const int stage = ToInteger(LuaScript::ReadLuaNumber(L, 4));
  const bool fraction = lua_gettop(L) >= 5 && LuaScript::ReadLuaNumber(L, 5) != 0.0;
  if (!MainSide("SetAmbientMusic", team)) return 0;
  // The stage is checked while it is still an integer, because the cast to GameStage below
  // performs no range check of its own.
  if (stage < 0 || stage >= VoiceOverManager::kStageCount) {
    VEK_WARN("SetAmbientMusic: stage %d is not 0 to 2", stage);
    return 0;
  }
  if (VoiceOverManager* manager = VoiceOverManager::Get()) {
    manager->SetAmbientMusic(team - 1, CueThreshold(team, threshold, fraction), name,
                             VoiceOverManager::GameStage(stage));
  }
  return 0;
}

int Lua_Callbacks::ScriptCB_SetBleedingRepeatTime(lua_State* L) {
  const double seconds = LuaScript::ReadLuaNumber(L, 1);
  // An infinity or a NaN is refused before the value is narrowed to float and handed on, leaving
  // the previous repeat time in place.
  if (!CheckFinite("ScriptCB_SetBleedingRepeatTime", seconds)) return 0;
  if (VoiceOverManager* manager = VoiceOverManager::Get()) {
    manager->SetBleedRepeatTime(float(seconds));
  }
  return 0;
}

int Lua_Callbacks::SetBleedingVoiceOver(lua_State* L) {
  const int team = ToInteger(LuaScript::ReadLuaNumber(L, 1));
  const int side = ToInteger(LuaScript::ReadLuaNumber(L, 2));
  const char* name = LuaScript::ReadLuaString(L, 3);
  // Any nonzero number selects true; the flag passes through to the manager as the choice between
  // its two bleeding cues.
  const bool which = LuaScript::ReadLuaNumber(L, 4) != 0.0;
  if (!MainSide("SetBleedingVoiceOver", team) || !MainSide("SetBleedingVoiceOver", side)) return 0;
  if (VoiceOverManager* manager = VoiceOverManager::Get()) {
    manager->SetBleedingVoiceOver(team - 1, side - 1, name, which);
  }
  return 0;
}

int Lua_Callbacks::SetReservesVO(lua_State* L) {
  // The argument count must match exactly. A call with another count is ignored before anything is
  // read, and no warning is given.
  if (lua_gettop(L) != 3) return 0;
  const int team = ToInteger(LuaScript::ReadLuaNumber(L, 1));
  const int side = ToInteger(LuaScript::ReadLuaNumber(L, 2));
  const char* name = LuaScript::ReadLuaString(L, 3);
  if (!MainSide("SetReservesVO", team) || !MainSide("SetReservesVO", side)) return 0;
  if (PlanetaryBonusManager* manager = PlanetaryBonusManager::Get()) {
    manager->SetReservesVO(team - 1, side - 1, name);
  }
  return 0;
}

// Accepts (team, bonus, name) or (team, side, bonus, name). The bonus and the name are read from
// the end of the argument list, at count - 1 and count, so the same two lines serve both forms.
int Lua_Callbacks::SetPlanetaryBonusVoiceOver(lua_State* L) {
  const int count = lua_gettop(L);
  if (count != 3 && count != 4) return 0;
  const int team = ToInteger(LuaScript::ReadLuaNumber(L, 1));
  // In the short form side merely repeats team so that the check below passes; the index used for
  // the bonus's side is worked out separately further down.
  const int side = count == 4 ? ToInteger(LuaScript::ReadLuaNumber(L, 2)) : team;
  const char* bonus = LuaScript::ReadLuaString(L, count - 1);
  const char* name = LuaScript::ReadLuaString(L, count);
  if (!MainSide("SetPlanetaryBonusVoiceOver", team) ||
      !MainSide("SetPlanetaryBonusVoiceOver", side)) {
    return 0;
  }
  const uint32_t bit = BonusBit(VekHash(bonus).Get());
  // Zero must be turned away before the bit is converted: counting the trailing zeros of 0 gives
  // 32, which is no bonus index.
  if (bit == 0) {
    VEK_WARN("SetPlanetaryBonusVoiceOver: bonus \"%.32s\" refused (no such bonus)", bonus);
    return 0;
  }
  // The manager wants a position, not a mask, so a bit value of 8 becomes index 3.
  const int index = std::countr_zero(bit);
  PlanetaryBonusManager* manager = PlanetaryBonusManager::Get();
  if (!manager) return 0;
  if (count == 3) {
    // The same voice-over whichever side's bonus it is.
    manager->SetVoiceOver(team - 1, team - 1, index, name);
    // The second call covers the opposite side. Team 1 sets the pairs (0, 0) and (0, 1), team 2
    // sets (1, 1) and (1, 0).
    manager->SetVoiceOver(team - 1, team == 1 ? 1 : 0, index, name);
  } else {
    manager->SetVoiceOver(team - 1, side - 1, index, name);
  }
  return 0;
}
