// The demo's second mission, in process and headless through the program's own loop: its own
// ground (a plain between two ridges), strong wind, heavy rain whose splashes land where the rain
// meets the terrain and end after their bursts, and a thunderstorm whose flashes relight the
// terrain, grey the sky dome and bring sky bolts and thunder.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "DemoMissionFixture.h"
#include "DemoProgramRun.h"
#include "app/GameStateSetup.h"
#include "app/detail/GameHooksSetup.h"
#include "core/VekHash.h"
#include "effects/LightningBoltEffect.h"
#include "effects/LightningBoltEffectObject.h"
#include "effects/LightningEffect.h"
#include "effects/SKEffectClass.h"
#include "effects/WeatherEffect.h"
#include "entity/Controllable.h"
#include "entity/GameObject.h"
#include "port/d3d/BXGLExtensions.h"
#include "rules/Character.h"
#include "rules/Team.h"
#include "rules/TeamManager.h"
#include "render/SKRenderer.h"
#include "render/VuvRenderer.h"
#include "render/shaders/pcTerrainShader.h"
#include "sound/GameSound.h"
#include "world/SkyDome.h"
#include "world/VuvTerrain.h"
#include "support/XvfbServer.h"
#include "tests/port/d3d/D3DDeviceFixture.h"
#include "tools/effects/WeatherWriter.h"
#include "view/CameraManager.h"

