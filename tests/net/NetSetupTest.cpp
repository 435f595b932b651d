// The set-up's error box: a pending network error (the login error first, else the game error)
// opens its box once through the program's hook; it counts as seen once the player closes it,
// once it has stood its time of network time, or at once when no box can be shown; the error
// itself stays pending for the shell. And the cable's forced state.

#include "net/transport/NetSetup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/VekJournal.h"
#include "core/VekStateFolder.h"
#include "net/transport/NetComm.h"
#include "net/transport/NetSocket.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

int gOpened = 0;
const char* gKey = nullptr;
int gLevel = 0;

bool OpenBox(const char* key, int level) {
  ++gOpened;
  gKey = key;
  gLevel = level;
  return true;
}
bool NoBox(const char*, int) {
  ++gOpened;
  return false;
}

class NetSetupErrorBox : public ::testing::Test {
 protected:
  void SetUp() override { Clear(); }
  void TearDown() override { Clear(); }
  static void Clear() {
    NetSetup::ClearGameError();
    NetSetup::ClearLoginError();
    NetSetup::ErrorBoxState() = 0;
    NetSetup::SetErrorBoxHook(nullptr);
    NetSetup::ForceCableState(false, true);
    netTime = 0.0f;
    gOpened = 0;
    gKey = nullptr;
    gLevel = 0;
  }
};

TEST_F(NetSetupErrorBox, AnErrorsBoxOpensOnceAndIsSeenOnceClosedOrAfterItsTime) {
  NetSetup::SetErrorBoxHook(OpenBox);
  EXPECT_FALSE(NetSetup::IsErrorDismissed());  // nothing pending: no box
  EXPECT_EQ(gOpened, 0);

  NetSetup::SetGameError("ifs.mp.joinerrors.connectlost", 6);
  netTime = 20.0f;
  EXPECT_FALSE(NetSetup::IsErrorDismissed());
  EXPECT_EQ(gOpened, 1);
  EXPECT_STREQ(gKey, "ifs.mp.joinerrors.connectlost");
  EXPECT_EQ(gLevel, 6);
  EXPECT_EQ(NetSetup::ErrorBoxState(), 1);
  netTime = 20.0f + NetSetup::kErrorBoxSeconds - 0.1f;
  EXPECT_FALSE(NetSetup::IsErrorDismissed());
  netTime = 20.0f + NetSetup::kErrorBoxSeconds;
  EXPECT_TRUE(NetSetup::IsErrorDismissed());
  EXPECT_TRUE(NetSetup::IsErrorDismissed());
  EXPECT_EQ(gOpened, 1);  // opened once
  const char* key = nullptr;
  int level = 0;
  EXPECT_TRUE(NetSetup::GetGameError(key, level));  // still pending, for the shell

  // The next state's box: closed by the player at once.
  NetSetup::ErrorBoxState() = 0;
  EXPECT_FALSE(NetSetup::IsErrorDismissed());
  EXPECT_EQ(gOpened, 2);
  NetSetup::ErrorBoxClosed();
  EXPECT_TRUE(NetSetup::IsErrorDismissed());
  NetSetup::ErrorBoxClosed();  // a box already closed stays closed
  EXPECT_EQ(NetSetup::ErrorBoxState(), 2);

  // A login error goes before the game error.
  NetSetup::ErrorBoxState() = 0;
  NetSetup::SetLoginError(1, "xlive.errors.nocable_syslink", 8);
  EXPECT_FALSE(NetSetup::IsErrorDismissed());
  EXPECT_STREQ(gKey, "xlive.errors.nocable_syslink");
  EXPECT_EQ(gLevel, 8);
}

TEST_F(NetSetupErrorBox, AnErrorWithoutABoxToShowItIsSeenAtOnce) {
  for (bool (*hook)(const char*, int) : {NoBox, static_cast<bool (*)(const char*, int)>(nullptr)}) {
    NetSetup::ErrorBoxState() = 0;
    NetSetup::SetErrorBoxHook(hook);
    NetSetup::SetGameError("ifs.mp.joinerrors.hostquit", 6);
    EXPECT_TRUE(NetSetup::IsErrorDismissed());
  }
  EXPECT_EQ(gOpened, 1);
}

