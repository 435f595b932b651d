// The weather: the wind's gusts, the precipitation cell's particles and ground effects, its
// rain-shadow regions, and the sweep that draws the cell over the grid in front of the view.

#include "effects/WeatherEffect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "EffectChunkFile.h"
#include "core/Thread.h"
#include "core/VekHash.h"
#include "core/VekRandom.h"
#include "effects/EffectKeys.h"
#include "effects/SKEffectClass.h"
#include "render/VuvCamera.h"
#include "render/VuvRegion.h"
#include "render/VuvRenderer.h"
#include "render/pcVuvVertexFormat.h"
#include "support/LogCapture.h"
#include "world/FogCloudWind.h"
#include "support/TerrainFile.h"
#include "view/CameraManager.h"

namespace weather_test {

namespace k = effect_keys;

// A ground effect that records where it was placed; the class owns its instances.
class PlacedEffect final : public SKEffectObject {};

class PlacedClass final : public SKEffectClass {
 public:
  SKEffectObject* BuildEffect() const override {
    if (int(made.size()) >= limit) return nullptr;
    made.push_back(std::make_unique<PlacedEffect>());
    return made.back().get();
  }
  VekVector3 At(size_t i) const { return made[i]->GetWorldMatrix().GetTranslation(); }
  int limit = 1 << 20;
  mutable std::vector<std::unique_ptr<PlacedEffect>> made;
};

std::vector<PrecipitationEffect::CellDraw> sCells;

// Vertex formats made here without a device would be found later, without their declarations,
// by the tests that draw on one: they go with each test.
void ForgetDevicelessFormats() { pcVuvVertexFormat::Cleanup(); }

// A camera at the position whose Z axis (it looks along -Z) is the given one.
VekMatrix Looking(const VekVector3& z, const VekVector3& position) {
  VekMatrix m = gMatrixIdentity;
  const VekVector3 up = std::fabs(z.y) > 0.9f ? VekVector3(1, 0, 0) : VekVector3(0, 1, 0);
  const VekVector3 x = Normalize(CrossProduct(up, z));
  m.SetXAxis(x);
  m.SetYAxis(CrossProduct(z, x));
  m.SetZAxis(z);
  m.SetTranslation(position);
  return m;
}

class EffectWeather : public testing::Test {
 protected:
  void SetUp() override {
    VekRandom::_Global.SetState(0xC6C104E6u);
    CameraManager::Create(1);
    WindEffect::Create();
    PrecipitationEffect::Create();
    camera.SetFrustum(0.5f, 100.0f, 1.0f, 0.75f);
    camera.SetMatrix(gMatrixIdentity);
    VuvRenderer::SetCamera(&camera);
    sCells.clear();
    PrecipitationEffect::sCellObserver = [](const PrecipitationEffect::CellDraw& c) { sCells.push_back(c); };
  }
  void TearDown() override {
    PrecipitationEffect::sCellObserver = nullptr;
    VuvRenderer::SetCamera(nullptr);
    PrecipitationEffect::Destroy();
    WindEffect::Destroy();
    CameraManager::Create(0);
    Thread::Reset();
    ForgetDevicelessFormats();
  }
  static WindEffect& Wind() { return *WindEffect::s_pInstance; }
  static PrecipitationEffect& Rain() { return *PrecipitationEffect::s_pInstance; }
  static void Configure(const char* manager, const std::function<void(EffectWriter&)>& items) {
    ReadEffectChunk("weather", [&](EffectWriter& fx) {
      fx.BeginManager(manager);
      items(fx);
      fx.EndScope();
    });
  }
  // A rain-shadow region as the level loader makes it, through the factory list.
  static PrecipitationEffect::RainShadowRegion* Shadow(const VekVector3& centre, const VekVector3& half,
                                                       const char* type = "rainshadow") {
    VuvRegionDesc desc;
    desc.matrix.SetTranslation(centre);
    desc.size = VekVector4(half.x, half.y, half.z, Length(half));
    desc.typeHash = VuvRegion::kBoxHash;
    VuvRegionFactory* factory = VuvRegionFactory::Find(type);
    if (factory == nullptr || factory->Create(desc, type) != 1) return nullptr;
    return Rain().GetRainShadows().front();
  }

