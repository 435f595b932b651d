// The game-option and controller rows of the options screens: the row test over each, and
// what they store in the pausing viewport's profile.

#include <gtest/gtest.h>
#include <lua.hpp>

#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "effects/ColorControl.h"
#include "script/LuaHelper.h"
#include "script/callbacks/LuaCallbacks.h"
#include "tests/script/ScriptRowHarness.h"
#include "net/game/NetGame.h"
#include "ui/PauseMenu.h"
#include "ui/ToolTipsDisplay.h"
#include "view/CameraManager.h"
#include "view/input/Rumble.h"
#include "view/input/SKInputManager.h"

namespace player_options_test {

using script_rows::Answer;
using script_rows::Arg;
using script_rows::ArgSpec;
using script_rows::RowSpec;
using Option = Lua_Callbacks::GameOption;

std::map<Option, uint8_t> gOptions;
bool gProfile = true;
std::vector<std::pair<bool, bool>> gStores;  // (changed, applied)
uint8_t gToolTipsSeen[16] = {};

Lua_Callbacks::Services OptionServices() {
  Lua_Callbacks::Services s;
  s.pausingGameOption = [](Option which) -> uint8_t* {
    return gProfile ? &gOptions[which] : nullptr;
  };
  s.pausingProfileStored = [](bool changed, bool apply) {
    gStores.emplace_back(changed, apply);
    ++script_rows::EffectCount();
  };
  s.pausingToolTipsSeen = []() -> uint8_t* { return gProfile ? gToolTipsSeen : nullptr; };
  return s;
}

const std::vector<RowSpec>& PlayerOptionRows() {
  const ArgSpec onOff{Arg::kAny, Answer::kNothing, Answer::kTaken};
  const ArgSpec flag{Arg::kAny, Answer::kTaken, Answer::kTaken};
  static const std::vector<RowSpec> rows = {
      {"ScriptCB_AreHeroesOn", {}, 1},
      {"ScriptCB_SetHeroesOn", {onOff}, 0, Answer::kNothing},
      {"ScriptCB_IsAutoAimOn", {}, 1},
      {"ScriptCB_SetAutoAimOn", {onOff}, 0, Answer::kNothing},
      {"ScriptCB_IsRumbleOn", {}, 1},
      {"ScriptCB_SetRumbleOn", {onOff}, 0, Answer::kNothing},
      {"ScriptCB_GetFriendlyFire", {}, 1},
      {"ScriptCB_SetFriendlyFire", {onOff}, 0, Answer::kNothing},
      {"ScriptCB_SetHorizontalSplitScreen", {flag}},
      {"ScriptCB_IsHorizontalSplitScreen", {}, 1},
      {"ScriptCB_IsPCVideoFixedFunction", {}, 1},
      // Without a live colour control the row does nothing, whatever it is given.
      {"ScriptCB_SetPCBrightnessContrast",
       {ArgSpec{Arg::kFloat, Answer::kNothing, Answer::kNothing},
        ArgSpec{Arg::kFloat, Answer::kNothing, Answer::kNothing}},
       0,
       Answer::kNothing},
      {"ScriptCB_GetNumControllers", {}, 1},
      {"ScriptCB_SetIgnoreControllerRemoval", {flag}},
      {"ScriptCB_SetAutoAcquireControllers", {flag}},
      {"ScriptCB_UnbindController", {flag}},
      {"ScriptCB_IsToolTipOn", {}, 1},
      {"ScriptCB_IsToolTipAuto", {}, 1},
      {"ScriptCB_NextToolTipState", {}, 0, Answer::kNothing},
      {"ScriptCB_PrevToolTipState", {}, 0, Answer::kNothing},
      {"ScriptCB_ResetToolTips", {}, 0, Answer::kNothing},
  };
  return rows;
}

class ScriptPlayerOptionRows : public ::testing::Test {
 protected:
  void SetUp() override {
    gOptions.clear();
    std::fill(std::begin(gToolTipsSeen), std::end(gToolTipsSeen), uint8_t(0));
    gProfile = true;
    gStores.clear();
    SKInputManager::Reset();
    Lua_Callbacks::SetServices(OptionServices());
    L = LuaHelper::NewState();
    ASSERT_NE(L, nullptr);
    Lua_Callbacks::Init(L);
  }
  void TearDown() override {
    EXPECT_EQ(lua_gettop(L), 0);
    lua_close(L);
    Lua_Callbacks::SetServices({});
    SKInputManager::Reset();
  }
  bool Run(const std::string& text) { return script_rows::RunLua(L, text); }
  std::string Eval(const std::string& e) { return script_rows::EvalLua(L, e); }

