#include "ai/path/PathFollower.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

#include "tests/ai/AIUnitFixture.h"
#include "tests/ai/PathTestWorld.h"
#include "ai/AIUtil.h"
#include "ai/path/AIPath.h"
#include "render/VuvDebug.h"

namespace {

class AIPathFollower : public PathTestWorld {
 public:
  void SetUp() override {
    PathTestWorld::SetUp();
    PathFollower::InitPool();
  }
  void TearDown() override {
    for (PathFollower* f : mFollowers) PathFollower::Destroy(f);
    mUnits.clear();
    EXPECT_EQ(AIPath::PathPool().GetInUse(), 0u);
    EXPECT_EQ(AIPath::NodePool().GetInUse(), 0u);
    EXPECT_EQ(PathFollower::Pool().GetInUse(), 0u);
    PathFollower::ResetPool();
    PathTestWorld::TearDown();
  }
  static AIPath* MakePath(std::initializer_list<VekVector3> points) {
    AIPath* path = AIPath::Create();
    for (const VekVector3& p : points) path->Append(p);
    return path;
  }
  AIUnit& Unit(const char* kind, const VekVector3& at) {
    mUnits.push_back(std::make_unique<AIUnit>(kind));
    mUnits.back()->Place(at);
    return *mUnits.back();
  }
  PathFollower* Follow(AIUnit* unit, std::initializer_list<VekVector3> points) {
    AIPath* path = MakePath(points);
    PathFollower* f = PathFollower::Create(path, unit ? unit->controller.get() : nullptr);
    path->Release();  // the follower holds its own reference
    mFollowers.push_back(f);
    return f;
  }
  std::vector<std::unique_ptr<AIUnit>> mUnits;
  std::vector<PathFollower*> mFollowers;
};

// The unit's destination follows the current point; arriving at the last point finishes, and
// points behind the unit go back to their pool as it passes them.
TEST_F(AIPathFollower, WalksThePathAndFinishes) {
  AIUnit& u = Unit("EntitySoldier", {0, 0, 0});
  PathFollower* f = Follow(&u, {{0, 0, 10}, {10, 0, 10}, {10, 0, 20}});
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->GetCurrentPoint(), (VekVector3{0, 0, 10}));
  EXPECT_EQ(f->GetEndPoint(), (VekVector3{10, 0, 20}));
  EXPECT_TRUE(u.Unit().destination.valid);
  EXPECT_EQ(u.Unit().destination.targetPoint, (VekVector3{0, 0, 10}));
  EXPECT_EQ(f->GetLegDirection(), (VekVector3{1, 0, 0}));  // along the next leg
  EXPECT_EQ(f->GetSafeHeight(), 1);  // the unit stands at its leg start
  EXPECT_EQ(f->GetForcedSide(), 0);
  u.Place({0, 0, 9.5f});  // within the 1 m stop distance
  f->Update(0.1f);
  EXPECT_EQ(f->GetCurrentPoint(), (VekVector3{10, 0, 10}));
  EXPECT_EQ(f->GetPreviousPoint(), (VekVector3{0, 0, 10}));
  EXPECT_EQ(f->GetPath()->Count(), 3);  // one point kept behind
  u.Place({11.5f, 0, 10});  // beyond the point along the leg, outside the stop distance
  f->Update(0.1f);
  EXPECT_EQ(f->GetCurrentPoint(), (VekVector3{10, 0, 20}));
  EXPECT_EQ(f->GetPath()->Count(), 2);
  EXPECT_FALSE(f->IsFinished());
  u.Place({10, 0, 19.2f});
  f->Update(0.1f);
  EXPECT_TRUE(f->IsFinished());
  EXPECT_EQ(u.Unit().destination.targetPoint, (VekVector3{10, 0, 20}));
}

