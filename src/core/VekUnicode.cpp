/*
 * Copies, compares, converts and formats strings of 16-bit units. The formatting functions share
 * FormatInto, which writes through Output so that the limit is checked in one place, and the
 * widening ones share WidenInto, where the source type decides how a byte is extended. Narrowing
 * goes either to the caller's buffer or into a static ring whose end pointer moves with each call.
 * FromUtf8 stands apart: it decodes strictly and leaves an empty text when it fails.
 */
#include "core/VekUnicode.h"

#include <climits>
#include <cstdio>
#include <type_traits>

constinit char VekUnicode::s_acUSTRCNV_BUFFER[kConvertBufferSize] = {};
constinit char* VekUnicode::s_pcUSTRCNV_BUFFER_END = VekUnicode::s_acUSTRCNV_BUFFER;

namespace {

// The step through signed char gives the same result whether the platform's plain char is signed
// or not: 0xE9 becomes -23 and then 0xFFE9.
inline uint16_t WidenSigned(char c) {
  return static_cast<uint16_t>(static_cast<int16_t>(static_cast<signed char>(c)));
}
inline uint16_t Widen(char c) { return WidenSigned(c); }
inline uint16_t Widen(uint16_t c) { return c; }

// Writes into dst[0 .. limit): the caller keeps one unit more for the terminator.
class Output {
 public:
  Output(uint16_t* dst, unsigned int limit) : mDst(dst), mLimit(limit) {}
  bool Room() const { return mCount < mLimit; }
  void Put(uint16_t unit) {
    if (Room()) mDst[mCount++] = unit;
  }
  // The text of an ASCII conversion result.
  void PutAscii(const char* text) {
    for (; *text && Room(); ++text) Put(static_cast<uint8_t>(*text));
  }
  void PutString(const char* s) {
    for (; s && *s && Room(); ++s) Put(WidenSigned(*s));
  }
  void PutString(const uint16_t* s) {
    for (; s && *s && Room(); ++s) Put(*s);
  }
  // mCount never passes mLimit, so this write lands at most on the unit kept back for it: a dst of
  // 8 units has a limit of 7, and index 7 takes the 0.
  int Finish() {
    mDst[mCount] = 0;
    return static_cast<int>(mCount);
  }

 private:
  uint16_t* mDst;
  unsigned int mLimit;
  unsigned int mCount = 0;
};

template <class FormatChar>
int FormatInto(uint16_t* dst, unsigned int n, const FormatChar* format, va_list args) {
  // Must come before n - 1, which would wrap to the largest unsigned value.
  if (n == 0) return 0;
  Output out(dst, n - 1);
  // At most 64 characters of a number, as the formatter has always limited them.
  char number[65];
  const FormatChar* f = format;
  // A full buffer ends the loop before the rest of the format is looked at, so an unknown
  // conversion after that point gives the count and not -1.
  while (*f && out.Room()) {
    if (*f != '%') {
      out.Put(Widen(*f++));
      continue;
    }
    // A lone % at the end has the terminator as f[1] and goes to default, so the step of two never
    // passes the end of the format.
    switch (f[1]) {
      case 'd':
        std::snprintf(number, sizeof number, "%d", va_arg(args, int));
        out.PutAscii(number);
        break;
      case 'f':
        std::snprintf(number, sizeof number, "%.2f", va_arg(args, double));
        out.PutAscii(number);
        break;
      case 's':
        out.PutString(va_arg(args, const FormatChar*));
        break;
      case 'c': {
        int c = va_arg(args, int);
        // The cast picks the Widen overload: 0xE9 becomes 0xFFE9 with an 8-bit format and stays
        // 0x00E9 with a 16-bit one.
        out.Put(Widen(static_cast<FormatChar>(c)));
        break;
      }
      default:
        out.Finish();
        return -1;
    }
    f += 2;
  }
  return out.Finish();
}

template <class Byte>
unsigned int WidenInto(uint16_t* dst, const Byte* src, unsigned int n) {
  unsigned int i = 0;
  // The limit is tested before src[i] is read, so a source of n characters needs no terminator.
  for (; i < n && src[i]; ++i) {
    if constexpr (std::is_same_v<Byte, char>) {
      dst[i] = WidenSigned(src[i]);
    } else {
      dst[i] = static_cast<uint16_t>(static_cast<uint8_t>(src[i]));
    }
  }
  dst[i] = 0;
  return i;
}

}  // namespace

