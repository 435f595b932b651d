// The prop chunk as PropWriter writes it: layers, models and their items, tree lines along
// paths, and the malformed chunks the reader refuses without reading past its bytes.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "collision/CollisionModel.h"
#include "collision/CollisionObjectType.h"
#include "render/VuvLodData.h"
#include "render/VuvPath.h"
#include "support/LogCapture.h"
#include "tests/world/PropFixture.h"
#include "world/PropFormat.h"
#include "world/SkyDome.h"
#include "world/TreeLine.h"

namespace {

PropModelSource Rock(float weight = 1.0f) {
  PropModelSource m;
  m.name = "rock";
  m.frequency = weight;
  return m;
}

using PropLayerRead = PropTest;

TEST_F(PropLayerRead, WeightsBecomeACumulativeDistribution) {
  PropTestModel rock("rock");
  struct Case {
    std::vector<float> weights;
    std::vector<float> stored;
  };
  const Case cases[] = {
      {{1.0f, 1.0f, 2.0f}, {0.25f, 0.5f, 1.0f}},
      {{3.0f}, {1.0f}},
      {{0.0f, 0.0f}, {0.0f, 0.0f}},
  };
  PropSource s;
  for (int i = 0; i < 3; ++i) {
    PropLayerSource& layer = s.layers.emplace_back();
    layer.index = float(i);
    for (float w : cases[i].weights) layer.models.push_back(Rock(w));
  }
  ReadProps(s);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(PropGenerator::mPropLayers[i].mNumModels, int(cases[i].stored.size()));
    for (size_t m = 0; m < cases[i].stored.size(); ++m) EXPECT_EQ(Model(i, int(m))->mFrequency, cases[i].stored[m]);
  }
  EXPECT_TRUE(PropGenerator::mLoaded);
}

TEST_F(PropLayerRead, CellSpacingSetsStrideOrObjectsPerCell) {
  PropTestModel rock("rock");
  struct Case {
    float spacing;
    int stride, perCell;
  };
  const Case cases[] = {{4.0f, 4, 1}, {0.25f, 1, 4}, {0.3f, 1, 3}, {0.2f, 1, 5}, {1.5f, 1, 1}};
  PropSource s;
  for (int i = 0; i < 4; ++i) s.layers.push_back({float(i), cases[i].spacing, {Rock()}});
  ReadProps(s);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(cases[i].spacing);
    EXPECT_EQ(PropGenerator::mPropLayers[i].mCellStride, cases[i].stride);
    EXPECT_EQ(PropGenerator::mPropLayers[i].mObjectsPerCell, cases[i].perCell);
  }
  // The fifth case in a state of its own (one chunk per state).
  PropGenerator::Cleanup();
  PropGenerator::Init();
  PropSource t;
  t.layers.push_back({0.0f, cases[4].spacing, {Rock()}});
  ReadProps(t);
  EXPECT_EQ(PropGenerator::mPropLayers[0].mCellStride, 1);
  EXPECT_EQ(PropGenerator::mPropLayers[0].mObjectsPerCell, 1);
}

// A spacing denser than 16 a cell or sparser than one cell in 512 (infinite too) is held to that
// bound with a warning before any cast; a negative or NaN one is left out with a warning (the
// layer keeps one object a cell); the bounds themselves are taken.
TEST_F(PropLayerRead, CellSpacingOutOfRangeIsHeldToItsBounds) {
  PropTestModel rock("rock");
  struct Case {
    float spacing;
    int stride, perCell;
    bool warned;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {1e-5f, 1, 16, true},  // would plant 100,000 objects in one cell
      {0.0625f, 1, 16, false},
      {0.05f, 1, 16, true},
      {512.0f, 512, 1, false},
      {600.0f, 512, 1, true},
      {1e10f, 512, 1, true},  // past any int
      {-4.0f, 1, 1, true},
      {-0.5f, 1, 1, true},
      {nan, 1, 1, true},
      {std::numeric_limits<float>::infinity(), 512, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spacing);
    PropGenerator::Cleanup();
    PropGenerator::Init();
    LogCapture log;
    PropSource s;
    s.layers.push_back({0.0f, c.spacing, {Rock()}});
    ReadProps(s);
    EXPECT_EQ(PropGenerator::mPropLayers[0].mCellStride, c.stride);
    EXPECT_EQ(PropGenerator::mPropLayers[0].mObjectsPerCell, c.perCell);
    EXPECT_EQ(log.Contains("CellSpacing"), c.warned);
  }
}