  VuvCamera camera;
};

// ---- Wind ----

// The gust cycle: a change rate of 0 keeps the base; the phase blends to 1, holds at exactly 1.0
// and draws a new target only once past 1.5; y stays 0 in both branches.
TEST_F(EffectWeather, WindGustsBlendHoldAndRedraw) {
  struct Case {
    const char* what;
    float vx, vz, range, rate;
    std::vector<float> steps;  // frame times
    float phase;               // expected phase after the steps
    bool newTarget;            // a target other than the base was drawn
  };
  const Case cases[] = {
      {"rate 0 keeps the base", 3, 4, 5, 0, {1, 1, 1, 1}, 0.0f, false},
      {"phase exactly 1.0 holds", 3, 4, 5, 1, {0.5f, 0.5f}, 1.0f, false},
      {"phase 1.5 still holds", 3, 4, 5, 1, {0.5f, 0.5f, 0.5f}, 1.5f, false},
      {"past 1.5 draws", 3, 4, 5, 1, {0.5f, 0.5f, 0.5f, 0.25f}, 0.0f, true},
      {"no base wind draws round it", 0, 0, 5, 2, {1.0f}, 0.0f, true},
      {"no base, no range: the base", 0, 0, 0, 2, {1.0f}, 0.0f, false},
  };
  for (const Case& c : cases) {
    Configure("Wind", [&](EffectWriter& fx) {
      fx.Item(k::kEnable, {1.0f});
      fx.Item(k::kVelocity, {c.vx, c.vz});
      fx.Item(k::kVelocityRange, {c.range});
      fx.Item(k::kVelocityChangeRate, {c.rate});
    });
    ASSERT_TRUE(Wind().IsEnabled()) << c.what;
    const VekVector3 base(c.vx, 0.0f, c.vz);
    for (float dt : c.steps) {
      Wind().Update(dt);
      EXPECT_EQ(Wind().GetWind().y, 0.0f) << c.what;
      EXPECT_EQ(Wind().GetNextTarget().y, 0.0f) << c.what;
    }
    EXPECT_FLOAT_EQ(Wind().GetGustPhase(), c.phase) << c.what;
    EXPECT_EQ(Wind().GetNextTarget() != base, c.newTarget) << c.what;
    if (!c.newTarget) {
      EXPECT_EQ(Wind().GetWind(), base) << c.what;
    }
  }
}

// A gust half-way blends half-way from the held wind; targets stay within the range along the base and within
// R x R / (R + L) across it.
TEST_F(EffectWeather, WindTargetsStayInTheirSpread) {
  Configure("Wind", [](EffectWriter& fx) {
    fx.Item(k::kEnable, {1.0f});
    fx.Item(k::kVelocity, {4.0f, 0.0f});
    fx.Item(k::kVelocityRange, {2.0f});
    fx.Item(k::kVelocityChangeRate, {1.0f});
  });
  for (int gust = 0; gust < 50; ++gust) {
    Wind().Update(1.6f);  // past 1.5: a new target, phase 0, the wind held where it was
    const VekVector3 held = Wind().GetWind();
    const VekVector3 target = Wind().GetNextTarget();
    EXPECT_LE(std::fabs(target.x - 4.0f), 2.0f + 1e-5f);
    EXPECT_LE(std::fabs(target.z), 2.0f * 2.0f / 6.0f + 1e-5f);
    Wind().Update(0.5f);
    const VekVector3 expected = (held + target) * 0.5f;
    EXPECT_NEAR(Wind().GetWind().x, expected.x, 1e-5f);
    EXPECT_NEAR(Wind().GetWind().z, expected.z, 1e-5f);
    Wind().Update(0.5f);  // reaches the target and holds there
  }
}

// ---- Precipitation: particles ----

// Density 30 builds 30 records and keeps 30 drawn; the count is clamped to what one cell
// primitive holds (streaks and quads alike), and a negative density builds none.
TEST_F(EffectWeather, PrecipitationCountFromDensity) {
  struct Case {
    const char* type;
    float density, range;
    size_t records;
  };
  const Case cases[] = {
      {"Streaks", 30, 0, 30}, {"streaks", 30.5f, 1.9f, 32}, {"Streaks", 1e9f, 0, 32767},
      {"Quads", 1e9f, 0, 10922}, {"Streaks", -5, 0, 0},
  };
  for (const Case& c : cases) {
    Rain().Cleanup();
    Configure("Precipitation", [&](EffectWriter& fx) {
      fx.Item(k::kEnable, {1.0f});
      fx.Item(k::kType, {std::string(c.type)});
      fx.Item(k::kParticleDensity, {c.density});
      fx.Item(k::kParticleDensityRange, {c.range});
    });
    Rain().Update(0.0f);
    EXPECT_EQ(Rain().GetParticles().size(), c.records) << c.type << " " << c.density;
  }
  Rain().Cleanup();
  Configure("Precipitation", [](EffectWriter& fx) { fx.Item(k::kParticleDensity, {30.0f}); });
  for (int i = 0; i < 10; ++i) Rain().Update(0.1f);
  EXPECT_EQ(Rain().GetCurrentDensity(), 30.0f);
}

// Motion: with fall speed 10, no wind and no drift, y falls by 2 x dt cell units a frame and
// wraps at 0; a particle leaving through any face comes back at the opposite one in the same
// frame; the wind carries the particles along.
TEST_F(EffectWeather, PrecipitationFallsWrapsAndDriftsWithTheWind) {
  Configure("Precipitation", [](EffectWriter& fx) {
    fx.Item(k::kVelocity, {10.0f});
    fx.Item(k::kVelocityRange, {0.0f});
  });
  Rain().Update(0.0f);
  std::vector<PrecipitationData>& p = Rain().Particles();
  ASSERT_EQ(p.size(), 30u);
  p[0].position = VekVector3(0.5f, 0.5f, 0.5f);
  p[1].position = VekVector3(0.5f, 0.01f, 0.5f);
  Rain().Update(0.05f);  // 0.1 cell units down
  EXPECT_NEAR(p[0].position.y, 0.4f, 1e-3f);
  EXPECT_NEAR(p[1].position.y, 0.91f, 1e-3f);
  EXPECT_NEAR(p[0].position.x, 0.5f, 1e-3f);

  // Every face: a drift that carries the particle out through it.
  struct Face {
    VekVector3 start, drift, end;
  };
  const Face faces[] = {
      {{0.99f, 0.5f, 0.5f}, {1, 0, 0}, {0.01f, 0.5f, 0.5f}}, {{0.01f, 0.5f, 0.5f}, {-1, 0, 0}, {0.99f, 0.5f, 0.5f}},
      {{0.5f, 0.99f, 0.5f}, {0, 1, 0}, {0.5f, 0.01f, 0.5f}}, {{0.5f, 0.01f, 0.5f}, {0, -1, 0}, {0.5f, 0.99f, 0.5f}},
      {{0.5f, 0.5f, 0.99f}, {0, 0, 1}, {0.5f, 0.5f, 0.01f}}, {{0.5f, 0.5f, 0.01f}, {0, 0, -1}, {0.5f, 0.5f, 0.99f}},
  };
  Configure("Precipitation", [](EffectWriter& fx) { fx.Item(k::kVelocity, {0.0f}); });
  for (const Face& f : faces) {
    p[2].position = f.start;
    p[2].drift = f.drift * 0.5f;  // 0.02 cell units in 0.2 s
    Rain().Update(0.2f);
    EXPECT_NEAR(p[2].position.x, f.end.x, 1e-3f);
    EXPECT_NEAR(p[2].position.y, f.end.y, 1e-3f);
    EXPECT_NEAR(p[2].position.z, f.end.z, 1e-3f);
  }

  // A wind of (5, 0, -2.5) moves a still particle a tenth of the cell along x in 0.1 s.
  Configure("Wind", [](EffectWriter& fx) { fx.Item(k::kVelocity, {5.0f, -2.5f}); });
  p[3].position = VekVector3(0.5f, 0.5f, 0.5f);
  p[3].drift = gVectorZero;
  Rain().Update(0.1f);
  EXPECT_NEAR(p[3].position.x, 0.6f, 1e-3f);
  EXPECT_NEAR(p[3].position.z, 0.45f, 1e-3f);
}

// The drift step fires only once the accumulator passes 0.2 (half a second at 0.4 per second),
// and then moves the drifts towards the two extremes; AlphaMinMax with one value fixes the
// alphas at it for good.
TEST_F(EffectWeather, PrecipitationDriftStepAndFixedAlpha) {
  Configure("Precipitation", [](EffectWriter& fx) {
    fx.Item(k::kAlphaMinMax, {0.7f});
    fx.Item(k::kVelocityRange, {2.0f});
  });
  EXPECT_EQ(Rain().GetAlphaMin(), 0.7f);
  EXPECT_EQ(Rain().GetAlphaMax(), 0.7f);
  Rain().Update(0.0f);
  const std::vector<PrecipitationData> before = Rain().GetParticles();
  Rain().Update(0.5f);  // exactly 0.2: no step
  EXPECT_NEAR(Rain().GetDriftAccumulator(), 0.2f, 1e-6f);
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(Rain().GetParticles()[i].drift, before[i].drift);
  Rain().Update(0.05f);  // past 0.2: one step with a = 0.22
  EXPECT_NEAR(Rain().GetDriftAccumulator(), 0.02f, 1e-5f);
  for (size_t i = 0; i < before.size(); ++i) {
    const PrecipitationData& p = Rain().GetParticles()[i];
    EXPECT_NE(p.drift, before[i].drift);
    // Each component moved 22 % of the way to +2 or -2.
    for (int axis = 0; axis < 3; ++axis) {
      const float from = before[i].drift[axis], to = p.drift[axis];
      const float up = from + 0.22f * (2.0f - from), down = from + 0.22f * (-2.0f - from);
      EXPECT_TRUE(std::fabs(to - up) < 1e-4f || std::fabs(to - down) < 1e-4f) << i << " " << axis;
    }
    EXPECT_EQ(p.alpha, 0.7f);
  }
  // A long frame blends at most fully (a clamped to 1).
  Rain().Update(10.0f);
  EXPECT_NEAR(Rain().GetDriftAccumulator(), 0.8f, 1e-5f);
}

// Colour items: clamped bytes, alpha 255 with three values; a short item is passed over with a
// warning and keeps the earlier value.
TEST_F(EffectWeather, PrecipitationColourAndShortItems) {
  LogCapture log;
  Configure("Precipitation", [](EffectWriter& fx) {
    fx.Item(k::kColor, {300.0f, -4.0f, 100.7f});
    fx.Item(k::kRange, {});
    fx.Item(k::kStreakLength, {3.0f});
  });
  EXPECT_EQ(Rain().GetColor(), VuvColor(255, 0, 100, 255));
  EXPECT_EQ(Rain().GetRange(), 10.0f);
  EXPECT_TRUE(log.Contains("passed over"));
}

// Items holding a value that is no number (a damaged file) are passed over with a warning and
// keep the earlier values: the wind still blows and every drop stays in its cell.
TEST_F(EffectWeather, ItemsThatAreNoNumberArePassedOver) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  LogCapture log;
  Configure("Wind", [&](EffectWriter& fx) {
    fx.Item(k::kVelocity, {4.0f, 0.0f});
    fx.Item(k::kVelocity, {nan, 1.0f});
    fx.Item(k::kVelocityRange, {inf});
  });
  Configure("Precipitation", [&](EffectWriter& fx) {
    fx.Item(k::kVelocity, {-inf});
    fx.Item(k::kRange, {nan});
    fx.Item(k::kVelocityRange, {0.0f});
  });
  EXPECT_EQ(Wind().GetBaseVelocity(), VekVector3(4.0f, 0.0f, 0.0f));
  EXPECT_EQ(Rain().GetRange(), 10.0f);
  EXPECT_TRUE(log.Contains("not a number"));
  Rain().Update(0.0f);
  Rain().Update(0.05f);
  ASSERT_FALSE(Rain().GetParticles().empty());
  for (const PrecipitationData& p : Rain().GetParticles()) {
    for (float v : {p.position.x, p.position.y, p.position.z}) {
      EXPECT_TRUE(v >= 0.0f && v < 1.0f) << v;
    }
  }
}