unsigned int VekUnicode::ustrlen(const uint16_t* s) {
  unsigned int n = 0;
  while (s[n]) ++n;
  return n;
}

int VekUnicode::ustrcmp(const uint16_t* a, const uint16_t* b) {
  while (*a && *a == *b) {
    ++a;
    ++b;
  }
  // The order is by code unit, so a surrogate pair (from 0xD800) sorts below a unit such as
  // 0xFF01.
  return static_cast<int>(*a) - static_cast<int>(*b);
}

uint16_t* VekUnicode::ustrcpy(uint16_t* dst, const uint16_t* src) {
  uint16_t* d = dst;
  while ((*d++ = *src++) != 0) {
  }
  return dst;
}

uint16_t* VekUnicode::ustrcat(uint16_t* dst, const uint16_t* src) {
  ustrcpy(dst + ustrlen(dst), src);
  return dst;
}

uint16_t* VekUnicode::ustrncpy(uint16_t* dst, const uint16_t* src, unsigned int n) {
  unsigned int i = 0;
  for (; i < n && src[i]; ++i) dst[i] = src[i];
  dst[i] = 0;
  return dst;
}

uint16_t* VekUnicode::ustrncat(uint16_t* dst, const uint16_t* src, unsigned int n) {
  // A dst already n units long or longer gains nothing. With n = 5, "abc" takes two more units.
  unsigned int len = ustrlen(dst);
  while (len < n && *src) dst[len++] = *src++;
  dst[len] = 0;
  return dst;
}

const uint16_t* VekUnicode::ustrrchr(const uint16_t* s, uint16_t c) {
  const uint16_t* last = nullptr;
  for (;; ++s) {
    if (*s == c) last = s;
    if (*s == 0) return last;
  }
}

uint16_t* VekUnicode::ustrrchr(uint16_t* s, uint16_t c) {
  return const_cast<uint16_t*>(ustrrchr(static_cast<const uint16_t*>(s), c));
}

unsigned int VekUnicode::ustrcnv(uint16_t* dst, const char* src) {
  return WidenInto(dst, src, UINT_MAX);
}

unsigned int VekUnicode::ustrncnv(uint16_t* dst, const char* src, unsigned int n) {
  return WidenInto(dst, src, n);
}

unsigned int VekUnicode::ustrcnv(uint16_t* dst, const unsigned char* src) {
  return WidenInto(dst, src, UINT_MAX);
}

unsigned int VekUnicode::ustrncnv(uint16_t* dst, const unsigned char* src, unsigned int n) {
  return WidenInto(dst, src, n);
}

unsigned int VekUnicode::ustrcnv(char* dst, const uint16_t* src) {
  return ustrncnv(dst, src, UINT_MAX);
}

unsigned int VekUnicode::ustrncnv(char* dst, const uint16_t* src, unsigned int n) {
  unsigned int len = 0;
  for (; *src && len < n; ++src) {
    // Dropped units do not count towards n, which limits the bytes kept and not the units read.
    if (*src < 256) dst[len++] = static_cast<char>(*src);
  }
  dst[len] = 0;
  return len;
}

const char* VekUnicode::ustrcnv(const uint16_t* src) {
  char* const bufferEnd = s_acUSTRCNV_BUFFER + kConvertBufferSize;
  size_t len = ustrlen(src);
  // The text and its terminator must fit: len bytes at most, plus one.
  if (static_cast<size_t>(bufferEnd - s_pcUSTRCNV_BUFFER_END) <= len) {
    // Starts over at the front so that a text is never split across the end. With 24 bytes left, a
    // text of 24 units needs 25 and wraps.
    s_pcUSTRCNV_BUFFER_END = s_acUSTRCNV_BUFFER;
    if (len > kConvertBufferSize - 1) len = kConvertBufferSize - 1;
  }
  char* const start = s_pcUSTRCNV_BUFFER_END;
  char* out = start;
  for (size_t i = 0; i < len; ++i) {
    // Room was checked for all len units, so dropped ones only make the text shorter.
    if (src[i] < 128) *out++ = static_cast<char>(src[i]);
  }
  *out++ = 0;
  // This may equal bufferEnd; the next call then finds 0 bytes left and wraps, even for an empty
  // text.
  s_pcUSTRCNV_BUFFER_END = out;
  return start;
}