namespace demo_storm_test {

std::vector<SKEffectHandle> gSplashes;
std::vector<VekVector3> gSplashPlaces;
int gThunder = 0;

class AppDemoStorm : public DemoMissionTest {
 protected:
  void InstallProgramHooks() override {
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

// Each run takes its seed from the wall clock (KORVALEN_SEED_TIME stands for it): the storm's
// match follows it, so that two seeds play two matches while one seed plays one match again.
// Compared: where every soldier of both sides stands after 30 s of the match.
TEST_F(AppDemoStorm, TheSeedPlaysAMatchOfItsOwn) {
  // Each match in a program as a new process starts it (the fixture's own set-up again).
  bool fresh = true;
  const auto play = [this, &fresh](uint32_t seed) {
    if (!fresh) {
      TearDown();
      SetUp();
    }
    fresh = false;
    static uint32_t sSeed = 0;
    sSeed = seed;
    GameStateSetup::SetWallClock([]() -> uint32_t { return sSeed; });
    std::vector<float> places;
    EnterMission("storm");
    if (::testing::Test::HasFatalFailure()) return places;
    for (int i = 0; i < 30 * 30; ++i) Frame();
    for (int side = 1; side <= 2; ++side) {
      const Team* team = TeamManager::GetTeam(side);
      for (int i = 0; team != nullptr && i < team->GetCharacterCount(); ++i) {
        const Controllable* unit = team->GetCharacter(i)->GetUnit();
        const GameObject* body = unit != nullptr ? unit->GetGameObject() : nullptr;
        const VekVector3 at = body != nullptr ? body->GetMatrix().GetTranslation() : VekVector3{};
        places.insert(places.end(), {at.x, at.y, at.z});
      }
    }
    GameState::SetState(0);
    GameState::Update();
    return places;
  };
  const std::vector<float> first = play(1000);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(play(1000), first) << "one seed, one match";
  EXPECT_NE(play(1001), first) << "another seed, another match";
}

}  // namespace demo_storm_test

namespace demo_storm_drawn_test {

// The storm mission drawn, as the program draws it on its window, and then the first mission:
// the storm's rain streaks cross the sky above the far ground; the first mission has no rain.
class AppDemoStormDrawn : public DrawnDemo<DemoMissionTest> {
 protected:
  // From 40 m up looking west, 8 degrees down: the storm's far terrain ends (256 m out) near
  // the middle of the frame; the row of that edge.
  static VekMatrix FarEdgeView() {
    const float a = 8.0f * 3.14159265f / 180.0f;
    return VekMatrix(VekVector3{0.0f, 0.0f, -1.0f}, VekVector3{-std::sin(a), std::cos(a), 0.0f},
                     VekVector3{std::cos(a), std::sin(a), 0.0f}, VekVector3{0.0f, 40.0f, 0.0f});
  }
  static int FarEdgeRow(const VekMatrix& view, int w, int h) {
    return demo_program::Project(view, VekVector3{-256.0f, VuvTerrain::GetInterpolatedHeight(-255.0f, 0.0f), 0.0f}, w,
                                 h)
        .second;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      clock.Advance(33333);
      GameState::Update();
    }
  }
  // The pixels of the last frame over the sky between 3 and 5.5 degrees above the horizontal
  // (left and right of the sun, which stands ahead, and of the match's icons, and above the
  // spawn screen's texts, which stand on the sky lower down) that something
  // has drawn over: off their row's median, the sky's own colour at that height (the dome's
  // gradient is level), by the tolerance summed over the channels; and those of them that are
  // the rain's colour `rain` blended over that sky (within a tolerance on each channel), and
  // of these the ones at least half-way to it.
  struct SkyPixels {
    int off = 0, rain = 0, strong = 0;
  };
  static SkyPixels OverTheSky(const float rain[3]) {
    const BXIDirect3DSurface* back = VuvRenderer::pcGetDevice()->GetBackBufferSurface();
    const int w = int(back->GetWidth()), h = int(back->GetHeight());
    const VekMatrix picture = demo_program::FloorPicture();
    const VekVector3 eye = picture.GetTranslation();
    const auto rowAt = [&](float elevation) {
      const float e = elevation * 3.14159265f / 180.0f;
      return demo_program::Project(eye + VekVector3(0.0f, std::sin(e), -std::cos(e)) * 500.0f, w, h, picture).second;
    };
    const int top = std::max(0, rowAt(5.5f)), bottom = std::min(h - 1, rowAt(3.0f));
    // The sun's column: its glow reaches 0.3 of the width to either side.
    const int sun = demo_program::Project(eye + VekVector3(0.0f, 0.0348995f, -0.9993908f) * 500.0f, w, h, picture).first;
    constexpr int kTolerance = 12;
    constexpr float kColourTolerance = 3.0f;
    SkyPixels found;
    for (int y = top; y <= bottom; ++y) {
      std::vector<Rgba> row;
      for (int x = w / 20; x < w * 19 / 20; ++x) {
        if (std::abs(x - sun) < w * 3 / 10) continue;  // the sun's glow and the match's icons
        row.push_back(D3DDeviceFixture::ReadPixel(back, x, y));
      }
      int median[3];
      for (int c = 0; c < 3; ++c) {
        std::vector<int> values;
        for (const Rgba& p : row) values.push_back(p[size_t(c)]);
        std::nth_element(values.begin(), values.begin() + long(values.size() / 2), values.end());
        median[c] = values[values.size() / 2];
      }
      // The way from the sky to the rain's colour: a streak of alpha t moves a pixel t of it.
      float toRain[3], length2 = 0.0f;
      for (int c = 0; c < 3; ++c) {
        toRain[c] = rain[c] - float(median[c]);
        length2 += toRain[c] * toRain[c];
      }
      for (const Rgba& p : row) {
        int off = 0;
        float t = 0.0f;
        for (int c = 0; c < 3; ++c) {
          off += std::abs(int(p[size_t(c)]) - median[c]);
          t += (float(p[size_t(c)]) - float(median[c])) * toRain[c] / length2;
        }
        if (off < kTolerance) continue;
        ++found.off;
        bool blend = t > 0.0f && t <= 1.05f;
        for (int c = 0; c < 3; ++c) {
          blend = blend && std::fabs(float(p[size_t(c)]) - (float(median[c]) + t * toRain[c])) <=
                               kColourTolerance;
        }
        found.rain += blend ? 1 : 0;
        found.strong += blend && t >= 0.5f ? 1 : 0;
      }
    }
    return found;
  }

