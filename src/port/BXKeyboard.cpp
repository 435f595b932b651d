/*
 * Turns key codes into key states and display names. ReadKeyMap copies the platform's key bits
 * into the shared map, and IsKeyDown answers from that copy until the next read or clear, so a
 * poll has to come before the queries. Naming does not use the map: GetKeyName asks the platform
 * for the key's character and, when that is not printable, passes the key's table name to the
 * localized strings.
 */
#include "port/BXKeyboard.h"

#include <array>
#include <cstring>

#include "platform/PlatformEvents.h"
#include "platform/PlatformKey.h"
#include "port/BXBundleStrings.h"

namespace {

constexpr const char* kStringTable = "BXInputStringTable";

struct KeyName {
  uint8_t code;
  const char* name;
};

// The named keys; every other code below 128 has an empty name.
constexpr KeyName kKeyNames[] = {
    {0, "VK_MAC_a"}, {1, "VK_MAC_s"}, {2, "VK_MAC_d"}, {3, "VK_MAC_f"}, {4, "VK_MAC_h"},
    {5, "VK_MAC_g"}, {6, "VK_MAC_z"}, {7, "VK_MAC_x"}, {8, "VK_MAC_c"}, {9, "VK_MAC_v"},
    {11, "VK_MAC_b"}, {12, "VK_MAC_q"}, {13, "VK_MAC_w"}, {14, "VK_MAC_e"}, {15, "VK_MAC_r"},
    {16, "VK_MAC_y"}, {17, "VK_MAC_t"}, {18, "VK_MAC_1"}, {19, "VK_MAC_2"}, {20, "VK_MAC_3"},
    {21, "VK_MAC_4"}, {22, "VK_MAC_6"}, {23, "VK_MAC_5"}, {24, "VK_MAC_EQUALS"},
    {25, "VK_MAC_9"}, {26, "VK_MAC_7"}, {27, "VK_MAC_MINUS"}, {28, "VK_MAC_8"},
    {29, "VK_MAC_0"}, {30, "VK_MAC_RIGHTBRACKET"}, {31, "VK_MAC_o"}, {32, "VK_MAC_u"},
    {33, "VK_MAC_LEFTBRACKET"}, {34, "VK_MAC_i"}, {35, "VK_MAC_p"}, {36, "VK_MAC_RETURN"},
    {37, "VK_MAC_l"}, {38, "VK_MAC_j"}, {39, "VK_MAC_QUOTE"}, {40, "VK_MAC_k"},
    {41, "VK_MAC_SEMICOLON"}, {42, "VK_MAC_BACKSLASH"}, {43, "VK_MAC_COMMA"},
    {44, "VK_MAC_SLASH"}, {45, "VK_MAC_n"}, {46, "VK_MAC_m"}, {47, "VK_MAC_PERIOD"},
    {48, "VK_MAC_TAB"}, {49, "VK_MAC_SPACE"}, {50, "VK_MAC_BACKQUOTE"},
    {51, "VK_MAC_BACKSPACE"}, {53, "VK_MAC_ESCAPE"}, {55, "VK_MAC_CMD"}, {56, "VK_MAC_SHIFT"},
    {57, "VK_MAC_CAPSLOCK"}, {58, "VK_MAC_ALT"}, {59, "VK_MAC_CTRL"}, {65, "VK_MAC_KP_PERIOD"},
    {67, "VK_MAC_KP_MULTIPLY"}, {69, "VK_MAC_KP_PLUS"}, {71, "VK_MAC_NUMLOCK"},
    {75, "VK_MAC_KP_DIVIDE"}, {76, "VK_MAC_KP_ENTER"}, {78, "VK_MAC_KP_MINUS"},
    {81, "VK_MAC_KP_EQUALS"}, {82, "VK_MAC_KP_0"}, {83, "VK_MAC_KP_1"}, {84, "VK_MAC_KP_2"},
    {85, "VK_MAC_KP_3"}, {86, "VK_MAC_KP_4"}, {87, "VK_MAC_KP_5"}, {88, "VK_MAC_KP_6"},
    {89, "VK_MAC_KP_7"}, {91, "VK_MAC_KP_8"}, {92, "VK_MAC_KP_9"}, {96, "VK_MAC_F5"},
    {97, "VK_MAC_F6"}, {98, "VK_MAC_F7"}, {99, "VK_MAC_F3"}, {100, "VK_MAC_F8"},
    {101, "VK_MAC_F9"}, {103, "VK_MAC_F11"}, {105, "VK_MAC_PRINT"}, {107, "VK_MAC_SCROLLOCK"},
    {109, "VK_MAC_F10"}, {111, "VK_MAC_F12"}, {113, "VK_MAC_PAUSE"}, {114, "VK_MAC_INSERT"},
    {115, "VK_MAC_HOME"}, {116, "VK_MAC_PAGEUP"}, {117, "VK_MAC_DELETE"}, {118, "VK_MAC_F4"},
    {119, "VK_MAC_END"}, {120, "VK_MAC_F2"}, {121, "VK_MAC_PAGEDOWN"}, {122, "VK_MAC_F1"},
    {123, "VK_MAC_LEFT"}, {124, "VK_MAC_RIGHT"}, {125, "VK_MAC_DOWN"}, {126, "VK_MAC_UP"},
    {127, "VK_MAC_POWER"},
};

// Every slot gets an empty string first, so a code without an entry, such as 10 or 52, yields ""
// and not null. The table is built at compile time, where an entry with a code of 128 or more
// would stop the build.
constexpr std::array<const char*, BXKeyboard::kKeyCount> BuildKeyNameTable() {
  std::array<const char*, BXKeyboard::kKeyCount> table{};
  for (const char*& name : table) name = "";
  for (const KeyName& key : kKeyNames) table[key.code] = key.name;
  return table;
}

constexpr std::array<const char*, BXKeyboard::kKeyCount> gbxInputStringTableKey =
    BuildKeyNameTable();

// The upper-case form of a Latin-1 character, as a code point (y diaeresis has its capital
// outside Latin-1; sharp s and micro have none of their own).
int UpperCase(int c) {
  if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
  // These letters sit 0x20 above their capitals, so 0xE9 becomes 0xC9; 0xF7 is the division sign
  // and has no case.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  if (c == 0xFF) return 0x178;
  return c;
}

// A one-character name, UTF-8 (code points below 0x800).
BXString CharacterName(int c) {
  BXString name;
  if (c < 0x80) {
    name += static_cast<char>(c);
  } else {
    // The lead byte takes the bits above the low six: 0xC9 gives 0xC3 0x89, and 0x178 gives 0xC5
    // 0xB8.
    name += static_cast<char>(0xC0 | c >> 6);
    name += static_cast<char>(0x80 | (c & 0x3F));
  }
  return name;
}

}  // namespace

