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
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (base == 0) {
    base = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
      int digit = 0;
      const char* hex = p + 2;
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

// A value that is not a finite number is refused with a warning; after kToldNotFinite of them
// one line says that the rest are refused without one.
constexpr int kToldNotFinite = 8;
int gToldNotFinite = 0;

void WarnNotFinite(const char* begin, const char* end) {
  if (gToldNotFinite > kToldNotFinite) return;
  if (++gToldNotFinite > kToldNotFinite) {
    VEK_WARN("further property values that are not finite numbers are refused without a warning");
    return;
  }
  VEK_WARN("property value \"%.*s\" is not a finite number; refused", int(std::min<ptrdiff_t>(end - begin, 40)),
           begin);
}

}  // namespace

bool ReadFloat(const char*& text, float& value) {
  const char* p = SkipSpace(text);
  const char* digits = p;
  bool negative = false;
  if (*digits == '+' || *digits == '-') negative = *digits++ == '-';
  if (*digits == '+' || *digits == '-') return false;
  float magnitude = 0.0f;
  const std::from_chars_result r = std::from_chars(digits, TextEnd(digits), magnitude);
  if (r.ec == std::errc::invalid_argument) return false;
  if (r.ec == std::errc::result_out_of_range) {
    // Beyond the float range: through double, so that too small gives zero, as the C
    // conversion does, and too large infinity, refused below.
    double wide = 0.0;
    if (std::from_chars(digits, TextEnd(digits), wide).ec == std::errc::result_out_of_range) {
      wide = std::numeric_limits<double>::infinity();
    }
    magnitude = static_cast<float>(wide);
  }
  if (!std::isfinite(magnitude)) {
    // "nan", "inf" or a number beyond the float range: no value the game can use.
    WarnNotFinite(p, r.ptr);
    return false;
  }
  value = negative ? -magnitude : magnitude;
  text = r.ptr;
  return true;
}

int ReadFloats(const char* text, float* values, int n) {
  int read = 0;
  while (read < n && ReadFloat(text, values[read])) ++read;
  return read;
}

bool ReadDecimal(const char*& text, int& value) {
  const char* p = SkipSpace(text);
  const char* digits = (*p == '+' || *p == '-') ? p + 1 : p;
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
    if (n + 1 < size) word[n++] = *p;
  }
  word[n] = '\0';
  text = p;
  return true;
}

uint32_t IndexedNameHash(const char* name, int index) {
  char key[288];
  std::snprintf(key, sizeof key, "%.255s%d", name, index);
  return VekHash(key).Get();
}

}  // namespace entity_detail
