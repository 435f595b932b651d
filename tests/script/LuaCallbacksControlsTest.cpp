// The options screens' controls and display rows: the row test over each, the button table,
// the control scale and mode, the first-person toggle against the tracker, and the display
// options (the video block's setter and getter, the resolution and multisample tables).

#include <gtest/gtest.h>
#include <lua.hpp>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "net/transport/NetComm.h"
#include "port/d3d/BXRes.h"
#include "render/VuvVideoConfig.h"
#include "script/LuaHelper.h"
#include "script/callbacks/LuaCallbacks.h"
#include "tests/script/ScriptRowHarness.h"
#include "ui/PauseMenu.h"
#include "view/Trackable.h"
#include "view/Tracker.h"
#include "view/input/SKInputManager.h"
#include "view/input/VuvJoystick.h"

namespace controls_rows_test {

using script_rows::Answer;
using script_rows::Arg;
using script_rows::ArgSpec;
using script_rows::RowSpec;
using Video = Lua_Callbacks::PCVideoOptions;

// Answered by the currentState service. A test moves the rows from the shell into a mission by
// assigning kMissionHash here; SetUp puts the shell back.
uint32_t gState = Lua_Callbacks::kShellHash;
// While false, the services that lend out profile storage answer null, or false for the video
// block, so a test can see what the rows fall back on without a profile.
bool gProfile = true;
// The writing services' calls as text, in the order they came. Tests compare the whole list, so an
// extra or repeated store fails them as surely as a missing one.
std::vector<std::string> gCalls;
std::map<int, int> gButtons;  // raw button -> processed-input type
int gFlip = 0;
// One control scale for each input mode; the service hands out a pointer to the entry, so a row
// writes here directly.
uint8_t gScale[3] = {};
uint8_t gJoystick = 1;
uint8_t gFirstPerson = 0;
Video gVideo;
// Controller by viewport: viewport 0 has controller 0, and -1 means that viewport 1 has none.
int gController[2] = {0, -1};

// Logs a write twice over: as text for the tests of this file, and in the harness's effect
// counter. Services that merely read do not come through here.
void Note(const std::string& call) {
  gCalls.push_back(call);
  ++script_rows::EffectCount();
}

// The lambdas capture nothing and work on the globals above, so a test changes what a row sees by
// assigning a global, without installing the services again.
Lua_Callbacks::Services ControlServices() {
  Lua_Callbacks::Services s;
  s.currentState = [] { return gState; };
  s.guiViewport = [] { return 0; };
  s.guiController = [] { return 0; };
  // Indexes a two-entry array directly, so a row has to refuse a viewport other than 0 or 1 before
  // it asks.
  s.viewportController = [](int viewport) { return gController[viewport]; };
  s.joystickYFlip = [] { return gFlip; };
  s.setJoystickYFlip = [](int flip) {
    gFlip = flip;
    Note("flip");
  };
  // The count comes first because operator[] would insert a 0 for an unknown button, and 0 would
  // then read as a real type; -1 stands for unbound.
  s.buttonFunction = [](int button) { return gButtons.count(button) ? gButtons[button] : -1; };
  s.setButtonFunction = [](int button, int type) {
    gButtons[button] = type;
    Note("button " + std::to_string(button) + " " + std::to_string(type));
  };
  s.analogFunction = [](int, int) { return 0; };
  s.setAnalogFunction = [](int, int, int) { Note("analog"); };
  s.pausingBindingsChanged = [] { Note("bindings"); };
  // A row's write through this pointer leaves no trace in gCalls by itself; the log shows the
  // store that is reported through pausingProfileStored.
  s.pausingControlScale = [](int set) -> uint8_t* { return gProfile ? &gScale[set] : nullptr; };
  s.pausingProfileStored = [](bool changed, bool apply) {
    Note(std::string("stored ") + (changed ? "changed" : "same") + (apply ? " applied" : ""));
  };
  s.resetPausingControls = [](int set) { Note("reset controls " + std::to_string(set)); };
  s.resetPausingGameOptions = [] { Note("reset options"); };
  s.profileJoystickEnabled = []() -> uint8_t* { return gProfile ? &gJoystick : nullptr; };
  s.currentProfileStored = [] { Note("current stored"); };
  // Just the first-person option has storage here; a request for another option gets null, the
  // same answer as with no profile.
  s.pausingGameOption = [](Lua_Callbacks::GameOption which) -> uint8_t* {
    return gProfile && which == Lua_Callbacks::GameOption::kFirstPerson ? &gFirstPerson : nullptr;
  };
  // Without a profile the caller's block is left untouched and the answer is false, so the
  // caller's own values stand.
  s.profileVideoOptions = [](Video* out) {
    if (gProfile) *out = gVideo;
    return gProfile;
  };
  s.setProfileVideoOptions = [](const Video& o, bool apply) {
    gVideo = o;
    Note(apply ? "video applied" : "video");
  };
  s.setReadAllControllers = [](bool on) { Note(on ? "read all" : "read own"); };
  return s;
}

// The specifications the row test checks the rows against. The list is static, so the test can
// take its size from the same list it passed in.
const std::vector<RowSpec>& ControlRows() {
  // Both answers are kNothing: these rows meet a bad number by answering nothing, where the
  // binding rows raise an argument error.
  const ArgSpec number{Arg::kInteger, Answer::kNothing, Answer::kNothing};
  const ArgSpec flag{Arg::kAny, Answer::kTaken, Answer::kTaken};
  static const std::vector<RowSpec> rows = {
      {"ScriptCB_GetFunctionIdForButtonId", {number}, 1, Answer::kNothing},
      {"ScriptCB_SetFunctionIdForButtonId",
       {number, ArgSpec{Arg::kAny, Answer::kNothing, Answer::kTaken}}, 0, Answer::kNothing},
      {"ScriptCB_GetFunctionIdForAnalogId", {number, number}, 1, Answer::kNothing},
      {"ScriptCB_SetFunctionIdForAnalogId", {number, number, number}, 0, Answer::kNothing},
      {"ScriptCB_GetYAxisFlip", {}, 1},
      {"ScriptCB_SetYAxisFlip", {number}, 0, Answer::kNothing},
      {"ScriptCB_GetControlScale", {}, 1},
      {"ScriptCB_SetControlScale", {number}, 0, Answer::kNothing},
      {"ScriptCB_GetControlMode", {}, 1},
      {"ScriptCB_SetControlMode", {number}, 0, Answer::kNothing},
      {"ScriptCB_IsJoystickEnabled", {}, 1},
      {"ScriptCB_SetJoystickEnabled", {flag}},
      {"ScriptCB_ResetControlsToDefault", {}},
      {"ScriptCB_ResetGameOptionsToDefault", {}},
      {"ScriptCB_IsFirstPersonView", {}, 1, Answer::kTaken},
      {"ScriptCB_SetFirstPersonView", {flag}},
      {"ScriptCB_SetPCVideoOptions",
       std::vector<ArgSpec>(18, ArgSpec{Arg::kNumber, Answer::kNothing, Answer::kNothing}), 0,
       Answer::kNothing},
      {"ScriptCB_GetPCVideoOptions", {}, 16},
      {"ScriptCB_GetAutodetectPCVideoOptions", {}, 18},
      {"ScriptCB_GetIdealResolution", {}, 2},
      {"ScriptCB_SetResolution", {number, number}, 0, Answer::kNothing},
      {"ScriptCB_FillResolutionTable", {}, 1},
      {"ScriptCB_FillMultisampleTable", {}, 1},
      {"ScriptCB_ReadAllControllers", {flag}},
      // No pad is bound in the row test: the row answers nothing.
      {"ScriptCB_ReadLeftstick", {ArgSpec{Arg::kInteger, Answer::kTaken, Answer::kNothing}}, 0,
       Answer::kNothing},
  };
  return rows;
}

// Chosen for the resolution table: 640 x 480 and 1440 x 900 are sizes it does not offer, and 1280
// x 1024 comes at two refresh rates, which must give one row. Seven modes therefore make four
// rows.
std::vector<PlatformWindow::DisplayMode> SevenModes() {
  return {{640, 480, 60},   {800, 600, 60},   {1024, 768, 60}, {1440, 900, 60},
          {1280, 1024, 60}, {1280, 1024, 75}, {1600, 1200, 60}};
}

// A followed object whose definition forces a view (2 first person, 1 third, 0 none).
class ForcedView : public Trackable {
 public:
  explicit ForcedView(int mode) : mMode(mode) {}
  int GetFirstPersonMode() const override { return mMode; }
  // Ignores the wish, so the view stays the one given to the constructor whatever the tracker asks
  // for.
  void SetFirstPersonView(int, bool) override {}

