// The pause menu: opening and closing, what stops with it offline, the buttons that open it,
// the free camera's freeze frame and the statistics screen's end.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/PlayerController.h"
#include "core/Thread.h"
#include "net/game/NetGame.h"
#include "net/transport/NetPktGroup.h"
#include "rules/PlayerStats.h"
#include "sound/snd/SndBus.h"
#include "ui/HudFrame.h"
#include "ui/PauseMenu.h"
#include "ui/SpawnDisplay.h"
#include "ui/StatusDisplay.h"
#include "ui/UIHooks.h"
#include "view/CameraManager.h"
#include "view/input/GUIInputs.h"
#include "view/input/SKInputManager.h"

namespace {

// The hooks installed in SetUp write and read these. Their lambdas capture nothing, so the state
// has to live outside the fixture, and SetUp clears it before each test.
std::vector<std::string> gPushed;
int gPopped = 0;
bool gSimPaused = false;
bool gGameOver = false;

class PauseMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gPushed.clear();
    gPopped = 0;
    gSimPaused = false;
    gGameOver = false;
    UIHooks::pushScreen = [](int, const char* name, int) { gPushed.emplace_back(name); };
    UIHooks::popScreen = [](int) { ++gPopped; };
    UIHooks::pauseSimulation = [] { gSimPaused = true; };
    UIHooks::resumeSimulation = [] { gSimPaused = false; };
    UIHooks::isSimulationPaused = [] { return gSimPaused; };
    UIHooks::isGameOver = [] { return gGameOver; };
    // Nothing here deletes the bus through mBus; TearDown has the root bus destroy its sub-buses.
    mBus = new Snd::Bus(Snd::Bus::smRootBus, PauseMenu::kGameBus);
    CameraManager::Instance().SetNumCameras(1);
    PauseMenu::Init(1);
  }
  void TearDown() override {
    PauseMenu::Reset();
    SpawnDisplay::Destroy();
    StatusDisplay::Destroy();
    UIHooks::Reset();
    Snd::Bus::smRootBus->DestroySubBuses();
    SKInputManager::Reset();
    CameraManager::Instance().SetNumCameras(0);
    netEnabled = false;
    Thread::Reset();
  }
  static PauseMenu& Menu() { return PauseMenu::Instance(0); }
  static GUIInputs& Gui() { return *SKInputManager::GetPlayerGuiInputs(0); }
  // A press is a value of 1 now with 0 before. The menu marks it as used by setting previous to 1,
  // so a test must call this again for a second press.
  static void Press(int input) {
    Gui().processed[input] = 1.0f;
    Gui().previous[input] = 0.0f;
  }
  static void Release(int input) {
    Gui().processed[input] = 0.0f;
    Gui().previous[input] = 0.0f;
  }
  // The bus's fader after seconds of fading (its level is read before its clock moves).
  float FaderAfter(float seconds) {
    mBus->Update(0.0f, true);
    mBus->Update(seconds, true);
    // The step of no time makes the bus work out its level at the moved clock. Without it the gain
    // returned would be the one from before the seconds passed.
    mBus->Update(0.0f, true);
    return mBus->GetFaderGain();
  }

  Snd::Bus* mBus = nullptr;
};

// Asking for the state the menu is already in does nothing, so two openings push one screen and
// two closings pop one.
TEST_F(PauseMenuTest, OpeningTwicePushesOnce) {
  Menu()._SetPaused(true);
  Menu()._SetPaused(true);
  ASSERT_EQ(gPushed.size(), 1u);
  EXPECT_EQ(gPushed[0], "ifs_pausemenu");
  Menu()._SetPaused(false);
  Menu()._SetPaused(false);
  EXPECT_EQ(gPopped, 1);
}