int VekUnicode::uvsnprintf(uint16_t* dst, unsigned int n, const char* format, va_list args) {
  return FormatInto(dst, n, format, args);
}

int VekUnicode::uvsnprintf(uint16_t* dst, unsigned int n, const uint16_t* format,
                           va_list args) {
  return FormatInto(dst, n, format, args);
}

int VekUnicode::usnprintf(uint16_t* dst, unsigned int n, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int result = FormatInto(dst, n, format, args);
  va_end(args);
  return result;
}

int VekUnicode::usnprintf(uint16_t* dst, unsigned int n, const uint16_t* format, ...) {
  va_list args;
  va_start(args, format);
  int result = FormatInto(dst, n, format, args);
  va_end(args);
  return result;
}

bool VekUnicode::FormatFits(const uint16_t* format, const char* given, bool all) {
  if (format == nullptr || given == nullptr) return false;
  const char* next = given;
  for (const uint16_t* f = format; *f != 0; ++f) {
    if (*f != '%') continue;
    // Given "sd", the format "%s: %d" fits and "%d" fails at once. A % at the end fails too, as
    // its f[1] is 0 and the letter is not.
    if (*next == 0 || f[1] != static_cast<uint8_t>(*next)) return false;
    ++next;
    ++f;
  }
  // Without all, unused letters are accepted: "%s" fits "sd", since arguments left unread do no
  // harm.
  return !all || *next == 0;
}

int VekUnicode::usprintf(uint16_t* dst, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int result = FormatInto(dst, UINT_MAX, format, args);
  va_end(args);
  return result;
}

int VekUnicode::usprintf(uint16_t* dst, const uint16_t* format, ...) {
  va_list args;
  va_start(args, format);
  int result = FormatInto(dst, UINT_MAX, format, args);
  va_end(args);
  return result;
}

bool VekUnicode::FromUtf8(const char* text, uint16_t* out, size_t capacity) {
  if (!out || capacity == 0) return false;
  out[0] = 0;
  if (!text) return false;
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  size_t n = 0;
  auto put = [&](uint16_t u) {
    // The extra one keeps a unit free for the terminator.
    if (n + 1 >= capacity) return false;
    out[n++] = u;
    return true;
  };
  while (*s) {
    uint32_t c = *s++;
    int more = 0;
    uint32_t min = 0;
    if (c < 0x80) {
    } else if ((c & 0xE0) == 0xC0) {
      // min is the smallest value that needs this many bytes. It refuses overlong forms: C0 80
      // decodes to 0, which is below 0x80.
      c &= 0x1F, more = 1, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      c &= 0x0F, more = 2, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      c &= 0x07, more = 3, min = 0x10000;
    } else {
      out[0] = 0;
      return false;
    }
    for (int i = 0; i < more; ++i) {
      if ((*s & 0xC0) != 0x80) {  // also stops at the terminator
        out[0] = 0;
        return false;
      }
      // Each further byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
      c = c << 6 | (*s++ & 0x3F);
    }
    bool ok = c >= min && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
    if (ok && c >= 0x10000) {
      // U+1F600 less 0x10000 is 0xF600, giving 0xD83D and 0xDE00. The subtraction leaves the low
      // ten bits as they were, so c is used directly for the second unit. If only the first unit
      // fits, the whole text is refused and no half pair is left.
      ok = put(uint16_t(0xD800 + ((c - 0x10000) >> 10))) && put(uint16_t(0xDC00 + (c & 0x3FF)));
    } else if (ok) {
      ok = put(uint16_t(c));
    }
    if (!ok) {
      out[0] = 0;
      return false;
    }
  }
  out[n] = 0;
  return true;
}
