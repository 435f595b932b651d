#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/CommandLineSettings.h"
#include "app/GameMain.h"
#include "app/GameState.h"
#include "app/GameStateSetup.h"
#include "HeadlessGame.h"
#include "core/PerformanceTimer.h"
#include "platform/PlatformEvents.h"
#include "support/XvfbServer.h"

namespace {

// Shell frames that post the quit event at a chosen frame; records the shell's clean-up.
class QuittingServices : public GameState::Services {
 public:
  int frames = 0;
  int quitAt = 0;
  bool cleanedUp = false;
  void ShellUpdate(float) override {
    if (++frames == quitAt) PlatformEvents::PostQuit();
  }
  void ShellCleanup() override { cleanedUp = true; }
  void FrameUpdate() override {}
};

class AppGameMain : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(PlatformEvents::Init());
    GameState::Reset();
    GameState::SetServices(&services);
    // No level files exist here: every read of the state's set-up succeeds, with the scripts.
    GameStateSetup::SetLevelReader(ReadOnlyTheScripts);
  }
  void TearDown() override {
    GameStateSetup::SetLevelReader(nullptr);
    GameState::SetServices(nullptr);
    GameState::Reset();
    PlatformEvents::Shutdown();
  }
  QuittingServices services;
};

const char* const kHeadless[] = {"korvalen", "/norender", "/nosound", "/fixedrate", "30"};

TEST_F(AppGameMain, QuitEventEndsTheLoopWithoutTheStatesExit) {
  services.quitAt = 3;
  EXPECT_EQ(bxGameMain(5, kHeadless), 0);
  EXPECT_EQ(services.frames, 3);  // no Update after the quit event
  EXPECT_FALSE(services.cleanedUp);
  EXPECT_EQ(GameState::GetState(), GameState::kShellHash);
  EXPECT_EQ(hGlobalWnd, nullptr);
  EXPECT_TRUE(gCommandLine.g_bNoRender);
  EXPECT_FLOAT_EQ(gCommandLine.g_fFixedRate, 30.0f);
}

TEST_F(AppGameMain, FirstStateIsShellWhateverTheCommandLine) {
  services.quitAt = 1;
  const char* const args[] = {"korvalen", "/norender", "/nosound", "mission", "/autonet", "host"};
  EXPECT_EQ(bxGameMain(6, args), 0);
  EXPECT_EQ(GameState::GetState(), GameState::kShellHash);
}

TEST_F(AppGameMain, ProfileOptionSwitchesThePerformanceTimersOn) {
  services.quitAt = 1;
  PerformanceTimer::SetTimersEnabled(false);
  const char* const args[] = {"korvalen", "/norender", "/nosound", "/profile"};
  EXPECT_EQ(bxGameMain(4, args), 0);
  EXPECT_TRUE(PerformanceTimer::TimersEnabled());
  PerformanceTimer::SetTimersEnabled(false);
  services.frames = 0;
  gCommandLine = CommandLineSettings{};  // the next run's own command line
  EXPECT_EQ(bxGameMain(3, args), 0);
  EXPECT_FALSE(PerformanceTimer::TimersEnabled());
}

TEST_F(AppGameMain, PostInstallModeRunsNoFrame) {
  services.quitAt = 1;
  const char* const args[] = {"korvalen", "/norender", "/nosound", "/install"};
  EXPECT_EQ(bxGameMain(4, args), 0);
  EXPECT_EQ(services.frames, 0);
  EXPECT_EQ(GameState::GetState(), 0u);
  EXPECT_EQ(hGlobalWnd, nullptr);
  gCommandLine.pcPostInstall = false;
}

// Runs the program with rendering on a driver of before framebuffer objects: the window
// opens, the graphics device cannot be made.
void RunWithoutFramebufferObjects() {
  if (!XvfbServer::Shared().Running()) std::exit(2);
  setenv("MESA_GL_VERSION_OVERRIDE", "2.1", 1);
  setenv("MESA_EXTENSION_OVERRIDE", "-GL_ARB_framebuffer_object -GL_EXT_framebuffer_object", 1);
  PlatformEvents::Init();
  GameState::Reset();
  const char* const args[] = {"korvalen", "/win", "/nosound"};
  bxGameMain(3, args);
  std::exit(0);
}

TEST(AppGameMainDeathTest, GraphicsDeviceThatCannotBeMadeEndsTheProgramWithStatusOne) {
  if (!XvfbServer::Installed()) GTEST_SKIP() << XvfbServer::kNotInstalled;
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(RunWithoutFramebufferObjects(), testing::ExitedWithCode(1),
              "Cannot create Direct3D device");
}

}  // namespace
