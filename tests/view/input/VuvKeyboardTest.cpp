// The keyboard device, driven by key events posted into the platform's queue: DIK codes,
// characters with shift and caps lock, key repeat on an injected clock, the modifier keys.

#include "tests/view/input/InputTestFixture.h"

#include "core/VekUnicode.h"
#include "port/BXBundleStrings.h"
#include "port/BXKeyboard.h"

namespace {

class InputKeyboard : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    if (IsSkipped()) return;
    StartDevices();
    VuvInputEventHandler::AddEventHandler(&recorder);
  }
  KeyRecorder recorder;
};

TEST_F(InputKeyboard, APressGivesItsCodeAndCharacterWithShiftAndCapsLock) {
  using E = KeyRecorder::Event;
  Key(kKeyA, true);
  Frame();
  Key(kKeyA, false);
  Frame();
  ASSERT_EQ(recorder.events.size(), 1u);
  EXPECT_EQ(recorder.events[0], E(30, 'a', 0));

  // Shift held: capital, the shift flag, and both shift keys' codes read down.
  Key(kKeyShift, true);
  Frame();
  EXPECT_TRUE(Keyboard().IsKeyDown(42));
  EXPECT_TRUE(Keyboard().IsKeyDown(54));
  Key(kKeyA, true);
  Frame();
  ASSERT_EQ(recorder.events.size(), 3u);  // shift itself, then A
  EXPECT_EQ(std::get<0>(recorder.events[1]), 54);  // the shared key reads as right shift
  EXPECT_EQ(recorder.events[2], E(30, 'A', REDKEYSTROKE_FLAG_SHIFT));
  Key(kKeyA, false);
  Key(kKeyShift, false);
  Frame();

  // Caps lock toggled on: capital without shift.
  Key(kKeyCapsLock, true);
  Key(kKeyCapsLock, false);
  Frame();
  recorder.events.clear();
  Key(kKeyA, true);
  Frame();
  ASSERT_EQ(recorder.events.size(), 1u);
  EXPECT_EQ(std::get<1>(recorder.events[0]), 'A');
  Key(kKeyA, false);
  Key(kKeyCapsLock, true);  // off again for the tests that follow
  Key(kKeyCapsLock, false);
  Frame();
}

TEST_F(InputKeyboard, HeldKeyRepeatsAfterTheDelayAtTheInterval) {
  VuvKeyboard::s_keyRepeatDelay = 0.5f;
  VuvKeyboard::s_keyRepeatSpeed = 0.25f;
  Key(kKeyA, true);
  std::vector<size_t> counts;
  for (int frame = 0; frame < 6; ++frame) {
    Frame(0.25f);
    counts.push_back(recorder.events.size());
  }
  // Press at frame 0; held 0.25, 0.5 (not beyond the delay), then 0.75, 1.0, 1.25 repeat.
  EXPECT_EQ(counts, (std::vector<size_t>{1, 1, 1, 2, 3, 4}));
  EXPECT_TRUE(Keyboard().IsAnyKeyDown());
  Key(kKeyA, false);
  Frame(0.25f);
  EXPECT_FALSE(Keyboard().IsAnyKeyDown());
  Frame(0.25f);
  EXPECT_EQ(recorder.events.size(), 4u);  // released: no more repeats
  for (const auto& e : recorder.events) EXPECT_EQ(e, KeyRecorder::Event(30, 'a', 0));
}

// A slow frame: the key went down and up again before the frame read the keyboard. The press
// still counts, once: one event, and the key reads down for that one frame.
TEST_F(InputKeyboard, APressAndReleaseBetweenTwoFramesCountsOnce) {
  Key(kKeyA, true);
  Key(kKeyA, false);
  Frame(0.5f);
  ASSERT_EQ(recorder.events.size(), 1u);
  EXPECT_EQ(recorder.events[0], KeyRecorder::Event(30, 'a', 0));
  EXPECT_TRUE(Keyboard().IsKeyDown(30));
  Frame(0.5f);
  EXPECT_FALSE(Keyboard().IsKeyDown(30));
  Frame(0.5f);
  EXPECT_EQ(recorder.events.size(), 1u);
  // Two presses between two frames still read as one press of that frame.
  for (int i = 0; i < 2; ++i) {
    Key(kKeyB, true);
    Key(kKeyB, false);
  }
  Frame(0.5f);
  EXPECT_EQ(recorder.events.size(), 2u);
}

// A key held through a change of screen belongs to the screen before: it reads up, posts no
// event and does not repeat until released; its next press counts.
TEST_F(InputKeyboard, AKeyHeldThroughIgnoreHeldWaitsForItsRelease) {
  VuvKeyboard::s_keyRepeatDelay = 0.2f;
  VuvKeyboard::s_keyRepeatSpeed = 0.1f;
  Key(kKeyReturn, true);
  Frame();
  ASSERT_EQ(recorder.events.size(), 1u);
  VuvInputManager::IgnoreHeldInputs();
  EXPECT_FALSE(Keyboard().IsKeyDown(28));
  EXPECT_FALSE(Keyboard().IsAnyKeyDown());
  for (int frame = 0; frame < 6; ++frame) {
    Frame();
    EXPECT_FALSE(Keyboard().IsKeyDown(28)) << frame;
  }
  EXPECT_EQ(recorder.events.size(), 1u) << "no repeat of a key held over";
  Key(kKeyReturn, false);
  Frame();
  Key(kKeyReturn, true);
  Frame();
  EXPECT_TRUE(Keyboard().IsKeyDown(28));
  EXPECT_EQ(recorder.events.size(), 2u);
  Key(kKeyReturn, false);
  Frame();
}