// A second CellSpacing item sets the stride again; the objects per cell change only with a
// spacing below 1.
TEST_F(PropLayerRead, ASecondCellSpacingKeepsTheObjectsPerCellUnlessItIsBelowOne) {
  PropTestModel rock("rock");
  struct Case {
    float first, second;
    int stride, perCell;
  };
  const Case cases[] = {{0.25f, 4.0f, 4, 4}, {4.0f, 0.5f, 1, 2}, {0.25f, 0.5f, 1, 2}, {0.25f, -1.0f, 1, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.second);
    PropGenerator::Cleanup();
    PropGenerator::Init();
    PropSource s;
    PropLayerSource layer{0.0f, c.first, {Rock()}};
    layer.laterCellSpacing = c.second;
    s.layers.push_back(layer);
    ReadProps(s);
    EXPECT_EQ(PropGenerator::mPropLayers[0].mCellStride, c.stride);
    EXPECT_EQ(PropGenerator::mPropLayers[0].mObjectsPerCell, c.perCell);
  }
}

TEST_F(PropLayerRead, FadeAndReachOfScenery) {
  PropTestModel rock("rock", 2.0f);
  PropSource s;
  PropModelSource far = Rock();
  far.fade = 2500.0f;
  PropModelSource plain = Rock();
  PropModelSource scaled = Rock();
  scaled.fade = 100.0f;
  scaled.scale = 3.0f;
  s.layers.push_back({0.0f, {}, {far, plain, scaled}});
  ReadProps(s);
  EXPECT_EQ(Model(0, 0)->mFadeDist, 1000.0f);
  EXPECT_EQ(Model(0, 1)->mFadeDist, 1000.0f);
  EXPECT_EQ(Model(0, 2)->mMaxDist, 1.45f * 100.0f + 3.0f * 2.0f);
  EXPECT_EQ(Model(0, 0)->mKind, kPropKindMesh);
  EXPECT_EQ(Model(0, 0)->mModel, rock.Get());
  // The layer's reach is its farthest model's, its record adds the cluster's half diagonal.
  EXPECT_EQ(PropGenerator::mPropLayers[0].mMaxDist, 1.45f * 1000.0f + 2.0f);
  EXPECT_EQ(PropGenerator::mPropLayers[0].mLodData->distance, 22.624f + (1.45f * 1000.0f + 2.0f));
}

TEST_F(PropLayerRead, PatchAndFileInBothOrders) {
  PropTestModel rock("rock");
  ChunkWriter w;
  w.BeginConfig("prp_", "props");
  w.Item(propkey::kLayer, {0.0f});
  w.Begin("SCOP");
  // grasspatch then File: a grass patch with its own fade; File's fade is read and dropped.
  w.Item(propkey::kMesh, {});
  w.Begin("SCOP");
  w.Item(propkey::kGrassPatch, {ChunkWriter::Value::Word(VekHash("meadow").Get()), 40.0f});
  w.Item(propkey::kFile, {ChunkWriter::Value::Word(VekHash("rock").Get()), 70.0f});
  w.End();
  // File then grasspatch: also a grass patch, with the patch item's fade.
  w.Item(propkey::kMesh, {});
  w.Begin("SCOP");
  w.Item(propkey::kFile, {ChunkWriter::Value::Word(VekHash("rock").Get()), 70.0f});
  w.Item(propkey::kLeafPatch, {ChunkWriter::Value::Word(VekHash("crown").Get()), 30.0f});
  w.End();
  w.End();
  w.EndConfig();
  ReadProps(w);
  ASSERT_EQ(PropGenerator::mPropLayers[0].mNumModels, 2);
  EXPECT_EQ(Model(0, 0)->mKind, kPropKindGrass);
  EXPECT_EQ(Model(0, 0)->mFadeDist, 40.0f);
  EXPECT_EQ(Model(0, 0)->mMaxDist, 40.0f);
  EXPECT_EQ(Model(0, 0)->mClassHash, VekHash("meadow").Get());
  EXPECT_EQ(Model(0, 0)->mModel, nullptr);
  EXPECT_EQ(Model(0, 1)->mKind, kPropKindLeaf);
  EXPECT_EQ(Model(0, 1)->mFadeDist, 30.0f);
  EXPECT_EQ(Model(0, 1)->mClassHash, VekHash("crown").Get());
}

