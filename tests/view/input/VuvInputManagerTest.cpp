// The device manager: pads enumerated into ten slots at most, and the journal round trip of a
// run with keys, mouse and a pad, replayed with no device at all.

#include <cmath>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/VekReplayReport.h"
#include "tests/view/input/InputTestFixture.h"
#include "tests/view/input/ScriptedInput.h"
#include "support/LogCapture.h"
#include "view/input/FakeDirectInput.h"

namespace {

class InputManager : public InputTest {
 protected:
  // A new run that replays the journal and value files of cycle 0, its devices opened.
  void StartReplay() {
    VekJournal::Reset();
    VekValues::Reset();
    VekJournal::Begin(kJournalPlayback, kJournalOff);
    VekValues::Begin(kValuesCompare, kValuesOff, kValuesOff);
    SKInputManager::Reset();
    StartDevices();
  }
};

TEST_F(InputManager, ElevenPadsFillTenSlotsInEnumerationOrder) {
  ScriptedInput::Clear();
  ScriptedInput::padCount = 11;
  for (int i = 0; i < 11; ++i) ScriptedInput::pads[i].rgbButtons[i % 8] = 0x80;
  VuvInputManager::SetInterfaceFactory(ScriptedInput::Make);
  StartDevices();
  EXPECT_EQ(VuvInputManager::GetNumJoystickPorts(), 10);
  Frame();
  for (int port = 0; port < 10; ++port) {
    const VuvJoystick& pad = *VuvInputManager::GetJoystick(static_cast<uint8_t>(port));
    EXPECT_TRUE(pad.IsConnected()) << port;
    EXPECT_EQ(pad.mButtons, uint64_t{1} << (port % 8)) << port;  // its own record
  }
  EXPECT_EQ(VuvInputManager::GetJoystick(10), nullptr);
}

// One frame's outputs, compared whole.
struct Snapshot {
  ProcessedInputs move;
  GUIInputs gui;
  bool operator==(const Snapshot& o) const {
    return std::memcmp(move.axes, o.move.axes, sizeof move.axes) == 0 && move.word == o.move.word &&
           move.noMouse == o.move.noMouse &&
           std::memcmp(gui.current, o.gui.current, sizeof gui.current) == 0 &&
           std::memcmp(gui.processed, o.gui.processed, sizeof gui.processed) == 0 &&
           gui.mouseX == o.gui.mouseX && gui.mouseY == o.gui.mouseY;
  }
};

TEST_F(InputManager, RecordedRunReplaysWithoutDevices) {
  constexpr int kFrames = 24;
  const int pad = AttachPad("Recorded");
  VekJournal::Begin(kJournalRecord, kJournalOff);
  VekValues::Begin(kValuesWrite, kValuesOff, kValuesOff);
  StartDevices();
  CalibrateFullRange();
  Raw().mBindings[0][kActionMoveBack][1] = RawInputToActionKey(50);  // "joyaxisy+"
  KeyRecorder recorded;
  VuvInputEventHandler::AddEventHandler(&recorded);
  std::vector<Snapshot> live;
  for (int f = 0; f < kFrames; ++f) {
    if (f == 1) Key(kKeyW, true);
    if (f == 3) Key(kKeyShift, true);
    if (f == 4) Key(kKeyD, true);
    if (f == 9) Key(kKeyD, false);
    if (f == 10) Key(kKeyShift, false);
    if (f == 12) Key(kKeyW, false);
    if (f >= 5 && f < 8) {
      ASSERT_TRUE(PlatformEvents::PostMouseMotion(7 * f, -3 * f));
    }
    if (f == 6) {
      ASSERT_TRUE(PlatformEvents::PostMouseButton(1, true));
    }
    if (f == 8) {
      ASSERT_TRUE(PlatformEvents::PostMouseButton(1, false));
    }
    if (f == 13) {
      ASSERT_TRUE(PlatformPads::SetVirtualAxis(pad, 1, 32767));
    }
    if (f == 15) {
      ASSERT_TRUE(PlatformPads::SetVirtualButton(pad, 3, true));
    }
    if (f == 18) {
      ASSERT_TRUE(PlatformPads::SetVirtualAxis(pad, 1, 0));
    }
    Frame(0.05f + 0.01f * static_cast<float>(f % 3));
    live.push_back({Move(), Gui()});
  }
  EXPECT_EQ(live[2].move.axes[1], 1.0f);     // W
  EXPECT_FLOAT_EQ(live[14].move.axes[1], -1.0f);  // the stick bound to "moveback"
  EXPECT_EQ(VuvInputManager::GetJoystick(0)->mButtons, uint64_t{1} << 3);
  VuvInputEventHandler::RemoveEventHandler(&recorded);
  VuvInputManager::Shutdown();
  VekJournal::End();
  VekValues::End();

  // The replay: the pad unplugged, no event posted; the journal and value files of cycle 0.
  for (int id : mPads) PlatformPads::DetachVirtual(id);
  mPads.clear();
  StartReplay();
  EXPECT_TRUE(VuvInputManager::isReadingJournal);
  EXPECT_EQ(VuvInputManager::GetNumJoystickPorts(), 1);  // a stand-in for the recorded pad
  Raw().mBindings[0][kActionMoveBack][1] = RawInputToActionKey(50);
  KeyRecorder replayed;
  VuvInputEventHandler::AddEventHandler(&replayed);
  for (int f = 0; f < kFrames; ++f) {
    Frame(0.05f + 0.01f * static_cast<float>(f % 3));
    EXPECT_TRUE((Snapshot{Move(), Gui()} == live[f])) << "frame " << f;
  }
  EXPECT_EQ(replayed.events, recorded.events);
  EXPECT_EQ(VekValues::Get(kValuesFull)->MismatchCount(), 0);
  EXPECT_GT(VekValues::Get(kValuesFull)->RecordCount(), kFrames * 4);
  VuvInputEventHandler::RemoveEventHandler(&replayed);
}

// Clicks of the free pointer (a windowed run's menus) replay where they were: the pointer's
// positions are journalled with the mouse's state, so the replay, whose system pointer stands
// elsewhere, puts the cursor and each click where the recording had them.
TEST_F(InputManager, ReplayedClicksLandWhereTheRecordedPointerWas) {
  constexpr int kFrames = 10;
  struct Seen {
    int32_t x, y;
    uint32_t pressed;
    bool operator==(const Seen&) const = default;
  };
  // The pointer's place and a click at frames 2 and 3, another place and a click at 6 and 7.
  const auto post = [](int f, int32_t x, int32_t y) {
    if (f == 2 || f == 6) {
      ASSERT_TRUE(PlatformEvents::PostMousePosition(x + 10 * f, y - 10 * f));
    }
    if (f == 3 || f == 7) {
      ASSERT_TRUE(PlatformEvents::PostMouseButton(1, true));
    }
    if (f == 4 || f == 8) {
      ASSERT_TRUE(PlatformEvents::PostMouseButton(1, false));
    }
  };
  VekJournal::Begin(kJournalRecord, kJournalOff);
  VekValues::Begin(kValuesWrite, kValuesOff, kValuesOff);
  StartDevices();
  std::vector<Seen> live;
  for (int f = 0; f < kFrames; ++f) {
    post(f, 280, 220);
    Frame();
    live.push_back({Mouse().mCursorX, Mouse().mCursorY, Mouse().mPressed});
  }
  ASSERT_EQ(live[3], (Seen{300, 200, 1u}));
  ASSERT_EQ(live[7], (Seen{340, 160, 1u}));
  VuvInputManager::Shutdown();
  VekJournal::End();
  VekValues::End();

  // The replay: the live pointer moves elsewhere, which the replay does not look at.
  StartReplay();
  for (int f = 0; f < kFrames; ++f) {
    post(f, 20, 460);
    Frame();
    EXPECT_EQ((Seen{Mouse().mCursorX, Mouse().mCursorY, Mouse().mPressed}), live[size_t(f)]) << "frame " << f;
    EXPECT_EQ(Gui().mouseX, live[size_t(f)].x) << "frame " << f;
  }
  EXPECT_EQ(VekValues::Get(kValuesFull)->MismatchCount(), 0);
  EXPECT_TRUE(VekReplayReport::Entries().empty());
}

// A record whose pad axes lie beyond the device's range (a damaged or forged record) replays
// with them held to it: each axis reads at most full deflection and the stick moves the cursor
// no faster than at full deflection, whatever the record holds.
TEST_F(InputManager, ReplayedPadAxesBeyondTheirRangeAreHeldToIt) {
  constexpr int kFrames = 3;
  constexpr float kStep = 0.1f;
  ScriptedInput::Clear();
  ScriptedInput::padCount = 1;
  const int32_t recorded[4] = {INT32_MAX, INT32_MIN, 40000, -16384};
  for (int k = 0; k < 4; ++k) ScriptedInput::pads[0].lAxes[k] = recorded[k];
  VuvInputManager::SetInterfaceFactory(ScriptedInput::Make);
  VekJournal::Begin(kJournalRecord, kJournalOff);
  StartDevices();
  for (int f = 0; f < kFrames; ++f) Frame(kStep);
  VuvInputManager::Shutdown();
  VekJournal::End();

  ScriptedInput::Clear();
  VekJournal::Reset();
  VekJournal::Begin(kJournalPlayback, kJournalOff);
  SKInputManager::Reset();
  StartDevices();
  ASSERT_TRUE(VuvInputManager::isReadingJournal);
  for (int f = 0; f < kFrames; ++f) {
    const int32_t x = Mouse().mCursorX, y = Mouse().mCursorY;
    Frame(kStep);
    const VuvJoystick& pad = *VuvInputManager::GetJoystick(0);
    EXPECT_EQ(pad.mAxes[0], 1.0f) << "frame " << f;
    EXPECT_EQ(pad.mAxes[1], -1.0f) << "frame " << f;
    EXPECT_EQ(pad.mAxes[2], 1.0f) << "frame " << f;
    EXPECT_EQ(pad.mAxes[3], -1.0f) << "frame " << f;
    // 256 pixels a second at full deflection: 25.6, whole pixels of it.
    EXPECT_LE(std::abs(Mouse().mCursorX - x), 25) << "frame " << f;
    EXPECT_LE(std::abs(Mouse().mCursorY - y), 25) << "frame " << f;
  }
}

// Key-repeat settings that are no number of seconds in (0, 60], as the platform's stand-in or a
// damaged journal could give them, give way to the defaults with a warning: a held key repeats
// as it does by default, in the recorded run and in its replay alike.
TEST_F(InputManager, KeyRepeatSettingsOutOfRangeGiveWayToTheDefaults) {
  KeyRecorder recorder;
  VuvInputEventHandler::AddEventHandler(&recorder);
  const auto holdA = [&recorder] {
    recorder.events.clear();
    Key(kKeyA, true);
    for (int frame = 0; frame < 100; ++frame) Frame(0.01f);
    Key(kKeyA, false);
    Frame(0.01f);
    return recorder.events.size();
  };
  StartDevices();
  const size_t expected = holdA();
  ASSERT_GT(expected, 5u);  // the press and its repeats after 0.66 s, one each 0.04 s

  struct Case {
    float delay;
    float interval;
  };
  const Case cases[] = {
      {NAN, 0.04f}, {INFINITY, 0.04f}, {1e30f, 0.04f}, {0.66f, 0.0f}, {0.66f, -1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.delay) + " " + std::to_string(c.interval));
    VuvKeyboard::s_keyRepeatDelay = c.delay;
    VuvKeyboard::s_keyRepeatSpeed = c.interval;
    LogCapture log;
    StartDevices();
    EXPECT_TRUE(log.Contains("key repeat"));
    EXPECT_EQ(holdA(), expected);
  }

  // The setting as the journal holds it: recorded as given, refused again in the replay.
  VuvKeyboard::s_keyRepeatDelay = -1.0f;
  VekJournal::Begin(kJournalRecord, kJournalOff);
  VekValues::Begin(kValuesWrite, kValuesOff, kValuesOff);
  StartDevices();
  EXPECT_EQ(holdA(), expected);
  VuvInputManager::Shutdown();
  VekJournal::End();
  VekValues::End();
  VuvKeyboard::s_keyRepeatDelay = 0.1f;  // this run's own setting; the journal's counts
  LogCapture log;
  StartReplay();
  EXPECT_TRUE(log.Contains("key repeat delay"));
  EXPECT_FLOAT_EQ(VuvKeyboard::s_keyRepeatDelay, VuvKeyboard::kDefaultRepeatDelay);
  EXPECT_EQ(holdA(), expected);
  EXPECT_EQ(VekValues::Get(kValuesFull)->MismatchCount(), 0);
  VuvInputEventHandler::RemoveEventHandler(&recorder);
}

}  // namespace