 private:
  int mMode;
};

// The globals and the input, video and pause state outlive a test, so SetUp gives them known
// values before the rows are registered. Tracker state and the local player index are not among
// them; a test that changes those has to put them back itself.
class ScriptControlRows : public ::testing::Test {
 protected:
  void SetUp() override {
    gState = Lua_Callbacks::kShellHash;
    gProfile = true;
    gCalls.clear();
    gButtons.clear();
    gFlip = 0;
    // 5 differs from the scales the tests set, so an entry that was not written can be told from
    // one that was.
    std::fill(std::begin(gScale), std::end(gScale), uint8_t(5));
    gJoystick = 1;
    gFirstPerson = 0;
    gVideo = {};
    gController[0] = 0;
    gController[1] = -1;
    SKInputManager::Reset();
    PauseMenu::mPausingViewport = 0;
    VuvVideoConfig::sConfigs.clear();
    Lua_Callbacks::SetServices(ControlServices());
    L = LuaHelper::NewState();
    ASSERT_NE(L, nullptr);
    Lua_Callbacks::Init(L);
  }
  void TearDown() override {
    // Each script run and evaluation has to leave the Lua stack as it found it; a leftover value
    // from a row or a helper shows up here.
    EXPECT_EQ(lua_gettop(L), 0);
    lua_close(L);
    Lua_Callbacks::SetServices({});
    SKInputManager::Reset();
    VuvVideoConfig::sConfigs.clear();
    // Two tests install SevenModes; taking it out here keeps it from reaching the next test.
    BXRes::SetModeSource(nullptr);
  }
  bool Run(const std::string& text) { return script_rows::RunLua(L, text); }
  std::string Eval(const std::string& e) { return script_rows::EvalLua(L, e); }

