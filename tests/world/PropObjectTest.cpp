// Prop objects: the cache of 2000 and its flush, distance fades, brightness and colour
// variation, uprightness, the occasional sound, the network switch-off and the foliage lookup.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "collision/CollisionManager.h"
#include "net/transport/NetComm.h"
#include "render/SKRenderer.h"
#include "render/VuvCamera.h"
#include "support/TerrainFile.h"
#include "world/PropCluster.h"
#include "tests/world/PropFixture.h"
#include "world/PropObject.h"
#include "world/PropPatchType.h"
#include "world/SkyDome.h"

namespace {

// A grass type that draws nothing: a 3 m sphere with one blade 1 m east of its origin.
class FakePatch : public PropPatchType {
 public:
  // Counts its calls, so the brightness test can check that one patch model is initialised exactly
  // once through reading, creation and Setup.
  void PatchInit() override { ++inits; }
  void PatchRender(const VekMatrix&, float, const VuvColorValue&, uint32_t) const override {}
  VekVector3 PatchCenter() const override { return VekVector3(0, 0, 0); }
  float PatchRadius() const override { return 3.0f; }
  int32_t PatchParticleCount() const override { return 1; }
  // The single blade sits inside the 3 m sphere but off its centre, which lets the lookup test
  // tell a hit on a blade from a hit on the sphere.
  void PatchParticle(int32_t, VekVector3& position, float& size) const override {
    position = VekVector3(1.0f, 0.0f, 0.0f);
    size = 0.5f;
  }
  int inits = 0;
};
FakePatch gMeadow;
// The first two hooks serve tree lines, which no test here writes, so they stay null. The third
// resolves "meadow" alone and gives null for other hashes.
SkyEntityHooks gPatchHooks{nullptr, nullptr, [](uint32_t classHash) -> PropPatchType* {
                             return classHash == VekHash("meadow").Get() ? &gMeadow : nullptr;
                           }};

// Builds a square terrain of 64 by 64 points, 4 m apart, with the same baked light everywhere.
// Without a height function the ground lies at 0, which the expected positions below rely on.
TerrainSource Flat(uint8_t light, std::function<float(float, float)> height = nullptr) {
  TerrainSource s;
  s.pointsPerDimension = 64;
  s.metersPerPoint = 4.0f;
  s.blockPoints = 8;
  s.patchPoints = 16;
  s.height = std::move(height);
  // One byte per terrain point, so the size must follow pointsPerDimension if that changes.
  s.light.assign(64 * 64, light);
  s.foliageLayers = [](int, int) { return uint8_t(1); };
  return s;
}

PropModelSource PropObjectRock() {
  PropModelSource m;
  m.name = "rock";
  return m;
}

class PropObjects : public PropTest {
 protected:
  void SetUp() override {
    PropTest::SetUp();
    // The pointer is shared by the whole program, so TearDown clears it before the next fixture
    // installs hooks of its own.
    SkyEntityHooks::sInstalled = &gPatchHooks;
    camera.SetPerspective(0.25f, 1000.0f, 1.2f, 1.0f);
  }
  void TearDown() override {
    SkyEntityHooks::sInstalled = nullptr;
    // The range is static state that the fade test widens. Setting it here keeps that change from
    // reaching later tests, even when an assertion ends the test early.
    SKRenderer::SetNearSceneRange(72.0f, 300.0f, 120.0f, 500.0f);
    PropTest::TearDown();
  }
  // The camera d metres south of the world origin (+Z), 1 m up, looking north (-Z).
  void LookFrom(float d) {
    VekMatrix m = gMatrixIdentity;
    m.SetTranslation(VekVector3(0.0f, 1.0f, d));
    camera.SetMatrix(m);
  }
  VuvCamera camera;
};

TEST_F(PropObjects, AnEmptyCacheFlushesUndrawnClustersThenGivesNull) {
  PropTestModel rock("rock");
  LoadedTerrain ground(Flat(0));
  PropSource s;
  s.layers.push_back({0.0f, 0.25f, {PropObjectRock()}});
  ReadProps(s);
  PropCluster& cluster = *PropGenerator::mClusterObjectArray[0];
  const int index = 128 + 128 * 256;
  // A spacing of 0.25 plants 4 objects a cell, so the 16 objects checked next come from four
  // cells. The index is column 128 of row 128 in a grid 256 wide.
  PropGenerator::AddObjectsFromClusterIndex(index, 0, cluster.mLayers[0].mObjects);
  ASSERT_EQ(cluster.mLayers[0].mObjects.GetCount(), 16);
  while (PropObjectMesh::FreeCount() > 0) ASSERT_NE(PropObjectMesh::Take(), nullptr);
  // No view drew the cluster: its objects go back to serve the request.
  PropModel* model = PropGenerator::mPropLayers[0].mModels[0];
  // The pool is empty here, so this call can succeed only by flushing the cluster. The second
  // argument runs north: 2 becomes z = -2.
  PropObject* object = model->CreateObject(1.0f, 2.0f, 0.0f);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->GetPos(), VekVector3(1.0f, 0.0f, -2.0f));
  EXPECT_EQ(cluster.mLayers[0].mObjects.GetCount(), 0);
  EXPECT_TRUE(cluster.mLayers[0].mNeedsObjects);
  // The flush returned 16 objects and the new one took one of them, leaving 15.
  EXPECT_EQ(PropObjectMesh::FreeCount(), 15);
  // Drawn clusters keep theirs: the request gets nothing.
  object->Release();
  // With the released object back there are 16 free again, exactly what refilling the cluster
  // takes, so the pool ends up empty once more.
  PropGenerator::AddObjectsFromClusterIndex(index, 0, cluster.mLayers[0].mObjects);
  ASSERT_EQ(PropObjectMesh::FreeCount(), 0);
  // Any view bit marks the cluster as drawn, and that alone keeps the flush from taking its
  // objects.
  cluster.mViewMask = 1;
  EXPECT_EQ(model->CreateObject(1.0f, 2.0f, 0.0f), nullptr);
  EXPECT_EQ(cluster.mLayers[0].mObjects.GetCount(), 16);
}

