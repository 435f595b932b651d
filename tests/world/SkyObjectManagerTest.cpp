// Sky objects: a class from its scope, where its objects spawn, how they fade, move and start
// again, how they are drawn, and the class list's limit and clearing.

#include "world/SkyObjectManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/VekHash.h"
#include "core/VekRandom.h"
#include "render/SKRenderer.h"
#include "render/VuvModel.h"
#include "render/VuvRenderer.h"
#include "support/ConfigChunkFile.h"
#include "support/LogCapture.h"
#include "core/Thread.h"
#include "world/SkyManager.h"

namespace {

using Value = ChunkWriter::Value;
using SkyObjectClass = SkyObjectManager::SkyObjectClass;

struct SkyObjectManagerDrawn {
  VekVector3 at;
  uint8_t alpha;
  uint32_t flags;
};
std::vector<SkyObjectManagerDrawn> gSkyObjectManagerDrawn;

class Blimp : public VuvModel {
 public:
  void Render(const VekMatrix& world, const VuvPose*, VuvColor colour, uint32_t flags, VuvShadingPose*) const override {
    gSkyObjectManagerDrawn.push_back({world.GetTranslation(), colour.a, flags});
  }
};

// Sky object scopes, each of the given items.
void ReadClasses(const std::vector<std::vector<std::pair<uint32_t, std::vector<Value>>>>& classes) {
  ReadConfigChunkFile(
      "sky_", "sky",
      [&](ChunkWriter& w) {
        for (const auto& items : classes) {
          w.BeginScope(SkyManager::kSkyObject);
          for (const auto& [key, values] : items) w.Item(key, values);
          w.EndScope();
        }
      },
      [](VekFileChunk& chunk) { SkyManager::Read(chunk); });
}

float Horizontal(const VekVector3& p) { return std::sqrt(p.x * p.x + p.z * p.z); }

class WorldSkyObjects : public ::testing::Test {
 protected:
  WorldSkyObjects() {
    VuvModel::_HashTable.Add(VekHash("blimp").Get(), &mBlimp);
    VekRandom::_Global.SetState(1234);
    gSkyObjectManagerDrawn.clear();
  }
  ~WorldSkyObjects() override {
    SkyObjectManager::Clear();
    VuvModel::_HashTable.Remove(VekHash("blimp").Get());
  }
  Blimp mBlimp;
};

TEST_F(WorldSkyObjects, AModelAloneMakesOneStillObjectThatFadesAndReturns) {
  ReadClasses({{{SkyObjectManager::kModelName, {"blimp"}}}});
  ASSERT_EQ(SkyObjectManager::GetNumClasses(), 1);
  SkyObjectClass& c = *SkyObjectManager::GetClass(0);
  ASSERT_EQ(c.mNumObjects, 1);
  EXPECT_TRUE(c.IsActive());
  EXPECT_TRUE(c.IsThreadActive());
  EXPECT_EQ(c.mKillRadius, 310.0f);
  auto& o = c.mObjects[0];
  const VekVector3 start = o.mMatrix.GetTranslation();
  EXPECT_NEAR(Horizontal(start), 300.0f, 1e-3f);
  EXPECT_GE(start.y, 70.0f);
  EXPECT_LT(start.y, 100.0f);
  EXPECT_GE(o.mAge, 800.0f);
  EXPECT_LT(o.mAge, 1000.0f);
  // Travel direction: inward between about 18 and 34 degrees from the direction to the centre.
  const VekVector3 toCentre = Normalize(VekVector3(-start.x, 0.0f, -start.z));
  const float angle = std::acos(DotProduct(o.mMatrix.GetZAxis(), toCentre)) * 57.29578f;
  EXPECT_GT(angle, 18.0f);
  EXPECT_LT(angle, 34.5f);
  // Fades in over 4 s without moving.
  for (int i = 0; i < 20; ++i) c.Update(0.1f);
  EXPECT_NEAR(o.mFade, 0.5f, 1e-5f);
  for (int i = 0; i < 21; ++i) c.Update(0.1f);
  EXPECT_EQ(o.mFade, 1.0f);  // held at 1
  EXPECT_EQ(o.mMatrix.GetTranslation().x, start.x);
  // Past its lifetime it fades out, then starts again elsewhere 4 s later.
  while (o.mFade >= 0.0f) c.Update(1.0f);
  EXPECT_GT(o.mAge, 1000.0f);
  EXPECT_EQ(o.mFade, -0.75f);  // -1 and one step
  for (int i = 0; i < 3; ++i) c.Update(1.0f);
  EXPECT_EQ(o.mFade, 0.0f);  // the step that crossed 0 spawned it
  EXPECT_NE(o.mMatrix.GetTranslation().x, start.x);
  EXPECT_LT(o.mAge, 1000.0f);
}

TEST_F(WorldSkyObjects, SpeedsHeightsAndTheKillCircle) {
  ReadClasses({{{SkyObjectManager::kModelName, {"blimp"}},
                {SkyObjectManager::kNumObjects, {20}},
                {SkyObjectManager::kHeight, {120}},
                {SkyObjectManager::kSpeedZ, {20, 30}},
                {SkyObjectManager::kInwardBias, {0}}}});
  SkyObjectClass& c = *SkyObjectManager::GetClass(0);
  ASSERT_EQ(c.mObjects.size(), 20u);
  for (const auto& o : c.mObjects) {
    EXPECT_EQ(o.mMatrix.GetTranslation().y, 120.0f);
    EXPECT_GE(o.mVelocity.z, 20.0f);
    EXPECT_LT(o.mVelocity.z, 30.0f);
    // Along the tangent: it moves away from the centre at once.
    EXPECT_NEAR(DotProduct(o.mMatrix.GetZAxis(), o.mMatrix.GetTranslation()), 0.0f, 1e-2f);
  }
  // Every object is outside 310 m within a few seconds and turns to fading out at once.
  for (int step = 0; step < 40; ++step) {
    std::vector<bool> beyond;
    for (const auto& o : c.mObjects) beyond.push_back(Horizontal(o.mMatrix.GetTranslation()) > 310.0f && o.mFade >= 0.0f);
    c.Update(0.1f);
    for (size_t i = 0; i < beyond.size(); ++i) {
      if (beyond[i]) {
        EXPECT_NEAR(c.mObjects[i].mFade, -0.975f, 1e-5f) << i;
      }
    }
  }
}

// Items whose numbers are not numbers are ignored, each with a warning: the objects spawn on the
// circle and at the heights the sound items gave, and move at their speeds.
TEST_F(WorldSkyObjects, ItemsHoldingValuesThatAreNotNumbersAreIgnored) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  LogCapture log;
  ReadClasses({{{SkyObjectManager::kModelName, {"blimp"}},
                {SkyObjectManager::kNumObjects, {10}},
                {SkyObjectManager::kHeight, {120}},
                {SkyObjectManager::kHeight, {nan, 130}},
                {SkyObjectManager::kSpawnRadius, {200}},
                {SkyObjectManager::kSpawnRadius, {inf}},
                {SkyObjectManager::kSpeedZ, {20, 30}},
                {SkyObjectManager::kSpeedZ, {20, nan}},
                {SkyObjectManager::kAcceleration, {0, nan, 0}},
                {SkyObjectManager::kLifetime, {nan}},
                {SkyObjectManager::kInwardBias, {0}}}});
  EXPECT_TRUE(log.Contains("not a number"));
  SkyObjectClass& c = *SkyObjectManager::GetClass(0);
  ASSERT_EQ(c.mObjects.size(), 10u);
  for (const auto& o : c.mObjects) {
    EXPECT_EQ(o.mMatrix.GetTranslation().y, 120.0f);
    EXPECT_NEAR(Horizontal(o.mMatrix.GetTranslation()), 200.0f, 1e-3f);
    EXPECT_GE(o.mVelocity.z, 20.0f);
    EXPECT_LT(o.mVelocity.z, 30.0f);
    EXPECT_EQ(o.mAcceleration, VekVector3(0.0f, 0.0f, 0.0f));
    EXPECT_TRUE(std::isfinite(o.mAge));
  }
}

