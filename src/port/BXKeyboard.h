#pragma once
// BXKeyboard: the keyboard behind the DirectInput-8-style keyboard device. Key codes are the
// platform's 7-bit key codes (PlatformKey, laid out like the Mac virtual key codes); the key
// map holds one bit per code, bit k % 8 of byte k / 8, set while the key is down.
//
// Key names: a key that types a printable character is named by that character in upper
// case; every other key by the text of its table name ("VK_MAC_RETURN", ...) in the strings
// table "BXInputStringTable" of the data folder (bxGetLocalizedString).
//
// Main thread only.

#include <cstdint>

#include "port/BXString.h"

class BXKeyboard {
 public:
  static constexpr int kKeyCount = 128;

  // The key map as the last keyboard poll read it.
  static uint8_t m_KeyMap[kKeyCount / 8];

  // Copies the platform's key map (as the events drained so far left it) into m_KeyMap.
  static void ReadKeyMap();
  static void ClearKeyMap();
  static bool IsKeyDown(unsigned long code);

  // The character the key types with the current layout and no modifier; 0 for none.
  static signed char GetKeyAscii(unsigned long code);
  // The key's display name (UTF-8); empty for codes from 128 on.
  static BXString GetKeyName(unsigned long code);
};

// The table name of a key code ("VK_MAC_a", "VK_MAC_RETURN", ...); empty for keys without
// one and for codes from 128 on.
const char* bxGetInputTableKeyName(unsigned long code);