// A Range beyond 0 to 250 is passed over with a warning: the drawing walks every cell of the
// range, and a far one would walk more than a frame (or an int) holds. The drawing then walks
// the range it kept.
TEST_F(EffectWeather, RangesBeyondTheGridArePassedOver) {
  struct Case {
    float range, kept;
  } cases[] = {{250.0f, 250.0f}, {250.5f, 10.0f}, {1e30f, 10.0f}, {-1.0f, 10.0f}, {0.0f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    LogCapture log;
    Configure("Precipitation", [&](EffectWriter& fx) {
      fx.Item(k::kRange, {10.0f});
      fx.Item(k::kRange, {c.range});
    });
    EXPECT_EQ(Rain().GetRange(), c.kept);
    EXPECT_EQ(log.Contains("Range"), c.kept != c.range);
  }
  Configure("Precipitation", [](EffectWriter& fx) {
    fx.Item(k::kRange, {12.0f});
    fx.Item(k::kRange, {1e30f});
  });
  Rain().Update(0.0f);
  Rain().Render(0);
  EXPECT_FALSE(sCells.empty());
  EXPECT_FLOAT_EQ(Rain().GetLastFar(), 12.0f);
}

// ---- Ground effects ----

class EffectWeatherGround : public EffectWeather {
 protected:
  void SetUp() override {
    EffectWeather::SetUp();
    splash = new PlacedClass;
    ASSERT_TRUE(SKEffect::RegisterClass(VekHash("test_splash").Get(), splash));
  }
  void TearDown() override {
    SKEffect::s_EffectClasses.Remove(VekHash("test_splash").Get());
    delete splash;
    EffectWeather::TearDown();
  }
  static void Ground(float perSecond, float spread) {
    Configure("Precipitation", [&](EffectWriter& fx) {
      fx.Item(k::kGroundEffect, {std::string("test_splash")});
      fx.Item(k::kGroundEffectsPerSec, {perSecond});
      fx.Item(k::kGroundEffectSpread, {spread});
    });
  }
  PlacedClass* splash = nullptr;
};

// Without a collision world nothing is hit: effects land 50 below the camera, inside the view's
// box; the count follows the rate; a class that builds none ends the view's spawning.
TEST_F(EffectWeatherGround, GroundEffectsLandInFrontOfTheView) {
  CameraManager::Instance().SetChaseCameraMatrix(0, Looking(VekVector3(0, 0, 1), VekVector3(10, 60, 20)));
  Ground(10.0f, 20.0f);
  ASSERT_EQ(Rain().GetGroundEffectClass(), splash);
  // 10 per second over 0.65 x 20 x 20: the box (26.5 x 23) owes 23.5 a second, 70 in 3 s.
  for (int i = 0; i < 30; ++i) Rain().Update(0.1f);
  ASSERT_GE(splash->made.size(), 69u);
  ASSERT_LE(splash->made.size(), 71u);
  for (size_t i = 0; i < splash->made.size(); ++i) {
    const VekVector3 p = splash->At(i);
    EXPECT_FLOAT_EQ(p.y, 10.0f);
    EXPECT_LE(p.z, 20.0f);  // in front: the camera looks along -z
    EXPECT_GE(p.z, 20.0f - 24.0f);
  }
  splash->limit = int(splash->made.size());
  Rain().Update(0.5f);
  EXPECT_LT(Rain().GetGroundEffectTimer(0), 0.05f);  // only the remainder of an interval kept
}

// Spread 0 gives an interval of 0: neither a hang nor an effect. A huge frame spawns at most 32.
TEST_F(EffectWeatherGround, GroundEffectsBounded) {
  Ground(10.0f, 0.0f);
  Rain().Update(1.0f);
  EXPECT_TRUE(splash->made.empty());
  Ground(1000.0f, 20.0f);
  Rain().Update(10.0f);
  EXPECT_EQ(splash->made.size(), size_t(PrecipitationEffect::kMaxGroundTurns));
}

// Two views: the rate read with two views is halved per view; a place inside the first view's box
// at a height within 50 of its camera spawns nothing for the second, yet uses up its interval.
TEST_F(EffectWeatherGround, GroundEffectsOfTwoViews) {
  CameraManager::Create(2);
  Ground(10.0f, 20.0f);
  EXPECT_EQ(Rain().GetGroundEffectsPerSecond(), 5.0f);
  // Both views at the same place: every place of the second view lies in the first's box.
  const VekMatrix m = Looking(VekVector3(0, 0, 1), VekVector3(0, 5, 0));
  CameraManager::Instance().SetChaseCameraMatrix(0, m);
  CameraManager::Instance().SetChaseCameraMatrix(1, m);
  for (int i = 0; i < 40; ++i) Rain().Update(0.1f);
  const size_t firstOnly = splash->made.size();
  EXPECT_GT(firstOnly, 10u);
  EXPECT_LT(Rain().GetGroundEffectTimer(1), 1.0f);  // the second view's timer drains all the same
  // The second view far away: it spawns as well.
  CameraManager::Instance().SetChaseCameraMatrix(1, Looking(VekVector3(0, 0, 1), VekVector3(500, 5, 0)));
  splash->made.clear();
  for (int i = 0; i < 40; ++i) Rain().Update(0.1f);
  EXPECT_GT(splash->made.size(), firstOnly + 5);
}

// A visible rain shadow over the whole view keeps every ground effect away.
TEST_F(EffectWeatherGround, NoGroundEffectInsideARainShadow) {
  CameraManager::Instance().SetChaseCameraMatrix(0, Looking(VekVector3(0, 0, 1), VekVector3(0, 5, 0)));
  ASSERT_NE(Shadow(VekVector3(0, 0, 0), VekVector3(100, 100, 100)), nullptr);
  Ground(10.0f, 20.0f);
  Rain().Update(0.0f);
  Rain().Render(0);  // the drawing pass finds the region in view
  for (int i = 0; i < 30; ++i) Rain().Update(0.1f);
  EXPECT_TRUE(splash->made.empty());
}

// ---- Rain-shadow regions ----

// The factory takes every type that begins with "rainshadow" (letter case included); Cleanup
// destroys the regions, which leave the global region list.
TEST_F(EffectWeather, RainShadowFactoryAndCleanup) {
  const size_t regions = VuvRegion::List().size();
  EXPECT_NE(Shadow(VekVector3(0, 0, 0), VekVector3(1, 1, 1), "rainshadow_porch"), nullptr);
  EXPECT_NE(Shadow(VekVector3(5, 0, 0), VekVector3(1, 1, 1)), nullptr);
  EXPECT_EQ(Shadow(VekVector3(5, 0, 0), VekVector3(1, 1, 1), "RainShadow"), nullptr);
  ASSERT_EQ(Rain().GetRainShadows().size(), 2u);
  EXPECT_FALSE(Rain().GetRainShadows().front()->visible);
  EXPECT_EQ(VuvRegion::List().size(), regions + 2);
  Rain().Cleanup();
  EXPECT_TRUE(Rain().GetRainShadows().empty());
  EXPECT_EQ(VuvRegion::List().size(), regions);
  // The factory leaves the list with the manager.
  PrecipitationEffect::Destroy();
  EXPECT_EQ(VuvRegionFactory::Find("rainshadow"), nullptr);
  PrecipitationEffect::Create();
}

// ---- Drawing ----

// A reflection pass draws nothing; range 10 at zoom 1 gives F = 10 and, with a rain shadow in
// view, 30 with the fade starting at 19.8.
TEST_F(EffectWeather, RenderRangeAndReflections) {
  Configure("Precipitation", [](EffectWriter& fx) { fx.Item(k::kEnable, {1.0f}); });
  Rain().Update(0.0f);
  Rain().Render(PrecipitationEffect::kReflectionPass);
  EXPECT_TRUE(sCells.empty());
  Rain().Render(0);
  EXPECT_FALSE(sCells.empty());
  EXPECT_FLOAT_EQ(Rain().GetLastFar(), 10.0f);
  ASSERT_NE(Shadow(VekVector3(0, 0, -5), VekVector3(1, 1, 1)), nullptr);
  Rain().Render(0);
  EXPECT_FLOAT_EQ(Rain().GetLastFar(), 30.0f);
  EXPECT_NEAR(Rain().GetLastFadeStart(), 19.8f, 1e-4f);
  // One behind the camera is not visible: back to 10.
  Rain().Cleanup();
  Rain().Update(0.0f);
  ASSERT_NE(Shadow(VekVector3(0, 0, 50), VekVector3(1, 1, 1)), nullptr);
  Rain().Render(0);
  EXPECT_FLOAT_EQ(Rain().GetLastFar(), 10.0f);
}

// A shelter shaped as a cylinder lying along X or Z is seen by its length along that axis: one
// that reaches into the view only with its far end still covers the rain there.
TEST_F(EffectWeather, ACylinderShelterLyingAlongXOrZIsSeenByItsLength) {
  Configure("Precipitation", [](EffectWriter& fx) { fx.Item(k::kEnable, {1.0f}); });
  struct Case {
    const char* name;
    VekVector3 centre, x, y, z;  // the placement's rows: y is the cylinder's axis
    float radius, halfLength;
    uint32_t shape;
  };
  const Case cases[] = {
      // From x = 2 to 22 at 5 m ahead: only its end is in view.
      {"along X", {12, 0, -5}, {0, -1, 0}, {1, 0, 0}, {0, 0, 1}, 0.5f, 10.0f, VuvRegion::REGION_CYLINDER_X},
      // From 5 m to 45 m ahead: only its near end is within the range.
      {"along Z", {0, 0, -25}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}, 0.5f, 20.0f, VuvRegion::REGION_CYLINDER_Z},
  };
  for (const Case& c : cases) {
    Rain().Cleanup();
    Rain().Update(0.0f);
    VuvRegionDesc desc;
    desc.matrix.SetXAxis(c.x);
    desc.matrix.SetYAxis(c.y);
    desc.matrix.SetZAxis(c.z);
    desc.matrix.SetTranslation(c.centre);
    desc.size = VekVector4(c.radius, c.halfLength, 0.0f, 0.0f);
    desc.typeHash = VuvRegion::kCylinderHash;
    VuvRegionFactory* factory = VuvRegionFactory::Find("rainshadow");
    ASSERT_NE(factory, nullptr);
    ASSERT_EQ(factory->Create(desc, "rainshadow"), 1) << c.name;
    PrecipitationEffect::RainShadowRegion* shelter = Rain().GetRainShadows().front();
    ASSERT_EQ(shelter->GetShape(), c.shape) << c.name;
    Rain().Render(0);
    EXPECT_TRUE(shelter->visible) << c.name;
    EXPECT_FLOAT_EQ(Rain().GetLastFar(), 30.0f) << c.name;
  }
}