  lua_State* L = nullptr;
};

TEST_F(ScriptPlayerOptionRows, EveryRowAnswersTheRowTest) {
  EXPECT_EQ(script_rows::CheckRowGroup(L, PlayerOptionRows(), Lua_Callbacks::GeneralTable()),
            PlayerOptionRows().size());
}

// Friendly fire: 0 and 100 as given, any other number 0, anything else 100.
TEST_F(ScriptPlayerOptionRows, FriendlyFireTakesOnlyItsTwoValues) {
  struct Case {
    const char* argument;
    int stored;
  } const kCases[] = {{"100", 100}, {"0", 0}, {"50", 0}, {"'x'", 100}, {"nil", 100}, {"{}", 100}};
  for (const Case& c : kCases) {
    gOptions[Option::kFriendlyFire] = 7;
    ASSERT_TRUE(Run(std::string("ScriptCB_SetFriendlyFire(") + c.argument + ")"));
    EXPECT_EQ(gOptions[Option::kFriendlyFire], c.stored) << c.argument;
    EXPECT_EQ(Eval("ScriptCB_GetFriendlyFire()"), std::to_string(c.stored));
  }
  EXPECT_EQ(Eval("ScriptCB_GetFriendlyFire(1)"), "0");  // arguments: no profile read
}

// A setter stores the byte when it changes and applies the profile every time; a getter
// with arguments answers false.
TEST_F(ScriptPlayerOptionRows, SettersStoreOnChangeAndAlwaysApply) {
  ASSERT_TRUE(Run("ScriptCB_SetHeroesOn(1) ScriptCB_SetHeroesOn('yes') ScriptCB_SetHeroesOn(nil)"));
  EXPECT_EQ(gStores, (std::vector<std::pair<bool, bool>>{{true, true}, {false, true}, {true, true}}));
  EXPECT_EQ(Eval("ScriptCB_AreHeroesOn()"), "nil");
  ASSERT_TRUE(Run("ScriptCB_SetAutoAimOn(0)"));
  EXPECT_EQ(Eval("ScriptCB_IsAutoAimOn()"), "1");
  EXPECT_EQ(Eval("ScriptCB_IsAutoAimOn(1)"), "nil");
  gProfile = false;
  gStores.clear();
  ASSERT_TRUE(Run("ScriptCB_SetAutoAimOn(1)"));
  EXPECT_TRUE(gStores.empty());
  EXPECT_EQ(Eval("ScriptCB_IsAutoAimOn()"), "nil");
}

// Switching rumble on runs a test rumble on the pausing viewport's controller.
TEST_F(ScriptPlayerOptionRows, SwitchingRumbleOnRunsTheTestRumble) {
  SKInputManager::Create(1);
  PauseMenu::mPausingViewport = 0;
  NetGame::sJoystickIndexHook = [](int player) { return player; };
  ASSERT_TRUE(Run("ScriptCB_SetRumbleOn(1)"));
  EXPECT_EQ(gOptions[Option::kRumble], 1);
  EXPECT_FLOAT_EQ(SKInputManager::GetRumble(0).GetLightDecay(), 0.5f) << "the test rumble runs";
  EXPECT_EQ(Eval("ScriptCB_IsRumbleOn()"), "1");
  // Switching it on again (no change) runs nothing new.
  SKInputManager::Reset();
  SKInputManager::Create(1);
  ASSERT_TRUE(Run("ScriptCB_SetRumbleOn(1)"));
  EXPECT_FLOAT_EQ(SKInputManager::GetRumble(0).GetLightDecay(), 0.0f);
  NetGame::sJoystickIndexHook = nullptr;
}

TEST_F(ScriptPlayerOptionRows, ControllerRowsSetTheInputManagersFlags) {
  ASSERT_TRUE(Run("ScriptCB_SetIgnoreControllerRemoval(1)"));
  EXPECT_TRUE(SKInputManager::sIgnoreMissing);
  ASSERT_TRUE(Run("ScriptCB_SetAutoAcquireControllers(nil)"));
  EXPECT_FALSE(SKInputManager::sAutoAcquire);
  SKInputManager::sActiveControllers[0] = 2;
  ASSERT_TRUE(Run("ScriptCB_UnbindController(2)"));
  EXPECT_EQ(SKInputManager::sActiveControllers[0], 2);
  ASSERT_TRUE(Run("ScriptCB_UnbindController(1)"));
  EXPECT_EQ(SKInputManager::sActiveControllers[0], -1);
  EXPECT_EQ(Eval("ScriptCB_IsHorizontalSplitScreen()"), "nil");
  EXPECT_EQ(Eval("ScriptCB_IsPCVideoFixedFunction()"), "nil");
}

// The tool-tip mode walks on, automatic, off and back: "next" three times returns to the start,
// "prev" walks the other way; the reset clears the 16 seen flags and stores the profile.
TEST_F(ScriptPlayerOptionRows, ToolTipModesCycleAndTheResetClearsTheSeenFlags) {
  struct Case {
    const char* step;
    uint8_t on, never;
    const char* isOn;
    const char* isAuto;
  };
  gOptions[Option::kToolTipsOn] = 1;
  const Case cases[] = {{"ScriptCB_NextToolTipState()", 0, 0, "nil", "1"},
                        {"ScriptCB_NextToolTipState()", 0, 1, "nil", "nil"},
                        {"ScriptCB_NextToolTipState()", 1, 0, "1", "nil"},
                        {"ScriptCB_PrevToolTipState()", 0, 1, "nil", "nil"},
                        {"ScriptCB_PrevToolTipState()", 0, 0, "nil", "1"},
                        {"ScriptCB_NextToolTipState(1)", 0, 0, "nil", "1"}};  // an argument: nothing
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    ASSERT_TRUE(Run(c.step));
    EXPECT_EQ(gOptions[Option::kToolTipsOn], c.on);
    EXPECT_EQ(gOptions[Option::kToolTipsAutomatic], c.never);
    EXPECT_EQ(Eval("ScriptCB_IsToolTipOn()"), c.isOn);
    EXPECT_EQ(Eval("ScriptCB_IsToolTipAuto()"), c.isAuto);
  }
  EXPECT_EQ(gStores.size(), 5u);

