// The binding and calibration rows of the options screens, driven through the input layer:
// keys come through the platform's event queue, pads are virtual pads of the platform layer,
// the profile's binding blocks are the test's own.

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <filesystem>
#include <string>
#include <vector>

#include "port/BXGamePad.h"
#include "port/BXGamePadManager.h"
#include "script/LuaHelper.h"
#include "script/callbacks/LuaCallbacks.h"
#include "support/LogCapture.h"
#include "core/VekJournal.h"
#include "core/VekStateFolder.h"
#include "core/VekValues.h"
#include "platform/PlatformEvent.h"
#include "platform/PlatformEvents.h"
#include "platform/PlatformKey.h"
#include "platform/PlatformPads.h"
#include "support/TempFolder.h"
#include "tests/script/ScriptRowHarness.h"
#include "view/input/InputHooks.h"
#include "view/input/RawControllerInputs.h"
#include "view/input/SKInputManager.h"
#include "view/input/VuvInputManager.h"
#include "view/input/VuvKeyboard.h"

namespace bindings_rows_test {

using script_rows::Answer;
using script_rows::Arg;
using script_rows::RowSpec;

// The profile's three binding blocks, as the test keeps them.
uint16_t gBlocks[3][RawControllerInputs::kBindingsPerAction * kProcessedInputCount];
int gChanges = 0;
std::vector<int> gResets;

Lua_Callbacks::Services BindingServices() {
  Lua_Callbacks::Services s;
  s.profileBindings = [](int set) -> uint16_t* { return gBlocks[set]; };
  s.profileBindingsChanged = [] {
    ++gChanges;
    ++script_rows::EffectCount();
  };
  s.resetProfileBindings = [](int set) {
    gResets.push_back(set);
    ++script_rows::EffectCount();
  };
  return s;
}

constexpr uint16_t kA = 0x1E, kB = 0x30, kC = 0x2E, kD = 0x20;  // key codes

// The input layer as the program opens it: the platform's event queue (keys go in as the
// system would post them), virtual pads, a save folder of its own for "gamepads.cfg".
class ScriptBindingRows : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(PlatformEvents::Init());
    mEventsOpen = true;
    ASSERT_TRUE(PlatformPads::Init());
    mPadsOpen = true;
    PlatformPads::Update();
    if (PlatformPads::Count() != 0) GTEST_SKIP() << "physical game pads are attached";
    BXGamePadManager::Forget();
    const char* home = std::getenv("XDG_DATA_HOME");
    mOldHome = home ? std::optional<std::string>(home) : std::nullopt;
    ::setenv("XDG_DATA_HOME", mHome.Path().c_str(), 1);
    VekStateFolder::Set(mState.Path().c_str());
    VekJournal::Reset();
    VekValues::Reset();
    SKInputManager::Reset();
    InputHooks::Reset();
    std::memset(gBlocks, 0, sizeof gBlocks);
    gChanges = 0;
    gResets.clear();
    Lua_Callbacks::ResetBindingRows();
    Lua_Callbacks::SetServices(BindingServices());
    L = LuaHelper::NewState();
    ASSERT_NE(L, nullptr);
    Lua_Callbacks::Init(L);
  }
  void TearDown() override {
    if (L) {
      EXPECT_EQ(lua_gettop(L), 0);
      lua_close(L);
    }
    Lua_Callbacks::SetServices({});
    Lua_Callbacks::ResetBindingRows();
    VuvInputManager::Shutdown();
    VuvInputManager::sNoRender = false;
    SKInputManager::Reset();
    InputHooks::Reset();
    VekJournal::End();
    VekValues::End();
    VekJournal::Reset();
    VekValues::Reset();
    VekStateFolder::Set(nullptr);
    for (int id : mPads) PlatformPads::DetachVirtual(id);
    BXGamePadManager::Close();
    BXGamePadManager::Forget();
    if (mPadsOpen) PlatformPads::Shutdown();
    if (mEventsOpen) {
      PlatformEvent drained;
      while (PlatformEvents::Poll(&drained)) {}
      PlatformEvents::Shutdown();
    }
    if (mOldHome) {
      ::setenv("XDG_DATA_HOME", mOldHome->c_str(), 1);
    } else {
      ::unsetenv("XDG_DATA_HOME");
    }
  }
  // Opens the devices and wires slot 0, as the state start-up does.
  static void StartDevices() {
    VuvInputManager::Init();
    SKInputManager::Create(1);
  }
  // A virtual pad with two axes, one hat and eight buttons; before StartDevices.
  void AttachPad(const char* name) {
    PlatformPads::VirtualPad pad;
    pad.name = name;
    pad.vendor = 0x1234;
    pad.product = static_cast<uint16_t>(0x0100 + mPads.size());
    pad.axes = 2;
    pad.hats = 1;
    pad.buttons = 8;
    const int id = PlatformPads::AttachVirtual(pad);
    ASSERT_GE(id, 0);
    mPads.push_back(id);
  }
  // One frame: the queue drained as the program's pump does, then the input manager's pass.
  static void Frame(float dt = 0.1f) {
    PlatformEvent event;
    while (PlatformEvents::Poll(&event)) {}
    SKInputManager::Update(dt);
  }
  static void Key(PlatformKey key, bool down) { ASSERT_TRUE(PlatformEvents::PostKey(key, down)); }
  static RawControllerInputs& Raw() { return *SKInputManager::GetPlayerJoystick(0); }

  bool Run(const std::string& text) { return script_rows::RunLua(L, text); }
  std::string Eval(const std::string& e) { return script_rows::EvalLua(L, e); }
  // The two bindings of an action in a set.
  static std::pair<uint16_t, uint16_t> Bound(int set, int action) {
    return {gBlocks[set][action * 2], gBlocks[set][action * 2 + 1]};
  }
  // A UTF-16 field of a list row, narrowed.
  std::string Text(const char* global, int row, const char* field) {
    lua_getglobal(L, global);
    lua_rawgeti(L, -1, row);
    lua_getfield(L, -1, field);
    size_t size = 0;
    const char* bytes = lua_tolstring(L, -1, &size);
    std::string out;
    for (size_t i = 0; bytes && i + 1 < size && (bytes[i] || bytes[i + 1]); i += 2) out += bytes[i];
    lua_pop(L, 3);
    return out;
  }
  // Asks for a capture of the row with whatever is held now.
  std::string Capture(int row) { return Eval("(ScriptCB_SetBinding(" + std::to_string(row) + "))"); }

  TempFolder mHome;   // $XDG_DATA_HOME
  TempFolder mState;  // journals and value checks
  std::optional<std::string> mOldHome;
  std::vector<int> mPads;
  bool mPadsOpen = false;
  bool mEventsOpen = false;
  lua_State* L = nullptr;
};