// A cell at depth F is not drawn and one beyond the fade start fades; one at the fade start
// exactly keeps the full alpha.
TEST_F(EffectWeather, RenderFadesTheFarCells) {
  struct Case {
    float range, cameraZ;
    int iz;
    bool drawn;
    int alpha;
  };
  const Case cases[] = {
      {10.0f, 12.5f, 0, false, 0},   // depth 10 = F
      {10.0f, 10.0f, 0, true, 117},  // depth 7.5: 160 x 2.5 / 3.4
      {25.0f, 19.0f, 0, true, 160},  // depth 16.5 = 0.66 x 25
      {25.0f, 19.0f, 3, true, 160},
  };
  for (const Case& c : cases) {
    Rain().Cleanup();
    Configure("Precipitation", [&](EffectWriter& fx) { fx.Item(k::kRange, {c.range}); });
    Rain().Update(0.0f);
    camera.SetMatrix(Looking(VekVector3(0, 0, 1), VekVector3(2.5f, 2.5f, c.cameraZ)));
    sCells.clear();
    Rain().Render(0);
    const PrecipitationEffect::CellDraw* found = nullptr;
    for (const auto& cell : sCells) {
      if (cell.ix == 0 && cell.iy == 0 && cell.iz == c.iz) found = &cell;
    }
    ASSERT_EQ(found != nullptr, c.drawn) << c.range << " " << c.iz;
    if (found) {
      EXPECT_EQ(found->alpha, c.alpha) << c.range << " " << c.iz;
    }
  }
}

