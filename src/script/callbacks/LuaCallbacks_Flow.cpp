// Lua_Callbacks: mission flow and the session's rules. Restarting, the mission time, the
// player list's close rule, difficulty and sides, the rule flags and the last battle's
// result, single-player campaign progress, paged texts, the mouse mark and small queries.

#include <lua.hpp>

#include <string>

#include "ai/ProcessedInputs.h"
#include "core/VekError.h"
#include "core/VekHash.h"
#include "rules/PlayerPrefs.h"
#include "script/LuaHelper.h"
#include "script/LuaScript.h"
#include "script/callbacks/LuaCallbacks.h"
#include "ui/PauseMenu.h"
#include "ui/elements/LocalizeDB.h"
#include "ui/elements/VuvInterfaceElement.h"
#include "ui/elements/VuvTextElement.h"
#include "view/input/SKInputManager.h"

namespace {

constexpr int kCampaigns = 16;
constexpr int kMaxPages = 300;
constexpr float kPlayerListGrace = 0.5f;  // seconds before a release closes the list

// The single-player campaign state the shell keeps between missions.
bool gbSPState = false;
int giSPCampaign = 0;
bool gbSPOnLastMission = false;
int giSPLastMissionPlayed = 0;

// The menu mouse position marked last; -1 when reset.
float sMarkMouseX = -1.0f;
float sMarkMouseY = -1.0f;

bool sDoPatch = false;

// The pages of the text indexed last: the text and where each page starts.
std::u16string sPagedText;
int sPageStart[kMaxPages];
int sPageCount = 0;

VuvTextElement* TextElement(const char* name) {
  VuvInterfaceElement* e = name ? VuvInterfaceElement::Find(name) : nullptr;
  return e && e->IsText() ? static_cast<VuvTextElement*>(e) : nullptr;
}

bool FlagOn(Lua_Callbacks::RuleFlag which) {
  const auto get = Lua_Callbacks::GetServices().ruleFlag;
  return get && get(which);
}

void SetRuleFlag(lua_State* L, Lua_Callbacks::RuleFlag which) {
  const bool on = LuaHelper::GetBool(L, 1);
  if (const auto set = Lua_Callbacks::GetServices().setRuleFlag) set(which, on);
}

float MissionTime() {
  const auto time = Lua_Callbacks::GetServices().missionTime;
  return time ? time() : 0.0f;
}

}  // namespace

// ---- leaving and the player list ----

int Lua_Callbacks::ScriptCB_RestartMission(lua_State*) {
  if (!InShell() && GetServices().requestState) GetServices().requestState(kMissionHash);
  return 0;
}

// [view]: that view's pause screen closes (view 0 without an argument); another kind of
// argument or a view without a pause menu does nothing.
int Lua_Callbacks::ScriptCB_Unpause(lua_State* L) {
  if (InShell()) return 0;
  int view = 0;
  if (lua_gettop(L) >= 1) {
    if (lua_type(L, 1) != LUA_TNUMBER) return 0;
    view = ToInteger(lua_tonumber(L, 1));
  }
  if (view < 0 || view >= PauseMenu::kViews) return 0;
  PauseMenu::Instance(view)._SetPaused(false);
  return 0;
}

int Lua_Callbacks::ScriptCB_Freecamera(lua_State*) {
  if (!InShell()) PauseMenu::Instance(0)._SetFreeCamera(true);
  return 0;
}

// Every view showing the statistics is done with them; no mission is queued after this one.
int Lua_Callbacks::ScriptCB_QuitFromStats(lua_State*) {
  PauseMenu::QuitFromStats();
  if (GetServices().setNextMission) GetServices().setNextMission("");
  return 0;
}

int Lua_Callbacks::ScriptCB_GetMissionTime(lua_State* L) {
  lua_pushnumber(L, MissionTime());
  return 1;
}

int Lua_Callbacks::ScriptCB_SkipToPlayerList(lua_State* L) {
  LuaHelper::PushBool(L, PauseMenu::mSkipToPlayerList);
  return 1;
}

int Lua_Callbacks::ScriptCB_ResetSkipToPlayerList(lua_State*) {
  PauseMenu::mSkipToPlayerList = false;
  return 0;
}

bool Lua_Callbacks::PlayerListDone(bool held, float missionTime) {
  if (missionTime < PauseMenu::gSkipToPlayerListTime + kPlayerListGrace) {
    if (!held) PauseMenu::gSkipToPlayerListState = 1;
    return false;
  }
  if (PauseMenu::gSkipToPlayerListState == 0) return !held;
  if (held) PauseMenu::gSkipToPlayerListState = 0;
  return false;
}

int Lua_Callbacks::ScriptCB_CheckPlayerListDone(lua_State* L) {
  const ProcessedInputs* inputs = SKInputManager::GetPlayerInputs(PauseMenu::mPausingViewport);
  // The bit is a position in the word, as the pause menu reads it, not an action index.
  const bool held = inputs && ((inputs->word >> PauseMenu::kPlayerListBit) & 1u) != 0;
  LuaHelper::PushBool(L, PlayerListDone(held, MissionTime()));
  return 1;
}