TEST_F(ScriptBindingRows, EveryRowAnswersTheRowTest) {
  StartDevices();
  const std::vector<RowSpec> rows = {
      {"ScriptCB_GetKeyBoardCmds", {}},
      // Nothing pressed: a valid row answers nothing; a row outside the list is refused.
      {"ScriptCB_SetBinding", {{Arg::kTeam, Answer::kArgumentError, Answer::kArgumentError}}, 0},
      {"ScriptCB_ResetControl", {}},
      {"ScriptCB_UpdateCalibration", {script_rows::Required(Arg::kInteger)}},
      {"ScriptCB_SaveCalibration",
       {script_rows::Required(Arg::kInteger), script_rows::Required(Arg::kNumber)}},
  };
  EXPECT_EQ(script_rows::CheckRowGroup(L, rows, Lua_Callbacks::InterfaceTable()), rows.size());
}

// Rows skip the unused action, and in the vehicle sets crouch and prone too: there the list's
// fourth row (index 3) is zoom, action 4, and its sixteenth (index 15) the player list, 17.
TEST_F(ScriptBindingRows, RowsMapToActionsBySet) {
  struct Case {
    int row, set, action;
  } const kCases[] = {{1, 0, 0},  {3, 0, 2},  {34, 0, 33}, {35, 0, 35}, {42, 0, 42},
                      {43, 0, -1}, {0, 0, -1}, {3, 1, 2},   {4, 1, 4},   {16, 1, 17}, {33, 1, 35},
                      {40, 2, 42}, {41, 1, -1}, {-5, 2, -1}};
  for (const Case& c : kCases) {
    EXPECT_EQ(Lua_Callbacks::ActionForRow(c.row, c.set), c.action) << c.row << " in set " << c.set;
  }
}

