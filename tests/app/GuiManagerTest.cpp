#include "app/GuiManager.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/GameMain.h"
#include "core/VekHash.h"
#include "platform/PlatformEvents.h"
#include "platform/PlatformKey.h"
#include "render/SKRenderer.h"
#include "script/LuaHelper.h"
#include "script/callbacks/LuaCallbacks.h"
#include "support/LogCapture.h"
#include "ui/elements/IFScreen.h"
#include "ui/elements/VuvInterfaceScreen.h"
#include "view/input/GUIInputs.h"
#include "view/input/SKInputManager.h"
#include "view/input/VuvInputManager.h"

namespace {

// Stands in for the interface elements and the controllers: screens are made by name, what is
// shown and hidden is recorded, and controller 0's inputs are whatever the test sets.
class FakeServices : public GuiManager::Services {
 public:
  IFScreen* FindScreen(uint32_t nameHash) override {
    auto it = screens.find(nameHash);
    return it == screens.end() ? nullptr : it->second.get();
  }
  void ShowScreen(IFScreen* screen) override { shown.push_back(screen->GetName()); }
  void HideScreen(IFScreen* screen) override { hidden.push_back(screen->GetName()); }
  void ShowGroup(const char* name) override { groups.push_back(std::string("+") + name); }
  void HideGroup(const char* name) override { groups.push_back(std::string("-") + name); }
  bool ShowErrorBox(const char* group, const uint16_t* text) override {
    if (!errorBoxExists) return false;
    groups.push_back(std::string("+") + group);
    title.clear();
    for (const uint16_t* p = text; *p; ++p) title.push_back(char(*p));
    return true;
  }
  bool AnyControllerMissing() override { return false; }
  int ControllerCount() override { return 1; }
  bool ReadInputs(int controller, GUIInputs* out) override {
    ++reads;
    if (controller != 0) return false;
    *out = inputs;
    // The next poll's previous readings are this poll's values.
    for (int i = 0; i < GUIInputs::kCount; ++i) inputs.previous[i] = inputs.processed[i];
    return true;
  }
  bool TakeKey(int* keyCode) override {
    if (key == 0) return false;
    *keyCode = key;
    key = 0;
    return true;
  }

  void AddScreen(const char* name) { screens[VekHash(name)] = std::make_unique<IFScreen>(name); }

