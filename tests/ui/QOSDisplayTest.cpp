// The connection-quality display: a client's once-a-second judgement of the updates it read and
// its lead over the host, the turn limit scaled to the turn rate, the conditions that keep the
// icon hidden, the saw-tooth flashing, a listen host's average over its players, and no task
// offline.

#include "ui/QOSDisplay.h"

#include <gtest/gtest.h>

#include "core/Thread.h"
#include "core/VekHash.h"
#include "net/game/NetGame.h"
#include "net/transport/NetComm.h"
#include "ui/UIHooks.h"
#include "ui/elements/VuvInterfaceScreen.h"

namespace {

class UiQOSDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    NetGame::Reset();
    netEnabled = true;
    netIsHost = false;
    netHostIndex = -1;
    netIsClient = true;
    SetRate(20);
    sOption = true;
    QOSDisplay::sQualityOption = [] { return sOption; };
    QOSDisplay::sEnable = false;
    QOSDisplay::sIconAlpha = 128;
    NetTurns().clientUpdateCount = 100;
  }
  void TearDown() override {
    QOSDisplay::Reset();
    Thread::Reset();
    QOSDisplay::sQualityOption = nullptr;
    UIHooks::Reset();
    hostPlayingMask = 0;
    netCurMaxPlayers = 1;
    netEnabled = false;
    netIsHost = true;
    netHostIndex = 0;
    netIsClient = true;
    SetRate(20);
    NetGame::Reset();
  }
  static void SetRate(int turnsPerSecond) {
    netTurnsPerSecond = turnsPerSecond;
    netSecondsPerTurn = 1.0f / float(turnsPerSecond);
  }
  // A second in which the client read that many updates and ran that far ahead (the newest
  // update's lead; the plain turn difference stays below a second's turns).
  static void ClientSecond(int updates, int ahead) {
    NetTurnState& turns = NetTurns();
    turns.clientUpdateCount += updates;
    turns.clientHostTurnNumber = 1000;
    turns.clientTurnNumber = 1000 + uint32_t(ahead);
    turns.clientAhead = ahead;
  }
  // One frame; the first after InitClient (and every second) measures.
  static bool Frame(float dt = 1.0f / 60.0f) { return QOSDisplay::Instance()->Update(dt); }
  static bool IconShown() { return QOSDisplay::Icon().mVisible; }

  static inline bool sOption = true;
};

TEST_F(UiQOSDisplay, AClientJudgesItsUpdatesAndItsLeadOnceASecond) {
  struct Case {
    const char* name;
    int turnsPerSecond;
    int updates;
    int ahead;
    bool shown;
  };
  const Case cases[] = {
      {"4 updates, 8 ahead at 20/s: good", 20, 4, 8, false},
      {"3 updates", 20, 3, 0, true},
      {"9 ahead at 20/s", 20, 20, 9, true},
      {"4 ahead at 10/s: good", 10, 10, 4, false},
      {"5 ahead at 10/s", 10, 10, 5, true},
  };
  for (const Case& c : cases) {
    SetRate(c.turnsPerSecond);
    QOSDisplay::InitClient();
    ASSERT_NE(QOSDisplay::Instance(), nullptr) << c.name;
    EXPECT_EQ(QOSDisplay::sTurnLimit, c.turnsPerSecond == 20 ? 8 : 4) << c.name;
    ClientSecond(c.updates, c.ahead);
    Frame();
    EXPECT_EQ(QOSDisplay::Instance()->mLastUpdates, c.updates) << c.name;
    EXPECT_EQ(QOSDisplay::Instance()->mLastTurnsAhead, c.ahead) << c.name;
    EXPECT_EQ(IconShown(), c.shown) << c.name;
    EXPECT_EQ(QOSDisplay::sEnable, c.shown) << c.name;
    if (c.shown) {
      EXPECT_EQ(QOSDisplay::Icon().GetTextureHash(), VekHash("qos_veryverybad").Get()) << c.name;
    }
    QOSDisplay::Reset();
  }
}

