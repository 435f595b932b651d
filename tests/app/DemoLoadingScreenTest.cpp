// The loading screen in the program's own load path, in process on the demo's data folder:
// with rendering on (without a window, so nothing reaches a device) entering the demo mission
// reads "Load/demo" and "Load/load" through the program's hooks and the level loader's naming,
// draws the zoom from orbit with its targeting box while the mission's files load, and the
// chain has finished when the state is entered; entering the shell shows the plain look. A
// headless run ("/norender") reads and draws nothing.

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "DemoMissionFixture.h"
#include "app/CommandLineSettings.h"
#include "app/detail/GameHooksSetup.h"
#include "core/VekClock.h"
#include "core/VekHash.h"
#include "ui/LoadDisplay.h"
#include "view/CameraHooks.h"
#include "view/FirstPersonHooks.h"

namespace {

// The platform clock as the loading screen meets it during a load: every reading a little
// later than the one before.
class TickingClock final : public VekClock {
 public:
  uint64_t Microseconds() override { return mNow += 500; }

 private:
  uint64_t mNow = 1000000;
};

struct Frame {
  uint32_t state, record, zoomCount, mapKey, titleKey;
  bool zooming;
};

class AppDemoLoadingScreen : public DemoMissionTest {
 protected:
  void InstallProgramHooks() override {
    gCommandLine.g_bNoRender = !mRendering;
    if (mRendering) VekClock::Install(&mTicking);
    sFrames.clear();
    sTextures.clear();
    sQuadCount = 0;
    LoadDisplay::Hooks::frameDrawn = [](const LoadDisplay& d) {
      sFrames.push_back({d.GetState(), d.GetCurrentRecord(), d.GetZoomCount(), d.GetMapKey(),
                         d.GetTitleKey(), d.IsZooming()});
    };
    LoadDisplay::Hooks::quadDrawn = [](uint32_t texture, const float*, const float*, VuvColor) {
      sTextures.insert(texture);
      ++sQuadCount;
    };
  }
  void ResetProgramHooks() override { LoadDisplay::Hooks::Reset(); }

  bool mRendering = true;
  TickingClock mTicking;
  static inline std::vector<Frame> sFrames;
  static inline std::set<uint32_t> sTextures;
  static inline int sQuadCount = 0;
};

uint32_t Hash(const char* name) { return VekHash(name).Get(); }

TEST_F(AppDemoLoadingScreen, EnteringTheMissionZoomsFromOrbitAndFinishesBeforePlay) {
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  const LoadDisplay* display = LoadDisplay::GetInstance();
  ASSERT_NE(display, nullptr);
  // The state's entry ended the screen, its chain finished.
  EXPECT_FALSE(display->IsActive());
  EXPECT_EQ(display->GetState(), LoadDisplay::kZoomFinished);
  EXPECT_EQ(display->GetTextureCount(), 0u);
  ASSERT_FALSE(sFrames.empty());
  const Frame& first = sFrames.front();
  EXPECT_EQ(first.mapKey, Hash("demo"));
  EXPECT_TRUE(first.zooming);
  EXPECT_EQ(first.zoomCount, 2u);
  EXPECT_EQ(first.titleKey, Hash("mission.demo.name"));
  EXPECT_EQ(first.state, LoadDisplay::kZoomRunning);
  EXPECT_EQ(sFrames.back().state, LoadDisplay::kZoomFinished);
  EXPECT_EQ(sFrames.back().record, 1u);
  // Both images and the box's parts were drawn.
  for (const char* texture : {"load_demo_orbit", "load_demo_ground", "load_box_line_h",
                              "load_box_line_v", "load_box_corner"}) {
    EXPECT_EQ(sTextures.count(Hash(texture)), 1u) << texture;
  }
  EXPECT_EQ(sTextures.count(Hash("load_background")), 0u);
}

TEST_F(AppDemoLoadingScreen, EnteringTheShellShowsThePlainLook) {
  GameState::SetState(GameState::kShellHash);
  clock.Advance(16667);
  GameState::Update();
  ASSERT_EQ(GameState::GetState(), GameState::kShellHash);
  const LoadDisplay* display = LoadDisplay::GetInstance();
  ASSERT_NE(display, nullptr);
  EXPECT_FALSE(display->IsActive());
  EXPECT_FALSE(display->IsZooming());
  EXPECT_EQ(display->GetMapKey(), Hash("shell"));
  EXPECT_EQ(display->GetPlainBackground(), Hash("load_background"));
  // What was drawn while the shell's levels loaded was the background alone.
  ASSERT_FALSE(sFrames.empty());
  for (const Frame& f : sFrames) EXPECT_FALSE(f.zooming);
  EXPECT_EQ(sTextures, std::set<uint32_t>{Hash("load_background")});
}

class AppDemoLoadingScreenHeadless : public AppDemoLoadingScreen {
 protected:
  AppDemoLoadingScreenHeadless() { mRendering = false; }
};

TEST_F(AppDemoLoadingScreenHeadless, AHeadlessRunDrawsNothing) {
  ASSERT_NO_FATAL_FAILURE(EnterDemo());
  const LoadDisplay* display = LoadDisplay::GetInstance();
  ASSERT_NE(display, nullptr);
  EXPECT_TRUE(sFrames.empty());
  EXPECT_EQ(sQuadCount, 0);
  EXPECT_EQ(display->GetTextureCount(), 0u);
  EXPECT_EQ(display->GetState(), LoadDisplay::kZoomFinished);
}

}  // namespace
