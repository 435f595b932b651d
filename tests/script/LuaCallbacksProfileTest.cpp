// The general table's save, login and split-screen rows: the row test over each, and what the
// rows hand the program's save manager.

#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>
#include <vector>

#include "script/LuaHelper.h"
#include "script/callbacks/LuaCallbacks.h"
#include "script/callbacks/MetagameCallbacks.h"
#include "tests/script/ScriptRowHarness.h"

namespace {

using script_rows::Answer;
using script_rows::Arg;
using script_rows::ArgSpec;
using script_rows::RowSpec;

struct Op {
  Lua_Callbacks::MetagameOp op;
  std::u16string name;
  int type;
};
std::vector<Op> gOps;
int gCameras = 1;
int gAnswer = 0;

// Services that act or look up a name also raise the harness's effect count; the plain camera
// query does not.
Lua_Callbacks::Services RecordingServices() {
  Lua_Callbacks::Services s;
  s.startMetagameOp = [](Lua_Callbacks::MetagameOp op, const uint16_t* name, int type,
                         void (*done)(bool)) {
    ++script_rows::EffectCount();
    std::u16string text;
    // The text is copied unit by unit up to the zero, so the record does not depend on the
    // caller's buffer; a null name is recorded as empty.
    for (const uint16_t* p = name; p && *p; ++p) text += char16_t(*p);
    gOps.push_back({op, text, type});
    // Completion is reported within the call, so a script's done function has already run when
    // DoString returns.
    done(true);
  };
  s.isUniqueSaveName = [](const uint16_t* name, int) {
    ++script_rows::EffectCount();
    // Names starting with S count as taken and others as unique; the existence row answers the
    // opposite, so 'S' gives 1 and 'T' gives nil.
    return name[0] != 'S';
  };
  s.answerSavePrompt = [](int choice) {
    ++script_rows::EffectCount();
    gAnswer = choice;
  };
  s.cameraCount = [] { return gCameras; };
  s.setCameraCount = [](int count) {
    ++script_rows::EffectCount();
    gCameras = count;
  };
  return s;
}

// Save operations take exactly one UTF-16 name; anything else starts nothing.
const ArgSpec kFileName{Arg::kUnicode, Answer::kNothing, Answer::kNothing};

const std::vector<RowSpec>& SaveRows() {
  static const std::vector<RowSpec> rows = {
      {"ScriptCB_StartLoadMetagame", {kFileName}, 0, Answer::kNothing},
      {"ScriptCB_StartLoadMetagameSplitScreen", {kFileName}, 0, Answer::kNothing},
      {"ScriptCB_StartDeleteMetagame", {kFileName}, 0, Answer::kNothing},
      {"ScriptCB_StartDeleteMetagameSplitScreen", {kFileName}, 0, Answer::kNothing},
      // Saving takes any one argument: a name only when it is text.
      {"ScriptCB_StartSaveMetagame", {{Arg::kAny, Answer::kNothing, Answer::kTaken}}, 0,
       Answer::kNothing},
      {"ScriptCB_StartSaveMetagameSplitScreen", {{Arg::kAny, Answer::kNothing, Answer::kTaken}},
       0, Answer::kNothing},
      {"ScriptCB_DoesMetagameExistOnCard", {kFileName}, 1, Answer::kNothing},
      {"ScriptCB_DoesMetagameExistOnCardSplitScreen", {kFileName}, 1, Answer::kNothing},
      {"ScriptCB_StartNewMetagame", {}, 1, Answer::kNothing},
      {"ScriptCB_IsCurrentMetagame", {}, 1},
      {"ScriptCB_DoInitialMemcardCheck", {}, 1},
      {"ScriptCB_SetSplitscreen", {{Arg::kAny, Answer::kTaken, Answer::kTaken}}, 0},
      {"ScriptCB_IsSplitscreen", {}, 1},
      {"ScriptCB_GetMaxMissionQueue", {}, 1},
      {"ScriptCB_GetAutoNetIsDedicated", {}, 1},
      {"ScriptCB_ShouldShowDemoPostscreen", {}, 1},
      {"ScriptCB_GetQuitPlayer", {}, 1},
      {"ScriptCB_SetQuitPlayer", {{Arg::kInteger, Answer::kNothing, Answer::kNothing}}, 0,
       Answer::kNothing},
      {"ScriptCB_Reboot", {}, 0},
      // Only a choice 1..3 reaches the save manager.
      {"ScriptCB_LoadSavePopupResult", {{Arg::kTeam, Answer::kNothing, Answer::kNothing}}, 0,
       Answer::kNothing},
  };
  return rows;
}

class ScriptProfileRows : public ::testing::Test {
 protected:
  void SetUp() override {
    gOps.clear();
    gCameras = 1;
    MetagameCallbacks::Reset();
    Lua_Callbacks::ResetProfileRows();
    Lua_Callbacks::SetServices(RecordingServices());
    L = LuaHelper::NewState();
    ASSERT_NE(L, nullptr);
    LuaHelper::SetLuaState(L);
    Lua_Callbacks::Init(L);
  }
  void TearDown() override {
    // Checked before the state is closed: a test must leave the Lua stack empty, which Eval does
    // by clearing it.
    EXPECT_EQ(lua_gettop(L), 0);
    // The helper lets go of the state first, so it never holds a pointer to a closed one.
    LuaHelper::SetLuaState(nullptr);
    lua_close(L);
    Lua_Callbacks::SetServices({});
    MetagameCallbacks::Reset();
    Lua_Callbacks::ResetProfileRows();
  }
  // Evaluates one Lua expression and returns its first value as text. Going through tostring turns
  // nil into "nil", so tests can compare it like other answers.
  std::string Eval(const std::string& expression) {
    EXPECT_EQ(LuaHelper::DoString(L, ("eval_result = tostring(" + expression + ")").c_str()), 0)
        << expression;
    lua_getglobal(L, "eval_result");
    // Copied before the stack is cleared, because Lua owns the characters and may collect them
    // afterwards.
    std::string s = lua_tostring(L, -1);
    lua_settop(L, 0);
    return s;
  }
  lua_State* L = nullptr;
};

TEST_F(ScriptProfileRows, EveryRowAnswersTheRowTest) {
  for (const RowSpec& row : SaveRows()) {
    SCOPED_TRACE(row.name);
    script_rows::CheckRow(L, row);
  }
  // The trim row answers nil to everything but one text.
  EXPECT_EQ(Eval("ScriptCB_TrimLoginName()"), "nil");
  EXPECT_EQ(Eval("ScriptCB_TrimLoginName({})"), "nil");
  EXPECT_EQ(Eval("ScriptCB_TrimLoginName('a', 'b')"), "nil");
}

TEST_F(ScriptProfileRows, SaveOperationsReachTheSaveManagerWithTheirType) {
  using Kind = Lua_Callbacks::MetagameOp;
  // Each \0 is the high byte of a little-endian UTF-16 unit, so 'O\0l\0d\0' is read as "Old". The
  // save given false still starts, with an empty name, while the load with two arguments starts
  // nothing.
  ASSERT_EQ(LuaHelper::DoString(L, R"(
    function ifs_saveop_LoadMetagameDone(ok) load_done = ok end
    ScriptCB_StartSaveMetagame('O\0l\0d\0')
    ScriptCB_StartSaveMetagameSplitScreen(false)
    ScriptCB_StartLoadMetagame('S\0a\0v\0e\0')
    ScriptCB_StartDeleteMetagameSplitScreen('X\0')
    ScriptCB_StartLoadMetagame('a', 'b'))"), 0);
  // Five calls give four records. Type 2 marks the plain rows and 3 the split-screen ones.
  ASSERT_EQ(gOps.size(), 4u);
  EXPECT_EQ(gOps[0].op, Kind::kSave);
  EXPECT_EQ(gOps[0].name, u"Old");
  EXPECT_EQ(gOps[0].type, 2);
  EXPECT_EQ(gOps[1].name, u"");
  EXPECT_EQ(gOps[1].type, 3);
  EXPECT_EQ(gOps[2].op, Kind::kLoad);
  EXPECT_EQ(gOps[3].op, Kind::kDelete);
  EXPECT_EQ(gOps[3].type, 3);
  // A successful load makes the record a saved state and remembers the file.
  EXPECT_EQ(Eval("load_done"), "1");
  EXPECT_TRUE(MetagameCallbacks::IsSaveInfoValid());
  EXPECT_EQ(Eval("ScriptCB_IsCurrentMetagame()"), "1");
  EXPECT_EQ(Eval("ScriptCB_DoesMetagameExistOnCard('S\\0')"), "1");
  EXPECT_EQ(Eval("ScriptCB_DoesMetagameExistOnCard('T\\0')"), "nil");
  EXPECT_EQ(Eval("ScriptCB_StartNewMetagame()"), "1");
  EXPECT_EQ(Eval("ScriptCB_IsCurrentMetagame()"), "nil");
}

TEST_F(ScriptProfileRows, TrimLoginNameCutsBlanksAndLongNames) {
  struct Case {
    // Lua source with its own quotes, so the case 12 passes a number rather than text.
    const char* source;
    std::string trimmed;
  };
  for (const Case& c : {Case{"'  Ada \\t'", "Ada"}, Case{"'   \\t\\n '", "nil"}, Case{"''", "nil"},
                        Case{"12", "12"}, Case{"' a b '", "a b"}}) {
    EXPECT_EQ(Eval(std::string("ScriptCB_TrimLoginName(") + c.source + ")"), c.trimmed) << c.source;
  }
  // The leading blank goes before the length limit applies; cutting first would leave one k fewer.
  EXPECT_EQ(Eval("ScriptCB_TrimLoginName(' ' .. string.rep('k', 500))"),
            std::string(Lua_Callbacks::kLoginNameChars - 1, 'k'));
}

TEST_F(ScriptProfileRows, SavePromptAnswersOneToThree) {
  for (int choice : {0, 4, 3, 1}) {
    gAnswer = 0;
    ASSERT_EQ(LuaHelper::DoString(L, ("ScriptCB_LoadSavePopupResult(" + std::to_string(choice) + ")").c_str()), 0);
    // Choices 0 and 4 must leave the zero set above; 3 and 1 arrive unchanged.
    EXPECT_EQ(gAnswer, choice >= 1 && choice <= 3 ? choice : 0) << choice;
  }
}

TEST_F(ScriptProfileRows, FixedAnswersAndTheQuitPlayer) {
  EXPECT_EQ(Eval("ScriptCB_GetMaxMissionQueue()"), "64");
  EXPECT_EQ(Eval("ScriptCB_GetAutoNetIsDedicated()"), "1");
  EXPECT_EQ(Eval("ScriptCB_ShouldShowDemoPostscreen()"), "nil");
  EXPECT_EQ(Eval("ScriptCB_GetQuitPlayer()"), "1");
  // The text '3' is refused although Lua could convert it to a number, so the player stays 2.
  ASSERT_EQ(LuaHelper::DoString(L, "ScriptCB_SetQuitPlayer(2) ScriptCB_SetQuitPlayer('3')"), 0);
  EXPECT_EQ(Eval("ScriptCB_GetQuitPlayer()"), "2");
}

TEST_F(ScriptProfileRows, FirstMemoryCardCheckIsAskedForOnce) {
  EXPECT_EQ(Eval("ScriptCB_DoInitialMemcardCheck()"), "1");
  EXPECT_EQ(Eval("ScriptCB_DoInitialMemcardCheck()"), "nil");
}

TEST_F(ScriptProfileRows, SplitscreenIsTwoCameras) {
  EXPECT_EQ(Eval("ScriptCB_IsSplitscreen()"), "nil");
  ASSERT_EQ(LuaHelper::DoString(L, "ScriptCB_SetSplitscreen(1)"), 0);
  EXPECT_EQ(gCameras, 2);
  EXPECT_EQ(Eval("ScriptCB_IsSplitscreen()"), "1");
  // The argument counts as a Lua truth value: nil goes back to one camera, as 1 asked for two.
  ASSERT_EQ(LuaHelper::DoString(L, "ScriptCB_SetSplitscreen(nil)"), 0);
  EXPECT_EQ(gCameras, 1);
}

}  // namespace
