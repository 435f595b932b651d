#include "platform/PlatformKey.h"

#include "platform/detail/SdlLibrary.h"

#include <vector>

namespace {

struct UsageKey {
  int usage;  // USB HID keyboard usage (page 7)
  PlatformKey key;
};

// Every usage the keyboard layer has a code for. Usages that share a key on some keyboards
// (the ISO backslash, the non-US hash) map to the key in that position.
constexpr UsageKey kUsageKeys[] = {
    {0x04, kKeyA}, {0x05, kKeyB}, {0x06, kKeyC}, {0x07, kKeyD}, {0x08, kKeyE},
    {0x09, kKeyF}, {0x0A, kKeyG}, {0x0B, kKeyH}, {0x0C, kKeyI}, {0x0D, kKeyJ},
    {0x0E, kKeyK}, {0x0F, kKeyL}, {0x10, kKeyM}, {0x11, kKeyN}, {0x12, kKeyO},
    {0x13, kKeyP}, {0x14, kKeyQ}, {0x15, kKeyR}, {0x16, kKeyS}, {0x17, kKeyT},
    {0x18, kKeyU}, {0x19, kKeyV}, {0x1A, kKeyW}, {0x1B, kKeyX}, {0x1C, kKeyY},
    {0x1D, kKeyZ}, {0x1E, kKey1}, {0x1F, kKey2}, {0x20, kKey3}, {0x21, kKey4},
    {0x22, kKey5}, {0x23, kKey6}, {0x24, kKey7}, {0x25, kKey8}, {0x26, kKey9},
    {0x27, kKey0}, {0x28, kKeyReturn}, {0x29, kKeyEscape}, {0x2A, kKeyBackspace},
    {0x2B, kKeyTab}, {0x2C, kKeySpace}, {0x2D, kKeyMinus}, {0x2E, kKeyEquals},
    {0x2F, kKeyLeftBracket}, {0x30, kKeyRightBracket}, {0x31, kKeyBackslash},
    {0x32, kKeyBackslash}, {0x33, kKeySemicolon}, {0x34, kKeyQuote}, {0x35, kKeyBackquote},
    {0x36, kKeyComma}, {0x37, kKeyPeriod}, {0x38, kKeySlash}, {0x39, kKeyCapsLock},
    {0x3A, kKeyF1}, {0x3B, kKeyF2}, {0x3C, kKeyF3}, {0x3D, kKeyF4}, {0x3E, kKeyF5},
    {0x3F, kKeyF6}, {0x40, kKeyF7}, {0x41, kKeyF8}, {0x42, kKeyF9}, {0x43, kKeyF10},
    {0x44, kKeyF11}, {0x45, kKeyF12}, {0x46, kKeyPrint}, {0x47, kKeyScrollLock},
    {0x48, kKeyPause}, {0x49, kKeyInsert}, {0x4A, kKeyHome}, {0x4B, kKeyPageUp},
    {0x4C, kKeyDelete}, {0x4D, kKeyEnd}, {0x4E, kKeyPageDown}, {0x4F, kKeyRight},
    {0x50, kKeyLeft}, {0x51, kKeyDown}, {0x52, kKeyUp}, {0x53, kKeyNumLock},
    {0x54, kKeyPadDivide}, {0x55, kKeyPadMultiply}, {0x56, kKeyPadMinus},
    {0x57, kKeyPadPlus}, {0x58, kKeyPadEnter}, {0x59, kKeyPad1}, {0x5A, kKeyPad2},
    {0x5B, kKeyPad3}, {0x5C, kKeyPad4}, {0x5D, kKeyPad5}, {0x5E, kKeyPad6},
    {0x5F, kKeyPad7}, {0x60, kKeyPad8}, {0x61, kKeyPad9}, {0x62, kKeyPad0},
    {0x63, kKeyPadPeriod}, {0x64, kKeyIsoSection}, {0x66, kKeyPower}, {0x67, kKeyPadEquals},
    {0xE0, kKeyControl}, {0xE1, kKeyShift}, {0xE2, kKeyAlt}, {0xE3, kKeyCommand},
    {0xE4, kKeyControl}, {0xE5, kKeyShift}, {0xE6, kKeyAlt}, {0xE7, kKeyCommand},
};

// The character of a usage on a US keyboard; 0 for none.
int UsCharacter(int usage) {
  static const char kPunctuation[] = "\r\x1b\b\t -=[]\\\\;'`,./";  // usages 0x28..0x38
  static_assert(sizeof kPunctuation == 0x38 - 0x28 + 2, "one character per usage");
  if (usage >= 0x04 && usage <= 0x1D) return 'a' + (usage - 0x04);
  if (usage >= 0x1E && usage <= 0x26) return '1' + (usage - 0x1E);
  if (usage == 0x27) return '0';
  if (usage >= 0x28 && usage <= 0x38) return kPunctuation[usage - 0x28];
  return 0;
}

// The character of a keypad usage, the same on every layout; 0 for none.
int KeypadCharacter(int usage) {
  static const char kKeypad[] = "/*-+\r1234567890.";  // usages 0x54..0x63
  static_assert(sizeof kKeypad == 0x63 - 0x54 + 2, "one character per usage");
  if (usage >= 0x54 && usage <= 0x63) return kKeypad[usage - 0x54];
  if (usage == 0x67) return '=';
  return 0;
}

// The keys a layout given in place of the system's names (PlatformKeySetLayout).
std::vector<PlatformKeyLayoutEntry> sGivenLayout;

const PlatformKeyLayoutEntry* GivenLayoutEntry(PlatformKey key) {
  for (const PlatformKeyLayoutEntry& entry : sGivenLayout) {
    if (entry.key == key) return &entry;
  }
  return nullptr;
}

}  // namespace

PlatformKey PlatformKeyFromHidUsage(int usage) {
  for (const UsageKey& entry : kUsageKeys) {
    if (entry.usage == usage) return entry.key;
  }
  return kPlatformKeyNone;
}

int PlatformKeyHidUsage(PlatformKey key) {
  for (const UsageKey& entry : kUsageKeys) {
    if (entry.key == key) return entry.usage;
  }
  return 0;
}

char PlatformKeyCharacter(PlatformKey key) {
  const int usage = PlatformKeyHidUsage(key);
  if (usage == 0) return '\0';
  if (const int keypad = KeypadCharacter(usage)) return static_cast<char>(keypad);
  int code = 0;
  if (const PlatformKeyLayoutEntry* given = GivenLayoutEntry(key)) {
    code = given->character;
  } else {
    // The layout is known once the video system has read it; before that, the US layout.
    // Character keys' codes are their code points.
    const platform_detail::SdlLibrary* sdl = platform_detail::LoadedSdl();
    code = sdl && sdl->SDL_WasInit(SDL_INIT_VIDEO)
               ? sdl->SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(usage))
               : UsCharacter(usage);
  }
  return code > 0 && code < 256 ? static_cast<char>(static_cast<unsigned char>(code)) : '\0';
}

void PlatformKeySetLayout(const PlatformKeyLayoutEntry* entries, int count) {
  sGivenLayout.assign(entries, entries && count > 0 ? entries + count : entries);
}