TEST_F(ScriptBindingRows, AKeyIsCapturedMovedOrLeftAsItIs) {
  StartDevices();
  Key(kKeyA, true);
  Frame();
  EXPECT_EQ(Capture(1), "1");
  EXPECT_EQ(Bound(0, 0), std::make_pair(kA, uint16_t(0)));
  EXPECT_EQ(Raw().mBindings[0][0][0], kA) << "the live set follows";
  EXPECT_EQ(gChanges, 1);
  EXPECT_EQ(Capture(1), "1");  // already bound: nothing changes
  EXPECT_EQ(gChanges, 1);
  EXPECT_EQ(Capture(2), "1");  // another action takes it away
  EXPECT_EQ(Bound(0, 0), std::make_pair(uint16_t(0), uint16_t(0)));
  EXPECT_EQ(Bound(0, 1), std::make_pair(kA, uint16_t(0)));
  Key(kKeyA, false);
  Key(kKeyEscape, true);
  Frame();
  EXPECT_EQ(Capture(5), "1");  // escape leaves the screen and binds nothing
  EXPECT_EQ(Bound(0, 4), std::make_pair(uint16_t(0), uint16_t(0)));
  EXPECT_EQ(gChanges, 2);
  // A row beyond the set's list gives nothing.
  LogCapture log;
  EXPECT_EQ(Eval("select('#', ScriptCB_SetBinding(43))"), "0");
  EXPECT_TRUE(log.Contains("row 43 refused"));
}

// Raw inputs: mouse movement needs 2.0, joystick axes 0.75, buttons 0.125.
TEST_F(ScriptBindingRows, RawInputsNeedTheirThresholds) {
  StartDevices();
  Frame();
  struct Case {
    int raw;
    float value;
    bool binds;
  } const kCases[] = {{64, 1.5f, false}, {64, 2.5f, true}, {50, 0.7f, false},
                      {50, 0.8f, true},  {3, 0.1f, false}, {3, 0.125f, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.raw);
    SCOPED_TRACE(c.value);
    std::memset(gBlocks, 0, sizeof gBlocks);
    std::memset(Raw().mCurrent, 0, sizeof Raw().mCurrent);
    Raw().mCurrent[c.raw] = c.value;
    EXPECT_EQ(Capture(6), c.binds ? "1" : "nil");
    EXPECT_EQ(Bound(0, 5).first, c.binds ? RawInputToActionKey(uint16_t(c.raw)) : 0);
  }
}

// Both bindings used: successive captures replace the second, then the first.
TEST_F(ScriptBindingRows, FullActionsAlternateBetweenTheirSlots) {
  StartDevices();
  gBlocks[0][0] = kA;
  gBlocks[0][1] = kB;
  Key(kKeyC, true);
  Frame();
  EXPECT_EQ(Capture(1), "1");
  EXPECT_EQ(Bound(0, 0), std::make_pair(kA, kC));
  Key(kKeyC, false);
  Key(kKeyD, true);
  Frame();
  EXPECT_EQ(Capture(1), "1");
  EXPECT_EQ(Bound(0, 0), std::make_pair(kD, kC));
}