TEST_F(NetSetupErrorBox, TheCableIsConnectedUnlessForcedOut) {
  EXPECT_TRUE(NetSetup::IsNetCableConnected());
  NetSetup::ForceCableState(true, false);
  EXPECT_FALSE(NetSetup::IsNetCableConnected());
  NetSetup::ForceCableState(true, true);
  EXPECT_TRUE(NetSetup::IsNetCableConnected());
  NetSetup::ForceCableState(false, false);
  EXPECT_TRUE(NetSetup::IsNetCableConnected());
}

// The address the lobby shows is the one the host-name lookup lists (here the override that
// stands for it), a public one as well as a private one, whatever the lobby's own address
// record holds; a replay shows the address the recorded run looked up.
TEST(NetSetupAddress, TheShownAddressIsTheLookupsAndReplaysFromTheJournal) {
  TempFolder folder;
  VekStateFolder::Set(folder.Path().c_str());
  NetSocket::Settings& settings = NetSocket::GetSettings();
  const NetSocket::Settings saved = settings;
  NetSetupP::GetMyAddr() = NetAddr{};
  struct Case {
    const char* what;
    uint32_t looked;  // the address the lookup gives in the run
    VekJournalMode mode;
    const char* shown;
  } cases[] = {
      {"a public address", 0x08080404u, kJournalOff, "8.8.4.4"},
      {"a private address", 0xC0A80107u, kJournalOff, "192.168.1.7"},
      {"recorded", 0x0A000005u, kJournalRecord, "10.0.0.5"},
      {"replayed on another machine", 0xC0A80107u, kJournalPlayback, "10.0.0.5"},
  };
  for (const Case& c : cases) {
    VekJournal::Reset();
    if (c.mode != kJournalOff) VekJournal::Begin(c.mode, kJournalOff);
    settings.ownAddr = c.looked;
    EXPECT_STREQ(NetSetup::GetIPAddr(), c.shown) << c.what;
    VekJournal::End();
  }
  VekJournal::Reset();
  settings = saved;
  VekStateFolder::Set(nullptr);
}

// What the command line asked of a session (turn rate, reinforcement share, the automatic
// session with its name, players and missions) comes back from the journal when a replay's
// own command line asks nothing.
TEST(NetSetupJournal, AReplayRunsTheRecordedSessionSettings) {
  TempFolder folder;
  VekStateFolder::Set(folder.Path().c_str());
  struct Seen {
    int fps;
    float slice;
    bool autoNet, lan;
    std::string script, session;
    int players, role;
    std::vector<std::string> missions;
  } seen[2];
  for (VekJournalMode mode : {kJournalRecord, kJournalPlayback}) {
    VekJournal::Reset();
    VekJournal::Begin(mode, kJournalOff);
    ASSERT_TRUE(VekJournal::Get(kJournalFrame)->IsActive());
    NetSetup::ClearAutoNetMissions();
    if (mode == kJournalRecord) {
      netFPS = 30;
      netGameSlice = 0.5f;
      autoNetEnabled = true;
      autoNetLan = true;
      std::strcpy(autoNetScript, "host");
      std::strcpy(autoNetSession, "Evening");
      autoNetPlayers = 6;
      NetSetup::AddAutoNetMission("abcd1", 0, 0);
      NetSetup::AddAutoNetMission("efgh2", 10, 20);
    } else {
      netFPS = 20;
      netGameSlice = 1.0f;
      autoNetEnabled = false;
      autoNetLan = false;
      autoNetScript[0] = '\0';
      std::strcpy(autoNetSession, "KV");
      autoNetPlayers = 2;
    }
    NetSetup::Create(false);
    Seen& s = seen[mode == kJournalRecord ? 0 : 1];
    s = {netFPS, netGameSlice, autoNetEnabled, autoNetLan, autoNetScript, autoNetSession,
         autoNetPlayers, netScript, {}};
    for (int i = 0; i < NetSetup::GetAutoNetMissionCount(); ++i) s.missions.push_back(NetSetup::GetAutoNetMission(i));
    VekJournal::End();
  }
  VekJournal::Reset();
  VekStateFolder::Set(nullptr);
  for (const Seen& s : seen) {
    EXPECT_EQ(s.fps, 30);
    EXPECT_EQ(s.slice, 0.5f);
    EXPECT_TRUE(s.autoNet);
    EXPECT_TRUE(s.lan);
    EXPECT_EQ(s.script, "host");
    EXPECT_EQ(s.session, "Evening");
    EXPECT_EQ(s.players, 6);
    EXPECT_EQ(s.role, 0);
    EXPECT_EQ(s.missions, (std::vector<std::string>{"abcd1", "efgh2"}));
  }
  netFPS = 20;
  netGameSlice = 1.0f;
  autoNetEnabled = false;
  autoNetLan = false;
  autoNetScript[0] = '\0';
  std::strcpy(autoNetSession, "KV");
  autoNetPlayers = 2;
  netScript = 3;
  useProfile = true;
  NetSetup::ClearAutoNetMissions();
}

