// The prop generator: the seeded placement table and runs, the collision objects made at load
// where the drawn props later stand, the scan that hands clusters to cells in front of the
// cameras, camera cuts, the pool's order, and the depth bands of a cluster's drawing.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <vector>

#include "collision/CollisionManager.h"
#include "render/VuvCamera.h"
#include "render/VuvRenderer.h"
#include "render/SKRenderer.h"
#include "support/TerrainFile.h"
#include "world/PropCluster.h"
#include "world/PropCollisionObject.h"
#include "tests/world/PropFixture.h"
#include "world/PropObject.h"

namespace {

constexpr int kMid = 128;  // the cluster cell whose corner is the map origin

// Rolling ground 128 m square around the origin; layer l grows where grow(lx, lz) says.
TerrainSource Ground(std::function<uint8_t(int, int)> grow) {
  TerrainSource s;
  s.pointsPerDimension = 128;
  s.metersPerPoint = 2.0f;
  s.blockPoints = 8;
  s.patchPoints = 16;
  s.height = [](float x, float z) { return 3.0f * std::sin(x * 0.11f) + 2.0f * std::cos(z * 0.07f); };
  s.foliageLayers = std::move(grow);
  return s;
}

PropSource OneRock(float spacing = 1.0f, bool collision = false) {
  PropSource s;
  PropModelSource rock;
  rock.name = "rock";
  rock.collision = collision;
  rock.colorVariation = 0.5f;
  rock.uprightness = 0.25f;
  s.layers.push_back({0.0f, spacing, {rock}});
  return s;
}

int Index(int cx, int cz) { return cx + cz * PropGenerator::mClusterMapWidth; }

std::vector<PropObjectMesh*> Objects(const VekList<PropObject>& list) {
  std::vector<PropObjectMesh*> out;
  for (PropObject* o : list) out.push_back(static_cast<PropObjectMesh*>(o));
  return out;
}

void ReleaseAll(VekList<PropObject>& list) {
  while (PropObject* o = list.First()) {
    o->Release();
    list.Remove(&o->mNode);
  }
}

using PropGeneratorRuns = PropTest;

TEST_F(PropGeneratorRuns, TheTableAndTheSeedOfEachCell) {
  PropGenerator::mSeed = 0;
  EXPECT_EQ(PropGenerator::GetRand(), 0.826782f);
  const float* t = PropGenerator::mRandValues;
  EXPECT_EQ(*std::max_element(t, t + 247), 0.997894f);
  for (int i = 247; i < 256; ++i) EXPECT_EQ(t[i], 0.0f);

  PropTestModel rock("rock");
  LoadedTerrain ground(Ground([](int, int) { return uint8_t(1); }));
  ReadProps(OneRock());
  // The first object of cells (0, 0), (1, 0) and (0, 1) takes its model draw from entries 1, 2
  // and 3, and its position from the three after.
  struct Case {
    int cx, cz, first;
  };
  for (const Case& c : {Case{0, 0, 1}, Case{1, 0, 2}, Case{0, 1, 3}}) {
    SCOPED_TRACE(c.first);
    VekList<PropObject> list;
    PropGenerator::AddObjectsFromClusterIndex(Index(c.cx, c.cz), 0, list);
    ASSERT_EQ(list.GetCount(), 4);
    const VekVector3 p = list.First()->GetPos();
    const float a = t[c.first + 1], b = t[c.first + 2], rot = t[c.first + 3];
    EXPECT_EQ(p.x, 16.0f * (0.9f * a + ((float(2 * c.cx - 256) + 0.5f) - 0.45f)));
    EXPECT_EQ(-p.z, 16.0f * (0.9f * b + ((float(2 * c.cz - 256) + 0.5f) - 0.45f)));
    EXPECT_EQ(static_cast<PropObjectMesh*>(list.First())->mRotation, 6.1415f * rot);
    ReleaseAll(list);
  }
}

TEST_F(PropGeneratorRuns, CollisionObjectsStandWhereTheirDrawnTwinsAppear) {
  ASSERT_TRUE(CollisionManager::Create({-200, -100, -200}, {200, 100, 200}));
  PropTestModel rock("rock");
  AddPropCollisionMesh("rock");
  // Layer 0 in the 4 x 4 cluster cells around the origin.
  LoadedTerrain ground(Ground([](int lx, int lz) {
    return uint8_t(std::abs(lx - 256) <= 4 && std::abs(lz - 256) <= 4 ? 1 : 0);
  }));
  ReadProps(OneRock(0.5f, true));  // two props per layer cell
  const int made = PropGenerator::CollisionObjectCount();
  ASSERT_EQ(made, 9 * 9 * 2);
  std::vector<const PropCollisionObject*> unmatched;
  for (int i = 0; i < made; ++i) unmatched.push_back(PropGenerator::GetCollisionObject(i));
  for (int cz = kMid - 3; cz <= kMid + 3; ++cz) {
    for (int cx = kMid - 3; cx <= kMid + 3; ++cx) {
      VekList<PropObject> list;
      PropGenerator::AddObjectsFromClusterIndex(Index(cx, cz), 0, list);
      for (PropObjectMesh* object : Objects(list)) {
        object->Setup();
        auto twin = std::find_if(unmatched.begin(), unmatched.end(), [&](const PropCollisionObject* c) {
          return std::memcmp(&c->GetMatrix(), &object->mMatrix, sizeof(VekMatrix)) == 0;
        });
        ASSERT_NE(twin, unmatched.end());
        unmatched.erase(twin);
      }
      ReleaseAll(list);
    }
  }
  EXPECT_TRUE(unmatched.empty());
  PropGenerator::Cleanup();  // the collision objects leave the manager before it goes
  CollisionManager::Destroy();
}

TEST_F(PropGeneratorRuns, ARebuiltCellReproducesItsPropsByteForByte) {
  PropTestModel rock("rock");
  LoadedTerrain ground(Ground([](int, int) { return uint8_t(1); }));
  ReadProps(OneRock(0.25f));
  auto snapshot = [] {
    VekList<PropObject> list;
    PropGenerator::AddObjectsFromClusterIndex(Index(kMid, kMid - 1), 0, list);
    std::vector<uint8_t> bytes;
    for (PropObjectMesh* o : Objects(list)) {
      o->Setup();
      const auto* m = reinterpret_cast<const uint8_t*>(&o->mMatrix);
      bytes.insert(bytes.end(), m, m + sizeof(VekMatrix));
      const auto* c = reinterpret_cast<const uint8_t*>(&o->mColor);
      bytes.insert(bytes.end(), c, c + sizeof(VuvColor));
    }
    ReleaseAll(list);
    return bytes;
  };
  const std::vector<uint8_t> first = snapshot();
  EXPECT_EQ(first.size(), 16u * (sizeof(VekMatrix) + sizeof(VuvColor)));
  EXPECT_EQ(snapshot(), first);
}

TEST_F(PropGeneratorRuns, AStrideOfFourFillsOnlyItsCells) {
  PropTestModel rock("rock");
  LoadedTerrain ground(Ground([](int, int) { return uint8_t(1); }));
  ReadProps(OneRock(4.0f));
  int made = 0;
  for (int cz = kMid - 4; cz < kMid + 4; ++cz) {
    for (int cx = kMid - 4; cx < kMid + 4; ++cx) {
      VekList<PropObject> list;
      PropGenerator::AddObjectsFromClusterIndex(Index(cx, cz), 0, list);
      // Only a cluster cell holding a layer cell at a multiple of 4 on both axes gets an object.
      EXPECT_EQ(list.GetCount(), cx % 2 == 0 && cz % 2 == 0 ? 1 : 0);
      for (PropObjectMesh* o : Objects(list)) {
        const float x = o->GetPos().x, z = -o->GetPos().z;
        const float centreX = PropCellCentre(2 * cx), centreZ = PropCellCentre(2 * cz);
        EXPECT_LE(std::fabs(x - centreX), 1.8f * 16.0f);
        EXPECT_LE(std::fabs(z - centreZ), 1.8f * 16.0f);
        ++made;
      }
      ReleaseAll(list);
    }
  }
  EXPECT_EQ(made, 16);
}

// The scan, with views the test places.
class PropScan : public PropTest {
 protected:
  void SetUp() override {
    PropTest::SetUp();
    for (VuvCamera& c : mCamera) c.SetPerspective(0.5f, 1000.0f, 1.0f, 4.0f / 3.0f);
    mViews.count = 1;
    mViews.camera[0] = &mCamera[0];
    mViews.camera[1] = &mCamera[1];
    PropGenerator::sViewOverride = &mViews;
  }
  // A level camera at (x, 2, z) turned by yaw radians from looking along -Z.
  void Place(int view, float x, float z, float yaw) {
    VekMatrix m = gMatrixIdentity;
    m.SetRotateY(yaw);
    m.SetTranslation(VekVector3(x, 2.0f, z));
    mCamera[view].SetMatrix(m);
  }
  static std::set<int> Claimed() {
    std::set<int> cells;
    for (size_t i = 0; i < PropGenerator::mClusterMap.size(); ++i) {
      const uint8_t id = PropGenerator::mClusterMap[i].mClusterId;
      if (id != 0 && id != PropClusterInfo::kNoLayers) cells.insert(int(i));
    }
    return cells;
  }
  // The depth of a cell's centre ahead of a view looking along -Z from z.
  static float AheadOf(int index, float z) {
    const int cz = index / PropGenerator::mClusterMapWidth;
    return z + 32.0f * ((float(cz) - 128.0f) + 0.5f);
  }
  VuvCamera mCamera[2];
  PropGenerator::Views mViews;
};

TEST_F(PropScan, CameraCutsFreeTheClustersOfTheirView) {
  PropTestModel rock("rock");
  // 8 x 8 planted cluster cells (fewer than the pool) around the origin.
  LoadedTerrain ground(Ground([](int lx, int lz) { return uint8_t(lx >= 248 && lx < 264 && lz >= 248 && lz < 264); }));
  ReadProps(OneRock());
  struct Case {
    const char* name;
    float x, z, yaw;
    bool cut;
  };
  const Case cases[] = {
      {"turn 90 degrees", 0.0f, 0.0f, 1.5708f, true},
      {"turn 40 degrees", 0.0f, 0.0f, 0.6981f, false},
      {"move 201 m", 201.0f, 0.0f, 0.0f, true},
      {"move 199 m", 199.0f, 0.0f, 0.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Place(0, 0.0f, 0.0f, 0.0f);
    PropGenerator::Update();
    const std::set<int> before = Claimed();
    ASSERT_GT(before.size(), 10u);
    Place(0, c.x, c.z, c.yaw);
    PropGenerator::Update();
    const std::set<int> after = Claimed();
    bool allKept = true;
    for (int cell : before) allKept = allKept && after.count(cell) != 0;
    EXPECT_EQ(allKept, !c.cut);
    // Back to the start with every cluster freed, for the next case.
    Place(0, 1000.0f, 1000.0f, 0.0f);
    PropGenerator::Update();
    EXPECT_TRUE(Claimed().empty());
  }
}

// A zoom so small that the view's frustum slopes overflow (a weapon's ZoomMin of 1e-30) gives
// the scan faces with no number for their width: it claims nothing for that view and counts
// its samples without an undefined conversion; a sane zoom afterwards scans as before.
TEST_F(PropScan, AnOverflowingZoomClaimsNothing) {
  PropTestModel rock("rock");
  LoadedTerrain ground(Ground([](int, int) { return uint8_t(1); }));
  ReadProps(OneRock());
  Place(0, 0.0f, 0.0f, 0.0f);
  mCamera[0].SetZoom(1e-30f);
  PropGenerator::Update();
  EXPECT_TRUE(Claimed().empty());
  mCamera[0].SetZoom(1.0f);
  PropGenerator::Update();
  EXPECT_FALSE(Claimed().empty());
}

TEST_F(PropScan, SplitScreenHalvesTheReach) {
  PropTestModel rock("rock");
  LoadedTerrain ground(Ground([](int, int) { return uint8_t(1); }));
  ReadProps(OneRock());
  Place(0, 0.0f, 0.0f, 0.0f);
  Place(1, 0.0f, 0.0f, 0.0f);
  mViews.count = 2;
  PropGenerator::Update();
  float farthest = 0.0f;
  for (int cell : Claimed()) farthest = std::max(farthest, AheadOf(cell, 0.0f));
  EXPECT_LT(farthest, 100.0f);
  EXPECT_GT(farthest, 30.0f);
  // One view: the scan reaches twice as far (the pool runs out first on a planted map).
  PropGenerator::Cleanup();
  PropGenerator::Init();
  ReadProps(OneRock());
  mViews.count = 1;
  PropGenerator::Update();
  farthest = 0.0f;
  for (int cell : Claimed()) farthest = std::max(farthest, AheadOf(cell, 0.0f));
  EXPECT_GT(farthest, 100.0f);
}

TEST_F(PropScan, MoreNewCellsThanThePoolClaimNearestFirst) {
  PropTestModel rock("rock");
  LoadedTerrain ground(Ground([](int, int) { return uint8_t(1); }));
  ReadProps(OneRock());
  mCamera[0].SetPerspective(0.5f, 1000.0f, 2.6f, 1.0f);  // a wide view sees more cells than the pool
  Place(0, 0.0f, 0.0f, 0.0f);
  PropGenerator::Update();
  const std::set<int> claimed = Claimed();
  EXPECT_EQ(int(claimed.size()), PropGenerator::mNumClusterObjects);
  EXPECT_EQ(PropGenerator::mNumClusterObjects, 66);
  // Every cell ahead within 40 m has a cluster: the near ones were served first.
  for (int cz = kMid; cz <= kMid + 1; ++cz) {
    for (int cx = kMid - 1; cx <= kMid; ++cx) EXPECT_EQ(claimed.count(Index(cx, cz)), 1u) << cx << ", " << cz;
  }
}

TEST_F(PropScan, UndrawnClustersAreReusedFirstThenTheFarthest) {
  PropTestModel rock("rock");
  LoadedTerrain ground(Ground([](int, int) { return uint8_t(1); }));
  ReadProps(OneRock());
  PropGenerator::m_amCamera[0] = gMatrixIdentity;
  std::vector<PropCluster*>& pool = PropGenerator::mClusterObjectArray;
  // Three clusters hold cells: one undrawn, two drawn by view 0 at 50 m and 20 m; one is free.
  struct Setup {
    int index;
    float distance;
    uint32_t mask;
  };
  const Setup setups[] = {{Index(kMid, kMid - 2), 20.0f, 1}, {Index(kMid, kMid - 3), 50.0f, 1},
                          {Index(kMid, kMid - 4), 80.0f, 0}};
  for (int i = 0; i < 3; ++i) {
    pool[size_t(i)]->Setup(setups[i].index, 0.0f, setups[i].distance);
    pool[size_t(i)]->SetRenderPos(VekVector3(0.0f, 0.0f, -setups[i].distance));
    pool[size_t(i)]->mViewMask = setups[i].mask;
  }
  PropCluster* near = pool[0];
  PropCluster* far = pool[1];
  PropCluster* undrawn = pool[2];
  PropGenerator::SortClusters();
  const int n = PropGenerator::mNumClusterObjects;
  EXPECT_EQ(pool[size_t(n - 3)], undrawn);
  EXPECT_EQ(pool[size_t(n - 2)], far);
  EXPECT_EQ(pool[size_t(n - 1)], near);
  for (int i = 0; i < n - 3; ++i) EXPECT_EQ(pool[size_t(i)]->mIndex, -1);
}

TEST_F(PropScan, TheDepthBandsOfAClustersDrawing) {
  PropTestModel rock("rock");
  LoadedTerrain ground(Ground([](int, int) { return uint8_t(1); }));
  PropSource s = OneRock();
  s.layers[0].models[0].fade = 20.0f;  // reach 1.45 x 20 + 1 = 30 m
  ReadProps(s);
  const float reach = PropGenerator::GetLayerMaxDist(0);
  ASSERT_EQ(reach, 30.0f);
  PropCluster& cluster = *PropGenerator::mClusterObjectArray[0];
  cluster.Setup(Index(kMid, kMid), 16.0f, 16.0f);
  const float r = cluster.mRadius;
  const VekVector3 centre = cluster.GetRenderPos();
  VuvRenderer::SetCamera(&mCamera[0]);
  struct Case {
    float depth;
    int objects;
  };
  const Case cases[] = {
      {reach + r - 1.0f, 4},                // within reach: made
      {reach + r + 1.0f, 4},                // between the bands: kept
      {1.05f * reach + r + 0.5f, 0},        // beyond 1.05 x reach: released
      {reach, 4},                           // made again
      {-r, 4},                              // behind by the radius: untouched
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    Place(0, centre.x, centre.z + c.depth, 0.0f);
    cluster.Render(0, 1.0f, 0);
    EXPECT_EQ(cluster.mLayers[0].mObjects.GetCount(), c.objects);
  }
  VuvRenderer::SetCamera(nullptr);
}

}  // namespace
