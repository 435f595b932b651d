#include "core/VekUnicode.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint16_t kSentinel = 0xBEEF;

// A wide string with its terminator, then sentinels to show nothing was written past it.
std::vector<uint16_t> W(std::u16string_view text, size_t room = 0) {
  std::vector<uint16_t> out(text.begin(), text.end());
  out.push_back(0);
  out.resize(out.size() + room, kSentinel);
  return out;
}

std::u16string S(const uint16_t* s) {
  std::u16string out;
  while (*s) out.push_back(static_cast<char16_t>(*s++));
  return out;
}

// A destination of n units followed by sentinels.
std::vector<uint16_t> Buffer(size_t n) { return std::vector<uint16_t>(n + 4, kSentinel); }

TEST(CoreUnicode, LengthCompareCopyAndAppend) {
  std::vector<uint16_t> abc = W(u"abc");
  std::vector<uint16_t> abd = W(u"abd");
  std::vector<uint16_t> high = W(u"\xFFFF");
  std::vector<uint16_t> low = W(u"\x0001");
  EXPECT_EQ(VekUnicode::ustrlen(abc.data()), 3u);
  EXPECT_EQ(VekUnicode::ustrlen(W(u"").data()), 0u);
  EXPECT_EQ(VekUnicode::ustrcmp(abc.data(), abc.data()), 0);
  EXPECT_EQ(VekUnicode::ustrcmp(abc.data(), abd.data()), 'c' - 'd');
  EXPECT_EQ(VekUnicode::ustrcmp(abc.data(), W(u"ab").data()), 'c');
  EXPECT_EQ(VekUnicode::ustrcmp(high.data(), low.data()), 0xFFFE);  // units are unsigned

  std::vector<uint16_t> dst = Buffer(8);
  EXPECT_EQ(VekUnicode::ustrcpy(dst.data(), abc.data()), dst.data());
  EXPECT_EQ(VekUnicode::ustrcat(dst.data(), abd.data()), dst.data());
  EXPECT_EQ(S(dst.data()), u"abcabd");
  EXPECT_EQ(dst[7], kSentinel);
}

TEST(CoreUnicode, BoundedCopyAndAppendCountUnitsAndAlwaysTerminate) {
  std::vector<uint16_t> src = W(u"defgh");
  std::vector<uint16_t> dst = Buffer(8);
  VekUnicode::ustrncpy(dst.data(), src.data(), 3);
  EXPECT_EQ(S(dst.data()), u"def");
  EXPECT_EQ(dst[4], kSentinel);
  VekUnicode::ustrncpy(dst.data(), W(u"xy").data(), 5);  // stops at the source's end
  EXPECT_EQ(S(dst.data()), u"xy");

  // n bounds the whole result: abc + def with n = 5 is abcde and its terminator.
  std::vector<uint16_t> cat = W(u"abc", 4);
  VekUnicode::ustrncat(cat.data(), W(u"def").data(), 5);
  EXPECT_EQ(S(cat.data()), u"abcde");
  EXPECT_EQ(cat[5], 0);
  EXPECT_EQ(cat[6], kSentinel);

  // A destination already at or past n gains nothing.
  std::vector<uint16_t> full = W(u"abcdef", 2);
  VekUnicode::ustrncat(full.data(), W(u"x").data(), 4);
  EXPECT_EQ(S(full.data()), u"abcdef");
  EXPECT_EQ(full[7], kSentinel);
}

TEST(CoreUnicode, LastOccurrence) {
  std::vector<uint16_t> s = W(u"a/b/c");
  EXPECT_EQ(VekUnicode::ustrrchr(s.data(), u'/'), s.data() + 3);
  EXPECT_EQ(VekUnicode::ustrrchr(s.data(), u'a'), s.data());
  EXPECT_EQ(VekUnicode::ustrrchr(s.data(), u'z'), nullptr);
  EXPECT_EQ(VekUnicode::ustrrchr(s.data(), 0), s.data() + 5);
}

TEST(CoreUnicode, WideningSignExtendsCharAndZeroExtendsUnsignedChar) {
  const char narrow[] = "a\xE9z";
  std::vector<uint16_t> dst = Buffer(8);
  EXPECT_EQ(VekUnicode::ustrcnv(dst.data(), narrow), 3u);
  EXPECT_EQ(dst[1], 0xFFE9);
  EXPECT_EQ(dst[3], 0);

  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(narrow);
  EXPECT_EQ(VekUnicode::ustrcnv(dst.data(), bytes), 3u);
  EXPECT_EQ(dst[1], 0x00E9);

  // The n forms copy at most n characters and terminate after them.
  dst = Buffer(8);
  EXPECT_EQ(VekUnicode::ustrncnv(dst.data(), "abcdef", 2), 2u);
  EXPECT_EQ(S(dst.data()), u"ab");
  EXPECT_EQ(dst[3], kSentinel);
  EXPECT_EQ(VekUnicode::ustrncnv(dst.data(), bytes, 2), 2u);
  EXPECT_EQ(dst[1], 0x00E9);
  EXPECT_EQ(dst[2], 0);
  EXPECT_EQ(VekUnicode::ustrncnv(dst.data(), "ab", 10), 2u);
  EXPECT_EQ(VekUnicode::ustrncnv(dst.data(), "ab", 0), 0u);
  EXPECT_EQ(dst[0], 0);
}