TEST_F(PauseMenuTest, OfflineItStopsAndResumesTheMatch) {
  StatusDisplay::Create();
  StatusDisplay::Bind(0);
  Menu()._SetPaused(true);
  EXPECT_TRUE(gSimPaused);
  EXPECT_FALSE(PlayerController::sEnabled);
  EXPECT_FALSE(StatusDisplay::Instance(0)->IsEnabled()) << "the view's HUD is off";
  // Fading time adds up over calls: the first half second takes the gain from 1 to 0.5, the second
  // to 0.
  EXPECT_FLOAT_EQ(FaderAfter(0.5f), 0.5f) << "fading to 0 over 1 s";
  EXPECT_FLOAT_EQ(FaderAfter(0.5f), 0.0f);

  Menu()._SetPaused(false);
  EXPECT_FALSE(gSimPaused);
  EXPECT_TRUE(PlayerController::sEnabled);
  EXPECT_TRUE(StatusDisplay::Instance(0)->IsEnabled());
  EXPECT_FLOAT_EQ(FaderAfter(0.5f), 0.5f) << "back to 1 over 1 s";
  EXPECT_FLOAT_EQ(FaderAfter(0.5f), 1.0f);
}

TEST_F(PauseMenuTest, AfterTheMatchTheBusStaysSilent) {
  Menu()._SetPaused(true);
  // Finishes the fade first, so that the bus is at 0 when the menu closes. A fade back would then
  // reach 1 within the second measured below.
  FaderAfter(1.0f);
  gGameOver = true;
  Menu()._SetPaused(false);
  EXPECT_FLOAT_EQ(FaderAfter(1.0f), 0.0f);
}

// The screen still opens in network play; it is the stopping of the simulation that is left out.
TEST_F(PauseMenuTest, NetworkPlayKeepsTheSimulationRunning) {
  netEnabled = true;
  Menu()._SetPaused(true);
  EXPECT_FALSE(gSimPaused);
  EXPECT_EQ(gPushed.size(), 1u);
}

TEST_F(PauseMenuTest, StartOpensTheMenuOnceUnlessTheSpawnScreenIsReady) {
  Press(GUIInputs::kStart);
  Menu().Update(0.016f);
  EXPECT_TRUE(PauseMenu::IsShowing());
  EXPECT_EQ(PauseMenu::mPausingViewport, 0);
  EXPECT_FLOAT_EQ(Gui().previous[GUIInputs::kStart], 1.0f) << "the press is used up";
  // The menu is closed again so that the second press starts from the same state as the first,
  // with the spawn screen as the difference.
  Menu()._SetPaused(false);

  SpawnDisplay::Create();
  SpawnDisplay::Instance()->SetMode(SpawnDisplay::kReady);
  Press(GUIInputs::kStart);
  Menu().Update(0.016f);
  EXPECT_FALSE(PauseMenu::IsShowing()) << "ready mode ignores start";
}

// With no screen to push, the menu still counts as showing, and it is then Update that has to
// close it on the next press.
TEST_F(PauseMenuTest, WithoutAPauseScreenStartClosesTheMenuAgain) {
  UIHooks::hasScreen = [](const char*) { return false; };
  Press(GUIInputs::kStart);
  Menu().Update(0.016f);
  EXPECT_TRUE(PauseMenu::IsShowing());
  EXPECT_TRUE(gPushed.empty());
  // No new press is made before this update: previous is still 1 from the first one, so start is
  // not seen again.
  Menu().Update(0.016f);
  EXPECT_TRUE(PauseMenu::IsShowing()) << "the same press does not close it";
  Press(GUIInputs::kStart);
  Menu().Update(0.016f);
  EXPECT_FALSE(PauseMenu::IsShowing());
  EXPECT_FALSE(gSimPaused);
}

TEST_F(PauseMenuTest, PlayerListButtonOnlyInNetworkPlayWithTheSpawnScreenClosed) {
  // The bit stays set through both updates, so going from offline to network play is what makes
  // the second one open the menu.
  SKInputManager::GetPlayerInputs(0)->word |= 1u << PauseMenu::kPlayerListBit;
  Menu().Update(0.016f);
  EXPECT_FALSE(PauseMenu::IsShowing()) << "offline the button does nothing";

  netEnabled = true;
  Menu().Update(0.016f);
  EXPECT_TRUE(PauseMenu::IsShowing());
  EXPECT_TRUE(PauseMenu::mSkipToPlayerList);
}