// ---- difficulty, sides and rule flags ----

int Lua_Callbacks::ScriptCB_GetDifficulty(lua_State* L) {
  int difficulty = GetServices().profileDifficulty ? GetServices().profileDifficulty() : -1;
  if (difficulty < 0) {
    const PlayerPrefs::OnePrefs* prefs =
        PlayerPrefs::GetRecord(PlayerPrefs::FindByPlayerId(0));
    difficulty = prefs ? prefs->difficulty : 2;
  }
  lua_pushnumber(L, difficulty >= 1 && difficulty <= 3 ? difficulty : 2);
  return 1;
}

int Lua_Callbacks::ScriptCB_SetDifficulty(lua_State* L) {
  if (lua_gettop(L) != 1 || !lua_isnumber(L, 1)) return 0;
  const int difficulty = ToInteger(lua_tonumber(L, 1));
  if (difficulty < 1 || difficulty > 3) {
    VEK_WARN("ScriptCB_SetDifficulty: %d refused (difficulties are 1 to 3)", difficulty);
    return 0;
  }
  if (PlayerPrefs::OnePrefs* prefs = PlayerPrefs::GetRecord(PlayerPrefs::FindByPlayerId(0))) {
    prefs->difficulty = difficulty;
  }
  if (GetServices().setProfileDifficulty) GetServices().setProfileDifficulty(difficulty);
  return 0;
}

int Lua_Callbacks::ScriptCB_SetPlayerSide(lua_State* L) {
  const int side = ToInteger(LuaScript::ReadLuaNumber(L, 1));
  int player = 0;
  if (lua_gettop(L) >= 2) {
    if (!lua_isnumber(L, 2)) return 0;
    player = ToInteger(lua_tonumber(L, 2));
  }
  if (side < 1 || side > 2 || player < 0 || player >= PlayerPrefs::kRecordCount) {
    VEK_WARN("ScriptCB_SetPlayerSide: side %d of player %d refused", side, player);
    return 0;
  }
  PlayerPrefs::mAllUserPrefs[player].team = side;
  return 0;
}

int Lua_Callbacks::ScriptCB_SetAIDifficulty(lua_State*) { return 0; }

int Lua_Callbacks::ScriptCB_SetCanSwitchSides(lua_State* L) {
  SetRuleFlag(L, RuleFlag::kCanSwitchSides);
  return 0;
}

int Lua_Callbacks::ScriptCB_SetHistoricalRulesOn(lua_State* L) {
  SetRuleFlag(L, RuleFlag::kHistoricalRules);
  return 0;
}

int Lua_Callbacks::ScriptCB_SetMetagameRulesOn(lua_State* L) {
  SetRuleFlag(L, RuleFlag::kMetagameRules);
  return 0;
}

int Lua_Callbacks::ScriptCB_AreHistoricalRulesOn(lua_State* L) {
  LuaHelper::PushBool(L, FlagOn(RuleFlag::kHistoricalRules));
  return 1;
}

int Lua_Callbacks::ScriptCB_AreMetagameRulesOn(lua_State* L) {
  LuaHelper::PushBool(L, FlagOn(RuleFlag::kMetagameRules));
  return 1;
}

int Lua_Callbacks::ScriptCB_SetLastBattleVictoryValid(lua_State* L) {
  SetRuleFlag(L, RuleFlag::kLastResultValid);
  return 0;
}

int Lua_Callbacks::ScriptCB_GetLastBattleVictory(lua_State* L) {
  int result = -1;
  if (FlagOn(RuleFlag::kLastResultValid)) result = FlagOn(RuleFlag::kTeam1WonLast) ? 1 : 2;
  lua_pushnumber(L, result);
  return 1;
}

// ---- campaign progress ----

int Lua_Callbacks::ScriptCB_SetSPProgress(lua_State* L) {
  int campaign = ToInteger(LuaScript::ReadLuaNumber(L, 1));
  int level = ToInteger(LuaScript::ReadLuaNumber(L, 2));
  if (campaign < 1 || campaign > kCampaigns) campaign = 1;
  level = level < 0 ? 0 : level > 255 ? 255 : level;
  if (GetServices().raiseSPProgress) GetServices().raiseSPProgress(campaign, level);
  return 0;
}

int Lua_Callbacks::ScriptCB_GetSPProgress(lua_State* L) {
  int campaign = ToInteger(LuaScript::ReadLuaNumber(L, 1));
  if (campaign < 1 || campaign > kCampaigns) campaign = 1;
  lua_pushnumber(L, GetServices().spProgress ? GetServices().spProgress(campaign) : 0);
  return 1;
}

