// The statistics screens' rows: the row test over each, and the lists they fill from a
// generated match of 3 characters against 5 with known kills, deaths and post points.

#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>
#include <vector>

#include "core/Thread.h"
#include "core/VekHash.h"
#include "rules/Character.h"
#include "rules/CommandPost.h"
#include "rules/PlayerStats.h"
#include "rules/SpawnManager.h"
#include "rules/Team.h"
#include "rules/TeamManager.h"
#include "script/LuaHelper.h"
#include "script/callbacks/LuaCallbacks.h"
#include "support/LogCapture.h"
#include "tests/script/ScriptRowHarness.h"
#include "ui/elements/Vuv3DModelElement.h"
#include "ui/elements/VuvInterfaceElement.h"
#include "ui/elements/VuvTextElement.h"

namespace stats_rows_test {

using script_rows::Answer;
using script_rows::Arg;
using script_rows::ArgSpec;
using script_rows::Required;
using script_rows::RowSpec;

bool gMissing = false;

const std::vector<RowSpec>& StatisticsRows() {
  const ArgSpec side{Arg::kTeam, Answer::kNothing, Answer::kNothing};
  const ArgSpec team = Required(Arg::kTeam);
  static const std::vector<RowSpec> rows = {
      {"ScriptCB_GetTeamstats", {side}, 1, Answer::kNothing},
      {"ScriptCB_SetTeamStatsSortMode", {team}},
      {"ScriptCB_TeamStatsValidatePos",
       {side, {Arg::kNumber, Answer::kNothing, Answer::kNothing}}, 1, Answer::kNothing},
      {"ScriptCB_GetPersonalStats", {side, side}, 0, Answer::kNothing},
      {"ScriptCB_GetAwardStats", {team}},
      {"ScriptCB_TeamStatsSetTitles", {team}},
      {"ScriptCB_PersonalStatsSetTitles", {team, team}},
      {"ScriptCB_TeamStatsGetTeamColor", {Required(Arg::kInteger), Required(Arg::kInteger)}, 3},
      {"ScriptCB_TeamStatsGetTeam1", {}, 1},
      {"ScriptCB_GetTeamName", {{Arg::kInteger, Answer::kTaken, Answer::kNothing}}, 1},
      {"ScriptCB_ClientGotStats", {}, 1},
  };
  return rows;
}

// One row of a score list as the screen reads it.
struct ScoreRow {
  std::string name;
  std::string kills, deaths, points;
  int r, g, b;
  bool operator==(const ScoreRow&) const = default;
};

std::string Narrow(lua_State* L, int index) {
  size_t size = 0;
  const char* bytes = lua_tolstring(L, index, &size);
  std::string out;
  for (size_t i = 0; bytes && i + 1 < size; i += 2) {
    const int unit = uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8);
    if (unit == 0) break;
    out += char(unit);
  }
  return out;
}

std::string Field(lua_State* L, const char* key, bool unicode) {
  lua_getfield(L, -1, key);
  std::string value = unicode ? Narrow(L, -1) : (lua_isstring(L, -1) ? lua_tostring(L, -1) : "?");
  lua_pop(L, 1);
  return value;
}

int Number(lua_State* L, const char* key) {
  lua_getfield(L, -1, key);
  const int value = int(lua_tonumber(L, -1));
  lua_pop(L, 1);
  return value;
}

