#include "core/VekMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

namespace {

// Initialised dynamically before main: the table must already be built by then.
const float kSineAtStaticInit = VekMath::Sin(std::numbers::pi_v<float> / 2.0f);

const VekSinCosEntry& Entry(int i) { return __TheSinCosTable.entry[i & VekMath::kTableMask]; }

TEST(CoreMath, TableHoldsOneTurn) {
  EXPECT_EQ(Entry(0).sin, 0.0f);
  EXPECT_EQ(Entry(0).cos, 1.0f);
  EXPECT_EQ(Entry(512).sin, 1.0f);
  EXPECT_NEAR(Entry(512).cos, 0.0f, 1e-7f);
  EXPECT_NEAR(Entry(1024).sin, 0.0f, 1e-7f);
  EXPECT_EQ(Entry(1024).cos, -1.0f);
  EXPECT_EQ(Entry(1536).sin, -1.0f);
  // The entry angles are float products: near a full turn they carry its rounding (2.4e-7).
  EXPECT_NEAR(Entry(2047).sin, -VekMath::kTableStep, 5e-7f);
}

TEST(CoreMath, TableIsReadyForStaticInitialisers) { EXPECT_EQ(kSineAtStaticInit, 1.0f); }

TEST(CoreMath, SinCosAtTheTableEdges) {
  struct Case {
    const char* name;
    float angle;
    float sine;
    float cosine;
  };
  const float pi = std::numbers::pi_v<float>;
  const Case exact[] = {
      {"zero", 0.0f, 0.0f, 1.0f},
      // π/2 lands exactly on entry 512.
      {"quarter turn", pi / 2.0f, Entry(512).sin, Entry(512).cos},
      {"first step", VekMath::kTableStep, Entry(1).sin, Entry(1).cos},
  };
  for (const Case& c : exact) {
    SCOPED_TRACE(c.name);
    float s;
    float co;
    VekMath::SinCos(&s, &co, c.angle);
    EXPECT_EQ(s, c.sine);
    EXPECT_EQ(co, c.cosine);
    EXPECT_EQ(VekMath::Sin(c.angle), c.sine);
    EXPECT_EQ(VekMath::Cos(c.angle), c.cosine);
  }
}

TEST(CoreMath, TableSineFollowsTheLibraryWithinItsResolution) {
  // Interpolation is good to step² / 8 (1.2e-6) for positive angles; negative ones
  // extrapolate up to a whole step, good to step² (9.4e-6). The float product of angle and
  // index scale adds a little for larger angles.
  struct Case {
    const char* name;
    float angle;
  };
  const float twoPi = 2.0f * std::numbers::pi_v<float>;
  const Case cases[] = {
      {"between two entries", 0.5f * VekMath::kTableStep},
      {"last segment wraps to entry 0", twoPi - 0.5f * VekMath::kTableStep},
      {"just below a full turn", std::nextafter(twoPi, 0.0f)},
      {"one turn plus", twoPi + 0.3f},
      {"five turns plus", 5.0f * twoPi + 1.0f},
      {"negative, inside the first segment", -0.001f},
      {"negative quarter turn", -std::numbers::pi_v<float> / 2.0f},
      {"negative, several turns", -20.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double tolerance = c.angle < 0.0f ? 1.1e-5 : 3e-6;
    EXPECT_NEAR(VekMath::Sin(c.angle), std::sin(double(c.angle)), tolerance);
    EXPECT_NEAR(VekMath::Cos(c.angle), std::cos(double(c.angle)), tolerance);
  }
  for (float a = -12.0f; a <= 12.0f; a += 0.0137f) {
    const double tolerance = a < 0.0f ? 1.1e-5 : 3e-6;
    ASSERT_NEAR(VekMath::Sin(a), std::sin(double(a)), tolerance) << a;
    ASSERT_NEAR(VekMath::Cos(a), std::cos(double(a)), tolerance) << a;
  }
}

TEST(CoreMath, NegativeAnglesExtrapolateFromTheTruncatedSegment) {
  // x = -0.25 truncates to index 0 with f = -0.25: the value continues the segment from
  // entry 0 to entry 1 backwards instead of using the segment from entry 2047.
  const float angle = -0.25f / VekMath::kIndexPerRadian;
  const float f = angle * VekMath::kIndexPerRadian;
  EXPECT_EQ(VekMath::Sin(angle), (1.0f - f) * Entry(0).sin + f * Entry(1).sin);
  EXPECT_EQ(VekMath::Cos(angle), (1.0f - f) * Entry(0).cos + f * Entry(1).cos);
}

TEST(CoreMath, SineRepeatsEveryTurn) {
  const float twoPi = 2.0f * std::numbers::pi_v<float>;
  for (float x : {0.1f, 1.0f, 2.5f, 4.0f}) {
    EXPECT_NEAR(VekMath::Sin(twoPi + x), VekMath::Sin(x), 2e-6f) << x;
    EXPECT_NEAR(VekMath::Cos(twoPi + x), VekMath::Cos(x), 2e-6f) << x;
  }
}

TEST(CoreMath, HugeAndNonFiniteAngles) {
  // Beyond 32-bit indices the index is taken modulo the table (no overflow in the cast).
  for (float angle : {1e10f, -1e10f, 1e30f, -1e30f}) {
    SCOPED_TRACE(angle);
    const float x = angle * VekMath::kIndexPerRadian;
    const int64_t index = static_cast<int64_t>(std::fmod(double(x), 4096.0 * 1024.0 * 1024.0));
    EXPECT_EQ(VekMath::Sin(angle), Entry(static_cast<int>(index & VekMath::kTableMask)).sin);
    EXPECT_EQ(VekMath::Cos(angle), Entry(static_cast<int>(index & VekMath::kTableMask)).cos);
  }
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // 3e38 is finite, but its index is not.
  for (float angle : {nan, inf, -inf, 3e38f}) {
    float s = 0.0f;
    float c = 0.0f;
    VekMath::SinCos(&s, &c, angle);
    EXPECT_TRUE(std::isnan(s));
    EXPECT_TRUE(std::isnan(c));
  }
}

TEST(CoreMath, Atan2TakesYThenX) {
  EXPECT_FLOAT_EQ(VekMath::Atan2(1.0f, 0.0f), std::numbers::pi_v<float> / 2.0f);
  EXPECT_FLOAT_EQ(VekMath::Atan2(0.0f, -1.0f), std::numbers::pi_v<float>);
  EXPECT_FLOAT_EQ(VekMath::Atan2(-1.0f, 1.0f), -std::numbers::pi_v<float> / 4.0f);
  EXPECT_EQ(VekMath::Atan2(0.0f, 1.0f), 0.0f);
}

}  // namespace
