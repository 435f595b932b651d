// Relay hosts in a session: the launch choosing one when the primary's upstream feeds fewer
// machines than play, the primary reading the moves of a relay's client, a relay's judgement of
// whether its clients are heard, and the time-outs on both sides of a relay (a client giving up
// its silent relay, a relay giving up its silent primary). This machine plays one machine at a
// time against the test's sockets.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "net/game/NetGame.h"
#include "net/game/NetLobby.h"
#include "net/game/NetPlayer.h"
#include "net/game/NetUpdate.h"
#include "net/game/detail/NetLobbyShared.h"
#include "net/transport/NetComm.h"
#include "net/transport/NetPktGroup.h"
#include "net/transport/NetSetup.h"
#include "support/LogCapture.h"
#include "support/NetSession.h"
#include "tests/net/game/LobbyBits.h"
#include "tests/net/game/UpdateImage.h"

namespace {

constexpr int kRelaySlot = 1;
constexpr int kRelayDest = NetComm::kHostBase + kRelaySlot;

class NetRelayHosts : public NetSession {
 protected:
  void SetUp() override {
    NetSession::SetUp();
    mPeers.resize(NetComm::kHostBase + NetGame::kMaxHosts);
  }
  void TearDown() override {
    for (int h = 1; h < NetGame::kMaxHosts; ++h) NetGameP::GetHostMode(h) = 3;
    // A player's serving host is part of the identity a reset keeps: later tests expect every
    // player served by the primary again.
    for (int p = 0; p < NetGame::kMaxPlayers; ++p) NetGameP::GetClientOfIndex(p) = 0;
    NetSession::TearDown();
  }

  // This machine as a client in slot `own`, served by the relay in host slot 1 (a peer).
  void StartRelayClient(int own) {
    StartClient(own);
    NetGameP::GetClientOfIndex(own) = kRelaySlot;
    Connect(kRelayDest);
  }

  // This machine as the relay host in slot 1 for its own player 2 and the client in slot 4,
  // fed by the primary host (a peer).
  void StartRelay() {
    StartClient(2);
    netHostIndex = kRelaySlot;
    NetGameP::GetHostMode(0) = 3;
    NetGameP::GetHostMode(kRelaySlot) = 1;
    netCurMaxHosts = 2;
    Connect(4);
    NetGameP::GetClientOfIndex(2) = NetGameP::GetClientOfIndex(4) = kRelaySlot;
  }