// (flag[, campaign, on last mission, last mission]): the flags read as every flag argument
// does, so one left out is true.
int Lua_Callbacks::ScriptCB_SaveSPState(lua_State* L) {
  gbSPState = LuaHelper::GetBool(L, 1);
  if (gbSPState) {
    giSPCampaign = lua_isnumber(L, 2) ? ToInteger(lua_tonumber(L, 2)) : 0;
    gbSPOnLastMission = LuaHelper::GetBool(L, 3);
    giSPLastMissionPlayed = lua_isnumber(L, 4) ? ToInteger(lua_tonumber(L, 4)) : 0;
  }
  return 0;
}

int Lua_Callbacks::ScriptCB_IsSPStateSaved(lua_State* L) {
  if (!gbSPState) {
    lua_pushnil(L);
    return 1;
  }
  lua_pushnumber(L, giSPCampaign);
  LuaHelper::PushBool(L, gbSPOnLastMission);
  lua_pushnumber(L, giSPLastMissionPlayed);
  return 3;
}

// ---- paged texts ----

int Lua_Callbacks::ScriptCB_IndexMultipageText(lua_State* L) {
  const char* key = LuaScript::ReadLuaString(L, 1);
  const char* name = LuaScript::ReadLuaString(L, 2);
  sPageCount = 0;
  sPagedText.clear();
  const uint16_t* text = LocalizeDB::Find(VekHash(key).Get(), true);  // a missing text has no pages
  VuvTextElement* element = TextElement(name);
  if (!text || !element) {
    lua_pushnumber(L, 0);
    return 1;
  }
  for (const uint16_t* p = text; *p; ++p) sPagedText.push_back(char16_t(*p));
  std::u16string page;
  size_t start = 0;
  // Each page is counted before it is tried, so a text of which nothing fits is one page.
  while (sPageCount < kMaxPages) {
    sPageStart[sPageCount++] = int(start);
    page.assign(sPagedText, start, std::u16string::npos);
    const int fitted = element->SetText(reinterpret_cast<const uint16_t*>(page.c_str()));
    if (fitted <= 0) break;
    const size_t next = start + size_t(fitted) + 1;  // the separator after the page is skipped
    if (next >= sPagedText.size()) break;
    start = next;
  }
  lua_pushnumber(L, sPageCount);
  return 1;
}

int Lua_Callbacks::ScriptCB_ShowMultipageText(lua_State* L) {
  const char* name = LuaScript::ReadLuaString(L, 1);
  const int page = ToInteger(LuaScript::ReadLuaNumber(L, 2));
  VuvTextElement* element = TextElement(name);
  if (!element) return 0;
  static const uint16_t kEmpty[1] = {0};
  if (page < 1 || page > sPageCount) {
    element->SetText(kEmpty);
    return 0;
  }
  const std::u16string shown = sPagedText.substr(size_t(sPageStart[page - 1]));
  element->SetText(reinterpret_cast<const uint16_t*>(shown.c_str()));
  return 0;
}

// ---- marks and small queries ----

int Lua_Callbacks::ScriptCB_SetMouseMark(lua_State*) {
  float x = -1.0f, y = -1.0f;
  if (GetServices().guiMousePosition && GetServices().guiMousePosition(&x, &y)) {
    sMarkMouseX = x;
    sMarkMouseY = y;
  }
  return 0;
}

int Lua_Callbacks::ScriptCB_ResetMouseMark(lua_State*) {
  sMarkMouseX = sMarkMouseY = -1.0f;
  return 0;
}

int Lua_Callbacks::ScriptCB_CheckMouseMark(lua_State* L) {
  float x = -1.0f, y = -1.0f;
  const bool known = GetServices().guiMousePosition && GetServices().guiMousePosition(&x, &y);
  LuaHelper::PushBool(L, known && (x != sMarkMouseX || y != sMarkMouseY));
  return 1;
}

int Lua_Callbacks::ScriptCB_SetDCMap(lua_State* L) {
  uint32_t map = 0;
  if (lua_isstring(L, 1)) {
    map = VekHash(lua_tostring(L, 1)).Get();
  } else if (!lua_isnoneornil(L, 1)) {
    return 0;  // neither a name nor nil
  }
  if (GetServices().setAddOnMap) GetServices().setAddOnMap(map);
  return 0;
}

int Lua_Callbacks::ScriptCB_HideDownloadableContent(lua_State* L) {
  LuaHelper::PushBool(L, true);
  return 1;
}

int Lua_Callbacks::ScriptCB_ShouldCheckPatch(lua_State* L) {
  LuaHelper::PushBool(L, sDoPatch);
  return 1;
}

int Lua_Callbacks::ScriptCB_DoneCheckPatch(lua_State*) {
  sDoPatch = false;
  return 0;
}

void Lua_Callbacks::ResetFlowRows() {
  gbSPState = false;
  giSPCampaign = 0;
  gbSPOnLastMission = false;
  giSPLastMissionPlayed = 0;
  sMarkMouseX = sMarkMouseY = -1.0f;
  sDoPatch = false;
  sPagedText.clear();
  sPageCount = 0;
}