// Every walk moves away from the camera: looking along +x the x indices rise, along -x they fall.
TEST_F(EffectWeather, RenderWalksAwayFromTheCamera) {
  Configure("Precipitation", [](EffectWriter& fx) { fx.Item(k::kRange, {30.0f}); });
  Rain().Update(0.0f);
  for (float sign : {1.0f, -1.0f}) {
    camera.SetMatrix(Looking(VekVector3(-sign, 0, 0), VekVector3(2.5f, 2.5f, 2.5f)));
    sCells.clear();
    Rain().Render(0);
    ASSERT_GT(sCells.size(), 3u);
    // Within one y layer the x index moves one way only.
    int rising = 0, falling = 0;
    for (size_t i = 1; i < sCells.size(); ++i) {
      if (sCells[i].iy != sCells[i - 1].iy) continue;
      if (sCells[i].ix > sCells[i - 1].ix) ++rising;
      if (sCells[i].ix < sCells[i - 1].ix) ++falling;
    }
    EXPECT_GT(rising + falling, 0);
    if (sign > 0) {
      EXPECT_EQ(falling, 0);
    } else {
      EXPECT_EQ(rising, 0);
    }
  }
}

// A 3 x 1 x 3 sweep with a rain shadow over the middle column's nearest cell, looking along -z
// from (7.5, 2.5, 14.5) with range 3.5 (F = 10.5, fade start 6.93). The nearest row (depth 2)
// draws beside the covered cell; beyond it the depth counts once (2 + 5 = 7, faded to
// trunc(160 x 3.5 / 3.57) = 156); every other open cell lies three cell depths on (17, 32).
TEST_F(EffectWeather, RenderSweepBehindACoveredCell) {
  Configure("Precipitation", [](EffectWriter& fx) { fx.Item(k::kRange, {3.5f}); });
  Rain().Update(0.0f);
  camera.SetFrustum(0.1f, 100.0f, 0.14f, 0.04f);  // slopes 0.7 across, 0.2 up
  camera.SetMatrix(Looking(VekVector3(0, 0, 1), VekVector3(7.5f, 2.5f, 14.5f)));
  ASSERT_NE(Shadow(VekVector3(7.5f, 2.5f, 12.5f), VekVector3(2, 2, 2)), nullptr);
  Rain().Render(0);
  EXPECT_FLOAT_EQ(Rain().GetLastFar(), 10.5f);
  struct Want {
    int ix, iz;
    float distance;
    int alpha;
  };
  const Want want[] = {{0, 2, 2.0f, 160}, {1, 1, 7.0f, 156}, {2, 2, 2.0f, 160}};
  ASSERT_EQ(sCells.size(), std::size(want));
  for (size_t i = 0; i < sCells.size(); ++i) {
    EXPECT_EQ(sCells[i].ix, want[i].ix) << i;
    EXPECT_EQ(sCells[i].iy, 0) << i;
    EXPECT_EQ(sCells[i].iz, want[i].iz) << i;
    EXPECT_FLOAT_EQ(sCells[i].distance, want[i].distance) << i;
    EXPECT_EQ(sCells[i].alpha, want[i].alpha) << i;
  }
}

