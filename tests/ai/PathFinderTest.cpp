#include "ai/path/PathFinder.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/ai/PathTestWorld.h"
#include "ai/path/AIPath.h"

namespace {

using AIPathFinder = PathTestWorld;

std::vector<VekVector3> Points(const AIPath* path) {
  std::vector<VekVector3> out;
  for (const AIPathNode* n = path ? path->First() : nullptr; n; n = n->next)
    out.push_back(n->position);
  return out;
}

// Runs one search to its end in a single update of a large budget.
AIPath* Search(const VekVector3& from, const VekVector3& to, float radius = 0.5f) {
  PathFinder::NewPathFind(from, to, radius, 1);
  PathManager::SetBudget(1000.0f);
  PathFinder::ResetCost();
  PathFinder::UpdatePathFind();
  EXPECT_TRUE(PathFinder::IsCompleted());
  return PathFinder::GetPathResult();
}

// Every leg of the path is free for the unit.
void ExpectFreeLegs(const std::vector<VekVector3>& points, float radius) {
  for (size_t i = 1; i < points.size(); ++i)
    EXPECT_FALSE(PathFinder::TestTrivialStraightLineHit(points[i - 1], points[i], radius, 1))
        << "leg " << i;
}

TEST_F(AIPathFinder, StartAtTheDestinationGivesOnePoint) {
  AIPath* path = Search({3, 1, 4}, {3, 2, 4});  // one XZ point: no division by its length
  auto points = Points(path);
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0], (VekVector3{3, 1, 4}));
  path->Release();
}

TEST_F(AIPathFinder, BoxIsPassedOnItsCheaperSide) {
  Box(0, 1.5f, 2, 4);  // reaches further toward +Z: the -Z side is shorter
  AIPath* path = Search({-10, 0, 0}, {10, 0, 0});
  auto points = Points(path);
  ASSERT_GE(points.size(), 3u);
  EXPECT_EQ(points.front(), (VekVector3{-10, 0, 0}));
  EXPECT_EQ(points.back(), (VekVector3{10, 0, 0}));
  for (const VekVector3& p : points) EXPECT_LE(p.z, 0.0f);
  ExpectFreeLegs(points, 0.5f);
  path->Release();
}

TEST_F(AIPathFinder, Failures) {
  Box(0, 0, 2, 2);
  // A destination inside an obstacle fails at once, without expanding.
  PathFinder::NewPathFind({-10, 0, 0}, {0.5f, 0, 0}, 0.5f, 1);
  EXPECT_TRUE(PathFinder::IsCompleted());
  EXPECT_EQ(PathFinder::GetPathResult(), nullptr);
  // A wall 80 m wide across a 10 m trip: its ends lie outside the 25 m corridor.
  Box(5, 30, 0.5f, 40);
  EXPECT_EQ(Search({0, 0, 30}, {10, 0, 30}), nullptr);
  // The same wall 20 m wide is passed.
  Box(35, 30, 0.5f, 10);
  AIPath* path = Search({30, 0, 30}, {40, 0, 30});
  ASSERT_NE(path, nullptr);
  ExpectFreeLegs(Points(path), 0.5f);
  path->Release();
}

// Two boxes across a 24 m trip where the first route the search reaches to a corner is not the
// cheapest: the cheaper one, found later, must replace it (lengths of the shortest route the
// corners allow; keeping the first route gives 29.03 and 34.75).
TEST_F(AIPathFinder, ACheaperRouteFoundLaterReplacesTheFirst) {
  struct Case {
    float boxes[2][4];
    float length;
  };
  const Case cases[] = {
      {{{-5, 2, 1, 2}, {-4, 0, 2, 4}}, 26.999f},
      {{{7, 3, 3, 4}, {4, -1, 1, 4}}, 27.871f},
  };
  for (const Case& c : cases) {
    PathFinder::Reset();
    PathFinder::Initialize();
    for (const auto& b : c.boxes) Box(b[0], b[1], b[2], b[3]);
    AIPath* path = Search({-12, 0, 0}, {12, 0, 0});
    ASSERT_NE(path, nullptr);
    const auto points = Points(path);
    float length = 0.0f;
    for (size_t i = 1; i < points.size(); ++i) length += Length(points[i] - points[i - 1]);
    EXPECT_NEAR(length, c.length, 0.01f) << "boxes at x " << c.boxes[0][0] << ", " << c.boxes[1][0];
    ExpectFreeLegs(points, 0.5f);
    path->Release();
  }
}

// A slalom between two long side walls: every wall must be passed by its own gap, two corners
// each.
void Slalom(int walls) {
  for (int i = 0; i < walls; ++i)
    PathTestWorld::Box(4.0f + 6.0f * float(i), (i % 2) ? 6.0f : -6.0f, 0.3f, 9.0f);
  const float half = 3.0f * float(walls) + 4.0f;  // the tube runs from x = 0 to 2 x half
  PathTestWorld::Box(half, 15.6f, half + 2.0f, 0.3f);
  PathTestWorld::Box(half, -15.6f, half + 2.0f, 0.3f);
  PathTestWorld::Box(-1.0f, 0.0f, 0.3f, 16.0f);
  PathTestWorld::Box(2.0f * half + 1.0f, 0.0f, 0.3f, 16.0f);
}

TEST_F(AIPathFinder, PathsHoldAtMost32Points) {
  Slalom(10);
  AIPath* path = Search({0, 0, 0}, {66, 0, 0}, 0.3f);
  ASSERT_NE(path, nullptr);
  EXPECT_GT(path->Count(), 12);
  EXPECT_LE(path->Count(), 32);
  ExpectFreeLegs(Points(path), 0.3f);
  path->Release();
  PathFinder::Reset();
  PathFinder::Initialize();
  Slalom(16);  // needs more than 32 points
  EXPECT_EQ(Search({0, 0, 0}, {102, 0, 0}, 0.3f), nullptr);
}

TEST_F(AIPathFinder, SlicedSearchEqualsOneCall) {
  Slalom(10);
  const VekVector3 from{0, 0, 0.3f}, to{66, 0, 1.1f};
  std::vector<VekVector3> whole, sliced;
  int slices = 0;
  {
    PathFinder::NewPathFind(from, to, 0.3f, 1);
    PathManager::SetBudget(1e6f);
    PathFinder::ResetCost();
    PathFinder::UpdatePathFind();
    AIPath* p = PathFinder::GetPathResult();
    whole = Points(p);
    if (p) p->Release();
  }
  {
    PathFinder::NewPathFind(from, to, 0.3f, 1);
    while (!PathFinder::IsCompleted()) {
      PathManager::SetBudget(1.0f);  // 10 obstacle tests
      PathFinder::ResetCost();
      PathFinder::UpdatePathFind();
      ++slices;
    }
    AIPath* p = PathFinder::GetPathResult();
    sliced = Points(p);
    if (p) p->Release();
  }
  EXPECT_GT(slices, 3);
  ASSERT_FALSE(whole.empty());
  EXPECT_EQ(whole, sliced);
}

}  // namespace
