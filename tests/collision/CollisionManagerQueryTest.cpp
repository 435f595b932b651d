#include <gtest/gtest.h>

#include <set>
#include <string>

#include "CollisionTestSupport.h"
#include "CollisionWorldFixture.h"
#include "support/TestGameObject.h"
#include "support/WaterFile.h"
#include "world/VuvWater.h"

using collision_test::VectorNear;
using namespace collision_world_test;

namespace {

// The level's water object as the water subsystem would give it: rays stop at the plane that
// the water placeholder holds.
class WaterSurface : public WorldObject {
 public:
  WaterSurface() : WorldObject(kCollisionWater, nullptr, gVectorZero, 0.0f) {}
  float RayHit(const VekVector3& origin, const VekVector3& direction, float length,
               VekVector3* normal, int* body, bool) const override {
    float height = 0.0f;
    if (direction.y == 0.0f || !VuvWater::GetWaterHeight(origin, height)) return 1.0f;
    const float t = (height - origin.y) / direction.y;
    if (t < 0.0f || t > length) return 1.0f;
    if (normal != nullptr) *normal = gVectorUnitY;
    if (body != nullptr) *body = 0;
    return t / length;
  }
  bool RayTest(const VekVector3& origin, const VekVector3& direction,
               float length) const override {
    return RayHit(origin, direction, length, nullptr, nullptr, false) < 1.0f;
  }
};

// A scene along the X axis at height 5: a soldier, an item, a building and a vehicle, with
// terrain below (top at y = 0) and a water plane at y = 2.
class CollisionQueries : public CollisionWorld {
 protected:
  void SetUp() override {
    CollisionWorld::SetUp();
    terrain =
        Make(kCollisionTerrain, Box(200.0f, 1.0f, 200.0f), VekVector3(0.0f, -1.0f, 0.0f), 300.0f);
    LoadWater(WaterPlane(2.0f));
    water = &mWater;
    ASSERT_TRUE(CollisionManager::SetTerrain(terrain));
    ASSERT_TRUE(CollisionManager::SetWater(water));
    soldier = Make(kCollisionSoft, Sphere(1.0f), VekVector3(10.0f, 5.0f, 0.0f), 1.0f, &soldierGo);
    item = Make(kCollisionItem, Sphere(1.0f), VekVector3(20.0f, 5.0f, 0.0f), 1.0f, &itemGo);
    building = Make(kCollisionStatic, Box(2.0f, 2.0f, 2.0f), VekVector3(30.0f, 5.0f, 0.0f), 3.5f,
                    &buildingGo);
    vehicle = Make(kCollisionRigid, Sphere(2.0f), VekVector3(40.0f, 5.0f, 0.0f), 2.0f, &vehicleGo);
    ASSERT_TRUE(soldier->AddSoftToCollisionManager());
    ASSERT_TRUE(item->AddItemToCollisionManager());
    ASSERT_TRUE(building->AddStaticToCollisionManager());
    ASSERT_TRUE(vehicle->AddRigidToCollisionManager());
  }

  void TearDown() override {
    CollisionWorld::TearDown();
    UnloadWater();
  }