TEST_F(PropLayerRead, LightingTextSelectsByPrefix) {
  PropTestModel rock("rock");
  struct Case {
    const char* text;
    bool start, expected;
  };
  const Case cases[] = {
      {"STATIC", true, false}, {"dyn", false, true}, {"Dynamic", false, true},
      {"dynamics", true, true}, {"dynamics", false, false}, {"", true, true}, {"", false, false},
  };
  ChunkWriter w;
  w.BeginConfig("prp_", "props");
  w.Item(propkey::kLayer, {0.0f});
  w.Begin("SCOP");
  for (const Case& c : cases) {
    w.Item(propkey::kMesh, {});
    w.Begin("SCOP");
    w.Item(propkey::kFile, {ChunkWriter::Value::Word(VekHash("rock").Get())});
    if (c.start) WritePropLighting(w, "dynamic");
    WritePropLighting(w, c.text);
    w.End();
  }
  // A text without its end within 256 bytes is ignored with a warning.
  w.Item(propkey::kMesh, {});
  w.Begin("SCOP");
  w.Item(propkey::kFile, {ChunkWriter::Value::Word(VekHash("rock").Get())});
  WritePropLighting(w, std::string(300, 'd'), false);
  w.End();
  w.End();
  w.EndConfig();
  LogCapture log;
  ReadProps(w);
  const int n = int(std::size(cases));
  ASSERT_EQ(PropGenerator::mPropLayers[0].mNumModels, n + 1);
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(cases[i].text);
    EXPECT_EQ(Model(0, i)->mDynamicLighting, cases[i].expected);
  }
  EXPECT_FALSE(Model(0, n)->mDynamicLighting);
  EXPECT_TRUE(log.Contains("Lighting"));
}

TEST_F(PropLayerRead, SoundWithOneOrThreeValues) {
  PropTestModel rock("rock");
  PropModelSource one = Rock();
  one.sound = "chirp";
  PropModelSource three = Rock();
  three.sound = "chirp";
  three.soundDelay = std::pair{2.0f, 5.0f};
  PropModelSource none = Rock();
  none.collisionSound = "rustle";
  PropSource s;
  s.layers.push_back({0.0f, {}, {one, three, none}});
  ReadProps(s);
  EXPECT_EQ(Model(0, 0)->mSound.GetID(), VekHash("chirp").Get());
  EXPECT_EQ(Model(0, 0)->mSoundDelayMin, 0.0f);
  EXPECT_EQ(Model(0, 0)->mSoundDelayRange, FLT_MAX);
  EXPECT_EQ(Model(0, 1)->mSoundDelayMin, 2.0f);
  EXPECT_EQ(Model(0, 1)->mSoundDelayRange, 5.0f);
  EXPECT_EQ(Model(0, 2)->mSound.GetID(), 0u);
  EXPECT_EQ(Model(0, 2)->mSoundDelayRange, FLT_MAX);
  EXPECT_EQ(Model(0, 2)->mCollisionSound.GetID(), VekHash("rustle").Get());
}