class ScriptStatsRows : public ::testing::Test {
 protected:
  void SetUp() override {
    Thread::Reset();
    TeamManager::Init();
    CommandPost::Create();
    SpawnManager::sSession = SpawnManager::Session{};
    SpawnManager::sSession.localPlayers = 1;
    SpawnManager::Create();
    Team& one = *TeamManager::GetTeam(1);
    Team& two = *TeamManager::GetTeam(2);
    one.SetName("tam");
    two.SetName("dru");
    one.SetUnitCount(3);
    two.SetUnitCount(5);
    SpawnManager::InitialUpdate();
    one.SetReinforcementCount(40);
    two.SetReinforcementCount(25);
    ASSERT_EQ(one.GetCharacterCount(), 3);
    ASSERT_EQ(two.GetCharacterCount(), 5);
    // Team 1: the local player, two bots. Team 2: five bots, the second a remote player.
    const char* const kNames[2][5] = {{"lena", "bot_b", "bot_a"},
                                      {"egon", "remote", "otto", "ida", "ulf"}};
    // kills, deaths, post points
    const int kScores[2][5][3] = {{{4, 1, 30}, {2, 2, 10}, {2, 2, 20}},
                                  {{5, 3, 0}, {5, 1, 0}, {1, 0, 50}, {0, 4, 10}, {5, 3, 5}}};
    for (int t = 0; t < 2; ++t) {
      Team& team = t == 0 ? one : two;
      for (int i = 0; i < team.GetCharacterCount(); ++i) {
        Character* c = team.GetCharacter(i);
        c->SetName(kNames[t][i]);
        if (t == 1 && i == 1) c->SetPlayerIndex(1);
        PlayerStats* s = PlayerStats::Find(c);
        ASSERT_NE(s, nullptr);
        s->SetClientMiniStats(kScores[t][i][0], 0, kScores[t][i][1], kScores[t][i][2]);
      }
    }
    ASSERT_TRUE(one.GetCharacter(0)->IsLocalPlayer());
    gMissing = false;
    Lua_Callbacks::Services services;
    services.statsMissing = [] { return gMissing; };
    Lua_Callbacks::SetServices(services);
    Lua_Callbacks::ResetStatsRows();
    L = LuaHelper::NewState();
    ASSERT_NE(L, nullptr);
    Lua_Callbacks::Init(L);
  }
  void TearDown() override {
    EXPECT_EQ(lua_gettop(L), 0);
    lua_close(L);
    Lua_Callbacks::ReleaseInterface();
    Lua_Callbacks::SetServices({});
    Lua_Callbacks::ResetStatsRows();
    SpawnManager::Destroy();
    CommandPost::Destroy();
    SpawnManager::sSession = SpawnManager::Session{};
    TeamManager::Init();
    Thread::Reset();
  }
  bool Run(const std::string& text) { return script_rows::RunLua(L, text); }
  std::string Eval(const std::string& e) { return script_rows::EvalLua(L, e); }
  std::vector<ScoreRow> List(const char* global) {
    std::vector<ScoreRow> rows;
    lua_getglobal(L, global);
    for (int i = 1; lua_istable(L, -1); ++i) {
      lua_rawgeti(L, -1, i);
      if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        break;
      }
      rows.push_back({Field(L, "labelustr", true), Field(L, "val1str", false),
                      Field(L, "val2str", false), Field(L, "val3str", false),
                      Number(L, "ColorR"), Number(L, "ColorG"), Number(L, "ColorB")});
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return rows;
  }
  std::vector<std::string> Names(const char* global) {
    std::vector<std::string> names;
    for (const ScoreRow& row : List(global)) names.push_back(row.name);
    return names;
  }
  // {label, contents} of "stats_listbox_contents".
  std::vector<std::pair<std::string, std::string>> Details() {
    std::vector<std::pair<std::string, std::string>> rows;
    lua_getglobal(L, "stats_listbox_contents");
    for (int i = 1; lua_istable(L, -1); ++i) {
      lua_rawgeti(L, -1, i);
      if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        break;
      }
      lua_getfield(L, -1, "contentsstr");
      const bool plain = lua_isstring(L, -1);
      lua_pop(L, 1);
      rows.emplace_back(Field(L, "labelustr", true),
                        plain ? Field(L, "contentsstr", false) : Field(L, "contentsustr", true));
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return rows;
  }

  lua_State* L = nullptr;
};

TEST_F(ScriptStatsRows, EveryRowAnswersTheRowTest) {
  EXPECT_EQ(script_rows::CheckRowGroup(L, StatisticsRows(), Lua_Callbacks::GeneralTable(),
                                       Lua_Callbacks::ResetStatsRows),
            11u);
}