TEST_F(PropObjects, DistanceFadesOutAndNearFadesIn) {
  PropTestModel rock("rock");
  LoadedTerrain ground(Flat(255));
  SKRenderer::SetNearSceneRange(300.0f, 300.0f, 500.0f, 500.0f);
  PropSource s;
  PropModelSource far = PropObjectRock();
  far.fade = 100.0f;
  PropModelSource near = PropObjectRock();
  near.nearFade = 10.0f;
  s.layers.push_back({0.0f, {}, {far, near}});
  ReadProps(s);
  struct Case {
    int model;
    float distance;
    int alpha;  // -1: not drawn
  };
  // The far fade runs from 100 m to 1.45 times that, 145 m. At 120 m, 25 of the 45 m remain: 25 /
  // 45 * 255 is about 141.7, cut to 141. At 145 m the model is still submitted with alpha 0, and
  // half a metre on it is not drawn at all. The near fade works the other way, with alpha growing
  // until the object is past 10 m.
  const Case cases[] = {{0, 100.0f, 255}, {0, 120.0f, 141}, {0, 145.0f, 0}, {0, 145.5f, -1},
                        {1, 5.0f, 63},    {1, 0.5f, 2},     {1, 20.0f, 255}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    PropObject* object = PropGenerator::mPropLayers[0].mModels[c.model]->CreateObject(0.0f, 0.0f, 0.0f);
    ASSERT_NE(object, nullptr);
    LookFrom(c.distance);
    // The record is static and keeps growing, so it is emptied for the size check to see this
    // object's draws alone.
    RecordingModel::sDraws.clear();
    object->Render(&camera, 0.0f, 0);
    if (c.alpha < 0) {
      EXPECT_TRUE(RecordingModel::sDraws.empty());
    } else {
      ASSERT_EQ(RecordingModel::sDraws.size(), 1u);
      EXPECT_EQ(RecordingModel::sDraws[0].colour.a, c.alpha);
      EXPECT_EQ(RecordingModel::sDraws[0].flags & 0x01000080u, 0x01000080u);  // in place, static light
    }
    object->Release();
  }
}

