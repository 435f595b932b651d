// The sound table's music and voice-over cue rows: the row test over each, the thresholds
// taken as a share of a team's reinforcements, and the attacking team both managers hear of.

#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>
#include <vector>

#include "ai/HintManager.h"
#include "core/Thread.h"
#include "core/VekHash.h"
#include "rules/Team.h"
#include "rules/TeamManager.h"
#include "rules/VoiceOverManager.h"
#include "script/LuaHelper.h"
#include "script/callbacks/LuaCallbacks.h"
#include "support/LogCapture.h"
#include "tests/script/ScriptRowHarness.h"

namespace sound_cues_test {

using script_rows::Answer;
using script_rows::Arg;
using script_rows::ArgSpec;
using script_rows::Required;
using script_rows::RowSpec;

const std::vector<RowSpec>& CueRows() {
  const ArgSpec team = Required(Arg::kInteger), text = Required(Arg::kText);
  const ArgSpec number = Required(Arg::kNumber);
  static const std::vector<RowSpec> rows = {
      {"SetAttackingTeam", {{Arg::kTeam, Answer::kArgumentError, Answer::kArgumentError}}},
      {"SetVictoryMusic", {team, text}},
      {"SetDefeatMusic", {team, text}},
      {"SetOutOfBoundsVoiceOver", {team, text}},
      {"SetLowReinforcementsVoiceOver", {team, team, text, number}},
      {"ScriptCB_SetBleedingRepeatTime", {Required(Arg::kFloat)}},
      {"SetBleedingVoiceOver", {team, team, text, number}},
      {"SetReservesVO",
       {{Arg::kInteger, Answer::kNothing, Answer::kArgumentError}, team, text}, 0,
       Answer::kNothing},
  };
  return rows;
}

class ScriptSoundCueRows : public ::testing::Test {
 protected:
  void SetUp() override {
    Thread::Reset();
    TeamManager::Init();
    VoiceOverManager::Create();
    mAttacking = HintManager::gAttackingTeam;
    L = LuaHelper::NewState();
    ASSERT_NE(L, nullptr);
    Lua_Callbacks::Init(L);
  }
  void TearDown() override {
    EXPECT_EQ(lua_gettop(L), 0);
    lua_close(L);
    VoiceOverManager::Destroy();
    HintManager::SetAttackingTeam(mAttacking);
    TeamManager::Init();
    Thread::Reset();
  }
  bool Run(const std::string& text) { return script_rows::RunLua(L, text); }

  lua_State* L = nullptr;
  int mAttacking = 1;
};

TEST_F(ScriptSoundCueRows, EveryRowAnswersTheRowTest) {
  EXPECT_EQ(script_rows::CheckRowGroup(L, CueRows(), Lua_Callbacks::SoundTable()), CueRows().size());
  // The bonus voice-over takes three or four arguments; other counts do nothing.
  for (const char* call :
       {"SetPlanetaryBonusVoiceOver(1, 'hero', 'vo')", "SetPlanetaryBonusVoiceOver(1, 2, 'hero', 'vo')",
        "SetPlanetaryBonusVoiceOver(1, 'vo')", "SetPlanetaryBonusVoiceOver(1, 2, 3, 'hero', 'vo')"}) {
    EXPECT_TRUE(Run(call)) << call;
  }
  EXPECT_FALSE(Run("SetPlanetaryBonusVoiceOver(1, nil, 'vo')"));
  const Lua_Callbacks::Row* bonus =
      script_rows::FindRow(Lua_Callbacks::SoundTable(), "SetPlanetaryBonusVoiceOver");
  ASSERT_NE(bonus, nullptr);
  EXPECT_NE(bonus->function, nullptr);
  for (const RowSpec& row : CueRows()) EXPECT_STRNE(row.name, bonus->name);
}

// A fraction of 0.5 with 150 reinforcements left gives a threshold of 75; without the
// fraction the number is the threshold.
TEST_F(ScriptSoundCueRows, FractionThresholdsFollowTheTeamsReinforcements) {
  TeamManager::GetTeam(1)->SetReinforcementCount(150);
  EXPECT_EQ(Lua_Callbacks::CueThreshold(1, 0.5, true), 75);
  EXPECT_EQ(Lua_Callbacks::CueThreshold(1, 30.9, false), 30);
  EXPECT_EQ(Lua_Callbacks::CueThreshold(9, 0.5, true), 0);
  EXPECT_TRUE(Run("SetLowReinforcementsVoiceOver(1, 2, 'low', 0.5, 1)"));
}

// The ambient music's team and stage are read as checked integers: a NaN or a huge number is
// refused with a warning, never cast out of range or counted down past the smallest integer.
TEST_F(ScriptSoundCueRows, AmbientMusicRefusesTeamsAndStagesOutOfRange) {
  struct Case {
    const char* call;
    const char* warning;  // null: taken
  };
  const Case cases[] = {
      {"SetAmbientMusic(-1e300, 5, 'calm', 0)", "side -2147483648 refused"},
      {"SetAmbientMusic(0/0, 5, 'calm', 0)", "side -2147483648 refused"},
      {"SetAmbientMusic(1e300, 5, 'calm', 0)", "side 2147483647 refused"},
      {"SetAmbientMusic(1, 5, 'calm', 1e300)", "stage 2147483647 is not 0 to 2"},
      {"SetAmbientMusic(1, 5, 'calm', -1e300)", "stage -2147483648 is not 0 to 2"},
      {"SetAmbientMusic(1, 0.5, 'calm', 0, 1)", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    VoiceOverManager::Destroy();
    VoiceOverManager::Create();
    LogCapture log;
    EXPECT_TRUE(Run(c.call));
    if (c.warning) {
      EXPECT_TRUE(log.Contains(c.warning));
      EXPECT_EQ(VoiceOverManager::Get()->GetAmbientMusic(), 0u);
    } else {
      EXPECT_EQ(VoiceOverManager::Get()->GetAmbientMusic(), VekHash("calm").Get());
    }
  }
}

TEST_F(ScriptSoundCueRows, AttackingTeamReachesTheVoiceOversAndTheHints) {
  EXPECT_TRUE(Run("SetAttackingTeam(2)"));
  EXPECT_EQ(VoiceOverManager::Get()->GetAttackingTeam(), 1);
  EXPECT_EQ(HintManager::gAttackingTeam, 2);
  LogCapture log;
  EXPECT_TRUE(Run("SetAttackingTeam(9)"));
  EXPECT_EQ(VoiceOverManager::Get()->GetAttackingTeam(), 1);
  EXPECT_TRUE(log.Contains("team 9 refused"));
  EXPECT_TRUE(Run("SetLowReinforcementsVoiceOver(3, 1, 'low', 20)"));
  EXPECT_TRUE(log.Contains("side 3 refused (sides are 1 and 2)"));
  EXPECT_TRUE(Run("SetPlanetaryBonusVoiceOver(1, 'nosuchbonus', 'vo')"));
  EXPECT_TRUE(log.Contains("refused (no such bonus)"));
}

}  // namespace sound_cues_test
