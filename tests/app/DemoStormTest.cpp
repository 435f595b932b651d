// The demo's second mission, in process and headless through the program's own loop: its own
// ground (a plain between two ridges), strong wind, heavy rain whose splashes land where the rain
// meets the terrain and end after their bursts, and a thunderstorm whose flashes relight the
// terrain, grey the sky dome and bring sky bolts and thunder.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "DemoMissionFixture.h"
#include "app/detail/GameHooksSetup.h"
#include "core/VekHash.h"
#include "effects/LightningBoltEffect.h"
#include "effects/LightningEffect.h"
#include "effects/SKEffectClass.h"
#include "effects/WeatherEffect.h"
#include "render/shaders/pcTerrainShader.h"
#include "sound/GameSound.h"
#include "world/SkyDome.h"
#include "world/VuvTerrain.h"

namespace demo_storm_test {

std::vector<SKEffectHandle> gSplashes;
std::vector<VekVector3> gSplashPlaces;
int gThunder = 0;

class AppDemoStorm : public DemoMissionTest {
 protected:
  void InstallProgramHooks() override {
    InstallGameHooks();
    gSplashes.clear();
    gSplashPlaces.clear();
    gThunder = 0;
    PrecipitationEffect::sGroundEffectObserver = [](SKEffectObject* effect, const VekVector3& at) {
      gSplashes.emplace_back();
      gSplashes.back() = effect;
      gSplashPlaces.push_back(at);
    };
    // Thunder is played without a position; the grenades' blasts (the same sound) have one.
    GameSound::sPlayObserver = [](const GameSound& sound, const VekVector3* at, const VekVector3*,
                                  const Snd::VoiceVirtual*) {
      if (at == nullptr && sound.GetID() == VekHash("demo_blast_sound").Get()) ++gThunder;
    };
  }
  void ResetProgramHooks() override {
    PrecipitationEffect::sGroundEffectObserver = nullptr;
    GameSound::sPlayObserver = nullptr;
    gSplashes.clear();
  }
  void Frame() {
    clock.Advance(33333);
    GameState::Update();
  }
};

TEST_F(AppDemoStorm, WindRainSplashesAndLightningOnItsOwnGround) {
  ASSERT_NO_FATAL_FAILURE(EnterMission("storm"));
  // Its own ground: the southern ridge stands where the first mission's plain is flat.
  EXPECT_NEAR(VuvTerrain::GetInterpolatedHeight(0.0f, -120.0f), 13.9f, 0.2f);
  ASSERT_NE(WindEffect::s_pInstance, nullptr);
  ASSERT_NE(PrecipitationEffect::s_pInstance, nullptr);
  ASSERT_NE(LightningEffect::s_pInstance, nullptr);
  EXPECT_TRUE(WindEffect::s_pInstance->IsEnabled());
  EXPECT_TRUE(PrecipitationEffect::s_pInstance->IsEnabled());
  EXPECT_TRUE(LightningEffect::s_pInstance->IsEnabled());
  EXPECT_EQ(PrecipitationEffect::s_pInstance->GetGroundEffectClass(),
            SKEffect::FindEffectClass(VekHash("demo_rain_splash").Get()));
  const auto* skyBolts =
      static_cast<const LightningBoltEffectClass*>(SKEffect::FindEffectClass(VekHash("skybolt").Get()));
  ASSERT_NE(skyBolts, nullptr);
  ASSERT_NE(SkyDome::sInstance, nullptr);

  // Bursts come 2 to 5 s apart: 7 s hold one at least.
  int boltFrames = 0;
  float lightning = 0.0f;
  bool greyed = false;
  for (int frame = 0; frame < 210; ++frame) {
    Frame();
    ASSERT_EQ(GameState::GetState(), GameState::kMissionHash) << frame;
    boltFrames += skyBolts->GetBolts().GetCount() > 0 ? 1 : 0;
    lightning = std::max(lightning, pcTerrainShader::s_fLightningValue);
    const VuvColor dome = SkyDome::sInstance->mTint;
    greyed = greyed || (dome.r == 153 && dome.g == 153 && dome.b == 153);
  }
  EXPECT_GT(boltFrames, 0);
  EXPECT_GT(lightning, 0.0f);
  EXPECT_TRUE(greyed);
  // The first view's listener stands outside every sound space: the bursts' thunder is heard.
  EXPECT_TRUE(LightningEffect::ListenerOutdoors());
  EXPECT_GT(gThunder, 0);

  // The splashes landed on the terrain (or on what stands on it: the floor, the posts).
  ASSERT_GT(gSplashes.size(), 20u);
  size_t onTerrain = 0;
  for (const VekVector3& at : gSplashPlaces) {
    const float ground = VuvTerrain::GetInterpolatedHeight(at.x, at.z);
    EXPECT_GE(at.y, ground - 0.05f);
    onTerrain += std::fabs(at.y - ground) < 0.2f ? 1 : 0;
  }
  EXPECT_GT(onTerrain, gSplashPlaces.size() / 2);

  // Without new ones, every splash ends after its burst.
  PrecipitationEffect::s_pInstance->Enable(false);
  const size_t made = gSplashes.size();
  for (int frame = 0; frame < 60; ++frame) Frame();
  EXPECT_EQ(gSplashes.size(), made);
  int live = 0;
  for (const SKEffectHandle& h : gSplashes) live += h.Get() != nullptr ? 1 : 0;
  EXPECT_EQ(live, 0);
}

}  // namespace demo_storm_test