TEST_F(PropObjects, BrightnessFromTheBakedLight) {
  PropTestModel rock("rock");
  LoadedTerrain ground(Flat(0));
  PropSource s;
  PropModelSource patch;
  patch.kind = propkey::kGrassPatch;
  patch.name = "meadow";
  s.layers.push_back({0.0f, {}, {PropObjectRock(), patch}});
  ReadProps(s);
  struct Case {
    int model;
    uint8_t byte;
  };
  // With a baked light of 0 neither kind goes black: the mesh keeps 242, about 0.95 of 255, and
  // the grass patch 153, which is 0.6 of 255.
  for (const Case& c : {Case{0, 242}, Case{1, 153}}) {
    auto* object = static_cast<PropObjectMesh*>(PropGenerator::mPropLayers[0].mModels[c.model]->CreateObject(3.0f, 5.0f, 0.0f));
    object->Setup();
    EXPECT_EQ(object->mColor, VuvColor(c.byte, c.byte, c.byte, 255));
    object->Release();
  }
  EXPECT_EQ(gMeadow.inits, 1);
  // gMeadow outlives the test, so its count is put back by hand for a repeated run in the same
  // process.
  gMeadow.inits = 0;
}

TEST_F(PropObjects, ColourVariationDependsOnlyOnTheProductOfXAndZ) {
  // The product here is 2 * 3 = 6. Swapping x and z, changing y, or using -1.5 * -4 keeps it at 6
  // and must give the same colour, while 2 * 3.5 = 7 must not.
  const VuvColor a = PropObjectMesh::VariedColour({2.0f, 0.0f, 3.0f}, 1.0f, 0.5f);
  EXPECT_EQ(PropObjectMesh::VariedColour({3.0f, 7.0f, 2.0f}, 1.0f, 0.5f), a);
  EXPECT_EQ(PropObjectMesh::VariedColour({-1.5f, 0.0f, -4.0f}, 1.0f, 0.5f), a);
  EXPECT_NE(PropObjectMesh::VariedColour({2.0f, 0.0f, 3.5f}, 1.0f, 0.5f), a);
  // The channels vary separately, so the result is a tint and not merely a lighter or darker grey.
  EXPECT_FALSE(a.r == a.g && a.g == a.b);
  const VuvColor plain = PropObjectMesh::VariedColour({2.0f, 0.0f, 3.0f}, 1.0f, 0.0f);
  EXPECT_EQ(plain, VuvColor(255, 255, 255, 255));
  // Variation outside 0..1 is clamped to bytes.
  const VuvColor wild = PropObjectMesh::VariedColour({2.0f, 0.0f, 3.0f}, 1.0f, -40.0f);
  EXPECT_EQ(wild.r, 255);
}

