#include "core/VekByte.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Every float, in range or not, a number or not, gives a defined byte or whole number.
TEST(VekByte, EveryFloatGivesADefinedResult) {
  struct Case {
    float v;
    uint8_t clamped;   // ClampedByte(v)
    uint8_t fraction;  // FractionByte(v)
    int32_t whole;     // WholePartOrZero(v)
  };
  const Case cases[] = {
      {0.0f, 0, 0, 0},
      {0.5f, 0, 127, 0},
      {1.0f, 1, 255, 1},
      {-0.5f, 0, 0, 0},
      {128.9f, 128, 255, 128},
      {254.99f, 254, 255, 254},
      {255.0f, 255, 255, 255},
      {300.0f, 255, 255, 300},
      {-300.0f, 0, 0, -300},
      {3e9f, 255, 255, 0},
      {-3e9f, 0, 0, 0},
      {3.4e38f, 255, 255, 0},
      {kInf, 255, 255, 0},
      {-kInf, 0, 0, 0},
      {kNaN, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(vek::ClampedByte(c.v), c.clamped);
    EXPECT_EQ(vek::FractionByte(c.v), c.fraction);
    EXPECT_EQ(vek::WholePartOrZero(c.v), c.whole);
  }
}

}  // namespace