  bool mStarted = false;
  DemoWindow drawn;
};

TEST_F(AppDemoStormDrawn, RainStreaksCrossTheSkyInTheStormAndNotInTheFirstMission) {
  ASSERT_NO_FATAL_FAILURE(EnterMission("storm"));
  ASSERT_NE(VuvRenderer::pcGetDevice(), nullptr);
  // Each mission is seen from the floor's picture shot, which has a band of sky above the
  // ground (the floor's own shot looks too far down for the views' lens to take in the sky).
  CameraManager::Instance().SetChaseCameraMatrix(0, demo_program::FloorPicture());
  Frames(10);
  // The view the pixels are worked out from.
  EXPECT_LT(Length(CameraManager::Instance().GetViewCamera(0).GetMatrix().GetTranslation() -
                   demo_program::FloorPicture().GetTranslation()),
            0.01f);
  // The rain shader multiplies the streaks' vertex colour (the rain's colour) by their item's
  // colour (the rain's colour again, with the cell's alpha): streaks of colour C show
  // C x C / 255, darker than this sky.
  const WeatherSettings weather = StormWeather();
  float rain[3];
  for (int c = 0; c < 3; ++c) rain[c] = float(weather.color[c]) * float(weather.color[c]) / 255.0f;
  const SkyPixels storm = OverTheSky(rain);
  EXPECT_GT(storm.rain, 200);
  EXPECT_GT(storm.rain, storm.off * 9 / 10) << "of " << storm.off << " off the sky";
  EXPECT_GT(storm.strong, 20);
  GameState::SetState(0);
  GameState::Update();

  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  CameraManager::Instance().SetChaseCameraMatrix(0, demo_program::FloorPicture());
  Frames(10);
  EXPECT_LT(Length(CameraManager::Instance().GetViewCamera(0).GetMatrix().GetTranslation() -
                   demo_program::FloorPicture().GetTranslation()),
            0.01f);
  const SkyPixels first = OverTheSky(rain);
  EXPECT_EQ(first.off, 0) << "the storm showed " << storm.rain << " of the rain's colour";
}


// The storm as the player sees it while he waits to spawn, from the mission's own first view:
// within seven seconds a burst's flashes light the overcast sky well above the grey the storm
// leaves it in between them, and sky bolts fall across it, brighter than the sky beside them.
TEST_F(AppDemoStormDrawn, ItsOwnFirstViewSeesTheSkyFlashAndTheBoltsFall) {
  unsetenv("KORVALEN_CAMERA_SHOT");  // the views start at the mission's first shot
  ASSERT_NO_FATAL_FAILURE(EnterMission("storm"));
  ASSERT_NE(VuvRenderer::pcGetDevice(), nullptr);
  ASSERT_NE(LightningEffect::s_pInstance, nullptr);
  ASSERT_NE(SkyDome::sInstance, nullptr);
  const auto* skyBolts =
      static_cast<const LightningBoltEffectClass*>(SKEffect::FindEffectClass(VekHash("skybolt").Get()));
  ASSERT_NE(skyBolts, nullptr);
  const BXIDirect3DSurface* back = VuvRenderer::pcGetDevice()->GetBackBufferSurface();
  const int w = int(back->GetWidth()), h = int(back->GetHeight());
  const auto settled = [&](int x, int y) {
    const auto p = demo_program::SettledWith([&](int px, int py) { return D3DDeviceFixture::ReadPixel(back, px, py); },
                                             x, y, w, h);
    return int(p[0]) + int(p[1]) + int(p[2]);
  };
  // The sky's brightness: the median over a band near the frame's top (left and right of the
  // sun's glow, which stands ahead) of the channels' sums.
  const auto sky = [&] {
    const std::vector<Rgba> frame = D3DDeviceFixture::ReadSurface(back);
    std::vector<int> sums;
    for (int y = h / 30; y < h / 10; y += 4) {
      for (int x = w / 20; x < w * 19 / 20; x += 4) {
        if (std::abs(x - w / 2) < w * 3 / 10) continue;
        const Rgba& p = frame[size_t(y) * size_t(w) + size_t(x)];
        sums.push_back(int(p[0]) + int(p[1]) + int(p[2]));
      }
    }
    std::nth_element(sums.begin(), sums.begin() + long(sums.size() / 2), sums.end());
    return sums[sums.size() / 2];
  };
  int flashSky = 0, greySky = 10000, boltFrames = 0, boltsInView = 0;
  for (int frame = 0; frame < 210; ++frame) {
    Frames(1);
    ASSERT_EQ(GameState::GetState(), GameState::kMissionHash) << frame;
    const VuvColor tint = SkyDome::sInstance->mTint;
    if (pcTerrainShader::s_fLightningValue > 0.0f) flashSky = std::max(flashSky, sky());
    if (tint.r == 153) greySky = std::min(greySky, sky());
    // Each bolt's upper half, where it crosses the sky, against the sky 40 pixels to each side.
    const VekMatrix& eye = CameraManager::Instance().GetViewCamera(0).GetMatrix();
    bool seen = false;
    for (const LightningBoltEffectObject* bolt : skyBolts->GetBolts()) {
      for (float t = 0.1f; t < 0.55f; t += 0.1f) {
        const VekVector3 at = bolt->GetStart() + (bolt->GetEnd() - bolt->GetStart()) * t;
        if (DotProduct(at - eye.GetTranslation(), eye.GetZAxis()) >= 0.0f) continue;
        const auto [x, y] = demo_program::Project(eye, at, w, h);
        if (x < 45 || x >= w - 45 || y < 2 || y >= h - 2) continue;
        ++boltsInView;
        const int on = settled(x, y);
        seen = seen || (on >= settled(x - 40, y) + 60 && on >= settled(x + 40, y) + 60);
      }
    }
    boltFrames += seen ? 1 : 0;
  }
  EXPECT_GT(flashSky, 0) << "no flash in 7 s";
  EXPECT_LT(greySky, 10000) << "no burst ended in 7 s";
  EXPECT_GT(flashSky * 10, greySky * 13) << "the flash's sky " << flashSky << ", between flashes " << greySky;
  EXPECT_GT(boltsInView, 0);
  EXPECT_GE(boltFrames, 5) << "of " << boltsInView << " bolt points in view";
}

// Far out, where the terrain ends, the frame shows the sky's colour below the horizon, and the
// far terrain before its end is no darker than the near ground (it fades towards the fog, not
// towards black), in both missions: seen from 120 m up over the field looking level, and from
// 40 m looking 12 degrees down along the plain to the west.
TEST_F(AppDemoStormDrawn, FarOutTheGroundFadesIntoTheSkyNotIntoBlack) {
  for (const char* mission : {"storm", "demo"}) {
    SCOPED_TRACE(mission);
    ASSERT_NO_FATAL_FAILURE(EnterMission(mission));
    ASSERT_NE(VuvRenderer::pcGetDevice(), nullptr);
    const BXIDirect3DSurface* back = VuvRenderer::pcGetDevice()->GetBackBufferSurface();
    const int w = int(back->GetWidth()), h = int(back->GetHeight());
    const auto settled = [&](int x, int y) {
      return demo_program::SettledWith([&](int px, int py) { return D3DDeviceFixture::ReadPixel(back, px, py); }, x,
                                       y, w, h);
    };
    // Looking west (-x, the view's -Z) along the plain, clear of the vehicle pad, the hill and
    // the basin, pitched down by the angle.
    const auto view = [](float height, float pitchDegrees) {
      const float a = pitchDegrees * 3.14159265f / 180.0f;
      return VekMatrix(VekVector3{0.0f, 0.0f, -1.0f}, VekVector3{-std::sin(a), std::cos(a), 0.0f},
                       VekVector3{std::cos(a), std::sin(a), 0.0f}, VekVector3{0.0f, height, 0.0f});
    };

    // From 120 m up the frame's bottom rows look down 17 to 18 degrees: onto ground 360 m and
    // more away, beyond the terrain's end (256 m). (The spawn screen's "Ok" stands above them.)
    CameraManager::Instance().SetChaseCameraMatrix(0, view(120.0f, 0.0f));
    Frames(3);
    for (int x = w / 10; x < w; x += w / 5) {
      const auto p = settled(x, h * 19 / 20);
      EXPECT_GE(std::min({p[0], p[1], p[2]}), 100) << x << ": " << demo_program::Describe(p.data());
    }

    // From 40 m: the plain 120 m away and 240 m away, 12 degrees to the left of the view's
    // middle (where the spawn screen's class preview stands), both short of the terrain's end.
    const VekMatrix low = view(40.0f, 12.0f);
    CameraManager::Instance().SetChaseCameraMatrix(0, low);
    Frames(3);
    const auto at = [&](float distance) {
      const float x = -distance, z = distance * std::tan(12.0f * 3.14159265f / 180.0f);
      const auto [px, py] = demo_program::Project(low, VekVector3{x, VuvTerrain::GetInterpolatedHeight(x, z), z}, w, h);
      EXPECT_TRUE(px > 2 && py > 2 && px < w - 2 && py < h - 2) << distance;
      const auto p = settled(px, py);
      return int(p[0]) + int(p[1]) + int(p[2]);
    };
    const int nearGround = at(120.0f), farGround = at(240.0f);
    EXPECT_GE(farGround * 10, nearGround * 9) << "near " << nearGround << ", far " << farGround;

    GameState::SetState(0);
    GameState::Update();
  }
}

// Where the storm's far terrain ends, 256 m out, it fades into the sky over its last rows: seen
// from 40 m up looking west, 8 degrees down (the edge near the middle of the frame), the median
// over the frame's left part (clear of the spawn screen's preview, icons and texts) of each
// row's brightness runs from the sky's down to the ground's in steps none of which is more than
// a quarter of the whole way: no straight edge where the green meets the sky.
TEST_F(AppDemoStormDrawn, TheFarTerrainFadesIntoTheSkyWhereItEnds) {
  ASSERT_NO_FATAL_FAILURE(EnterMission("storm"));
  ASSERT_NE(VuvRenderer::pcGetDevice(), nullptr);
  const BXIDirect3DSurface* back = VuvRenderer::pcGetDevice()->GetBackBufferSurface();
  const int w = int(back->GetWidth()), h = int(back->GetHeight());
  const VekMatrix view = FarEdgeView();
  CameraManager::Instance().SetChaseCameraMatrix(0, view);
  Frames(3);
  const int edge = FarEdgeRow(view, w, h);
  ASSERT_GT(edge, 30);
  ASSERT_LT(edge, h - 30);
  const std::vector<Rgba> frame = D3DDeviceFixture::ReadSurface(back);
  std::vector<int> profile;  // from 25 rows above the edge to 25 below
  for (int y = edge - 25; y <= edge + 25; ++y) {
    std::vector<int> sums;
    for (int x = w / 80; x < w * 3 / 10; ++x) {
      const Rgba& p = frame[size_t(y) * size_t(w) + size_t(x)];
      sums.push_back(int(p[0]) + int(p[1]) + int(p[2]));
    }
    std::nth_element(sums.begin(), sums.begin() + long(sums.size() / 2), sums.end());
    profile.push_back(sums[sums.size() / 2]);
  }
  const int sky = profile.front(), ground = profile.back();
  EXPECT_GT(sky - ground, 150) << "sky " << sky << ", ground " << ground;
  int steepest = 0;
  for (size_t i = 1; i < profile.size(); ++i) steepest = std::max(steepest, std::abs(profile[i] - profile[i - 1]));
  EXPECT_LE(steepest * 4, sky - ground) << " a step of " << steepest << " between sky " << sky << " and ground " << ground;
}

// The frame's device as the renderer uses it, answering as a device that rasterises on its own
// chip when asked to (the far scene then takes the way every such device draws it), and
// counting the far scene's own target bound.
class FarSceneWay : public SKRenderer::FrameDevice {
 public:
  explicit FarSceneWay(bool ownChip) : mOwnChip(ownChip) {}
  bool IsSoftwareRasterizer() override { return !mOwnChip && FrameDevice::IsSoftwareRasterizer(); }
  void SetRenderTarget(IDirect3DTexture9* target, BXIDirect3DSurface* depth) override {
    if (target != nullptr && target == GetBuffer(1)) ++farTargetBound;
    FrameDevice::SetRenderTarget(target, depth);
  }
  int farTargetBound = 0;

