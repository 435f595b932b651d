// The demo match's end through the program's own loop, headless: the spawn screen waits for a
// player who never clicks while the bots fight; when a side runs out of reinforcements the end
// display plays, the statistics screen of the mission's interface script comes up and fills its
// two score lists from the battle's statistics (headless, it is entered once before the program
// goes back to the shell).

#include <gtest/gtest.h>
#include <lua.hpp>

#include <algorithm>
#include <map>
#include <string>

#include "DemoMissionFixture.h"
#include "ai/AIUtil.h"
#include "app/GuiManager.h"
#include "app/detail/GameHooksSetup.h"
#include "rules/Character.h"
#include "rules/PlayerStats.h"
#include "rules/SpawnManager.h"
#include "rules/Team.h"
#include "rules/TeamManager.h"
#include "ui/UIHooks.h"
#include "ui/elements/Vuv3DModelElement.h"
#include "ui/elements/VuvInterfaceElement.h"
#include "view/CameraHooks.h"
#include "view/FirstPersonHooks.h"

namespace {

class AppDemoStats : public DemoMissionTest {
 protected:
  void Frame() {
    clock.Advance(16667);
    GameState::Update();
  }
};

// A list row as the screen shows it: the UTF-16 name narrowed, the kills and the colour.
struct ListedRow {
  int kills;
  int red, green, blue;
};

std::string NarrowName(lua_State* L) {
  size_t size = 0;
  const char* bytes = lua_tolstring(L, -1, &size);
  std::string out;
  for (size_t i = 0; bytes && i + 1 < size && (bytes[i] || bytes[i + 1]); i += 2) out += bytes[i];
  return out;
}

std::multimap<std::string, ListedRow> ReadList(lua_State* L, const char* global) {
  std::multimap<std::string, ListedRow> rows;
  lua_getglobal(L, global);
  for (int i = 1; lua_istable(L, -1); ++i) {
    lua_rawgeti(L, -1, i);
    if (!lua_istable(L, -1)) {
      lua_pop(L, 1);
      break;
    }
    lua_getfield(L, -1, "labelustr");
    const std::string name = NarrowName(L);
    lua_getfield(L, -2, "val1str");
    const int kills = std::stoi(lua_tostring(L, -1));
    lua_getfield(L, -3, "ColorR");
    lua_getfield(L, -4, "ColorG");
    lua_getfield(L, -5, "ColorB");
    rows.emplace(name, ListedRow{kills, int(lua_tonumber(L, -3)), int(lua_tonumber(L, -2)),
                                 int(lua_tonumber(L, -1))});
    lua_pop(L, 6);
  }
  lua_pop(L, 1);
  return rows;
}

TEST_F(AppDemoStats, TheStatisticsScreenListsEveryCharacterWithTheKillsItHolds) {
  EnterDemo();
  // Half a minute of the match: the sides meet and score. Nobody clicks on the spawn screen:
  // it waits with the local player unspawned, and the bots' match goes on.
  for (int frame = 0; frame < 30 * 60; ++frame) Frame();
  EXPECT_STREQ(GuiManager::Get(0).GetCurrentScreenName(), "ifs_pc_SpawnSelect");
  if (const Character* me = SpawnManager::Instance()->FindPlayer(0)) {
    EXPECT_EQ(me->GetUnit(), nullptr);
  }
  TeamManager::GetTeam(2)->SetReinforcementCount(0);
  int frames = 0;
  while (!Skarnel::sShowStats && frames++ < 60 * 60) Frame();
  ASSERT_TRUE(Skarnel::sShowStats) << "the end display gave way to the statistics";
  // The statistics frame: headless, the screen is entered once and the state moves on.
  Frame();
  ASSERT_EQ(GameState::mNextStateHash, GameState::kShellHash);
  lua_State* L = GuiManager::sState;
  ASSERT_NE(L, nullptr);
  ASSERT_EQ(luaL_dostring(L, "return type(ifs_teamstats) .. ' ' .. "
                             "type(teamstats_listbox_contentsL) .. ' ' .. "
                             "type(teamstats_listbox_contentsR)"),
            0);
  EXPECT_STREQ(lua_tostring(L, -1), "table table table") << "the screen filled both lists";
  lua_pop(L, 1);
  // The titles' side icons are models the demo's data holds.
  for (const char* path : {"ifs_teamstats.LeftModel", "ifs_teamstats.RightModel"}) {
    VuvInterfaceElement* e = VuvInterfaceElement::Find(path);
    ASSERT_TRUE(e && e->IsModel()) << path;
    const auto* icon = static_cast<const Vuv3DModelElement*>(e);
    EXPECT_NE(icon->mModelHash, 0u) << path;
    EXPECT_NE(icon->mModel, nullptr) << path << " names a model the data does not hold";
  }

  int scoredRows = 0;  // rows whose kills (enemy kills less twice the team kills) are not 0
  bool localSeen = false;
  for (int side = 0; side < 2; ++side) {
    SCOPED_TRACE(side);
    const auto rows = ReadList(L, side == 0 ? "teamstats_listbox_contentsL"
                                            : "teamstats_listbox_contentsR");
    const Team& team = *TeamManager::GetTeam(side + 1);
    ASSERT_GT(team.GetCharacterCount(), 0);
    for (int i = 0; i < team.GetCharacterCount(); ++i) {
      const Character* c = team.GetCharacter(i);
      SCOPED_TRACE(c->GetName());
      ASSERT_EQ(rows.count(c->GetName()), 1u) << "each character once";
      const ListedRow& row = rows.find(c->GetName())->second;
      const PlayerStats* stats = PlayerStats::Find(c);
      ASSERT_NE(stats, nullptr);
      EXPECT_EQ(row.kills, stats->GetKills(-1));
      scoredRows += row.kills != 0 ? 1 : 0;
      if (c->IsLocalPlayer()) {
        localSeen = true;
        EXPECT_EQ(row.red + row.green + row.blue, 3 * 255) << "the local player in white";
      } else if (c->IsBot()) {
        EXPECT_EQ(row.red, 128) << "bots in grey";
      }
    }
    // The shorter side is padded with blank rows to the longer one's length.
    const int other = TeamManager::GetTeam(2 - side)->GetCharacterCount();
    EXPECT_EQ(rows.size(), size_t(std::max(team.GetCharacterCount(), other)));
  }
  EXPECT_GT(scoredRows, 0) << "half a minute of fighting scores somebody kills";
  if (SpawnManager::sSession.localPlayers > 0) {
    EXPECT_TRUE(localSeen);
  }
}

}  // namespace
