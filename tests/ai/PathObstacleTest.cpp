#include "ai/path/Obstacle.h"

#include <gtest/gtest.h>

#include "ai/path/PathFinder.h"
#include "tests/ai/PathTestWorld.h"

namespace {

using AIPathObstacle = PathTestWorld;

// One box at the origin, half sizes 2 x 2, blocking soldiers; units of radius 0.5 see it
// widened to 2.5.
TEST_F(AIPathObstacle, LegsAgainstOneBox) {
  Box(0, 0, 2, 2);
  struct Case {
    const char* name;
    VekVector3 from, to;
    uint32_t cls;
    bool hit;            // FindClosestObstacleIntersection
    bool trivialHit;     // TestTrivialStraightLineHit
    float squaredDistance;  // to the cut, when hit
  } cases[] = {
      {"straight through", {-5, 0, 0}, {5, 0, 0}, 1, true, true, 6.25f},
      {"grazing a corner", {1.8f, 0, 3}, {3, 0, 1.8f}, 1, true, true, 0.0f},
      {"both ends inside", {-1, 0, 0}, {1, 0, 1}, 1, false, false, 0},
      {"along a side", {2.5f, 0, -1}, {2.5f, 0, 1}, 1, false, false, 0},
      {"another class", {-5, 0, 0}, {5, 0, 0}, 2, false, false, 0},
      {"under 0.01 m across the edge", {2.498f, 0, 0}, {2.505f, 0, 0}, 1, true, false, 0.0f},
      {"beside the box", {-5, 0, 3}, {5, 0, 3}, 1, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Obstacle* o = nullptr;
    float dist = -1;
    EXPECT_EQ(PathFinder::FindClosestObstacleIntersection(c.from, c.to, 0.5f, c.cls, &o, &dist),
              c.hit);
    EXPECT_EQ(PathFinder::TestTrivialStraightLineHit(c.from, c.to, 0.5f, c.cls), c.trivialHit);
    if (c.hit && c.squaredDistance > 0) {
      EXPECT_NEAR(dist, c.squaredDistance, 1e-4f);
    }
  }
}

TEST_F(AIPathObstacle, ValidPoints) {
  Box(0, 0, 2, 2);
  const Obstacle* o = nullptr;
  EXPECT_TRUE(PathFinder::IsPointValid({2.5f, 0, 0}, 0.5f, 1, &o));  // on the widened edge
  EXPECT_EQ(o, nullptr);
  EXPECT_FALSE(PathFinder::IsPointValid({2.49f, 0, 0}, 0.5f, 1, &o));
  EXPECT_NE(o, nullptr);
  EXPECT_TRUE(PathFinder::IsPointValid({0, 0, 0}, 0.5f, 2));

  VekVector3 p{1.9f, 7.0f, 0.5f};
  ASSERT_TRUE(PathFinder::GetClosestValidPoint(gVectorZero, p, 0.5f, 1));
  EXPECT_NEAR(p.x, 2.51f, 1e-5f);
  EXPECT_EQ(p.y, 7.0f);
  EXPECT_EQ(p.z, 0.5f);
  VekVector3 free{9, 1, 9};
  EXPECT_TRUE(PathFinder::GetClosestValidPoint(gVectorZero, free, 0.5f, 1));
  EXPECT_EQ(free, (VekVector3{9, 1, 9}));
  // A neighbour covering the nearest side sends the point to the next nearest.
  Box(4.5f, 0, 2, 4);
  VekVector3 q{1.9f, 0, 0.5f};
  ASSERT_TRUE(PathFinder::GetClosestValidPoint(gVectorZero, q, 0.5f, 1));
  EXPECT_NEAR(q.z, 2.51f, 1e-5f);
}

// A wide unit's push looks a whole radius to the side of its leg: a barrier filed in the grid row
// beside the leg's row, whose sides widened by the radius reach over the leg, still cuts it.
TEST_F(AIPathObstacle, AWideUnitsPushSearchesItsWholeWidth) {
  Box(30, 34, 1, 1);  // filed by its low corner in the row of 32 m cells from z = 32
  VekVector3 to{60, 0, 24}, normal{0, 0, 0};
  EXPECT_TRUE(PathFinder::PushValidPoint({0, 0, 24}, to, normal, 12.0f, 1));
  EXPECT_LT(to.x, 30.0f);
  EXPECT_EQ(to.z, 24.0f);
  // A narrower unit passes beside the barrier.
  VekVector3 wide{60, 0, 24};
  EXPECT_FALSE(PathFinder::PushValidPoint({0, 0, 24}, wide, normal, 5.0f, 1));
  EXPECT_EQ(wide.x, 60.0f);
}

TEST_F(AIPathObstacle, CornersAndPush) {
  Box(20, 0, 1, 1);  // filed first: the push must still settle on the nearer box
  Box(10, 0, 1, 1);
  VekVector3 to{30, 0, 0}, normal{0, 0, 0};
  EXPECT_TRUE(PathFinder::PushValidPoint({0, 0, 0}, to, normal, 0.0f, 1));
  EXPECT_NEAR(to.x, 9.0f, 1e-4f);
  EXPECT_NEAR(normal.x, -1.0f, 1e-6f);
  VekVector3 clear{5, 0, 0};
  EXPECT_FALSE(PathFinder::PushValidPoint({0, 0, 0}, clear, normal, 0.0f, 1));
  EXPECT_EQ(clear.x, 5.0f);

  const Obstacle* o = nullptr;
  float dist;
  ASSERT_TRUE(PathFinder::FindClosestObstacleIntersection({0, 0, 0}, {30, 0, 0}, 0, 1, &o, &dist));
  VekVector3 first{-1, -1, -1}, second{-1, -1, -1};
  // Corners widened by 0.5; seen from the start the near ones make the widest angle. The
  // first lies on the negative side of the leg (cross product y < 0: +Z for a leg along +X).
  EXPECT_EQ(o->FindCorners({0, 0, 0}, {30, 0, 0}, 0.0f, &first, &second), 3);
  EXPECT_EQ(first, (VekVector3{8.5f, 0, 1.5f}));
  EXPECT_EQ(second, (VekVector3{8.5f, 0, -1.5f}));
  // A leg passing beside the box has corners on one side only; the other output is untouched.
  VekVector3 a{-7, -7, -7}, b{-7, -7, -7};
  EXPECT_EQ(o->FindCorners({0, 0, 5}, {30, 0, 5}, 0.0f, &a, &b), 2);
  EXPECT_EQ(a, (VekVector3{-7, -7, -7}));
  EXPECT_EQ(b, (VekVector3{8.5f, 0, -1.5f}));
}

}  // namespace
