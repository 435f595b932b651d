// The terrain and water collision objects: rays, contacts in the collision step, the water's
// turn task, and their registration with the collision manager.

#include "props/EntityTerrain.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/collision/CollisionWorldFixture.h"
#include "props/EntityWater.h"
#include "support/TerrainFile.h"
#include "world/VuvTerrain.h"
#include "support/WaterFile.h"
#include "core/VekStateFolder.h"
#include "core/VekTimeBase.h"
#include "core/VekValues.h"
#include "support/RecordFile.h"
#include "support/TempFolder.h"
#include "render/VuvRenderer.h"
#include "tools/terrain/DemoTerrain.h"
#include "world/VuvWater.h"

using namespace collision_world_test;

namespace {

// Ground rising 0.5 per unit of x, with a hole over 20 <= x <= 30, on a 64 m grid at 1 m.
TerrainSource Slope() {
  TerrainSource s;
  s.height = [](float x, float) { return 0.5f * x; };
  s.holes.push_back(TerrainHoleSource::Box(20.0f, -30.0f, 30.0f, 30.0f, 12.5f));
  return s;
}
const VekVector3 kSlopeNormal = Normalize(VekVector3(-0.5f, 1.0f, 0.0f));

class TerrainAndWater : public CollisionWorld {
 protected:
  void SetUp() override {
    CollisionWorld::SetUp();
    LoadTerrain(Slope());
    LoadWater(WaterPlane(0.0f));
  }
  void TearDown() override {
    UnloadWater();
    CollisionWorld::TearDown();
  }

  // Soft spheres stepped into the hill's ground (defined with the hill below).
  void StepSpheresIntoTheHill(bool check);

