// The loading screen's light indicator: one step per update however much time passes, the
// accumulator keeping the rest; the step modes; the ring's layout; the fading of the lights.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/VuvColor.h"
#include "ui/LoadDisplay.h"

namespace {

using Indicator = LoadDisplay::ProgressIndicator;

constexpr VuvColor kWhite{255, 255, 255, 255};

// count lights on a ring of radius 10, no textures, one colour.
void MakeRing(Indicator& lights, int count, float rate, Indicator::LEDModeT mode) {
  lights.Init(count, 0.0f, nullptr, 0, &kWhite, 1, 10.0f, rate, mode);
}

}  // namespace

TEST(UiLoadLights, OneStepPerUpdateTheAccumulatorKeepsTheRest) {
  struct Case {
    float rate;
    float accumulated[3];  // after each of three updates of 0.1 s
  };
  const Case cases[] = {{12.0f, {0.2f, 0.4f, 0.6f}}, {30.0f, {2.0f, 4.0f, 6.0f}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    Indicator lights;
    MakeRing(lights, 30, c.rate, Indicator::kStepForward);
    for (int i = 0; i < 3; ++i) {
      lights.Update(0.1f);
      EXPECT_EQ(lights.GetCurrent(), i + 1);
      EXPECT_NEAR(lights.GetAccumulator(), c.accumulated[i], 1e-4f);
    }
  }
  // Below one step nothing moves.
  Indicator slow;
  MakeRing(slow, 30, 12.0f, Indicator::kStepForward);
  slow.Update(0.05f);
  EXPECT_EQ(slow.GetCurrent(), 0);
  EXPECT_FLOAT_EQ(slow.GetBrightness(0), 0.0f);
}

TEST(UiLoadLights, StepModes) {
  struct Case {
    Indicator::LEDModeT mode;
    int count;
    std::vector<int> sequence;
  };
  const Case cases[] = {
      {Indicator::kStepForward, 3, {1, 2, 0, 1, 2, 0}},
      {Indicator::kBounce, 3, {1, 2, 1, 0, 1, 2}},
      {Indicator::kBounce, 1, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << ", " << c.count << " lights");
    Indicator lights;
    MakeRing(lights, c.count, 10.0f, c.mode);
    std::vector<int> seen;
    for (size_t i = 0; i < c.sequence.size(); ++i) {
      lights.Update(0.1f);
      seen.push_back(lights.GetCurrent());
    }
    EXPECT_EQ(seen, c.sequence);
  }
  Indicator random;
  MakeRing(random, 5, 10.0f, Indicator::kRandom);
  for (int i = 0; i < 50; ++i) {
    random.Update(0.1f);
    ASSERT_GE(random.GetCurrent(), 0);
    ASSERT_LT(random.GetCurrent(), 5);
  }
}

TEST(UiLoadLights, ARingPlacesItsLightsTurnedOutwards) {
  Indicator lights;
  MakeRing(lights, 4, 12.0f, Indicator::kStepForward);
  ASSERT_EQ(lights.GetCount(), 4);
  EXPECT_EQ(lights.GetChildren().GetCount(), 4);
  EXPECT_FLOAT_EQ(lights.GetExtent(), 10.0f);
  const float expected[4][2] = {{10, 0}, {0, 10}, {-10, 0}, {0, -10}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const VekMatrix& m = lights.GetLight(i).mMatrix;
    EXPECT_NEAR(m[3][0], expected[i][0], 1e-3f);
    EXPECT_NEAR(m[3][1], expected[i][1], 1e-3f);
    // Turned by 90 degrees per light: its X axis points away from the centre.
    EXPECT_NEAR(m[0][0], expected[i][0] / 10.0f, 1e-3f);
    EXPECT_NEAR(m[0][1], expected[i][1] / 10.0f, 1e-3f);
  }
  // A second Init releases the first lights.
  MakeRing(lights, 6, 12.0f, Indicator::kStepForward);
  EXPECT_EQ(lights.GetCount(), 6);
  EXPECT_EQ(lights.GetChildren().GetCount(), 6);
}

TEST(UiLoadLights, ARowLaysItsLightsOutFromTheLeft) {
  Indicator row;
  row.InitRow(3, 4.0f, nullptr, 0, &kWhite, 1, 12.0f, Indicator::kStepForward);
  ASSERT_EQ(row.GetCount(), 3);
  // Without textures each light is 0 wide: 0, 4, 8; the extent leaves out the last spacing.
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(row.GetLight(i).mMatrix[3][0], 4.0f * float(i));
  EXPECT_FLOAT_EQ(row.GetExtent(), 8.0f);
}

TEST(UiLoadLights, LightsFadeByFivePercentAStep) {
  const VuvColor blue{100, 200, 250, 128};
  Indicator lights;
  lights.Init(30, 0.0f, nullptr, 0, &blue, 1, 55.0f, 12.0f, Indicator::kStepForward);
  lights.Update(0.1f);
  ASSERT_EQ(lights.GetCurrent(), 1);
  EXPECT_FLOAT_EQ(lights.GetBrightness(1), 1.0f);
  EXPECT_EQ(lights.GetLight(1).mColor, blue);
  for (int i = 0; i < 20; ++i) lights.Update(0.1f);
  EXPECT_NEAR(lights.GetBrightness(1), std::pow(0.95f, 20.0f), 1e-4f);
  EXPECT_NEAR(lights.GetBrightness(1), 0.358f, 1e-3f);
  // The colour follows, truncated, with the colour's own alpha.
  const float b = lights.GetBrightness(1);
  const VuvColor faded = lights.GetLight(1).mColor;
  EXPECT_EQ(faded.r, uint8_t(100.0f * b));
  EXPECT_EQ(faded.g, uint8_t(200.0f * b));
  EXPECT_EQ(faded.b, uint8_t(250.0f * b));
  EXPECT_EQ(faded.a, 128);
  // A light never lit stays dark.
  EXPECT_FLOAT_EQ(lights.GetBrightness(29), 0.0f);
}
