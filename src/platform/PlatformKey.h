#pragma once
// PlatformKey: the engine's key codes. They are the 7-bit virtual key codes of the keyboard
// layer (0..127, one bit each in the 128-bit key map), laid out by the physical position of
// the key on a US keyboard, so a binding survives a change of keyboard layout. Keys that
// have no code here arrive as kPlatformKeyNone. The right-hand modifier keys report the
// codes of their left-hand twins, so "shift" means either shift key.

#include <cstdint>

enum PlatformKey : uint16_t {
  kKeyA = 0, kKeyS = 1, kKeyD = 2, kKeyF = 3, kKeyH = 4, kKeyG = 5, kKeyZ = 6, kKeyX = 7,
  kKeyC = 8, kKeyV = 9, kKeyIsoSection = 10, kKeyB = 11, kKeyQ = 12, kKeyW = 13, kKeyE = 14,
  kKeyR = 15, kKeyY = 16, kKeyT = 17, kKey1 = 18, kKey2 = 19, kKey3 = 20, kKey4 = 21,
  kKey6 = 22, kKey5 = 23, kKeyEquals = 24, kKey9 = 25, kKey7 = 26, kKeyMinus = 27,
  kKey8 = 28, kKey0 = 29, kKeyRightBracket = 30, kKeyO = 31, kKeyU = 32,
  kKeyLeftBracket = 33, kKeyI = 34, kKeyP = 35, kKeyReturn = 36, kKeyL = 37, kKeyJ = 38,
  kKeyQuote = 39, kKeyK = 40, kKeySemicolon = 41, kKeyBackslash = 42, kKeyComma = 43,
  kKeySlash = 44, kKeyN = 45, kKeyM = 46, kKeyPeriod = 47, kKeyTab = 48, kKeySpace = 49,
  kKeyBackquote = 50, kKeyBackspace = 51, kKeyEscape = 53, kKeyCommand = 55,
  kKeyShift = 56, kKeyCapsLock = 57, kKeyAlt = 58, kKeyControl = 59,
  kKeyPadPeriod = 65, kKeyPadMultiply = 67, kKeyPadPlus = 69, kKeyNumLock = 71,
  kKeyPadDivide = 75, kKeyPadEnter = 76, kKeyPadMinus = 78, kKeyPadEquals = 81,
  kKeyPad0 = 82, kKeyPad1 = 83, kKeyPad2 = 84, kKeyPad3 = 85, kKeyPad4 = 86, kKeyPad5 = 87,
  kKeyPad6 = 88, kKeyPad7 = 89, kKeyPad8 = 91, kKeyPad9 = 92,
  kKeyF5 = 96, kKeyF6 = 97, kKeyF7 = 98, kKeyF3 = 99, kKeyF8 = 100, kKeyF9 = 101,
  kKeyF11 = 103, kKeyPrint = 105, kKeyScrollLock = 107, kKeyF10 = 109, kKeyF12 = 111,
  kKeyPause = 113, kKeyInsert = 114, kKeyHome = 115, kKeyPageUp = 116, kKeyDelete = 117,
  kKeyF4 = 118, kKeyEnd = 119, kKeyF2 = 120, kKeyPageDown = 121, kKeyF1 = 122,
  kKeyLeft = 123, kKeyRight = 124, kKeyDown = 125, kKeyUp = 126, kKeyPower = 127,

  kPlatformKeyCount = 128,
  kPlatformKeyNone = 0xFFFF,
};

// The key code of a USB HID keyboard usage (page 7), kPlatformKeyNone when it has none.
// Thread-neutral.
PlatformKey PlatformKeyFromHidUsage(int usage);
// The USB HID keyboard usage of a key code (the first one that maps to it); 0 for none.
int PlatformKeyHidUsage(PlatformKey key);

// The character the key types with the current keyboard layout and no modifier (for
// letters, the lower-case letter), as its Latin-1 byte (a code point below 256: 0xE9 for
// e acute); 0 when it types none or one from 256 on. Main thread only.
char PlatformKeyCharacter(PlatformKey key);

// One key of a keyboard layout given in place of the system's: the code point it types.
struct PlatformKeyLayoutEntry {
  PlatformKey key;
  int character;  // Unicode code point; 0 for none
};
// Gives the keys of the list the characters it names, in place of what the system's layout
// (or, before the video system is up, the US layout) gives them; an empty list goes back to
// the system's layout for every key. A keyboard layout cannot be chosen on a test machine:
// tests give theirs this way. The list is copied. Main thread only.
void PlatformKeySetLayout(const PlatformKeyLayoutEntry* entries, int count);
