#include "core/VuvColor.h"

#include <gtest/gtest.h>

namespace {

TEST(CoreColor, ByteHuesAreSoftenedWhereFloatHuesArePure) {
  EXPECT_EQ(VuvColor::VUV, (VuvColor{223, 32, 32, 255}));
  EXPECT_EQ(VuvColorValue::VUV, (VuvColorValue{1.0f, 0.0f, 0.0f, 1.0f}));
  EXPECT_EQ(VuvColor::YELLOW, (VuvColor{223, 223, 32, 255}));
  EXPECT_EQ(VuvColorValue::LTGREY, (VuvColorValue{0.75f, 0.75f, 0.75f, 1.0f}));
  EXPECT_EQ(DEFAULT_CONSOLE_BACKGROUND_COLOR, (VuvColor{0, 128, 0, 230}));
  // Usable where a constant expression is needed (static colour tables).
  static_assert(VuvColor::WHITE.a == 255 && DEFAULT_CONSOLE_TEXT_COLOR.b == 50);
}

}  // namespace
