// The lobby's messages: each writer against the bits the test's own writer lays down from the
// wire format, and each reader against malformed input (refused, nothing applied).

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/game/NetGame.h"
#include "net/game/NetLobby.h"
#include "net/game/NetLobbyMessages.h"
#include "net/transport/MissionPlayList.h"
#include "net/transport/NetDrag.h"
#include "net/transport/NetPktGroup.h"
#include "net/transport/NetSetup.h"
#include "support/LogCapture.h"
#include "support/NetSession.h"
#include "tests/net/game/LobbyBits.h"

namespace lobbymsg {

using lobbybits::Bits;

class LobbyMessages : public NetSession {
 protected:
  void SetUp() override {
    NetSession::SetUp();
    Lobby();
    NetSetup::SetLoginName("ann");
    NetSetup::mPasswordHash = 0xC0FFEE01u;
    NetSetupP::GetMyAddr() = NetAddr(0x7F000001u, 4000, 0);
    NetSetupP::HostAddr(0) = NetAddr(0x7F000001u, 3658, 0);
    NetSetupP::IntraSessionPlayerId(0) = 0x11111111u;
    NetSetupP::IntraSessionPlayerId(1) = 0x22222222u;
    netReplicaOk = true;
    netRelayOk = false;
    gNetLobbyHooks = {};
    gNetLobbyHooks.missionName = [] { return "demo"; };
  }
  void TearDown() override {
    gNetLobbyHooks = {};
    NetSetup::mPasswordHash = 0;
    NetSetupP::GetMyAddr() = NetAddr{};
    NetSetupP::ResetAddresses();
    netReplicaOk = netRelayOk = false;
    NetSession::TearDown();
  }
};

// A machine that dropped out of a session ("/crashed" with its address then) says so in its
// join request; without one the marker's flag is clear.
TEST_F(LobbyMessages, JoinWithAndWithoutAGuestOrACrashMarker) {
  for (uint32_t crashed : {0u, 0x0A000001u}) {
    for (bool guest : {false, true}) {
      SCOPED_TRACE(guest);
      SCOPED_TRACE(crashed);
      netCrashAddr = crashed;
      Bits want;
      want.N(2, 12).N(0xC0FFEE01u, 32).N(guest, 1).N(1, 2).Str("ann").Msb32(0).N(0x11111111u, 32);
      if (guest) want.N(0x22222222u, 32);
      want.N(crashed != 0, 1);
      if (crashed != 0) want.N(crashed, 32);
      want.N(1, 1).N(0, 1);                // replica yes, relay no
      want.PublicAddr(0x7F000001u, 4000);  // own address
      want.PublicAddr(0x7F000001u, 3658);  // the host's as known here
      NetPktGroup g;
      g.BeginWrite();
      netlobby::WriteJoin(g, guest);
      EXPECT_EQ(g.Bytes(), want.Bytes());
    }
  }
  netCrashAddr = 0;
}

TEST_F(LobbyMessages, ShellMoveAndTheAcknowledgements) {
  NetCommP::GetLocalIndex(0) = 4;
  NetCommP::GetLocalIndex(1) = 5;
  NetSetup::SetGameName("game");
  ShellMove move;
  move.teamOne = 1;
  move.sequence = 0x123456;
  move.nextHost = 7;
  Bits want;
  want.Str("ann").N(0, 1).N(1, 1).N(0, 1).Str("game").Str("demo").N(7, 16).N(0x123456, 24);
  want.N(1, 1).N(4, 6).Msb32(0).N(1, 1).N(5, 6).N(0, 1);
  NetPktGroup g;
  g.BeginWrite();
  netlobby::WriteShellMove(g, move);
  EXPECT_EQ(g.Bytes(), want.Bytes());
  NetCommP::GetLocalIndex(0) = NetCommP::GetLocalIndex(1) = -1;
}

// The host's lobby update to slot 2, which has a guest in slot 3: two keys, the players'
// details, the team names and an empty list of downloadable missions.
TEST_F(LobbyMessages, ShellUpdateCarriesOneKeyPerLocalPlayer) {
  netIsHost = true;
  netIsDedicated = true;
  NetCommP::GetLocalIndex(0) = -1;
  for (int guest : {-1, 3}) {
    SCOPED_TRACE(guest);
    for (int d = 0; d < NetComm::kDestCount; ++d) NetComm::Disconnect(d);
    NetCommP::Connect(2, NetMakeAddr(0x7F000001u, 5000));
    NetGameP::SetPlayerName(2, "bob");
    NetGame::SetStartTeam(2, 1);
    NetGameP::SetGuestOf(3, guest >= 0 ? 2 : -1);
    if (guest < 0 && NetGame::GetPlayer(2)) NetGame::GetPlayer(2)->mMyGuest = -1;
    NetSetupP::ClientAddr(2) = NetAddr(0x7F000001u, 5000, 0);
    ShellState state;
    state.players[2].key = 0xAAAA0001u;
    state.players[3].key = 0xBBBB0002u;
    ShellUpdate update;
    update.moveEcho = 9;
    NetPktGroup g;
    g.BeginWrite();
    netlobby::WriteShellUpdate(g, 2, update, state);

    Bits want;
    want.N(2, 6).N(guest >= 0, 1);
    if (guest >= 0) want.N(3, 6);
    want.PublicAddr(0x7F000001u, 5000).N(0, 1).N(1, 1).N(1, 2).N(0, 1).N(0, 1).N(0, 1);
    want.N(250, 10).N(64, 12).N(64, 12);  // destination 50's ping and bandwidths
    for (int p = 0; p < 50; ++p) {
      want.N(p == 2, 1);
      if (p != 2) continue;
      want.N(250, 10).N(64, 12).N(64, 12).N(1, 1).Str("bob").N(netAutoAssignTeams, 1).N(1, 1);
      want.Msb32(0).PublicAddr(0x7F000001u, 5000);
    }
    want.N(0, 1).N(0, 21).N(0xAAAA0001u, 32);
    if (guest >= 0) want.N(0xBBBB0002u, 32);
    want.Mask(0).Str("demo").N(0, 32).N(0, 32).N(0, 32).N(9, 32).N(20, 10);
    EXPECT_EQ(g.Bytes(), want.Bytes());
  }
}

// The host's network drag reaches a joining client whose own drag is off, whatever its command
// line said: the client plays under the host's latency, bandwidth and loss. It comes with an
// update to the client's slot that carries the key the host gave it.
TEST_F(LobbyMessages, AShellUpdateSwitchesTheHostsDragOnAtTheClient) {
  netIsHost = true;
  netIsDedicated = true;
  NetCommP::GetLocalIndex(0) = -1;
  NetCommP::Connect(2, NetMakeAddr(0x7F000001u, 5000));
  NetGameP::SetPlayerName(2, "bob");
  NetSetupP::ClientAddr(2) = NetAddr(0x7F000001u, 5000, 0);
  ShellState state;
  state.players[2].key = 0xAAAA0001u;
  NetDrag::SetSettings(true, 2000, 150, 5);
  NetPktGroup g;
  g.BeginWrite();
  netlobby::WriteShellUpdate(g, 2, ShellUpdate{}, state);
  g.EndWrite();
  const std::vector<uint8_t> bytes = g.Bytes();

  NetDrag::SetSettings(false, 3000, 0, 0);
  netIsHost = false;
  netIsDedicated = false;
  NetCommP::GetLocalIndex(0) = 2;  // admitted to slot 2 with its key
  NetSetupP::IntraSessionPlayerId(0) = 0xAAAA0001u;
  ShellUpdate update;
  ShellMove move;
  ASSERT_TRUE(netlobby::ReadShellUpdateBytes(bytes, update, move));
  int latency = 0, bandwidth = 0, loss = 0;
  EXPECT_TRUE(NetDrag::GetSettings(latency, bandwidth, loss));
  EXPECT_EQ(latency, 150);
  EXPECT_EQ(bandwidth, 2000);
  EXPECT_EQ(loss, 5);
  NetDrag::SetSettings(false, 3000, 0, 0);
  NetCommP::GetLocalIndex(0) = -1;
  NetCommP::GetLocalIndex(1) = -1;
}

// The Launch's three host-role forms for player 4: served by the primary host, itself a host
// slot of mode 0 (ends after the settings), and a relay host (slot 2) with its players, each
// address followed by the key of the link with that machine. The relay machine reads its slot,
// its players, the other relay and both keys from it.
TEST_F(LobbyMessages, LaunchInItsThreeHostRoleForms) {
  netIsHost = true;
  netCurMaxPlayers = 8;
  netSessionId = 0x5E55;
  for (int d = 0; d < NetComm::kDestCount; ++d) NetComm::Disconnect(d);
  NetCommP::Connect(4, NetMakeAddr(0x7F000001u, 5004));
  NetCommP::Connect(6, NetMakeAddr(0x7F000001u, 5006));
  NetSetupP::ClientAddr(6) = NetAddr(0x7F000001u, 5006, 0);
  NetSetupP::HostAddr(3) = NetAddr(0x7F000001u, 6003, 0);
  NetGameP::SetKey(6, 0x60000006u);
  NetGameP::SetKey(NetComm::kHostBase + 3, 0x30000003u);
  const uint32_t key6 = NetGame::GetKey(6);
  const uint32_t key53 = NetGame::GetKey(NetComm::kHostBase + 3);
  std::vector<uint8_t> relayLaunch;
  auto settings = [](Bits& b, uint64_t mask) {
    b.N(netAutoAssignTeams, 1).N(1, 1).Mask(mask).Str("demo").N(0x5E55, 32);
    b.N(netHeroesEnabled, 1).N(netTeamDamage, 1).N(NetGame::IsAutoAim(), 1).N(0, 8).N(netShowNames, 1);
  };
  const uint64_t mask = (1u << 4) | (1u << 6);
  struct Case {
    const char* form;
    int ownHost;
    int mode;
  };
  for (const Case& c : {Case{"client", -1, 0}, Case{"primary-mode host", 1, 0}, Case{"relay", 2, 1}}) {
    SCOPED_TRACE(c.form);
    NetGame::GetPlayer(4)->mOwnHost = c.ownHost;
    for (int h = 0; h < NetGame::kMaxHosts; ++h) NetGameP::GetHostMode(h) = 3;
    if (c.ownHost >= 0) NetGameP::GetHostMode(c.ownHost) = c.mode;
    NetGameP::GetHostMode(3) = c.mode == 1 ? 1 : 3;
    for (int p = 0; p < 50; ++p) NetGameP::GetClientOfIndex(p) = p == 4 || p == 6 ? (c.mode == 1 ? 2 : 0) : -1;
    NetPktGroup g;
    g.BeginWrite();
    netlobby::WriteLaunch(g, true, 4, false);
    Bits want;
    settings(want, mask);
    if (c.ownHost < 0) {
      want.N(0, 1).N(0, 4);  // served by the primary host: no address
    } else if (c.mode == 1) {
      want.N(1, 1).N(2, 4).Mask(mask).PublicAddr(0x7F000001u, 5006).N(key6, 32).N(0, 1);
      want.N((1u << 2) | (1u << 3), 9).PublicAddr(0x7F000001u, 6003).N(key53, 32);
      relayLaunch = g.Bytes();
    }
    EXPECT_EQ(g.Bytes(), want.Bytes());
  }
  NetGame::GetPlayer(4)->mOwnHost = -1;

  // The relay machine, player 4, with no key of anyone else yet.
  netIsHost = false;
  NetCommP::GetLocalIndex(0) = 4;
  NetGameP::SetKey(6, 0);
  NetGameP::SetKey(NetComm::kHostBase + 3, 0);
  bool ack = false;
  LogCapture log;
  ASSERT_TRUE(netlobby::ReadLaunchBytes(relayLaunch, ack));
  EXPECT_EQ(NetGameP::GetHostIndex(), 2);
  EXPECT_EQ(NetGameP::GetHostMode(2), 1);
  EXPECT_EQ(NetGameP::GetHostMode(3), 1);
  EXPECT_EQ(NetGameP::GetHostMode(0), 3);
  EXPECT_EQ(NetGameP::GetClientOfIndex(4), 2);
  EXPECT_EQ(NetGameP::GetClientOfIndex(6), 2);
  EXPECT_EQ(NetGame::GetKey(6), key6);
  EXPECT_EQ(NetGame::GetKey(NetComm::kHostBase + 3), key53);
  EXPECT_TRUE(NetComm::IsConnected(6));
  EXPECT_TRUE(log.Contains("this machine relays for the primary host as host slot 2"));
  NetGameP::GetHostIndex() = -1;
  NetCommP::GetLocalIndex(0) = -1;
}

// A client served by a relay (host slot 2) connects to it and scrambles that link with its own
// key, as it does its link with the primary host.
TEST_F(LobbyMessages, AClientOfARelayTakesItsAddressAndItsOwnKey) {
  netIsHost = false;
  NetCommP::GetLocalIndex(0) = 4;
  Bits b;
  b.N(0, 1).N(1, 1).Mask(1u << 4).Str("demo").N(0x5E55, 32).N(0, 1).N(0, 1).N(0, 1).N(0, 8).N(0, 1);
  b.N(0, 1).N(2, 4).PublicAddr(0x7F000001u, 6002);
  bool ack = false;
  LogCapture log;
  ASSERT_TRUE(netlobby::ReadLaunchBytes(b.Bytes(), ack));
  EXPECT_EQ(NetGameP::GetClientOfIndex(4), 2);
  EXPECT_TRUE(NetComm::IsConnected(NetComm::kHostBase + 2));
  NetGameP::SetKey(0, NetSetupP::IntraSessionPlayerId(0));  // the key as any link stores it
  EXPECT_EQ(NetGame::GetKey(NetComm::kHostBase + 2), NetGame::GetKey(0));
  EXPECT_TRUE(log.Contains("this machine is served by host slot 2"));
  NetCommP::GetLocalIndex(0) = -1;
}

// A client's Launch from the primary host, naming a mission.
std::vector<uint8_t> ClientLaunch(const char* mission) {
  Bits b;
  b.N(0, 1).N(1, 1).Mask(1u << 4).Str(mission).N(0x5E55, 32).N(0, 1).N(0, 1).N(0, 1).N(0, 8).N(0, 1);
  b.N(0, 1).N(0, 4);  // served by the primary host
  return b.Bytes();
}

// A Launch is read and applied whole, but only a mission this machine has becomes its next
// one: no name, or a mission it lacks, is a warning and the join's missing-mission failure,
// never a mission set-up that cannot find its level.
std::string gNextMission;
TEST_F(LobbyMessages, ALaunchFollowsOnlyAMissionThisMachineHas) {
  netIsHost = false;
  gNetLobbyHooks.setNextMission = [](const char* name) { gNextMission = name; };
  gNetLobbyHooks.hasMission = [](const char* name) { return std::strcmp(name, "demo") == 0; };
  struct Case {
    const char* mission;
    bool followed;
  };
  for (const Case& c : {Case{"demo", true}, Case{"nowhere", false}, Case{"", false}}) {
    SCOPED_TRACE(c.mission);
    gNextMission = "before";
    netJoinFailedMissingDC = false;
    netSessionId = 0;
    LogCapture log;
    bool ack = false;
    EXPECT_TRUE(netlobby::ReadLaunchBytes(ClientLaunch(c.mission), ack));
    EXPECT_TRUE(ack);
    EXPECT_EQ(netSessionId, 0x5E55u);  // the rest of the Launch is applied either way
    EXPECT_EQ(gNextMission, c.followed ? c.mission : "before");
    EXPECT_EQ(netJoinFailedMissingDC, !c.followed);
    EXPECT_EQ(log.Contains("which is not on this machine"), !c.followed);
  }
  netJoinFailedMissingDC = false;
}

TEST_F(LobbyMessages, ALoadWithEqualMasksCompletesAtOnce) {
  netIsHost = false;
  Bits load;
  load.Mask(0b1011).Mask(0b1011).N(700, 32);
  for (int t = 0; t < 8; ++t) load.N(0, 32);
  bool done = false;
  ASSERT_TRUE(netlobby::ReadLoadBytes(load.Bytes(), done));
  EXPECT_TRUE(done);
  EXPECT_EQ(NetTurns().clientTurnNumber, 704u);

  Bits partial;
  partial.Mask(0b1011).Mask(0b0011).N(900, 32);
  for (int t = 0; t < 8; ++t) partial.N(0, 32);
  ASSERT_TRUE(netlobby::ReadLoadBytes(partial.Bytes(), done));
  EXPECT_FALSE(done);
  EXPECT_EQ(NetTurns().clientTurnNumber, 704u);  // not moved until every player has loaded
}

// Malformed lobby messages are refused whole: nothing of them is applied.
TEST_F(LobbyMessages, MalformedMessagesAreRefused) {
  netIsHost = false;
  NetCommP::GetLocalIndex(0) = -1;
  LogCapture log;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool (*read)(std::span<const uint8_t>);
  };
  auto update = [](std::span<const uint8_t> b) {
    ShellUpdate u;
    ShellMove m;
    return netlobby::ReadShellUpdateBytes(b, u, m);
  };
  auto move = [](std::span<const uint8_t> b) {
    ShellMove m;
    ShellState s;
    return netlobby::ReadShellMoveBytes(b, 3, m, s);
  };
  auto launch = [](std::span<const uint8_t> b) {
    bool ack = false;
    return netlobby::ReadLaunchBytes(b, ack);
  };
  auto load = [](std::span<const uint8_t> b) {
    bool done = false;
    return netlobby::ReadLoadBytes(b, done);
  };
  // A ShellUpdate whose header is fine up to the player loop, with a slot of 55.
  Bits badSlot;
  badSlot.N(55, 6).N(0, 1).PublicAddr(1, 2);
  // A ShellMove naming three local players, or a slot that is neither the sender nor its guest.
  auto moveWith = [](std::vector<int> slots) {
    Bits b;
    b.Str("x").N(0, 1).N(0, 1).N(0, 1).Str("").Str("").N(0, 16).N(0, 24);
    for (size_t i = 0; i < slots.size(); ++i) {
      b.N(1, 1).N(uint32_t(slots[i]), 6);
      if (i == 0) b.Msb32(0);
    }
    b.N(0, 1);
    return b.Bytes();
  };
  Bits launchCut;
  launchCut.N(1, 1).N(1, 1).Mask(1);
  Bits badRole;
  badRole.N(0, 1).N(1, 1).Mask(1).Str("m").N(1, 32).N(0, 1).N(0, 1).N(0, 1).N(0, 8).N(0, 1);
  badRole.N(1, 1).N(12, 4);  // host slot 12 does not exist
  const Case cases[] = {
      {"empty update", {}, update},
      {"update with slot 55", badSlot.Bytes(), update},
      {"move with three locals", moveWith({3, 3, 3}), move},
      {"move naming another player", moveWith({7}), move},
      {"truncated move", {0x05, 'a'}, move},
      {"truncated launch", launchCut.Bytes(), launch},
      {"launch naming host slot 12", badRole.Bytes(), launch},
      {"truncated load", {0x01, 0x00, 0x00}, load},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(c.read(c.bytes));
  }
  EXPECT_EQ(NetComm::GetLocalIndex(0), -1);  // no slot was taken from a refused update
}