// A journal's turn rate outside the 1 to 1023 the command line takes (a damaged recording's) is
// no rate: the replay keeps its own command line's, with one warning; a recorded rate in range
// is replayed as it was.
TEST(NetSetupJournal, AReplayedTurnRateOutOfRangeKeepsTheRunsOwn) {
  TempFolder folder;
  VekStateFolder::Set(folder.Path().c_str());
  struct Case {
    int recorded, own, replayed, warnings;
  };
  const Case cases[] = {
      {INT32_MAX, 30, 30, 1},
      {0, 30, 30, 1},
      {-5, 40, 40, 1},
      {1024, 20, 20, 1},
      {1023, 20, 1023, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recorded);
    int seen = 0;
    int warnings = 0;
    for (VekJournalMode mode : {kJournalRecord, kJournalPlayback}) {
      VekJournal::Reset();
      VekJournal::Begin(mode, kJournalOff);
      netFPS = mode == kJournalRecord ? c.recorded : c.own;
      LogCapture log;
      NetSetup::Create(false);
      if (mode == kJournalPlayback) {
        seen = netFPS;
        warnings = log.CountOf("journal: a turn rate of ");
      }
      VekJournal::End();
    }
    EXPECT_EQ(seen, c.replayed);
    EXPECT_EQ(warnings, c.warnings);
  }
  VekJournal::Reset();
  VekStateFolder::Set(nullptr);
  netFPS = 20;
}

// A player's key comes from the system's random source, not from the clock-seeded generator: a
// replay cannot draw it again, so the journal carries it and the replay installs the recorded
// keys.
TEST(NetSetupJournal, AReplayInstallsTheRecordedKeys) {
  TempFolder folder;
  VekStateFolder::Set(folder.Path().c_str());
  std::vector<uint32_t> keys[2];
  for (VekJournalMode mode : {kJournalRecord, kJournalPlayback}) {
    VekJournal::Reset();
    VekJournal::Begin(mode, kJournalOff);
    ASSERT_TRUE(VekJournal::Get(kJournalFrame)->IsActive());
    NetSetup::RandomState() = 1234u;  // the same generator both times: the keys do not come from it
    for (int i = 0; i < 4; ++i) keys[mode == kJournalRecord ? 0 : 1].push_back(NetSetup::DrawKey());
    VekJournal::End();
  }
  VekJournal::Reset();
  VekStateFolder::Set(nullptr);
  EXPECT_EQ(keys[0], keys[1]);
  for (uint32_t key : keys[0]) EXPECT_NE(key, 0u);
  // Live, the same generator state gives other keys.
  NetSetup::RandomState() = 1234u;
  std::vector<uint32_t> live;
  for (int i = 0; i < 4; ++i) live.push_back(NetSetup::DrawKey());
  EXPECT_NE(live, keys[0]);
}

}  // namespace