// Advancing past a point: a zero-length first leg at once; a unit beyond the point along its
// leg, except a flyer more than 10 m from it; never without a controller beyond a zero leg.
TEST_F(AIPathFollower, PassedPoints) {
  struct Case {
    const char* name;
    const char* kind;
    VekVector3 start, moveTo;
    bool advances;
  };
  const Case cases[] = {
      {"zero-length first leg", "EntitySoldier", {0, 0, 0}, {0, 0, 0}, true},
      {"soldier beyond the point", "EntitySoldier", {0, 0, -20}, {15, 0, 2}, true},
      {"soldier short of it", "EntitySoldier", {0, 0, -20}, {15, 0, -2}, false},
      {"flyer beyond, 15 m off", "EntityFlyer", {0, 0, -20}, {15, 0, 2}, false},
      {"flyer beyond, 5 m off", "EntityFlyer", {0, 0, -20}, {5, 0, 2}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AIUnit& u = Unit(c.kind, c.start);
    u.maxSpeed = 4.0f;  // a flyer's intermediate stop distance: 1 m
    PathFollower* f = Follow(&u, {{0, 0, 0}, {0, 0, 30}});
    u.Place(c.moveTo);
    f->Update(0.1f);
    EXPECT_EQ(f->GetCurrentPoint() == (VekVector3{0, 0, 30}), c.advances);
  }
  PathFollower* alone = Follow(nullptr, {{0, 0, 0}, {0, 0, 30}});
  alone->Update(0.1f);  // zero first leg
  EXPECT_EQ(alone->GetCurrentPoint(), (VekVector3{0, 0, 30}));
  for (int i = 0; i < 5; ++i) alone->Update(0.1f);
  EXPECT_FALSE(alone->IsFinished());
}

// Stuck after 3 s within 2 m (Gorvak 6 s), even while closing in; after 5 s moving without
// getting closer (Gorvak 6 s); never within 0.2 m of the point.
TEST_F(AIPathFollower, StuckStates) {
  struct Case {
    const char* name;
    const char* kind;
    bool creep;    // creeps toward the point (stays within 2 m, gets closer)
    bool away;     // runs away from the point, 3 m a step
    float seconds;
    int state;
  };
  const Case cases[] = {
      {"soldier still 2.9 s", "EntitySoldier", true, false, 2.9f, 0},
      {"soldier still 3.1 s", "EntitySoldier", true, false, 3.1f, 2},
      {"Gorvak still 5.9 s", "EntityGorvak", true, false, 5.9f, 0},
      {"Gorvak still 6.1 s", "EntityGorvak", true, false, 6.1f, 2},
      {"soldier running away 4.9 s", "EntitySoldier", false, true, 4.9f, 0},
      {"soldier running away 5.1 s", "EntitySoldier", false, true, 5.1f, 1},
      {"Gorvak running away 5.9 s", "EntityGorvak", false, true, 5.9f, 0},
      {"Gorvak running away 6.1 s", "EntityGorvak", false, true, 6.1f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AIUnit& u = Unit(c.kind, {0, 0, 0});
    PathFollower* f = Follow(&u, {{0, 0, 0}, {0, 0, 50}});
    f->Update(0.1f);  // past the zero first leg; the clocks start
    const int steps = static_cast<int>(c.seconds / 0.1f + 0.5f);
    for (int i = 1; i <= steps; ++i) {
      if (c.creep) u.Place({0, 0, 0.001f * i});
      if (c.away) u.Place({0, 0, -3.0f * i});
      f->CheckStuck(0.1f);
    }
    EXPECT_EQ(f->GetStuckState(), c.state);
    EXPECT_EQ(f->IsStuck(), c.state != 0);
  }
  AIUnit& near = Unit("EntitySoldier", {0, 0, 0});
  PathFollower* f = Follow(&near, {{0, 0, 0.1f}});
  for (int i = 0; i < 100; ++i) f->CheckStuck(0.1f);
  EXPECT_EQ(f->GetStuckState(), 0);
}

// With the AI debug output on, a unit that has just got stuck is marked 10 m above its head
// (red standing still, yellow no longer nearing its point), once at the change; a pushed soldier
// of a shown path class has a cyan line 1 m up to its side-step point, a flyer a green line to
// its point. Nothing is drawn with the output off.
TEST_F(AIPathFollower, StuckUnitsAndSideStepsShowOnTheDebugOverlay) {
  struct Case {
    const char* name;
    bool debug;
    bool away;  // runs away from the point instead of standing still
    int markers;
    VuvColor colour;
  };
  const Case cases[] = {
      {"standing still", true, false, 1, VuvColor(VuvColor::VUV, 47)},
      {"running away", true, true, 1, VuvColor(VuvColor::YELLOW, 47)},
      {"debug output off", false, false, 0, VuvColor::WHITE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AIUtil::gAIDebugOutput = c.debug;
    VuvDebug::EndFrame();
    AIUnit& u = Unit("EntitySoldier", {0, 0, 0});
    PathFollower* f = Follow(&u, {{0, 0, 0}, {0, 0, 50}});
    VekVector3 at{0, 0, 0};
    for (int i = 1; i <= 60; ++i) {  // 6 s
      if (c.away) at = {0, 0, -3.0f * float(i)};
      u.Place(at);
      f->Update(0.1f);
    }
    ASSERT_EQ(VuvDebug::GetRadiusCount(), c.markers);
    if (c.markers > 0) {
      const VuvDebug::Radius mark = VuvDebug::GetRadius(0);
      EXPECT_EQ(mark.colour, c.colour);
      EXPECT_FLOAT_EQ(mark.radius, 2.0f);
      EXPECT_FLOAT_EQ(mark.centre.y, 10.0f);
    }
  }
  // The side step, shown for the soldier's path class only.
  for (const bool shown : {true, false}) {
    SCOPED_TRACE(shown);
    AIUtil::gAIDebugOutput = true;
    AIUtil::gAIDebugShowTypeMask = shown ? -1 : 0;
    VuvDebug::EndFrame();
    AIUnit& u = Unit("EntitySoldier", {0, 0, 0});
    PathFollower* f = Follow(&u, {{0, 0, 0.5f}, {0, 0, 20}});
    u.Unit().aiCollisionPush = {0, 0, -1};
    VuvDebug::EndFrame();
    f->Update(0.1f);
    ASSERT_EQ(VuvDebug::GetLineCount(), shown ? 1 : 0);
    if (shown) {
      const VuvDebug::Line line = VuvDebug::GetLine(0);
      EXPECT_EQ(line.from, (VekVector3{0, 1, 0}));
      EXPECT_NEAR(std::fabs(line.to.x), 5.0f, 1e-5f);  // 5 m aside
      EXPECT_FLOAT_EQ(line.to.y, 1.0f);
      EXPECT_EQ(line.colour, VuvColor::CYAN);
    }
  }
  // A flyer's course: a green line from it to its current point.
  AIUtil::gAIDebugShowTypeMask = -1;
  AIUnit& jet = Unit("EntityFlyer", {0, 30, 0});
  PathFollower* f = Follow(&jet, {{0, 30, 100}, {50, 30, 200}});
  VuvDebug::EndFrame();
  f->Update(0.1f);
  ASSERT_EQ(VuvDebug::GetLineCount(), 1);
  const VuvDebug::Line course = VuvDebug::GetLine(0);
  EXPECT_EQ(course.from, (VekVector3{0, 30, 0}));
  EXPECT_EQ(course.to, (VekVector3{0, 30, 100}));
  EXPECT_EQ(course.colour, VuvColor::GREEN);
  AIUtil::gAIDebugOutput = false;
  VuvDebug::EndFrame();
}

// AppendPoint keeps at most its limit of points, oldest dropped; AppendPath drops head points
// down to 32 but never the current one; the end mark of an appended path lowers the queue
// depth as the unit passes it, though more points follow.
TEST_F(AIPathFollower, AppendingPointsAndPaths) {
  AIUnit& u = Unit("EntitySoldier", {0, 0, -1});
  PathFollower* f = Follow(&u, {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}, {0, 0, 3}, {0, 0, 4}});
  f->AppendPoint({0, 0, 5}, 5);
  EXPECT_EQ(f->GetPath()->Count(), 5);
  EXPECT_EQ(f->GetPath()->First()->position, (VekVector3{0, 0, 1}));
  EXPECT_EQ(f->GetCurrentPoint(), (VekVector3{0, 0, 1}));  // the current point was dropped
  f->AppendPoint({0, 0, 6}, 0);
  EXPECT_EQ(f->GetPath()->Count(), 6);

  // A unit far behind: its current point is the first, so nothing can be dropped.
  AIPath* longer = AIPath::Create();
  for (int i = 0; i < 30; ++i) longer->Append({0, 0, 7.0f + i});
  f->AppendPath(longer, true);
  longer->Release();
  EXPECT_EQ(f->GetPath()->Count(), 36);
  EXPECT_EQ(f->GetPath()->Last()->flags & PathFollower::kPathEnd, PathFollower::kPathEnd);
  EXPECT_EQ(f->GetEndPoint(), (VekVector3{0, 0, 36}));

  // Passing the end of the first path (its last point, 4) lowers the depth once.
  u.controller->IncPathQueueDepth();
  u.controller->IncPathQueueDepth();
  for (float z = 1; z <= 6.5f; z += 1) {
    u.Place({0, 0, z});
    f->Update(0.1f);
  }
  EXPECT_EQ(u.controller->GetPathQueueDepth(), 1);
  EXPECT_FALSE(f->IsFinished());

  // Appending drops the passed point kept behind, then stops at the current one.
  EXPECT_EQ(f->GetPath()->Count(), 31);
  AIPath* more = AIPath::Create();
  for (int i = 0; i < 8; ++i) more->Append({0, 0, 37.0f + i});
  f->AppendPath(more, false);
  more->Release();
  EXPECT_EQ(f->GetPath()->Count(), 38);
  EXPECT_EQ(f->GetPath()->First(), f->GetCurrent());
}

// At a point where the path turns, a flyer is forced to the side it turns to (toward +X from
// +Z: side 1, whose circles lie on +X); straight on, no side.
TEST_F(AIPathFollower, ForcedSideFollowsTheTurn) {
  struct Case {
    VekVector3 next;
    int side;
  };
  for (const Case& c : {Case{{10, 0, 20}, 1}, Case{{-10, 0, 20}, -1}, Case{{0, 0, 30}, 0}}) {
    SCOPED_TRACE(c.next.x);
    AIUnit& u = Unit("EntityFlyer", {0, 0, -30});
    PathFollower* f = Follow(&u, {{0, 0, -30}, {0, 0, 10}, c.next});
    u.Place({0, 0, -29});
    f->Update(0.1f);  // the zero first leg is passed
    EXPECT_EQ(f->GetCurrentPoint(), (VekVector3{0, 0, 10}));
    EXPECT_EQ(f->GetSafeHeight(), 2);
    EXPECT_EQ(f->GetForcedSide(), c.side);
  }
  // A soldier exactly at its leg start with a further point: safe-height mode 1.
  AIUnit& s = Unit("EntitySoldier", {0, 0, 0});
  PathFollower* f = Follow(&s, {{0, 0, 0}, {0, 0, 10}});
  EXPECT_EQ(f->GetSafeHeight(), 1);
}

// A soldier pushed by a collision steps 5 m aside, keeps that side while pushed, and goes back
// to the path once the push ends.
TEST_F(AIPathFollower, PushedSoldiersStepAside) {
  AIUnit& u = Unit("EntitySoldier", {0, 0, 0});
  PathFollower* f = Follow(&u, {{0, 0, 0.5f}, {0, 0, 20}});
  Controllable& c = u.Unit();
  c.aiCollisionPush = {0, 0, -1};  // pushed back
  f->UpdateControllable();
  const VekVector3 aside = c.destination.steerPoint;
  EXPECT_NEAR(std::fabs(aside.x), 5.0f, 1e-5f);
  EXPECT_EQ(c.aiCollisionPush, gVectorZero);
  const int side = c.aiPushSide;
  EXPECT_NE(side, 0);
  c.aiCollisionPush = {0, 0, -1};
  f->UpdateControllable();
  EXPECT_EQ(c.destination.steerPoint, aside);
  f->UpdateControllable();  // no push
  EXPECT_EQ(c.aiPushSide, 0);
  EXPECT_EQ(c.destination.steerPoint.x, 0.0f);
}

}  // namespace
