// Raw inputs to processed actions and menu inputs: the edge cases of the binding pass as one
// table, each case a few frames of device records from the scripted interface.

#include <functional>

#include "tests/view/input/InputTestFixture.h"
#include "tests/view/input/ScriptedInput.h"
#include "core/VekUnicode.h"
#include "net/game/NetGame.h"
#include "support/LogCapture.h"
#include "ui/elements/LocalizeDB.h"

namespace {

// DIK codes used below.
enum : uint8_t { kEsc = 1, kReturnKey = 28, kA = 30, kD = 32, kR = 19, kUpKey = 200, kRightKey = 205 };

// One frame of device records.
struct FrameIn {
  // Fields left out of a case mean a device at rest, so {} is an idle frame. The cases name fields
  // with designated initializers, which C++ accepts only in declaration order, so moving a field
  // here can stop cases from compiling.
  std::vector<uint8_t> keys = {};  // DIK codes held
  int32_t dx = 0, dy = 0;        // mouse motion
  int32_t wheel = 0;
  uint8_t mouseButtons = 0;      // bit i: mouse button i
  int32_t axisX = 0;             // pad axis 0, device units (16384 = 1.0)
  float dt = 0.1f;
  bool clearToOff = false;       // ClearInputsToOff before this frame
  bool invert = false;           // "Mouse.Invert" on for this frame
  bool flip = false;             // mode 0's flip-pitch flag for this frame
  int mode = 0;                  // the input mode for this frame (0 on foot, 1 in a vehicle)
};

// What one frame produced, held by value, so that later frames and the shutdown at the end of Run
// leave it as it was when the checks read it.
struct FrameOut {
  ProcessedInputs move;
  GUIInputs gui;
  // Indexed by raw input number, as in the checks below: 48 and 49 are the two halves of pad axis
  // 0, 64 is mouse x.
  float raw[RawControllerInputs::kRawCount];
};

// One row of the table. setup may be null and runs after the devices are started, before the first
// frame; check receives one FrameOut per FrameIn, in the same order.
struct Case {
  const char* name;
  std::function<void(RawControllerInputs&)> setup;
  std::vector<FrameIn> frames;
  std::function<void(const std::vector<FrameOut>&)> check;
};

// Replaces the devices with scripted ones, so that a test sets the exact records the input manager
// reads instead of posting events to the queue.
class InputRaw : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    // GTEST_SKIP in the base SetUp returns from that function only, so the skip has to be tested
    // again here before going on.
    if (IsSkipped()) return;
    ScriptedInput::Clear();
    ScriptedInput::padCount = 1;
    // Has to be in place before StartDevices opens the devices through this factory; the base
    // TearDown takes it out again.
    VuvInputManager::SetInterfaceFactory(ScriptedInput::Make);
  }

  // Plays one case from start-up to shutdown. SetUp runs once for the whole table, so the scripted
  // devices and the input manager are reset here for each case as well.
  std::vector<FrameOut> Run(const Case& c) {
    ScriptedInput::Clear();
    ScriptedInput::padCount = 1;
    SKInputManager::Reset();
    StartDevices();
    // Comes after StartDevices because it edits slot 0's live record, and after the Reset above,
    // which would come too late for edits to bindings or sensitivity.
    if (c.setup) c.setup(Raw());
    std::vector<FrameOut> out;
    for (const FrameIn& f : c.frames) {
      // Wiped per frame, so a key counts as released as soon as a frame no longer lists it.
      std::memset(ScriptedInput::keys, 0, sizeof ScriptedInput::keys);
      for (uint8_t key : f.keys) ScriptedInput::Hold(key, true);
      ScriptedInput::mouse = DIMOUSESTATE2{f.dx, f.dy, f.wheel, {}};
      for (int b = 0; b < 8; ++b) {
        // DirectInput marks a button as down with the high bit of its byte. A mask of 0x10 has bit
        // 4 set, so rgbButtons[4] becomes 0x80 and the other seven 0.
        ScriptedInput::mouse.rgbButtons[b] = (f.mouseButtons >> b) & 1 ? 0x80 : 0;
      }
      ScriptedInput::pads[0].lAxes[0] = f.axisX;
      // Runs before the update, so the same frame's device records are already read with the
      // inputs switched off.
      if (f.clearToOff) Raw().ClearInputsToOff();
      // A global setting, not part of the slot's record: it is switched off again right after the
      // update so that it can't reach a later frame or test.
      gInvertMouse.Set(f.invert);
      Raw().mFlipPitch[0] = f.flip;
      Raw().mInputMode = f.mode;
      // Calls the manager directly rather than through Frame, because the records come from the
      // scripted devices and there is no event queue to drain.
      SKInputManager::Update(f.dt);
      gInvertMouse.Set(false);
      FrameOut o;
      o.move = Move();
      o.gui = Gui();
      std::memcpy(o.raw, Raw().mCurrent, sizeof o.raw);
      out.push_back(o);
    }
    // Closes the devices so that the next case's StartDevices opens them anew.
    VuvInputManager::Shutdown();
    return out;
  }
};

