// The danger regions of AI flyers: box regions kept (reaching 1000 m up and down), other
// shapes ignored, a margin widening them in X and Z for points and segments, a sixth region
// refused with a warning, Reset deleting them.

#include "ai/FlyRegionManager.h"

#include <gtest/gtest.h>

#include "AIUnitFixture.h"
#include "PathTestWorld.h"
#include "ai/agents/UnitAgent.h"
#include "ai/helpers/FlyGotoHelper.h"
#include "ai/helpers/InterruptHelper.h"
#include "core/MemoryPool.h"
#include "core/VekHash.h"
#include "entity/GameHooks.h"
#include "render/VuvRegion.h"
#include "rules/TeamManager.h"
#include "support/LogCapture.h"

namespace {

// An axis-aligned region of the shape with half sizes hx, hy, hz centred at (x, y, z).
VuvRegionDesc Region(uint32_t shape, float x, float y, float z, float hx, float hy, float hz) {
  VuvRegionDesc d;
  d.matrix.SetTranslation({x, y, z});
  d.size = VekVector4(hx, hy, hz, std::sqrt(hx * hx + hy * hy + hz * hz));
  d.typeHash = shape;
  return d;
}

class AiFlyRegions : public ::testing::Test {
 protected:
  void TearDown() override { FlyRegionManager::Reset(); }
  FlyRegionManager& regions = FlyRegionManager::Instance();
};

}  // namespace

// A box is kept and reaches 1000 m further up; a sphere makes nothing.
TEST_F(AiFlyRegions, BoxesAreKeptAndReachUpSpheresAreIgnored) {
  EXPECT_EQ(regions.Create(Region(VuvRegion::kSphereHash, 0, 0, 0, 50, 50, 50), "danger"), 0);
  EXPECT_FALSE(FlyRegionManager::IsInside({0, 0, 0}, 0.0f));
  EXPECT_EQ(regions.Create(Region(VuvRegion::kBoxHash, 0, 0, 0, 20, 5, 20), "danger"), 1);
  EXPECT_EQ(FlyRegionManager::GetCount(), 1);
  EXPECT_TRUE(FlyRegionManager::IsInside({0, 0, 0}, 0.0f));
  EXPECT_TRUE(FlyRegionManager::IsInside({10, 900, -10}, 0.0f));
  EXPECT_FALSE(FlyRegionManager::IsInside({10, 1100, -10}, 0.0f));
}

// The margin widens each region in X and Z only, for points and for segments.
TEST_F(AiFlyRegions, TheMarginWidensInXAndZ) {
  regions.Create(Region(VuvRegion::kBoxHash, 100, 0, 0, 20, 5, 20), "danger");
  struct Case {
    VekVector3 point;
    float margin;
    bool inside;
  };
  const Case cases[] = {
      {{122, 0, 0}, 0.0f, false}, {{122, 0, 0}, 3.0f, true},   {{100, 0, 22}, 3.0f, true},
      {{100, 0, 25}, 3.0f, false}, {{100, 1010, 0}, 50.0f, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FlyRegionManager::IsInside(c.point, c.margin), c.inside)
        << c.point.x << " " << c.point.z << " margin " << c.margin;
  }
  // A segment across the box, one passing 2 m beside it.
  EXPECT_TRUE(FlyRegionManager::RayTest({50, 100, 0}, {150, 100, 0}, 0.0f));
  EXPECT_FALSE(FlyRegionManager::RayTest({50, 0, 22}, {150, 0, 22}, 0.0f));
  EXPECT_TRUE(FlyRegionManager::RayTest({50, 0, 22}, {150, 0, 22}, 3.0f));
}

