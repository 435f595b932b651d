// The mission table's rows: the row test over every row, and what the rows hand the program.

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/VekHash.h"
#include "script/LuaHelper.h"
#include "script/callbacks/LuaCallbacks.h"
#include "support/LogCapture.h"
#include "tests/script/ScriptRowHarness.h"

namespace {

using script_rows::Answer;
using script_rows::Arg;
using script_rows::ArgSpec;
using script_rows::Checked;
using script_rows::Required;
using script_rows::RowSpec;
using AIValue = Lua_Callbacks::AIValue;

// Mission data, memory and the scene.
const std::vector<RowSpec>& DataAndSceneRows() {
  // Static, because the row test passes the addresses of these lists to Joined. The arguments
  // written out in braces are the ones that may be left out or wrong without the usual argument
  // error: ReadDataFileInGame() simply does nothing, as a test further down shows.
  static const std::vector<RowSpec> rows = {
      {"ReadDataFile", {{Arg::kText, Answer::kNothing, Answer::kNothing}}},
      {"ReadDataFileInGame", {{Arg::kText, Answer::kNothing, Answer::kArgumentError}}},
      {"SetModelMemory", {{Arg::kNumber, Answer::kNothing, Answer::kNothing}}},
      {"SetCameraRotation",
       {Required(Arg::kFloat), Required(Arg::kFloat), Required(Arg::kFloat),
        Required(Arg::kFloat)}},
      {"SetCameraPosition", {Required(Arg::kFloat), Required(Arg::kFloat), Required(Arg::kFloat)}},
      {"AddCameraShot",
       {Required(Arg::kFloat), Required(Arg::kFloat), Required(Arg::kFloat), Required(Arg::kFloat),
        Required(Arg::kFloat), Required(Arg::kFloat), Required(Arg::kFloat)}},
      {"SetState", {Required(Arg::kText)}},
      {"SetLevelModelMem", {Required(Arg::kNumber)}},
      {"SetMemoryPoolSize",
       {Required(Arg::kText), Required(Arg::kInteger),
        {Arg::kInteger, Answer::kTaken, Answer::kArgumentError}}},
      {"AddDeathRegion", {Required(Arg::kText)}},
      {"ClearWalkers", {}},
      {"AddWalkerType", {Required(Arg::kInteger), Required(Arg::kInteger)}},
      {"AddMissionObjective", {Required(Arg::kTeam), Required(Arg::kText), Required(Arg::kText)}},
      {"ScriptCB_PlayerSuicide", {{Arg::kTeam, Answer::kNothing, Answer::kNothing}}},
  };
  return rows;
}

// Teams, spawning and the AI's tuning.
const std::vector<RowSpec>& TeamAndAIRows() {
  // Team arguments have their own kind because a number outside the table is refused by the row.
  // The relation rows list it twice, since both of their teams are checked.
  const ArgSpec team = Required(Arg::kTeam), text = Required(Arg::kText);
  const ArgSpec integer = Required(Arg::kInteger), number = Required(Arg::kNumber);
  // Skill levels and snipe ranges may be given with a fraction, which is cut off: 7.9 arrives as 7
  // and 80.7 as 80.
  const ArgSpec setting = Required(Arg::kFloat), skill = Checked(Arg::kInteger);
  static const std::vector<RowSpec> rows = {
      {"SetHistorical", {}},
      {"SetTeamName", {team, text}},
      {"SetTeamAggressiveness", {team, setting}},
      {"SetMinFlyHeight", {setting}},
      {"SetMaxFlyHeight", {setting}},
      {"SetMinPlayerFlyHeight", {setting}},
      {"SetMaxPlayerFlyHeight", {setting}},
      {"SetAllowBlindJetJumps", {number}},
      {"SetStationaryWaitTime", {setting}},
      {"SetTeamIcon", {team, text}},
      {"SetTeamAsEnemy", {team, team}},
      {"SetTeamAsNeutral", {team, team}},
      {"SetTeamAsFriend", {team, team}},
      {"SetUnitCount", {team, integer}},
      {"SetReinforcementCount", {team, integer}},
      {"AddUnitClass", {team, text, {Arg::kInteger, Answer::kTaken, Answer::kTaken}}},
      {"SetHeroClass", {team, text}},
      {"ActivateBonus", {team, text}},
      {"AddBleedThreshold", {team, integer, setting}},
      {"SetCarrierClass", {team, text}},
      {"SetSpawnDelay", {setting, setting}},
      {"SetUrbanEnvironment", {{Arg::kAny, Answer::kTaken, Answer::kTaken}}},
      {"SetDenseEnvironment", {{Arg::kAny, Answer::kTaken, Answer::kTaken}}},
      {"SetAttackerSnipeRange", {skill}},
      {"SetDefenderSnipeRange", {skill}},
      {"SetStayInTurrets", {number}},
      {"SetPlayerTeamDifficulty", {skill}},
      {"SetPlayerTeamDifficultyEasy", {skill}},
      {"SetPlayerTeamDifficultyMedium", {skill}},
      {"SetPlayerTeamDifficultyHard", {skill}},
      {"SetEnemyTeamDifficulty", {skill}},
      {"SetEnemyTeamDifficultyEasy", {skill}},
      {"SetEnemyTeamDifficultyMedium", {skill}},
      {"SetEnemyTeamDifficultyHard", {skill}},
      {"SetAIFormationRadius", {setting, setting}},
      {"SetAIVehicleNotifyRadius", {setting}},
  };
  return rows;
}

// Ambient birds and fish: a type index is one of three, refused outside like a team.
const std::vector<RowSpec>& AmbientLifeRows() {
  // The type index is checked against the table, but the count is not: SetNumFishTypes(-2) hands
  // -2 on as it is.
  const ArgSpec index = Required(Arg::kTeam), setting = Required(Arg::kFloat);
  const ArgSpec count = Required(Arg::kInteger), text = Required(Arg::kText);
  static const std::vector<RowSpec> rows = {
      {"SetNumBirdTypes", {count}},
      {"SetBirdType", {index, setting, text}},
      {"SetBirdFlockMinHeight", {setting}},
      {"SetNumFishTypes", {count}},
      {"SetFishType", {index, setting, text}},
  };
  return rows;
}

// What the services saw, one line per call.
std::vector<std::string> gMissionCalls;
// Answers currentState. The suicide row acts only while this is the mission's hash.
uint32_t gMissionState = Lua_Callbacks::kMissionHash;
// Decides which difficulty adjustments act: at 2 the Medium rows do, at 3 the Hard ones. The
// others then do nothing.
int gPreference = 2;
int gSkill[2] = {10, 10};  // enemy, player
bool gOverride = false;
// Handed out even while gOverride is false, so a row has to go by the returned flag and not by the
// numbers.
int gOverrideCounts[2] = {0, 0};

// Formats one line per call and raises the harness's effect counter. The tests compare the whole
// list, so an extra, missing or reordered call fails them. Lines over 159 characters are cut, and
// the values must match the format, as snprintf does not convert them.
void MissionLog(const char* format, auto... values) {
  char line[160];
  std::snprintf(line, sizeof line, format, values...);
  gMissionCalls.emplace_back(line);
  ++script_rows::EffectCount();
}

// The names stand in the order of AIValue and are picked by its number without a bounds check. A
// new value needs its name at the same place.
const char* ValueName(AIValue which) {
  static const char* const kNames[] = {
      "min fly", "max fly", "min player fly", "max player fly", "wait", "blind jets",
      "turrets", "attacker snipe", "defender snipe", "dense", "notify"};
  return kNames[int(which)];
}

// Logs the services that change something. Those that only answer, such as currentState,
// difficultyPreference and skillLevel, leave no line, so a row's questions never appear in the
// expected calls.
Lua_Callbacks::Services MissionRecordingServices() {
  Lua_Callbacks::Services h;
  // Logs how many values came with the file, not the values themselves.
  h.readDataFile = [](const char* name, const uint32_t*, uint32_t count) {
    MissionLog("read %s %u", name, count);
  };
  h.currentState = [] { return gMissionState; };
  h.requestState = [](uint32_t hash) { MissionLog("state %08X", hash); };
  h.setReinforcementCount = [](int t, int c) { MissionLog("reinforcements %d %d", t, c); };
  h.setTeamName = [](int t, const char* n) { MissionLog("name %d %s", t, n); };
  h.setUnitCount = [](int t, int c) { MissionLog("units %d %d", t, c); };
  h.addUnitClass = [](int t, const char* n, int c) { MissionLog("class %d %s %d", t, n, c); };
  h.addBleedThreshold = [](int t, int th, float r) { MissionLog("bleed %d %d %g", t, th, double(r)); };
  h.setCarrierClass = [](int t, const char* n) { MissionLog("carrier %d %s", t, n); };
  h.setHistorical = [] { MissionLog("historical"); };
  h.setSpawnDelay = [](float p, float s) { MissionLog("delay %g %g", double(p), double(s)); };
  h.setCameraPosition = [](float x, float y, float z) {
    MissionLog("camera at %g %g %g", double(x), double(y), double(z));
  };
  h.setCameraRotation = [](float w, float x, float y, float z) {
    MissionLog("camera turned %g %g %g %g", double(w), double(x), double(y), double(z));
  };
  // The rotation comes first as four numbers, then the position as three, in the order of the
  // script's arguments.
  h.addCameraShot = [](float w, float x, float y, float z, float px, float py, float pz) {
    MissionLog("shot %g %g %g %g at %g %g %g", double(w), double(x), double(y), double(z), double(px),
           double(py), double(pz));
  };
  h.readDataFileInGame = [](const char* name) { MissionLog("read in game %s", name); };
  h.setTeamIcon = [](int t, uint32_t icon) { MissionLog("icon %d %08X", t, icon); };
  h.setTeamRelation = [](int t, int o, int r) { MissionLog("relation %d %d %d", t, o, r); };
  h.setTeamAggressiveness = [](int t, float a) { MissionLog("aggressiveness %d %g", t, double(a)); };
  h.setHeroClass = [](int t, const char* n) { MissionLog("hero %d %s", t, n); };
  h.activateBonus = [](int t, uint32_t bit) { MissionLog("bonus %d %u", t, bit); };
  // Fills both counts whatever it returns.
  h.autoNetReinforcements = [](int counts[2]) {
    counts[0] = gOverrideCounts[0];
    counts[1] = gOverrideCounts[1];
    return gOverride;
  };
  h.addDeathRegion = [](const char* n) { MissionLog("death region %s", n); };
  h.addMissionObjective = [](int t, const char* c, const char* k) {
    MissionLog("objective %d %s %s", t, c, k);
    return true;
  };
  h.playerSuicide = [](int p) { MissionLog("suicide %d", p); };
  h.difficultyPreference = [] { return gPreference; };
  // The flag is the index: false is the enemy's level and true the player's.
  h.skillLevel = [](bool player) { return gSkill[player]; };
  // Stores the level as well as logging it, so the next adjustment builds on this one. The
  // difficulty test depends on that.
  h.setSkillLevel = [](bool player, int level) {
    gSkill[player] = level;
    MissionLog("%s skill %d", player ? "player" : "enemy", level);
  };
  // All the single AI values come through this one service, so the name in the line is what tells
  // them apart.
  h.setAIValue = [](AIValue which, double v) { MissionLog("%s %g", ValueName(which), v); };
  h.setFormationRadius = [](float m, float s) { MissionLog("formation %g %g", double(m), double(s)); };
  h.setNumBirdTypes = [](int n) { MissionLog("bird types %d", n); };
  h.setBirdType = [](int i, float size, const char* t) { MissionLog("bird %d %g %s", i, double(size), t); };
  h.setBirdFlockMinHeight = [](float y) { MissionLog("flock height %g", double(y)); };
  h.setNumFishTypes = [](int n) { MissionLog("fish types %d", n); };
  h.setFishType = [](int i, float size, const char* t) { MissionLog("fish %d %g %s", i, double(size), t); };
  return h;
}

// Runs each test on a fresh Lua state with only the mission rows in it, over services that record
// instead of acting.
class ScriptMissionRows : public ::testing::Test {
 protected:
  void SetUp() override {
    gMissionCalls.clear();
    gMissionState = Lua_Callbacks::kMissionHash;
    gPreference = 2;
    gSkill[0] = gSkill[1] = 10;
    // gOverrideCounts can stay as it is, since it carries no weight while this is false.
    gOverride = false;
    Lua_Callbacks::SetServices(MissionRecordingServices());
    L = LuaHelper::NewState();
    ASSERT_NE(L, nullptr);
    Lua_Callbacks::InitMission(L);
  }
  void TearDown() override {
    // Run empties the stack itself, so this catches values left behind by code that uses L
    // directly, such as the row test.
    EXPECT_EQ(lua_gettop(L), 0);
    lua_close(L);
    Lua_Callbacks::SetServices({});
  }
  // False means that the chunk failed to load or raised a Lua error. The stack is emptied either
  // way, so that an error message left on it does not trip the check in TearDown.
  bool Run(const std::string& text) {
    const bool ok = LuaHelper::DoString(L, text.c_str()) == 0;
    lua_settop(L, 0);
    return ok;
  }
  // The calls that source made, cleared first.
  std::vector<std::string> Calls(const std::string& text) {
    gMissionCalls.clear();
    // The text has to run without a Lua error. A test that expects an empty list from Calls
    // therefore shows a row that refused quietly and let the script go on.
    EXPECT_TRUE(Run(text)) << text;
    return gMissionCalls;
  }

