/*
 * Checks UTF-16 names and converts them to and from UTF-8; the conversion to UTF-8 runs the check
 * first, so its loop can take surrogate pairs as whole, while the reverse conversion does not
 * apply the name rules.
 */
#include "app/detail/SaveName.h"

#include "core/VekUnicode.h"

namespace save_name {

bool IsSafe(const uint16_t* name) {
  if (!name || name[0] == 0 || name[0] == '.') return false;
  size_t n = 0;
  for (; name[n]; ++n) {
    if (n >= kMaxUnits) return false;
    uint16_t u = name[n];
    if (u < 0x20 || u == 0x7F || u == '/' || u == '\\') return false;
    if (u >= 0xD800 && u <= 0xDBFF) {  // a high surrogate needs its low half
      // A high surrogate at the very end meets the terminator here, and 0 is below 0xDC00, so it
      // is refused.
      if (name[n + 1] < 0xDC00 || name[n + 1] > 0xDFFF) return false;
      ++n;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return false;
    }
  }
  // A pair at units 63 and 64 steps n from 63 to 65, past the check in the loop; this refuses it.
  return n <= kMaxUnits;
}

bool ToUtf8(const uint16_t* name, std::string& out) {
  out.clear();
  if (!IsSafe(name)) return false;
  for (size_t i = 0; name[i]; ++i) {
    uint32_t c = name[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      // For example, 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (name[i + 1] - 0xDC00u);
      ++i;
    }
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | c >> 6);
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | c >> 12);
      out += char(0x80 | (c >> 6 & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | c >> 18);
      out += char(0x80 | (c >> 12 & 0x3F));
      out += char(0x80 | (c >> 6 & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return true;
}

bool FromUtf8(const char* text, uint16_t* out, size_t capacity) {
  return VekUnicode::FromUtf8(text, out, capacity);
}

}  // namespace save_name
