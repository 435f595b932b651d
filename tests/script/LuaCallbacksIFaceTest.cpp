// The interface table's screen stack, popup, error box, screen and file rows, through services
// that record what they are asked.

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "script/LuaHelper.h"
#include "script/callbacks/LuaCallbacks.h"
#include "support/LogCapture.h"
#include "core/VekHash.h"
#include "render/SKRenderer.h"
#include "tests/script/ScriptRowHarness.h"
#include "tests/ui/elements/FontFixtures.h"
#include "ui/elements/VuvFont.h"
#include "ui/elements/VuvInterfaceScreen.h"

namespace {

using script_rows::Answer;
using script_rows::Arg;
using script_rows::ArgSpec;
using script_rows::RowSpec;

// Gives both fallback answers as kNothing. Rows that still act on a missing or unsuitable argument
// spell out kTaken instead.
ArgSpec Tested(Arg kind) { return {kind, Answer::kNothing, Answer::kNothing}; }

// The table is a function-local static, built on the first call and shared afterwards, so the
// returned reference stays valid for the whole run.
const std::vector<RowSpec>& ScreenRows() {
  static const std::vector<RowSpec> rows = {
      {"ScriptCB_SetIFScreen", {Tested(Arg::kText)}, 0, Answer::kNothing},
      {"ScriptCB_PushScreen", {Tested(Arg::kText)}, 0, Answer::kNothing},
      // Without exactly one text: back one screen.
      {"ScriptCB_PopScreen", {{Arg::kText, Answer::kTaken, Answer::kTaken}}},
      {"ScriptCB_OpenPopup", {Tested(Arg::kText)}, 0, Answer::kNothing},
      {"ScriptCB_ClosePopup", {}},
      {"ScriptCB_IsPopupOpen", {}, 1},
      {"ScriptCB_SetIgnoreInputs", {Tested(Arg::kInteger)}, 0, Answer::kNothing},
      {"ScriptCB_OpenErrorBox", {Tested(Arg::kInteger), Tested(Arg::kUnicode)}, 0,
       Answer::kNothing},
      {"ScriptCB_CloseErrorBox", {script_rows::Checked(Arg::kNumber)}},
      {"ScriptCB_IsErrorBoxOpen", {}, 1},
      {"ScriptCB_GetErrorLevel", {}, 1},
      {"ScriptCB_GetScreenInfo", {}, 4},
      {"ScriptCB_GetSafeScreenInfo", {}, 3},
      {"ScriptCB_GetFontHeight", {Tested(Arg::kText)}, 1, Answer::kNothing},
      {"ScriptCB_SetSunlight", {{Arg::kAny, Answer::kTaken, Answer::kTaken}}},
      {"ScriptCB_IsPAL", {}, 1},
      {"ScriptCB_IsFileExist", {Tested(Arg::kText)}, 1, Answer::kNothing},
      {"ScriptCB_GameRangerInstalled", {}, 1},
      {"ScriptCB_LaunchGameRanger", {}},
      // Any value is read as a number: nothing and a text are 0 (hidden).
      {"ScriptCB_EnableCursor", {{Arg::kInteger, Answer::kTaken, Answer::kTaken}}},
  };
  return rows;
}

// The service lambdas capture nothing, so what they answer and what they record lives in these
// globals. They outlive each test, which is why SetUp resets them.
std::vector<std::string> gCalls;
int gViewport = 0;
bool gPopupOpen = false;
bool gErrorOpen = false;
bool gMatchmaking = false;
int gQuitRequests = 0;

// Besides logging the line, this raises the harness's effect count, so a service that acts is
// visible to the row test as well as to Calls. The query services don't come through here.
void Record(const std::string& line) {
  gCalls.push_back(line);
  ++script_rows::EffectCount();
}

// Keeps only the low byte of each 16-bit unit, which is enough for the ASCII texts used here. The
// text must be non-null and end with a zero unit.
std::string Narrow(const uint16_t* text) {
  std::string out;
  while (*text) out.push_back(char(*text++));
  return out;
}

Lua_Callbacks::Services RecordingServices() {
  Lua_Callbacks::Services s;
  // Read at call time, so a test can move to another viewport after the services are installed.
  s.guiViewport = [] { return gViewport; };
  s.guiSetScreen = [](const char* n) { Record(std::string("set ") + n); };
  s.guiPushScreen = [](const char* n) { Record(std::string("push ") + n); };
  // A null name is logged as "-", which keeps going back one screen distinct from popping to a
  // named one.
  s.guiPopScreen = [](const char* n) { Record(std::string("pop ") + (n ? n : "-")); };
  s.guiOpenPopup = [](const char* n) { Record(std::string("popup ") + n); };
  s.guiClosePopup = [] { Record("close popup"); };
  s.guiIsPopupOpen = [] { return gPopupOpen; };
  s.guiOpenError = [](int level, const uint16_t* text) {
    Record("error " + std::to_string(level) + " " + Narrow(text));
  };
  s.guiCloseError = [] { Record("close error"); };
  s.guiIsErrorBoxOpen = [] { return gErrorOpen; };
  // Any value but 0 would do: 0 is what the row answers in a viewport without a manager, and the
  // tests tell the two apart.
  s.guiErrorLevel = [] { return 7; };
  s.guiSetIgnoreInputs = [](int count) { Record("ignore " + std::to_string(count)); };
  s.launchedByMatchmaking = [] { return gMatchmaking; };
  // Counted apart from gCalls, so a quit request never shows up in the list that Calls returns.
  s.requestQuit = [] { ++gQuitRequests; };
  s.dataFileExists = [](const char* name) { return std::string(name) == "here.txt"; };
  return s;
}

class ScriptScreenRows : public ::testing::Test {
 protected:
  void SetUp() override {
    gCalls.clear();
    gViewport = 0;
    gPopupOpen = gErrorOpen = gMatchmaking = false;
    gQuitRequests = 0;
    Lua_Callbacks::SetServices(RecordingServices());
    L = LuaHelper::NewState();
    ASSERT_NE(L, nullptr);
    Lua_Callbacks::Init(L);
  }
  // Every test must leave the Lua stack empty: Calls clears it and Eval pops each value it reads.
  // The services go back to defaults so the recording ones don't reach other suites.
  void TearDown() override {
    EXPECT_EQ(lua_gettop(L), 0);
    lua_close(L);
    Lua_Callbacks::SetServices({});
    SKRenderer::EnableCursor(true);  // the row test switches it with every replacement
  }
  // Runs a chunk and returns only what that chunk recorded, since the log is cleared first. The
  // final settop drops whatever the run left on the stack, keeping TearDown's check valid.
  std::vector<std::string> Calls(const std::string& text) {
    gCalls.clear();
    EXPECT_EQ(LuaHelper::DoString(L, text.c_str()), 0) << text;
    lua_settop(L, 0);
    return gCalls;
  }
  // Assigns the expression to four globals and prints them separated by spaces. Lua fills missing
  // values with nil and cuts every call but the last to one result, so a lone call shows up to
  // four results while two calls joined by a comma show the first result of the first. All four
  // globals are overwritten each time, so nothing carries over.
  std::string Eval(const std::string& expression) {
    const std::string source = "r1, r2, r3, r4 = " + expression;
    EXPECT_EQ(LuaHelper::DoString(L, source.c_str()), 0) << source;
    std::string out;
    for (const char* global : {"r1", "r2", "r3", "r4"}) {
      lua_getglobal(L, global);
      char value[32] = "nil";
      // A value that is not a number, a boolean included, stays "nil" in the output. Lua also
      // counts a numeric string as a number.
      if (lua_isnumber(L, -1)) std::snprintf(value, sizeof value, "%g", lua_tonumber(L, -1));
      out += out.empty() ? value : std::string(" ") + value;
      lua_pop(L, 1);
    }
    return out;
  }

