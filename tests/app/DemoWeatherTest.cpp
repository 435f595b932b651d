// The demo's weather, in process and headless through the program's own loop: the first mission
// has a gusting breeze and no rain; the storm mission turns on a strong gusting wind and heavy
// rain; each frame the rain's particles move by the wind the wind manager holds when the rain
// updates (plus their own drift), and the rain's splashes are placed on the ground in front of the
// view and end by themselves after their bursts.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "DemoMissionFixture.h"
#include "app/detail/GameHooksSetup.h"
#include "core/VekHash.h"
#include "effects/SKEffectClass.h"
#include "effects/WeatherEffect.h"

namespace demo_weather_test {

// What the rain held just before the effect task updated it.
struct Before {
  std::vector<PrecipitationData> particles;
  VekVector3 wind;
  float dt = 0.0f;
  float accumulator = 0.0f;
  bool seen = false;
};
Before gBefore;
std::vector<SKEffectHandle> gSplashes;
std::vector<VekVector3> gSplashPlaces;

class AppDemoWeather : public DemoMissionTest {
 protected:
  void InstallProgramHooks() override {
    gBefore = Before{};
    gSplashes.clear();
    gSplashPlaces.clear();
    SKEffect::sUpdateObserver = [](const SKEffect& manager, float dt) {
      if (&manager != PrecipitationEffect::s_pInstance) return;
      const PrecipitationEffect& rain = *PrecipitationEffect::s_pInstance;
      gBefore = Before{rain.GetParticles(), WindEffect::CurrentWind(), dt, rain.GetDriftAccumulator(), true};
    };
    PrecipitationEffect::sGroundEffectObserver = [](SKEffectObject* effect, const VekVector3& at) {
      gSplashes.emplace_back();
      gSplashes.back() = effect;
      gSplashPlaces.push_back(at);
    };
  }
  void ResetProgramHooks() override {
    SKEffect::sUpdateObserver = nullptr;
    PrecipitationEffect::sGroundEffectObserver = nullptr;
    gSplashes.clear();
  }
  void Frame() {
    gBefore.seen = false;
    clock.Advance(33333);
    GameState::Update();
  }
};

TEST_F(AppDemoWeather, TheFirstMissionHasABreezeAndNoRain) {
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  ASSERT_NE(WindEffect::s_pInstance, nullptr);
  ASSERT_NE(PrecipitationEffect::s_pInstance, nullptr);
  EXPECT_TRUE(WindEffect::s_pInstance->IsEnabled());
  EXPECT_FALSE(PrecipitationEffect::s_pInstance->IsEnabled());
  float windSeen = 0.0f;
  for (int frame = 0; frame < 60; ++frame) {
    Frame();
    windSeen = std::max(windSeen, LengthXZ(WindEffect::CurrentWind()));
  }
  // The breeze: base (3, 1.5) with gusts of 2 at most.
  EXPECT_GT(windSeen, 1.0f);
  EXPECT_LT(windSeen, 6.0f);
  EXPECT_TRUE(gSplashes.empty());
}

TEST_F(AppDemoWeather, RainMovesWithTheWindAndSplashes) {
  ASSERT_NO_FATAL_FAILURE(EnterMission("storm"));
  ASSERT_NE(WindEffect::s_pInstance, nullptr);
  ASSERT_NE(PrecipitationEffect::s_pInstance, nullptr);
  const WindEffect& wind = *WindEffect::s_pInstance;
  const PrecipitationEffect& rain = *PrecipitationEffect::s_pInstance;
  EXPECT_TRUE(wind.IsEnabled());
  EXPECT_TRUE(rain.IsEnabled());
  EXPECT_TRUE(rain.IsStreaks());
  EXPECT_NE(rain.GetGroundEffectClass(), nullptr);
  EXPECT_EQ(rain.GetGroundEffectClass(), SKEffect::FindEffectClass(VekHash("demo_rain_splash").Get()));

  // Frames whose update takes no drift step: every particle moved by exactly the wind it read
  // and its own drift, wrapped into the cell.
  int checked = 0;
  float windSeen = 0.0f;
  for (int frame = 0; frame < 90; ++frame) {
    Frame();
    ASSERT_TRUE(gBefore.seen) << frame;
    if (gBefore.particles.empty() || gBefore.accumulator + 0.4f * gBefore.dt > PrecipitationEffect::kDriftStep) {
      continue;
    }
    const float inverse = 1.0f / rain.GetCellSize();
    ASSERT_EQ(rain.GetParticles().size(), gBefore.particles.size());
    windSeen = std::max(windSeen, LengthXZ(gBefore.wind));
    for (size_t i = 0; i < gBefore.particles.size(); ++i) {
      const PrecipitationData& was = gBefore.particles[i];
      const PrecipitationData& now = rain.GetParticles()[i];
      for (int axis : {0, 2}) {
        float v = was.position[axis] + (gBefore.wind[axis] * (gBefore.dt * inverse) + 1000.0f) +
                  was.drift[axis] * (gBefore.dt * inverse);
        v -= std::trunc(v);
        EXPECT_NEAR(now.position[axis], v, 1e-4f) << frame << " " << i << " " << axis;
      }
    }
    ++checked;
  }
  EXPECT_GT(checked, 30);
  // The storm's wind: base (7, -3) with gusts of 4 at most.
  EXPECT_GT(windSeen, 3.0f);
  EXPECT_LT(windSeen, 12.0f);

  // Splashes were placed on the ground in front of the view, and every one of them ends after
  // its burst.
  ASSERT_GT(gSplashes.size(), 10u);
  for (const VekVector3& at : gSplashPlaces) EXPECT_LT(at.y, 10.0f);
  PrecipitationEffect::s_pInstance->Enable(false);  // no new ones
  const size_t made = gSplashes.size();
  for (int frame = 0; frame < 60; ++frame) Frame();
  EXPECT_EQ(gSplashes.size(), made);
  int live = 0;
  for (const SKEffectHandle& h : gSplashes) live += h.Get() != nullptr ? 1 : 0;
  EXPECT_EQ(live, 0);
}

}  // namespace demo_weather_test
