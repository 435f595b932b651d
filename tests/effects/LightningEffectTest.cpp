// The lightning storm on an injected sequence of draws: the sky bolts, the bursts' sounds and
// the listeners that silence them, the relit scene, the sky dome and the fog.

#include "effects/LightningEffect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <functional>
#include <limits>
#include <string>

#include "EffectChunkFile.h"
#include "core/MemoryPool.h"
#include "core/Thread.h"
#include "core/VekHash.h"
#include "core/VekRandom.h"
#include "effects/EffectKeys.h"
#include "effects/LightningBoltEffect.h"
#include "render/VuvLight.h"
#include "render/VuvRenderer.h"
#include "render/shaders/pcTerrainShader.h"
#include "sound/GameSound.h"
#include "sound/snd/SndEngineBase.h"
#include "sound/snd/SndListener.h"
#include "sound/snd/SndSpace.h"
#include "support/LogCapture.h"
#include "view/CameraManager.h"
#include "world/SkyDome.h"

namespace {

namespace k = effect_keys;

constexpr uint32_t kLightDim = 0x15f3deb6;
constexpr uint32_t kSkyDim = 0x034aebfd;
constexpr uint32_t kMinIntensity = 0xdb50529e;
constexpr uint32_t kLifeSpan = 0xa40f930a;
constexpr uint32_t kBurstInterval = 0x260e9234;
constexpr uint32_t kFlashGap = 0xd71d3c32;
constexpr uint32_t kFlashCount = 0x67f9208d;
constexpr uint32_t kBurstSound = 0xe46bf7a2;
constexpr uint32_t kFlashSound = 0x882e50b8;

// The injected draws; 0.5 once they run out.
std::deque<float> sDraws;
float NextDraw() {
  if (sDraws.empty()) return 0.5f;
  const float u = sDraws.front();
  sDraws.pop_front();
  return u;
}

int sBurstPlays = 0, sFlashPlays = 0;

class EffectLightningStorm : public testing::Test {
 protected:
  void SetUp() override {
    sDraws.clear();
    sBurstPlays = sFlashPlays = 0;
    LightningEffect::sDraw = NextDraw;
    GameSound::sPlayObserver = [](const GameSound& sound, const VekVector3*, const VekVector3*,
                                  const Snd::VoiceVirtual*) {
      if (sound.GetID() == VekHash("burst").Get()) ++sBurstPlays;
      if (sound.GetID() == VekHash("flash").Get()) ++sFlashPlays;
    };
    MemoryPool& pool = LightningBoltEffectObject::sMemoryPool;
    if (!pool.IsBuilt() && pool.GetCount() == 0) pool.SetCount(16);
    CameraManager::Create(1);
    LightningBoltEffect::Create();
    LightningEffect::Create();
    Listener().SetInUse(true);
    Listener().SetSpace(nullptr);
    VuvLight::SetSunlightColor(VuvColor{200, 100, 50, 255});
    VuvLight::SetAmbientColor(VuvColor{40, 40, 40, 255});
    VuvLight::SetCharacterAmbientColor(VuvColor{40, 40, 40, 255});
    VuvRenderer::SetFogColor(VuvColor{50, 60, 70, 255});
    pcTerrainShader::s_fLightningValue = 0.0f;
  }
  void TearDown() override {
    Listener().SetSpace(nullptr);
    Listener().SetInUse(false);
    for (int slot = 0; slot < SKEffect::kClassSlots; ++slot) {
      if (SKEffect::s_EffectClasses.KeyAt(slot) != 0) {
        delete static_cast<SKEffectClass*>(SKEffect::s_EffectClasses.ValueAt(slot));
      }
    }
    SKEffect::s_EffectClasses.Clear();
    LightningEffect::Destroy();
    LightningBoltEffect::Destroy();
    SkyDome::Destroy();
    CameraManager::Create(0);
    Thread::Reset();
    GameSound::sPlayObserver = nullptr;
    LightningEffect::sDraw = nullptr;
    pcTerrainShader::s_fLightningValue = 0.0f;
  }
  static Snd::Listener& Listener() { return Snd::EngineBase::smListeners[0]; }
  static LightningEffect& Storm() { return *LightningEffect::s_pInstance; }
  static void Configure(const std::function<void(EffectWriter&)>& items) {
    ReadEffectChunk("storm", [&](EffectWriter& fx) {
      fx.BeginManager("Lightning");
      fx.Item(k::kEnable, {1.0f});
      items(fx);
      fx.EndScope();
    });
  }
  static LightningBoltEffectClass& SkyBolts() {
    ReadEffectChunk("skybolts", [](EffectWriter& fx) {
      fx.BeginClass(k::kLightningBolt, "skybolt");
      fx.Item(kLifeSpan, {100.0f});
      fx.EndScope();
    });
    return *static_cast<LightningBoltEffectClass*>(SKEffect::FindEffectClass(VekHash("skybolt").Get()));
  }
  // The storm's frames of dt seconds for the time given.
  static void Run(float seconds, float dt = 0.0625f) {
    for (float t = 0.0f; t < seconds; t += dt) Storm().Update(dt);
  }
};

// Off until configured; the configuration's items, with a flash count maximum below its
// minimum swapped and the schedule starting again at the burst interval's maximum.
TEST_F(EffectLightningStorm, Configuration) {
  EXPECT_FALSE(Storm().IsEnabled());
  Configure([](EffectWriter& fx) {
    fx.Item(k::kColor, {10.0f, 300.0f, 30.0f, 7.0f});
    fx.Item(kSkyDim, {0.25f});
    fx.Item(kBurstInterval, {2.0f, 9.0f});
    fx.Item(kFlashCount, {6.0f, 2.0f});
    fx.Item(kBurstSound, {"burst"});
  });
  EXPECT_TRUE(Storm().IsEnabled());
  EXPECT_EQ(Storm().flashColor, (VuvColor{10, 255, 30, 255}));
  EXPECT_EQ(Storm().skyDim, 0.25f);
  EXPECT_EQ(Storm().flashCountMin, 2u);
  EXPECT_EQ(Storm().flashCountMax, 6u);
  EXPECT_EQ(Storm().GetInterval(), 9.0f);
  EXPECT_FALSE(Storm().IsCaptured());
  EXPECT_EQ(Storm().GetBurstSound().GetID(), VekHash("burst").Get());
}

// Items holding a value that is no number (a damaged file) are passed over with a warning: an
// interval that is none would keep the storm from ever flashing.
TEST_F(EffectLightningStorm, ItemsThatAreNoNumberArePassedOver) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  LogCapture log;
  Configure([&](EffectWriter& fx) {
    fx.Item(kBurstInterval, {2.0f, 9.0f});
    fx.Item(kBurstInterval, {1.0f, nan});
    fx.Item(kSkyDim, {-inf});
  });
  EXPECT_EQ(Storm().GetInterval(), 9.0f);
  EXPECT_EQ(Storm().skyDim, 0.4f);
  EXPECT_TRUE(log.Contains("not a number"));
}

