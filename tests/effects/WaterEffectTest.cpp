// Effects riding on the water: the 200 records, their compaction as instances end, the lift onto
// the surface, the refusal of classes that are no particle emitters, and the ocean's sink plane.

#include "effects/WaterEffect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EffectChunkFile.h"
#include "core/Thread.h"
#include "core/VekHash.h"
#include "effects/EffectHooks.h"
#include "effects/EffectKeys.h"
#include "effects/ParticleEmitter.h"
#include "effects/ParticleEmitterEffect.h"
#include "effects/ParticleEmitterObject.h"
#include "render/VuvRegion.h"
#include "render/pcVuvVertexFormat.h"
#include "support/WaterFile.h"
#include "tests/effects/ParticleDrawFixture.h"

namespace water_effect_test {

// A class of another kind: counts its builds.
class OtherKind final : public SKEffectClass {
 public:
  SKEffectObject* BuildEffect() const override {
    ++builds;
    return nullptr;
  }
  mutable int builds = 0;
};

std::vector<std::string> gSinks;

class EffectWater : public particle_test::DrawFixture {
 protected:
  void SetUp() override {
    // Room for the 200 riding effects and one more.
    MemoryPool::DestroyAll();
    ParticleEmitterObject::sMemoryPool.SetCount(256);
    DrawFixture::SetUp();
    ParticleEmitterEffect::Create();
    WaterEffect::Create();
    WaterEffect::s_pInstance->Init();
    // A short splash: three drops living 0.3 s.
    ReadEffectChunk("ripple", [](EffectWriter& fx) {
      fx.BeginParticleEmitter();
      fx.ParticlePreset("splash");
      fx.EndScope();
    });
    ASSERT_NE(SKEffect::FindEffectClass(kSplash), nullptr);
    gSinks.clear();
    EffectHooks::addSinkRegion = [](const char* name) { gSinks.emplace_back(name); };
  }
  void TearDown() override {
    EffectHooks::addSinkRegion = nullptr;
    WaterEffect::s_pInstance->Cleanup();
    Frames(2.0f);  // the stopped instances end
    WaterEffect::Destroy();
    ParticleEmitterEffect::Destroy();
    for (int slot = 0; slot < SKEffect::kClassSlots; ++slot) {
      if (SKEffect::s_EffectClasses.KeyAt(slot) != 0) {
        delete static_cast<SKEffectClass*>(SKEffect::s_EffectClasses.ValueAt(slot));
      }
    }
    SKEffect::s_EffectClasses.Clear();
    ParticleEmitter::Cleanup();
    Thread::Reset();
    EXPECT_EQ(ParticleEmitterObject::LiveCount(), 0);
    DrawFixture::TearDown();
    MemoryPool::DestroyAll();
    // The splash's shader made its vertex format without a device: tests that draw on one
    // must not find it.
    pcVuvVertexFormat::Cleanup();
  }
  static WaterEffect& Water() { return *WaterEffect::s_pInstance; }
  // Effect instances and the manager run for the seconds, a tenth at a time.
  static void Frames(float seconds) {
    for (float t = 0.0f; t < seconds; t += 0.1f) {
      Thread::UpdateAll(0.1f, true, false);
      if (WaterEffect::s_pInstance) Water().Update(0.1f);
    }
  }
  static constexpr uint32_t kSplash = VekHash("ripple").Get();
};

// 200 effects ride at once and the 201st builds no instance; each starts 0.02 above the point
// given; once they have ended their records are free for new ones.
TEST_F(EffectWater, TwoHundredRecordsAndTheirReuse) {
  for (int i = 0; i < 200; ++i) WaterEffect::AddWaterEffect(kSplash, VekVector3(float(i), 1.0f, 0.0f));
  ASSERT_EQ(Water().GetLiveCount(), 200u);
  EXPECT_EQ(ParticleEmitterObject::LiveCount(), 200);
  EXPECT_FLOAT_EQ(Water().GetRecord(7)->position.y, 1.02f);
  EXPECT_FLOAT_EQ(Water().GetRecord(7)->position.x, 7.0f);
  WaterEffect::AddDirectionalWaterEffect(kSplash, VekVector3(0, 1, 0), VekVector3(1, 0, 0));
  EXPECT_EQ(Water().GetLiveCount(), 200u);
  EXPECT_EQ(ParticleEmitterObject::LiveCount(), 200);
  Frames(1.5f);
  EXPECT_EQ(Water().GetLiveCount(), 0u);
  WaterEffect::AddWaterEffect(kSplash, VekVector3(0, 1, 0));
  EXPECT_EQ(Water().GetLiveCount(), 1u);
}

// A record whose instance ended in the middle is replaced by the last one; classes that are no
// particle emitters and unknown names build nothing.
TEST_F(EffectWater, CompactionAndRefusals) {
  for (int i = 0; i < 3; ++i) WaterEffect::AddWaterEffect(kSplash, VekVector3(float(i), 0.0f, 0.0f));
  ASSERT_EQ(Water().GetLiveCount(), 3u);
  auto* middle = static_cast<ParticleEmitterObject*>(Water().GetRecord(1)->effect.Get());
  ASSERT_NE(middle, nullptr);
  middle->StopNow();
  Thread::UpdateAll(0.01f, true, false);  // the stopped one ends
  Water().Update(0.01f);
  ASSERT_EQ(Water().GetLiveCount(), 2u);
  EXPECT_FLOAT_EQ(Water().GetRecord(0)->position.x, 0.0f);
  EXPECT_FLOAT_EQ(Water().GetRecord(1)->position.x, 2.0f);

  auto* other = new OtherKind;
  ASSERT_TRUE(SKEffect::RegisterClass(VekHash("other").Get(), other));
  WaterEffect::AddWaterEffect(VekHash("other").Get(), VekVector3(0, 0, 0));
  WaterEffect::AddWaterEffect(VekHash("nothing").Get(), VekVector3(0, 0, 0));
  EXPECT_EQ(other->builds, 0);
  EXPECT_EQ(Water().GetLiveCount(), 2u);
}

// Live effects ride the water's height; Cleanup with effects still riding stops them before
// their records go (the sanitizer sees no read of a freed record in the frames after).
TEST_F(EffectWater, RidesTheSurfaceAndCleansUpLiveEffects) {
  LoadedWater water(WaterPlane(2.0f));
  WaterEffect::AddWaterEffect(kSplash, VekVector3(5, 0, 5));
  EXPECT_FLOAT_EQ(Water().GetRecord(0)->position.y, 0.02f);
  Water().Update(0.1f);
  EXPECT_FLOAT_EQ(Water().GetRecord(0)->position.y, 2.02f);
  for (int i = 0; i < 4; ++i) WaterEffect::AddWaterEffect(kSplash, VekVector3(float(i), 2, 0));
  Water().Cleanup();
  EXPECT_EQ(Water().GetLiveCount(), 0u);
  Frames(1.0f);
  EXPECT_EQ(ParticleEmitterObject::LiveCount(), 0);
  Water().Init();
}

// Ocean mode: the sink plane 20 above the water at the origin (22 over water at 2, 20 where the
// origin is dry), named for the rules' sink height; plain water makes none.
TEST_F(EffectWater, OceanSinkPlane) {
  struct Case {
    bool ocean;
    bool wetOrigin;
    float height;
  };
  for (const Case& c : {Case{true, true, 22.0f}, Case{true, false, 20.0f}, Case{false, true, 0.0f}}) {
    WaterSource source = WaterPlane(2.0f);
    if (!c.wetOrigin) source.wet = [](float x, float) { return x < 0.0f; };
    LoadedWater water(source);
    gSinks.clear();
    ReadEffectChunk("sea", [&](EffectWriter& fx) {
      fx.BeginManager("Water");
      WaterConfigSource config;
      config.ocean = c.ocean;
      WriteWaterConfig(fx.Raw(), config);
      fx.EndScope();
    });
    if (!c.ocean) {
      EXPECT_TRUE(gSinks.empty());
      continue;
    }
    ASSERT_EQ(gSinks, std::vector<std::string>{"water_sink_region"});
    const VuvRegion* sink = VuvRegion::Find(WaterEffect::kSinkRegionName);
    ASSERT_NE(sink, nullptr);
    EXPECT_EQ(sink->GetShape(), uint32_t(VuvRegion::REGION_PLANE));
    EXPECT_FLOAT_EQ(sink->GetTransform().GetTranslation().y, c.height);
    Water().Cleanup();
    EXPECT_EQ(VuvRegion::Find(WaterEffect::kSinkRegionName), nullptr);
    Water().Init();
  }
}

}  // namespace water_effect_test