  TestGameObject soldierGo, itemGo, buildingGo, vehicleGo;
  WaterSurface mWater;
  WorldObject* terrain = nullptr;
  WorldObject* water = nullptr;
  WorldObject* soldier = nullptr;
  WorldObject* item = nullptr;
  WorldObject* building = nullptr;
  WorldObject* vehicle = nullptr;
};

TEST_F(CollisionQueries, RayHitFindsTheNearestObjectOfTheMask) {
  const VekVector3 from(0.0f, 5.0f, 0.0f);
  const VekVector3 to(50.0f, 5.0f, 0.0f);
  CollisionObject* hit = reinterpret_cast<CollisionObject*>(&soldierGo);  // cleared first
  VekVector3 normal;
  // Mask 0 is soft, rigid, static, attached and terrain: the soldier is first.
  EXPECT_NEAR(CollisionManager::RayHit(from, to, hit, &normal, nullptr, 0, 0, false), 9.0f / 50.0f,
              1e-5f);
  EXPECT_EQ(hit, soldier);
  EXPECT_TRUE(VectorNear(normal, VekVector3(-1.0f, 0.0f, 0.0f)));
  EXPECT_EQ(Manager().GetLastRayBody(), 0);

  struct Case {
    int32_t mask;
    CollisionObject* expected;
    float fraction;
  };
  const Case cases[] = {
      {kCollisionItem, item, 19.0f / 50.0f},
      {kCollisionStatic | kCollisionRigid, building, 28.0f / 50.0f},
      {kCollisionRigid, vehicle, 38.0f / 50.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    EXPECT_NEAR(CollisionManager::RayHit(from, to, hit, nullptr, nullptr, 0, c.mask, false),
                c.fraction, 1e-5f);
    EXPECT_EQ(hit, c.expected);
    EXPECT_TRUE(CollisionManager::RayTest(from, to, nullptr, 0, c.mask));
  }
  // Leaf patches and shields only: nothing here.
  EXPECT_EQ(CollisionManager::RayHit(from, to, hit, nullptr, nullptr, 0,
                                     kCollisionLeafPatch | kCollisionShield, false),
            1.0f);
  EXPECT_EQ(hit, nullptr);
  EXPECT_FALSE(CollisionManager::RayTest(from, to, nullptr, 0, kCollisionLeafPatch));
}

// The grid walk meets the candidates in its own order, not along the ray: whichever end the ray
// starts from, the nearest hit is the one reported.
TEST_F(CollisionQueries, RayHitReportsTheNearestHitWhicheverCellTheWalkMeetsFirst) {
  struct Case {
    VekVector3 from, to;
    int32_t mask;
    CollisionObject* expected;
    float fraction;
  };
  const Case cases[] = {
      {{50.0f, 5.0f, 0.0f}, {0.0f, 5.0f, 0.0f}, 0, vehicle, 8.0f / 50.0f},
      {{50.0f, 5.0f, 0.0f}, {0.0f, 5.0f, 0.0f}, kCollisionSoft | kCollisionStatic, building,
       18.0f / 50.0f},
      {{45.0f, 5.0f, 0.0f}, {-5.0f, 5.0f, 0.0f}, kCollisionSoft | kCollisionItem, item,
       24.0f / 50.0f},
      {{0.0f, 5.0f, 0.0f}, {50.0f, 5.0f, 0.0f}, kCollisionRigid | kCollisionStatic, building,
       28.0f / 50.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.from.x << " mask " << c.mask);
    CollisionObject* hit = nullptr;
    EXPECT_NEAR(CollisionManager::RayHit(c.from, c.to, hit, nullptr, nullptr, 0, c.mask, false),
                c.fraction, 1e-5f);
    EXPECT_EQ(hit, c.expected);
  }
}

TEST_F(CollisionQueries, TerrainAndWaterTakePartByTheMask) {
  const VekVector3 from(-50.0f, 10.0f, 0.0f);
  const VekVector3 to(-50.0f, -10.0f, 0.0f);
  CollisionObject* hit = nullptr;
  // Mask 0: the terrain, not the water above it.
  EXPECT_TRUE(CollisionManager::RayTest(from, to, nullptr, 0, 0));
  EXPECT_NEAR(CollisionManager::RayHit(from, to, hit, nullptr, nullptr, 0, 0, false), 0.5f, 1e-5f);
  EXPECT_EQ(hit, terrain);
  // With the water bit the ray stops at the surface.
  EXPECT_NEAR(CollisionManager::RayHit(from, to, hit, nullptr, nullptr, 0,
                                       kCollisionTerrain | kCollisionWater, false),
              0.4f, 1e-5f);
  EXPECT_EQ(hit, water);
  // Water alone is never asked by RayTest.
  EXPECT_FALSE(CollisionManager::RayTest(from, to, nullptr, 0, kCollisionWater));
}

TEST_F(CollisionQueries, IgnoredGameObjectsLetTheRayThrough) {
  const VekVector3 from(0.0f, 5.0f, 0.0f);
  const VekVector3 to(50.0f, 5.0f, 0.0f);
  const GameObject* ignore[] = {&vehicleGo, &soldierGo};
  CollisionObject* hit = nullptr;
  EXPECT_NEAR(CollisionManager::RayHit(from, to, hit, nullptr, ignore, 2, 0, false), 28.0f / 50.0f,
              1e-5f);
  EXPECT_EQ(hit, building);
  // An ignore count of 1 covers only the vehicle.
  CollisionManager::RayHit(from, to, hit, nullptr, ignore, 1, 0, false);
  EXPECT_EQ(hit, soldier);
  // Objects without a game object (the terrain) are never ignored, not even by a null entry.
  const GameObject* none[] = {nullptr};
  EXPECT_TRUE(CollisionManager::RayTest(
      VekVector3(0.0f, 10.0f, 0.0f), VekVector3(0.0f, -10.0f, 0.0f), none, 1, kCollisionTerrain));
}

// Two rays cast as a pair give each the fraction RayHit gives it alone, bit for bit: side by
// side (one walk over the cells under both) and far apart (walked one by one), past ignored
// game objects, and never a hit for a zero length.
TEST_F(CollisionQueries, RayHitPairGivesEachRayItsOwnRayHit) {
  const VekVector3 down(0.0f, -1.0f, 0.0f);
  struct Case {
    VekVector3 first, second;
    float length;
    bool ignoreSoldier;
    bool firstHits;  // whether the first ray meets something, as RayHit finds too
  };
  const Case cases[] = {
      // Over the soldier's top (y = 6) and beside it: the soldier, then the ground.
      {{10.0f, 10.0f, 0.0f}, {10.0f, 10.0f, 1.5f}, 10.0f, false, true},
      // The soldier passed over: both reach the ground at y = 0.
      {{10.0f, 10.0f, 0.0f}, {10.5f, 10.0f, 0.0f}, 12.0f, true, true},
      // Over the building's top and the vehicle's, in neighbouring cells.
      {{30.0f, 10.0f, 0.0f}, {40.0f, 10.0f, 0.0f}, 12.0f, false, true},
      // Too short to reach anything.
      {{10.0f, 10.0f, 0.0f}, {30.0f, 10.0f, 0.0f}, 1.0f, false, false},
      // Far apart: walked ray by ray.
      {{40.0f, 10.0f, 0.0f}, {600.0f, 10.0f, 300.0f}, 20.0f, false, true},
      {{10.0f, 10.0f, 0.0f}, {10.0f, 10.0f, 1.0f}, 0.0f, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.first.x << ", " << c.second.x << " length " << c.length);
    const GameObject* ignore[] = {&soldierGo};
    const int ignored = c.ignoreSoldier ? 1 : 0;
    const VekVector3 origins[2] = {c.first, c.second};
    float fractions[2] = {-1.0f, -1.0f};
    CollisionManager::RayHitPair(origins, down, c.length, fractions, ignore, ignored);
    for (int i = 0; i < 2; ++i) {
      CollisionObject* hit = nullptr;
      EXPECT_EQ(fractions[i],
                CollisionManager::RayHit(origins[i], down, c.length, hit, nullptr, ignore, ignored,
                                         0, false))
          << "ray " << i;
    }
    EXPECT_EQ(fractions[0] < 1.0f, c.firstHits);
  }
  // The soldier's top lies 4 m below the first ray's start.
  const VekVector3 origins[2] = {cases[0].first, cases[0].second};
  float fractions[2] = {1.0f, 1.0f};
  CollisionManager::RayHitPair(origins, down, 10.0f, fractions, nullptr, 0);
  EXPECT_NEAR(fractions[0], 0.4f, 1e-5f);
}

TEST_F(CollisionQueries, ZeroLengthAndNoManagerAreNeverHits) {
  const VekVector3 p(10.0f, 5.0f, 0.0f);  // inside the soldier
  CollisionObject* hit = building;
  EXPECT_EQ(CollisionManager::RayHit(p, p, hit, nullptr, nullptr, 0, 0, false), 1.0f);
  EXPECT_EQ(hit, building);  // the segment form leaves it untouched
  EXPECT_FALSE(CollisionManager::RayTest(p, p, nullptr, 0, 0));
  EXPECT_EQ(CollisionManager::RayHit(p, gVectorUnitX, 0.0f, hit, nullptr, nullptr, 0, 0, false),
            1.0f);
  EXPECT_EQ(hit, nullptr);  // the ray form clears it first
  EXPECT_FALSE(CollisionManager::RayTest(p, gVectorUnitX, 0.0f, nullptr, 0, 0));

  objects.clear();
  CollisionManager::Destroy();
  GameObject* out[4];
  hit = building;
  const VekVector3 q(0.0f, 5.0f, 0.0f);
  EXPECT_EQ(CollisionManager::RayHit(q, p, hit, nullptr, nullptr, 0, 0, false), 1.0f);
  EXPECT_FALSE(CollisionManager::RayTest(q, p, nullptr, 0, 0));
  EXPECT_EQ(CollisionManager::GetObjectsInRange(p, 50.0f, out, 4, nullptr, 0), 0);
  EXPECT_EQ(CollisionManager::GetObjectsInRect(q, p, out, 4, nullptr, 0), 0);
  EXPECT_EQ(CollisionManager::GetObjectsInFatRay(q, p, 5.0f, out, 4, nullptr, 0), 0);
}

TEST_F(CollisionQueries, AreaQueriesByMaskSkipAndCapacity) {
  GameObject* out[8] = {};
  const VekVector3 lo(0.0f, 0.0f, -5.0f);
  const VekVector3 hi(50.0f, 10.0f, 5.0f);
  // Mask 0 is soft, rigid and static: not the item; the terrain and water are in no list.
  ASSERT_EQ(CollisionManager::GetObjectsInRect(lo, hi, out, 8, nullptr, 0), 3);
  EXPECT_EQ(std::set<GameObject*>(out, out + 3),
            (std::set<GameObject*>{&soldierGo, &vehicleGo, &buildingGo}));
  EXPECT_EQ(CollisionManager::GetObjectsInRect(lo, hi, out, 8, nullptr, kCollisionItem), 1);
  EXPECT_EQ(out[0], &itemGo);
  EXPECT_EQ(CollisionManager::GetObjectsInRect(lo, hi, out, 8, &soldierGo, 0), 2);
  EXPECT_EQ(CollisionManager::GetObjectsInRect(lo, hi, out, 2, nullptr, 0), 2);  // full: stops
  EXPECT_EQ(CollisionManager::GetObjectsInRect(lo, hi, out, 0, nullptr, 0), 0);
  // Range: the cube around the point.
  EXPECT_EQ(
      CollisionManager::GetObjectsInRange(VekVector3(30.0f, 5.0f, 0.0f), 1.0f, out, 8, nullptr, 0),
      1);
  EXPECT_EQ(out[0], &buildingGo);
}

TEST_F(CollisionQueries, RangeIsACubeNotASphere) {
  TestGameObject near;
  WorldObject* corner =
      Make(kCollisionSoft, Sphere(0.5f), VekVector3(101.2f, 1.2f, 1.2f), 0.5f, &near);
  ASSERT_TRUE(corner->AddSoftToCollisionManager());
  GameObject* out[4] = {};
  // 2.08 from the centre, farther than radius plus its own 0.5, yet it reaches into the
  // cube's corner.
  ASSERT_EQ(
      CollisionManager::GetObjectsInRange(VekVector3(100.0f, 0.0f, 0.0f), 1.0f, out, 4, nullptr, 0),
      1);
  EXPECT_EQ(out[0], &near);
}

TEST_F(CollisionQueries, LeafPatchesAreCountedWithoutGameObjects) {
  WorldObject* leaves[2] = {
      Make(kCollisionLeafPatch, Sphere(1.0f), VekVector3(-100.0f, 0.0f, 0.0f), 3.0f),
      Make(kCollisionLeafPatch, Sphere(1.0f), VekVector3(-104.0f, 0.0f, 0.0f), 3.0f)};
  for (WorldObject* leaf : leaves) ASSERT_TRUE(CollisionManager::AddLeafPatchBody(leaf));
  GameObject* out[4] = {&soldierGo, &soldierGo, &soldierGo, &soldierGo};
  EXPECT_EQ(CollisionManager::GetObjectsInRange(VekVector3(-102.0f, 0.0f, 0.0f), 2.0f, out, 4,
                                                nullptr, kCollisionLeafPatch),
            2);
  EXPECT_EQ(out[0], nullptr);
  EXPECT_EQ(out[1], nullptr);
  EXPECT_EQ(out[2], &soldierGo);
  // Any other mask drops objects without a game object.
  EXPECT_EQ(CollisionManager::GetObjectsInRange(VekVector3(-102.0f, 0.0f, 0.0f), 2.0f, out, 4,
                                                nullptr, kCollisionLeafPatch | kCollisionSoft),
            0);
}

TEST_F(CollisionQueries, FatRayFindsObjectsAlongTheThickSegmentByMask) {
  GameObject* out[8] = {};
  const VekVector3 from(0.0f, 5.0f, 3.0f);
  const VekVector3 to(50.0f, 5.0f, 3.0f);
  // Radius 1 reaches the vehicle (radius 2) and the building (3.5), not the soldier (1).
  int n = CollisionManager::GetObjectsInFatRay(from, to, 1.0f, out, 8, nullptr, 0);
  ASSERT_EQ(n, 2);
  EXPECT_TRUE((out[0] == &buildingGo && out[1] == &vehicleGo) ||
              (out[0] == &vehicleGo && out[1] == &buildingGo));
  // Radius 2.5 reaches the soldier too, and the item only with its own mask.
  EXPECT_EQ(CollisionManager::GetObjectsInFatRay(from, to, 2.5f, out, 8, nullptr, 0), 3);
  ASSERT_EQ(CollisionManager::GetObjectsInFatRay(from, to, 2.5f, out, 8, nullptr, kCollisionItem),
            1);
  EXPECT_EQ(out[0], &itemGo);
  EXPECT_EQ(CollisionManager::GetObjectsInFatRay(from, to, 2.5f, out, 8, &vehicleGo, 0), 2);
  EXPECT_EQ(CollisionManager::GetObjectsInFatRay(from, to, 2.5f, out, 1, nullptr, 0), 1);
}

TEST_F(CollisionQueries, ListObjectsPagesThroughStaticThenRigidBodies) {
  WorldObject* building2 =
      Make(kCollisionStatic, Sphere(1.0f), VekVector3(60.0f, 0.0f, 0.0f), 1.0f);
  WorldObject* vehicle2 = Make(kCollisionRigid, Sphere(1.0f), VekVector3(70.0f, 0.0f, 0.0f), 1.0f);
  ASSERT_TRUE(building2->AddStaticToCollisionManager());
  ASSERT_TRUE(vehicle2->AddRigidToCollisionManager());
  CollisionManager::ListIterator it;
  CollisionManager::BeginList(it);
  CollisionObject* out[3] = {};
  int count = 3;
  CollisionManager::ListObjects(it, out, count);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(out[0], building);
  EXPECT_EQ(out[1], building2);
  EXPECT_EQ(out[2], vehicle);
  count = 3;
  CollisionManager::ListObjects(it, out, count);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(out[0], vehicle2);
  count = 3;
  CollisionManager::ListObjects(it, out, count);
  EXPECT_EQ(count, 0);
}

}  // namespace

namespace {

// The same scene answered through the grid and, with the grid dropped, by walking the lists:
// every query gives the same answer, except the fat ray, which needs a grid.
class CollisionQueryPaths : public CollisionQueries, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    CollisionQueries::SetUp();
    if (!GetParam()) {
      Manager().DropGrid();
      ASSERT_EQ(Manager().GetGrid(), nullptr);
    }
  }
};