TEST_F(PropObjects, UprightnessPullsTheUpAxisTowardVertical) {
  LoadedTerrain ground(Flat(255, [](float x, float) { return 0.5f * x; }));
  // The ground rises 0.5 m for each metre east, so its normal leans west by the same ratio. At x =
  // 4 the height is 2, which SetupMatrix must write into the translation whatever the uprightness.
  const VekVector3 slope = Normalize(VekVector3(-0.5f, 1.0f, 0.0f));
  struct Case {
    int kind;
    float upright;
  };
  for (const Case& c : {Case{kPropKindMesh, 0.0f}, Case{kPropKindMesh, 0.5f}, Case{kPropKindMesh, 1.0f},
                        Case{kPropKindGrass, 0.5f}, Case{kPropKindGrass, 1.0f}}) {
    SCOPED_TRACE(::testing::Message() << c.kind << " " << c.upright);
    PropModelMesh model;
    model.mKind = c.kind;
    model.mUpright = c.upright;
    VekMatrix m = gMatrixIdentity;
    m.SetTranslation(VekVector3(4.0f, 0.0f, -6.0f));
    model.SetupMatrix(m, 0.3f);
    const VekVector3 y = m.GetYAxis();
    EXPECT_NEAR(m.GetTranslation().y, 2.0f, 1e-4f);
    if (c.upright == 1.0f) {
      EXPECT_EQ(y, VekVector3(0.0f, 1.0f, 0.0f));
    } else if (c.kind == kPropKindMesh) {
      EXPECT_NEAR(Length(y), 1.0f, 1e-5f);
      if (c.upright == 0.0f) {
        EXPECT_NEAR(y.x, slope.x, 1e-4f);
      }
    } else {
      // Halfway between the unit slope normal (-0.447, 0.894, 0) and vertical lies (-0.224, 0.947,
      // 0), about 0.973 long. A mesh has this scaled back to 1, a grass patch does not.
      EXPECT_LT(Length(y), 0.99f);  // the blend keeps its length
    }
  }
}

TEST_F(PropObjects, ASoundOfThreeValuesPlaysOnItsTimer) {
  PropTestModel rock("rock");
  LoadedTerrain ground(Flat(255));
  PropSource s;
  PropModelSource timed = PropObjectRock();
  timed.sound = "chirp";
  // A range of 0 takes the randomness out of the delay, so the frames on which the sound plays can
  // be checked exactly.
  timed.soundDelay = std::pair{1.0f, 0.0f};
  PropModelSource once = PropObjectRock();
  once.sound = "chirp";
  s.layers.push_back({0.0f, {}, {timed, once}});
  ReadProps(s);
  // Static so that the observer can reach it without a capture. It is set to 0 again for each
  // model.
  static int plays = 0;
  plays = 0;
  GameSoundControllable::sPlayObserver = [](const GameSoundControllable&) { ++plays; };
  PropGenerator::sFrameTime = 0.25f;
  LookFrom(10.0f);
  for (int model : {0, 1}) {
    SCOPED_TRACE(model);
    plays = 0;
    PropObject* object = PropGenerator::mPropLayers[0].mModels[model]->CreateObject(0.0f, 0.0f, 0.0f);
    // After playing, the timer starts over, hence frames 6 and 12. The model with a single sound
    // value has a delay range of FLT_MAX and stays silent for these 12 frames.
    std::vector<int> playedAt;
    for (int frame = 1; frame <= 12; ++frame) {
      const int before = plays;
      object->Render(&camera, 0.0f, 0);
      if (plays != before) playedAt.push_back(frame);
    }
    // A delay of 1 s at 0.25 s a frame: the timer passes it on the fifth step, plays on the sixth.
    EXPECT_EQ(playedAt, model == 0 ? (std::vector<int>{6, 12}) : std::vector<int>{});
    object->Release();
  }
  GameSoundControllable::sPlayObserver = nullptr;
}

