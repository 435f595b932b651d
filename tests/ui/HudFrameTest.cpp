// The display frame: which instances a mission binds and runs, in which task lists, and in
// which order their groups reach the view screens.

#include <gtest/gtest.h>

#include <vector>

#include "core/Thread.h"
#include "net/game/NetGame.h"
#include "ui/BootDisplay.h"
#include "ui/CaptureDisplay.h"
#include "ui/EndDisplay.h"
#include "ui/HudFrame.h"
#include "ui/MapDisplay.h"
#include "ui/MessageDisplay.h"
#include "ui/MineDisplay.h"
#include "ui/NameDisplay.h"
#include "ui/QOSDisplay.h"
#include "ui/ReticuleDisplay.h"
#include "ui/ScopeDisplay.h"
#include "ui/ToolTipsDisplay.h"
#include "ui/SpawnDisplay.h"
#include "ui/StatIconDisplay.h"
#include "ui/StatusDisplay.h"
#include "ui/TeamDisplay.h"
#include "ui/elements/VuvInterfaceScreen.h"

namespace {

class HudFrameTest : public ::testing::Test {
 protected:
  void TearDown() override {
    NetGame::LeaveClient();
    HudFrame::Run(HudFrame::Phase::kTeardownHost, 2);
    HudFrame::Run(HudFrame::Phase::kTeardownClient, 2);
    Thread::Reset();
    netEnabled = false;
    netIsHost = true;
    netHostIndex = 0;
    HudFrame::sDedicated = false;
    HudFrame::sFrameLock = false;
  }

  // The mission start-up's display phases, the client phases in the client world.
  static void StartMission(int views) {
    SpawnDisplay::Create();
    NetGame::EnterClient();
    HudFrame::Run(HudFrame::Phase::kCreate, views);
    HudFrame::Run(HudFrame::Phase::kInitBind, views);
    NetGame::LeaveClient();
    HudFrame::Run(HudFrame::Phase::kHost, views);
    NetGame::EnterClient();
    TeamDisplay::InitBoth();
    for (int v = 0; v < views; ++v) TeamDisplay::Bind(v);
    NetGame::LeaveClient();
  }

