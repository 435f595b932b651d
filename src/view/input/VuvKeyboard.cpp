#include "view/input/VuvKeyboard.h"

#include <cstring>
#include <iterator>

#include "core/VekError.h"
#include "core/VekUnicode.h"
#include "core/VekValues.h"
#include "platform/PlatformEvents.h"
#include "port/BXKeyboard.h"
#include "ui/elements/VuvInputEventHandler.h"
#include "view/input/VuvDirectInput.h"
#include "view/input/VuvInputManager.h"
#include "view/input/detail/InputJournal.h"

namespace {

using namespace input_journal;

// DIK code -> platform key code of the same physical key. The right-hand shift, control and
// option keys and both system keys share the platform's one code; insert is the help key.
struct KeyPair {
  uint8_t dik;
  uint8_t mac;
};
constexpr KeyPair kKeyPairs[] = {
    {1, 53},    {2, 18},    {3, 19},    {4, 20},    {5, 21},    {6, 23},    {7, 22},
    {8, 26},    {9, 28},    {10, 25},   {11, 29},   {12, 27},   {13, 24},   {14, 51},
    {15, 48},   {16, 12},   {17, 13},   {18, 14},   {19, 15},   {20, 17},   {21, 16},
    {22, 32},   {23, 34},   {24, 31},   {25, 35},   {26, 33},   {27, 30},   {28, 36},
    {29, 59},   {30, 0},    {31, 1},    {32, 2},    {33, 3},    {34, 5},    {35, 4},
    {36, 38},   {37, 40},   {38, 37},   {39, 41},   {40, 39},   {41, 50},   {42, 56},
    {43, 42},   {44, 6},    {45, 7},    {46, 8},    {47, 9},    {48, 11},   {49, 45},
    {50, 46},   {51, 43},   {52, 47},   {53, 44},   {54, 56},   {55, 67},   {56, 58},
    {57, 49},   {58, 57},   {59, 122},  {60, 120},  {61, 99},   {62, 118},  {63, 96},
    {64, 97},   {65, 98},   {66, 100},  {67, 101},  {68, 109},  {71, 89},   {72, 91},
    {73, 92},   {74, 78},   {75, 86},   {76, 87},   {77, 88},   {78, 69},   {79, 83},
    {80, 84},   {81, 85},   {82, 82},   {83, 65},   {87, 103},  {88, 111},  {100, 105},
    {101, 107}, {102, 113}, {141, 81},  {156, 76},  {157, 59},  {181, 75},  {184, 58},
    {199, 115}, {200, 126}, {201, 116}, {203, 123}, {205, 124}, {207, 119}, {208, 125},
    {209, 121}, {210, 114}, {211, 117}, {219, 55},  {220, 55},
};

constexpr uint8_t kMacShift = 56, kMacControl = 59, kMacOption = 58, kMacCapsLock = 57;
constexpr uint32_t kKeyboardCheckpoint = 321;
constexpr uint32_t kCooperativeNonExclusiveNoSystemKey = 22;

constexpr const char kShiftPairs[] =
    "1!2@3#4$5%6^7&8*9(0)-_=+[{]}\\|;:'\"`~,<.>/?"
    "aAbBcCdDeEfFgGhHiIjJkKlLmMnNoOpPqQrRsStTuUvVwWxXyYzZ";

struct ShiftTable {
  uint8_t map[128];
  constexpr ShiftTable() : map() {
    for (int c = 0; c < 128; ++c) map[c] = static_cast<uint8_t>(c);
    for (int i = 0; kShiftPairs[i] && kShiftPairs[i + 1]; i += 2) {
      const auto a = static_cast<uint8_t>(kShiftPairs[i]);
      const auto b = static_cast<uint8_t>(kShiftPairs[i + 1]);
      map[a] = b;
      map[b] = a;
    }
  }
};
constexpr ShiftTable kShiftTable;

// Whether bit 7 of any of the 256 key-state bytes is set, eight bytes at a time.
bool AnyDown(const uint8_t (&state)[256]) {
  uint64_t bits = 0;
  for (int i = 0; i < 256; i += 8) {
    uint64_t word;
    std::memcpy(&word, state + i, sizeof word);
    bits |= word;
  }
  return (bits & 0x8080808080808080ull) != 0;
}

// A key-repeat setting as it came (from a replayed journal, a record file, any double): a
// number of seconds in (0, kMaxRepeatSeconds], else the default with a warning. Zero or less
// would repeat the key every frame, and a value that is no number or beyond the float range
// would end the repeats.
float RepeatSeconds(double seconds, float fallback, const char* which) {
  if (seconds > 0.0 && seconds <= VuvKeyboard::kMaxRepeatSeconds) {
    return static_cast<float>(seconds);
  }
  VEK_WARN("keyboard: key repeat %s %g refused; %g s instead", which, seconds, double(fallback));
  return fallback;
}

}  // namespace

