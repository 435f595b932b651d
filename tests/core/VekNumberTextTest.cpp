// Numbers read from outside text: finite ones as scanf's "%f" reads them, the rest refused
// with a bounded warning whose count each state starts again.

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "core/StateReset.h"
#include "core/VekNumberText.h"
#include "support/LogCapture.h"

TEST(VekNumberText, OnlyAFiniteNumberIsTaken) {
  struct Case {
    const char* text;
    bool read;
    float value;  // when read
    int used;     // characters the reader moved past
  };
  const Case cases[] = {
      {"  2.5 rest", true, 2.5f, 5},  {"-3e2", true, -300.0f, 4},  {"+.5", true, 0.5f, 3},
      {"1e-50", true, 0.0f, 5},       {"nan", false, 0.0f, 0},     {"-inf", false, 0.0f, 0},
      {"infinity", false, 0.0f, 0},   {"1e39", false, 0.0f, 0},    {"-3.5e38", false, 0.0f, 0},
      {"x1", false, 0.0f, 0},         {"--1", false, 0.0f, 0},     {"", false, 0.0f, 0},
  };
  StateReset::RunAll();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    float value = 7.0f;
    const char* p = c.text;
    EXPECT_EQ(vek_text::ReadFloat(p, value), c.read);
    EXPECT_EQ(value, c.read ? c.value : 7.0f);
    EXPECT_EQ(p - c.text, c.used);
  }
  // A list stops at the first value that is not a finite number.
  float v[3] = {9.0f, 9.0f, 9.0f};
  EXPECT_EQ(vek_text::ReadFloats("1 2 inf", v, 3), 2);
  EXPECT_EQ(v[2], 9.0f);
  float kept = 4.0f;
  EXPECT_FALSE(vek_text::SetFloat(nullptr, kept));
  EXPECT_FALSE(vek_text::SetFloat("nan", kept));
  EXPECT_EQ(kept, 4.0f);
}

// Whole numbers as scanf's "%d" and "%i" read them, except that one an int cannot hold is
// refused where scanf keeps its low bits ("4294967303" read as 7).
TEST(VekNumberText, OnlyAWholeNumberAnIntHoldsIsTaken) {
  struct Case {
    const char* text;
    int base;
    bool read;
    int value;  // when read
    int used;   // characters the reader moved past
  };
  const Case cases[] = {
      {" 12 rest", 10, true, 12, 3},       {"-2147483648", 10, true, INT_MIN, 11},
      {"2147483647", 10, true, INT_MAX, 10}, {"2147483648", 10, false, 0, 0},
      {"4294967303", 10, false, 0, 0},     {"-99999999999999999999", 10, false, 0, 0},
      {"0x10", 0, true, 16, 4},            {"0x10", 10, true, 0, 1},
      {"010", 0, true, 8, 3},              {"+7", 10, true, 7, 2},
      {"--1", 10, false, 0, 0},            {"- 1", 10, false, 0, 0},
      {"x1", 10, false, 0, 0},             {"", 10, false, 0, 0},
  };
  StateReset::RunAll();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int value = 5;
    const char* p = c.text;
    EXPECT_EQ(vek_text::ReadInt(p, value, c.base), c.read);
    EXPECT_EQ(value, c.read ? c.value : 5);
    EXPECT_EQ(p - c.text, c.used);
  }
  LogCapture log;
  int kept = 3;
  EXPECT_FALSE(vek_text::SetInt("4294967303", kept));
  EXPECT_FALSE(vek_text::SetInt(nullptr, kept));
  EXPECT_EQ(kept, 3);
  EXPECT_TRUE(log.Contains("property value \"4294967303\" is not a whole number an int holds; refused"));
  // A list stops at the first number it cannot take.
  int values[4] = {9, 9, 9, 9};
  EXPECT_EQ(vek_text::ReadInts("1 -2 4294967303 4", values, 4), 2);
  EXPECT_EQ(values[1], -2);
  EXPECT_EQ(values[2], 9);
  EXPECT_EQ(vek_text::ReadInts(" 5 6 7", values, 2), 2);
  EXPECT_EQ(values[1], 6);
}

TEST(VekNumberText, WarningsAreBoundedAndEachStateStartsTheirCountAgain) {
  for (int state = 0; state < 2; ++state) {
    StateReset::RunAll();
    LogCapture log;
    float value = 0.0f;
    for (int i = 0; i < 20; ++i) vek_text::SetFloat(("nan" + std::to_string(i)).c_str(), value);
    EXPECT_TRUE(log.Contains("property value \"nan\" is not a finite number; refused")) << state;
    EXPECT_TRUE(log.Contains("refused without a warning")) << state;
    EXPECT_EQ(log.Count(), 9u) << state;
  }
}