// Streak vertices: the head at the particle with the particle's alpha, the tail one streak on
// with alpha 0; a fast fall is capped at one cell.
TEST_F(EffectWeather, RenderStreaksAreCappedAtOneCell) {
  Configure("Precipitation", [](EffectWriter& fx) {
    fx.Item(k::kVelocity, {1000.0f});
    fx.Item(k::kVelocityRange, {0.0f});
    fx.Item(k::kAlphaMinMax, {1.0f});
  });
  Rain().Update(0.0f);
  Rain().Render(0);
  const VekVector3 streak = Rain().GetLastStreak();
  EXPECT_NEAR(Length(streak), 5.0f, 1e-4f);
  EXPECT_NEAR(streak.y, 5.0f, 1e-4f);  // the particle came from above: the tail is higher
  std::vector<uint8_t> out(16 * 2);
  Rain().WriteVertices(out.data(), 1, 130, streak, VekVector3(1, 0, 0), VekVector3(0, 1, 0));
  float head[3], tail[3];
  std::memcpy(head, out.data(), 12);
  std::memcpy(tail, out.data() + 16, 12);
  const VekVector3 p = Rain().GetParticles()[0].position * 5.0f - VekVector3(2.5f, 2.5f, 2.5f);
  EXPECT_FLOAT_EQ(head[1], p.y);
  EXPECT_FLOAT_EQ(tail[1], p.y + 5.0f);
  EXPECT_EQ(out[15], 255);
  EXPECT_EQ(out[31], 0);
}