// The list: 42 rows on foot, 40 in a vehicle set, each "action: key, key"; a keyboard key shows
// its name upper-cased, a raw input its localized text.
TEST_F(ScriptBindingRows, KeyboardListShowsEachActionsKeys) {
  StartDevices();
  Frame();  // the keyboard joins the controller
  gBlocks[0][0] = RawInputToActionKey(66);
  gBlocks[0][1] = RawInputToActionKey(64);
  gBlocks[0][2] = kA;
  ASSERT_TRUE(Run("ScriptCB_GetKeyBoardCmds()"));
  EXPECT_EQ(Eval("getn(ifs_opt_pckeyboard_listbox_contents)"), "42");
  EXPECT_EQ(Text("ifs_opt_pckeyboard_listbox_contents", 1, "actionStr"),
            "ifs.controls.primaryfire: ");
  EXPECT_EQ(Text("ifs_opt_pckeyboard_listbox_contents", 1, "keyStr"),
            "ifs.controls.mbtn0, ifs.controls.mousex");
  uint16_t name[32] = {};
  std::string expected;
  if (VuvInputManager::GetKeyboard(0)->pcGetKeyName(uint8_t(kA), name, 31)) {
    for (const uint16_t* p = name; *p; ++p) expected += char(std::toupper(*p));
  }
  EXPECT_EQ(Text("ifs_opt_pckeyboard_listbox_contents", 2, "keyStr"), expected);
  EXPECT_EQ(Text("ifs_opt_pckeyboard_listbox_contents", 3, "keyStr"), "");
  Raw().mInputMode = 1;
  gBlocks[1][2 * 2 + 1] = RawInputToActionKey(1);
  ASSERT_TRUE(Run("ScriptCB_GetKeyBoardCmds()"));
  EXPECT_EQ(Eval("getn(ifs_opt_pckeyboard_listbox_contents)"), "40");
  EXPECT_EQ(Text("ifs_opt_pckeyboard_listbox_contents", 3, "actionStr"),
            "ifs.controls.General.Land_Takeoff: ");
  EXPECT_EQ(Text("ifs_opt_pckeyboard_listbox_contents", 3, "keyStr"), "ifs.controls.btn1");
  EXPECT_EQ(Text("ifs_opt_pckeyboard_listbox_contents", 4, "actionStr"), "ifs.controls.zoom: ");
}

TEST_F(ScriptBindingRows, ResetControlResetsTheControllersSet) {
  StartDevices();
  Raw().mInputMode = 2;
  ASSERT_TRUE(Run("ScriptCB_ResetControl()"));
  EXPECT_EQ(gResets, (std::vector<int>{2}));
  // Without a profile the live set goes back to its defaults.
  Lua_Callbacks::SetServices({});
  Raw().mBindings[2][0][0] = kA;
  ASSERT_TRUE(Run("ScriptCB_ResetControl()"));
  EXPECT_EQ(Raw().mBindings[2][0][0],
            RawControllerInputs::sDefaultKeyboardBindings[2][0][0]);
}

