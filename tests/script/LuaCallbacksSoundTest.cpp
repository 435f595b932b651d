// The sound table's enable, mix query, bus, play and stream-handle rows: the row test over each,
// sound disabled and enabled again, and handles that name no slot.

#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>
#include <vector>

#include "script/LuaHelper.h"
#include "script/callbacks/LuaCallbacks.h"
#include "sound/GameSound.h"
#include "sound/GameSoundEngine.h"
#include "sound/snd/SndEngine.h"
#include "sound/snd/SndEngineBase.h"
#include "tests/script/ScriptRowHarness.h"

namespace sound_rows_test {

using script_rows::Answer;
using script_rows::Arg;
using script_rows::ArgSpec;
using script_rows::Required;
using script_rows::RowSpec;

// The vector is built on the first call and lives to the end of the program, so callers may hold
// the reference. The local specs above it are remade on every call but read only while the vector
// is being built.
const std::vector<RowSpec>& SoundRows() {
  const ArgSpec handle = Required(Arg::kTeam), text = Required(Arg::kText), real = Required(Arg::kFloat);
  static const std::vector<RowSpec> rows = {
      {"ScriptCB_SoundEnable", {}},
      {"ScriptCB_SoundDisable", {}},
      {"ScriptCB_GetMixConfig", {}, 1},
      {"ScriptCB_GetOutputMode", {}, 1},
      {"ScriptCB_GetMixConfigChanged", {}, 1},
      {"ScriptCB_GetBassManagement", {}, 1},
      {"ScriptCB_PreviousOutputMode", {}},
      {"ScriptCB_PlayAuditionEffect", {}},
      {"ScriptCB_IsShellMusicPlaying", {text}, 1},
      {"ScriptCB_SndBusFade", {text, real, real}},
      {"ScriptCB_SndPlaySound", {{Arg::kText, Answer::kNothing, Answer::kArgumentError}}},
      {"StopAudioStream", {handle}},
      {"CloseAudioStream", {handle}},
      {"AudioStreamComplete", {handle}, 1},
  };
  return rows;
}

// Kept at namespace scope because the observer lambda captures nothing and has to reach it.
int gPlays = 0;

class ScriptSoundRows : public ::testing::Test {
 protected:
  void SetUp() override {
    Snd::EngineBase::Open();  // the stream slots the handles name
    // The counter outlives each fixture object, so a count left by an earlier test would carry
    // over without this.
    gPlays = 0;
    GameSound::sPlayObserver = [](const GameSound&, const VekVector3*, const VekVector3*, const Snd::VoiceVirtual*) {
      ++gPlays;
    };
    L = LuaHelper::NewState();
    ASSERT_NE(L, nullptr);
    // Registers the rows in the new state and also leaves sound enabled, which the tests take as
    // their starting point.
    Lua_Callbacks::Init(L);
  }
  void TearDown() override {
    // Every test has to leave the Lua stack balanced; a value pushed and not popped fails here.
    EXPECT_EQ(lua_gettop(L), 0);
    lua_close(L);
    // The observer is static, so left in place it would go on counting plays after this fixture
    // ends.
    GameSound::sPlayObserver = nullptr;
    Snd::EngineBase::Close();
  }
  bool Run(const std::string& text) { return script_rows::RunLua(L, text); }

  lua_State* L = nullptr;
};

TEST_F(ScriptSoundRows, EveryRowAnswersTheRowTest) {
  for (const RowSpec& row : SoundRows()) {
    SCOPED_TRACE(row.name);
    script_rows::CheckRow(L, row);
    // One of the rows is ScriptCB_SoundDisable; without this the rows after it would be checked
    // with sound off.
    Run("ScriptCB_SoundEnable()");
  }
}

TEST_F(ScriptSoundRows, DisabledSoundPlaysNothingUntilEnabledOrRegisteredAgain) {
  ASSERT_TRUE(Lua_Callbacks::IsSoundEnabled());
  ASSERT_TRUE(Run("ScriptCB_SndPlaySound('demo_beep')"));
  EXPECT_EQ(gPlays, 1);
  ASSERT_TRUE(Run("ScriptCB_SoundDisable() ScriptCB_SndPlaySound('demo_beep')"));
  EXPECT_FALSE(Lua_Callbacks::IsSoundEnabled());
  // Still 1: the disabled call ran without a script error but never reached the observer.
  EXPECT_EQ(gPlays, 1);
  ASSERT_TRUE(Run("ScriptCB_SoundEnable() ScriptCB_SndPlaySound('demo_beep', 0)"));
  EXPECT_EQ(gPlays, 2);
  // Sound goes off first, so the last check can pass only if Init itself turns it on again in the
  // same Lua state.
  Run("ScriptCB_SoundDisable()");
  Lua_Callbacks::Init(L);  // every state entry registers the rows anew
  EXPECT_TRUE(Lua_Callbacks::IsSoundEnabled());
}

TEST_F(ScriptSoundRows, QueriesAnswerTheEnginesSettingsAndHandlesNameSlotsOneToSix) {
  EXPECT_EQ(script_rows::EvalLua(L, "ScriptCB_GetMixConfig()"), std::to_string(Snd::Engine::GetMixConfig()));
  EXPECT_EQ(script_rows::EvalLua(L, "ScriptCB_GetOutputMode()"), std::to_string(Snd::EngineBase::smSpeakerConfig));
  EXPECT_EQ(script_rows::EvalLua(L, "ScriptCB_IsShellMusicPlaying('any')"), "0");  // no shell music
  EXPECT_EQ(script_rows::EvalLua(L, "ScriptCB_IsShellMusicPlaying('')"), "1");  // the empty name is none
  // A slot with nothing open is stopped: complete. Handles 0 and 7 name no slot.
  EXPECT_EQ(script_rows::EvalLua(L, "AudioStreamComplete(1)"), "1");
  EXPECT_EQ(script_rows::EvalLua(L, "AudioStreamComplete(6)"), "1");
  // select('#', ...) counts the returned values: "0" means no value at all, where a returned nil
  // would give "1".
  EXPECT_EQ(script_rows::EvalLua(L, "select('#', AudioStreamComplete(0))"), "0");
  EXPECT_EQ(script_rows::EvalLua(L, "select('#', AudioStreamComplete(7))"), "0");
  EXPECT_TRUE(Run("StopAudioStream(7) StopAudioStream(-1, 0) CloseAudioStream(0) CloseAudioStream(100)"));
}

}  // namespace sound_rows_test
