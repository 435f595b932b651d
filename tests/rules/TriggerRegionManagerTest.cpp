/*
 * Places live units in a collision world, hands named regions to the trigger region manager, and
 * checks which units die and what sink height results. A region must be built before it is added,
 * since the manager looks it up by name and ignores a name that no region bears. Added regions act
 * on the next Update, while a temporary one kills within its own call. Manager and collision world
 * are reached through static calls, so each test creates both and destroys them again.
 */
#include "rules/TriggerRegionManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "collision/CollisionManager.h"
#include "core/VekHash.h"
#include "entity/GameHooks.h"
#include "render/VuvRegion.h"
#include "support/TestSphereBody.h"
#include "support/TestGameObject.h"

namespace {

class RulesTriggerRegions : public ::testing::Test {
 protected:
  void SetUp() override {
    GameHooks::Reset();
    ASSERT_TRUE(CollisionManager::Create(VekVector3(-1024.0f, 0.0f, -1024.0f),
                                         VekVector3(1024.0f, 0.0f, 1024.0f)));
    ASSERT_TRUE(TriggerRegionManager::Create());
  }
  void TearDown() override {
    // Undone in the reverse order of SetUp, with the collision world last. Bodies go before units
    // because each was built with a pointer to its unit.
    TriggerRegionManager::Destroy();
    bodies.clear();
    units.clear();
    regions.clear();
    CollisionManager::Destroy();
    GameHooks::Reset();
  }
  // A live unit with a body at the point, in the collision world.
  TestGameObject& Unit(const VekVector3& at) {
    // Held by pointer, so the reference a test keeps stays valid when a later call makes the
    // vector grow.
    units.push_back(std::make_unique<TestGameObject>());
    TestGameObject& unit = *units.back();
    unit.matrix.Reset();
    unit.matrix.SetTranslation(at);
    unit.SetMaxHealth(100.0f);
    unit.SetCurHealth(100.0f, false, nullptr);
    unit.SetAlive(true);
    bodies.push_back(std::make_unique<TestSphereBody>(&unit, at, 0.5f));
    unit.collision = bodies.back().get();
    CollisionManager::AddSoftBody(bodies.back().get());
    return unit;
  }
  const VuvRegion& Region(const char* name, uint32_t type, const VekVector3& at, float half,
                          float height = 0.0f) {
    VuvRegionDesc desc;
    desc.matrix.SetTranslation(at);
    if (type == VuvRegion::kPlaneHash) desc.matrix.SetTranslation(VekVector3(at.x, height, at.z));
    // The fourth part is the half size times the square root of 3, the distance from the centre to
    // a corner of a cube: 5 gives about 8.66.
    desc.size = VekVector4(half, half, half, half * 1.7320508f);
    desc.typeHash = type;
    desc.nameHash = VekHash(name).Get();
    regions.push_back(std::make_unique<VuvRegion>(desc));
    return *regions.back();
  }
  // Dead units leave the collision world, as a dying unit's body does.
  void Bury() {
    for (auto& body : bodies) {
      if (!body->GetGameObject()->IsAlive() && body->IsInCollisionList()) body->RemoveFromCollisionManager();
    }
  }
  int Alive() const {
    int n = 0;
    for (const auto& u : units) n += u->IsAlive();
    return n;
  }
  static TriggerRegionManager& Manager() { return *TriggerRegionManager::Get(); }