  // One client frame: a new turn submitted and sent; whether what went to the primary host was
  // a mini move (true) or a move packet (false); nothing sent: no entry.
  std::vector<bool> ClientFrame() {
    Advance(0.05);
    NetGame::SubmitMove(1);
    NetGame::SendClient();
    std::vector<bool> mini;
    for (const auto& payload : Received(NetComm::kHostBase, kPktMoves)) {
      NetPktGroup g(payload);
      g.BeginRead();
      mini.push_back(g.ReadBits(1) == 1);
    }
    return mini;
  }
};

// The primary feeds as many remote machines as its upstream carries 40 kbit/s each ("/throttle"
// 40 is one). Beyond that, the lowest machine that may relay runs host slot 1 in relay mode, on
// its own key, and takes the highest of the players the primary cannot feed (its feed counts as
// one); with room enough, or nobody able to relay, every player stays the primary's.
TEST_F(NetRelayHosts, TheLaunchMakesARelayWhenTheUpstreamFeedsFewerMachinesThanPlay) {
  struct Case {
    const char* what;
    int up;  // destination 50's upstream, bits a second
    std::vector<int> remote;
    std::vector<int> mayRelay;
    int relay;                    // the slot that relays, -1 none
    std::vector<int> relayServes;  // the remote players the relay serves
    int guestOfTwo = -1;           // a guest's slot on player 2's machine
    std::vector<int> mayReplicate = {};
    int mode = 1;  // of host slot 1 when a machine takes it
  };
  const Case cases[] = {
      {"one fed, two play", 40960, {1, 2}, {1, 2}, 1, {1, 2}},
      {"two fed, two play", 81920, {1, 2}, {1, 2}, -1, {}},
      {"the lowest that may relay", 40960, {1, 2}, {2}, 2, {1, 2}},
      {"nobody may relay", 40960, {1, 2}, {}, -1, {}},
      {"two fed, three play", 81920, {1, 2, 3}, {1}, 1, {1, 3}},
      {"below one machine: one", 1000, {1, 2}, {1}, 1, {1, 2}},
      {"a guest goes with his player", 40960, {1, 2, 3}, {1}, 1, {1, 2, 3}, 3},
      // The lowest machine that may relay or replicate takes the slot; one that may only
      // replicate runs a replica host.
      {"replicate only: a replica", 40960, {1, 2}, {}, 2, {1, 2}, -1, {2}, 2},
      {"the lowest may only replicate", 40960, {1, 2}, {2}, 1, {1, 2}, -1, {1}, 2},
      {"both: a relay", 40960, {1, 2}, {1}, 1, {1, 2}, -1, {1, 2}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartHost(c.remote, false);
    for (int slot : c.remote) {
      const bool relay = std::find(c.mayRelay.begin(), c.mayRelay.end(), slot) != c.mayRelay.end();
      const bool replica = std::find(c.mayReplicate.begin(), c.mayReplicate.end(), slot) != c.mayReplicate.end();
      NetGameP::SetPlayerCanHost(slot, replica, relay);
    }
    if (c.guestOfTwo >= 0) NetGameP::SetGuestOf(c.guestOfTwo, 2);
    for (int slot : c.remote) NetSetupP::ClientAddr(slot) = NetAddr(netsession::kLoopback, uint16_t(5000 + slot), 0);
    NetComm::SetBandwidth(NetComm::kHostBase, c.up, 65536);
    LogCapture log;
    netlobby::AssignHostSlots();
    EXPECT_EQ(NetGameP::GetHostMode(kRelaySlot), c.relay >= 0 ? c.mode : 3);
    for (int slot : c.remote) {
      SCOPED_TRACE(slot);
      EXPECT_EQ(NetGame::GetPlayer(slot)->mOwnHost, slot == c.relay ? kRelaySlot : -1);
      const bool served = std::find(c.relayServes.begin(), c.relayServes.end(), slot) != c.relayServes.end();
      EXPECT_EQ(NetGameP::GetClientOfIndex(slot), served ? kRelaySlot : 0);
    }
    EXPECT_EQ(NetGameP::GetClientOfIndex(0), 0);  // the host's own player
    if (c.relay >= 0) {
      EXPECT_EQ(NetGame::GetKey(kRelayDest), NetGame::GetKey(c.relay));
      EXPECT_TRUE(NetSetupP::HostAddr(kRelaySlot) == NetSetupP::ClientAddr(c.relay));
      EXPECT_EQ(netCurMaxHosts, 2);
      EXPECT_TRUE(log.Contains(c.mode == 1 ? "relays for the rest" : "replicates for the rest"));
    }
    TearDown();
    SetUp();
  }
}

// A relay's client reads its updates from the relay and sends its moves to the primary, which
// sends it nothing while it plays: its link is good while the relay's updates come (move
// packets), bad when they stop (mini moves); after 15 silent seconds it gives the relay up.
TEST_F(NetRelayHosts, ARelaysClientJudgesItsLinkByTheRelayAndGivesItUpAfterFifteenSeconds) {
  StartRelayClient(4);
  uint32_t turn = 40;
  SendFrom(kRelayDest, kPktUpdate, netupdate::EmptyUpdate(4, turn));
  NetGame::ReceiveClient();
  ASSERT_TRUE(NetGame::IsReadyToPlay());
  int packets = 0;
  for (int frame = 0; frame < 30; ++frame) {  // 1.5 s of updates from the relay alone
    SendFrom(kRelayDest, kPktUpdate, netupdate::EmptyUpdate(4, ++turn));
    NetGame::ReceiveClient();
    for (bool mini : ClientFrame()) {
      EXPECT_FALSE(mini) << frame;
      ++packets;
    }
  }
  EXPECT_GE(packets, 25);
  int mini = 0;
  for (int frame = 0; frame < 20; ++frame) {  // a silent relay: mini moves every 0.2 s
    NetGame::ReceiveClient();
    for (bool m : ClientFrame()) mini += m ? 1 : 0;
  }
  EXPECT_GE(mini, 2);
  Advance(13.0);
  NetGame::ReceiveClient();
  EXPECT_EQ(NetGame::GetGameError(), nullptr);
  Advance(1.2);
  NetGame::ReceiveClient();
  const char* error = NetGame::GetGameError();
  ASSERT_NE(error, nullptr);
  EXPECT_STREQ(error, "ifs.mp.joinerrors.connectlost");
  EXPECT_FALSE(NetComm::IsConnected(kRelayDest));
}

// The launch is the primary's: a relay's client reads the Launch that names its relay's address
// from the primary alone. A Launch from the relay itself (the relay knows no address of its own
// host slot to name) arriving between the primary's must leave the client on its relay, and
// only the primary's confirmation ends the handshake.
TEST_F(NetRelayHosts, ARelaysClientTakesItsLaunchFromThePrimaryAlone) {
  StartRelayClient(4);
  const sockaddr_in relay = PeerOf(kRelayDest).Addr();
  const auto launch = [](bool confirmed, uint32_t ip, uint32_t port) {
    lobbybits::Bits b;
    b.N(0, 1).N(confirmed ? 1 : 0, 1).Mask(1u << 4).Str("demo").N(0x5E55, 32);
    b.N(0, 1).N(0, 1).N(0, 1).N(0, 8).N(0, 1);
    b.N(0, 1).N(kRelaySlot, 4).PublicAddr(ip, port);  // served by host slot 1 at that address
    return b.Bytes();
  };
  const auto relayAddress = [] {
    const sockaddr_in* a = NetCommP::GetAddr(kRelayDest);
    return a == nullptr ? std::pair<uint32_t, uint32_t>{} : std::pair<uint32_t, uint32_t>{NetAddrIp(*a), NetAddrPort(*a)};
  };
  const std::pair<uint32_t, uint32_t> want{NetAddrIp(relay), NetAddrPort(relay)};
  NetLaunchGame* game = NetLobby::LaunchGame(false);
  SendFrom(NetComm::kHostBase, kPktLaunch, launch(false, want.first, want.second));
  game->Update();
  EXPECT_EQ(relayAddress(), want);
  for (bool confirmed : {false, true}) {
    SendFrom(kRelayDest, kPktLaunch, launch(confirmed, 0, 0));
    game->Update();
    EXPECT_EQ(relayAddress(), want) << confirmed;
    EXPECT_TRUE(NetComm::IsConnected(kRelayDest));
    EXPECT_FALSE(game->IsDone());
  }
  EXPECT_TRUE(Received(kRelayDest, kPktLaunchAck).empty());  // the relay's are not answered
  SendFrom(NetComm::kHostBase, kPktLaunch, launch(true, want.first, want.second));
  game->Update();
  EXPECT_TRUE(game->IsDone());
  EXPECT_EQ(relayAddress(), want);
  delete game;
  netInMultiplayer = netInGame = false;
}

// The load handshake is the primary's; a relay sends nothing before play. A load that outlasts
// the 15 s of silence does not lose the relay's client the game: the silence counts from the
// end of the load, and the first update after it keeps the game.
TEST_F(NetRelayHosts, ARelaysClientCountsItsRelaysSilenceFromTheEndOfTheLoad) {
  StartRelayClient(4);
  NetLobby::loadGame = NetLobby::LoadGame(false);
  Advance(20.0);
  NetGame::SendClient();  // loading: acknowledged to the primary
  lobbybits::Bits load;
  load.Mask(1u << 4).Mask(1u << 4).N(30, 32);
  for (int team = 0; team < 8; ++team) load.N(100, 32);
  SendFrom(NetComm::kHostBase, kPktLoad, load.Bytes());
  NetGame::SendClient();
  ASSERT_EQ(NetLobby::loadGame, nullptr);
  Advance(2.0);
  NetGame::ReceiveClient();
  EXPECT_EQ(NetGame::GetGameError(), nullptr);
  SendFrom(kRelayDest, kPktUpdate, netupdate::EmptyUpdate(4, 40));
  NetGame::ReceiveClient();
  EXPECT_TRUE(NetGame::IsReadyToPlay());
  EXPECT_EQ(NetGame::GetGameError(), nullptr);
}

// A relay fed by the primary gives it up after 15 silent seconds, as a client gives up its
// host, unless time-outs are off; the feed's packets keep it.
TEST_F(NetRelayHosts, ARelayGivesUpItsSilentPrimaryAfterFifteenSeconds) {
  for (bool timeOuts : {true, false}) {
    SCOPED_TRACE(timeOuts);
    StartRelay();
    doTimeOut = timeOuts;
    for (int i = 0; i < 20; ++i) {  // 20 s in which the primary is heard every second
      Advance(1.0);
      SendFrom(NetComm::kHostBase, kPktHostControl, {0x80, 0x00, 0x00, 0xFF, 0xFF});
      NetGame::ReceiveHost();
    }
    EXPECT_EQ(NetGame::GetGameError(), nullptr);
    Advance(14.9);
    NetGame::ReceiveHost();
    EXPECT_EQ(NetGame::GetGameError(), nullptr);
    LogCapture log;
    Advance(0.3);
    NetGame::ReceiveHost();
    if (timeOuts) {
      ASSERT_NE(NetGame::GetGameError(), nullptr);
      EXPECT_STREQ(NetGame::GetGameError(), "ifs.mp.joinerrors.connectlost");
      EXPECT_FALSE(NetComm::IsConnected(NetComm::kHostBase));
      EXPECT_TRUE(log.Contains("nothing from the primary host"));
    } else {
      EXPECT_EQ(NetGame::GetGameError(), nullptr);
    }
    TearDown();
    SetUp();
  }
}

// The primary takes a relay's client's acknowledgement of the relay's updates (turns of its own
// full states, so never beyond its host turn); one beyond the host turn is malformed and is
// not taken, as one beyond the updates sent is not for the primary's own client (the packet is
// skipped with a warning; one packet drops nobody).
TEST_F(NetRelayHosts, ThePrimaryTakesARelaysClientsAcknowledgementsUpToItsHostTurn) {
  StartHost({3, 4});
  NetGameP::GetClientOfIndex(4) = kRelaySlot;
  NetTurns().hostTurnNumber = 50;
  netsession::MovePacket move;
  move.newest = 52;
  move.moves = {ProcessedInputs{}};
  move.ackedUpdate = 45;
  SendFrom(4, kPktMoves, move.Bytes());
  SendFrom(3, kPktMoves, move.Bytes());  // no update went to player 3 yet
  LogCapture log;
  NetGame::ReceiveHost();
  EXPECT_TRUE(NetComm::IsConnected(4));
  EXPECT_EQ(NetGame::GetAckedUpdateTurn(4), 45u);
  EXPECT_TRUE(NetComm::IsConnected(3));
  EXPECT_EQ(NetGame::GetAckedUpdateTurn(3), 0u);
  EXPECT_TRUE(log.Contains("malformed packet from player 3"));
  move.newest = 53;
  move.ackedUpdate = 51;
  SendFrom(4, kPktMoves, move.Bytes());
  NetGame::ReceiveHost();
  EXPECT_TRUE(NetComm::IsConnected(4));
  EXPECT_EQ(NetGame::GetAckedUpdateTurn(4), 45u);
  EXPECT_TRUE(log.Contains("malformed packet from player 4"));
}

// A relay hears nothing from its clients (their packets go to the primary): it never flags them
// as unheard, which would shrink them to mini moves for good, and its updates carry the move lag
// that the full state gave (the primary's newest move of the player against the host turn).
TEST_F(NetRelayHosts, ARelayTellsItsClientsTheMoveLagOfTheFullStateAndNeverFlagsThem) {
  StartRelay();
  NetTurns().hostTurnNumber = 100;
  for (uint32_t lastMove : {108u, 90u, 40u}) {
    SCOPED_TRACE(lastMove);
    NetGame::GetPlayer(4)->mLastMoveTurn = lastMove;
    Advance(1.0);  // nothing from the client for a second, as always on a relay
    GameObject* none[1] = {};
    NetPktGroup g;
    g.BeginWrite();
    NetUpdate::WriteUpdate(g, 4, none, 0, 800);
    g.FinishWrite();
    NetPktGroup update(g.Bytes());
    update.BeginRead();
    uint32_t turn = 0;
    NetGame::ReadTurnLowBits(update, turn);
    EXPECT_EQ(turn, 100u);
    uint64_t mask = 0;
    NetGame::ReadDestMask(update, mask);
    update.ReadBits(1);  // player changes
    EXPECT_EQ(update.ReadBits(1), 0u);  // never unheard
    update.ReadBits(1);  // quit
    update.ReadBits(1);  // boot
    update.ReadBits(8);  // lag
    EXPECT_EQ(int(update.ReadBits(8)) - 128, int(100 - lastMove));
  }
}

}  // namespace
