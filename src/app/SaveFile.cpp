/*
 * Packs a date and time into a save's name and reads it back. MakeMetagameFilename takes the
 * clock, has TimeToString write the stamp and appends it; SplitMetagameFilename cuts it off again
 * and hands it to StringToTime. The two conversions must use the same radices, in opposite order.
 * The extensions by type and the replaceable clock are kept here too.
 */
#include "app/SaveFile.h"

#include <cstdio>

#include "core/VekUnicode.h"
#include "port/BXWin32.h"

// Indexed by SaveFileType, so the order must follow that enum.
const char* const SaveFile::kSFTPrefix[SaveFile::kTypeCount] = {"", "profile", "gc", "gcs"};

namespace {
void (*sLocalTime)(SYSTEMTIME*) = nullptr;
}  // namespace

void SaveFile::SetFileInfo(const uint16_t* name, int type) {
  mFileName[0] = 0;
  mGameName[0] = 0;
  if (name) {
    VekUnicode::ustrncpy(mFileName, name, kNameUnits - 1);
    VekUnicode::ustrncpy(mGameName, name, kNameUnits - 1);
  }
  mType = type;
}

void SaveFile::TimeToString(uint16_t* out, int year, int month, int day, int hour, int minute,
                            int second) {
  // 2007-03-05 06:07:08 gives 260,345,228, written as "0f848d8c". The largest T, 3,594,239,999,
  // still fits 32 bits and 8 digits.
  uint32_t t = static_cast<uint32_t>(year % 100);
  t = t * 13 + static_cast<uint32_t>(month % 13);
  t = t * 32 + static_cast<uint32_t>(day % 32);
  t = t * 24 + static_cast<uint32_t>(hour % 24);
  t = t * 60 + static_cast<uint32_t>(minute % 60);
  t = t * 60 + static_cast<uint32_t>(second % 60);
  char digits[kTimeDigits + 1];
  std::snprintf(digits, sizeof digits, "%08x", t);
  VekUnicode::ustrncnv(out, digits, kTimeDigits);
}

void SaveFile::StringToTime(const uint16_t* text, int& year, int& month, int& day, int& hour,
                            int& minute, int& second) {
  uint32_t t = 0;
  for (; text && *text; ++text) {
    uint16_t c = *text;
    uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      break;
    }
    t = t << 4 | digit;
  }
  second = static_cast<int>(t % 60);
  minute = static_cast<int>(t / 60 % 60);
  hour = static_cast<int>(t / 3600 % 24);
  day = static_cast<int>(t / 86400 % 32);
  month = static_cast<int>(t / (86400u * 32) % 13);
  // The century is not stored: 2007 comes back as 7.
  year = static_cast<int>(t / (86400u * 32 * 13) % 100);
}

void SaveFile::MakeMetagameFilename(uint16_t* out, const uint16_t* base) {
  SYSTEMTIME now{};
  if (sLocalTime) {
    sLocalTime(&now);
  } else {
    GetLocalTime(&now);
  }
  out[0] = 0;
  // Leaves room for the digits and the terminator: 256 - 1 - 8 = 247 units of base.
  if (base) VekUnicode::ustrncpy(out, base, kNameUnits - 1 - kTimeDigits);
  uint16_t digits[kTimeDigits + 1];
  TimeToString(digits, now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
  VekUnicode::ustrncat(out, digits, kNameUnits - 1);
}

void SaveFile::SplitMetagameFilename(const uint16_t* name, uint16_t* base, uint16_t* shown) {
  base[0] = 0;
  shown[0] = 0;
  if (!name) return;
  unsigned length = VekUnicode::ustrlen(name);
  if (length < kTimeDigits) {
    VekUnicode::ustrncpy(base, name, kNameUnits - 1);
    return;
  }
  // "Ann0f848d8c" has 11 units: the first 3 are the base "Ann", and the rest is shown as "3-5-07
  // 6:07.08". A name of 8 or more units is split this way whatever its last 8 are.
  unsigned baseLength = length - kTimeDigits;
  VekUnicode::ustrncpy(base, name, baseLength < kNameUnits - 1 ? baseLength : kNameUnits - 1);
  int year, month, day, hour, minute, second;
  StringToTime(name + baseLength, year, month, day, hour, minute, second);
  char text[64];
  std::snprintf(text, sizeof text, "%d-%d-%02d %d:%02d.%02d", month, day, year, hour, minute,
                second);
  VekUnicode::ustrncnv(shown, text, kNameUnits - 1);
}

void SaveFile::SetLocalTimeSource(void (*source)(SYSTEMTIME*)) { sLocalTime = source; }
bool SaveFile::HasLocalTimeSource() { return sLocalTime != nullptr; }