uint8_t VuvKeyboard::VuvKeyToMacKey[256];
uint8_t VuvKeyboard::sVuvKeyMap[256];
float VuvKeyboard::s_keyRepeatDelay = VuvKeyboard::kDefaultRepeatDelay;
float VuvKeyboard::s_keyRepeatSpeed = VuvKeyboard::kDefaultRepeatInterval;
const uint8_t VuvKeyboard::shiftedKeys[128] = {
#define SHIFT_ROW(i) kShiftTable.map[i], kShiftTable.map[i + 1], kShiftTable.map[i + 2], \
               kShiftTable.map[i + 3], kShiftTable.map[i + 4], kShiftTable.map[i + 5], \
               kShiftTable.map[i + 6], kShiftTable.map[i + 7]
    SHIFT_ROW(0),  SHIFT_ROW(8),  SHIFT_ROW(16),  SHIFT_ROW(24),  SHIFT_ROW(32),  SHIFT_ROW(40),
    SHIFT_ROW(48), SHIFT_ROW(56), SHIFT_ROW(64),  SHIFT_ROW(72),  SHIFT_ROW(80),  SHIFT_ROW(88),
    SHIFT_ROW(96), SHIFT_ROW(104), SHIFT_ROW(112), SHIFT_ROW(120),
#undef SHIFT_ROW
};

VuvKeyboard::VuvKeyboard() {
  std::memset(VuvKeyToMacKey, kNoMacKey, sizeof VuvKeyToMacKey);
  for (const KeyPair& pair : kKeyPairs) VuvKeyToMacKey[pair.dik] = pair.mac;
  mCapsLock = PlatformEvents::IsCapsLockOn();
}

VuvKeyboard::~VuvKeyboard() { Remove(); }

void VuvKeyboard::StaticInit() {
  std::memset(sVuvKeyMap, 0, sizeof sVuvKeyMap);
  for (int dik = 0; dik < 256; ++dik) {
    if (VuvKeyToMacKey[dik] != kNoMacKey) sVuvKeyMap[VuvKeyToMacKey[dik]] = static_cast<uint8_t>(dik);
  }
  // The platform has no key-repeat query; the settings (which tests may change) go through
  // the journal so that a replay repeats keys as the recorded run did.
  double delay = s_keyRepeatDelay;
  double interval = s_keyRepeatSpeed;
  s_keyRepeatDelay = RepeatSeconds(Pass(delay), kDefaultRepeatDelay, "delay");
  s_keyRepeatSpeed = RepeatSeconds(Pass(interval), kDefaultRepeatInterval, "interval");
}

void VuvKeyboard::Init(uint8_t port) {
  mPort = port;
  mExists = false;
}

void VuvKeyboard::Insert() {
  const bool replaying = VuvInputManager::isReadingJournal;
  VuvDirectInputDevice* device = nullptr;
  uint32_t result = 0;
  if (!replaying) result = VuvInputManager::pcGetDIInterface()->CreateDevice(GUID_SysKeyboard, &device);
  result = Pass(result);
  const bool present = PassPresence(device != nullptr);
  if (Failed(result)) return;
  if (replaying) {
    // The recorded run's device: a silent stand-in that is never called in playback.
    if (present) VuvInputManager::pcGetDIInterface()->CreateDevice(GUID_SysKeyboard, &device);
  } else if (device) {
    device->SetDataFormat(nullptr);
    device->SetCooperativeLevel(kCooperativeNonExclusiveNoSystemKey);
    device->Acquire();
  }
  mDevice = device;
  mExists = device != nullptr;
  mRepeatKey = kNoRepeat;
}

void VuvKeyboard::Remove() {
  ReleaseDevice(mDevice, VuvInputManager::isReadingJournal);
  mExists = false;
}

uint16_t VuvKeyboard::Modifiers() const {
  uint16_t modifiers = 0;
  if (mKeyState[kMacShift] & 0x80) modifiers |= REDKEYSTROKE_FLAG_SHIFT;
  if (mKeyState[kMacControl] & 0x80) modifiers |= REDKEYSTROKE_FLAG_CTRL;
  if (mKeyState[kMacOption] & 0x80) modifiers |= REDKEYSTROKE_FLAG_ALT;
  if (mKeyState[kMacCapsLock] & 0x80) modifiers |= REDKEYSTROKE_FLAG_CAPSLOCK;
  return modifiers;
}