// Floats of a model block that are no finite number (damaged bytes) are refused with a warning
// and leave their fields at the defaults; a sound delay with one of them counts as none given.
TEST_F(PropLayerRead, ValuesThatAreNoNumbersKeepTheDefaults) {
  PropTestModel rock("rock");
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  PropModelSource damaged = Rock(nan);
  damaged.fade = nan;
  damaged.nearFade = inf;
  damaged.scale = -inf;
  damaged.uprightness = nan;
  damaged.colorVariation = nan;
  damaged.sound = "chirp";
  damaged.soundDelay = std::pair{2.0f, nan};
  PropModelSource patch;
  patch.kind = propkey::kGrassPatch;
  patch.name = "tuft";
  patch.fade = inf;
  PropSource s;
  s.layers.push_back({0.0f, {}, {damaged, patch}});
  LogCapture log;
  ReadProps(s);
  ASSERT_EQ(PropGenerator::mPropLayers[0].mNumModels, 2);
  const PropModelMesh* m = Model(0, 0);
  EXPECT_EQ(m->mFadeDist, 1000.0f);
  EXPECT_EQ(m->mNearFadeDist, 0.0f);
  EXPECT_EQ(m->mScale, 1.0f);
  EXPECT_EQ(m->mUpright, 0.0f);
  EXPECT_EQ(m->mColorVariation, 0.0f);
  EXPECT_EQ(m->mFrequency, 0.5f);  // weight 1 beside the patch's 1
  EXPECT_EQ(m->mSoundDelayMin, 0.0f);
  EXPECT_EQ(m->mSoundDelayRange, FLT_MAX);
  EXPECT_EQ(Model(0, 1)->mFadeDist, 1000.0f);
  EXPECT_TRUE(std::isfinite(PropGenerator::mPropLayers[0].mMaxDist));
  EXPECT_EQ(log.Count(), 8u);  // one per value refused
  EXPECT_TRUE(log.Contains("no finite number"));
}

TEST_F(PropLayerRead, ALayerReadTwiceKeepsTheSecondBlock) {
  PropTestModel rock("rock");
  PropSource s;
  s.layers.push_back({1.0f, {}, {Rock(), Rock(), Rock()}});
  s.layers.push_back({1.0f, 4.0f, {Rock(2.0f)}});
  ReadProps(s);
  EXPECT_EQ(PropGenerator::mPropLayers[1].mNumModels, 1);
  EXPECT_EQ(PropGenerator::mPropLayers[1].mCellStride, 4);
  EXPECT_EQ(Model(1, 0)->mFrequency, 1.0f);
}

TEST_F(PropLayerRead, CollisionModelsLetWalkersAndOrdnancePass) {
  PropTestModel rock("rock");
  PropTestModel bush("bush");
  AddPropCollisionMesh("rock");
  PropModelSource solid = Rock();
  solid.collision = true;
  PropModelSource noMesh = Rock();
  noMesh.name = "bush";
  noMesh.collision = true;
  PropSource s;
  s.layers.push_back({0.0f, {}, {solid, noMesh, Rock()}});
  ReadProps(s);
  const CollisionModel* model = Model(0, 0)->mCollisionModel;
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->GetNumBodies(), 1);
  EXPECT_EQ(model->GetCollisionMask(kCollisionRigid).Get(), 0u);
  EXPECT_EQ(model->GetCollisionMask(kCollisionOrdnance).Get(), 0u);
  EXPECT_NE(model->GetCollisionMask(kCollisionSoft).Get(), 0u);
  EXPECT_EQ(Model(0, 1)->mCollisionModel, nullptr);  // no mesh of that name
  EXPECT_EQ(Model(0, 2)->mCollisionModel, nullptr);  // not asked for
}

TEST_F(PropLayerRead, BadDataIsSkippedWithAWarning) {
  PropTestModel rock("rock");
  ChunkWriter w;
  w.BeginConfig("prp_", "props");
  // A layer index outside 0 to 3 skips its block.
  w.Item(propkey::kLayer, {5.0f});
  w.Begin("SCOP");
  w.Item(propkey::kMesh, {});
  w.Begin("SCOP");
  w.Item(propkey::kFile, {ChunkWriter::Value::Word(VekHash("rock").Get())});
  w.End();
  w.End();
  // 33 models: the last is ignored. A model block with no kind is skipped.
  w.Item(propkey::kLayer, {2.0f});
  w.Begin("SCOP");
  w.Item(propkey::kMesh, {});
  w.Begin("SCOP");
  w.Item(propkey::kScale, {2.0f});
  w.End();
  for (int i = 0; i < 33; ++i) {
    w.Item(propkey::kMesh, {});
    w.Begin("SCOP");
    w.Item(propkey::kFile, {ChunkWriter::Value::Word(VekHash("rock").Get()), float(100 + i)});
    w.End();
  }
  w.End();
  // A File naming no model: no drawing, the reach of its fade.
  w.Item(propkey::kLayer, {3.0f});
  w.Begin("SCOP");
  w.Item(propkey::kMesh, {});
  w.Begin("SCOP");
  w.Item(propkey::kFile, {ChunkWriter::Value::Word(VekHash("nothing").Get()), 50.0f});
  w.End();
  w.End();
  w.EndConfig();
  LogCapture log;
  ReadProps(w);
  for (int l : {0, 1}) EXPECT_EQ(PropGenerator::mPropLayers[l].mNumModels, 0);
  EXPECT_TRUE(log.Contains("outside 0 to 3"));
  EXPECT_EQ(PropGenerator::mPropLayers[2].mNumModels, 32);
  EXPECT_EQ(Model(2, 31)->mFadeDist, 131.0f);
  EXPECT_TRUE(log.Contains("more than 32"));
  EXPECT_TRUE(log.Contains("no File"));
  ASSERT_EQ(PropGenerator::mPropLayers[3].mNumModels, 1);
  EXPECT_EQ(Model(3, 0)->mModel, nullptr);
  EXPECT_EQ(Model(3, 0)->mMaxDist, 50.0f);
  // A second chunk in the state is refused: the first keeps its layers.
  PropSource second;
  second.layers.push_back({2.0f, {}, {Rock()}});
  ReadProps(second);
  EXPECT_TRUE(log.Contains("second prop chunk"));
  EXPECT_EQ(PropGenerator::mPropLayers[2].mNumModels, 32);
}

