// The AI's queries on command posts.
#include <gtest/gtest.h>

#include <cmath>

#include "ai/AIUtil.h"
#include "support/TestSphereBody.h"
#include "tests/rules/BattleFixture.h"

namespace {

class AiPostQueries : public BattleFixture {};

class SpeedObject : public TestGameObject {
 public:
  float GetMaxSpeed() const override { return maxSpeed; }
  float maxSpeed = 0.0f;
};

// Posts without a capture region: near within 10 m of a standing carrier (5 m plus the radii,
// raised to 10), within 30 m of one that can move; a carrier 19 m away from where it was
// ordered has not moved; a main side is in its end game at 25 reinforcements and at none, not
// at 26.
TEST_F(AiPostQueries, NearMovedAndEndGame) {
  SpeedObject standing, rolling;
  rolling.maxSpeed = 5.0f;
  rolling.matrix.GetTranslation() = VekVector3{100.0f, 0.0f, 0.0f};
  CommandPost* still = CommandPost::BuildPost(&standing, &def);
  CommandPost* moving = CommandPost::BuildPost(&rolling, &def);
  ASSERT_TRUE(still && moving);
  SpeedObject unit;
  TestPosition& seat = unit.AddDriver();
  struct Case {
    const CommandPost* post;
    float x;
    bool near;
  };
  const Case cases[] = {
      {still, 9.9f, true}, {still, 10.0f, false}, {moving, 129.9f, true}, {moving, 130.0f, false}};
  for (const Case& c : cases) {
    unit.matrix.GetTranslation() = VekVector3{c.x, 0.0f, 0.0f};
    EXPECT_EQ(AIUtil::IsNearPost(&seat, c.post, {}), c.near) << c.x;
  }
  EXPECT_EQ(AIUtil::GetCommandPostPos(moving), (VekVector3{100.0f, 0.0f, 0.0f}));
  const VekVector3 offset = AIUtil::GetCommandPostOffset(still);
  EXPECT_LE(std::fabs(offset.x), 3.0f);
  EXPECT_LE(std::fabs(offset.z), 3.0f);
  EXPECT_EQ(offset.y, 0.0f);

  unit.matrix.GetTranslation() = VekVector3{};
  EXPECT_FALSE(
      AIUtil::HasCPMoved(moving, &seat, nullptr, VekVector3{81.0f, 0.0f, 0.0f}, -100.0f, {}));
  EXPECT_TRUE(AIUtil::HasCPMoved(moving, &seat, nullptr, VekVector3{79.0f, 0.0f, 0.0f}, -100.0f,
                                 VekVector3{10.0f, 0.0f, 0.0f}));  // it walked away from it
  EXPECT_FALSE(AIUtil::HasCPMoved(nullptr, &seat, nullptr, {}, -100.0f, {}));

  Side(1).SetReinforcementCount(0);
  EXPECT_TRUE(AIUtil::IsEndGame(1));
  Side(1).SetReinforcementCount(26);
  EXPECT_FALSE(AIUtil::IsEndGame(1));
  Side(1).SetReinforcementCount(25);
  EXPECT_TRUE(AIUtil::IsEndGame(1));
  EXPECT_FALSE(AIUtil::IsEndGame(3));
}

// Without a capture region the near radius counts the collision spheres of the unit and of the
// carrier: 5 m plus both radii (at least 10), 20 m more for a carrier that can move.
TEST_F(AiPostQueries, TheNearRadiusCountsTheCollisionSpheres) {
  SpeedObject standing, rolling;
  rolling.maxSpeed = 5.0f;
  rolling.matrix.GetTranslation() = VekVector3{100.0f, 0.0f, 0.0f};
  CommandPost* still = CommandPost::BuildPost(&standing, &def);
  CommandPost* moving = CommandPost::BuildPost(&rolling, &def);
  ASSERT_TRUE(still && moving);
  SpeedObject unit;
  TestPosition& seat = unit.AddDriver();
  TestSphereBody unitBody(&unit, VekVector3{}, 0.5f);
  unit.collision = &unitBody;
  struct Case {
    const CommandPost* post;
    float carrierRadius;
    float x;
    bool near;
  };
  const Case cases[] = {
      {still, 2.0f, 9.9f, true},       // 7.5 raised to 10
      {still, 2.0f, 10.0f, false},
      {still, 9.0f, 14.4f, true},      // 14.5
      {still, 9.0f, 14.5f, false},
      {moving, 8.0f, 133.4f, true},    // 13.5 + 20
      {moving, 8.0f, 133.5f, false},
  };
  for (const Case& c : cases) {
    SpeedObject& carrier = c.post == still ? standing : rolling;
    TestSphereBody carrierBody(&carrier, carrier.matrix.GetTranslation(), c.carrierRadius);
    carrier.collision = &carrierBody;
    unit.matrix.GetTranslation() = VekVector3{c.x, 0.0f, 0.0f};
    EXPECT_EQ(AIUtil::IsNearPost(&seat, c.post, {}), c.near) << c.carrierRadius << " " << c.x;
    carrier.collision = nullptr;
  }
  unit.collision = nullptr;
}

}  // namespace