TEST(CoreUnicode, NarrowingKeepsLatin1ButTheRingBufferKeepsOnlyAscii) {
  std::vector<uint16_t> src = W(u"a\x00E9\x0100" u"b");
  char out[8];
  std::memset(out, 'X', sizeof out);
  EXPECT_EQ(VekUnicode::ustrcnv(out, src.data()), 3u);
  EXPECT_STREQ(out, "a\xE9" "b");  // 0x0100 dropped, 0xE9 kept

  const char* ring = VekUnicode::ustrcnv(src.data());
  EXPECT_STREQ(ring, "ab");  // both 0xE9 and 0x0100 dropped

  std::memset(out, 'X', sizeof out);
  EXPECT_EQ(VekUnicode::ustrncnv(out, W(u"abcdef").data(), 3), 3u);
  EXPECT_STREQ(out, "abc");
  EXPECT_EQ(out[4], 'X');
}

TEST(CoreUnicode, RingBufferNeverWritesPastItsEnd) {
  char* const begin = VekUnicode::s_acUSTRCNV_BUFFER;
  char* const end = begin + VekUnicode::kConvertBufferSize;

  // A source longer than the buffer: 1,023 characters and the terminator, at the start.
  std::vector<uint16_t> longText(2000, u'x');
  longText.push_back(0);
  const char* text = VekUnicode::ustrcnv(longText.data());
  EXPECT_EQ(text, begin);
  EXPECT_EQ(std::strlen(text), 1023u);
  EXPECT_EQ(VekUnicode::s_pcUSTRCNV_BUFFER_END, end);

  // A text of exactly 1,023 units also fills the buffer exactly.
  std::vector<uint16_t> exact(1023, u'y');
  exact.push_back(0);
  text = VekUnicode::ustrcnv(exact.data());
  EXPECT_EQ(text, begin);
  EXPECT_EQ(std::strlen(text), 1023u);

  // Short texts follow each other until one no longer fits with its terminator.
  std::vector<uint16_t> ten(10, u'z');
  ten.push_back(0);
  const char* first = VekUnicode::ustrcnv(ten.data());
  EXPECT_EQ(first, begin);
  const char* second = VekUnicode::ustrcnv(ten.data());
  EXPECT_EQ(second, begin + 11);
  EXPECT_STREQ(first, "zzzzzzzzzz");  // still valid: not yet wrapped over

  std::vector<uint16_t> rest(1000, u'r');  // 22 .. 1021 and its terminator at 1022
  rest.push_back(0);
  EXPECT_EQ(VekUnicode::ustrcnv(rest.data()), begin + 22);
  EXPECT_EQ(VekUnicode::s_pcUSTRCNV_BUFFER_END, end - 1);
  std::vector<uint16_t> empty = W(u"");
  EXPECT_EQ(VekUnicode::ustrcnv(empty.data()), end - 1);  // a lone terminator still fits
  EXPECT_EQ(VekUnicode::s_pcUSTRCNV_BUFFER_END, end);
  std::vector<uint16_t> one = W(u"q");
  text = VekUnicode::ustrcnv(one.data());  // no room: back to the start
  EXPECT_EQ(text, begin);
  EXPECT_STREQ(text, "q");
}

int FormatV(uint16_t* dst, unsigned int n, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int result = VekUnicode::uvsnprintf(dst, n, format, args);
  va_end(args);
  return result;
}

TEST(CoreUnicodeFormat, ConversionsOfAnEightBitFormat) {
  std::vector<uint16_t> dst = Buffer(64);
  EXPECT_EQ(VekUnicode::usprintf(dst.data(), "%f", 1.0), 4);
  EXPECT_EQ(S(dst.data()), u"1.00");

  int n = VekUnicode::usnprintf(dst.data(), 64, "[%d|%s|%c|%f]", -42, "ok", 'Z', 2.345f);
  EXPECT_EQ(S(dst.data()), u"[-42|ok|Z|2.35]");
  EXPECT_EQ(n, 15);

  // Bytes of %s and of the format's own text are sign-extended, like the char widening.
  EXPECT_EQ(VekUnicode::usnprintf(dst.data(), 64, "\xE9%s", "\xE9"), 2);
  EXPECT_EQ(dst[0], 0xFFE9);
  EXPECT_EQ(dst[1], 0xFFE9);

  // A null string argument writes nothing rather than crashing.
  EXPECT_EQ(VekUnicode::usnprintf(dst.data(), 64, "a%sb", static_cast<const char*>(nullptr)), 2);
  EXPECT_EQ(S(dst.data()), u"ab");

  EXPECT_EQ(FormatV(dst.data(), 64, "%d-%d", 7, 8), 3);
  EXPECT_EQ(S(dst.data()), u"7-8");
}