TEST_F(PropObjects, ANetworkGameSwitchesCollidableModelsOff) {
  ASSERT_TRUE(CollisionManager::Create({-200, -100, -200}, {200, 100, 200}));
  PropTestModel rock("rock");
  AddPropCollisionMesh("rock");
  LoadedTerrain ground(Flat(255));
  PropSource s;
  PropModelSource solid = PropObjectRock();
  solid.collision = true;
  s.layers.push_back({0.0f, {}, {solid, PropObjectRock()}});
  // The flag matters while the chunk is read: it is off again before objects are created, yet the
  // collidable model keeps kPropKindNone.
  netEnabled = true;
  ReadProps(s);
  netEnabled = false;
  EXPECT_EQ(PropGenerator::CollisionObjectCount(), 0);
  EXPECT_EQ(Model(0, 0)->mKind, kPropKindNone);
  EXPECT_EQ(Model(0, 1)->mKind, kPropKindMesh);
  LookFrom(10.0f);
  for (int model : {0, 1}) {
    RecordingModel::sDraws.clear();
    // A switched-off model still hands out an object, so callers get no null here; only its Render
    // draws nothing.
    PropObject* object = PropGenerator::mPropLayers[0].mModels[model]->CreateObject(0.0f, 0.0f, 0.0f);
    object->Render(&camera, 0.0f, 0);
    EXPECT_EQ(RecordingModel::sDraws.size(), model == 0 ? 0u : 1u);
    object->Release();
  }
  // The props are cleaned up while the collision manager still exists, ahead of the fixture's own
  // TearDown.
  PropGenerator::Cleanup();
  CollisionManager::Destroy();
}

TEST_F(PropObjects, TheFoliageLookupSearchesNearClustersOnly) {
  PropTestModel rock("rock");
  LoadedTerrain ground(Flat(255));
  PropSource s;
  PropModelSource patch;
  patch.kind = propkey::kGrassPatch;
  patch.name = "meadow";
  s.layers.push_back({0.0f, {}, {PropObjectRock()}});
  s.layers.push_back({1.0f, {}, {patch}});
  ReadProps(s);
  PropCluster& cluster = *PropGenerator::mClusterObjectArray[0];
  cluster.Setup(128 + 128 * 256, 16.0f, 16.0f);
  PropGenerator::AddObjectsFromClusterIndex(cluster.mIndex, 0, cluster.mLayers[0].mObjects);
  // The same four cells as in the cache test, now with one object each because the layer gives no
  // spacing.
  ASSERT_EQ(cluster.mLayers[0].mObjects.GetCount(), 4);
  auto* rockObject = static_cast<PropObjectMesh*>(cluster.mLayers[0].mObjects.First());
  const VekVector3 centre = rockObject->GetPos() + VekVector3(0.0f, 0.5f, 0.0f);
  struct Case {
    float cluster, offset;
    bool found;
  };
  // The cluster limit is exclusive: 29.9 m is searched and 30 m is not. The offsets bracket the
  // rock's own reach, half a metre from its centre.
  const Case cases[] = {{29.9f, 0.0f, true}, {30.0f, 0.0f, false}, {5.0f, 0.49f, true}, {5.0f, 0.51f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.cluster << " " << c.offset);
    // Moves only the cluster's position and leaves the rocks where they are, so the cluster's
    // distance is tested apart from the object's.
    cluster.SetRenderPos(centre + VekVector3(c.cluster, 0.0f, 0.0f));
    const VekVector3 q = centre + VekVector3(0.0f, c.offset, 0.0f);
    EXPECT_EQ(PropGenerator::FindPropObject(q, 30.0f) == rockObject, c.found);
  }
  // A grass patch is found at its blades only.
  PropObject* grass = PropGenerator::mPropLayers[1].mModels[0]->CreateObject(100.0f, 100.0f, 0.0f);
  // Only layer 0 was planted above, so the patch is linked into layer 1 by hand, and the cluster
  // is then moved to it to come within the search range.
  cluster.mLayers[1].mObjects.Add(&grass->mNode, grass);
  cluster.SetRenderPos(grass->GetPos());
  // This point is 0.2 m from the blade, whose size is 0.5. The one on the other side is 2.2 m from
  // it, and finds nothing although it lies inside the 3 m sphere.
  EXPECT_EQ(PropGenerator::FindPropObject(grass->GetPos() + VekVector3(1.2f, 0, 0), 30.0f), grass);
  EXPECT_EQ(PropGenerator::FindPropObject(grass->GetPos() + VekVector3(-1.2f, 0, 0), 30.0f), nullptr);
}

}  // namespace