// Binds an action's first slot to a raw input and clears its second.
auto Bind(int action, int raw) {
  // Captures by value, since the returned function outlives this call. It writes the binding into
  // all modes, so a case using it does not depend on the frame's input mode.
  return [action, raw](RawControllerInputs& r) {
    for (auto& mode : r.mBindings) {
      mode[action][0] = RawInputToActionKey(static_cast<uint16_t>(raw));
      mode[action][1] = 0;
    }
  };
}

bool Flag(const FrameOut& o, int action) { return o.move.IsPressed(action); }

// The cases share one test body but not their state, as Run restarts the input layer for each.
// Axis numbers are device units: divide by 16384 to get the raw value.
TEST_F(InputRaw, BindingPassEdgeCases) {
  const Case cases[] = {
      {"half-axis at 0.124 fires nothing",
       [](RawControllerInputs& r) { Bind(0, 48)(r); Bind(2, 48)(r); },
       {{.axisX = 2031}},
       [](const auto& o) {
         // 2031 / 16384 is 0.12396, just under the threshold; 2048 in the next case is exactly
         // 0.125 and counts as pressed.
         EXPECT_FALSE(Flag(o[0], 0));
         EXPECT_FALSE(Flag(o[0], 2));
       }},
      {"half-axis at 0.125 fires held and press actions",
       [](RawControllerInputs& r) { Bind(0, 48)(r); Bind(2, 48)(r); },
       {{.axisX = 2048}},
       [](const auto& o) {
         EXPECT_TRUE(Flag(o[0], 0));
         EXPECT_TRUE(Flag(o[0], 2));
         // The low two bits of the move's word hold the device that the move is credited to.
         EXPECT_EQ(o[0].move.word & 3u, kInputSourcePad);
       }},
      {"axes below 1.0 scale by the pad sensitivity and clamp; from 1.0 they pass",
       [](RawControllerInputs& r) { r.mPadSensitivity[0] = 2.0f; },
       {{.axisX = 4096}, {.axisX = 12288}, {.axisX = 24576}, {.axisX = -16384}},
       [](const auto& o) {
         // 4096 is 0.25, doubled by the sensitivity to 0.5. The opposite half-axis, 49, carries
         // the same value with its sign turned.
         EXPECT_FLOAT_EQ(o[0].raw[48], 0.5f);
         EXPECT_FLOAT_EQ(o[0].raw[49], -0.5f);
         EXPECT_FLOAT_EQ(o[1].raw[48], 1.0f);  // 0.75 x 2, clamped
         // 24576 is 1.5: at or above 1.0 neither the sensitivity nor the clamp applies.
         EXPECT_FLOAT_EQ(o[2].raw[48], 1.5f);  // unscaled
         EXPECT_FLOAT_EQ(o[3].raw[49], 1.0f);  // fully left: "joyaxisx-" is +1
         EXPECT_FLOAT_EQ(o[3].raw[48], -1.0f);
       }},
      {"below 1.0 a low sensitivity scales the axis down; at exactly 1.0 it passes unscaled",
       [](RawControllerInputs& r) { r.mPadSensitivity[0] = 0.5f; },
       {{.axisX = 8192}, {.axisX = 16383}, {.axisX = 16384}, {.axisX = -16384}},
       [](const auto& o) {
         EXPECT_FLOAT_EQ(o[0].raw[48], 0.25f);
         // One unit short of full deflection is still halved, to just under 0.5, so the value
         // jumps to 1.0 on the next unit.
         EXPECT_FLOAT_EQ(o[1].raw[48], 0.5f * 16383.0f / 16384.0f);
         EXPECT_FLOAT_EQ(o[2].raw[48], 1.0f);  // the boundary itself is not scaled
         EXPECT_FLOAT_EQ(o[3].raw[49], 1.0f);
         EXPECT_FLOAT_EQ(o[3].raw[48], -1.0f);
       }},
      {"mouse rate doubles at half the frame time and is 0 for no time",
       nullptr,
       {{.dx = 100, .dt = 0.1f}, {.dx = 100, .dt = 0.05f}, {.dx = 100, .dt = 0.0f}},
       [](const auto& o) {
         // 100 counts in 0.1 s give 100 / 204.8, about 0.488; the same motion in 0.05 s gives
         // about 0.977.
         EXPECT_FLOAT_EQ(o[0].raw[64], 100.0f / (0.1f * 2048.0f));
         EXPECT_FLOAT_EQ(o[1].raw[64], 2.0f * o[0].raw[64]);
         // A frame of no time must not divide by dt, which would put an infinite rate into the
         // look axis.
         EXPECT_EQ(o[2].raw[64], 0.0f);
         EXPECT_FLOAT_EQ(o[0].move.axes[2], o[0].raw[64]);  // "looklraxis" on mouse x
         EXPECT_EQ(o[0].move.word & 3u, kInputSourceMouse);
       }},
      {"D with Right gives 1.0; D with A gives +1.0",
       nullptr,
       {{.keys = {kD, kRightKey}}, {.keys = {kD, kA}}},
       [](const auto& o) {
         // Two keys for the same direction do not add up to 2.0, and in the next frame the
         // opposite keys do not cancel to 0: D wins over A.
         EXPECT_EQ(o[0].move.axes[0], 1.0f);
         EXPECT_EQ(o[1].move.axes[0], 1.0f);
       }},
      {"reload on R flags every held frame",
       nullptr,
       {{.keys = {kR}}, {.keys = {kR}}, {.keys = {kR}}},
       [](const auto& o) {
         // Bound to a key, reload is reported for as long as the key is down; the next case shows
         // that a mouse button gives it once per click.
         for (const FrameOut& f : o) EXPECT_TRUE(Flag(f, kActionReload));
       }},
      {"reload on a mouse button flags once per click",
       Bind(kActionReload, 70),
       {{.mouseButtons = 0x10}, {.mouseButtons = 0x10}, {}, {.mouseButtons = 0x10}},
       [](const auto& o) {
         // Mask 0x10 is button 4, and mouse buttons start at raw input 66, which gives the 70
         // bound above.
         EXPECT_TRUE(Flag(o[0], kActionReload));
         EXPECT_FALSE(Flag(o[1], kActionReload));
         EXPECT_FALSE(Flag(o[2], kActionReload));
         EXPECT_TRUE(Flag(o[3], kActionReload));
       }},
      {"an input held through ClearInputsToOff waits for its release",
       nullptr,
       {{.mouseButtons = 1}, {.mouseButtons = 1, .clearToOff = true}, {.mouseButtons = 1}, {},
        {.mouseButtons = 1}},
       [](const auto& o) {
         EXPECT_TRUE(Flag(o[0], kActionPrimaryFire));
         EXPECT_FALSE(Flag(o[1], kActionPrimaryFire));
         // The clear was a frame earlier, yet the button is still ignored because it has not been
         // let go. The empty frame 3 releases it, and the press in frame 4 fires.
         EXPECT_FALSE(Flag(o[2], kActionPrimaryFire));
         EXPECT_FALSE(Flag(o[3], kActionPrimaryFire));
         EXPECT_TRUE(Flag(o[4], kActionPrimaryFire));
       }},
      {"a latch left over from a mode where its input is unbound is released by an idle frame",
       [](RawControllerInputs& r) {
         // The left mouse button fires on foot and is bound to nothing in a vehicle.
         const uint16_t button = RawInputToActionKey(66);
         for (auto& action : r.mBindings[1]) {
           for (uint16_t& slot : action) {
             // Both loops go by reference, so this empties the slots in the live record. 0 is an
             // unbound slot.
             if (slot == button) slot = 0;
           }
         }
       },
       {{.mouseButtons = 1}, {.mouseButtons = 1, .clearToOff = true}, {.mode = 1}, {.mode = 1}, {},
        {.mouseButtons = 1}},
       [](const auto& o) {
         EXPECT_TRUE(Flag(o[0], kActionPrimaryFire));
         EXPECT_FALSE(Flag(o[1], kActionPrimaryFire));
         // Frame 4 is back on foot with nothing held. The button was let go during frames 2 and 3,
         // in the mode where no binding looks at it, so the latch is still there to be released in
         // this frame.
         EXPECT_FALSE(Flag(o[4], kActionPrimaryFire));
         // Released on foot in the idle frame before it, the next click fires.
         EXPECT_TRUE(Flag(o[5], kActionPrimaryFire));
       }},
      {"a frame with every device still after a moved one still runs the binding pass: the "
       "released pad axis, bound after the mouse's, makes the move the pad's",
       Bind(40, 48),
       {{.axisX = 8192}, {.dx = 50, .axisX = 8192}, {}, {}},
       [](const auto& o) {
         EXPECT_EQ(o[0].move.word & 3u, kInputSourcePad);
         // The stick stays at 8192 in both frames and only the mouse has moved in this one, so the
         // move passes to the mouse.
         EXPECT_EQ(o[1].move.word & 3u, kInputSourceMouse);
         EXPECT_EQ(o[2].move.word & 3u, kInputSourcePad);
         EXPECT_EQ(o[3].move.word & 3u, kInputSourcePad);
         // With no device moving, values of the frame before must not linger: the axes and raw
         // inputs have to read exactly 0, not merely small.
         for (const FrameOut& f : {o[2], o[3]}) {
           for (float axis : f.move.axes) EXPECT_EQ(axis, 0.0f);
           for (float raw : f.raw) EXPECT_EQ(raw, 0.0f);
         }
       }},
      {"a keyboard-only player's move is the mouse's from the first frame: no pad input ever "
       "moved, so the pad's turn ramp, aim help and look clamp never apply to him",
       nullptr,
       {{.keys = {kD}}, {.keys = {kD}}, {}},
       [](const auto& o) {
         // Held keys count towards the mouse's side, and the idle third frame keeps that source.
         for (const FrameOut& f : o) EXPECT_EQ(f.move.word & 3u, kInputSourceMouse);
         EXPECT_TRUE(o[0].move.IsMouseMode());
         EXPECT_GT(o[0].move.axes[0], 0.0f);
       }},
      {"mouse up looks up; invert turns it; flip pitch turns it back",
       nullptr,
       {{.dy = -50}, {.dy = -50, .invert = true}, {.dy = -50, .invert = true, .flip = true}},
       [](const auto& o) {
         // A negative dy is motion away from the user. Invert turns the sign of the look axis
         // once, and the flip in the third frame turns it a second time, back to up.
         EXPECT_GT(o[0].move.axes[3], 0.0f);
         EXPECT_LT(o[1].move.axes[3], 0.0f);
         EXPECT_GT(o[2].move.axes[3], 0.0f);
       }},
      {"Esc fills back and start; Up repeats, Return does not",
       nullptr,
       {{.keys = {kEsc}}, {.keys = {kUpKey, kReturnKey}}, {.keys = {kUpKey, kReturnKey}}},
       [](const auto& o) {
         EXPECT_EQ(o[0].gui.processed[GUIInputs::kBack], 1.0f);
         EXPECT_EQ(o[0].gui.processed[GUIInputs::kStart], 1.0f);
         EXPECT_EQ(o[0].gui.processed[GUIInputs::kUp], 0.0f);
         EXPECT_EQ(o[1].gui.processed[GUIInputs::kUp], 1.0f);
         EXPECT_EQ(o[2].gui.processed[GUIInputs::kUp], 1.0f);
         EXPECT_EQ(o[1].gui.processed[GUIInputs::kAccept], 1.0f);
         // Both keys are held for two frames: Up is reported in each, accept only in the first, so
         // a held Return can't confirm two menus in a row.
         EXPECT_EQ(o[2].gui.processed[GUIInputs::kAccept], 0.0f);
         EXPECT_EQ(o[1].gui.processed[GUIInputs::kReturn], 1.0f);
         // The rest must be 0, which also shows that back and start from the Esc of frame 0 are
         // gone one frame later.
         for (int i = 0; i < GUIInputs::kCount; ++i) {
           if (i != GUIInputs::kUp && i != GUIInputs::kAccept && i != GUIInputs::kReturn) {
             EXPECT_EQ(o[1].gui.processed[i], 0.0f) << "GUI input " << i;
           }
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.check(Run(c));
  }
}

TEST_F(InputRaw, ButtonFunctionsAndActionKeys) {
  // A record on its own, with no device attached, already holds the default bindings read below.
  RawControllerInputs raw;
  EXPECT_EQ(raw.GetRawFromProcessed(0, kActionZoom), 68);  // mbtn2 before mbtn4
  EXPECT_EQ(raw.GetRawFromProcessed(2, kActionPrimaryFire), 66);
  EXPECT_EQ(raw.GetRawFromProcessed(0, 15), -1);  // "secondaryprev": nothing
  EXPECT_EQ(raw.GetRawFromProcessed(3, 0), -1);   // no such mode
  // A raw input is stored as its number plus one in the high byte: 67 << 8 is 0x4300. Raw input 0
  // therefore differs from an empty slot, while 255 would need 0x10000 and comes out as 0.
  EXPECT_EQ(RawInputToActionKey(66), 0x4300);
  EXPECT_EQ(RawInputToActionKey(255), 0);  // masked to 16 bits
  EXPECT_EQ(ActionKeyToRawInput(0x4300), 66);
  EXPECT_EQ(RawControllerInputs::IndexToVuvKey(0), 1);      // Esc
  EXPECT_EQ(RawControllerInputs::IndexToVuvKey(105), 156);  // Numpad Enter
  EXPECT_EQ(RawControllerInputs::IndexToVuvKey(143), 237);
  // 143 is the last valid index; one beyond it gives 0 instead of reading past the table.
  EXPECT_EQ(RawControllerInputs::IndexToVuvKey(144), 0);
  // Defaults: "moveforward" on W and Up in every mode; the flyer turns with A and D.
  for (int mode = 0; mode < 3; ++mode) {
    // Keys are stored as their plain DIK code in the low byte, unlike the mouse and pad inputs,
    // which use the high byte.
    EXPECT_EQ(raw.mBindings[mode][kActionMoveForward][0], 17);
    EXPECT_EQ(raw.mBindings[mode][kActionMoveForward][1], 200);
  }
  EXPECT_EQ(raw.mBindings[2][kActionLookRight][0], 32);
  EXPECT_EQ(raw.mBindings[0][kActionLookRight][0], 0);
  EXPECT_EQ(raw.mBindings[0][13][1], RawInputToActionKey(75));  // "primaryprev": wheel down
}

TEST_F(InputRaw, SlotsBeyondThePlatformsOneGiveAnEmptyRecord) {
  // Has to exist before the first request for a missing slot, because the warning comes only once.
  LogCapture log;
  ScriptedInput::Hold(kD, true);
  StartDevices();
  SKInputManager::Update(0.1f);
  // Slot 0 must hold something other than 0 here, or the zeros read from the other slots would
  // prove nothing.
  ASSERT_EQ(Move().axes[0], 1.0f);
  ProcessedInputs* other = SKInputManager::GetPlayerInputs(1);
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, SKInputManager::GetPlayerInputs(0));
  EXPECT_EQ(other->axes[0], 0.0f);
  other->axes[0] = 5.0f;  // a caller's write does not last
  EXPECT_EQ(SKInputManager::GetPlayerInputs(1)->axes[0], 0.0f);
  EXPECT_EQ(SKInputManager::GetPlayerJoystick(-1)->mKeyboard, nullptr);
  EXPECT_EQ(SKInputManager::GetPlayerGuiInputs(7)->processed[0], 0.0f);
  // Four requests went to missing slots (1 twice, -1 and 7); the single warning names the first of
  // them.
  EXPECT_EQ(log.Count(), 1u);  // warned once
  EXPECT_TRUE(log.Contains("no player slot 1"));
}

}  // namespace

namespace {

// The chat pass, in network play through the network game's flags.
class InputChat : public InputRaw {
 protected:
  void SetUp() override {
    InputRaw::SetUp();
    if (IsSkipped()) return;
    // Set before the devices start and after the base SetUp, which resets the input hooks filled
    // in below.
    netEnabled = true;
    netInShell = false;
    NetGame::Reset();
    shown = false;
    mode = 0;
    line.clear();
    InputHooks::showChatLine = [](bool on, int chatMode) {
      shown = on;
      mode = chatMode;
    };
    InputHooks::setChatLine = [](const uint16_t* text, uint8_t r, uint8_t g, uint8_t b, uint8_t) {
      line.clear();
      // Narrows 16-bit characters to char, which is enough for the ASCII text typed here.
      for (const uint16_t* p = text; *p; ++p) line.push_back(char(*p));
      // Packs the colour as 0xRRGGBB: 0xDF, 0xDF, 0x20 becomes 0xDFDF20.
      color = (r << 16) | (g << 8) | b;
    };
    StartDevices();
  }
  // Also runs after a skipped SetUp. The network flags are globals, so they are put back for the
  // tests that follow.
  void TearDown() override {
    netEnabled = false;
    NetGame::Reset();
    InputRaw::TearDown();
  }

 public:
  // One pass with these DIK codes held.
  void Pass(std::initializer_list<uint8_t> held) {
    std::memset(ScriptedInput::keys, 0, sizeof ScriptedInput::keys);
    for (uint8_t key : held) ScriptedInput::Hold(key, true);
    SKInputManager::Update(0.1f);
  }
  // Presses and releases a key (one pass each).
  void Tap(uint8_t key) {
    Pass({key});
    // The empty pass lets the release be seen. Without it, tapping the same key twice would look
    // like one long hold and fall under the repeat delay.
    Pass({});
  }
  // The typed text without the blinking cursor.
  static std::string Typed() {
    std::string text;
    for (int i = 0; i < Raw().mChatLength; ++i) text.push_back(char(Raw().mChatText[i]));
    return text;
  }

 protected:
  // Static so that the hooks, lambdas without captures, can write to them. They outlive a test,
  // and color is not cleared between tests or cases.
  static inline bool shown = false;
  static inline int mode = 0;
  static inline std::string line;
  static inline uint32_t color = 0;
};

enum : uint8_t { kT = 20, kY = 21, kW = 17, kBackspaceKey = 14, kF5 = 63 };

TEST_F(InputChat, OpeningTypingAndSending) {
  struct Case {
    const char* name;
    // Takes the fixture as an argument, which is why Pass and Tap are public: a test class derived
    // from InputChat may not call protected member functions through an InputChat reference.
    std::function<void(InputChat&)> run;
  };
  const Case cases[] = {
      {"T opens chat to everyone in yellow",
       [](InputChat& t) {
         t.Tap(kT);
         EXPECT_TRUE(shown);
         EXPECT_EQ(mode, 1);
         EXPECT_EQ(Raw().mChatMode, 1);
         t.Pass({});
         EXPECT_EQ(color, 0xDFDF20u);
       }},
      {"Y opens team chat in green",
       [](InputChat& t) {
         t.Tap(kY);
         EXPECT_EQ(Raw().mChatMode, 2);
         t.Pass({});
         // color still holds the yellow of the case before, so this match shows that the hook was
         // called again for team chat.
         EXPECT_EQ(color, 0x20DF20u);
       }},
      {"T under the pause menu opens nothing",
       [](InputChat& t) {
         InputHooks::isPaused = [] { return true; };
         t.Tap(kT);
         // Taken out before the case ends, since the cases after it run on the same fixture and
         // would find the game paused.
         InputHooks::isPaused = nullptr;
         EXPECT_EQ(Raw().mChatMode, 0);
         EXPECT_FALSE(shown);
       }},
      {"a held types once, waits ten passes, then every second pass",
       [](InputChat& t) {
         t.Tap(kT);
         std::vector<int> lengths;
         for (int i = 0; i < 16; ++i) {
           t.Pass({30});
           lengths.push_back(Raw().mChatLength);
         }
         // Pass 0 types the first a, passes 1 to 10 add nothing, then passes 11, 13 and 15 each
         // add one. The T that opened the line is not typed into it.
         EXPECT_EQ(lengths, (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 3, 3, 4}));
         EXPECT_EQ(Typed(), "aaaa");
       }},
      {"70 characters keep 62; Backspace removes the 62nd",
       [](InputChat& t) {
         t.Tap(kT);
         // Even taps type a and odd ones s, so the 62nd character, at index 61, is an s. Tapping
         // avoids the repeat delay of a held key.
         for (int i = 0; i < 70; ++i) t.Tap(static_cast<uint8_t>(i % 2 ? 31 : 30));  // a, s
         EXPECT_EQ(Raw().mChatLength, 62);
         EXPECT_EQ(Raw().mChatText[61], 's');
         t.Tap(kBackspaceKey);
         EXPECT_EQ(Raw().mChatLength, 61);
         // The freed place is set to 0, so the shortened text stays terminated.
         EXPECT_EQ(Raw().mChatText[61], 0);
       }},
      {"Return on an empty line closes it and sends nothing",
       [](InputChat& t) {
         t.Tap(kT);
         t.Tap(28);
         EXPECT_EQ(Raw().mChatMode, 0);
         EXPECT_FALSE(shown);
         EXPECT_TRUE(NetGame::GetQueuedChat().empty());
       }},
      {"Return sends the line to everyone; team chat goes to the side",
       [](InputChat& t) {
         t.Tap(kT);
         t.Tap(35);  // h
         t.Tap(23);  // i
         t.Tap(28);
         t.Tap(kY);
         t.Tap(30);
         t.Tap(156);  // numpad enter
         const auto& queued = NetGame::GetQueuedChat();
         // Stops this case before the indexing below if a line is missing; an ASSERT inside a
         // lambda leaves only the lambda.
         ASSERT_EQ(queued.size(), 2u);
         EXPECT_EQ(queued[0].text, u"hi");
         EXPECT_EQ(queued[0].kind, RawControllerInputs::mask_chat);
         EXPECT_FALSE(queued[0].hostQueue);
         EXPECT_EQ(queued[0].sender, NetGame::GetLocalIndex(0));
         EXPECT_EQ(queued[1].text, u"a");
         EXPECT_EQ(queued[1].kind, RawControllerInputs::mask_friend_chat);
       }},
      {"Esc abandons the line",
       [](InputChat& t) {
         t.Tap(kT);
         t.Tap(30);
         t.Tap(1);
         EXPECT_EQ(Raw().mChatMode, 0);
         EXPECT_EQ(Raw().mChatLength, 0);
         EXPECT_TRUE(NetGame::GetQueuedChat().empty());
       }},
      {"F5 sends the first quick message once however long it is held",
       [](InputChat& t) {
         // Five passes with the key down make one message: sending is tied to the press, not to
         // the key being held.
         for (int i = 0; i < 5; ++i) t.Pass({kF5});
         t.Pass({});
         const auto& queued = NetGame::GetQueuedChat();
         ASSERT_EQ(queued.size(), 1u);
         EXPECT_EQ(queued[0].kind, RawControllerInputs::mask_friend_chat);
         // The expected text is looked up by the same message name, so the check does not depend
         // on the wording or language.
         const uint16_t* text = LocalizeDB::Find(RawControllerInputs::kQuickMessages[0], false);
         EXPECT_EQ(queued[0].text, std::u16string(text, text + VekUnicode::ustrlen(text)));
       }},
      {"a quick message rebound to a pad button is not sent",
       [](InputChat& t) {
         // F5 works through the binding table, so overwriting its slot cuts it off. The loop below
         // restores the defaults for the next case.
         Raw().mBindings[0][kActionCommChat0][0] = RawInputToActionKey(3);
         t.Tap(kF5);
         t.Tap(kF5);
         EXPECT_TRUE(NetGame::GetQueuedChat().empty());
       }},
      {"W does not move the player while the line is open",
       [](InputChat& t) {
         t.Pass({kW});
         // Shows first that W does move the player, so that the 0 with the line open is known to
         // come from the chat. W is released before T is pressed.
         EXPECT_EQ(Move().axes[1], 1.0f);
         t.Pass({});
         t.Tap(kT);
         t.Pass({kW});
         EXPECT_EQ(Move().axes[1], 0.0f);
         EXPECT_EQ(Gui().processed[GUIInputs::kUp], 0.0f);
         EXPECT_EQ(Typed(), "w");
       }},
      {"chat does not open in the shell",
       [](InputChat& t) {
         netInShell = true;
         netEnabledNext = true;
         t.Tap(kT);
         // Both flags are globals and would otherwise keep chat shut in later cases.
         netInShell = false;
         netEnabledNext = false;
         EXPECT_EQ(Raw().mChatMode, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Several cases end with the line still open, where T would be typed as a letter instead of
    // opening the chat.
    Raw().CloseChatMode();
    std::memcpy(Raw().mBindings, RawControllerInputs::sDefaultKeyboardBindings,
                sizeof Raw().mBindings);
    NetGame::Reset();
    // Idle passes release keys that the last case left down, such as the a of the repeat case or
    // the W of the movement case.
    Pass({});
    Pass({});
    // Cleared last, so that nothing the hook reports while the old line closes counts for the new
    // case.
    shown = false;
    c.run(*this);
  }
}

}  // namespace