uint8_t VuvKeyboard::Character(uint8_t macKey, uint16_t modifiers) const {
  const auto c = static_cast<uint8_t>(BXKeyboard::GetKeyAscii(macKey));
  if (c == 13) return 10;
  if (c < 128 && (mCapsLock || (modifiers & REDKEYSTROKE_FLAG_SHIFT))) return shiftedKeys[c];
  return c;
}

void VuvKeyboard::Update(float dt) {
  if (!mExists) return;
  const bool replaying = VuvInputManager::isReadingJournal;
  uint32_t result = 0;
  if (!replaying) result = mDevice->Poll();
  result = Pass(result);
  if (Failed(result)) {
    AcquireJournalled(mDevice, replaying);
    return;
  }
  VekValues::Check(kValuesFull, kKeyboardCheckpoint);
  // The last frame's state matters only when a key was down in it (mAnyKeyDown is kept with
  // the state): otherwise no key was down before, and it is not copied.
  const bool anyBefore = mAnyKeyDown;
  uint8_t previous[256];
  if (anyBefore) std::memcpy(previous, mKeyState, sizeof previous);
  std::memset(mKeyState, 0, sizeof mKeyState);
  if (!replaying) mDevice->GetDeviceState(sizeof mKeyState, mKeyState);
  PassBytes(mKeyState, sizeof mKeyState);
  if (mAnyHeldOver) {
    mAnyHeldOver = false;
    for (int code = 0; code < 256; ++code) {
      if (!mHeldOver[code]) continue;
      if (mKeyState[code] & 0x80) {
        mKeyState[code] = 0;
        mAnyHeldOver = true;
      } else {
        mHeldOver[code] = 0;  // released: its next press counts
      }
    }
  }

  const uint16_t modifiers = Modifiers();
  bool caps = false;
  if (!replaying) caps = PlatformEvents::IsCapsLockOn();
  mCapsLock = Pass<uint8_t>(caps ? 1 : 0) != 0;

  // With no key down now or in the last frame, no key went down or up.
  mAnyKeyDown = AnyDown(mKeyState);
  for (int code = 0; (anyBefore || mAnyKeyDown) && code < 256; ++code) {
    const bool down = (mKeyState[code] & 0x80) != 0;
    const bool was = anyBefore && (previous[code] & 0x80) != 0;
    if (down && !was) {
      const auto mac = static_cast<uint8_t>(code);
      VuvInputEventHandler::PostKeyboardEvent(kVuvInputKeyPress, this, sVuvKeyMap[mac],
                                              Character(mac, modifiers), modifiers);
      mRepeatKey = mac;
      mRepeatTime = 0.0f;
      mNextRepeat = s_keyRepeatDelay;
    } else if (!down && was && mRepeatKey == code) {
      mRepeatKey = kNoRepeat;
    }
  }
  if (mRepeatKey < 128) {
    if (mRepeatTime > mNextRepeat) {
      VuvInputEventHandler::PostKeyboardEvent(kVuvInputKeyPress, this, sVuvKeyMap[mRepeatKey],
                                              Character(mRepeatKey, modifiers), modifiers);
      mNextRepeat += s_keyRepeatSpeed;
    }
    mRepeatTime += dt;
  }
}

void VuvKeyboard::IgnoreHeld() {
  for (int code = 0; code < 256; ++code) {
    if (!(mKeyState[code] & 0x80)) continue;
    mHeldOver[code] = 1;
    mKeyState[code] = 0;
    mAnyHeldOver = true;
  }
  mAnyKeyDown = false;
  mRepeatKey = kNoRepeat;
}

bool VuvKeyboard::IsKeyDown(uint8_t dik) const {
  const uint8_t mac = VuvKeyToMacKey[dik];
  return mac != kNoMacKey && (mKeyState[mac] & 0x80) != 0;
}

uint8_t VuvKeyboard::pcGetAsciiValue(uint8_t dik) const {
  const uint8_t mac = VuvKeyToMacKey[dik];
  if (mac == kNoMacKey) return 0;
  return Character(mac, Modifiers());
}

bool VuvKeyboard::pcGetKeyName(uint8_t dik, uint16_t* out, int length) const {
  const uint8_t mac = VuvKeyToMacKey[dik];
  if (mac == kNoMacKey || !out || length <= 0) return false;
  const BXString name = BXKeyboard::GetKeyName(mac);
  if (name.empty()) return false;
  // The name is UTF-8: a key can be named by a character from 128 on ("\xC3\x89").
  uint16_t wide[256];
  if (!VekUnicode::FromUtf8(name.c_str(), wide, std::size(wide))) return false;
  VekUnicode::ustrncpy(out, wide, static_cast<unsigned int>(length - 1));
  out[length - 1] = 0;
  return true;
}