TEST_F(WorldSkyObjects, AccelerationAlongTheTravel) {
  ReadClasses({{{SkyObjectManager::kModelName, {"blimp"}}, {SkyObjectManager::kAcceleration, {0, 0, 5}}}});
  SkyObjectClass& c = *SkyObjectManager::GetClass(0);
  c.Update(1.0f);
  c.Update(1.0f);
  EXPECT_EQ(c.mObjects[0].mVelocity.z, 10.0f);
}

TEST_F(WorldSkyObjects, DrawnWithTheirFadeAsAlpha) {
  ReadClasses({{{SkyObjectManager::kModelName, {"blimp"}}, {SkyObjectManager::kNumObjects, {2}}}});
  SkyObjectClass& c = *SkyObjectManager::GetClass(0);
  c.mObjects[0].mFade = 0.5f;
  c.mObjects[1].mFade = -0.25f;
  VuvRenderer::SetFogEnable(true);
  c.Render(0x4);
  ASSERT_EQ(gSkyObjectManagerDrawn.size(), 2u);
  EXPECT_EQ(gSkyObjectManagerDrawn[0].alpha, 127);
  EXPECT_EQ(gSkyObjectManagerDrawn[1].alpha, 63);
  EXPECT_EQ(gSkyObjectManagerDrawn[0].flags, 0x20205u);
  EXPECT_TRUE(VuvRenderer::GetFogEnable());
}

TEST_F(WorldSkyObjects, EmptyClassesAndTheListLimit) {
  LogCapture log;
  const int tasksBefore = int(Thread::CurrentFrameList().GetCount());  // earlier tests' own
  ReadClasses({{{SkyObjectManager::kModelName, {"blimp"}}, {SkyObjectManager::kNumObjects, {0}}},
               {{SkyObjectManager::kModelName, {"blimp"}}, {SkyObjectManager::kNumObjects, {-4}}},
               {{SkyObjectManager::kModelName, {"nothing"}}}});
  ASSERT_EQ(SkyObjectManager::GetNumClasses(), 3);
  for (int i = 0; i < 3; ++i) {
    const SkyObjectClass& c = *SkyObjectManager::GetClass(i);
    EXPECT_EQ(c.mNumObjects, 0) << i;
    EXPECT_FALSE(c.IsActive()) << i;
    EXPECT_FALSE(c.IsThreadActive()) << i;
  }
  std::vector<std::vector<std::pair<uint32_t, std::vector<Value>>>> more(9, {{SkyObjectManager::kModelName, {"blimp"}}});
  ReadClasses(more);
  EXPECT_EQ(SkyObjectManager::GetNumClasses(), 10);
  EXPECT_TRUE(log.Contains("more than 10 sky object classes"));
  // Clear takes every class out of the renderer's list and the frame list.
  EXPECT_GT(SKRenderer::GetRenderableCount(RENDERABLE_PHASE_FAR), 0);
  SkyObjectManager::Clear();
  EXPECT_EQ(SkyObjectManager::GetNumClasses(), 0);
  EXPECT_EQ(SKRenderer::GetRenderableCount(RENDERABLE_PHASE_FAR), 0);
  EXPECT_EQ(int(Thread::CurrentFrameList().GetCount()), tasksBefore);
}

}  // namespace
