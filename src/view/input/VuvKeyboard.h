#pragma once
// VuvKeyboard: the keyboard device. Its key state is indexed by the platform's key code (the
// Mac virtual key codes of PlatformKey); the engine addresses keys by their DirectInput (DIK)
// codes everywhere, through VuvKeyToMacKey and its inverse sVuvKeyMap. Every frame it reads
// the device's state through the journal, posts a keyboard event to the input event chain for
// every key press, and repeats the most recently pressed key after s_keyRepeatDelay seconds
// every s_keyRepeatSpeed seconds while it is held.
//
// Main thread only.

#include <cstdint>

class VuvDirectInputDevice;

// Modifier bits of keyboard events.
enum : uint16_t {
  REDKEYSTROKE_FLAG_CTRL = 1,
  REDKEYSTROKE_FLAG_SHIFT = 2,
  REDKEYSTROKE_FLAG_ALT = 4,
  REDKEYSTROKE_FLAG_CAPSLOCK = 8,
};

class VuvKeyboard {
 public:
  static constexpr uint8_t kNoMacKey = 255;
  static constexpr uint8_t kNoRepeat = 0xFF;
  static constexpr float kDefaultRepeatDelay = 0.66f;     // seconds before the first repeat
  static constexpr float kDefaultRepeatInterval = 0.04f;  // seconds between repeats
  // The longest repeat delay or interval taken; one outside (0, this] is the default's.
  static constexpr double kMaxRepeatSeconds = 60.0;

  VuvKeyboard();
  virtual ~VuvKeyboard();
  VuvKeyboard(const VuvKeyboard&) = delete;
  VuvKeyboard& operator=(const VuvKeyboard&) = delete;

  // Builds sVuvKeyMap and takes the key repeat settings (journalled as doubles; a setting that
  // is no number of seconds in (0, kMaxRepeatSeconds] gives way to its default, with a warning).
  static void StaticInit();
  void Init(uint8_t port);
  // Opens the system keyboard through the input interface (journalled result and device word).
  void Insert();
  // Releases the device (not in playback, whose device words are not this run's).
  void Remove();
  // One frame of dt seconds: reads the key state and posts the key events (only when the
  // keyboard exists).
  void Update(float dt);
  // The keys down now were pressed for what came before (another screen): each reads as up,
  // posts no event and stops repeating until it is released.
  void IgnoreHeld();

  // Bit 7 of the key state of the DIK code's key; false for a code without one.
  bool IsKeyDown(uint8_t dik) const;
  // Whether bit 7 of any key's state is set: with none, the readers of bound keys skip them all.
  bool IsAnyKeyDown() const { return mAnyKeyDown; }
  // The character the key types with this frame's shift and caps lock state: 0 for none; a
  // carriage return comes as a line feed (10).
  uint8_t pcGetAsciiValue(uint8_t dik) const;
  // The platform's name of the key (UTF-16, zero-terminated within length units); false when
  // the key has none.
  bool pcGetKeyName(uint8_t dik, uint16_t* out, int length) const;
  bool Exists() const { return mExists; }
  // The keyboard reports itself ready: it was opened.
  bool IsReady() const { return mExists; }

  static uint8_t VuvKeyToMacKey[256];  // DIK code -> platform key code, kNoMacKey for none
  static uint8_t sVuvKeyMap[256];      // platform key code -> DIK code, 0 for none
  static float s_keyRepeatDelay;       // seconds
  static float s_keyRepeatSpeed;       // seconds
  static const uint8_t shiftedKeys[128];

 private:
  uint8_t Character(uint8_t macKey, uint16_t modifiers) const;
  uint16_t Modifiers() const;

  bool mExists = false;
  uint8_t mPort = 0;
  VuvDirectInputDevice* mDevice = nullptr;
  uint8_t mKeyState[256] = {};
  uint8_t mRepeatKey = kNoRepeat;
  float mRepeatTime = 0.0f;
  float mNextRepeat = 0.0f;
  bool mCapsLock = false;
  bool mAnyKeyDown = false;  // of mKeyState, kept with it
  uint8_t mHeldOver[256] = {};  // 1: down since before IgnoreHeld, read as up until released
  bool mAnyHeldOver = false;
};
