// The engine-wide helpers: millibels, the power-of-two test, debug messages, random numbers.

#include <gtest/gtest.h>

#include <string>

#include "sound/snd/SndGlobals.h"

namespace {

// The scale is 2000 * log10(linear), held within -10000..0: 0.5 gives -602.06, hence -602, while
// 0.000009 would give about -10092 and 2.0 about +602, so both are cut to the limits.
TEST(SndGlobals, ConvertLinearToLogGivesMillibels) {
  struct Case {
    float linear;
    int millibels;
  };
  const Case cases[] = {{0.0f, -10000}, {0.000009f, -10000}, {0.1f, -2000},
                        {0.5f, -602},   {1.0f, 0},           {2.0f, 0}};
  for (const Case& c : cases) EXPECT_EQ(Snd::ConvertLinearToLog(c.linear), c.millibels) << c.linear;
}

// Zero needs a refusal of its own: it has no bit set, yet the usual n & (n - 1) test gives 0 for
// it too.
TEST(SndGlobals, IsBase2) {
  struct Case {
    uint32_t n;
    bool base2;
  };
  const Case cases[] = {{0, false}, {1, true}, {6, false}, {64, true}, {0x80000000u, true},
                        {0x80000001u, false}};
  for (const Case& c : cases) EXPECT_EQ(Snd::IsBase2(c.n), c.base2) << c.n;
}

std::string gLastMessage;
void Capture(const char* text) { gLastMessage = text; }

TEST(SndGlobals, DebugMessagesAreBoundedAndEndTheLine) {
  Snd::WarningFunction saved = Snd::Globals::smWarningFunction;
  Snd::Globals::smWarningFunction = &Capture;
  Snd::PrintDebugMessage("bank %u of %s", 3u, "core");
  EXPECT_EQ(gLastMessage, "bank 3 of core\n");
  const std::string longText(5000, 'x');
  Snd::PrintDebugMessage("%s", longText.c_str());
  // Of the 5000 characters 2046 remain, which leaves room for the newline and the terminator.
  ASSERT_EQ(gLastMessage.size(), 2047u);  // the 2048-byte buffer with its terminator
  EXPECT_EQ(gLastMessage.back(), '\n');
  Snd::Globals::smWarningFunction = saved;
}

TEST(SndGlobals, RandomFloatTakesTwoStepsOfTheGenerator) {
  Snd::sndRandom = 12345u;
  const uint32_t r1 = 12345u * 1664525u + 1013904223u;
  const uint32_t r2 = r1 * 1664525u + 1013904223u;
  // The upper halves of both steps form one word, r2's on top. Its top 23 bits become the mantissa
  // under the exponent of 1.0, a float in [1, 2); subtracting 1 gives [0, 1).
  const uint32_t bits = (((r1 >> 16) | (r2 & 0xFFFF0000u)) >> 9) | 0x3F800000u;
  float expected;
  std::memcpy(&expected, &bits, sizeof expected);
  EXPECT_EQ(Snd::RandomFloat(), expected - 1.0f);
  EXPECT_EQ(Snd::sndRandom, r2);
  for (int i = 0; i < 1000; ++i) {
    const float v = Snd::RandomVariation(10.0f, 2.0f);
    ASSERT_GE(v, 8.0f);
    ASSERT_LT(v, 12.0f);
  }
}

}  // namespace