  std::vector<std::unique_ptr<TestGameObject>> units;
  std::vector<std::unique_ptr<TestSphereBody>> bodies;
  std::vector<std::unique_ptr<VuvRegion>> regions;
};

TEST_F(RulesTriggerRegions, DeathRegionKillsWhatIsStrictlyInside) {
  Region("pit", VuvRegion::kBoxHash, VekVector3(0.0f, 0.0f, 0.0f), 5.0f);
  TriggerRegionManager::AddDeathRegion("pit");
  TriggerRegionManager::AddDeathRegion("nowhere");  // names no region: ignored
  EXPECT_EQ(Manager().GetRegionCount(), 1);
  TestGameObject& inside = Unit({1.0f, 0.0f, 1.0f});
  // Its body of radius 0.5 reaches in to x = 4.5, yet it lives: the position counts, not the
  // extent of the body.
  TestGameObject& edge = Unit({5.0f, 0.0f, 0.0f});  // the box test is strict at its faces
  TestGameObject& outside = Unit({8.0f, 0.0f, 0.0f});
  Manager().Update(0.1f);
  EXPECT_FALSE(inside.IsAlive());
  EXPECT_TRUE(edge.IsAlive());
  EXPECT_TRUE(outside.IsAlive());
}

TEST_F(RulesTriggerRegions, SinkPlaneSetsTheHeightAndOtherShapesKill) {
  // The lowest finite float: until a plane is added, no finite height lies below it.
  EXPECT_EQ(Manager().GetSinkHeight(), -3.4028235e38f);
  Region("water1", VuvRegion::kPlaneHash, VekVector3(0.0f, 0.0f, 0.0f), 100.0f, -2.0f);
  Region("water2", VuvRegion::kPlaneHash, VekVector3(0.0f, 0.0f, 0.0f), 100.0f, 1.5f);
  Region("bog", VuvRegion::kSphereHash, VekVector3(50.0f, 0.0f, 0.0f), 4.0f);
  TriggerRegionManager::AddSinkRegion("water1");
  TriggerRegionManager::AddSinkRegion("water2");
  EXPECT_EQ(Manager().GetSinkHeight(), 1.5f);  // the later plane wins
  // Planes set the height and are not kept as regions.
  EXPECT_EQ(Manager().GetRegionCount(), 0);
  TriggerRegionManager::AddSinkRegion("bog");  // not a plane: a death region
  EXPECT_EQ(Manager().GetRegionCount(), 1);
  TestGameObject& stuck = Unit({51.0f, 0.0f, 0.0f});
  Manager().Update(0.1f);
  EXPECT_FALSE(stuck.IsAlive());
}

TEST_F(RulesTriggerRegions, AtMost64DiePerTurn) {
  Region("pit", VuvRegion::kBoxHash, VekVector3(0.0f, 0.0f, 0.0f), 10.0f);
  TriggerRegionManager::AddDeathRegion("pit");
  // x runs from -4 to 4 and z from -4 to 3, all inside the half size of 10; the last unit, i = 69,
  // stands at (2, 0, 3).
  for (int i = 0; i < 70; ++i) Unit({float(i % 9) - 4.0f, 0.0f, float(i / 9) - 4.0f});
  Manager().Update(0.1f);
  EXPECT_EQ(Alive(), 70 - 64);
  // Takes the 64 dead out of the world, so that the second turn has just the 6 survivors to find.
  Bury();
  Manager().Update(0.1f);
  EXPECT_EQ(Alive(), 0);
}

TEST_F(RulesTriggerRegions, TemporaryRegionKillsOnceAndClientsAddNothing) {
  const VuvRegion& crater = Region("crater", VuvRegion::kSphereHash, VekVector3(0.0f, 0.0f, 0.0f), 6.0f);
  TestGameObject& early = Unit({1.0f, 0.0f, 0.0f});
  Manager().ApplyTempDeathRegion(&crater);
  EXPECT_FALSE(early.IsAlive());
  TestGameObject& late = Unit({-1.0f, 0.0f, 0.0f});
  Manager().Update(0.1f);
  EXPECT_TRUE(late.IsAlive());  // nothing was kept

  // On a client of a network game both calls do nothing: the count stays 0, and the late unit
  // survives although it stands 1 from the crater's centre.
  GameHooks::isNetworkPlay = [] { return true; };
  GameHooks::isClientWorld = [] { return true; };
  TriggerRegionManager::AddDeathRegion("crater");
  EXPECT_EQ(Manager().GetRegionCount(), 0);
  Manager().ApplyTempDeathRegion(&crater);
  GameHooks::Reset();
  EXPECT_TRUE(late.IsAlive());
  EXPECT_FALSE(TriggerRegionManager::Create());  // one instance
}

}  // namespace