  LoadedTerrain mTerrain;  // ends the terrain after each test
};

TEST_F(TerrainAndWater, RaysAnswerFromTheGroundAndTheWaterSurface) {
  EntityTerrain terrain;
  EntityWater water;
  const VekVector3 kOld{7.0f, 7.0f, 7.0f};
  const VekVector3 down{0.0f, -1.0f, 0.0f};
  const VekVector3 diagonal = Normalize(VekVector3(1.0f, -1.0f, 0.0f));
  struct Case {
    const char* name;
    const CollisionObject* object;
    bool terrainOn;
    VekVector3 origin, direction;
    float length;
    float fraction;  // expected
    VekVector3 normal;  // expected output; kOld: left as it was
  };
  const Case cases[] = {
      {"terrain off", &terrain, false, {2, 11, 0}, down, 20, 1.0f, kOld},
      {"vertical onto the slope", &terrain, true, {2, 11, 3}, down, 20, 0.5f, kSlopeNormal},
      // 10 - s = 0.5 s along the diagonal's horizontal run s.
      {"slanted onto the slope", &terrain, true, {0, 10, 3}, diagonal, 20,
       (20.0f / 3.0f) * std::sqrt(2.0f) / 20.0f, kSlopeNormal},
      {"through a hole", &terrain, true, {25, 20, 0}, down, 40, 1.0f, kOld},
      {"short of the ground", &terrain, true, {2, 11, 0}, down, 5, 1.0f, kOld},
      {"water hit", &water, true, {0, 5, 0}, down, 10, 0.5f, gVectorUnitY},
      {"water missed", &water, true, {0, 5, 0}, down, 2, 2.0f, kOld},
      {"water from below", &water, true, {0, -1, 0}, VekVector3(0, 1, 0), 10, 2.0f, kOld},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VuvTerrain::_bEnable = c.terrainOn;
    VekVector3 normal = kOld;
    int body = -1;
    const float f = c.object->RayHit(c.origin, c.direction, c.length, &normal, &body, false);
    EXPECT_NEAR(f * c.length, c.fraction * c.length, 0.1f);  // the terrain's ray tolerance
    EXPECT_NEAR(normal.x, c.normal.x, 1e-5f);
    EXPECT_NEAR(normal.y, c.normal.y, 1e-5f);
    EXPECT_NEAR(normal.z, c.normal.z, 1e-5f);
    EXPECT_EQ(c.object->RayTest(c.origin, c.direction, c.length), c.fraction < 1.0f);
    if (c.terrainOn) {
      EXPECT_EQ(body, 0);
    }
  }
}

TEST_F(TerrainAndWater, BothRegisterOnceAndLeaveOnDestruction) {
  CollisionManager& m = Manager();
  {
    EntityTerrain terrain;
    EntityWater water;
    EXPECT_EQ(m.GetTerrain(), &terrain);
    EXPECT_EQ(m.GetWater(), &water);
    const CollisionObject& t = terrain;
    EXPECT_EQ(t.GetCollisionType(), kCollisionTerrain);
    EXPECT_EQ(t.GetGridEntry().GetCollisionRadius(), 10000.0f);
    EXPECT_EQ(static_cast<const CollisionObject&>(water).GetCollisionType(), kCollisionWater);
    EXPECT_EQ(t.GetCollisionModel(), nullptr);
    // The client world takes the host's terrain.
    ASSERT_TRUE(CollisionManager::CreateClient());
    EXPECT_EQ(CollisionManager::GetClientInstance()->GetTerrain(), &terrain);
  }
  EXPECT_EQ(m.GetTerrain(), nullptr);
  EXPECT_EQ(m.GetWater(), nullptr);
  EXPECT_EQ(CollisionManager::GetClientInstance()->GetTerrain(), nullptr);
}

TEST_F(TerrainAndWater, TheWaterTaskRunsEachTurn) {
  EntityWater water;
  EXPECT_EQ(water.GetThreadList(), &Thread::CurrentTurnList());
  EXPECT_EQ(water.GetThreadKey(), -10000);
  Thread::UpdateAll(0.25f, false, false);
  Thread::UpdateAll(0.25f, false, false);
  EXPECT_FLOAT_EQ(water.GetClock(), 0.5f);  // the clock the water's update is handed
}

// The demo's ground with its basin's water, read as a level reads them (the terrain's "WATR"
// child, then the mission's water configuration): water at the basin's centre at its height,
// none on the hill, and the surface bobbing on the renderer's clock as the water entity runs.
TEST_F(TerrainAndWater, TheDemoBasinHoldsWaterThatBobsAsTheWaterEntityRuns) {
  VekTimeBase clock;
  VuvRenderer::SetTimeBase(&clock);
  VuvWater::Init();
  LoadTerrain(DemoTerrainSource());
  ReadWaterConfig([](ChunkWriter& w) { WriteWaterConfig(w, DemoWaterConfig()); });
  EXPECT_TRUE(VuvWater::IsDrawable());
  const VekVector3 centre = DemoBasinCentre();
  float height = 0.0f;
  ASSERT_TRUE(VuvWater::GetWaterHeight(centre, height));
  EXPECT_FLOAT_EQ(height, centre.y);
  EXPECT_LT(VuvTerrain::GetInterpolatedHeight(centre.x, centre.z), height);  // the floor lies under it
  EXPECT_FALSE(VuvWater::GetWaterHeight(VekVector3(-130.0f, 0.0f, -110.0f), height));  // the hill
  EXPECT_FALSE(VuvWater::GetWaterHeight(VekVector3(0.0f, 0.0f, 0.0f), height));        // the field

  EntityWater water;
  clock.AdvanceTime(0.8333f);  // a quarter of the bob's period
  Thread::UpdateAll(0.03f, false, false);
  ASSERT_TRUE(VuvWater::GetWaterHeight(centre, height));
  EXPECT_NEAR(height, centre.y + 0.06f, 1e-3f);
  VuvRenderer::SetTimeBase(nullptr);
}

TEST_F(TerrainAndWater, ASphereOverTheGroundTouchesTheTerrainInTheCollisionStep) {
  BeHost();
  VuvTerrain::_bEnable = true;
  TerrainSource level;
  level.height = [](float, float) { return 2.0f; };
  LoadTerrain(level);
  EntityTerrain terrain;
  // A sphere of radius 1 half a metre into level ground at height 2.
  WorldObject* ball = Make(kCollisionSoft, Sphere(1.0f), VekVector3(4.0f, 2.5f, 0.0f), 1.0f);
  ASSERT_TRUE(ball->AddSoftToCollisionManager());
  ball->SetPosition(VekVector3(4.0f, 2.5f, 0.0f));
  Manager().Update(1.0f / 30.0f);
  EXPECT_EQ(ball->callbacks, 1);
  EXPECT_NEAR(ball->GetPosition().y, 3.0f, 1e-4f);  // resting on the ground
  EXPECT_EQ(ball->GetPosition().x, 4.0f);

  // With the terrain off, nothing touches it.
  VuvTerrain::_bEnable = false;
  EXPECT_FALSE(terrain.CheckForCollision(ball, nullptr));
}

}  // namespace