// Grey bots, a yellow remote player, the white local player whose row index is the result;
// the side of 3 gets two grey filler rows to match the side of 5.
TEST_F(ScriptStatsRows, ScoreListsColourTheirPlayersAndPadTheShorterSide) {
  EXPECT_EQ(Eval("ScriptCB_GetTeamstats(0)"), "0");
  const std::vector<ScoreRow> left = List("teamstats_listbox_contentsL");
  const std::vector<ScoreRow> expected = {
      {"lena", "4", "1", "30", 255, 255, 255},  {"bot_a", "2", "2", "20", 128, 128, 128},
      {"bot_b", "2", "2", "10", 128, 128, 128}, {" ", "0", "0", "0", 128, 128, 128},
      {" ", "0", "0", "0", 128, 128, 128}};
  EXPECT_EQ(left, expected);
  EXPECT_EQ(Eval("ScriptCB_GetTeamstats(1)"), "-1");  // no local player on that side
  const std::vector<ScoreRow> right = List("teamstats_listbox_contentsR");
  ASSERT_EQ(right.size(), 5u);
  for (const ScoreRow& row : right) {
    const bool remote = row.name == "remote";
    EXPECT_EQ(row.r, remote ? 223 : 128) << row.name;
    EXPECT_EQ(row.b, remote ? 32 : 128) << row.name;
  }
}

// Mode 0 sorts by kills (more first), then deaths (fewer first), points, name; the other modes
// put their own column first; choosing the same mode again reverses that column only.
TEST_F(ScriptStatsRows, SortModesOrderTheListAndTheSameColumnTwiceReversesOnlyIt) {
  struct Case {
    const char* calls;
    std::vector<std::string> order;
  } const kCases[] = {
      {"ScriptCB_SetTeamStatsSortMode(0)", {"remote", "ulf", "egon", "otto", "ida"}},
      {"ScriptCB_SetTeamStatsSortMode(1)", {"otto", "remote", "ulf", "egon", "ida"}},
      {"ScriptCB_SetTeamStatsSortMode(2)", {"otto", "ida", "ulf", "remote", "egon"}},
      {"ScriptCB_SetTeamStatsSortMode(3)", {"ulf", "remote", "otto", "ida", "egon"}},
      // kills reversed: fewest first; the tie between egon and ulf still breaks by fewer deaths
      // and then by points as in mode 0
      {"ScriptCB_SetTeamStatsSortMode(0) ScriptCB_SetTeamStatsSortMode(0)",
       {"ida", "otto", "remote", "ulf", "egon"}},
      {"ScriptCB_SetTeamStatsSortMode(1) ScriptCB_SetTeamStatsSortMode(1)",
       {"ida", "ulf", "egon", "remote", "otto"}},
      // a third press restores the column
      {"ScriptCB_SetTeamStatsSortMode(2) ScriptCB_SetTeamStatsSortMode(2) "
       "ScriptCB_SetTeamStatsSortMode(2)",
       {"otto", "ida", "ulf", "remote", "egon"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.calls);
    Lua_Callbacks::ResetStatsRows();
    Lua_Callbacks::gTeamStatsSortMode = -1;  // no mode chosen: the first press selects one
    ASSERT_TRUE(Run(c.calls));
    ASSERT_TRUE(Run("ScriptCB_GetTeamstats(1)"));
    EXPECT_EQ(Names("teamstats_listbox_contentsR"), c.order);
  }
  LogCapture log;
  ASSERT_TRUE(Run("ScriptCB_SetTeamStatsSortMode(4)"));
  EXPECT_TRUE(log.Contains("mode 4 refused"));
  // Equal keys compare as 0.
  const uint16_t name[] = {'a', 0};
  EXPECT_EQ(Lua_Callbacks::TeamStatSortCallback({1, 2, 3, name}, {1, 2, 3, name}), 0);
}

TEST_F(ScriptStatsRows, ValidatePosStopsOnTheTeamsLastRow) {
  EXPECT_EQ(Eval("ScriptCB_TeamStatsValidatePos(0, 9)"), "3");  // team 1 has three characters
  EXPECT_EQ(Eval("ScriptCB_TeamStatsValidatePos(1, 9)"), "5");  // team 2 five
  EXPECT_EQ(Eval("ScriptCB_TeamStatsValidatePos(1, 2.5)"), "2.5");
  EXPECT_EQ(Eval("select('#', ScriptCB_TeamStatsValidatePos(2, 1))"), "0");
}

// The personal list: three empty rows, then nine labelled rows; the favourites show "m:ss",
// and a nemesis count of 0 shows nothing.
TEST_F(ScriptStatsRows, PersonalStatsListTwelveRows) {
  ASSERT_TRUE(Run("ScriptCB_GetTeamstats(0)"));  // ranks the side
  PlayerStats* lena = PlayerStats::Find(TeamManager::GetTeam(1)->GetCharacter(0));
  lena->AddHeadShot();
  lena->AddHeadShot();
  ASSERT_TRUE(Run("ScriptCB_GetPersonalStats(1, 1)"));
  const auto rows = Details();
  ASSERT_EQ(rows.size(), 12u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(rows[size_t(i)], std::make_pair(std::string(), std::string()));
  EXPECT_EQ(rows[3], std::make_pair(std::string("ifs.stats.headshots"), std::string("2")));
  EXPECT_EQ(rows[4].second, "");  // no favourite class: no name, no time
  EXPECT_EQ(rows[7], std::make_pair(std::string("ifs.stats.livingstreak"), std::string(" 0:00")));
  EXPECT_EQ(rows[10], std::make_pair(std::string("ifs.stats.nemesis"), std::string()));
  // Team 3 and a rank beyond 999 are refused.
  LogCapture log;
  ASSERT_TRUE(Run("stats_listbox_contents = nil ScriptCB_GetPersonalStats(3, 1) "
                  "ScriptCB_GetPersonalStats(1, 1000)"));
  EXPECT_EQ(Eval("stats_listbox_contents"), "nil");
  EXPECT_TRUE(log.Contains("refused"));
}

TEST_F(ScriptStatsRows, LabelNameTimeTurnsLineFeedsIntoSpaces) {
  const uint16_t label[] = {'L', 0};
  const uint16_t name[] = {'a', '\n', 'b', 0};
  lua_newtable(L);
  Lua_Callbacks::Stats_AddLabelNameTime(L, 1, label, name, 125.5f);
  Lua_Callbacks::Stats_AddLabelNameTime(L, 2, label, nullptr, 125.5f);
  lua_setglobal(L, "stats_listbox_contents");
  const auto rows = Details();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].second, "a b 2:05");
  EXPECT_EQ(rows[1].second, "");
}