// Two virtual pads: the first update keeps their calibration, moving an axis widens its range,
// accepting sets the centres and writes two records, cancelling restores the kept arrays.
TEST_F(ScriptBindingRows, CalibrationWidensAcceptsAndCancels) {
  AttachPad("first pad");
  AttachPad("second pad");
  StartDevices();
  Frame();
  ASSERT_EQ(BXGamePadManager::m_deviceCount, 2u);
  BXGamePad& pad = *BXGamePadManager::m_ConnectedGamePads[0];
  const int32_t min0 = pad.m_CalibMin[0], centre0 = pad.m_CalibCenter[0], max0 = pad.m_CalibMax[0];
  ASSERT_TRUE(Run("ScriptCB_UpdateCalibration(0)"));
  EXPECT_EQ(Eval("getn(ifs_opt_pccalib_gamepad_listbox_contents)"), "2");
  EXPECT_EQ(Text("ifs_opt_pccalib_gamepad_listbox_contents", 2, "padname"), "second pad");
  EXPECT_EQ(Eval("getn(ifs_opt_pccalib_axis_listbox_contents)"), "0");

  PlatformPads::SetVirtualAxis(mPads[0], 0, 32767);
  Frame();
  ASSERT_TRUE(Run("ScriptCB_UpdateCalibration(1)"));
  PlatformPads::SetVirtualAxis(mPads[0], 0, -32768);
  Frame();
  const int32_t low = pad.m_Values[0];
  ASSERT_TRUE(Run("ScriptCB_UpdateCalibration(1)"));
  EXPECT_LE(pad.m_CalibMin[0], low);
  EXPECT_GE(pad.m_CalibMax[0], max0);
  EXPECT_TRUE(pad.m_CalibMin[0] < min0 || pad.m_CalibMax[0] > max0) << "the range widened";
  EXPECT_EQ(Eval("getn(ifs_opt_pccalib_axis_listbox_contents)"), "2");
  EXPECT_EQ(Text("ifs_opt_pccalib_axis_listbox_contents", 1, "axisname"), "Axis0");
  EXPECT_EQ(Text("ifs_opt_pccalib_axis_listbox_contents", 2, "axisname"), "Axis1");
  EXPECT_EQ(Text("ifs_opt_pccalib_axis_listbox_contents", 1, "minimum"),
            std::to_string(pad.m_CalibMin[0]));

  // Cancel: the kept arrays come back.
  ASSERT_TRUE(Run("ScriptCB_SaveCalibration(1, 0)"));
  EXPECT_EQ(pad.m_CalibMin[0], min0);
  EXPECT_EQ(pad.m_CalibCenter[0], centre0);
  EXPECT_EQ(pad.m_CalibMax[0], max0);

  // Accept: a centre at neither end takes the raw value, one at an end the mean.
  pad.m_CalibMin[0] = 10;
  pad.m_CalibCenter[0] = 100;
  pad.m_CalibMax[0] = 200;
  pad.m_CalibMin[1] = 10;
  pad.m_CalibCenter[1] = 10;
  pad.m_CalibMax[1] = 201;
  const int32_t raw0 = pad.m_Values[0];
  ASSERT_TRUE(Run("ScriptCB_SaveCalibration(2, 0)"));
  EXPECT_EQ(pad.m_CalibCenter[0], raw0);
  EXPECT_EQ(pad.m_CalibCenter[1], 105);
  const std::string file = mHome.Path() + "Korvalen/gamepads.cfg";
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(std::filesystem::file_size(file), 776u);

  // A pad beyond the connected ones lists no axes.
  LogCapture log;
  ASSERT_TRUE(Run("ScriptCB_UpdateCalibration(3)"));
  EXPECT_EQ(Eval("getn(ifs_opt_pccalib_axis_listbox_contents)"), "0");
  EXPECT_TRUE(log.Contains("pad 3 refused"));
}

// Each visit of the calibration screen keeps the calibration it finds: after an accepted
// visit, cancelling the next one brings back what was accepted, not what the first visit found.
TEST_F(ScriptBindingRows, CalibrationCancelKeepsTheLastAcceptedCalibration) {
  AttachPad("only pad");
  StartDevices();
  Frame();
  ASSERT_EQ(BXGamePadManager::m_deviceCount, 1u);
  BXGamePad& pad = *BXGamePadManager::m_ConnectedGamePads[0];
  auto set = [&pad](int32_t min, int32_t centre, int32_t max) {
    pad.m_CalibMin[0] = min;
    pad.m_CalibCenter[0] = centre;
    pad.m_CalibMax[0] = max;
  };
  set(10, 100, 200);

  // First visit: kept on opening, moved, accepted.
  ASSERT_TRUE(Run("ScriptCB_UpdateCalibration(0)"));
  set(5, 150, 300);
  ASSERT_TRUE(Run("ScriptCB_SaveCalibration(2, 0)"));
  const int32_t accepted[3] = {pad.m_CalibMin[0], pad.m_CalibCenter[0], pad.m_CalibMax[0]};
  ASSERT_EQ(accepted[0], 5);

  // Second visit: moved again, then cancelled.
  ASSERT_TRUE(Run("ScriptCB_UpdateCalibration(0)"));
  set(1, 2, 3);
  ASSERT_TRUE(Run("ScriptCB_SaveCalibration(1, 0)"));
  EXPECT_EQ(pad.m_CalibMin[0], accepted[0]);
  EXPECT_EQ(pad.m_CalibCenter[0], accepted[1]);
  EXPECT_EQ(pad.m_CalibMax[0], accepted[2]);

  // A third visit cancelled at once changes nothing.
  ASSERT_TRUE(Run("ScriptCB_UpdateCalibration(0)"));
  ASSERT_TRUE(Run("ScriptCB_SaveCalibration(1, 0)"));
  EXPECT_EQ(pad.m_CalibMin[0], accepted[0]);
  EXPECT_EQ(pad.m_CalibMax[0], accepted[2]);
}

}  // namespace bindings_rows_test
