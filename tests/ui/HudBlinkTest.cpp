#include "ui/detail/HudBlink.h"

#include <gtest/gtest.h>

namespace {

// A blend weight past 0..1 (a firing weapon's flash on the map from a state timer the wire brought
// beyond its duration) stays within the byte instead of converting a value no byte holds.
TEST(HudBlink, BlendWeightsBeyondZeroToOneStayWithinTheByte) {
  struct Case {
    uint8_t a, b;
    float f;
    uint8_t expected;
  };
  const Case cases[] = {
      {0, 255, 0.0f, 0},     {0, 255, 1.0f, 255},  {100, 200, 0.5f, 150},
      {0, 255, 2.0f, 255},   {255, 0, 2.0f, 0},    {0, 255, -1.0f, 0},
      {255, 0, -1.0f, 255},  {0, 255, 1e30f, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.f);
    EXPECT_EQ(hud_detail::Blend(c.a, c.b, c.f), c.expected);
  }
}

}  // namespace