TEST_F(InputKeyboard, ReturnTypesLineFeedAndNumLockIsNeverDown) {
  Key(kKeyReturn, true);
  Key(kKeyNumLock, true);  // the platform's clear key; DIK num lock has no key here
  Frame();
  ASSERT_FALSE(recorder.events.empty());
  EXPECT_EQ(recorder.events[0], KeyRecorder::Event(28, 10, 0));
  EXPECT_EQ(Keyboard().pcGetAsciiValue(28), 10);
  EXPECT_TRUE(Keyboard().IsKeyDown(28));
  EXPECT_FALSE(Keyboard().IsKeyDown(69));
  EXPECT_EQ(Keyboard().pcGetAsciiValue(69), 0);
  Key(kKeyReturn, false);
  Key(kKeyNumLock, false);
  Frame();
}

// A layout whose keys type characters from 128 on: typing gives the character's byte, and
// the key is named by the character in upper case, not by its table name.
TEST_F(InputKeyboard, KeysTypingCharactersFrom128OnAreNamedByThem) {
  struct Case {
    PlatformKey key;
    int character;  // what the layout gives the key
    uint16_t name;  // the name's one unit; 0 when the key keeps its table name
  } cases[] = {
      {kKeySemicolon, 0xF6, 0xD6},     // o diaeresis
      {kKeyQuote, 0xE4, 0xC4},         // a diaeresis
      {kKeyLeftBracket, 0xFC, 0xDC},   // u diaeresis
      {kKeyMinus, 0xDF, 0xDF},         // sharp s has no capital of its own
      {kKeyEquals, 0xFF, 0x178},       // y diaeresis: its capital lies outside Latin-1
      {kKeyBackquote, 0xA7, 0xA7},     // section sign
      {kKeyRightBracket, 0xA0, 0},     // no-break space: a space
      {kKeyBackslash, 0x44F, 0},       // a letter beyond Latin-1 types nothing here
  };
  std::vector<PlatformKeyLayoutEntry> layout;
  for (const Case& c : cases) layout.push_back({c.key, c.character});
  PlatformKeySetLayout(layout.data(), int(layout.size()));
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.key));
    const uint8_t dik = VuvKeyboard::sVuvKeyMap[c.key];
    recorder.events.clear();
    Key(c.key, true);
    Frame();
    Key(c.key, false);
    Frame();
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_EQ(std::get<1>(recorder.events[0]), c.character < 256 ? c.character : 0);
    uint16_t name[32];
    ASSERT_TRUE(Keyboard().pcGetKeyName(dik, name, 32));
    if (c.name != 0) {
      EXPECT_EQ(name[0], c.name);
      EXPECT_EQ(name[1], 0);
    } else {
      const BXString table = bxGetLocalizedString("BXInputStringTable",
                                                  bxGetInputTableKeyName(c.key));
      EXPECT_EQ(VekUnicode::ustrlen(name), table.size());
    }
  }
  PlatformKeySetLayout(nullptr, 0);
  // Back on the system's layout the keys type their own characters again.
  EXPECT_EQ(Keyboard().pcGetAsciiValue(VuvKeyboard::sVuvKeyMap[kKeySemicolon]), ';');
}

TEST_F(InputKeyboard, KeyMapsAreInverseWhereTheKeysAreShared) {
  struct Case {
    uint8_t dik;
    uint8_t mac;
    uint8_t back;  // the DIK code the platform key gives back
  } cases[] = {
      {30, kKeyA, 30},      {42, kKeyShift, 54},   {54, kKeyShift, 54},
      {29, kKeyControl, 157}, {184, kKeyAlt, 184}, {219, kKeyCommand, 220},
      {210, kKeyInsert, 210}, {156, kKeyPadEnter, 156}, {1, kKeyEscape, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VuvKeyboard::VuvKeyToMacKey[c.dik], c.mac) << int(c.dik);
    EXPECT_EQ(VuvKeyboard::sVuvKeyMap[c.mac], c.back) << int(c.dik);
  }
  for (uint8_t none : {69, 70, 183, 197}) {
    EXPECT_EQ(VuvKeyboard::VuvKeyToMacKey[none], VuvKeyboard::kNoMacKey) << int(none);
  }
  // Names: a key that types a character is named by it; a code without a key has none.
  uint16_t name[8];
  ASSERT_TRUE(Keyboard().pcGetKeyName(30, name, 8));
  EXPECT_EQ(name[0], 'A');
  EXPECT_EQ(name[1], 0);
  EXPECT_FALSE(Keyboard().pcGetKeyName(69, name, 8));
  EXPECT_FALSE(Keyboard().pcGetKeyName(30, name, 0));
}

}  // namespace