  lua_State* L = nullptr;
};

TEST_F(ScriptControlRows, EveryRowAnswersTheRowTest) {
  // ScriptCB_FillResolutionTable is in the group and needs modes to list, so it gets a fixed set.
  BXRes::SetModeSource(SevenModes);
  EXPECT_EQ(script_rows::CheckRowGroup(L, ControlRows(), Lua_Callbacks::GeneralTable()),
            ControlRows().size());
}

// The script's function ids stand for processed-input types through the table of 20.
TEST_F(ScriptControlRows, ButtonsTakeTheTypesOfTheScriptsFunctionIds) {
  // For each case the script runs first, then the expression is evaluated and compared as text. An
  // empty script leaves the starting state as it is.
  struct Case {
    const char* script;
    const char* expression;
    const char* expected;
  } const kCases[] = {
      {"ScriptCB_SetFunctionIdForButtonId(3, 5)", "ScriptCB_GetFunctionIdForButtonId(3)", "5"},
      {"", "ScriptCB_GetFunctionIdForButtonId(4)", "0"},  // unbound
      {"ScriptCB_SetFunctionIdForButtonId(3, 25)", "ScriptCB_GetFunctionIdForButtonId(3)", "0"},
      {"ScriptCB_SetFunctionIdForButtonId(3, 'x')", "ScriptCB_GetFunctionIdForButtonId(3)", "0"},
      {"ScriptCB_SetFunctionIdForButtonId(76, 1)", "ScriptCB_GetFunctionIdForButtonId(76)", "1"},
      // Outside the 76 raw inputs: refused, and the getter finds none.
      {"ScriptCB_SetFunctionIdForButtonId(0, 1)", "getn(calls)", "0"},
      {"ScriptCB_SetFunctionIdForButtonId(77, 1)", "getn(calls)", "0"},
      {"", "ScriptCB_GetFunctionIdForButtonId(77)", "0"},
      {"ScriptCB_SetFunctionIdForAnalogId(3, 3, 1)", "getn(calls)", "0"},
      {"ScriptCB_SetFunctionIdForAnalogId(3, 2, 1)", "getn(calls)", "2"},  // and the profile
      {"ScriptCB_SetYAxisFlip(7)", "ScriptCB_GetYAxisFlip()", "1"},
      {"ScriptCB_SetControlMode(3)", "ScriptCB_GetControlMode()", "0"},
      {"ScriptCB_SetControlMode(2)", "ScriptCB_GetControlMode()", "2"},
      {"ScriptCB_SetControlScale(300)", "ScriptCB_GetControlScale()", "10"},
      {"ScriptCB_SetControlScale(-4)", "ScriptCB_GetControlScale()", "0"},
      {"ScriptCB_SetControlScale(7)", "ScriptCB_GetControlScale()", "7"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.script);
    gCalls.clear();
    gButtons.clear();
    // The mode cases can leave another mode behind, and the scale rows work on the current mode's
    // entry, so each case starts from mode 0.
    SKInputManager::GetPlayerJoystick(0)->mInputMode = 0;
    ASSERT_TRUE(Run(c.script));
    // Lua cannot see gCalls, so a table of the same length is built for getn(calls) to count. This
    // must come after the case's script and before its expression; with no calls the loop runs
    // zero times and the count is 0.
    ASSERT_TRUE(Run("calls = {} for i = 1, " + std::to_string(gCalls.size()) +
                    " do tinsert(calls, i) end"));
    EXPECT_EQ(Eval(c.expression), c.expected);
  }
  gButtons.clear();
  ASSERT_TRUE(Run("ScriptCB_SetFunctionIdForButtonId(2, 25)"));
  // The script counts buttons from 1 and the service from 0, so button 2 is entry 1. A button that
  // was never stored would read as 0 here, so -1 shows that the row did write "none".
  EXPECT_EQ(gButtons[1], -1) << "id 25 is none";
  ASSERT_TRUE(Run("ScriptCB_SetFunctionIdForButtonId(2, 5)"));
  // Id 5 goes through the table to type 12; the getter below has to take the same step backwards,
  // from 12 to 5.
  EXPECT_EQ(gButtons[1], 12);
  gButtons[1] = 12;
  EXPECT_EQ(Eval("ScriptCB_GetFunctionIdForButtonId(2)"), "5");
  // The control scale is the pausing viewport's controller's mode's.
  std::fill(std::begin(gScale), std::end(gScale), uint8_t(5));
  // Mode 1 selects the second scale, so the 2 must land in gScale[1] while gScale[0] keeps its 5.
  SKInputManager::GetPlayerJoystick(0)->mInputMode = 1;
  ASSERT_TRUE(Run("ScriptCB_SetControlScale(2)"));
  EXPECT_EQ(gScale[1], 2);
  EXPECT_EQ(gScale[0], 5);
}

TEST_F(ScriptControlRows, JoystickSwitchAndResetsReachTheProfile) {
  ASSERT_TRUE(Run("ScriptCB_SetJoystickEnabled(1)"));
  EXPECT_TRUE(gCalls.empty()) << "no change, nothing stored";
  ASSERT_TRUE(Run("ScriptCB_SetJoystickEnabled(nil)"));
  EXPECT_EQ(gJoystick, 0);
  EXPECT_EQ(Eval("ScriptCB_IsJoystickEnabled()"), "nil");
  gProfile = false;
  // gJoystick is still 0 from the step above, so this "1" is the row's own default for a missing
  // profile.
  EXPECT_EQ(Eval("ScriptCB_IsJoystickEnabled()"), "1");
  gProfile = true;
  SKInputManager::GetPlayerJoystick(0)->mInputMode = 2;
  gCalls.clear();
  ASSERT_TRUE(Run("ScriptCB_ResetControlsToDefault() ScriptCB_ResetGameOptionsToDefault()"));
  EXPECT_EQ(gCalls, (std::vector<std::string>{"reset controls 2", "reset options"}));
  gCalls.clear();
  SKInputManager::sAllowBind2nd = false;
  ASSERT_TRUE(Run("ScriptCB_ReadAllControllers(1, 1)"));
  EXPECT_FALSE(SKInputManager::sAllowBind2nd) << "a second argument keeps the second bind off";
  ASSERT_TRUE(Run("ScriptCB_ReadAllControllers(1)"));
  EXPECT_TRUE(SKInputManager::sAllowBind2nd);
  // Both calls ask for all controllers; the second argument affects the second bind alone.
  EXPECT_EQ(gCalls, (std::vector<std::string>{"read all", "read all"}));
}

TEST_F(ScriptControlRows, TheLeftStickOfABoundPad) {
  VuvJoystick pad;
  // Both values are exact in binary, so %g prints them without rounding.
  pad.mAxes[0] = 0.25f;
  pad.mAxes[1] = -0.5f;
  SKInputManager::GetPlayerJoystick(0)->mPad = &pad;
  // Without an argument the row reads viewport 0, as the next line does explicitly.
  EXPECT_EQ(Eval("format('%g %g', ScriptCB_ReadLeftstick())"), "0.25 -0.5");
  EXPECT_EQ(Eval("format('%g %g', ScriptCB_ReadLeftstick(0))"), "0.25 -0.5");
  // select('#') counts the returned values, which tells an empty answer from a returned nil.
  EXPECT_EQ(Eval("select('#', ScriptCB_ReadLeftstick(1))"), "0") << "viewport 1 has no pad";
  EXPECT_EQ(Eval("select('#', ScriptCB_ReadLeftstick(2))"), "0") << "no viewport 2";
  EXPECT_EQ(Eval("select('#', ScriptCB_ReadLeftstick(-1))"), "0");
  // The pad is a local of this test, and TearDown runs after it is gone, so the pointer must be
  // cleared here.
  SKInputManager::GetPlayerJoystick(0)->mPad = nullptr;
}

// Outside a mission the setter stores its argument; in a mission it toggles what the player
// sees now, whatever it is given, unless the followed object forces the view.
TEST_F(ScriptControlRows, FirstPersonTogglesAgainstTheTrackerInAMission) {
  ASSERT_TRUE(Run("ScriptCB_SetFirstPersonView(1)"));
  EXPECT_EQ(gFirstPerson, 1);
  EXPECT_EQ(Eval("ScriptCB_IsFirstPersonView()"), "1");
  EXPECT_EQ(Eval("ScriptCB_IsFirstPersonView(1)"), "nil") << "arguments: no profile read";

  gState = Lua_Callbacks::kMissionHash;
  NetCommP::GetLocalIndex(0) = 0;
  Tracker* tracker = Tracker::GetTracker(0);
  ASSERT_NE(tracker, nullptr);
  // The tracker now shows third person while the profile still says first person (1). A toggle
  // based on the profile would store 0; one based on what the player sees stores 1, as expected
  // below.
  Tracker::SetFirstPersonView(0, false);
  ASSERT_TRUE(Run("ScriptCB_SetFirstPersonView(nil)"));
  EXPECT_TRUE(tracker->IsFirstPerson()) << "toggled on, the argument ignored";
  EXPECT_EQ(gFirstPerson, 1);
  EXPECT_EQ(Eval("ScriptCB_IsFirstPersonView()"), "1");
  ASSERT_TRUE(Run("ScriptCB_SetFirstPersonView(1)"));
  EXPECT_FALSE(tracker->IsFirstPerson());
  EXPECT_EQ(gFirstPerson, 0);

  // Mode 2 forces first person while the stored wish is 0. Toggling the stored value would give 1;
  // toggling the forced view gives 0.
  ForcedView forced(2);
  Tracker::SetTrackable(&forced, 0);
  ASSERT_TRUE(Run("ScriptCB_SetFirstPersonView()"));
  EXPECT_EQ(gFirstPerson, 0) << "forced first person: the wish becomes third person";
  EXPECT_EQ(Eval("ScriptCB_IsFirstPersonView()"), "1") << "what the player sees";
  // The tracker holds the address of a local object, so it has to let go before the test returns.
  Tracker::SetTrackable(nullptr, 0);
  // The local index is global and the fixture does not reset it.
  NetCommP::GetLocalIndex(0) = -1;
}

// The setter's 18 values land in their fields: brightness 0.95 kept at 0.8, the other two
// levels in 0..1; stored and applied only when something changed.
TEST_F(ScriptControlRows, TheVideoSetterClampsAndAppliesOnlyOnChange) {
  // The size matters further down, where the multisample check looks for a configuration of 1024 x
  // 768. Until one is added the list is empty, and type 4 with quality 1 passes as given.
  gVideo.width = 1024;
  gVideo.height = 768;
  const std::string set =
      "ScriptCB_SetPCVideoOptions(1, 2, 4, 1, 3, 4, 5, 6, 7, 1, 0, 1, 1, 0.95, 0.1, 1.5, -2, 1)";
  ASSERT_TRUE(Run(set));
  EXPECT_EQ(gCalls, (std::vector<std::string>{"video applied"}));
  EXPECT_EQ(gVideo.multisampleType, 4u);
  EXPECT_EQ(gVideo.multisampleQuality, 1u);
  // Neighbouring arguments are stored crosswise: the first two, 1 and 2, become words[1] and
  // words[0], and the fifth and sixth, 3 and 4, become words[3] and words[2]. The third and fourth
  // are the multisample type and quality.
  const uint32_t words[7] = {2, 1, 4, 3, 5, 6, 7};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(gVideo.words[i], words[i]) << i;
  // Arguments 10 to 13 fill the first four bytes, and the last argument, after the levels, fills
  // the fifth.
  const uint8_t bytes[5] = {1, 0, 1, 1, 1};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(gVideo.bytes[i], bytes[i]) << i;
  EXPECT_FLOAT_EQ(gVideo.levels[0], 0.8f);
  // 0.1 is raised to 0.2, the lower limit for the first two levels. The last two are crossed like
  // the words: 1.5 becomes 1 in levels[3], and -2 becomes 0 in levels[2].
  EXPECT_FLOAT_EQ(gVideo.levels[1], 0.2f);
  EXPECT_FLOAT_EQ(gVideo.levels[2], 0.0f);
  EXPECT_FLOAT_EQ(gVideo.levels[3], 1.0f);
  gCalls.clear();
  // The comparison has to use the limited values: 0.95 becomes 0.8 again and equals what is
  // stored. Compared as given, it would count as a change on each call.
  ASSERT_TRUE(Run(set));
  EXPECT_TRUE(gCalls.empty()) << "nothing changed";

  // A configuration known for the adapter that cannot multisample 1024 x 768: none.
  VuvVideoConfig::sConfigs.push_back(
      {0, 0, VuvVideoConfig::m_MemoryHint, {{1024, 768, true, 0, 0}, {1024, 768, false, 4, 1}}});
  ASSERT_TRUE(Run(set));
  EXPECT_EQ(gVideo.multisampleType, 0u);
  EXPECT_EQ(gVideo.multisampleQuality, 0u);

  // Wrong counts and kinds change nothing.
  gCalls.clear();
  ASSERT_TRUE(Run("ScriptCB_SetPCVideoOptions(1, 2)"));
  // 0/0 is not a number and fails every ordered comparison, so limiting it to a range cannot be
  // relied on; the row has to refuse the whole call.
  ASSERT_TRUE(Run("ScriptCB_SetPCVideoOptions(1, 2, 4, 1, 3, 4, 5, 6, 7, 1, 0, 1, 1, 0/0, 0.1, 1.5, -2, 1)"));
  EXPECT_TRUE(gCalls.empty());
}

TEST_F(ScriptControlRows, TheVideoGetterAnswersSixteenValuesOrTheDefaults) {
  // The words all differ, so a getter that mixed up two of them would show in the joined text.
  gVideo.words[0] = 11;
  gVideo.words[1] = 12;
  gVideo.words[2] = 13;
  gVideo.words[3] = 14;
  gVideo.words[4] = 15;
  gVideo.words[5] = 16;
  gVideo.words[6] = 17;
  gVideo.levels[0] = 0.9f;  // read back within 0.2..0.8
  gVideo.levels[1] = 0.3f;
  gVideo.levels[2] = 0.25f;
  gVideo.levels[3] = 0.75f;
  gVideo.bytes[1] = 1;
  gVideo.bytes[4] = 1;
  // arg.n counts the values passed, trailing nils included, and tostring makes each nil visible,
  // so the text shows both the number and the order of the answers.
  ASSERT_TRUE(Run("function joined(...) local s = '' for i = 1, arg.n do s = s .. ' ' .. "
                  "tostring(arg[i]) end return s end"));
  const std::string all = "joined(ScriptCB_GetPCVideoOptions())";
  // The order mirrors the setter's crossing: words[1] before words[0], levels[3] before levels[2],
  // words[3] before words[2]. A zero byte is answered as nil, so bytes 0, 1, 0, 0, 1 read "nil 1
  // nil nil 1".
  EXPECT_EQ(Eval(all), " 12 11 0.8 0.3 0.75 0.25 14 13 15 16 17 nil 1 nil nil 1");
  gProfile = false;
  // gVideo still holds the values set above, so zeros, halves and nils can come from the row's
  // defaults alone.
  EXPECT_EQ(Eval(all), " 0 0 0.5 0.5 0.5 0.5 0 0 0 0 0 nil nil nil nil nil");
  EXPECT_EQ(Eval("select('#', ScriptCB_GetAutodetectPCVideoOptions())"), "18");
}

// The resolution table offers only its six sizes, each once, and selects the profile's row.
TEST_F(ScriptControlRows, TheResolutionTableSkipsOtherSizesAndSelectsTheProfiles) {
  BXRes::SetModeSource(SevenModes);
  gVideo.width = 1280;
  gVideo.height = 1024;
  // The answer is the selected row counted from 1: 1280 x 1024 comes after 800 x 600 and 1024 x
  // 768.
  EXPECT_EQ(Eval("ScriptCB_FillResolutionTable()"), "3");
  EXPECT_EQ(Eval("getn(ifs_opt_pcvideo_reslistbox_contents)"), "4");
  const char* names[] = {"800 x 600", "1024 x 768", "1280 x 1024", "1600 x 1200"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Eval("ifs_opt_pcvideo_reslistbox_contents[" + std::to_string(i + 1) + "].name"),
              names[i]);
  }
  EXPECT_EQ(Eval("ifs_opt_pcvideo_reslistbox_contents[3].resX .. 'x' .. "
                 "ifs_opt_pcvideo_reslistbox_contents[3].resY"),
            "1280x1024");
  // This size is among the display's modes but is not one the table offers, so no row matches it.
  gVideo.width = 1440;
  gVideo.height = 900;
  EXPECT_EQ(Eval("ScriptCB_FillResolutionTable()"), "1") << "no row: the first";