TEST(CoreUnicodeFormat, ConversionsOfAWideFormat) {
  std::vector<uint16_t> dst = Buffer(64);
  std::vector<uint16_t> format = W(u"%s: %d \x4E2D%c");
  std::vector<uint16_t> name = W(u"Ren\x00E9\x4E2D");
  EXPECT_EQ(VekUnicode::usnprintf(dst.data(), 64, format.data(), name.data(), 3, 0x4E2D), 11);
  EXPECT_EQ(S(dst.data()), u"Ren\x00E9\x4E2D: 3 \x4E2D\x4E2D");

  std::vector<uint16_t> percentF = W(u"%f");
  EXPECT_EQ(VekUnicode::usprintf(dst.data(), percentF.data(), 1.0), 4);
  EXPECT_EQ(S(dst.data()), u"1.00");
}

TEST(CoreUnicodeFormat, TheLimitCountsTheTerminator) {
  // n = 4 holds three units of text and the terminator: 12345 becomes 123.
  std::vector<uint16_t> dst = Buffer(4);
  EXPECT_EQ(VekUnicode::usnprintf(dst.data(), 4, "%d", 12345), 3);
  EXPECT_EQ(S(dst.data()), u"123");
  EXPECT_EQ(dst[3], 0);
  EXPECT_EQ(dst[4], kSentinel);

  // Each case: the text made and that nothing was written at or past n.
  auto check = [](unsigned int n, std::vector<uint16_t>& out, int result,
                  const std::u16string& text) {
    EXPECT_EQ(S(out.data()), text) << "n = " << n;
    EXPECT_EQ(result, int(text.size())) << "n = " << n;
    EXPECT_EQ(out[n], kSentinel) << "n = " << n;
  };
  std::vector<uint16_t> out = Buffer(1);
  check(1, out, VekUnicode::usnprintf(out.data(), 1, "abc"), u"");
  out = Buffer(2);
  check(2, out, VekUnicode::usnprintf(out.data(), 2, "abc"), u"a");
  out = Buffer(3);
  check(3, out, VekUnicode::usnprintf(out.data(), 3, "%s!", "long"), u"lo");
  out = Buffer(5);
  check(5, out, VekUnicode::usnprintf(out.data(), 5, "%f", 3.14159), u"3.14");
  out = Buffer(4);
  check(4, out, VekUnicode::usnprintf(out.data(), 4, "ab%c", 'Z'), u"abZ");
  out = Buffer(3);
  check(3, out, VekUnicode::usnprintf(out.data(), 3, "ab%c", 'Z'), u"ab");
  out = Buffer(5);
  check(5, out, VekUnicode::usnprintf(out.data(), 5, "abcd"), u"abcd");

  // n = 0 leaves the destination alone.
  out = Buffer(0);
  EXPECT_EQ(VekUnicode::usnprintf(out.data(), 0, "abc"), 0);
  EXPECT_EQ(out[0], kSentinel);
}

TEST(CoreUnicodeFormat, AnUnknownConversionStopsWithMinusOne) {
  std::vector<uint16_t> dst = Buffer(16);
  EXPECT_EQ(VekUnicode::usnprintf(dst.data(), 16, "ab%xcd", 255), -1);
  EXPECT_EQ(S(dst.data()), u"ab");  // what was made so far, terminated
  EXPECT_EQ(VekUnicode::usprintf(dst.data(), "100%%"), -1);
  EXPECT_EQ(VekUnicode::usprintf(dst.data(), "trailing %"), -1);
  std::vector<uint16_t> wide = W(u"%x");
  EXPECT_EQ(VekUnicode::usprintf(dst.data(), wide.data(), 1), -1);
  EXPECT_EQ(dst[0], 0);
}

// A localized format fits the arguments a caller passes only when each conversion is the next
// one given: a text of another language that asks for a string where an int (or nothing) was
// passed would read an argument that is not there.
TEST(CoreUnicodeFormat, AFormatFitsOnlyTheArgumentsGivenInOrder) {
  struct Case {
    std::u16string_view format;
    const char* given;
    bool all, fits;
  };
  const Case cases[] = {
      {u"plain text", "", false, true},
      {u"%s", "", false, false},            // a string asked for, nothing passed
      {u"%s", "d", false, false},           // a string asked for, an int passed
      {u"%d of %s", "sd", false, false},    // the right kinds in the wrong order
      {u"%s has %d", "sd", false, true},
      {u"%s only", "sd", false, true},      // fewer conversions than arguments
      {u"%s only", "sd", true, false},      // unless every argument must be used
      {u"%s %d %d", "sdd", true, true},
      {u"%s %s", "s", false, false},        // one more than given
      {u"100%%", "s", false, false},        // the formatter has no %%
      {u"trailing %", "s", false, false},
      {u"%n", "s", false, false},
  };
  for (const Case& c : cases) {
    const std::vector<uint16_t> format = W(c.format);
    EXPECT_EQ(VekUnicode::FormatFits(format.data(), c.given, c.all), c.fits)
        << std::string(c.format.begin(), c.format.end()) << " given " << c.given;
  }
  EXPECT_FALSE(VekUnicode::FormatFits(nullptr, ""));
}

}  // namespace