// Under metagame rules a ShellMove ends with the sender's votes and a ShellUpdate with the
// campaign's state; a vote that changed recounts the tallies, and an update whose state block
// runs short is refused.
int gTallies = 0;
TEST_F(LobbyMessages, UnderMetagameRulesTheMessagesEndWithTheCampaignsBlocks) {
  gTallies = 0;
  gNetLobbyHooks.metagameRules = [] { return true; };
  gNetLobbyHooks.writeMetagameState = [](NetPktGroup& g) { g.WriteBits(0xA5, 8); };
  gNetLobbyHooks.readMetagameState = [](NetPktGroup& g) { return g.ReadBits(8) == 0xA5 && !g.Failed(); };
  gNetLobbyHooks.writeMetagameVotes = [](NetPktGroup& g) { g.WriteBits(0x9, 4); };
  gNetLobbyHooks.readMetagameVotes = [](NetPktGroup& g, int slot) { return g.ReadBits(4) == 0x9 && slot == 3; };
  gNetLobbyHooks.loadMetagameVoteTallies = [] { return ++gTallies > 0; };

  NetCommP::GetLocalIndex(0) = 3;
  ShellMove move;
  Bits want;
  want.Str("ann").N(0, 1).N(0, 1).N(0, 1).Str("").Str("demo").N(0, 16).N(0, 24);
  want.N(1, 1).N(3, 6).Msb32(0).N(0, 1).N(0x9, 4);
  NetSetup::SetGameName("");
  NetPktGroup g;
  g.BeginWrite();
  netlobby::WriteShellMove(g, move);
  EXPECT_EQ(g.Bytes(), want.Bytes());
  NetCommP::GetLocalIndex(0) = -1;
  NetGameP::SetGuestOf(3, -1);
  ShellState state;
  ShellMove read;
  EXPECT_TRUE(netlobby::ReadShellMoveBytes(g.Bytes(), 3, read, state));
  EXPECT_EQ(gTallies, 1);

  netIsHost = true;
  netIsDedicated = true;
  NetCommP::Connect(2, NetMakeAddr(0x7F000001u, 5000));
  ShellUpdate update;
  NetPktGroup u;
  u.BeginWrite();
  netlobby::WriteShellUpdate(u, 2, update, state);
  std::vector<uint8_t> bytes = u.Bytes();
  netIsHost = false;
  EXPECT_TRUE(netlobby::ReadShellUpdateBytes(bytes, update, move));
  NetCommP::GetLocalIndex(0) = -1;
  gNetLobbyHooks.writeMetagameState = [](NetPktGroup&) {};  // the block left out
  netIsHost = true;
  NetPktGroup cut;
  cut.BeginWrite();
  netlobby::WriteShellUpdate(cut, 2, update, state);
  netIsHost = false;
  gNetLobbyHooks.writeMetagameState = [](NetPktGroup& g2) { g2.WriteBits(0xA5, 8); };
  LogCapture log;
  EXPECT_FALSE(netlobby::ReadShellUpdateBytes(cut.Bytes(), update, move));
  EXPECT_TRUE(log.Contains("campaign state ran short"));
  NetCommP::GetLocalIndex(0) = -1;
}