 private:
  bool mOwnChip;
};

// The view of the test above (the storm's plain, its far terrain's edge and the sky), the rain,
// wind and lightning off, drawn both ways with the render options the detection chooses for
// Mesa's software rasteriser: as a device with its own chip draws it (the far scene into its
// own target, brought in behind the near scene by the sky fog) and as the detection has it
// here (the far scene drawn into the frame first, the near scene laid over it by its fade
// alpha). The second never binds the far scene's target. Over the frame's left part (clear of
// the spawn screen's preview, icons and texts) each row's median brightness is the same in
// both within 3 % of the way from ground to sky, and all but 1 % of the pixels agree within 24.
TEST_F(AppDemoStormDrawn, TheFarSceneDrawnIntoTheFrameGivesThePictureOfItsOwnTarget) {
  ASSERT_NO_FATAL_FAILURE(EnterMission("storm"));
  ASSERT_NE(VuvRenderer::pcGetDevice(), nullptr);
  ASSERT_TRUE(BXGLExtensions::IsSoftwareRasterizer());
  ASSERT_NE(PrecipitationEffect::s_pInstance, nullptr);
  ASSERT_NE(WindEffect::s_pInstance, nullptr);
  ASSERT_NE(LightningEffect::s_pInstance, nullptr);
  PrecipitationEffect::s_pInstance->Enable(false);
  WindEffect::s_pInstance->Enable(false);
  LightningEffect::s_pInstance->Enable(false);
  // The demo's capability file presets the full settings again: the screen copies go as the
  // detection takes them out for this device.
  const RenderOptionsT kept = VuvRenderer::pcGetRenderOptions();
  RenderOptionsT detected = kept;
  detected.flags[1] = detected.flags[2] = 0;  // motion blur, distortion
  VuvRenderer::pcSetRenderOptions(detected);
  const BXIDirect3DSurface* back = VuvRenderer::pcGetDevice()->GetBackBufferSurface();
  const int w = int(back->GetWidth()), h = int(back->GetHeight());
  const VekMatrix view = FarEdgeView();
  CameraManager::Instance().SetChaseCameraMatrix(0, view);
  const auto drawn = [&](bool ownChip, int& farTargetBound) {
    FarSceneWay device(ownChip);
    SKRenderer::SetFrameDevice(&device);
    Frames(3);
    SKRenderer::SetFrameDevice(nullptr);
    farTargetBound = device.farTargetBound;
    return D3DDeviceFixture::ReadSurface(back);
  };
  int boundOwnChip = 0, boundHere = 0;
  const std::vector<Rgba> ownChip = drawn(true, boundOwnChip);
  const std::vector<Rgba> here = drawn(false, boundHere);
  VuvRenderer::pcSetRenderOptions(kept);
  EXPECT_GT(boundOwnChip, 0);
  EXPECT_EQ(boundHere, 0);
  const auto brightness = [&](const std::vector<Rgba>& frame, int x, int y) {
    const Rgba& p = frame[size_t(y) * size_t(w) + size_t(x)];
    return int(p[0]) + int(p[1]) + int(p[2]);
  };
  const auto rowMedian = [&](const std::vector<Rgba>& frame, int y) {
    std::vector<int> sums;
    for (int x = w / 80; x < w * 3 / 10; ++x) sums.push_back(brightness(frame, x, y));
    std::nth_element(sums.begin(), sums.begin() + long(sums.size() / 2), sums.end());
    return sums[sums.size() / 2];
  };
  const int edge = FarEdgeRow(view, w, h);
  ASSERT_GT(edge, 30);
  ASSERT_LT(edge, h - 30);
  const int sky = rowMedian(ownChip, edge - 25), ground = rowMedian(ownChip, edge + 25);
  ASSERT_GT(sky - ground, 150) << "sky " << sky << ", ground " << ground;
  for (int y = 0; y < h; ++y) {
    EXPECT_LE(std::abs(rowMedian(here, y) - rowMedian(ownChip, y)) * 100, (sky - ground) * 3) << "row " << y;
  }
  int apart = 0, worst = 0, seen = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = w / 80; x < w * 3 / 10; ++x, ++seen) {
      const int d = std::abs(brightness(here, x, y) - brightness(ownChip, x, y));
      worst = std::max(worst, d);
      apart += d > 24 ? 1 : 0;
    }
  }
  EXPECT_LE(apart * 100, seen) << apart << " pixels of " << seen << " differ by more than 24, the most " << worst;
}

}  // namespace demo_storm_drawn_test

