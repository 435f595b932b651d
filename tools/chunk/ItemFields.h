#pragma once
// Strict readers of the fields of a writer command's items ("font:NAME:SIZE", "prim:...",
// "wrld:..."): each takes the whole text or nothing, so that a typo (a sign, a trailing letter,
// a number too large for its field, "nan") is refused with the item's message instead of being
// wrapped, cut or carried into the data.

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace item_fields {

// A whole decimal number in [low, high]: digits only, an optional leading "-".
inline bool ParseCount(const std::string& text, long low, long high, long* out) {
  if (text.empty() || text.size() > 18) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!((c >= '0' && c <= '9') || (c == '-' && i == 0 && text.size() > 1))) return false;
  }
  const long value = std::strtol(text.c_str(), nullptr, 10);
  if (value < low || value > high) return false;
  *out = value;
  return true;
}

// The same into an int.
inline bool ParseCount(const std::string& text, int low, int high, int* out) {
  long value = 0;
  if (!ParseCount(text, long(low), long(high), &value)) return false;
  *out = int(value);
  return true;
}

// A finite number written whole ("1.5", "-3", "2e3"); no blanks, no "nan" or "inf".
inline bool ParseNumber(const std::string& text, float* out) {
  if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return false;
  char* end = nullptr;
  const float value = std::strtof(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(value)) return false;
  *out = value;
  return true;
}

// A 32-bit key in hexadecimal, with or without "0x": one to eight digits.
inline bool ParseKey(const std::string& text, uint32_t* out) {
  const size_t start = text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0 ? 2 : 0;
  const size_t digits = text.size() - start;
  if (digits == 0 || digits > 8) return false;
  uint32_t key = 0;
  for (size_t i = start; i < text.size(); ++i) {
    const char c = text[i];
    uint32_t d = 0;
    if (c >= '0' && c <= '9') {
      d = uint32_t(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      d = uint32_t(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      d = uint32_t(c - 'A' + 10);
    } else {
      return false;
    }
    key = key << 4 | d;
  }
  *out = key;
  return true;
}

}  // namespace item_fields