// A host lists every rotation entry that is an add-on mission, repeats included: a full
// rotation of 64 entries over ten add-ons is read, and an update listing more missions than a
// rotation holds is refused.
TEST_F(LobbyMessages, AnUpdateListsAsManyDownloadableMissionsAsARotationHolds) {
  gNetLobbyHooks.isMissionDownloaded = [](uint32_t) { return true; };
  netIsHost = true;  // write from a host's point of view, then read as a client
  netIsDedicated = true;
  NetCommP::Connect(2, NetMakeAddr(0x7F000001u, 5000));
  ShellState state;
  ShellUpdate update;
  MissionPlayList::ClearEntries();
  for (int i = 0; i < MissionPlayList::kMaxSize; ++i) {
    MissionPlayList::AddEntry(("addon" + std::to_string(i % 10)).c_str(), 1, nullptr, nullptr, -1);
  }
  NetPktGroup g;
  g.BeginWrite();
  netlobby::WriteShellUpdate(g, 2, update, state);
  const std::vector<uint8_t> written = g.Bytes();
  MissionPlayList::ClearEntries();
  netIsHost = false;
  NetCommP::GetLocalIndex(0) = -1;  // a joining machine before its admission
  ShellMove move;
  EXPECT_TRUE(netlobby::ReadShellUpdateBytes(written, update, move));

  // The same update written by hand with 64 and with 65 listed missions.
  for (int count : {64, 65}) {
    SCOPED_TRACE(count);
    NetCommP::GetLocalIndex(0) = -1;
    Bits b;
    b.N(2, 6).N(0, 1).PublicAddr(0x7F000001u, 5000).N(0, 1).N(1, 1).N(1, 2).N(0, 1).N(0, 1).N(0, 1);
    b.N(0, 10).N(0, 12).N(0, 12);
    for (int p = 0; p < 50; ++p) b.N(0, 1);
    b.N(0, 1).N(0, 21).N(0xAAAA0001u, 32).Mask(0).Str("demo").N(0, 32).N(0, 32);
    for (int i = 0; i < count; ++i) b.N(0x1000u + uint32_t(i % 10), 32);
    b.N(0, 32).N(0, 32).N(20, 10);
    EXPECT_EQ(netlobby::ReadShellUpdateBytes(b.Bytes(), update, move), count == 64);
  }
  NetCommP::GetLocalIndex(0) = -1;
}