TEST_F(PauseMenuTest, FreezeFrameTogglesOncePerPress) {
  Menu()._SetPaused(true);
  // The free camera takes over from the pause screen without resuming the match, so select starts
  // from a stopped simulation.
  Menu()._SetFreeCamera(true);
  EXPECT_TRUE(Menu().IsFreeCameraOn());
  EXPECT_FALSE(Menu().IsPausedFlag()) << "the pause screen closed";
  EXPECT_TRUE(gSimPaused) << "the simulation stays stopped";

  Press(GUIInputs::kSelect);
  Menu().Update(0.016f);
  EXPECT_FALSE(gSimPaused);
  Release(GUIInputs::kSelect);  // select does not repeat while held
  Menu().Update(0.016f);
  EXPECT_FALSE(gSimPaused);
  Press(GUIInputs::kSelect);
  Menu().Update(0.016f);
  EXPECT_TRUE(gSimPaused);

  // A second call with true switches the free camera off, so the call toggles. The last select
  // left the simulation stopped, which makes the resume below visible.
  Menu()._SetFreeCamera(true);
  EXPECT_FALSE(Menu().IsFreeCameraOn());
  EXPECT_FALSE(gSimPaused) << "leaving the free camera resumes";
}

TEST_F(PauseMenuTest, AllStatsDoneWaitsForEveryView) {
  struct Case {
    bool network;
    bool dedicated;
    bool client;    // this machine is a client of the network game
    bool received;  // the match's statistics reached it
    bool shown;
    bool quit;
    bool done;
  };
  // Offline, the first three rows go step by step: no statistics shown is not done, shown but not
  // left is not done, shown and left is done.
  const Case cases[] = {
      {false, false, false, false, false, false, false},
      {false, false, false, false, true, false, false},
      {false, false, false, false, true, true, true},
      {true, true, false, false, true, false, true},  // a dedicated host never waits
      // A client without the match's statistics has no screen worth waiting on; one that got
      // them waits for its player as the host does.
      {true, false, true, false, true, false, true},
      {true, false, true, true, true, false, false},
      {true, false, true, true, true, true, true},
  };
  for (const Case& c : cases) {
    // The menu's state is static, so each case starts it afresh; otherwise one case's shown or
    // quit would carry into the next.
    PauseMenu::Reset();
    PauseMenu::Init(1);
    netEnabled = c.network;
    netIsHost = !c.client;
    HudFrame::sDedicated = c.dedicated;
    // The statistics arrive as the client's network update reads them.
    PlayerStats().Init(0, 0);
    // An empty packet group is enough: reading it marks the statistics as received, whatever it
    // holds.
    if (c.received) {
      const std::vector<uint8_t> nothing;
      NetPktGroup none(nothing);
      PlayerStats::ReadAll(none, false);
    }
    ASSERT_EQ(PlayerStats::IsReceived(), c.received);
    gPushed.clear();
    if (c.shown) PauseMenu::SetAllStatsVisible(true);
    if (c.quit) PauseMenu::QuitFromStats();
    EXPECT_EQ(PauseMenu::AllStatsDone(), c.done)
        << c.network << c.dedicated << c.client << c.received << c.shown << c.quit;
    // The screen is pushed once in every shown case, even where nobody waits for it, as on the
    // dedicated host.
    if (c.shown) {
      ASSERT_EQ(gPushed.size(), 1u);
      EXPECT_EQ(gPushed[0], "ifs_teamstats");
    }
  }
  // TearDown resets netEnabled but not these, so the host flag, the received statistics and the
  // dedicated flag are put back here for the tests that follow.
  netIsHost = true;
  PlayerStats().Init(0, 0);
  HudFrame::sDedicated = false;
}

}  // namespace