namespace {

// A hill 16 m high around (0, 0) on a plain at 0, with a hole cut in the plain at x 40..46.
float Hill(float x, float z) { return 16.0f * std::exp(-(x * x + z * z) / 200.0f); }

// A soft sphere of a soldier's radius, moved into the ground at each case's point (the hill's
// slope, its other side, the plain, the hole) and stepped five times; `check` tests that it is
// held at the surface, or passes through the hole untouched.
void TerrainAndWater::StepSpheresIntoTheHill(bool check) {
  constexpr float kRadius = 0.4f;
  struct Case {
    const char* name;
    float x, z;
    bool held;
  };
  const Case cases[] = {
      {"the hill's slope", -9.0f, 4.0f, true},
      {"the other side", 7.0f, -10.0f, true},
      {"the plain", -40.0f, 30.0f, true},
      {"the hole", 43.0f, 0.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const float ground = VuvTerrain::GetInterpolatedHeight(c.x, c.z);
    // From just above the ground to 0.2 m into it.
    const VekVector3 from(c.x, ground + kRadius + 0.05f, c.z);
    const VekVector3 into(c.x, ground + kRadius - 0.2f, c.z);
    WorldObject* ball = Make(kCollisionSoft, Sphere(kRadius), from, kRadius);
    ASSERT_TRUE(ball->AddSoftToCollisionManager());
    for (int step = 0; step < 5; ++step) {
      if (step == 0) ball->SetPosition(into);
      Manager().Update(1.0f / 30.0f);
      const VekVector3 p = ball->GetPosition();
      const float bottom = p.y - kRadius;
      if (!check) continue;
      if (c.held) {
        ASSERT_NEAR(bottom, VuvTerrain::GetInterpolatedHeight(p.x, p.z), 0.01f) << step;
      } else {
        EXPECT_EQ(ball->callbacks, 0);
        EXPECT_NEAR(p.y, into.y, 1e-3f);  // nothing pushed it out
      }
    }
    objects.clear();
  }
}

TerrainSource HoledHill() {
  TerrainSource s;
  s.pointsPerDimension = 128;
  s.height = Hill;
  s.holes.push_back(TerrainHoleSource::Box(40.0f, -3.0f, 46.0f, 3.0f));
  return s;
}

}  // namespace

TEST_F(TerrainAndWater, ASoftSphereIsHeldAtTheSurfaceAndFallsThroughAHole) {
  BeHost();
  VuvTerrain::_bEnable = true;
  LoadTerrain(HoledHill());
  EntityTerrain terrain;
  StepSpheresIntoTheHill(true);
}

// The same steps over the terrain run twice in one process write the same high value-check
// stream (positions of every stepped sphere): nothing in them depends on where things lie in
// memory.
TEST_F(TerrainAndWater, TwoRunsOverTheTerrainRecordTheSameValueChecks) {
  BeHost();
  VuvTerrain::_bEnable = true;
  LoadTerrain(HoledHill());
  EntityTerrain terrain;
  TempFolder folder;
  VekStateFolder::Set(folder.Path().c_str());
  std::string runs[2];
  for (std::string& run : runs) {
    VekValues::Reset();
    const int cycle = VekValues::Cycle();
    VekValues::Begin(kValuesOff, kValuesOff, kValuesWrite);
    StepSpheresIntoTheHill(false);
    VekValues::End();
    run = ReadRecordFile(folder.File("values_h_" + std::to_string(cycle) + ".dat"));
  }
  VekStateFolder::Set(nullptr);
  VekValues::Reset();
  EXPECT_GT(runs[0].size(), 4u * 20u);  // a position per sphere and step at least
  EXPECT_EQ(runs[0], runs[1]);
}

// Oblique segments over the hill through the collision manager's ray query: it returns the
// terrain, within the terrain's 0.1 m height tolerance of the ground and beside the crossing the
// test finds by fine steps, with the ground's normal there.
TEST_F(TerrainAndWater, TheManagersRayMeetsTheHillAtItsCrossingWithItsNormal) {
  VuvTerrain::_bEnable = true;
  LoadTerrain(HoledHill());
  EntityTerrain terrain;
  struct Case {
    const char* name;
    VekVector3 from, to;
  };
  const Case cases[] = {
      {"down the slope", {-50, 20, 3}, {10, 0, 3}},
      {"low over the plain into the hill", {-60, 2, -1}, {0, 2, -1}},
      {"across the far side", {30, 12, -20}, {-5, 3, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const float length = Length(c.to - c.from);
    // The first of 20000 steps under the ground.
    float crossing = 1.0f;
    for (int k = 1; k <= 20000; ++k) {
      const VekVector3 p = c.from + (c.to - c.from) * (float(k) / 20000.0f);
      if (p.y < VuvTerrain::GetInterpolatedHeight(p.x, p.z)) {
        crossing = float(k) / 20000.0f;
        break;
      }
    }
    ASSERT_LT(crossing, 1.0f);
    CollisionObject* hit = nullptr;
    VekVector3 normal(0.0f, 0.0f, 0.0f);
    const float f = CollisionManager::RayHit(c.from, c.to, hit, &normal, nullptr, 0, 0, false);
    EXPECT_EQ(hit, &terrain);
    // On the ground within the tolerance (in height), and beside the crossing.
    const VekVector3 at = c.from + (c.to - c.from) * f;
    EXPECT_LE(std::fabs(at.y - VuvTerrain::GetInterpolatedHeight(at.x, at.z)), 0.1f + 1e-4f);
    EXPECT_NEAR(f * length, crossing * length, 0.25f);
    const VekVector3 want = VuvTerrain::GetInterpolatedNormal(at.x, at.z);
    EXPECT_NEAR(normal.x, want.x, 1e-5f);
    EXPECT_NEAR(normal.y, want.y, 1e-5f);
    EXPECT_NEAR(normal.z, want.z, 1e-5f);
    EXPECT_LT(normal.y, 0.999f);  // on the slope, not the plain
  }
}
