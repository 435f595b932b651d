/*
 * Turns property text into integers, words, bounded fields and table values without consulting the
 * process locale. ReadDecimal and ReadInteger skip blanks and look for a digit, then hand over to
 * ReadIntegerIn, which settles the base, converts and saturates. The bounded setters build on such
 * readers and leave the field alone when nothing can be read.
 */
#include "entity/PropertyValue.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <limits>

#include "core/VekError.h"
#include "core/VekHash.h"

namespace entity_detail {
namespace {

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

const char* SkipSpace(const char* p) {
  while (IsSpace(*p)) ++p;
  return p;
}

const char* TextEnd(const char* p) {
  while (*p) ++p;
  return p;
}

// Reads the digits of a number in base after an optional sign; the value saturates as
// scanf's conversion does.
bool ReadIntegerIn(const char*& text, int base, int& value, const char* start) {
  const char* p = start;
  bool negative = false;
  // The sign is taken by hand because std::from_chars accepts a minus but no plus.
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (base == 0) {
    base = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
      int digit = 0;
      const char* hex = p + 2;
      // Only the one character after the prefix is tested: "0x1F" reads as 31 in base 16, while
      // "0xg" reads as 0 and leaves the text at the x.
      if (std::from_chars(hex, hex + 1, digit, 16).ec == std::errc{} && *hex) {
        base = 16;
        p = hex;
      } else {
        base = 8;  // "0x" without a hex digit reads as the number 0 followed by text
      }
    } else if (p[0] == '0') {
      base = 8;
    }
  }
  // Wider than int, so that 2147483648 fits before the sign is applied and -2147483648 comes out
  // exact.
  long long magnitude = 0;
  const std::from_chars_result r = std::from_chars(p, TextEnd(p), magnitude, base);
  if (r.ec == std::errc::invalid_argument) return false;
  long long v = negative ? -magnitude : magnitude;
  if (r.ec == std::errc::result_out_of_range) {
    v = negative ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
  }
  if (v > std::numeric_limits<int>::max()) v = std::numeric_limits<int>::max();
  if (v < std::numeric_limits<int>::min()) v = std::numeric_limits<int>::min();
  value = static_cast<int>(v);
  text = r.ptr;
  return true;
}

}  // namespace

bool ReadDecimal(const char*& text, int& value) {
  const char* p = SkipSpace(text);
  const char* digits = (*p == '+' || *p == '-') ? p + 1 : p;
  // Without this digit test "+-5" would pass, since the conversion accepts a minus of its own
  // after the sign.
  if (*digits < '0' || *digits > '9') return false;
  return ReadIntegerIn(text, 10, value, p);
}

bool ReadInteger(const char*& text, int& value) {
  const char* p = SkipSpace(text);
  const char* digits = (*p == '+' || *p == '-') ? p + 1 : p;
  if (*digits < '0' || *digits > '9') return false;
  return ReadIntegerIn(text, 0, value, p);
}

void SetIntegerWithin(const char* text, int& value, int low, int high, const char* key) {
  int n = 0;
  if (!ReadInteger(text, n)) return;
  value = std::clamp(n, low, high);
  if (value != n) VEK_WARN("%s %d is beyond %d to %d; taken as %d", key, n, low, high, value);
}

void SetFloatWithin(const char* text, float& value, float low, float high, const char* key) {
  float f = 0.0f;
  if (!ReadFloat(text, f)) return;
  value = std::clamp(f, low, high);
  if (value != f) VEK_WARN("%s %g is beyond %g to %g; taken as %g", key, double(f), double(low), double(high), double(value));
}

bool FindNamedValue(const char* text, std::span<const NamedValue> table, int& value) {
  const uint32_t hash = VekHash(text).Get();
  for (const NamedValue& row : table) {
    if (VekHash(row.name).Get() == hash) {
      value = row.value;
      return true;
    }
  }
  return false;
}

bool ReadWord(const char*& text, char* word, size_t size) {
  const char* p = SkipSpace(text);
  if (*p == '\0' || size == 0) return false;
  size_t n = 0;
  for (; *p != '\0' && !IsSpace(*p); ++p) {
    // Characters beyond the buffer are dropped but still consumed: with size 4, "abcdef" gives
    // "abc" and the position ends after the f.
    if (n + 1 < size) word[n++] = *p;
  }
  word[n] = '\0';
  text = p;
  return true;
}

uint32_t IndexedNameHash(const char* name, int index) {
  // Holds 255 name characters, an int of up to 11 characters and the terminator, 267 in all, so a
  // long name cannot push out the index.
  char key[288];
  std::snprintf(key, sizeof key, "%.255s%d", name, index);
  return VekHash(key).Get();
}

}  // namespace entity_detail
