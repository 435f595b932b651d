#pragma once
// VekUnicode: C-style string functions for the engine's wide text, NUL-terminated strings of
// 16-bit UTF-16 code units (uint16_t, never wchar_t); conversions to and from 8-bit text;
// and a small formatter that knows %d, %f (two decimals), %s and %c.
//
// Lengths and limits count units, not bytes. Every function writes through the caller's
// buffers, which the caller owns; the one exception is the narrowing form that returns a
// pointer into a shared 1,024-byte ring buffer (valid until later calls wrap over it).
// All state is static and unlocked: main thread only.
//
// The unbounded functions (ustrcpy, ustrcat, the unbounded ustrcnv forms, usprintf) trust
// the caller to have sized the destination; callers inside the engine use the bounded forms
// (ustrncpy, ustrncat, ustrncnv, usnprintf) for any text that comes from outside.

#include <cstdarg>
#include <cstddef>
#include <cstdint>

class VekUnicode {
 public:
  VekUnicode() = delete;

  static constexpr size_t kConvertBufferSize = 1024;

  // Number of units before the 0.
  static unsigned int ustrlen(const uint16_t* s);
  // Difference of the first differing units (each taken unsigned), 0 when equal.
  static int ustrcmp(const uint16_t* a, const uint16_t* b);

  // Unbounded copy and append; return dst. Callers inside the engine use the bounded forms.
  static uint16_t* ustrcpy(uint16_t* dst, const uint16_t* src);
  static uint16_t* ustrcat(uint16_t* dst, const uint16_t* src);

  // Copies at most n units, stopping at the 0, and always writes a 0 after them: dst holds
  // n + 1 units. Returns dst.
  static uint16_t* ustrncpy(uint16_t* dst, const uint16_t* src, unsigned int n);
  // n bounds the whole result: appends while dst's length is below n, then writes a 0, so
  // dst holds n + 1 units. Returns dst.
  static uint16_t* ustrncat(uint16_t* dst, const uint16_t* src, unsigned int n);

  // The last occurrence of unit c in s, or null. As with strrchr, c = 0 finds the terminator.
  static const uint16_t* ustrrchr(const uint16_t* s, uint16_t c);
  static uint16_t* ustrrchr(uint16_t* s, uint16_t c);

  // Widening. The char forms sign-extend each byte (0xE9 becomes 0xFFE9); the unsigned char
  // forms zero-extend it. A 0 is always written; the result is the number of units before
  // it. The unbounded forms need strlen(src) + 1 units (callers inside the engine use the
  // n forms); the n forms copy at most n characters and need n + 1 units.
  static unsigned int ustrcnv(uint16_t* dst, const char* src);
  static unsigned int ustrncnv(uint16_t* dst, const char* src, unsigned int n);
  static unsigned int ustrcnv(uint16_t* dst, const unsigned char* src);
  static unsigned int ustrncnv(uint16_t* dst, const unsigned char* src, unsigned int n);

  // Narrowing to the caller's buffer: units of 256 and above are dropped, the others kept
  // as bytes (0x00E9 stays 0xE9). A 0 is always written; the result is the number of bytes
  // before it. The unbounded form needs ustrlen(src) + 1 bytes (callers inside the engine
  // use the n form); the n form writes at most n bytes before the 0 (n + 1 in all).
  static unsigned int ustrcnv(char* dst, const uint16_t* src);
  static unsigned int ustrncnv(char* dst, const uint16_t* src, unsigned int n);

  // UTF-8 to UTF-16 into out (capacity units, terminator included), code points above 0xFFFF
  // as surrogate pairs. False (out empty) for malformed UTF-8 or text that does not fit.
  static bool FromUtf8(const char* text, uint16_t* out, size_t capacity);

  // Narrowing into the shared ring buffer: keeps only units below 128 (7-bit text), at
  // most 1,023 of the source's units, and returns the text there. Use it at once: later
  // calls reuse the space when they wrap around.
  static const char* ustrcnv(const uint16_t* src);

  // Formatting into dst with an 8-bit or a 16-bit format. n is the size of dst in units,
  // terminator included: at most n - 1 units of text are written and a 0 always follows
  // them (n = 0 writes nothing). The result is the number of units before the 0, or -1 for
  // a conversion other than %d, %f, %s, %c (the text made so far is still terminated).
  //  - %d: an int, as "%d"; %f: a double (floats are promoted), as "%.2f", at most 64
  //    characters of either; %c: a character (an int); %s: an 8-bit string for the 8-bit
  //    format (bytes sign-extended) or a wide string for the 16-bit format; null is empty.
  //  - Literal characters of an 8-bit format are widened with sign extension.
  static int uvsnprintf(uint16_t* dst, unsigned int n, const char* format, va_list args);
  static int uvsnprintf(uint16_t* dst, unsigned int n, const uint16_t* format, va_list args);
  static int usnprintf(uint16_t* dst, unsigned int n, const char* format, ...);
  static int usnprintf(uint16_t* dst, unsigned int n, const uint16_t* format, ...);
  // Whether a format that comes from outside (a localized text) may be handed the arguments
  // whose conversion letters `given` lists in order ("sd": a string, then an int): each of the
  // format's conversions must be the next letter of `given` ("%%" and any other letter never
  // fit), and with `all` set it must use every one of them. A format that fails would read
  // arguments that were never passed.
  static bool FormatFits(const uint16_t* format, const char* given, bool all = false);
  // Unbounded formatting (the limit is the largest unsigned value). Callers inside the
  // engine use usnprintf.
  static int usprintf(uint16_t* dst, const char* format, ...);
  static int usprintf(uint16_t* dst, const uint16_t* format, ...);

  // The ring buffer of ustrcnv(const uint16_t*) and the end of its last text.
  static char s_acUSTRCNV_BUFFER[kConvertBufferSize];
  static char* s_pcUSTRCNV_BUFFER_END;
};