  std::fill(std::begin(gToolTipsSeen), std::end(gToolTipsSeen), uint8_t(1));
  ASSERT_TRUE(Run("ScriptCB_ResetToolTips()"));
  for (uint8_t seen : gToolTipsSeen) EXPECT_EQ(seen, 0);
  EXPECT_EQ(gStores.back(), std::make_pair(true, true));
}

// The tool-tip window takes each mode the rows step to, and the reset makes every tip it had
// marked seen showable again.
TEST_F(ScriptPlayerOptionRows, ToolTipModesAndTheResetReachTheWindow) {
  CameraManager::Instance().SetNumCameras(1);
  ToolTipsDisplay::Create();
  ToolTipsDisplay::Init();  // no profile lent: the window keeps its own flags
  ToolTipsDisplay::SetShownStateAll(true);
  constexpr int kApproachPost = 12;
  ASSERT_FALSE(ToolTipsDisplay::IsToolTipAlive(kApproachPost));
  gOptions[Option::kToolTipsOn] = 1;
  struct Case {
    const char* step;
    bool alive;  // the seen tip may show
  };
  const Case cases[] = {{"ScriptCB_NextToolTipState()", false},   // each until seen
                        {"ScriptCB_NextToolTipState()", false},   // never
                        {"ScriptCB_NextToolTipState()", true},    // always
                        {"ScriptCB_PrevToolTipState()", false},   // never
                        {"ScriptCB_PrevToolTipState()", false},   // each until seen
                        {"ScriptCB_ResetToolTips()", true}};      // seen no more
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    ASSERT_TRUE(Run(c.step));
    EXPECT_EQ(ToolTipsDisplay::IsToolTipAlive(kApproachPost), c.alive);
  }
  ToolTipsDisplay::Destroy();
  CameraManager::Instance().SetNumCameras(0);
}

// Brightness and contrast reach the live colour control's levels and the display's ramps at
// once; one value alone, a value that is not finite and a third argument change nothing, and a
// value that is not a number is the script's error.
TEST_F(ScriptPlayerOptionRows, BrightnessAndContrastReachTheDisplayAtOnce) {
  static std::vector<ColorControl::Ramps> sent;
  sent.clear();
  static const ColorControl::GammaSink sink{
      [](const ColorControl::Ramps& r) { sent.push_back(r); },
      [](ColorControl::Ramps&) { return false; }};
  ColorControl::SetGammaSink(&sink);
  ColorControl::Create();
  ColorControl::s_pInstance->Init();
  const ColorControl& control = *ColorControl::s_pInstance;

  ASSERT_TRUE(Run("ScriptCB_SetPCBrightnessContrast(0.7, 0.3)"));
  EXPECT_FLOAT_EQ(control.GetLevel(ColorControl::kBrightness), 0.7f);
  EXPECT_FLOAT_EQ(control.GetLevel(ColorControl::kContrast), 0.3f);
  ASSERT_EQ(sent.size(), 1u);
  ColorControl::Ramps want{};
  ColorControl::BuildRamps({0.3f, 0.7f, 0.5f, 0.5f}, want);
  for (int j = 0; j < 256; j += 15) EXPECT_EQ(sent.back().green[j], want.green[j]) << j;

  for (const char* refused : {"ScriptCB_SetPCBrightnessContrast(0.2)",
                              "ScriptCB_SetPCBrightnessContrast(0/0, 0.4)",
                              "ScriptCB_SetPCBrightnessContrast(0.2, 0.4, 1)"}) {
    ASSERT_TRUE(Run(refused)) << refused;
    EXPECT_FLOAT_EQ(control.GetLevel(ColorControl::kBrightness), 0.7f) << refused;
    EXPECT_EQ(sent.size(), 1u) << refused;
  }
  EXPECT_FALSE(Run("ScriptCB_SetPCBrightnessContrast('bright', 0.4)"));
  EXPECT_EQ(sent.size(), 1u);

  ColorControl::RestoreDisplay();
  ColorControl::s_pInstance->Cleanup();
  ColorControl::Destroy();
  ColorControl::SetGammaSink(nullptr);
}

}  // namespace player_options_test