// A quad at rotation phase 0 is the camera-facing square with corners at +-q; at 0.25 each
// corner has turned a quarter turn.
TEST_F(EffectWeather, RenderQuadsTurnWithTheirPhase) {
  Configure("Precipitation", [](EffectWriter& fx) {
    fx.Item(k::kType, {std::string("Quads")});
    fx.Item(k::kParticleSize, {0.5f});
  });
  Rain().Update(0.0f);
  PrecipitationData& p = Rain().Particles()[0];
  p.position = VekVector3(0.5f, 0.5f, 0.5f);
  auto corners = [&](float phase) {
    p.rotationPhase = phase;
    std::vector<uint8_t> out(24 * 4);
    Rain().WriteVertices(out.data(), 1, 642, gVectorZero, VekVector3(1, 0, 0), VekVector3(0, 1, 0));
    std::vector<VekVector3> c;
    for (int v = 0; v < 4; ++v) {
      float f[3];
      std::memcpy(f, out.data() + 24 * v, 12);
      c.emplace_back(f[0], f[1], f[2]);
    }
    return c;
  };
  const std::vector<VekVector3> square = corners(0.0f), turned = corners(0.25f);
  const VekVector3 expectSquare[4] = {{0.5f, -0.5f, 0}, {-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}};
  for (int v = 0; v < 4; ++v) {
    EXPECT_NEAR(square[v].x, expectSquare[v].x, 1e-3f) << v;
    EXPECT_NEAR(square[v].y, expectSquare[v].y, 1e-3f) << v;
    // A quarter turn: (x, y) -> (y, -x).
    EXPECT_NEAR(turned[v].x, square[v].y, 2e-3f) << v;
    EXPECT_NEAR(turned[v].y, -square[v].x, 2e-3f) << v;
  }
}

// ---- Fog clouds ----

std::vector<std::pair<VekVector3, uint8_t>> sClouds;

class EffectFogClouds : public testing::Test {
 protected:
  void SetUp() override {
    // Flat ground at 0, 512 m square round the origin: the clouds stand 16 above it.
    TerrainSource flat;
    flat.metersPerPoint = 8.0f;
    ground.emplace(flat);
    FogCloudEffect::Create();
    camera.SetPerspective(0.5f, 200.0f, 1.2f, 0.75f);
    camera.SetMatrix(Looking(VekVector3(0, 0, 1), VekVector3(10, 16, 30)));
    sClouds.clear();
    FogCloudEffect::sCloudObserver = [](const VekVector3& c, uint8_t a) { sClouds.emplace_back(c, a); };
  }
  void TearDown() override {
    FogCloudEffect::sCloudObserver = nullptr;
    FogCloudEffect::s_pInstance->Cleanup();
    FogCloudEffect::Destroy();
    ground.reset();
    ForgetDevicelessFormats();
  }
  static FogCloudEffect& Fog() { return *FogCloudEffect::s_pInstance; }
  static void Configure(const std::function<void(EffectWriter&)>& items) {
    ReadEffectChunk("fog", [&](EffectWriter& fx) {
      fx.BeginManager("FogCloud");
      items(fx);
      fx.EndScope();
    });
  }
  std::vector<std::pair<VekVector3, uint8_t>> Clouds(float t) {
    sClouds.clear();
    Fog().Build(camera, t, 642);
    return sClouds;
  }
  std::optional<LoadedTerrain> ground;
  VuvCamera camera;
};

// Still clouds stand still: the same layout in every frame. Each drawn cloud lies strictly
// between the ranges, with the alpha of the parabola in the squared distance.
TEST_F(EffectFogClouds, SameLayoutEveryFrame) {
  Configure([](EffectWriter& fx) {
    fx.Item(k::kEnable, {1.0f});
    fx.Item(k::kRotation, {0.0f});
    fx.Item(k::kParticleDensity, {200.0f});
  });
  EXPECT_TRUE(Fog().IsEnabled());
  const auto first = Clouds(0.0f);
  ASSERT_GT(first.size(), 3u);
  EXPECT_EQ(Clouds(7.5f), first);
  const VekVector3 eye(10, 16, 30);
  const float m = (40.0f * 40.0f + 90.0f * 90.0f) / 2.0f, g = 2.0f / (90.0f * 90.0f - 40.0f * 40.0f);
  for (const auto& [centre, alpha] : first) {
    const float d2 = SquaredLength(centre - eye);
    EXPECT_GT(d2, 40.0f * 40.0f);
    EXPECT_LT(d2, 90.0f * 90.0f);
    const float q = (g * (d2 - m)) * (g * (d2 - m));
    EXPECT_EQ(alpha, uint8_t(std::trunc((1.0f - q) * 160.0f)));
    EXPECT_FLOAT_EQ(centre.y, 16.0f);
  }
}