TEST_P(CollisionQueryPaths, GridAndListsGiveTheSameAnswers) {
  const VekVector3 from(0.0f, 5.0f, 0.0f);
  const VekVector3 to(50.0f, 5.0f, 0.0f);
  CollisionObject* hit = nullptr;
  struct RayCase {
    int32_t mask;
    int ignoreCount;
    CollisionObject* expected;
    float fraction;
  };
  const GameObject* ignore[] = {&soldierGo, &buildingGo};
  const RayCase rays[] = {
      {0, 0, soldier, 9.0f / 50.0f},
      {0, 1, building, 28.0f / 50.0f},  // the soldier is ignored
      {0, 2, vehicle, 38.0f / 50.0f},   // and the building
      {kCollisionItem, 0, item, 19.0f / 50.0f},
      {kCollisionLeafPatch, 0, nullptr, 1.0f},
  };
  for (const RayCase& c : rays) {
    SCOPED_TRACE(::testing::Message() << "mask " << c.mask << " ignoring " << c.ignoreCount);
    EXPECT_NEAR(
        CollisionManager::RayHit(from, to, hit, nullptr, ignore, c.ignoreCount, c.mask, false),
        c.fraction, 1e-5f);
    EXPECT_EQ(hit, c.expected);
    EXPECT_EQ(CollisionManager::RayTest(from, to, ignore, c.ignoreCount, c.mask),
              c.expected != nullptr);
  }
  // Water only with its bit.
  const VekVector3 high(-50.0f, 10.0f, 0.0f);
  const VekVector3 low(-50.0f, -10.0f, 0.0f);
  CollisionManager::RayHit(high, low, hit, nullptr, nullptr, 0, 0, false);
  EXPECT_EQ(hit, terrain);
  CollisionManager::RayHit(high, low, hit, nullptr, nullptr, 0, kCollisionWater, false);
  EXPECT_EQ(hit, water);

  // Area queries (order aside).
  GameObject* out[8] = {};
  const VekVector3 lo(0.0f, 0.0f, -5.0f);
  const VekVector3 hi(50.0f, 10.0f, 5.0f);
  int n = CollisionManager::GetObjectsInRect(lo, hi, out, 8, nullptr, 0);
  EXPECT_EQ(std::set<GameObject*>(out, out + n),
            (std::set<GameObject*>{&soldierGo, &vehicleGo, &buildingGo}));
  n = CollisionManager::GetObjectsInRect(lo, hi, out, 8, &soldierGo, kCollisionItem | 14);
  EXPECT_EQ(std::set<GameObject*>(out, out + n),
            (std::set<GameObject*>{&itemGo, &vehicleGo, &buildingGo}));
  EXPECT_EQ(CollisionManager::GetObjectsInRect(lo, hi, out, 2, nullptr, 0), 2);

  // The corner of the cube around a point reaches a sphere farther than the radius.
  TestGameObject cornerGo;
  WorldObject* corner =
      Make(kCollisionSoft, Sphere(0.5f), VekVector3(101.2f, 1.2f, 1.2f), 0.5f, &cornerGo);
  ASSERT_TRUE(corner->AddSoftToCollisionManager());
  ASSERT_EQ(
      CollisionManager::GetObjectsInRange(VekVector3(100.0f, 0.0f, 0.0f), 1.0f, out, 8, nullptr, 0),
      1);
  EXPECT_EQ(out[0], &cornerGo);
  EXPECT_EQ(
      CollisionManager::GetObjectsInRange(VekVector3(100.0f, 0.0f, 0.0f), 0.5f, out, 8, nullptr, 0),
      0);

  // The fat ray walks the grid only: without one it finds nothing.
  EXPECT_EQ(CollisionManager::GetObjectsInFatRay(VekVector3(0.0f, 5.0f, 3.0f),
                                                 VekVector3(50.0f, 5.0f, 3.0f), 1.0f, out, 8,
                                                 nullptr, 0),
            GetParam() ? 2 : 0);

  // The step collects its candidates the same way: two soft bodies are pushed apart.
  BeHost();
  WorldObject* a = Make(kCollisionSoft, Sphere(1.0f), VekVector3(-200.0f, 5.0f, 0.0f), 1.0f);
  WorldObject* b = Make(kCollisionSoft, Sphere(1.0f), VekVector3(-198.5f, 5.0f, 0.0f), 1.0f);
  ASSERT_TRUE(a->AddSoftToCollisionManager());
  ASSERT_TRUE(b->AddSoftToCollisionManager());
  Manager().Update(0.0f);
  EXPECT_NEAR(b->GetPosition().x - a->GetPosition().x, 2.0f, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(ByPath, CollisionQueryPaths, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Grid" : "Lists");
                         });

}  // namespace