// Ten award rows: two empty, then the eight awards; the camping award shows "(m:ss)"; each
// award calls the script with 100 + index for a holder on the given team.
TEST_F(ScriptStatsRows, AwardsNameTheirHoldersAndTellTheScriptTheirSide) {
  PlayerStats* ulf = PlayerStats::Find(TeamManager::GetTeam(2)->GetCharacter(4));
  ulf->AddCampingTime({0.0f, 0.0f, 0.0f}, 75.0f);
  ASSERT_TRUE(Run("sides = {} function ifs_awardstats_seticonstartside(n) tinsert(sides, n) end "
                  "ScriptCB_GetAwardStats(2)"));
  const auto rows = Details();
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows[4], std::make_pair(std::string("ifs.awards.camping"), std::string("ulf (1:15)")));
  // The most deaths: ida with 4.
  EXPECT_EQ(rows[8], std::make_pair(std::string("ifs.awards.deaths"), std::string("ida (4)")));
  EXPECT_EQ(rows[2].second, "");  // nobody destroyed a vehicle
  std::vector<std::string> sides;
  for (int i = 1; i <= 8; ++i) sides.push_back(Eval("sides[" + std::to_string(i) + "]"));
  EXPECT_EQ(sides, (std::vector<std::string>{"0", "1", "102", "3", "4", "5", "106", "7"}));
  ASSERT_TRUE(Run("sides = {} ScriptCB_GetAwardStats(1)"));
  EXPECT_EQ(Eval("sides[3] .. ' ' .. sides[7]"), "2 6");
  LogCapture log;
  ASSERT_TRUE(Run("sides = {} ScriptCB_GetAwardStats(9)"));
  EXPECT_EQ(Eval("getn(sides)"), "0");
  EXPECT_TRUE(log.Contains("team 9 refused"));
}