  std::map<uint32_t, std::unique_ptr<IFScreen>> screens;
  std::vector<std::string> shown, hidden, groups;
  bool errorBoxExists = true;
  std::string title;
  GUIInputs inputs;
  int reads = 0;  // ReadInputs calls
  int key = 0;
};

// Every table that the tests name records its calls into the global list "log" as
// "table:Function(argument)".
std::string RecorderScript() {
  std::string functions = "'Enter','Exit','Update','fnActivate','HandleMouse'";
  for (const char* name : GuiManager::InputCodeToLuaFunctionExt) {
    functions += std::string(",'Input_") + name + "'";
  }
  return "log = {}\n"
         "function MakeTable(name)\n"
         "  local t = {}\n"
         "  for _, f in ipairs({" + functions + "}) do\n"
         "    t[f] = function(self, a, b)\n"
         "      local args = tostring(a)\n"
         "      if b ~= nil then args = args .. ',' .. tostring(b) end\n"
         "      log[#log + 1] = name .. ':' .. f .. '(' .. args .. ')'\n"
         "    end\n"
         "  end\n"
         "  _G[name] = t\n"
         "end\n"
         "for _, n in ipairs({'ifs_a','ifs_b','ifs_c','pop','Popup_Error'}) do MakeTable(n) end\n";
}

class AppGuiManager : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"ifs_a", "ifs_b", "ifs_c"}) services.AddScreen(name);
    GuiManager::SetServices(&services);
    L = LuaHelper::NewState();
    ASSERT_NE(L, nullptr);
    ASSERT_EQ(LuaHelper::DoString(L, RecorderScript().c_str()), 0);
    GuiManager::InitAll();
    GuiManager::ResetAll();
    GuiManager::InitAll(L);
    for (auto& flags : GuiManager::m_InputTriggered) {
      for (bool& flag : flags) flag = false;
    }
  }
  void TearDown() override {
    EXPECT_EQ(lua_gettop(L), 0);  // every call into Lua leaves the stack as found
    GuiManager::ResetAll();
    GuiManager::SetServices(nullptr);
    IFScreen::spCurrentScreen[0] = IFScreen::spCurrentScreen[1] = nullptr;
    lua_close(L);
  }

  GuiManager& gui() { return GuiManager::Get(0); }

  // The calls recorded since the last look, and the record cleared.
  std::vector<std::string> TakeLog() {
    std::vector<std::string> out;
    lua_getglobal(L, "log");
    const int n = int(lua_objlen(L, -1));
    for (int i = 1; i <= n; ++i) {
      lua_rawgeti(L, -1, i);
      out.push_back(lua_tostring(L, -1));
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
    lua_newtable(L);
    lua_setglobal(L, "log");
    return out;
  }
  // Only the recorded calls whose text holds part.
  std::vector<std::string> TakeLogWith(const std::string& part) {
    std::vector<std::string> out;
    for (const std::string& line : TakeLog()) {
      if (line.find(part) != std::string::npos) out.push_back(line);
    }
    return out;
  }

  // Sets the first screen, runs its Enter and skips the collections a reset ignores.
  void EnterFirstScreen(const char* name) {
    gui().PushScreen(name, -1, 0);
    gui().HandleEvents();
    for (int i = 0; i < 5; ++i) GuiManager::UpdateAll(0.0f);
    TakeLog();
  }

  FakeServices services;
  lua_State* L = nullptr;
};

using Strings = std::vector<std::string>;

TEST_F(AppGuiManager, ScreenChangeRunsExitSetAndEnterInOneHandleEvents) {
  gui().PushScreen("ifs_a", -1, 0);
  // Without a current screen the screen is set at once; its Enter waits in the queue.
  EXPECT_STREQ(gui().GetCurrentScreenName(), "ifs_a");
  EXPECT_EQ(gui().GetScreenState(), GuiManager::kStateSet);
  gui().HandleEvents();
  EXPECT_EQ(TakeLog(), Strings({"ifs_a:Enter(1)"}));
  EXPECT_EQ(gui().GetScreenState(), GuiManager::kStateEntered);
  EXPECT_EQ(services.shown, Strings({"ifs_a"}));

  gui().PushScreen("ifs_b", -1, 0);
  EXPECT_STREQ(gui().GetCurrentScreenName(), "ifs_a");  // only requested so far
  EXPECT_EQ(gui().GetDepth(), 2);
  gui().HandleEvents();
  EXPECT_EQ(TakeLog(), Strings({"ifs_a:Exit(1)", "ifs_b:Enter(1)"}));
  EXPECT_STREQ(gui().GetCurrentScreenName(), "ifs_b");
  EXPECT_EQ(gui().GetScreenState(), GuiManager::kStateEntered);
  EXPECT_EQ(services.hidden, Strings({"ifs_a"}));
  EXPECT_EQ(gui().GetQueuedCount(), 0);

  GuiManager::UpdateAll(0.5f);
  EXPECT_EQ(TakeLog(), Strings({"ifs_b:Update(0.5)"}));
}