  // Every per-viewport display instance of a viewport.
  static std::vector<HudDisplay*> Displays(int viewport) {
    return {MapDisplay::Instance(viewport),      ReticuleDisplay::Instance(viewport),
            StatIconDisplay::Instance(viewport), StatusDisplay::Instance(viewport),
            TeamDisplay::Instance(viewport),     MessageDisplay::Instance(viewport, 0),
            MessageDisplay::Instance(viewport, 1), BootDisplay::Instance(viewport),
            CaptureDisplay::Instance(viewport),  ScopeDisplay::Instance(viewport),
            MineDisplay::Instance(viewport)};
  }
};

TEST_F(HudFrameTest, OneViewBindsAndRunsOnlyViewportZero) {
  StartMission(1);
  for (HudDisplay* display : Displays(0)) {
    ASSERT_NE(display, nullptr);
    EXPECT_TRUE(display->IsThreadActive());
  }
  for (HudDisplay* display : Displays(1)) {
    ASSERT_NE(display, nullptr) << "both instances exist with one view";
    EXPECT_FALSE(display->IsBound());
    EXPECT_FALSE(display->IsThreadActive());
  }
  // Name tags run only in a network game.
  for (int v = 0; v < 2; ++v) {
    ASSERT_NE(NameDisplay::Instance(v), nullptr);
    EXPECT_FALSE(NameDisplay::Instance(v)->IsThreadActive());
  }
  // A turn and a frame run viewport 0's message displays only.
  Thread::UpdateAll(0.1f, false, false);
  Thread::UpdateAll(0.1f, true, false);
  // (a run shows the display's group, hidden until then).
  EXPECT_TRUE(MessageDisplay::Instance(0, 0)->GetGroup().mVisible);
  EXPECT_FALSE(MessageDisplay::Instance(1, 0)->GetGroup().mVisible);

  // Switching viewport 1 off touches nobody.
  StatusDisplay::EnableViewport(1, false);
  MessageDisplay::EnableViewport(1, false);
  EXPECT_TRUE(StatusDisplay::Instance(0)->IsEnabled());
  EXPECT_TRUE(MessageDisplay::Instance(0, 0)->IsEnabled());
}

TEST_F(HudFrameTest, TwoViewsBindBoth) {
  StartMission(2);
  for (int v = 0; v < 2; ++v) {
    for (HudDisplay* display : Displays(v)) {
      EXPECT_TRUE(display->IsThreadActive()) << "viewport " << v;
    }
    EXPECT_EQ(StatusDisplay::Instance(v)->GetPlayerViewport(), v);
    EXPECT_EQ(StatusDisplay::Instance(v)->GetBoundViewport(), v);
  }
  StatusDisplay::EnableViewport(1, false);
  EXPECT_TRUE(StatusDisplay::Instance(0)->IsEnabled());
  EXPECT_FALSE(StatusDisplay::Instance(1)->IsEnabled());
}

TEST(HudFrameActivationTest, TableOfflineAndNetworked) {
  struct Case {
    HudTask task;
    bool network;
    bool lock;
    int priority;
    ThreadType kind;
  };
  const Case cases[] = {
      {HudTask::kStatus, false, false, 0, kThreadFrame},
      {HudTask::kStatus, true, true, 0, kThreadFrame},
      {HudTask::kTeam, true, false, -1, kThreadTurn},
      {HudTask::kReticule, false, false, -1, kThreadFrame},
      {HudTask::kReticule, true, false, -101, kThreadTurn},
      {HudTask::kBoot, false, false, -1, kThreadTurn},
      {HudTask::kMessage, true, true, -101, kThreadTurn},
      {HudTask::kMap, false, false, -1, kThreadTurn},
      {HudTask::kMap, true, false, -1, kThreadFrame},
      {HudTask::kMap, true, true, -101, kThreadTurn},
      {HudTask::kSpawn, false, false, 0, kThreadTurnMain},
      {HudTask::kSpawnClient, true, false, 0, kThreadTurn},
      {HudTask::kPauseMenu, false, false, 0, kThreadTurn},
      {HudTask::kEnd, true, true, 0, kThreadFrame},
  };
  for (const Case& c : cases) {
    const HudActivation a = HudDisplay::ActivationOf(c.task, c.network, c.lock);
    EXPECT_EQ(a.priority, c.priority) << int(c.task) << " network " << c.network << " lock " << c.lock;
    EXPECT_EQ(a.kind, c.kind) << int(c.task) << " network " << c.network << " lock " << c.lock;
  }
}

TEST_F(HudFrameTest, DedicatedHostRunsOnlyTheMapAndTheConnectionQualityInTheHostWorld) {
  netEnabled = true;
  netIsHost = true;
  HudFrame::sDedicated = true;
  HudFrame::sFrameLock = true;
  ASSERT_TRUE(HudFrame::IsDedicatedHost());
  StartMission(1);

  // The host world's lists hold the map display (frame lock: the turn list) and the quality
  // display, and nothing else; the client world's displays never run on such a host.
  EXPECT_EQ(MapDisplay::Instance(0)->GetThreadList(), &Thread::HostTurnList());
  EXPECT_EQ(MapDisplay::Instance(0)->GetThreadKey(), 101);
  EXPECT_EQ(QOSDisplay::Instance()->GetThreadList(), &Thread::HostFrameList());
  EXPECT_EQ(Thread::HostTurnList().GetCount(), 1);
  EXPECT_EQ(Thread::HostFrameList().GetCount(), 1);
  EXPECT_FALSE(SpawnDisplay::Instance()->IsThreadActive()) << "the spawn screen never runs";

  // Its viewport 0 map and team displays show without a character after loading.
  HudFrame::Run(HudFrame::Phase::kPostLoadHost, 1);
  EXPECT_TRUE(MapDisplay::Instance(0)->IsShown());
  EXPECT_TRUE(TeamDisplay::Instance(0)->IsShown());
  HudFrame::Run(HudFrame::Phase::kCleanup, 1);
  EXPECT_FALSE(MapDisplay::Instance(0)->IsShown());
}

TEST_F(HudFrameTest, OfflineEveryDisplayRunsInTheOneWorld) {
  StartMission(1);
  EXPECT_EQ(MapDisplay::Instance(0)->GetThreadList(), &Thread::HostTurnList());
  EXPECT_EQ(ReticuleDisplay::Instance(0)->GetThreadList(), &Thread::HostFrameList());
  EXPECT_EQ(ReticuleDisplay::Instance(0)->GetThreadKey(), 1);
  EXPECT_TRUE(SpawnDisplay::Instance()->IsThreadActive());
}

TEST_F(HudFrameTest, BindOrderIsDrawingOrder) {
  StartMission(1);
  std::vector<const VuvInterfaceElement*> drawn;
  for (const VuvInterfaceElement* group : VuvInterfaceScreen::ForView(0)->GetGroups()) {
    drawn.push_back(group);
  }
  std::vector<const VuvInterfaceElement*> expected = {
      &MapDisplay::Instance(0)->GetGroup(),        &CaptureDisplay::Instance(0)->GetGroup(),
      &BootDisplay::Instance(0)->GetGroup(),       &ReticuleDisplay::Instance(0)->GetGroup(),
      &ReticuleDisplay::Instance(0)->mLockGroups[0], &ReticuleDisplay::Instance(0)->mLockGroups[1],
      &StatIconDisplay::Instance(0)->GetGroup(),
  };
  // The status display's own groups: health, ammunition, the warning, four arrows, squad panel.
  StatusDisplay& status = *StatusDisplay::Instance(0);
  for (const VuvInterfaceElement* group : std::initializer_list<const VuvInterfaceElement*>{
           &status.mHealth, &status.mAmmo, &status.mOutOfBounds, &status.mArrows.mArrows[0],
           &status.mArrows.mArrows[1], &status.mArrows.mArrows[2], &status.mArrows.mArrows[3], &status.mSquad}) {
    expected.push_back(group);
  }
  for (const VuvScreenGroupElement& marker : MineDisplay::Instance(0)->mMarkerGroups) expected.push_back(&marker);
  expected.push_back(&TeamDisplay::Instance(0)->GetGroup());
  expected.push_back(&TeamDisplay::Instance(0)->mTimerGroup);
  // The map's objectives panel has z-order 1 and the message displays' groups 0: drawn last,
  // in front of the others.
  expected.push_back(&MapDisplay::Instance(0)->mObjectives);
  expected.push_back(&MessageDisplay::Instance(0, 0)->GetGroup());
  expected.push_back(&MessageDisplay::Instance(0, 1)->GetGroup());
  // The scope's picture has the back z-order: drawn first, behind everything. The chat
  // display's group, the tool-tip window and the end display's banner group were placed when
  // they were made, before any binding.
  ASSERT_EQ(drawn.size(), expected.size() + 4);
  EXPECT_EQ(drawn[0], &ScopeDisplay::Instance(0)->GetGroup());
  EXPECT_EQ(drawn[1], &ChatMessageDisplay::Instance()->GetGroup());
  EXPECT_EQ(drawn[2], &ToolTipsDisplay::Instance()->GetGroup());
  EXPECT_EQ(static_cast<const VuvGroupElement*>(drawn[3])->GetChildren().First(),
            &EndDisplay::sInstance->GetBanner(0));
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(drawn[i + 4], expected[i]) << i;
}

TEST_F(HudFrameTest, TeardownLeavesNothingOnTheScreensAndNoTaskBehind) {
  StartMission(2);
  HudFrame::Run(HudFrame::Phase::kTeardownHost, 2);
  HudFrame::Run(HudFrame::Phase::kTeardownClient, 2);
  for (int v = 0; v < 2; ++v) {
    EXPECT_EQ(VuvInterfaceScreen::ForView(v)->GetGroups().GetCount(), 0) << "view " << v;
    for (HudDisplay* display : Displays(v)) EXPECT_EQ(display, nullptr);
  }
  EXPECT_EQ(EndDisplay::sInstance, nullptr);
  EXPECT_EQ(SpawnDisplay::Instance(), nullptr);
  EXPECT_EQ(Thread::ClientFrameList().GetCount() + Thread::ClientTurnList().GetCount() +
                Thread::HostFrameList().GetCount() + Thread::HostTurnList().GetCount(),
            0);
}

}  // namespace