TEST_F(PropLayerRead, TruncatedChunksNeverReadPastTheirBytes) {
  PropTestModel rock("rock");
  PropSource s;
  PropModelSource m = Rock();
  m.sound = "chirp";
  m.soundDelay = std::pair{1.0f, 2.0f};
  m.lighting = "dynamic";
  m.collision = true;
  s.layers.push_back({0.0f, 0.5f, {m, Rock(2.0f)}});
  s.treeLines.push_back({{"line", 5.0f, {"tree"}, true}});
  ChunkWriter full;
  WriteProps(full, s);
  LogCapture log;
  for (size_t size = 8; size < full.Size(); size += 3) {
    SCOPED_TRACE(size);
    // An exact copy of the first bytes, its size word left as written: the reader sees a chunk
    // that runs past its buffer and refuses it; then the same bytes with the size cut to fit.
    std::vector<uint8_t> bytes(full.Data().begin(), full.Data().begin() + std::ptrdiff_t(size));
    for (bool fit : {false, true}) {
      if (fit) {
        const uint32_t inner = uint32_t(size - 8);
        for (int b = 0; b < 4; ++b) bytes[4 + size_t(b)] = uint8_t(inner >> (8 * b));
      }
      PropGenerator::Cleanup();
      PropGenerator::Init();
      VekMemChunk chunk(bytes.data(), bytes.size());
      PropGenerator::Read(chunk);
      EXPECT_LE(PropGenerator::mPropLayers[0].mNumModels, 2);
    }
  }
}

// Tree lines: objects built through the entity hooks along a path.
struct Built {
  uint32_t classHash;
  VekMatrix matrix;
};
std::vector<Built> gBuilt;
SkyEntityHooks gHooks{
    [](uint32_t classHash) { return classHash == VekHash("tree").Get() || classHash == VekHash("pine").Get(); },
    [](uint32_t classHash, const VekMatrix& m) { gBuilt.push_back({classHash, m}); }};

class PropTreeLine : public PropTest {
 protected:
  void SetUp() override {
    PropTest::SetUp();
    gBuilt.clear();
    SkyEntityHooks::sInstalled = &gHooks;
  }
  void TearDown() override {
    SkyEntityHooks::sInstalled = nullptr;
    VuvPath::ClearPaths();
    PropTest::TearDown();
  }
  static std::vector<float> Xs() {
    std::vector<float> xs;
    for (const Built& b : gBuilt) xs.push_back(b.matrix.GetTranslation().x);
    return xs;
  }
};

TEST_F(PropTreeLine, TreesStandAtTheMiddleOfEachStepAndTheWalkCarriesOver) {
  VuvPath::Add(VekHash("short").Get(), {{0, 0, 0}, {50, 0, 0}});
  VuvPath::Add(VekHash("long").Get(), {{0, 0, 0}, {50, 0, 0}, {84, 0, 0}});
  PropSource s;
  s.treeLines.push_back({{"short", {}, {"tree"}, false}});
  ReadProps(s);
  EXPECT_EQ(Xs(), (std::vector<float>{9.0f, 27.0f}));
  PropGenerator::Cleanup();
  PropGenerator::Init();
  gBuilt.clear();
  PropSource t;
  t.treeLines.push_back({{"long", {}, {"tree"}, false}});
  ReadProps(t);
  EXPECT_EQ(Xs(), (std::vector<float>{9.0f, 27.0f, 45.0f, 63.0f}));
  EXPECT_FALSE(PropGenerator::mLoaded);  // tree lines alone load no layer
}