// The first update drops a sky bolt 800 in front of the first view at height 300, falling 200;
// the next comes after lerp(4, 7, u). A burst's start drops one at once, 200 away at height 200.
TEST_F(EffectLightningStorm, SkyBolts) {
  LightningBoltEffectClass& bolts = SkyBolts();
  VekMatrix camera = gMatrixIdentity;  // looks along -Z
  camera.SetTranslation(VekVector3(10.0f, 60.0f, 20.0f));
  CameraManager::Instance().SetChaseCameraMatrix(0, camera);
  Configure([](EffectWriter& fx) { fx.Item(kBurstInterval, {1.0f, 1.0f}); });

  Storm().Update(0.0625f);
  ASSERT_EQ(bolts.GetBolts().GetCount(), 1);
  const LightningBoltEffectObject* first = bolts.GetBolts().First();
  const VekVector3 start = first->GetStart();
  EXPECT_EQ(start.y, 300.0f);
  EXPECT_NEAR(std::hypot(start.x - 10.0f, start.z - 20.0f), 800.0f, 0.1f);
  EXPECT_LT(start.z, -700.0f);
  EXPECT_EQ(first->GetEnd().y, 100.0f);
  EXPECT_EQ(Storm().GetSkyBoltTimer(), 5.5f);

  Run(1.0f);  // to the first flash, just past 1 s
  ASSERT_EQ(bolts.GetBolts().GetCount(), 2);
  const VekVector3 near = bolts.GetBolts().Last()->GetStart();
  EXPECT_EQ(near.y, 200.0f);
  EXPECT_NEAR(std::hypot(near.x - 10.0f, near.z - 20.0f), 200.0f, 0.1f);
}

// A burst of N flashes plays the burst sound once and the flash sound N - 1 times; 0 or 1
// flashes play the burst sound alone. Listeners inside a sound space (or none in use) hear
// neither.
TEST_F(EffectLightningStorm, BurstAndFlashSounds) {
  struct Case {
    float count;
    bool outdoors;
    int bursts, flashes;
  };
  const Case cases[] = {{0, true, 1, 0}, {1, true, 1, 0}, {3, true, 1, 2}, {5, true, 1, 4}, {3, false, 0, 0}};
  Snd::Space indoors;
  for (const Case& c : cases) {
    sBurstPlays = sFlashPlays = 0;
    Configure([&](EffectWriter& fx) {
      fx.Item(kBurstInterval, {1.0f, 1.0f});
      fx.Item(kFlashGap, {0.125f, 0.125f});
      fx.Item(kFlashCount, {c.count, c.count});
      fx.Item(kBurstSound, {"burst"});
      fx.Item(kFlashSound, {"flash"});
    });
    Listener().space = c.outdoors ? &Snd::Space::smDefaultSpace : &indoors;
    Run(1.0f + 0.1875f * c.count + 0.5f);
    EXPECT_EQ(sBurstPlays, c.bursts) << c.count << " " << c.outdoors;
    EXPECT_EQ(sFlashPlays, c.flashes) << c.count << " " << c.outdoors;
  }
  Listener().space = &Snd::Space::smDefaultSpace;
  Listener().SetInUse(false);
  sBurstPlays = 0;
  Configure([](EffectWriter& fx) {
    fx.Item(kBurstInterval, {1.0f, 1.0f});
    fx.Item(kBurstSound, {"burst"});
  });
  Run(1.5f);
  EXPECT_EQ(sBurstPlays, 0);
}