// The titles read each side's name and reinforcements; the models show the side icons in
// each team's colour as the viewing team sees it.
TEST_F(ScriptStatsRows, TitlesShowNamesReinforcementsAndIcons) {
  ASSERT_TRUE(Run(
      "ScriptCB_AddIFScreen('ifs_teamstats') "
      "ScriptCB_AddIFContainer('ifs_teamstats.LeftList') ScriptCB_EndIFObj() "
      "ScriptCB_AddIFText('ifs_teamstats.LeftList.Title') ScriptCB_EndIFObj() "
      "ScriptCB_AddIFContainer('ifs_teamstats.RightList') ScriptCB_EndIFObj() "
      "ScriptCB_AddIFText('ifs_teamstats.RightList.Title') ScriptCB_EndIFObj() "
      "ScriptCB_AddIFModel('ifs_teamstats.LeftModel') ScriptCB_EndIFObj() "
      "ScriptCB_AddIFModel('ifs_teamstats.RightModel') ScriptCB_EndIFObj() "
      "ScriptCB_EndIFScreen('ifs_teamstats')"));
  ASSERT_TRUE(Run("ScriptCB_TeamStatsSetTitles(1)"));
  auto* left = static_cast<VuvTextElement*>(VuvInterfaceElement::Find("ifs_teamstats.LeftList.Title"));
  auto* right = static_cast<VuvTextElement*>(VuvInterfaceElement::Find("ifs_teamstats.RightList.Title"));
  ASSERT_NE(left, nullptr);
  ASSERT_NE(right, nullptr);
  EXPECT_EQ(left->GetText(), u"tam : 40");
  EXPECT_EQ(right->GetText(), u"dru : 25");
  auto* model = static_cast<Vuv3DModelElement*>(VuvInterfaceElement::Find("ifs_teamstats.RightModel"));
  ASSERT_NE(model, nullptr);
  const VuvColor seen = TeamManager::GetTeam(2)->GetColor(1);
  EXPECT_EQ(model->mColor.r, seen.r);
  EXPECT_EQ(model->mColor.g, seen.g);
  EXPECT_EQ(model->mColor.b, seen.b);
  EXPECT_EQ(Lua_Callbacks::SideIcon(TeamManager::GetTeam(2)), VekHash("icon_dru").Get());
  // A side of another code has an icon only on the three missions that name one.
  Team other(3);
  other.SetName("zz_other");
  ASSERT_EQ(other.GetSideCode(), 5);
  EXPECT_EQ(Lua_Callbacks::SideIcon(&other), 0u);
}

TEST_F(ScriptStatsRows, TeamColoursAndNamesRefuseTeamsOutsideTheTable) {
  const VuvColor c = TeamManager::GetTeam(2)->GetColor(1);
  EXPECT_EQ(Eval("format('%d %d %d', ScriptCB_TeamStatsGetTeamColor(2, 1))"),
            std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b));
  LogCapture log;
  EXPECT_EQ(Eval("format('%d %d %d', ScriptCB_TeamStatsGetTeamColor(2, 8))"), "0 0 0");
  EXPECT_EQ(Eval("format('%d %d %d', ScriptCB_TeamStatsGetTeamColor(-1, 1))"), "0 0 0");
  EXPECT_EQ(Eval("ScriptCB_GetTeamName(9)"), "nil");
  EXPECT_TRUE(log.Contains("team 8 refused"));
  EXPECT_TRUE(log.Contains("team 9 refused"));
  EXPECT_EQ(Eval("ScriptCB_TeamStatsGetTeam1()"), "1");
}

// A client whose statistics have not come shows one "fix MP stats" row in each list.
TEST_F(ScriptStatsRows, ClientWithoutStatisticsShowsTheFixRow) {
  gMissing = true;
  EXPECT_EQ(Eval("ScriptCB_ClientGotStats()"), "nil");
  EXPECT_EQ(Eval("select('#', ScriptCB_GetTeamstats(0))"), "0");
  EXPECT_EQ(List("teamstats_listbox_contentsL"),
            (std::vector<ScoreRow>{{"fix MP stats", "0", "0", "0", 255, 255, 255}}));
  ASSERT_TRUE(Run("ScriptCB_GetPersonalStats(1, 1)"));
  EXPECT_EQ(Details().size(), 1u);
  gMissing = false;
  EXPECT_EQ(Eval("ScriptCB_ClientGotStats()"), "1");
}

}  // namespace stats_rows_test