TEST_F(UiQOSDisplay, TheIconWaitsForTheFirstUpdatesTheOptionAndAMatchNotOver) {
  QOSDisplay::InitClient();
  ClientSecond(10, 0);
  Frame();  // a good second
  ASSERT_FALSE(IconShown());
  // Only the next measurement a second later counts what arrives now.
  ClientSecond(3, 0);
  Frame(0.5f);
  EXPECT_FALSE(IconShown()) << "within the second";
  Frame(0.6f);
  EXPECT_EQ(QOSDisplay::Instance()->mLastUpdates, 3);
  EXPECT_TRUE(IconShown());

  sOption = false;
  ClientSecond(3, 0);
  Frame(1.0f);
  EXPECT_FALSE(IconShown()) << "the profile's option is off";

  sOption = true;
  UIHooks::isGameOver = [] { return true; };
  ClientSecond(3, 0);
  Frame(1.0f);
  EXPECT_FALSE(IconShown()) << "the match is over";
  UIHooks::isGameOver = nullptr;

  QOSDisplay::Reset();
  NetTurns().clientUpdateCount = 45;
  QOSDisplay::InitClient();
  ClientSecond(3, 0);  // 48 in all: not more than the first 48
  Frame();
  EXPECT_FALSE(IconShown()) << "only 48 updates read";
}

TEST_F(UiQOSDisplay, FarAheadThePlainTurnDifferenceCounts) {
  QOSDisplay::InitClient();
  ClientSecond(20, 0);
  NetTurns().clientTurnNumber = 1025;  // 25 turns ahead: more than a second's 20
  Frame();
  EXPECT_EQ(QOSDisplay::Instance()->mLastTurnsAhead, 25);
  EXPECT_TRUE(IconShown());
}

TEST_F(UiQOSDisplay, TheIconFlashesInASawToothOfAlphas) {
  QOSDisplay::InitClient();
  ClientSecond(1, 0);
  Frame();  // 128 - 20, then the icon comes on
  ASSERT_TRUE(QOSDisplay::sEnable);
  const uint8_t expected[] = {88, 68, 48, 28, 8, 244, 224};  // wrapping below 0
  for (uint8_t alpha : expected) {
    Frame();
    EXPECT_EQ(QOSDisplay::Icon().mColor.a, alpha);
  }
}

TEST_F(UiQOSDisplay, AListenHostAveragesTheUpdatesItSentToItsPlayers) {
  netIsHost = true;
  netHostIndex = 0;
  netCurMaxPlayers = 4;
  hostPlayingMask = (1u << 1) | (1u << 3);  // slot 2 is not playing
  QOSDisplay::InitClient();
  Frame();  // the counters' starting points
  ClientSecond(0, 30);  // what the client half reads is not judged on a host
  NetGame::GetPlayer(1)->mUpdatesSent += 2;
  NetGame::GetPlayer(2)->mUpdatesSent += 100;
  NetGame::GetPlayer(3)->mUpdatesSent += 5;
  Frame(1.0f);
  EXPECT_EQ(QOSDisplay::Instance()->mLastUpdates, 3);  // (2 + 5) / 2
  EXPECT_EQ(QOSDisplay::Instance()->mLastTurnsAhead, 0);
  EXPECT_TRUE(IconShown());

  NetGame::GetPlayer(1)->mUpdatesSent += 4;
  NetGame::GetPlayer(3)->mUpdatesSent += 4;
  Frame(1.0f);
  EXPECT_EQ(QOSDisplay::Instance()->mLastUpdates, 4);
  EXPECT_FALSE(IconShown());
}

TEST_F(UiQOSDisplay, OfflineNoTaskIsMadeAndTheIconSitsInTheLowerRightCorner) {
  netEnabled = false;
  QOSDisplay::InitClient();
  EXPECT_EQ(QOSDisplay::Instance(), nullptr);

  netEnabled = true;
  QOSDisplay::InitClient();
  QOSDisplay* display = QOSDisplay::Instance();
  ASSERT_NE(display, nullptr);
  EXPECT_TRUE(display->IsThreadActive());
  EXPECT_TRUE(QOSDisplay::MessageGroup().HasParent());
  EXPECT_EQ(QOSDisplay::MessageGroup().mScreenX, 1.0f);
  EXPECT_EQ(QOSDisplay::MessageGroup().mScreenY, 1.0f);
  EXPECT_FALSE(QOSDisplay::MessageGroup().mUseSafeZone);
  EXPECT_FALSE(QOSDisplay::Icon().mVisible);
  EXPECT_EQ(QOSDisplay::Icon().GetTextureHash(), VekHash("tooltip_bg").Get());
  QOSDisplay::Reset();
  EXPECT_FALSE(QOSDisplay::MessageGroup().HasParent()) << "the group left the screen";
}

}  // namespace
