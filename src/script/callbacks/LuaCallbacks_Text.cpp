// Lua_Callbacks: the general table's text, time and utility rows, and the UTF-16 reader every
// row that takes UTF-16 text uses.

#include <lua.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/VekClock.h"
#include "core/VekHash.h"
#include "core/VekJournal.h"
#include "core/VekUnicode.h"
#include "script/LuaHelper.h"
#include "script/LuaScript.h"
#include "script/callbacks/LuaCallbacks.h"
#include "ui/elements/LocalizeDB.h"

namespace {

// The on-screen keyboard: letters, digits, the punctuation it offers, and ten blanks.
constexpr char kVKeyboardKeys[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
    "@.- #$%&()[]*+'\"!=^{}_<>:;?`|/,~          ";
static_assert(sizeof kVKeyboardKeys - 1 == Lua_Callbacks::kVKeyboardKeyCount);

constexpr char kBufferTooSmall[] = "BUFFER TOO SMALL";
constexpr unsigned kMaxUnits = Lua_Callbacks::kTempUnits - 1;

// Pushes 8-bit text widened to UTF-16 (at most 1023 units), each byte one unit.
void PushWidened(lua_State* L, const char* text) {
  VekUnicode::ustrncnv(Lua_Callbacks::sTempReturnString16,
                       reinterpret_cast<const unsigned char*>(text), kMaxUnits);
  Lua_Callbacks::sTempReturnString16[kMaxUnits] = 0;
  LuaHelper::PushUnicode(L, Lua_Callbacks::sTempReturnString16);
}

// True when the arguments from the second to the last are strings (UTF-16 texts).
bool UnicodeArguments(lua_State* L, int count) {
  for (int i = 2; i <= count; ++i) {
    if (lua_type(L, i) != LUA_TSTRING) return false;
  }
  return true;
}

}  // namespace

// ---- UTF-16 arguments ----

size_t Lua_Callbacks::ReadUnicode(lua_State* L, int index, uint16_t* out, size_t capacity) {
  size_t bytes = 0;
  const char* data = lua_type(L, index) == LUA_TSTRING ? lua_tolstring(L, index, &bytes) : nullptr;
  size_t units = 0;
  if (data) {
    // The string's own bytes in pairs: an odd last byte is no unit, and a string that holds
    // no zero unit ends at its own end.
    const size_t whole = bytes / 2;
    while (units < whole) {
      uint16_t unit;
      std::memcpy(&unit, data + 2 * units, sizeof unit);
      if (unit == 0) break;
      if (capacity > 0 && units < capacity - 1) out[units] = unit;
      ++units;
    }
  }
  if (capacity > 0) out[std::min(units, capacity - 1)] = 0;
  return units;
}

// ---- text ----

// (text): the text widened to UTF-16; a text of 1024 bytes or more gives "BUFFER TOO SMALL".
int Lua_Callbacks::ScriptCB_tounicode(lua_State* L) {
  if (lua_gettop(L) != 1 || !lua_isstring(L, 1)) return 0;
  size_t length = 0;
  const char* text = lua_tolstring(L, 1, &length);
  PushWidened(L, length < size_t(kTempChars) ? text : kBufferTooSmall);
  return 1;
}

// (UTF-16 text): narrowed to 8 bits, units of 256 and above dropped; 1024 units or more give
// "BUFFER TOO SMALL"; anything but a string gives the empty text.
int Lua_Callbacks::ScriptCB_ununicode(lua_State* L) {
  if (lua_gettop(L) != 1) return 0;
  if (lua_type(L, 1) != LUA_TSTRING) {
    lua_pushstring(L, "");
    return 1;
  }
  if (ReadUnicode(L, 1, sTempReturnString16, kTempUnits) >= size_t(kTempUnits)) {
    lua_pushstring(L, kBufferTooSmall);
    return 1;
  }
  VekUnicode::ustrncnv(sTempReturnString, sTempReturnString16, kTempChars - 1);
  sTempReturnString[kTempChars - 1] = 0;
  lua_pushstring(L, sTempReturnString);
  return 1;
}

// (UTF-16 a, UTF-16 b): a then b when together they are shorter than 1024 units.
int Lua_Callbacks::ScriptCB_UnicodeStrCat(lua_State* L) {
  if (lua_gettop(L) != 2 || lua_type(L, 1) != LUA_TSTRING || lua_type(L, 2) != LUA_TSTRING) {
    return 0;
  }
  static uint16_t second[kTempUnits];
  const size_t a = ReadUnicode(L, 1, sTempReturnString16, kTempUnits);
  const size_t b = ReadUnicode(L, 2, second, kTempUnits);
  if (a + b >= size_t(kTempUnits)) {
    PushWidened(L, kBufferTooSmall);
    return 1;
  }
  std::copy(second, second + b + 1, sTempReturnString16 + a);
  LuaHelper::PushUnicode(L, sTempReturnString16);
  return 1;
}

// (UTF-16 text): at most 1023 units, 'a' to 'z' made capitals.
int Lua_Callbacks::ScriptCB_ustrupper(lua_State* L) {
  if (lua_gettop(L) != 1 || lua_type(L, 1) != LUA_TSTRING) return 0;
  ReadUnicode(L, 1, sTempReturnString16, kTempUnits);
  for (uint16_t* unit = sTempReturnString16; *unit; ++unit) {
    if (*unit >= 'a' && *unit <= 'z') *unit = uint16_t(*unit - 'a' + 'A');
  }
  LuaHelper::PushUnicode(L, sTempReturnString16);
  return 1;
}

// (key[, flag]): the localized text of the key; without one, no result when the flag was
// given, else the key itself.
int Lua_Callbacks::ScriptCB_getlocalizestr(lua_State* L) {
  const int count = lua_gettop(L);
  if (count < 1 || count > 2 || !lua_isstring(L, 1)) return 0;
  const char* key = lua_tostring(L, 1);
  // Without the flag the key itself would reach the screen: its absence is warned about.
  const uint16_t* text = count == 2 ? LocalizeDB::Find(VekHash(key), true) : LocalizeDB::FindKey(key, true);
  if (text) {
    LuaHelper::PushUnicode(L, text);
    return 1;
  }
  if (count == 2) return 0;
  PushWidened(L, key);
  return 1;
}

size_t Lua_Callbacks::FormatUnicode(uint16_t* out, size_t capacity, const uint16_t* format,
                                    const uint16_t* const* args, int argCount) {
  if (capacity == 0) return 0;
  size_t length = 0;
  auto put = [&](uint16_t unit) {
    if (length < capacity - 1) out[length++] = unit;
  };
  int next = 0;
  for (const uint16_t* p = format; *p; ++p) {
    if (p[0] == '%' && p[1] == '%') {
      put('%');
      ++p;
    } else if (p[0] == '%' && p[1] == 's' && next < argCount) {
      for (const uint16_t* a = args[next]; *a; ++a) put(*a);
      ++next;
      ++p;
    } else {
      put(*p);  // any other conversion is text
    }
  }
  out[length] = 0;
  return length;
}

// (key, up to six UTF-16 texts): the key's localized text as the format, each "%s" taking
// the next text in order; a key without text gives the key itself, a key alone its format.
int Lua_Callbacks::ScriptCB_usprintf(lua_State* L) {
  const int count = lua_gettop(L);
  if (count < 1 || count > 1 + kMaxFormatArgs || !lua_isstring(L, 1) ||
      !UnicodeArguments(L, count)) {
    return 0;
  }
  const char* key = lua_tostring(L, 1);
  const uint16_t* format = LocalizeDB::FindKey(key, true);
  if (!format) {
    PushWidened(L, key);
    return 1;
  }
  if (count == 1) {
    // Without texts the format itself is the result, "%%" and all.
    VekUnicode::ustrncpy(sTempReturnString16, format, kMaxUnits);
    sTempReturnString16[kMaxUnits] = 0;
    LuaHelper::PushUnicode(L, sTempReturnString16);
    return 1;
  }
  static uint16_t args[kMaxFormatArgs][kTempUnits];
  const uint16_t* argList[kMaxFormatArgs];
  for (int i = 0; i + 1 < count; ++i) {
    ReadUnicode(L, i + 2, args[i], kTempUnits);
    argList[i] = args[i];
  }
  FormatUnicode(sTempReturnString16, kTempUnits, format, argList, count - 1);
  LuaHelper::PushUnicode(L, sTempReturnString16);
  return 1;
}

// (text): 1 when every character is one of the on-screen keyboard's.
int Lua_Callbacks::ScriptCB_IsLegalGamespyString(lua_State* L) {
  bool legal = false;
  if (lua_gettop(L) == 1 && lua_isstring(L, 1)) {
    size_t length = 0;
    const char* text = lua_tolstring(L, 1, &length);
    legal = std::all_of(text, text + length, [](char c) {
      return c != 0 && std::memchr(kVKeyboardKeys, c, kVKeyboardKeyCount) != nullptr;
    });
  }
  LuaHelper::PushBool(L, legal);
  return 1;
}

// (index): the keyboard's character there; outside the keyboard "A".
int Lua_Callbacks::ScriptCB_GetVKeyboardCharacter(lua_State* L) {
  if (lua_gettop(L) != 1 || !lua_isnumber(L, 1)) return 0;
  const int index = ToInteger(lua_tonumber(L, 1));
  const char key[2] = {index >= 0 && index < kVKeyboardKeyCount ? kVKeyboardKeys[index] : 'A', 0};
  lua_pushstring(L, key);
  return 1;
}

// ---- time ----

// (seconds): "mm:ss", or "hh:mm:ss" from an hour on.
int Lua_Callbacks::ScriptCB_FormatTimeString(lua_State* L) {
  if (lua_gettop(L) != 1 || !lua_isnumber(L, 1)) return 0;
  const int seconds = ToInteger(lua_tonumber(L, 1));
  const int minutes = seconds / 60;
  const int hours = minutes / 60;
  if (hours != 0) {
    std::snprintf(sTempReturnString, kTempChars, "%02d:%02d:%02d", hours, minutes - 60 * hours,
                  seconds - 60 * minutes);
  } else {
    std::snprintf(sTempReturnString, kTempChars, "%02d:%02d", minutes, seconds - 60 * minutes);
  }
  PushWidened(L, sTempReturnString);
  return 1;
}

// (): the local date and time, " YYYY-MM-DD HHMM".
int Lua_Callbacks::ScriptCB_GetDateStr(lua_State* L) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  if (std::strftime(sTempReturnString, kTempChars - 1, " %Y-%m-%d %H%M", &local) == 0) {
    sTempReturnString[0] = 0;
  }
  PushWidened(L, sTempReturnString);
  return 1;
}

