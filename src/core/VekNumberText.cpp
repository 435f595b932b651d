#include "core/VekNumberText.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstddef>
#include <limits>

#include "core/StateReset.h"
#include "core/VekError.h"
#include "core/VekToldCount.h"

namespace vek_text {
namespace {

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

const char* TextEnd(const char* p) {
  while (*p) ++p;
  return p;
}

// A value that is not a finite number is refused with a warning; after 8 of them
// one line says that the rest are refused without one. Each state starts the count again.
VekToldCount gToldNotFinite(8);
StateReset gToldNotFiniteReset("values not finite told", [] { gToldNotFinite.Reset(); });

void WarnNotFinite(const char* begin, const char* end, const char* wanted = "a finite number") {
  if (!gToldNotFinite.Tell("further property values that are not finite numbers are refused without a warning")) return;
  VEK_WARN("property value \"%.*s\" is not %s; refused", int(std::min<ptrdiff_t>(end - begin, 40)), begin,
           wanted);
}

}  // namespace

bool ReadFloat(const char*& text, float& value) {
  const char* p = text;
  while (IsSpace(*p)) ++p;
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

bool ReadInt(const char*& text, int& value, int base) {
  const char* p = text;
  while (IsSpace(*p)) ++p;
  // strtoll would take a second sign or leading blanks after the sign; scanf does not.
  const char* digits = p + (*p == '+' || *p == '-');
  if (*digits == '+' || *digits == '-' || IsSpace(*digits)) return false;
  char* end = nullptr;
  errno = 0;
  const long long wide = std::strtoll(p, &end, base);
  if (end == p) return false;
  if (errno == ERANGE || wide < INT_MIN || wide > INT_MAX) {
    WarnNotFinite(p, end, "a whole number an int holds");
    return false;
  }
  value = static_cast<int>(wide);
  text = end;
  return true;
}

int ReadFloats(const char* text, float* values, int n) {
  int read = 0;
  while (read < n && ReadFloat(text, values[read])) ++read;
  return read;
}

int ReadInts(const char* text, int* values, int n) {
  int read = 0;
  while (text != nullptr && read < n && ReadInt(text, values[read])) ++read;
  return read;
}

}  // namespace vek_text