TEST_F(PropTreeLine, FlipTurnsTheObjectsWithoutMovingThem) {
  VuvPath::Add(VekHash("a").Get(), {{0, 0, 0}, {0, 0, 40}});
  VuvPath::Add(VekHash("b").Get(), {{0, 0, 0}, {0, 0, 40}});
  PropSource s;
  s.treeLines.push_back({{"a", 10.0f, {"tree", "pine", "oak"}, false}, {"b", 10.0f, {"tree"}, true}});
  ReadProps(s);
  ASSERT_EQ(gBuilt.size(), 6u);
  for (size_t i = 0; i < 3; ++i) {
    const VekMatrix& plain = gBuilt[i].matrix;
    const VekMatrix& flipped = gBuilt[i + 3].matrix;
    EXPECT_EQ(plain.GetTranslation(), flipped.GetTranslation());
    EXPECT_EQ(plain.GetXAxis(), -flipped.GetXAxis());
    EXPECT_EQ(plain.GetZAxis(), -flipped.GetZAxis());
    EXPECT_EQ(plain.GetYAxis(), VekVector3(0, 1, 0));
    EXPECT_EQ(plain.GetTranslation().z, 5.0f + 10.0f * float(i));
    // "oak" names no class: the choice is between the two found.
    EXPECT_TRUE(gBuilt[i].classHash == VekHash("tree").Get() || gBuilt[i].classHash == VekHash("pine").Get());
  }
}

TEST_F(PropTreeLine, PathBlockItemsOfAnyTagAndAZeroSpacing) {
  VuvPath::Add(VekHash("p").Get(), {{0, 0, 0}, {30, 0, 0}});
  ChunkWriter w;
  w.BeginConfig("prp_", "props");
  w.Item(propkey::kTreeLine, {});
  w.Begin("SCOP");
  w.Item(propkey::kPath, {ChunkWriter::Value::Word(VekHash("p").Get())}, "XXXX");
  w.Begin("SCOP");
  w.Item(propkey::kDistance, {10.0f}, "ABCD");
  w.Item(propkey::kTreeClass, {ChunkWriter::Value::Word(VekHash("tree").Get())}, "ZZZZ");
  w.End();
  w.Item(propkey::kPath, {ChunkWriter::Value::Word(VekHash("p").Get())});
  w.Begin("SCOP");
  w.Item(propkey::kDistance, {0.0f});
  w.Item(propkey::kTreeClass, {ChunkWriter::Value::Word(VekHash("tree").Get())});
  w.End();
  w.End();
  w.EndConfig();
  LogCapture log;
  ReadProps(w);
  EXPECT_EQ(Xs(), (std::vector<float>{5.0f, 15.0f}));
  EXPECT_TRUE(log.Contains("never advances"));
}

// A spacing far below a metre would walk the path in millions of steps, and a step too small
// to move the walk's point would never end it: the line stops after its last allowed step,
// with a warning, and the line after it is built as usual.
TEST_F(PropTreeLine, ALineStopsAfterItsLastStep) {
  VuvPath::Add(VekHash("p").Get(), {{0, 0, 0}, {50, 0, 0}});
  PropSource s;
  s.treeLines.push_back({{"p", 1e-30f, {"tree"}, false}, {"p", 20.0f, {"tree"}, false}});
  LogCapture log;
  ReadProps(s);
  ASSERT_EQ(gBuilt.size(), size_t(TreeLine::kMaxSteps) + 2u);
  EXPECT_EQ(gBuilt[gBuilt.size() - 2].matrix.GetTranslation().x, 10.0f);
  EXPECT_EQ(gBuilt.back().matrix.GetTranslation().x, 30.0f);
  EXPECT_TRUE(log.Contains("stops after 16384 steps"));
}

}  // namespace