  lua_State* L = nullptr;
};

TEST_F(ScriptScreenRows, EveryRowAnswersTheRowTest) {
  for (const RowSpec& row : ScreenRows()) {
    // Names the row in any failure, since all rows run through the same loop and the same Lua
    // state.
    SCOPED_TRACE(row.name);
    script_rows::CheckRow(L, row);
  }
}

TEST_F(ScriptScreenRows, ScreenRowsReachTheCurrentScreenManager) {
  // Two arguments to PopScreen are not exactly one text, so the names are ignored and "pop -" is
  // logged as with none. The error text goes through tounicode because that row takes a 16-bit
  // string, and 4.5 reaches the service as the integer 4.
  EXPECT_EQ(Calls("ScriptCB_SetIFScreen('ifs_a') ScriptCB_PushScreen('ifs_b') "
                  "ScriptCB_PopScreen() ScriptCB_PopScreen('ifs_a') ScriptCB_PopScreen('a', 'b') "
                  "ScriptCB_OpenPopup('ifs_quit') ScriptCB_ClosePopup() "
                  "ScriptCB_OpenErrorBox(3, ScriptCB_tounicode('Lost')) ScriptCB_CloseErrorBox(1) "
                  "ScriptCB_SetIgnoreInputs(4.5)"),
            (std::vector<std::string>{"set ifs_a", "push ifs_b", "pop -", "pop ifs_a", "pop -",
                                      "popup ifs_quit", "close popup", "error 3 Lost",
                                      "close error", "ignore 4"}));
  // A closed popup or error box is answered with nil, not 0; an open one gives 1.
  EXPECT_EQ(Eval("ScriptCB_IsPopupOpen(), ScriptCB_IsErrorBoxOpen(), ScriptCB_GetErrorLevel()"),
            "nil nil 7 nil");
  gPopupOpen = gErrorOpen = true;
  EXPECT_EQ(Eval("ScriptCB_IsPopupOpen(), ScriptCB_IsErrorBoxOpen()"), "1 1 nil nil");
}

// Outside viewports 0 and 1 there is no screen manager: nothing happens, queries say no.
TEST_F(ScriptScreenRows, ScreenRowsInAViewportWithoutAManagerDoNothing) {
  // Both services would now say yes, so the nil answers below can only come from the viewport
  // check.
  gPopupOpen = gErrorOpen = true;
  // The nearest values on either side of the valid range 0 to 1.
  for (int viewport : {2, -1}) {
    gViewport = viewport;
    EXPECT_TRUE(Calls("ScriptCB_SetIFScreen('ifs_a') ScriptCB_PushScreen('ifs_b') "
                      "ScriptCB_PopScreen() ScriptCB_OpenPopup('p') ScriptCB_ClosePopup() "
                      "ScriptCB_OpenErrorBox(3, 'L\\0') ScriptCB_CloseErrorBox(1) "
                      "ScriptCB_SetIgnoreInputs(2)")
                    .empty());
    EXPECT_EQ(Eval("ScriptCB_IsPopupOpen(), ScriptCB_IsErrorBoxOpen(), ScriptCB_GetErrorLevel()"),
              "nil nil 0 nil");
  }
}

// Started by the matchmaking client, the multiplayer main screen asks the loop to end; the
// push still happens, and nothing leaves the process inside the call.
TEST_F(ScriptScreenRows, TheMultiplayerScreenEndsAMatchmakingLaunch) {
  EXPECT_EQ(Calls("ScriptCB_PushScreen('ifs_mp_main')"),
            (std::vector<std::string>{"push ifs_mp_main"}));
  EXPECT_EQ(gQuitRequests, 0);
  gMatchmaking = true;
  // Only the second push counts, and in capitals, so the screen name is compared without regard to
  // case. The total of 1 also shows that ifs_b asks for nothing.
  EXPECT_EQ(Calls("ScriptCB_PushScreen('ifs_b') ScriptCB_PushScreen('IFS_MP_MAIN')"),
            (std::vector<std::string>{"push ifs_b", "push IFS_MP_MAIN"}));
  EXPECT_EQ(gQuitRequests, 1);  // no event queue here: the quit request
}

TEST_F(ScriptScreenRows, ScreenFilesAndTheMatchmakingClient) {
  // The safe size is the full size times the safe zone: 800 * 0.9 = 720 and 600 * 0.9 = 540. At
  // 1.0 it equals the full screen.
  VuvInterfaceScreen::s_screenFull.SetDimensions(800, 600);
  VuvInterfaceScreen::s_screenFull.SetSafeZone(0.9f);
  EXPECT_EQ(Eval("ScriptCB_GetSafeScreenInfo()"), "720 540 1 nil");
  VuvInterfaceScreen::s_screenFull.SetSafeZone(1.0f);
  EXPECT_EQ(Eval("ScriptCB_GetSafeScreenInfo()"), "800 600 1 nil");
  EXPECT_EQ(Eval("ScriptCB_GetScreenInfo()"), "800 600 1 1");
  // The screen object is static, so the size is cleared for the tests that follow.
  VuvInterfaceScreen::s_screenFull.SetDimensions(0, 0);

  EXPECT_EQ(Eval("ScriptCB_IsFileExist('here.txt'), ScriptCB_IsFileExist('gone.txt')"),
            "1 0 nil nil");
  // A table is not a file name, so the row returns nothing, which differs from the 0 for a file
  // that doesn't exist.
  EXPECT_EQ(Eval("ScriptCB_IsFileExist({})"), "nil nil nil nil");
  EXPECT_EQ(Eval("ScriptCB_IsPAL(), ScriptCB_GameRangerInstalled()"), "0 1 nil nil");
  // Uses up the once-a-run message before the capture starts, so the quiet check holds whichever
  // tests ran earlier.
  Calls("ScriptCB_LaunchGameRanger()");
  LogCapture log;  // said once a run: the second call is quiet
  EXPECT_TRUE(Calls("ScriptCB_LaunchGameRanger()").empty());
  EXPECT_FALSE(log.Contains("no matchmaking client"));

  // The cursor's switch reaches the renderer, whatever viewport asks.
  gViewport = 2;
  // Zero hides and any other number shows, here 2. The last call has no argument, which reads as
  // 0, and it follows a visible cursor so that the change can be seen.
  Calls("ScriptCB_EnableCursor(0)");
  EXPECT_FALSE(SKRenderer::IsCursorEnabled());
  Calls("ScriptCB_EnableCursor(2)");
  EXPECT_TRUE(SKRenderer::IsCursorEnabled());
  Calls("ScriptCB_EnableCursor()");
  EXPECT_FALSE(SKRenderer::IsCursorEnabled());
  gViewport = 0;
}

// A font that is not loaded is 16 high; restricted to Japanese, every font but the system
// font is the Japanese one.
TEST_F(ScriptScreenRows, FontHeightsAndTheJapaneseRedirection) {
  EXPECT_EQ(Eval("ScriptCB_GetFontHeight('gamefont_small')"), "16 nil nil nil");
  LoadFont(MakeFontDesc("japanese", 24));
  const VuvFont* japanese = VuvFont::Find(VekHash("japanese"));
  ASSERT_NE(japanese, nullptr);
  // The expected height is read from the loaded font rather than taken from the 24 passed to the
  // fixture.
  const std::string height = std::to_string(int(japanese->GetHeight())) + " nil nil nil";
  // Loading the Japanese font changes nothing by itself; the redirection starts only with the flag
  // below.
  EXPECT_EQ(Eval("ScriptCB_GetFontHeight('gamefont_small')"), "16 nil nil nil");
  VuvFont::sJapaneseOnly = true;
  EXPECT_EQ(Eval("ScriptCB_GetFontHeight('gamefont_small')"), height);
  EXPECT_EQ(Eval("ScriptCB_GetFontHeight('systemfont')"), "16 nil nil nil");
  // The flag and the loaded fonts are static and would otherwise change font lookups in later
  // tests.
  VuvFont::sJapaneseOnly = false;
  VuvFont::Cleanup();
}

TEST_F(ScriptScreenRows, SunlightIsAWhiteSunWithoutAmbient) {
  // Starts from white so that the black ambient checked below must have been written by the row.
  VuvInterfaceScreen::s_lightingAmbientColor = VuvColor::WHITE;
  Calls("ScriptCB_SetSunlight({})");
  EXPECT_EQ(VuvInterfaceScreen::s_lightingAmbientColor, VuvColor(0, 0, 0, 255));
  EXPECT_EQ(VuvInterfaceScreen::s_lightingSunColor, VuvColor(255, 255, 255, 255));
  // The direction is (1, -1, -1) as stored, not scaled to unit length.
  EXPECT_EQ(VuvInterfaceScreen::s_lightingSunDirection.x, 1.0f);
  EXPECT_EQ(VuvInterfaceScreen::s_lightingSunDirection.y, -1.0f);
  EXPECT_EQ(VuvInterfaceScreen::s_lightingSunDirection.z, -1.0f);
  // The lighting values are static too, so they are set to fixed values before other tests run.
  VuvInterfaceScreen::s_lightingAmbientColor = VuvColor::WHITE;
  VuvInterfaceScreen::s_lightingSunColor = VuvColor::WHITE;
  VuvInterfaceScreen::s_lightingSunDirection = VekVector3(1.0f, 0.0f, 0.0f);
}

}  // namespace