// ---- random numbers ----

// (): a number in 0 to 1 from 15 bits of the C library generator. It goes through the frame
// journal, so a played-back run draws what the recorded run drew, and into the value checks.
int Lua_Callbacks::ScriptCB_random(lua_State* L) {
  float value = float(std::rand() & kRandomMask) / float(kRandomMask);
  VekJournal::PassThrough(value);
  lua_pushnumber(L, value);
  return 1;
}

// ([seed]): seeds the C library generator with the number; another value seeds 0xdeadbeef;
// no argument seeds the time.
int Lua_Callbacks::ScriptCB_srand(lua_State* L) {
  unsigned seed;
  if (lua_gettop(L) == 0) {
    seed = unsigned(std::time(nullptr)) + unsigned((VekClock::Now() & 0xFFFF) / 1000);
  } else if (lua_isnumber(L, 1)) {
    seed = unsigned(ToInteger(lua_tonumber(L, 1)));
  } else {
    seed = 0xdeadbeefu;
  }
  std::srand(seed);
  return 0;
}

// ---- the program ----

int Lua_Callbacks::ScriptCB_GetLanguage(lua_State* L) {
  lua_pushstring(L, LocalizeDB::GetLanguageStr());
  lua_pushnumber(L, LocalizeDB::GetLanguageID());
  return 2;
}

int Lua_Callbacks::ScriptCB_GetPlatform(lua_State* L) {
  lua_pushstring(L, "PC");
  return 1;
}

// (name): runs that script chunk.
int Lua_Callbacks::ScriptCB_DoFile(lua_State* L) {
  if (lua_gettop(L) != 1 || !lua_isstring(L, 1)) return 0;
  LuaScript::LoadScript(lua_tostring(L, 1), L);
  return 0;
}

int Lua_Callbacks::ScriptCB_GetShellActive(lua_State* L) {
  LuaHelper::PushBool(L, InShell());
  return 1;
}
