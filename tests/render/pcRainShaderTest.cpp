#include "render/shaders/pcRainShader.h"

#include <gtest/gtest.h>

namespace {

// The alpha scale by the streak's size on screen: capped, behind the camera at the cap, zero
// for a zero width (also at depth 0, where it would be 0 / 0).
TEST(RenderRainShader, AlphaByScreenWidth) {
  struct Case {
    uint8_t alpha;
    float width, maxScale, F, depth;
    uint8_t expected;
  };
  const Case cases[] = {
      {200, 0.02f, 2.0f, 1000.0f, 40.0f, 100},   // k = 20 / 40
      {200, 0.02f, 2.0f, 1000.0f, 5.0f, 255},    // k capped at 2: 400 clamps to 255
      {100, 0.02f, 2.0f, 1000.0f, 20.0f, 100},   // k = 1
      {100, 0.02f, 2.0f, 1000.0f, -3.0f, 200},   // behind the camera: the cap
      {100, 0.02f, 2.0f, 1000.0f, 0.0f, 200},    // at the eye: the cap
      {100, 0.0f, 2.0f, 1000.0f, 0.0f, 0},       // no width at depth 0
      {100, 0.0f, 2.0f, 1000.0f, 10.0f, 0},      // no width
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pcRainShader::ScaledAlpha(c.alpha, c.width, c.maxScale, c.F, c.depth), c.expected)
        << c.width << " at " << c.depth;
  }
}

}  // namespace