// The fog's velocity is the wind the falling leaves drift with; the end of the state stills it.
TEST_F(EffectFogClouds, TheFogsVelocityIsTheLeavesWind) {
  Configure([](EffectWriter& fx) { fx.Item(k::kVelocity, {3.0f, -4.0f}); });
  EXPECT_EQ(FogCloudWind::sWind, VekVector3(3.0f, 0.0f, -4.0f));
  Fog().Cleanup();
  EXPECT_EQ(FogCloudWind::sWind, VekVector3(0.0f, 0.0f, 0.0f));
}

// At velocity (10, 0) the layout moves 10 units a second along x and is back after 25.6 s.
TEST_F(EffectFogClouds, DriftWrapsAfterOneTile) {
  Configure([](EffectWriter& fx) {
    fx.Item(k::kRotation, {0.0f});
    fx.Item(k::kVelocity, {10.0f, 0.0f});
    fx.Item(k::kParticleDensity, {200.0f});
  });
  const auto start = Clouds(0.0f);
  const auto wrapped = Clouds(25.6f);
  ASSERT_EQ(wrapped.size(), start.size());
  for (size_t i = 0; i < start.size(); ++i) {
    EXPECT_NEAR(wrapped[i].first.x, start[i].first.x, 1e-3f);
    EXPECT_NEAR(wrapped[i].first.z, start[i].first.z, 1e-3f);
  }
  // A second later, seen from 10 further along x, the same clouds stand 10 further along.
  camera.SetMatrix(Looking(VekVector3(0, 0, 1), VekVector3(20, 16, 30)));
  const auto later = Clouds(1.0f);
  ASSERT_EQ(later.size(), start.size());
  for (const auto& [c, a] : later) {
    int matches = 0;
    for (const auto& [s0, a0] : start) {
      if (std::fabs(c.x - 10.0f - s0.x) < 1e-3f && std::fabs(c.z - s0.z) < 1e-3f && a == a0) ++matches;
    }
    EXPECT_EQ(matches, 1) << c.x << " " << c.z;
  }
}

// Count 0 builds nothing; a count whose copies would pass 16-bit counts is held at 10,922 quads;
// a Range with one value is passed over with a warning.
TEST_F(EffectFogClouds, CountsAndShortRange) {
  Configure([](EffectWriter& fx) { fx.Item(k::kParticleDensity, {0.0f}); });
  FogCloudEffect::Built none = Fog().Build(camera, 0.0f, 642);
  EXPECT_EQ(none.worstQuads, 0u);
  EXPECT_TRUE(none.indices.empty());
  Configure([](EffectWriter& fx) {
    fx.Item(k::kParticleDensity, {100000.0f});
    fx.Item(k::kRange, {1.0f, 400.0f});
  });
  FogCloudEffect::Built many = Fog().Build(camera, 0.0f, 642);
  EXPECT_EQ(many.worstQuads, FogCloudEffect::kMaxQuads);
  EXPECT_LE(many.vertexCount, 4 * FogCloudEffect::kMaxQuads);
  EXPECT_GT(many.vertexCount, 4000u);
  EXPECT_EQ(many.indices.size(), size_t(many.vertexCount / 4) * 6 - 2);
  LogCapture log;
  Configure([](EffectWriter& fx) { fx.Item(k::kRange, {5.0f}); });
  EXPECT_EQ(Fog().GetNearRange(), 1.0f);
  EXPECT_EQ(Fog().GetFarRange(), 400.0f);
  EXPECT_TRUE(log.Contains("passed over"));
}

// Data out of all measure draws what it can and walks no further: a density beyond what 16-bit
// counts hold is held to 10,922 clouds with a warning; a range or a cloud size whose view box
// covers more tiles than that (or lies beyond an index) draws nothing. The frame goes on.
TEST_F(EffectFogClouds, FogOutOfAllMeasureIsNotWalked) {
  {
    LogCapture log;
    Configure([](EffectWriter& fx) { fx.Item(k::kParticleDensity, {4e9f}); });
    ASSERT_EQ(Fog().GetCount(), FogCloudEffect::kMaxQuads);
    EXPECT_TRUE(log.Contains("ParticleDensity"));
  }
  Configure([](EffectWriter& fx) { fx.Item(k::kEnable, {1.0f}); });
  VuvRenderer::SetCamera(&camera);
  Fog().Render(0);
  EXPECT_FALSE(sClouds.empty());
  EXPECT_LE(sClouds.size(), size_t(FogCloudEffect::kMaxQuads));
  const struct Case {
    const char* name;
    float nearRange, farRange, size;
  } cases[] = {
      {"far range", 40.0f, 1e30f, 28.0f},
      {"near range", -1e30f, 90.0f, 28.0f},
      {"cloud size", 40.0f, 90.0f, 1e30f},
      {"a thousand tiles a side", 40.0f, 150000.0f, 28.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Configure([&](EffectWriter& fx) {
      fx.Item(k::kParticleDensity, {30.0f});
      fx.Item(k::kRange, {c.nearRange, c.farRange});
      fx.Item(k::kParticleSize, {c.size});
    });
    sClouds.clear();
    Fog().Render(0);
    EXPECT_TRUE(sClouds.empty());
    EXPECT_EQ(Fog().Build(camera, 0.0f, 642).worstQuads, 0u);
  }
  VuvRenderer::SetCamera(nullptr);
}

}  // namespace weather_test
