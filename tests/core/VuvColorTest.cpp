/*
 * Pins the colour constants and arithmetic of the byte and float colour types. The constants
 * differ between the two on purpose of the checks: a byte hue is not its float namesake scaled by
 * 255. Byte blends round to nearest, whereas float-to-byte conversion truncates and wraps, so the
 * same half value gives 128 in one and 127 in the other.
 */
#include "core/VuvColor.h"

#include <gtest/gtest.h>

namespace {

TEST(CoreColor, ByteHuesAreSoftenedWhereFloatHuesArePure) {
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(VuvColor::VUV, (VuvColor{223, 32, 32, 255}));
  EXPECT_EQ(VuvColorValue::VUV, (VuvColorValue{1.0f, 0.0f, 0.0f, 1.0f}));
  EXPECT_EQ(VuvColor::YELLOW, (VuvColor{223, 223, 32, 255}));
  EXPECT_EQ(VuvColorValue::LTGREY, (VuvColorValue{0.75f, 0.75f, 0.75f, 1.0f}));
  EXPECT_EQ(DEFAULT_CONSOLE_BACKGROUND_COLOR, (VuvColor{0, 128, 0, 230}));
  // Usable where a constant expression is needed (static colour tables).
  static_assert(VuvColor::WHITE.a == 255 && DEFAULT_CONSOLE_TEXT_COLOR.b == 50);
}

}  // namespace

namespace {

// The colour operations' edge cases: rounding of the modulated product and of the blend,
// and the unclamped wrap of float channels converted to bytes.
TEST(CoreColor, OperationsRoundAndWrapAsTheirTablesSay) {
  struct Case {
    const char* what;
    VuvColor got;
    VuvColor expected;
  };
  // Products divide by 255: 128 * 128 / 255 is about 64.25, giving 64. In conversion, 1.5 * 255 =
  // 382.5 truncates to 382 and wraps to 126; -127.5 truncates to -127 and wraps to 129.
  const Case cases[] = {
      {"product", VuvColor{255, 128, 0, 255} * VuvColor{128, 128, 128, 128}, {128, 64, 0, 128}},
      {"product with white keeps", VuvColor{17, 200, 1, 99} * VuvColor::WHITE, {17, 200, 1, 99}},
      {"black to white at half",
       VuvColor::Interpolate({0, 0, 0, 0}, {255, 255, 255, 255}, 0.5f),
       {128, 128, 128, 128}},
      {"blend ends",
       VuvColor::Interpolate({10, 20, 30, 40}, {50, 60, 70, 80}, 1.0f),
       {50, 60, 70, 80}},
      {"new alpha", VuvColor(VuvColor::VUV, 7), {223, 32, 32, 7}},
      {"value to bytes",
       static_cast<VuvColor>(VuvColorValue{1.0f, 0.5f, 0.0f, 1.0f}),
       {255, 127, 0, 255}},
      {"above 1 wraps",
       static_cast<VuvColor>(VuvColorValue{1.5f, 0.0f, 0.0f, 0.0f}),
       {126, 0, 0, 0}},
      {"below 0 wraps",
       static_cast<VuvColor>(VuvColorValue{-0.5f, 0.0f, 0.0f, 0.0f}),
       {129, 0, 0, 0}},
      {"beyond any integer",
       static_cast<VuvColor>(VuvColorValue{1e30f, 0.0f, 0.0f, 0.0f}),
       {0, 0, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
  // Alpha stays 1 because both ends are opaque.
  EXPECT_EQ(VuvColorValue::Interpolate(VuvColorValue::BLACK, VuvColorValue::WHITE, 0.25f),
            (VuvColorValue{0.25f, 0.25f, 0.25f, 1.0f}));
}

}  // namespace