uint8_t BXKeyboard::m_KeyMap[kKeyCount / 8] = {};

const char* bxGetInputTableKeyName(unsigned long code) {
  return code < gbxInputStringTableKey.size() ? gbxInputStringTableKey[code] : "";
}

void BXKeyboard::ReadKeyMap() { PlatformEvents::GetKeyMap(m_KeyMap); }

void BXKeyboard::ClearKeyMap() { std::memset(m_KeyMap, 0, sizeof m_KeyMap); }

bool BXKeyboard::IsKeyDown(unsigned long code) {
  // The range test comes first, so a larger code never reads past the map. Code 36 is bit 4 of
  // byte 4.
  return code < kKeyCount && (m_KeyMap[code / 8] >> (code % 8) & 1) != 0;
}

signed char BXKeyboard::GetKeyAscii(unsigned long code) {
  // Only the low 16 bits are passed on, with no check against kKeyCount; GetKeyName makes that
  // check before it calls.
  return static_cast<signed char>(PlatformKeyCharacter(static_cast<PlatformKey>(code & 0xFFFF)));
}

BXString BXKeyboard::GetKeyName(unsigned long code) {
  if (code >= kKeyCount) return BXString();
  // A Latin-1 character such as 0xE9 is negative as a signed char and would fail the range tests
  // below without this cast.
  const int c = static_cast<unsigned char>(GetKeyAscii(code));
  // Printable and not a space: the character in upper case.
  if ((c > ' ' && c < 0x7F) || (c > 0xA0 && c != 0xAD)) return CharacterName(UpperCase(c));
  // Space, control characters, the no-break space 0xA0 and the soft hyphen 0xAD also end here,
  // since they would be invisible as names.
  return bxGetLocalizedString(kStringTable, bxGetInputTableKeyName(code));
}