  lua_State* L = nullptr;
};

TEST_F(ScriptMissionRows, EveryRowAnswersTheRowTest) {
  // The total is compared with the table's own row count, so a row added to the mission table also
  // needs a spec in one of the three lists.
  EXPECT_EQ(script_rows::CheckRowGroup(
                L, script_rows::Joined({&DataAndSceneRows(), &TeamAndAIRows(), &AmbientLifeRows()}),
                Lua_Callbacks::MissionTable(), {}, script_rows::Cover::kWhole),
            size_t(Lua_Callbacks::kMissionRows));
}

// The bird and fish rows hand their numbers on; a type index outside the three-entry table is
// refused with a warning naming the row, and a missing number is an argument error.
TEST_F(ScriptMissionRows, AmbientLifeRowsReachTheirManagersAndRefuseIndicesOutsideTheTable) {
  // 2 and 0 are the highest and the lowest type index accepted. The negative height and the
  // negative count pass through unchanged.
  EXPECT_EQ(Calls("SetNumBirdTypes(5) SetBirdType(2, 0.5, 'crow') SetBirdFlockMinHeight(-30) "
                  "SetNumFishTypes(-2) SetFishType(0, 1.5, 'carp')"),
            (std::vector<std::string>{"bird types 5", "bird 2 0.5 crow", "flock height -30",
                                      "fish types -2", "fish 0 1.5 carp"}));
  // 3 and -1 lie just outside the table on either side.
  for (const char* call : {"SetBirdType(3, 1, 'crow')", "SetBirdType(-1, 1, 'crow')",
                           "SetFishType(3, 1, 'carp')", "SetFishType(-1, 1, 'carp')"}) {
    SCOPED_TRACE(call);
    // A fresh capture for each call, so that a warning from the call before cannot satisfy the
    // check.
    LogCapture log;
    EXPECT_TRUE(Calls(call).empty());
    EXPECT_TRUE(log.Contains("refused (types are 0 to 2)"));
  }
  // Unlike a refused index, a missing or nil number raises a Lua error and stops the script.
  EXPECT_FALSE(Run("SetNumBirdTypes()"));
  EXPECT_FALSE(Run("SetFishType(0, nil, 'carp')"));
}

// Every team row refuses teams outside 0..7, the other team of the relation rows included.
TEST_F(ScriptMissionRows, TeamsOutsideTheTableAreRefusedInEveryTeamRow) {
  // Each entry has one %s for the team, and its other arguments are valid, so the team is the only
  // thing a row can object to. Rows with two teams can be tried in either place.
  const char* const kCalls[] = {
      "SetTeamName(%s, 'tam')",         "SetTeamIcon(%s, 'icon')",
      "SetTeamAsFriend(%s, 1)",         "SetTeamAsNeutral(1, %s)",
      "SetTeamAsEnemy(%s, 2)",          "SetTeamAsEnemy(2, %s)",
      "SetUnitCount(%s, 4)",            "SetReinforcementCount(%s, 40)",
      "AddUnitClass(%s, 'soldier', 2)", "SetHeroClass(%s, 'hero')",
      "ActivateBonus(%s, 'Hero')",      "AddBleedThreshold(%s, 10, 1)",
      "SetCarrierClass(%s, 'lifter')",  "SetTeamAggressiveness(%s, 0.5)",
      "AddMissionObjective(%s, 'orange', 'key')"};
  for (const char* format : kCalls) {
    // The first numbers outside the table at each end.
    for (const char* team : {"8", "-1"}) {
      char call[128];
      std::snprintf(call, sizeof call, format, team);
      LogCapture log;
      EXPECT_TRUE(Calls(call).empty()) << call;
      EXPECT_TRUE(log.Contains("team " + std::string(team) + " refused")) << call;
    }
    char valid[128];
    std::snprintf(valid, sizeof valid, format, "7");
    // The same call with the highest valid team gets through exactly once, which proves that the
    // refusals above were about the team.
    EXPECT_EQ(Calls(valid).size(), 1u) << valid;
  }
}

TEST_F(ScriptMissionRows, RelationsChangeOneWay) {
  // Friend is 1, neutral 0 and enemy -1. Each row makes a single call: team 1 is made a friend of
  // team 3, and nothing is set for 3 towards 1. A script that wants both directions has to call
  // twice.
  EXPECT_EQ(Calls("SetTeamAsFriend(1, 3) SetTeamAsNeutral(3, 0) SetTeamAsEnemy(2, 1)"),
            (std::vector<std::string>{"relation 1 3 1", "relation 3 0 0", "relation 2 1 -1"}));
}

TEST_F(ScriptMissionRows, TeamRowsHandTheirValuesOn) {
  char icon[32];
  // The icon is passed on as the hash of its name, while hero, unit and carrier classes go on as
  // text.
  std::snprintf(icon, sizeof icon, "icon 2 %08X", uint32_t(VekHash("dmo_icon_red")));
  // AddUnitClass is called without its count here, and the service receives 0.
  EXPECT_EQ(Calls("SetTeamIcon(2, 'dmo_icon_red') SetHeroClass(1, 'dmo_hero') "
                  "SetTeamAggressiveness(2, 0.75) AddUnitClass(1, 'soldier') "
                  "SetCarrierClass(2, 'lifter')"),
            (std::vector<std::string>{icon, "hero 1 dmo_hero", "aggressiveness 2 0.75",
                                      "class 1 soldier 0", "carrier 2 lifter"}));
}

TEST_F(ScriptMissionRows, BonusNamesSelectTheirBits) {
  // Names are matched without regard to case, as 'HERO' shows. 'shields' is not a bonus and makes
  // no call, so six rows give five lines.
  EXPECT_EQ(Calls("ActivateBonus(1, 'HERO') ActivateBonus(2, 'sabotage') "
                  "ActivateBonus(1, 'reserves') ActivateBonus(1, 'sneak_attack') "
                  "ActivateBonus(2, 'training') ActivateBonus(1, 'shields')"),
            (std::vector<std::string>{"bonus 1 8", "bonus 2 32", "bonus 1 16", "bonus 1 64",
                                      "bonus 2 128"}));
  // The three bonuses without a known name, by their keys.
  EXPECT_EQ(Lua_Callbacks::BonusBit(0x707C9372u), 1u);
  // These keys take bits 1, 2 and 4. Together with the five named bonuses, 8 to 128, they fill one
  // byte without overlap.
  EXPECT_EQ(Lua_Callbacks::BonusBit(0xA32B2CE9u), 2u);
  EXPECT_EQ(Lua_Callbacks::BonusBit(0x7B0F9B57u), 4u);
  // A key that is no bonus gives 0, meaning no bit at all.
  EXPECT_EQ(Lua_Callbacks::BonusBit(0u), 0u);
}

// A step of 0 or less, or a number that is not finite, leaves the timing as it was.
TEST_F(ScriptMissionRows, SpawnDelayRefusesAStepThatCannotDivide) {
  LogCapture log;
  // 0/0 is not a number. 1e300 is finite as a Lua number but too large for the float that the
  // service takes, so it is refused as well.
  EXPECT_TRUE(Calls("SetSpawnDelay(10, 0) SetSpawnDelay(10, -1) SetSpawnDelay(0/0, 1) "
                    "SetSpawnDelay(10, 1e300)")
                  .empty());
  EXPECT_TRUE(log.Contains("SetSpawnDelay: step 0 refused"));
  // The same first value goes through with a usable step, so the refusals of 0 and -1 were about
  // the step.
  EXPECT_EQ(Calls("SetSpawnDelay(10, 0.25)"), (std::vector<std::string>{"delay 10 0.25"}));
}

TEST_F(ScriptMissionRows, DedicatedAutoNetHostOverridesTheScriptsCounts) {
  gOverride = true;
  gOverrideCounts[0] = 75;
  gOverrideCounts[1] = 0;  // 0 keeps the script's
  // Team 1 gets 75 from the first count. Team 2's count is 0, so its 120 stays, and team 3 has no
  // count of its own and keeps 20.
  EXPECT_EQ(Calls("SetReinforcementCount(1, 150) SetReinforcementCount(2, 120) "
                  "SetReinforcementCount(3, 20)"),
            (std::vector<std::string>{"reinforcements 1 75", "reinforcements 2 120",
                                      "reinforcements 3 20"}));
  gOverride = false;
  // The counts still hold 75, but the service now answers false and the script's 150 stands.
  EXPECT_EQ(Calls("SetReinforcementCount(1, 150)"),
            (std::vector<std::string>{"reinforcements 1 150"}));
}

TEST_F(ScriptMissionRows, SkillLevelsClampAndFollowThePreference) {
  // Levels are kept between 1 and 20, so 0 becomes 1 and 25 becomes 20. The fraction of 7.9 is
  // cut, not rounded.
  EXPECT_EQ(Calls("SetEnemyTeamDifficulty(0) SetEnemyTeamDifficulty(25) "
                  "SetPlayerTeamDifficulty(7.9)"),
            (std::vector<std::string>{"enemy skill 1", "enemy skill 20", "player skill 7"}));
  // Medium preference: only the medium adjustments apply, and they clamp.
  gSkill[1] = 18;
  // The Hard and Easy rows make no call at all. Medium adds 3 to 18, and the 21 is held at 20.
  EXPECT_EQ(Calls("SetPlayerTeamDifficultyHard(3) SetPlayerTeamDifficultyEasy(3) "
                  "SetPlayerTeamDifficultyMedium(3)"),
            (std::vector<std::string>{"player skill 20"}));
  gSkill[0] = 5;
  // The second call starts from the first one's result: 5 - 2 is 3, then 3 - 10 is -7, which is
  // held at 1.
  EXPECT_EQ(Calls("SetEnemyTeamDifficultyMedium(-2) SetEnemyTeamDifficultyMedium(-10)"),
            (std::vector<std::string>{"enemy skill 3", "enemy skill 1"}));
  gPreference = 3;
  // Starts from the 1 left by the lines above, so 1 + 4 gives 5. The Medium row is now the one
  // without effect.
  EXPECT_EQ(Calls("SetEnemyTeamDifficultyHard(4) SetEnemyTeamDifficultyMedium(4)"),
            (std::vector<std::string>{"enemy skill 5"}));
}

TEST_F(ScriptMissionRows, AITuningRowsSetTheirValues) {
  EXPECT_EQ(Calls("SetStayInTurrets(0)"), (std::vector<std::string>{"turrets 0"}));
  // Turning this on also sets the stationary wait to 10000. It is the value SetStationaryWaitTime
  // sets, so a script that wants its own wait has to call that row afterwards.
  EXPECT_EQ(Calls("SetStayInTurrets(1)"), (std::vector<std::string>{"turrets 1", "wait 10000"}));
  EXPECT_EQ(Calls("SetAllowBlindJetJumps(0) SetStationaryWaitTime(4) SetMinFlyHeight(-20) "
                  "SetMaxFlyHeight(90) SetMinPlayerFlyHeight(-30) SetMaxPlayerFlyHeight(120) "
                  "SetAttackerSnipeRange(80.7) SetDefenderSnipeRange(150) "
                  "SetAIFormationRadius(6, 3) SetAIVehicleNotifyRadius(40)"),
            (std::vector<std::string>{"blind jets 0", "wait 4", "min fly -20", "max fly 90",
                                      "min player fly -30", "max player fly 120",
                                      "attacker snipe 80", "defender snipe 150",
                                      "formation 6 3", "notify 40"}));
  LogCapture log;
  // The first radius, 4, is fine, but the second is too large for a float. Neither is set: the
  // pair goes through whole or not at all.
  EXPECT_TRUE(Calls("SetMinFlyHeight(0/0) SetMaxPlayerFlyHeight(1e300) "
                    "SetAIFormationRadius(4, -1e300)")
                  .empty());
  // The sign printed for a NaN depends on the platform, so both spellings are accepted.
  EXPECT_TRUE(log.Contains("SetMinFlyHeight: -nan refused (not a finite number)") ||
              log.Contains("SetMinFlyHeight: nan refused (not a finite number)"));
}

// "SetUrbanEnvironment" and "SetDenseEnvironment" are one function.
TEST_F(ScriptMissionRows, DenseEnvironmentReadsTrueOnlyFromItsText) {
  for (const char* row : {"SetUrbanEnvironment", "SetDenseEnvironment"}) {
    const std::string r = row;
    // Of the texts, 'TRUE' gives 1 and 'yes' gives 0, and the number 1 gives 0 too. An explicit
    // nil reads as off, but leaving the argument out reads as on, as does a table. The two ways of
    // passing nothing are therefore not interchangeable.
    EXPECT_EQ(Calls(r + "('TRUE') " + r + "('yes') " + r + "(1) " + r + "(nil) " + r + "() " +
                    r + "({})"),
              (std::vector<std::string>{"dense 1", "dense 0", "dense 0", "dense 0", "dense 1",
                                        "dense 1"}))
        << row;
  }
}

TEST_F(ScriptMissionRows, SceneAndFlowRowsReachTheProgram) {
  char state[32];
  std::snprintf(state, sizeof state, "state %08X", Lua_Callbacks::kShellHash);
  // The path goes through two levels of escaping: four backslashes here are two in the Lua text
  // and one in the name. ReadDataFileInGame() without a name and the two model memory rows make no
  // call, so eight rows give four lines.
  EXPECT_EQ(Calls("SetState('shell') ReadDataFileInGame('dmo\\\\extra.lvl') "
                  "ReadDataFileInGame() AddDeathRegion('pit') "
                  "AddMissionObjective(1, 'orange', 'level.dmo.obj1') "
                  "SetLevelModelMem(4096) SetModelMemory('x')"),
            (std::vector<std::string>{state, "read in game dmo\\extra.lvl", "death region pit",
                                      "objective 1 orange level.dmo.obj1"}));
  // The row calls no service, yet it still insists on its argument.
  EXPECT_FALSE(Run("SetLevelModelMem()"));
}

// Only a number 0 or 1 in the mission does anything.
TEST_F(ScriptMissionRows, PlayerSuicideOnlyInTheMissionForPlayerZeroOrOne) {
  // 1.5 is cut to 1 and accepted. 2, -1, a text and no argument are all passed over without a Lua
  // error.
  EXPECT_EQ(Calls("ScriptCB_PlayerSuicide(0) ScriptCB_PlayerSuicide(1.5) "
                  "ScriptCB_PlayerSuicide(2) ScriptCB_PlayerSuicide(-1) "
                  "ScriptCB_PlayerSuicide('x') ScriptCB_PlayerSuicide()"),
            (std::vector<std::string>{"suicide 0", "suicide 1"}));
  gMissionState = Lua_Callbacks::kShellHash;
  // The call that worked above does nothing once the state is the shell's.
  EXPECT_TRUE(Calls("ScriptCB_PlayerSuicide(0)").empty());
}

// Needs neither the fixture nor a Lua state, because the function decides from its arguments
// alone.
TEST(ScriptMissionAutoNet, OnlyADedicatedAutoNetHostOverridesTheCounts) {
  const std::vector<Lua_Callbacks::AutoNetCounts> missions = {{300, 0}, {0, 80}};
  struct Case {
    // By the cases below, the three flags are online, host and dedicated, in that order, and all
    // must be true. The number after them is the index of the current mission.
    Lua_Callbacks::AutoNetSession session;
    // Cuts the mission list short, so that one case can have no missions at all.
    size_t missionCount;
    bool overrides;
    int first, second;
  };
  const Case cases[] = {
      {{true, true, true, 0}, 2, true, 300, 0},
      {{true, true, true, 1}, 2, true, 0, 80},
      {{true, true, true, 2}, 2, false, 0, 0},    // an index past the list
      {{true, true, true, -1}, 2, false, 0, 0},   // no entry taken yet
      {{true, true, true, 0}, 0, false, 0, 0},    // no missions on the command line
      {{false, true, true, 0}, 2, false, 0, 0},   // offline
      {{true, false, true, 0}, 2, false, 0, 0},   // a client
      {{true, true, false, 0}, 2, false, 0, 0},   // a host that plays too
  };
  for (const Case& c : cases) {
    // Starts at 0 for each case. The cases without an override expect 0 again, so a refusal must
    // leave the counts unwritten.
    int counts[2] = {0, 0};
    EXPECT_EQ(Lua_Callbacks::AutoNetReinforcements(
                  c.session, std::span(missions.data(), c.missionCount), counts),
              c.overrides)
        << c.session.missionIndex;
    EXPECT_EQ(counts[0], c.first);
    EXPECT_EQ(counts[1], c.second);
  }
  // Only the first 32 missions of the command line count.
  std::vector<Lua_Callbacks::AutoNetCounts> many(40, Lua_Callbacks::AutoNetCounts{5, 6});
  int counts[2] = {};
  // Index 31 is the last of the 32 that count. Index 32 is refused although the list has 40
  // entries, so the limit applies on top of the list's own size.
  EXPECT_TRUE(Lua_Callbacks::AutoNetReinforcements({true, true, true, 31}, many, counts));
  EXPECT_FALSE(Lua_Callbacks::AutoNetReinforcements({true, true, true, 32}, many, counts));
}

}  // namespace