TEST(LobbyAddresses, PrivateRangesAndTheWireForm) {
  struct Case {
    uint32_t ip;
    bool isPrivate;
  };
  for (const Case& c : {Case{0xC0A80105u, true}, Case{0xAC200001u, false}, Case{0xAC1FFFFFu, true},
                        Case{0x0A000001u, true}, Case{0x7F000001u, false}, Case{0xAC0F0000u, false}}) {
    SCOPED_TRACE(c.ip);
    const NetAddr a(c.ip, 3658, 0);
    EXPECT_EQ(a.hasPrivate, c.isPrivate);
    EXPECT_EQ(c.isPrivate ? a.privateIp : a.publicIp, c.ip);
    EXPECT_EQ(c.isPrivate ? a.publicIp : a.privateIp, 0u);
    NetPktGroup g;
    g.BeginWrite();
    WriteAddr(g, a);
    EXPECT_EQ(g.GetBitCount(), c.isPrivate ? 98 : 49);
    g.EndWrite();
    g.BeginRead();
    NetAddr back;
    ReadAddr(g, back);
    EXPECT_TRUE(back.SameAs(a));
  }
}

TEST(LobbyAddresses, DottedTextTable) {
  struct Case {
    const char* text;
    int64_t value;
  };
  for (const Case& c : {Case{"10.0.0.1:3658", 0x0A000001}, Case{"10.0.0.1", 0x0A000001},
                        Case{"10.0.0", -1}, Case{"10.0.0.1.2", -1}, Case{"256.0.0.1", -1},
                        Case{"1.2.3.4x", -1}, Case{"", -1}, Case{"a.b.c.d", -1}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(NetParseAddr(c.text), c.value);
  }
}

}  // namespace lobbymsg