// A flash relights the scene: sunlight the flash colour scaled by the excess, the ambient colours
// dimmed and given a share of the sunlight, the terrain's lightning value; sky and fog grey to
// white. When the curve ends the lights and the level's fog return and the dome stays 60 % grey.
TEST_F(EffectLightningStorm, FlashRelightsAndRestores) {
  SkyDome::Create();
  SkyDome::sInstance->mTint = VuvColor{10, 20, 30, 255};
  Configure([](EffectWriter& fx) {
    fx.Item(kBurstInterval, {1.0f, 1.0f});
    fx.Item(kFlashCount, {1.0f, 1.0f});
  });
  Run(1.0f);
  EXPECT_EQ(SkyDome::sInstance->mTint, (VuvColor{10, 20, 30, 255}));  // before the first flash

  // The flash starts in this update: intensity lerp(0.9, 1, 0.5) = 0.95, no flicker (u = 0.5),
  // the sun not yet back (p = 0): e = 0.95.
  Storm().Update(0.0625f);
  ASSERT_EQ(Storm().GetTimer(), 0.0f);
  EXPECT_EQ(VuvLight::_colorSunlight, (VuvColor{227, 236, 242, 255}));
  // Ambient 40 dimmed by 0.9 plus a third of the captured sun (200, 100, 50), dimmed.
  EXPECT_EQ(VuvLight::_colorAmbient, (VuvColor{95, 65, 50, 255}));
  EXPECT_EQ(VuvLight::GetCharacterAmbientColor(), (VuvColor{95, 65, 50, 255}));
  EXPECT_NEAR(pcTerrainShader::s_fLightningValue, 0.95f * 0.15f, 1e-6f);
  // k = 0.4 (1 - 0.95) = 0.02: grey trunc(255 x 0.98 + 0.5) = 250.
  VuvColor fog;
  VuvRenderer::GetFogColor(fog);
  EXPECT_EQ(fog, (VuvColor{250, 250, 250, 255}));
  EXPECT_EQ(SkyDome::sInstance->mTint, (VuvColor{250, 250, 250, 255}));

  Run(0.25f);  // the curve ends
  EXPECT_EQ(VuvLight::_colorSunlight, (VuvColor{200, 100, 50, 255}));
  EXPECT_EQ(VuvLight::_colorAmbient, (VuvColor{40, 40, 40, 255}));
  EXPECT_EQ(pcTerrainShader::s_fLightningValue, 0.0f);
  VuvRenderer::GetFogColor(fog);
  EXPECT_EQ(fog, (VuvColor{50, 60, 70, 255}));
  EXPECT_EQ(SkyDome::sInstance->mTint, (VuvColor{153, 153, 153, 255}));
}

// Bright captured lighting saturates at 255 instead of wrapping; a black captured sun gives a
// restored share of 0 (no division by its brightness).
TEST_F(EffectLightningStorm, SaturationAndABlackSun) {
  VuvLight::SetSunlightColor(VuvColor{255, 255, 255, 255});
  VuvLight::SetAmbientColor(VuvColor{250, 250, 250, 255});
  VuvLight::SetCharacterAmbientColor(VuvColor{250, 250, 250, 255});
  Configure([](EffectWriter& fx) { fx.Item(kBurstInterval, {1.0f, 1.0f}); });
  Run(1.0625f);
  EXPECT_EQ(VuvLight::_colorAmbient, (VuvColor{255, 255, 255, 255}));

  Run(1.0f);  // past the burst: the lights are back
  VuvLight::SetSunlightColor(VuvColor{0, 0, 0, 255});
  VuvLight::SetAmbientColor(VuvColor{40, 40, 40, 255});
  Configure([](EffectWriter& fx) {
    fx.Item(kBurstInterval, {1.0f, 1.0f});
    fx.Item(kFlashCount, {1.0f, 1.0f});
    fx.Item(kMinIntensity, {0.0f});
    fx.Item(kLightDim, {0.5f});
  });
  Run(1.0f);
  // Count, then intensity 0 (u = 0): the flash and the sun are both 0.
  sDraws = {0.5f, 0.5f, 0.5f, 0.0f, 0.5f, 0.5f};
  Storm().Update(0.0625f);
  EXPECT_EQ(VuvLight::_colorSunlight, (VuvColor{0, 0, 0, 255}));
  EXPECT_EQ(VuvLight::_colorAmbient, (VuvColor{20, 20, 20, 255}));
  EXPECT_EQ(pcTerrainShader::s_fLightningValue, 0.0f);
}

}  // namespace