TEST_F(AppGuiManager, UpdateRunsOnlyOnAnEnteredScreen) {
  gui().SetCurrentScreen("ifs_a", true);
  gui().HandleEvents();
  TakeLog();
  gui().ChangeToScreen("ifs_b", true);
  // The frame's update finds the change requested: no screen is updated in that frame.
  GuiManager::UpdateAll(0.25f);
  EXPECT_EQ(TakeLog(), Strings({"ifs_a:Exit(1)", "ifs_b:Enter(1)"}));
  GuiManager::UpdateAll(0.25f);
  EXPECT_EQ(TakeLog(), Strings({"ifs_b:Update(0.25)"}));
  EXPECT_EQ(gui().GetDepth(), 0);

  // A name no screen carries clears the current screen: nothing more is called.
  gui().ChangeToScreen("ifs_nowhere", true);
  GuiManager::UpdateAll(0.25f);
  EXPECT_EQ(TakeLog(), Strings({"ifs_b:Exit(1)"}));
  EXPECT_STREQ(gui().GetCurrentScreenName(), "");
}

// A frame's update reaches an entered screen, and a screen entered by an event still waiting
// in the queue, on either instance; an instance with nothing queued and no entered screen is
// left with an empty queue and calls nothing.
TEST_F(AppGuiManager, TheFrameUpdateReachesEveryScreenEnteredByTheEndOfTheQueue) {
  enum Setup { kNothing, kEnterWaiting, kEntered, kChangeWaiting };
  struct Case {
    const char* name;
    int instance;
    Setup setup;
    Strings log;
  };
  const Case cases[] = {
      {"nothing on the first", 0, kNothing, {}},
      {"nothing on the second", 1, kNothing, {}},
      {"enter waiting", 0, kEnterWaiting, {"ifs_a:Enter(1)", "ifs_a:Update(0.25)"}},
      {"enter waiting on the second", 1, kEnterWaiting, {"ifs_a:Enter(1)", "ifs_a:Update(0.25)"}},
      {"entered", 0, kEntered, {"ifs_a:Update(0.25)"}},
      {"entered on the second", 1, kEntered, {"ifs_a:Update(0.25)"}},
      {"change waiting", 0, kChangeWaiting, {"ifs_a:Exit(1)", "ifs_b:Enter(1)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GuiManager::ResetAll();
    GuiManager::InitAll(L);
    GuiManager& instance = GuiManager::Get(c.instance);
    if (c.setup != kNothing) instance.SetCurrentScreen("ifs_a", true);
    if (c.setup == kEntered || c.setup == kChangeWaiting) instance.HandleEvents();
    if (c.setup == kChangeWaiting) instance.ChangeToScreen("ifs_b", true);
    TakeLog();
    GuiManager::UpdateAll(0.25f);
    EXPECT_EQ(TakeLog(), c.log);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(GuiManager::Get(i).GetQueuedCount(), 0);
    // The next frame updates whatever screen is entered by then.
    GuiManager::UpdateAll(0.5f);
    const Strings next = c.setup == kNothing        ? Strings{}
                         : c.setup == kChangeWaiting ? Strings{"ifs_b:Update(0.5)"}
                                                     : Strings{"ifs_a:Update(0.5)"};
    EXPECT_EQ(TakeLog(), next);
  }
}

TEST_F(AppGuiManager, PopScreenByNameReturnsToThatScreen) {
  for (const char* name : {"ifs_a", "ifs_b", "ifs_c"}) {
    gui().PushScreen(name, -1, 0);
    gui().HandleEvents();
  }
  TakeLog();
  ASSERT_EQ(gui().GetDepth(), 3);

  // Not on the stack: nothing changes.
  gui().PopScreen("ifs_nowhere");
  EXPECT_EQ(gui().GetDepth(), 3);
  EXPECT_EQ(gui().GetQueuedCount(), 0);

  gui().PopScreen("IFS_A");  // case does not matter
  EXPECT_EQ(gui().GetDepth(), 1);
  gui().HandleEvents();
  // Going back passes no forward flag.
  EXPECT_EQ(TakeLog(), Strings({"ifs_c:Exit(nil)", "ifs_a:Enter(nil)"}));
  EXPECT_STREQ(gui().GetCurrentScreenName(), "ifs_a");
  EXPECT_EQ(gui().GetStackEntry(1), services.FindScreen(VekHash("ifs_a")));

  // Without a name, one step down: below the first push there is no screen.
  gui().PopScreen(nullptr);
  gui().HandleEvents();
  EXPECT_EQ(TakeLog(), Strings({"ifs_a:Exit(nil)"}));
  EXPECT_EQ(gui().GetDepth(), 0);
  EXPECT_STREQ(gui().GetCurrentScreenName(), "");
  gui().PopScreen(nullptr);  // at the bottom: nothing
  EXPECT_EQ(gui().GetDepth(), 0);
}

TEST_F(AppGuiManager, PushOnAFullStackIsRefused) {
  LogCapture log;
  for (int i = 0; i < GuiManager::kStackSize - 1; ++i) gui().PushScreen("ifs_a", -1, 0);
  EXPECT_EQ(gui().GetDepth(), GuiManager::kStackSize - 1);
  gui().PushScreen("ifs_b", 1, 0);
  EXPECT_EQ(gui().GetDepth(), GuiManager::kStackSize - 1);
  EXPECT_EQ(gui().GetController(), 0);  // a refused push takes no controller either
  EXPECT_TRUE(log.Contains("full"));
}

TEST_F(AppGuiManager, PushClosesThePopupAndClearsItsLuaMarkers) {
  EnterFirstScreen("ifs_a");
  ASSERT_EQ(LuaHelper::DoString(L, "pop.Open = 1; gCurPopup = pop"), 0);
  gui().OpenPopup("pop");
  gui().OpenPopup("other");  // one popup at a time
  EXPECT_STREQ(gui().GetPopupName(), "pop");
  EXPECT_STREQ(gui().GetCurrentFocus(), "pop");
  gui().PushScreen("ifs_b", 1, 0);
  EXPECT_STREQ(gui().GetPopupName(), "");
  EXPECT_EQ(services.groups, Strings({"+pop", "-pop"}));
  EXPECT_EQ(LuaHelper::DoString(L, "assert(pop.Open == nil and gCurPopup == nil)"), 0);
  EXPECT_EQ(gui().GetController(), 1);
}

// A controller's inputs are read only for an instance that takes them: none while no screen
// is up, one reading for the shared collection, one for the screen once it is entered.
TEST_F(AppGuiManager, InputsAreReadOnlyWhereTheyAreTaken) {
  services.inputs.processed[GUIInputs::kAccept] = 1.0f;
  GuiManager::UpdateAll(0.0f);
  EXPECT_EQ(services.reads, 0);
  GuiManager::mReadAllControllers = true;
  GuiManager::UpdateAll(0.0f);
  EXPECT_EQ(services.reads, 1);
  GuiManager::mReadAllControllers = false;
  EnterFirstScreen("ifs_a");
  services.reads = 0;
  GuiManager::UpdateAll(0.0f);
  EXPECT_EQ(services.reads, 1);
}

TEST_F(AppGuiManager, InputsWithAControllerGoToThePopupAlone) {
  EnterFirstScreen("ifs_a");
  gui().OpenPopup("pop");
  GuiManager::mReadAllControllers = true;  // events carry their controller
  services.inputs.processed[GUIInputs::kAccept] = 1.0f;
  GuiManager::UpdateAll(0.0f);
  EXPECT_EQ(TakeLogWith("Input_"), Strings({"pop:Input_Accept(0)"}));

  // Enter (and Update) reach the popup and then the screen.
  gui().CallLuaFunctionOfScope("Update", 2.0f, false);
  EXPECT_EQ(TakeLog(), Strings({"pop:Update(2)", "ifs_a:Update(2)"}));
}

TEST_F(AppGuiManager, HeldDirectionRepeatsAfterPauseThenQuickly) {
  EnterFirstScreen("ifs_a");
  services.inputs.processed[GUIInputs::kStickVertical] = 1.0f;
  // 1/16 s frames: the first event at once, the next when 0.65 s of holding have run out,
  // then one whenever 0.15 s have.
  std::vector<int> frames;
  for (int frame = 1; frame <= 20; ++frame) {
    GuiManager::UpdateAll(0.0625f);
    for (const std::string& line : TakeLogWith("Input_")) {
      EXPECT_EQ(line, "ifs_a:Input_GeneralUp(nil)");
      frames.push_back(frame);
    }
  }
  EXPECT_EQ(frames, std::vector<int>({1, 11, 14, 17, 20}));

  // Released and held again: at once, and the slow pause again.
  services.inputs.processed[GUIInputs::kStickVertical] = 0.0f;
  GuiManager::UpdateAll(0.0625f);
  services.inputs.processed[GUIInputs::kStickVertical] = 1.0f;
  GuiManager::UpdateAll(0.0625f);
  GuiManager::UpdateAll(0.0625f);
  EXPECT_EQ(TakeLogWith("Input_").size(), 1u);
}

TEST_F(AppGuiManager, DirectionButtonsAlsoReportThePadAndUpWinsOverDown) {
  EnterFirstScreen("ifs_a");
  services.inputs.processed[GUIInputs::kUp] = 1.0f;
  services.inputs.processed[GUIInputs::kDown] = 1.0f;
  services.inputs.processed[GUIInputs::kLeft] = 1.0f;
  services.inputs.processed[GUIInputs::kStickHorizontal] = 1.0f;  // right on the stick
  for (int frame = 0; frame < 12; ++frame) GuiManager::UpdateAll(0.0625f);
  EXPECT_EQ(TakeLogWith("Input_"),
            Strings({"ifs_a:Input_GeneralUp(nil)", "ifs_a:Input_DPadUp(nil)",
                     "ifs_a:Input_GeneralLeft(nil)", "ifs_a:Input_DPadLeft(nil)",
                     "ifs_a:Input_GeneralUp(nil)", "ifs_a:Input_DPadUp(nil)",
                     "ifs_a:Input_GeneralLeft(nil)", "ifs_a:Input_DPadLeft(nil)"}));
}

TEST_F(AppGuiManager, ButtonsReportPressesNotHolds) {
  // After a reset the first five collections are ignored.
  gui().PushScreen("ifs_a", -1, 0);
  services.inputs.processed[GUIInputs::kSelect] = 1.0f;
  for (int i = 0; i < 5; ++i) GuiManager::UpdateAll(0.0f);
  EXPECT_TRUE(TakeLogWith("Input_").empty());
  GuiManager::UpdateAll(0.0f);
  GuiManager::UpdateAll(0.0f);
  EXPECT_EQ(TakeLogWith("Input_"), Strings({"ifs_a:Input_Select(nil)"}));
  services.inputs.processed[GUIInputs::kSelect] = 0.0f;

  // Accept held: one event; over a slider one every frame.
  services.inputs.processed[GUIInputs::kAccept] = 0.5f;
  for (int i = 0; i < 3; ++i) GuiManager::UpdateAll(0.0f);
  EXPECT_EQ(TakeLogWith("Input_").size(), 1u);
  ASSERT_EQ(LuaHelper::DoString(L, "gMouseListBoxSlider = {}"), 0);
  for (int i = 0; i < 3; ++i) GuiManager::UpdateAll(0.0f);
  EXPECT_EQ(TakeLogWith("Input_").size(), 3u);
  services.inputs.processed[GUIInputs::kAccept] = 0.0f;
  GuiManager::UpdateAll(0.0f);

  // Start with Accept: only Start; Back still counts while a screen is current. Misc is taken.
  services.inputs.processed[GUIInputs::kStart] = 1.0f;
  services.inputs.processed[GUIInputs::kAccept] = 1.0f;
  services.inputs.processed[GUIInputs::kBack] = 1.0f;
  services.inputs.processed[GUIInputs::kMisc] = 1.0f;
  GuiManager::UpdateAll(0.0f);
  EXPECT_EQ(TakeLogWith("Input_"), Strings({"ifs_a:Input_Start(nil)", "ifs_a:Input_Back(nil)"}));
}

TEST_F(AppGuiManager, KeysAndMouseReachTheFocus) {
  EnterFirstScreen("ifs_a");
  services.key = 65;
  services.inputs.mouseX = 10;
  services.inputs.mouseY = 20;
  GuiManager::UpdateAll(0.0f);
  EXPECT_EQ(TakeLogWith("Input_KeyDown"), Strings({"ifs_a:Input_KeyDown(65)"}));
  GuiManager::UpdateAll(0.0f);  // the pointer did not move: reported once
  EXPECT_EQ(TakeLogWith("HandleMouse"), Strings({}));

  // A screen change forgets the position, so the next collection reports it again.
  gui().PushScreen("ifs_b", -1, 0);
  GuiManager::UpdateAll(0.0f);
  EXPECT_EQ(TakeLogWith("HandleMouse"), Strings({"ifs_a:HandleMouse(10,20)"}));
}

void NoOp() {}
int gCloseCalls = 0;
void CountClose() { ++gCloseCalls; }
bool gAccepted = false;
bool AcceptWhenSet() { return gAccepted; }

std::vector<uint16_t> Wide(const char* text) {
  std::vector<uint16_t> out(text, text + std::strlen(text));
  out.push_back(0);
  return out;
}

// A screen's script hides the drawn cursor (its Enter calls ScriptCB_EnableCursor(0)); the
// next pushed screen and an error box each show it again.
TEST_F(AppGuiManager, PushedScreenAndErrorBoxShowTheCursorAScriptHid) {
  lua_register(L, "ScriptCB_EnableCursor", Lua_Callbacks::ScriptCB_EnableCursor);
  ASSERT_EQ(LuaHelper::DoString(L, "function ifs_a:Enter() ScriptCB_EnableCursor(0) end"), 0);
  SKRenderer::EnableCursor(true);
  struct Case {
    const char* name;
    void (*show)(GuiManager&);
  };
  const Case cases[] = {
      {"push", [](GuiManager& g) { g.PushScreen("ifs_b", -1, 0); }},
      {"error box", [](GuiManager& g) { EXPECT_TRUE(g.OpenError(8, Wide("cable").data(), nullptr, nullptr)); }},
  };
  for (const Case& c : cases) {
    GuiManager::ResetAll();
    GuiManager::InitAll(L);
    gui().PushScreen("ifs_a", -1, 0);
    gui().HandleEvents();  // ifs_a's Enter runs
    ASSERT_FALSE(SKRenderer::IsCursorEnabled()) << c.name;
    c.show(gui());
    EXPECT_TRUE(SKRenderer::IsCursorEnabled()) << c.name;
  }
  SKRenderer::EnableCursor(true);
}

TEST_F(AppGuiManager, LowerErrorWaitsUnderAHigherOne) {
  EnterFirstScreen("ifs_a");
  gCloseCalls = 0;
  EXPECT_TRUE(gui().OpenError(9, Wide("nine").data(), nullptr, CountClose));
  EXPECT_EQ(TakeLog(), Strings({"Popup_Error:fnActivate(9)"}));
  EXPECT_STREQ(gui().GetCurrentFocus(), "Popup_Error");
  EXPECT_EQ(services.title, "nine");

  // Severity 7 waits (the caller's text may go away meanwhile); severity 3 is refused.
  {
    std::vector<uint16_t> seven = Wide("seven");
    EXPECT_TRUE(gui().OpenError(7, seven.data(), nullptr, nullptr));
  }
  EXPECT_FALSE(gui().OpenError(3, Wide("three").data(), nullptr, nullptr));
  EXPECT_EQ(gui().GetErrorSeverity(), 9);
  EXPECT_TRUE(TakeLog().empty());
  EXPECT_EQ(gui().GetPendingErrorText(3), nullptr);

  // Inputs go to the error box alone.
  gui().CallLuaFunctionOfScope("Input_Back", 0.0f, false);
  EXPECT_EQ(TakeLog(), Strings({"Popup_Error:Input_Back(0)"}));

  gui().CloseError(false);
  EXPECT_EQ(gCloseCalls, 1);
  EXPECT_EQ(TakeLog(), Strings({"Popup_Error:fnActivate(7)"}));
  EXPECT_EQ(gui().GetErrorSeverity(), 7);
  EXPECT_EQ(services.title, "seven");
  EXPECT_EQ(gui().GetPendingErrorText(9), nullptr);

  gui().CloseError(false);
  EXPECT_STREQ(gui().GetErrorBoxName(), "");
  EXPECT_EQ(gui().GetErrorSeverity(), 0);
  EXPECT_STREQ(gui().GetCurrentFocus(), "ifs_a");
}

TEST_F(AppGuiManager, EqualOrHigherErrorReplacesTheShownOne) {
  EnterFirstScreen("ifs_a");
  EXPECT_TRUE(gui().OpenError(4, Wide("four").data(), nullptr, NoOp));
  EXPECT_TRUE(gui().OpenError(10, Wide("ten").data(), nullptr, nullptr));
  EXPECT_EQ(services.title, "ten");
  TakeLog();
  gui().CloseError(false);
  // The replaced error of severity 4 comes back.
  EXPECT_EQ(gui().GetErrorSeverity(), 4);
  EXPECT_EQ(services.title, "four");
}

TEST_F(AppGuiManager, ErrorSeverityOutsideTheTableIsRefused) {
  EnterFirstScreen("ifs_a");
  struct Case {
    int severity;
    bool shown;
  };
  for (const Case& c : {Case{-1, false}, Case{0, false}, Case{1, true}, Case{12, true},
                        Case{13, false}, Case{1000, false}}) {
    LogCapture log;
    EXPECT_EQ(gui().OpenError(c.severity, Wide("x").data(), nullptr, nullptr), c.shown)
        << c.severity;
    EXPECT_EQ(log.Contains("outside 1 to 12"), !c.shown) << c.severity;
    gui().CloseError(false);
  }
}

TEST_F(AppGuiManager, ErrorThatCannotBeShownIsNotKept) {
  EnterFirstScreen("ifs_a");
  services.errorBoxExists = false;
  EXPECT_FALSE(gui().OpenError(8, Wide("lost").data(), nullptr, nullptr));
  EXPECT_EQ(gui().GetPendingErrorText(8), nullptr);
  EXPECT_STREQ(gui().GetErrorBoxName(), "");
}

TEST_F(AppGuiManager, AcceptedErrorClosesAtTheNextFrame) {
  EnterFirstScreen("ifs_a");
  gAccepted = false;
  gCloseCalls = 0;
  ASSERT_TRUE(gui().OpenError(8, Wide("wait").data(), AcceptWhenSet, CountClose));
  GuiManager::UpdateAll(0.0f);
  EXPECT_EQ(gui().GetErrorSeverity(), 8);
  gAccepted = true;
  GuiManager::UpdateAll(0.0f);
  EXPECT_EQ(gui().GetErrorSeverity(), 0);
  EXPECT_EQ(gCloseCalls, 1);
}

TEST_F(AppGuiManager, ResetForgetsScreensQueueAndErrors) {
  EnterFirstScreen("ifs_a");
  gui().PushScreen("ifs_b", 1, 0);
  ASSERT_TRUE(gui().OpenError(6, Wide("six").data(), nullptr, nullptr));
  gui().Reset();
  EXPECT_STREQ(gui().GetCurrentFocus(), "");
  EXPECT_EQ(gui().GetDepth(), 0);
  EXPECT_EQ(gui().GetQueuedCount(), 0);
  EXPECT_EQ(gui().GetPendingErrorText(6), nullptr);
  EXPECT_EQ(gui().GetController(), 0);
  EXPECT_EQ(GuiManager::GetJoystickFromViewport(1), 1);
  EXPECT_EQ(GuiManager::GetJoystickFromViewport(2), -1);
}

}  // namespace

// The screens driven by the player's own keyboard and mouse: the default services read the
// input manager's menu inputs and the key grabber, the devices read events posted into the
// platform's queue as a real keyboard and mouse send them.
class AppGuiManagerDevices : public AppGuiManager {
 protected:
  // The fake's screens, the default services' inputs.
  struct DeviceServices : FakeServices {
    bool AnyControllerMissing() override { return GuiManager::Services::AnyControllerMissing(); }
    int ControllerCount() override { return GuiManager::Services::ControllerCount(); }
    bool ReadInputs(int controller, GUIInputs* out) override {
      return GuiManager::Services::ReadInputs(controller, out);
    }
    bool TakeKey(int* keyCode) override { return GuiManager::Services::TakeKey(keyCode); }
  };

  void SetUp() override {
    AppGuiManager::SetUp();
    for (const char* name : {"ifs_a", "ifs_b", "ifs_c"}) devices.AddScreen(name);
    GuiManager::SetServices(&devices);
    ASSERT_TRUE(PlatformEvents::Init());
    VuvInterfaceScreen::s_screenFull.SetDimensions(640, 480);
    VuvInputManager::sNoRender = false;  // devices, as a run with a window has
    VuvInputManager::Init();
    SKInputManager::Create(1);
  }
  void TearDown() override {
    // Back to the silent devices of a headless run, which the program's one-time start-up
    // gives the tests that follow.
    VuvInputManager::sNoRender = true;
    VuvInputManager::Init();
    SKInputManager::Reset();
    SKInputManager::Create(1);
    GuiManager::sKeyGrabber.Reset();
    PlatformEvent drained;
    while (PlatformEvents::Poll(&drained)) {}
    PlatformEvents::Shutdown();
    VuvInterfaceScreen::s_screenFull.SetDimensions(0, 0);
    AppGuiManager::TearDown();
  }
  // One shell frame: the event pump, the input manager, the screens.
  void Frame() {
    ASSERT_TRUE(bxProcessEvents());
    SKInputManager::Update(1.0f / 30.0f);
    GuiManager::UpdateAll(1.0f / 30.0f);
  }
  void Tap(PlatformKey key) {
    ASSERT_TRUE(PlatformEvents::PostKey(key, true));
    Frame();
    ASSERT_TRUE(PlatformEvents::PostKey(key, false));
    Frame();
  }

  DeviceServices devices;
};

TEST_F(AppGuiManagerDevices, KeysAndTheMouseReachTheScreen) {
  EnterFirstScreen("ifs_a");
  Frame();
  TakeLog();
  Tap(kKeyDown);
  Tap(kKeyReturn);
  // Each press also reaches the screen as its key (the grabber's word, shown rounded by Lua).
  std::vector<std::string> calls;
  int keys = 0;
  for (const std::string& line : TakeLogWith("Input_")) {
    if (line.find("Input_KeyDown(") != std::string::npos) {
      ++keys;
    } else {
      calls.push_back(line);
    }
  }
  EXPECT_EQ(calls, Strings({"ifs_a:Input_GeneralDown(nil)", "ifs_a:Input_DPadDown(nil)",
                            "ifs_a:Input_Accept(nil)"}));
  EXPECT_EQ(keys, 2);
  // The mouse: moved, then its left button clicked.
  ASSERT_TRUE(PlatformEvents::PostMouseMotion(30, -20));
  Frame();
  EXPECT_EQ(TakeLogWith("HandleMouse"), Strings({"ifs_a:HandleMouse(350,220)"}));
  ASSERT_TRUE(PlatformEvents::PostMouseButton(1, true));
  Frame();
  ASSERT_TRUE(PlatformEvents::PostMouseButton(1, false));
  Frame();
  EXPECT_EQ(TakeLogWith("Input_"), Strings({"ifs_a:Input_Accept(nil)"}));
}