  // The resolution setter stores a change without applying it.
  gCalls.clear();
  ASSERT_TRUE(Run("ScriptCB_SetResolution(1600, 1200) ScriptCB_SetResolution(1600, 1200)"));
  // The second call repeats the stored size and writes nothing; the single entry lacks "applied".
  EXPECT_EQ(gCalls, (std::vector<std::string>{"video"}));
  EXPECT_EQ(gVideo.width, 1600u);
  // A zero width and one of 70000 are both refused, so the 1600 stored before stays.
  ASSERT_TRUE(Run("ScriptCB_SetResolution(0, 1200) ScriptCB_SetResolution(70000, 1200)"));
  EXPECT_EQ(gVideo.width, 1600u);
}

TEST_F(ScriptControlRows, TheMultisampleTableStartsWithOffAndSelectsTheProfiles) {
  gVideo.multisampleType = 4;
  // The answer is the row to select, counted from 1. There is no row for a single sample, so from
  // 2x on the row number equals the sample count.
  EXPECT_EQ(Eval("ScriptCB_FillMultisampleTable()"), "4") << "off, 2x, 3x, then 4x";
  EXPECT_EQ(Eval("ifs_opt_pcvideo_fsaalistbox_contents[1].multisampleType"), "0");
  EXPECT_EQ(Eval("ScriptCB_ununicode(ifs_opt_pcvideo_fsaalistbox_contents[2].name)"), "2x");
  EXPECT_EQ(Eval("getn(ifs_opt_pcvideo_fsaalistbox_contents)"), "15");
  gProfile = false;
  // The stored type is still 4, but without a profile it is not consulted and the "off" row is
  // selected.
  EXPECT_EQ(Eval("ScriptCB_FillMultisampleTable()"), "1");
}

}  // namespace controls_rows_test