// Five regions are kept; a sixth is refused with a warning. Reset forgets them all.
TEST_F(AiFlyRegions, ASixthRegionIsRefusedAndResetForgetsThem) {
  for (int i = 0; i < FlyRegionManager::kMaxRegions; ++i) {
    EXPECT_EQ(regions.Create(Region(VuvRegion::kBoxHash, 100.0f * i, 0, 0, 10, 5, 10), "danger"),
              1);
  }
  LogCapture log;
  EXPECT_EQ(regions.Create(Region(VuvRegion::kBoxHash, 1000, 0, 0, 10, 5, 10), "danger"), 0);
  EXPECT_EQ(log.Entries().size(), 1u);
  EXPECT_FALSE(FlyRegionManager::IsInside({1000, 0, 0}, 0.0f));
  EXPECT_TRUE(FlyRegionManager::IsInside({400, 0, 0}, 0.0f));
  FlyRegionManager::Reset();
  EXPECT_EQ(FlyRegionManager::GetCount(), 0);
  EXPECT_FALSE(FlyRegionManager::IsInside({400, 0, 0}, 0.0f));
}

// A region read from a level carries its type text where the shape goes: the words after
// "danger" name the shape, and a plain "danger" region is a box.
TEST_F(AiFlyRegions, ALevelsRegionTakesItsShapeFromItsTypeText) {
  struct Case {
    const char* type;
    int made;
  };
  const Case cases[] = {{"danger", 1},       {"danger box", 1},   {"dangerbox", 1},
                        {"danger_box", 1},   {"danger sphere", 0}, {"danger cylinder", 0},
                        {"danger plane", 0}, {"danger zone", 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(regions.Create(Region(VekHash(c.type).Get(), 0, 0, 0, 20, 5, 20), c.type), c.made)
        << c.type;
    if (c.made == 1) {
      EXPECT_TRUE(FlyRegionManager::IsInside({0, 900, 0}, 0.0f)) << c.type;
    }
    FlyRegionManager::Reset();
  }
}

namespace {

// An agent that lets every event interrupt and runs nothing of its own.
class OpenAgent : public UnitAgent {
 public:
  explicit OpenAgent(UnitController* c) : UnitAgent(c) {}
  void EnterState() override {}
  void ExitState() override {}
  void UpdateStatePostVision(float) override {}
  bool SeeEnemyInterrupt(const GameObject*) const override { return true; }
};

class AiDangerGate : public PathTestWorld {
 protected:
  void SetUp() override {
    PathTestWorld::SetUp();
    TeamManager::Init();
    FlyGotoHelper::InitPool();
    InterruptHelper::QuestionHooks q;  // no danger question: the regions answer
    q.hasWeapon = [](const Controllable*) { return true; };
    q.engageInCombat = [](const Controllable*, const GameObject*) { return true; };
    InterruptHelper::SetQuestions(q);
  }
  void TearDown() override {
    FlyRegionManager::Reset();
    InterruptHelper::SetQuestions({});
    FlyGotoHelper::Pool().Reset();
    TeamManager::Init();
    PathTestWorld::TearDown();
  }
};

}  // namespace

// Without a test question the interrupt helper's danger gate asks the danger regions, with a
// margin of at least 15 m: a flyer over a 5 m box, or 18 m from its centre, takes no sighting;
// 21 m away it does. A soldier inside takes it.
TEST_F(AiDangerGate, AFlyerInADangerRegionTakesNoInterrupt) {
  FlyRegionManager::Instance().Create(Region(VuvRegion::kBoxHash, 0, 0, 0, 5, 5, 5), "danger");
  struct Case {
    const char* kind;
    float x;
    bool interrupted;
  };
  const Case cases[] = {{"EntityFlyer", 0.0f, false}, {"EntityFlyer", 18.0f, false},
                        {"EntityFlyer", 21.0f, true}, {"EntitySoldier", 0.0f, true}};
  for (const Case& c : cases) {
    AIUnit unit(c.kind);
    unit.Place(VekVector3{c.x, 50.0f, 0.0f});
    AIUnit enemy;
    enemy.Place(VekVector3{c.x, 0.0f, 30.0f});
    UnitController& ctrl = *unit.controller;
    ctrl.SetSecondaryWaitDeadline(0.0f);
    OpenAgent agent(&ctrl);
    ctrl.SetVisibleObject(&enemy, enemy.GetMatrix().GetTranslation());
    EXPECT_EQ(agent.RunInterruptHelper(), c.interrupted) << c.kind << " at " << c.x;
  }
}
