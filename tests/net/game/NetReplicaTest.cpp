// The replica feed: the primary host writes every player's moves from the turn the replica
// reported up to the newest that has arrived (including turns it has not simulated yet), the
// replica files them and marks the turns it still has to simulate; a list longer than 32 moves
// is refused, and a replica 32 turns behind is given up.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "net/game/NetGame.h"
#include "net/game/NetPlayer.h"
#include "net/game/NetUpdate.h"
#include "net/game/detail/NetGameState.h"
#include "net/transport/NetComm.h"
#include "net/transport/NetPktGroup.h"
#include "support/LogCapture.h"
#include "support/NetSession.h"
#include "support/TempFolder.h"
#include "core/VekStateFolder.h"
#include "core/VekValues.h"
#include "tests/rules/BattleFixture.h"

namespace netreplica_test {

ProcessedInputs Move(float x) {
  ProcessedInputs m;
  m.axes[0] = x;
  return m;
}

}  // namespace netreplica_test

using namespace netreplica_test;

class NetReplicaFeed : public ::testing::Test {
 protected:
  void SetUp() override {
    NetGame::Reset();
    netEnabled = true;
    netCurMaxPlayers = 3;
    netCurMaxHosts = 2;
    hostPlayingMask = hostNextPlayingMask = 0b011;
    NetGameP::GetHostMode(0) = 0;
    NetGameP::GetHostMode(1) = 2;
    NetGameP::GetHostIndex() = 0;
  }
  void TearDown() override {
    netEnabled = false;
    NetGameP::GetHostIndex() = -1;
    NetGameP::GetHostMode(1) = 3;
    NetGame::Reset();
  }
  // The primary's message to replica host 1.
  static std::vector<uint8_t> Message() {
    NetPktGroup g;
    g.BeginWrite();
    NetGame::WriteReplicaMessage(g, 1);
    return g.Bytes();
  }
  // This machine becomes replica host 1 of a new session, at a host turn.
  static void AsReplica(uint32_t turn) {
    NetGame::Reset();
    netEnabled = true;
    netCurMaxPlayers = 1;
    NetGameP::GetHostIndex() = 1;
    NetGameP::GetHostMode(1) = 2;
    NetTurns().hostTurnNumber = NetTurns().turnHighBits = turn;
  }
};

// Player 0's moves have arrived up to turn 11, player 1's up to turn 9; the primary is at turn
// 10 and the replica reported turn 8. The replica, at turn 9, files both lists and knows which
// turns from its own are complete.
TEST_F(NetReplicaFeed, MovesFromTheReportedTurnToTheNewestArrived) {
  NetTurns().hostTurnNumber = 10;
  for (uint32_t t = 8; t <= 11; ++t) {
    NetHostTurn(t).moves[0] = Move(0.05f * float(t));
    NetHostTurn(t).moves[1] = Move(-0.05f * float(t));
  }
  NetTurns().hostRecv[10 % 32] = 0b01;
  NetTurns().hostRecv[11 % 32] = 0b01;
  NetGameP::ReportHostTurn(1, 8);
  NetGameP::ReportHostTurn(1, 7);  // an older report changes nothing
  const std::vector<uint8_t> bytes = Message();

  AsReplica(9);
  NetPktGroup r(bytes);
  r.BeginRead();
  ASSERT_TRUE(NetGame::ReadReplicaMessage(r));
  EXPECT_EQ(hostNextPlayingMask, 0b011u);
  EXPECT_EQ(netCurMaxPlayers, 2);
  EXPECT_NEAR(NetHostTurn(8).moves[0].axes[0], 0.4f, 0.02f);  // axes travel quantised
  EXPECT_NEAR(NetHostTurn(11).moves[0].axes[0], 0.55f, 0.02f);
  EXPECT_NEAR(NetHostTurn(9).moves[1].axes[0], -0.45f, 0.02f);
  EXPECT_EQ(NetTurns().hostRecv[8 % 32], 0u);  // before the replica's turn: filed, not marked
  EXPECT_EQ(NetTurns().hostRecv[9 % 32], 0b11u);
  EXPECT_EQ(NetTurns().hostRecv[10 % 32], 0b01u);
  EXPECT_EQ(NetTurns().hostRecv[11 % 32], 0b01u);
}

// Two changes of play within the replica's lag: player 1 leaves at turn 8, player 2 joins at turn
// 9, both after the turn the replica reported. The feed carries both, each with its turn, and the
// leaver's moves up to his leave: the replica plays turn 8 without him and turn 9 with player 2,
// as the primary did, whatever feed message it missed before.
TEST_F(NetReplicaFeed, TwoChangesWithinTheReplicasLagAreBothFedWithTheirTurns) {
  netCurMaxPlayers = 3;
  NetTurns().hostTurnNumber = NetTurns().turnHighBits = 8;
  NetTurns().clientTurnNumber = 20;
  for (uint32_t t = 8; t <= 12; ++t) {
    for (int p = 0; p < 3; ++p) NetHostTurn(t).moves[p] = Move(0.05f * float(t) * float(p + 1));
    NetTurns().hostRecv[t % 32] = 0b111;
  }
  NetGameP::ReportHostTurn(1, 8);
  for (const uint64_t next : {uint64_t{0b001}, uint64_t{0b101}}) {
    hostNextPlayingMask = next;
    ASSERT_TRUE(NetGame::IsTurnReady());
    NetGame::FinishTurn();
  }
  ASSERT_EQ(hostPlayingMask, 0b101u);
  const std::vector<uint8_t> bytes = Message();

  AsReplica(8);
  NetPktGroup r(bytes);
  r.BeginRead();
  ASSERT_TRUE(NetGame::ReadReplicaMessage(r));
  EXPECT_EQ(netCurMaxPlayers, 3);
  EXPECT_NEAR(NetHostTurn(8).moves[1].axes[0], 0.8f, 0.02f);  // the leaver's last move
  EXPECT_EQ(netgame::FedPlayingMask(8, 0b011), 0b001u);
  EXPECT_EQ(netgame::FedPlayingMask(9, 0b001), 0b101u);
}

// A list of 40 moves is refused without reading past the data.
TEST_F(NetReplicaFeed, AMoveListOfFortyIsRefused) {
  NetGameP::GetHostIndex() = 1;
  NetPktGroup g;
  g.BeginWrite();
  NetGame::WriteDestMask(g, 0b1);
  NetGame::WriteTurnLowBits(g, 5);
  const ProcessedInputs none{};
  for (int i = 0; i < 40; ++i) NetGame::WriteMove(g, none, &none);
  NetGame::WriteMove(g, none, nullptr);
  const std::vector<uint8_t> bytes = g.Bytes();
  NetPktGroup r(bytes);
  r.BeginRead();
  EXPECT_FALSE(NetGame::ReadReplicaMessage(r));
  NetPktGroup cut(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 6));
  cut.BeginRead();
  EXPECT_FALSE(NetGame::ReadReplicaMessage(cut));
}

// The primary put player 1's spawn choice (its third) before turn 12: the replica, at turn 10,
// keeps it until it simulates turn 12 and puts it then, once; the same feed read again puts
// nothing more. A feed cut inside the choice is refused.
TEST_F(NetReplicaFeed, ASpawnChoiceIsPutBeforeTheTurnThePrimaryPutItBefore) {
  NetTurns().hostTurnNumber = 12;
  NetPlayer& put = *NetGame::GetPlayer(1);
  put.mSpawnFed.number = 3;
  put.mSpawnFed.turn = 12;
  put.mSpawnPutTeamOne = 1;
  put.mSpawnPutClass = 5;
  put.mSpawnPutPost = -1;  // a random post of his side
  NetGameP::ReportHostTurn(1, 10);
  const std::vector<uint8_t> bytes = Message();

  AsReplica(10);
  NetPlayer& p = *NetGame::GetPlayer(1);
  p.mStartTeamOne = 0;
  for (uint32_t turn = 10; turn <= 13; ++turn) {
    SCOPED_TRACE(turn);
    NetTurns().hostTurnNumber = turn;
    NetPktGroup r(bytes);
    r.BeginRead();
    ASSERT_TRUE(NetGame::ReadReplicaMessage(r));
    p.mSpawnPending = 0;
    netgame::PutFedRequests();
    EXPECT_EQ(p.mSpawnPending, turn == 12 ? 1 : 0);  // no character here: it stays asked for
    EXPECT_EQ(p.mSpawnFed.shown, turn >= 12 ? 3 : 0);
  }
  EXPECT_EQ(p.mStartTeamOne, 1);
  EXPECT_EQ(p.mSpawnClass, 5);
  EXPECT_EQ(p.mSpawnPost, -1);
  NetPktGroup cut(std::vector<uint8_t>(bytes.begin(), bytes.end() - 2));
  cut.BeginRead();
  EXPECT_FALSE(NetGame::ReadReplicaMessage(cut));
}

// The primary put, before turn 11, player 0's view change, and before turn 12 (in this order,
// its count running over 16 bits) player 1's spawn choice and cancel, player 0's cancel and
// spawn choice and player 1's suicide. The replica does each before its turn in the primary's
// order: player 1's spawn is cancelled, player 0's stays asked for. The feed tells it how far
// the primary has simulated. Cut anywhere in the requests, or with a sensitivity no move
// packet can give, the feed is refused.
TEST_F(NetReplicaFeed, EveryRequestIsDoneBeforeItsTurnInThePrimarysOrder) {
  NetTurns().hostTurnNumber = 12;
  NetPlayer& zero = *NetGame::GetPlayer(0);
  NetPlayer& one = *NetGame::GetPlayer(1);
  one.mSpawnFed = {3, 0, 65534, 12};
  one.mCancelFed = {2, 0, 65535, 12};
  zero.mCancelFed = {1, 0, 0, 12};
  zero.mSpawnFed = {1, 0, 1, 12};
  zero.mViewFed = {4, 0, 65530, 11};
  zero.mViewPutCockpit = 0;
  zero.mViewPutSensitivity = 3;
  one.mSuicideFed = {1, 0, 2, 12};
  NetGameP::ReportHostTurn(1, 10);
  const std::vector<uint8_t> bytes = Message();
  zero.mViewPutSensitivity = 12;
  const std::vector<uint8_t> badBytes = Message();

  AsReplica(10);
  EXPECT_FALSE(netgame::FedBefore(0));  // nothing fed yet
  NetPktGroup r(bytes);
  r.BeginRead();
  ASSERT_TRUE(NetGame::ReadReplicaMessage(r));
  EXPECT_TRUE(netgame::FedBefore(11));
  EXPECT_FALSE(netgame::FedBefore(12));
  NetTurns().hostTurnNumber = 11;
  netgame::PutFedRequests();
  EXPECT_FLOAT_EQ(NetGame::GetControllerSensitivity(0), std::exp2(-0.4f));  // setting 3
  EXPECT_EQ(zero.mSpawnPending, 0);
  EXPECT_EQ(zero.mSpawnFed.shown, 0);
  NetTurns().hostTurnNumber = 12;
  netgame::PutFedRequests();
  EXPECT_EQ(zero.mSpawnPending, 1);  // no character here: it stays asked for
  EXPECT_EQ(one.mSpawnPending, 0);
  for (const FedPut* fed : {&zero.mSpawnFed, &zero.mCancelFed, &zero.mViewFed, &one.mSpawnFed,
                            &one.mCancelFed, &one.mSuicideFed}) {
    EXPECT_EQ(fed->shown, fed->number);
  }
  // Read again, nothing is done twice.
  zero.mSpawnPending = 0;
  NetPktGroup again(bytes);
  again.BeginRead();
  ASSERT_TRUE(NetGame::ReadReplicaMessage(again));
  netgame::PutFedRequests();
  EXPECT_EQ(zero.mSpawnPending, 0);

  for (size_t cut = 1; cut <= 12; ++cut) {
    SCOPED_TRACE(cut);
    NetPktGroup shorter(std::vector<uint8_t>(bytes.begin(), bytes.end() - std::ptrdiff_t(cut)));
    shorter.BeginRead();
    EXPECT_FALSE(NetGame::ReadReplicaMessage(shorter));
  }
  NetPktGroup badRead(badBytes);
  badRead.BeginRead();
  EXPECT_FALSE(NetGame::ReadReplicaMessage(badRead));
}

// A replica 32 turns behind the primary is given up with a warning and fed no more.
TEST_F(NetReplicaFeed, AReplicaThirtyTwoTurnsBehindIsGivenUp) {
  NetCommP::GetConnected(NetComm::kHostBase + 1) = true;
  NetTurns().hostTurnNumber = 40;  // the replica reported turn 0 (never more)
  LogCapture log;
  NetGame::SendToReplicas();
  EXPECT_TRUE(log.Contains("replica host 1"));
  EXPECT_EQ(NetGameP::GetHostMode(1), 3);
  NetCommP::GetConnected(NetComm::kHostBase + 1) = false;
}

// The primary host over loopback with a replica host (slot 1) whose machine plays slot 3, and a
// client in slot 4: each frame the players' move packets come in (the replica's with its own
// host turn, two behind the primary's), the turns are played and the host's send step feeds the
// replica. When the replica's machine goes silent it is fed until it is 32 turns behind (1.6 s
// at 20 turns a second); then its slot is given up with a warning, nothing more is sent to it,
// and the primary plays on.
class NetReplicaHost : public NetSession {
 protected:
  void SetUp() override {
    NetSession::SetUp();
    mPeers.resize(NetComm::kHostBase + NetGame::kMaxHosts);
  }
  void TearDown() override {
    // The session's identities outlive a mission's reset: the replica's player is nobody's again.
    NetGame::GetPlayer(3)->mOwnHost = -1;
    NetGame::GetPlayer(3)->mClientOf = 0;
    NetGameP::GetHostMode(1) = 3;
    NetSession::TearDown();
  }
  // The primary host of players 3 (the replica machine's) and 4, the replica connected.
  void StartPrimary() {
    StartHost({3, 4});
    netCurMaxHosts = 2;
    Connect(kReplicaDest);
    NetGameP::GetHostMode(1) = 2;
    NetGame::GetPlayer(3)->mOwnHost = 1;
    NetGame::GetPlayer(3)->mClientOf = 1;
  }
  // A scripted move of a slot for a turn: one action a turn, told apart.
  static ProcessedInputs ScriptedMove(int slot, uint32_t turn) {
    ProcessedInputs m;
    m.SetPressed(int((turn * 7 + uint32_t(slot)) % 30), true);
    m.axes[0] = 0.125f * float(int(turn % 9) - 4);
    return m;
  }
  using PacketEdit = std::function<void(int slot, netsession::MovePacket&)>;
  using TurnWatch = std::function<void()>;
  // One frame of the primary; whether the replica's machine is heard from. The players' move
  // packets reach `lead` turns past the primary's turn; edit adds their requests.
  void Frame(bool replicaHeard, uint32_t lead = 0, const PacketEdit& edit = nullptr,
             const TurnWatch& eachTurn = nullptr) {
    const uint32_t turn = NetTurns().hostTurnNumber;
    for (int slot : {4, 3}) {
      if (slot == 3 && !replicaHeard) continue;
      netsession::MovePacket packet;
      packet.newest = turn + lead;
      for (uint32_t t = turn + lead;; --t) {
        packet.moves.push_back(ScriptedMove(slot, t));
        if (t == turn) break;
      }
      if (slot == 3) packet.ownHostTurn = turn >= 2 ? turn - 2 : 0;
      if (edit) edit(slot, packet);
      SendFrom(slot, kPktMoves, packet.Bytes());
    }
    Turns(eachTurn);
  }
  // The machine's clock moves a turn on; it plays the turns that are ready (eachTurn watches
  // each while it is played) and sends.
  void Turns(const TurnWatch& eachTurn = nullptr) {
    Advance(0.05);
    NetGame::SubmitMove(1);
    NetGame::ReceiveHost();
    for (int turns = 0; turns < NetGame::GetMaxSimTurns() && NetGame::IsTurnReady(); ++turns) {
      if (eachTurn) eachTurn();
      NetGame::FinishTurn();
      NetGame::ReceiveHost();
    }
    NetGame::SendHost();
  }
  // This machine becomes the replica host that was fed: the primary host is a peer whose link
  // carries the replica's key, and the session's table is the primary's.
  void BecomeReplica() {
    const uint32_t key = KeyOf(kReplicaDest);
    const uint64_t playing = hostPlayingMask;
    const uint64_t nextPlaying = hostNextPlayingMask;
    NetGame::Reset();
    for (int d = 0; d < NetComm::kDestCount; ++d) NetComm::Disconnect(d);
    Lobby();
    netIsHost = false;
    netIsDedicated = true;
    netHostIndex = 1;
    NetGameP::GetHostMode(0) = 0;
    NetGameP::GetHostMode(1) = 2;
    Connect(NetComm::kHostBase);
    NetGameP::SetKey(NetComm::kHostBase, key);
    EnterMission();
    NetSocket::OpenDirectSocket(true);
    hostPlayingMask = playing;  // the session's start, as the launch gives it to every machine
    hostNextPlayingMask = nextPlaying;
    UpdateCurMaxPlayers(playing | nextPlaying, false);
    NetGame::GetPlayer(3)->mOwnHost = 1;  // the session's table, the same on every machine
    NetGame::GetPlayer(3)->mClientOf = 1;
  }
  // Plays the primary's feed, frame by frame, into this machine as the replica, and three
  // frames more.
  void PlayFeed(const std::vector<std::vector<std::vector<uint8_t>>>& feed, const TurnWatch& eachTurn = nullptr) {
    for (const auto& messages : feed) {
      for (const auto& image : messages) NetCommP::RecvBytes(image, PeerOf(NetComm::kHostBase).Addr());
      Turns(eachTurn);
    }
    for (int frame = 0; frame < 3; ++frame) Turns(eachTurn);
  }
  size_t ReplicaMessages() { return Received(kReplicaDest, kPktReplica).size(); }

  static constexpr int kReplicaDest = NetComm::kHostBase + 1;
};

TEST_F(NetReplicaHost, AReplicaSilentForTwoSecondsIsGivenUp) {
  StartPrimary();
  size_t fed = 0;
  for (int frame = 0; frame < 20; ++frame) {
    Frame(true);
    fed += ReplicaMessages();
  }
  const uint32_t lastHeard = NetTurns().hostTurnNumber;
  EXPECT_GE(lastHeard, 15u);
  EXPECT_GE(fed, 15u);  // a message a turn
  EXPECT_EQ(NetGameP::GetHostMode(1), 2);

  LogCapture log;
  int givenUpAt = -1;
  for (int frame = 0; frame < 40; ++frame) {  // two seconds of silence
    Frame(false);
    const size_t messages = ReplicaMessages();
    if (givenUpAt < 0 && NetGameP::GetHostMode(1) == 3) givenUpAt = frame;
    if (givenUpAt >= 0 && frame > givenUpAt) {
      EXPECT_EQ(messages, 0u) << frame;
    }
  }
  ASSERT_GE(givenUpAt, 0);
  // Reported two behind at the last report: 32 behind 30 turns later.
  EXPECT_GE(givenUpAt, 28);
  EXPECT_LE(givenUpAt, 32);
  EXPECT_TRUE(log.Contains("replica host 1"));
  // The primary played on (after the three turns it waits for a silent player's moves).
  EXPECT_GE(NetTurns().hostTurnNumber, lastHeard + 36);
}

// A packet of the replica machine's player captured more than 1,024 turns ago and sent again
// reads as turns ahead: its host turn is no report of the replica's, which stays fed (a turn
// kept beyond the primary's own would count it thousands of turns behind and give it up).
TEST_F(NetReplicaHost, AReplayedPacketsHostTurnAheadLeavesTheReplicaFed) {
  StartPrimary();
  for (int frame = 0; frame < 10; ++frame) Frame(true);
  ReplicaMessages();
  LogCapture log;
  netsession::MovePacket replayed;
  const uint32_t turn = NetTurns().hostTurnNumber;
  replayed.newest = turn + 1000;
  replayed.ownHostTurn = turn + 1000;
  replayed.moves.push_back(ScriptedMove(3, turn));
  SendFrom(3, kPktMoves, replayed.Bytes());
  size_t fed = 0;
  for (int frame = 0; frame < 10; ++frame) {
    Frame(true);
    fed += ReplicaMessages();
  }
  EXPECT_EQ(NetGameP::GetHostMode(1), 2);
  EXPECT_GE(fed, 8u);
  EXPECT_FALSE(log.Contains("replica host 1"));
}

// The replica simulates its host turns from the primary's feed alone: its host-turn value
// checks (the low stream: each turn's playing mask and every playing slot's move) compare
// equal, record for record, with those the primary wrote.
TEST_F(NetReplicaHost, AReplicasHostTurnValueChecksEqualThePrimarys) {
  TempFolder folder;
  ASSERT_TRUE(folder.Valid());
  VekStateFolder::Set(folder.Path().c_str());
  VekValues::Reset();
  StartPrimary();
  VekValues::Begin(kValuesOff, kValuesWrite, kValuesOff);
  std::vector<std::vector<std::vector<uint8_t>>> feed;  // the replica's messages, frame by frame
  for (int frame = 0; frame < 30; ++frame) {
    Frame(true);
    feed.push_back(PeerOf(kReplicaDest).Drain(5));
  }
  const uint32_t primaryTurn = NetTurns().hostTurnNumber;
  const int written = VekValues::Get(kValuesLow)->RecordCount();
  VekValues::End();
  EXPECT_GE(primaryTurn, 25u);

  BecomeReplica();
  VekValues::Reset();
  VekValues::Begin(kValuesOff, kValuesCompare, kValuesOff);
  PlayFeed(feed);
  const VekValues* low = VekValues::Get(kValuesLow);
  ASSERT_NE(low, nullptr);
  EXPECT_EQ(low->MismatchCount(), 0);
  EXPECT_GE(NetTurns().hostTurnNumber + 3, primaryTurn);  // it kept up
  EXPECT_GE(low->RecordCount() + 3 * 5, written);
  VekValues::End();
  VekValues::Reset();
  VekStateFolder::Set(nullptr);
}

// Player 3 plays on the replica's machine and is the replica's client; his moves, with his
// answer about the map the replica's update of turn 6 started, go to the primary. The primary
// keeps the answer, not its own maps, and its messages take it to the replica, which makes
// that map the player's confirmed one and starts him a new one.
TEST_F(NetReplicaHost, AClientsMapAnswerReachesTheReplicaThroughThePrimary) {
  StartPrimary();
  std::vector<std::vector<std::vector<uint8_t>>> feed;
  for (int frame = 0; frame < 10; ++frame) {
    Frame(true, 0, [](int slot, netsession::MovePacket& packet) {
      if (slot != 3) return;
      packet.switchSaved = true;
      packet.switchTurn = 6;
    });
    feed.push_back(PeerOf(kReplicaDest).Drain(5));
  }
  EXPECT_EQ(NetGame::GetPlayer(3)->mSwitchState, 1);
  EXPECT_EQ(NetGame::GetPlayer(3)->mSwitchTurn, 6u);
  EXPECT_EQ(NetUpdate::GetAckedMap(3)->mTurn, UINT32_MAX);

  BecomeReplica();
  NetObjStateMap* started = NetUpdate::GetPendingMap(3);
  started->mTurn = 6;  // as the replica's update of turn 6 left it
  PlayFeed(feed);
  EXPECT_EQ(NetGame::GetPlayer(3)->mAckedStates, started);
  ASSERT_NE(NetGame::GetPlayer(3)->mPendingStates, nullptr);
  EXPECT_NE(NetGame::GetPlayer(3)->mPendingStates, started);
}

// Replica messages the replica cannot read (here ten a frame for three seconds, scrambled with
// its key, from the primary's address) are refused each; why is logged a line a second at most,
// each line after the first saying how many it left unsaid.
TEST_F(NetReplicaHost, MalformedReplicaMessagesAreLoggedALineASecond) {
  StartPrimary();
  BecomeReplica();
  LogCapture log;
  uint16_t id = 0;
  for (int frame = 0; frame < 60; ++frame) {
    for (int i = 0; i < 10; ++i) {
      NetCommP::RecvBytes(netsession::WireImage(kPktReplica, id++, {0xFF, 0xFF, 0xFF, 0xFF}, KeyOf(NetComm::kHostBase)),
                          PeerOf(NetComm::kHostBase).Addr());
    }
    Turns();
  }
  const int lines = log.CountOf("a malformed replica message from the primary host; the feed is refused");
  EXPECT_GE(lines, 2);
  EXPECT_LE(lines, 4);
  EXPECT_EQ(log.CountOf("more malformed replica messages since the last such line"), lines - 1);
}

// A player leaves the primary's play at a turn of its own (here player 4, dropped between two
// frames): a replica that runs behind, reading several turns' feed before it simulates them,
// takes him out at that very turn, not when the feed first told it of his going, so that its
// host-turn value checks (each turn's playing mask and moves) still equal the primary's.
TEST_F(NetReplicaHost, AReplicaBehindTakesAPlayerOutAtThePrimarysTurn) {
  TempFolder folder;
  ASSERT_TRUE(folder.Valid());
  VekStateFolder::Set(folder.Path().c_str());
  VekValues::Reset();
  StartPrimary();
  const uint64_t startPlaying = hostPlayingMask, startNext = hostNextPlayingMask;
  VekValues::Begin(kValuesOff, kValuesWrite, kValuesOff);
  std::vector<std::vector<std::vector<uint8_t>>> feed;
  for (int frame = 0; frame < 30; ++frame) {
    if (frame == 13) NetGameP::SetNotPlaying(4);
    Frame(true);
    feed.push_back(PeerOf(kReplicaDest).Drain(5));
  }
  const uint32_t primaryTurn = NetTurns().hostTurnNumber;
  EXPECT_EQ(hostPlayingMask & (uint64_t{1} << 4), 0u);
  VekValues::End();

  // The replica starts from the session's start, as the launch gives it.
  hostPlayingMask = startPlaying;
  hostNextPlayingMask = startNext;
  BecomeReplica();
  VekValues::Reset();
  VekValues::Begin(kValuesOff, kValuesCompare, kValuesOff);
  // Five frames' feed at a time, then as many frames of its own.
  for (size_t at = 0; at < feed.size(); at += 5) {
    for (size_t frame = at; frame < std::min(at + 5, feed.size()); ++frame) {
      for (const auto& image : feed[frame]) NetCommP::RecvBytes(image, PeerOf(NetComm::kHostBase).Addr());
    }
    for (int frame = 0; frame < 5; ++frame) Turns();
  }
  for (int frame = 0; frame < 3; ++frame) Turns();
  const VekValues* low = VekValues::Get(kValuesLow);
  ASSERT_NE(low, nullptr);
  EXPECT_EQ(low->MismatchCount(), 0);
  EXPECT_GE(NetTurns().hostTurnNumber + 3, primaryTurn);
  EXPECT_EQ(hostPlayingMask & (uint64_t{1} << 4), 0u);
  VekValues::End();
  VekValues::Reset();
  VekStateFolder::Set(nullptr);
}

// The replica fixture with a battle, the same on both machines: players 3 and 4 have
// characters, 4 a unit and 3 none, ready to spawn.
class NetReplicaWorld : public NetReplicaHost, public BattleWorld {
 protected:
  void TearDown() override {
    EndBattle();
    NetReplicaHost::TearDown();
  }
  void Battle() {
    EndBattle();
    StartBattle();
    for (int side : {1, 2}) {
      Side(side).AddClass(&mTrooper, 2);
      Side(side).SetUnitCount(3);  // characters 0 to 5: players 3 and 4 take theirs
    }
    SpawnManager::InitialUpdate();
    for (int player : {3, 4}) Manager().AddPlayer(player);
    mBody = std::make_unique<TestGameObject>();
    Of(4)->SetUnit(&mBody->AddDriver(4));
    Of(3)->SetReady(true);
    mBattle = true;
  }
  void EndBattle() {
    if (!mBattle) return;
    Of(4)->SetUnit(nullptr);
    StopBattle();
    mBody.reset();
    mBattle = false;
  }
  Character* Of(int player) { return Manager().FindPlayer(player); }

  // What the requests change, as a host turn is played.
  struct Seen {
    bool unitAlive;
    bool readyToSpawn;
    float sensitivity;
    bool operator==(const Seen&) const = default;
  };
  TurnWatch Watch(std::map<uint32_t, Seen>& seen) {
    return [this, &seen] {
      seen[NetTurns().hostTurnNumber] = {mBody->healthChanges == 0, Of(3)->IsReady(),
                                         NetGame::GetControllerSensitivity(3)};
    };
  }

  BattleUnitClass mTrooper{"trooper"};
  std::unique_ptr<TestGameObject> mBody;
  bool mBattle = false;
};

// The players' packets lead the primary by two turns, so that the feed brings the replica
// every move of turns the primary has not played yet. Player 4 asks to die from frame 8 on,
// player 3 cancels his spawn from frame 12 on and changes his sensitivity at frame 16: the
// replica, fed as the primary plays, sees each in the turn the primary does, and nothing twice.
TEST_F(NetReplicaWorld, ASuicideASpawnCancelAndAViewChangeReachTheReplicaInTheirTurn) {
  StartPrimary();
  Battle();
  std::map<uint32_t, Seen> primary;
  std::vector<std::vector<std::vector<uint8_t>>> feed;
  for (int frame = 0; frame < 24; ++frame) {
    const auto requests = [frame](int slot, netsession::MovePacket& packet) {
      if (slot == 4 && frame >= 8) packet.suicide = 1;
      if (slot == 3 && frame >= 12) packet.cancelSpawn = 5;
      if (slot == 3 && frame >= 16) packet.sensitivity = 2;
    };
    Frame(true, 2, requests, Watch(primary));
    feed.push_back(PeerOf(kReplicaDest).Drain(5));
  }
  ASSERT_EQ(mBody->healthChanges, 1);
  const auto changedAt = [&](auto differs) {
    for (const auto& [turn, seen] : primary) {
      if (differs(seen)) return turn;
    }
    return UINT32_MAX;
  };
  const uint32_t died = changedAt([](const Seen& s) { return !s.unitAlive; });
  const uint32_t cancelled = changedAt([](const Seen& s) { return !s.readyToSpawn; });
  const uint32_t viewed = changedAt([](const Seen& s) { return s.sensitivity == ConvertControllerScaleToRawScale(2); });
  ASSERT_GT(died, 0u);
  ASSERT_LT(died, cancelled);
  ASSERT_LT(cancelled, viewed);
  ASSERT_LT(viewed, UINT32_MAX);

  BecomeReplica();
  Battle();
  std::map<uint32_t, Seen> replica;
  PlayFeed(feed, Watch(replica));
  EXPECT_EQ(mBody->healthChanges, 1);
  ASSERT_GT(replica.size(), size_t(viewed));
  for (const auto& [turn, seen] : replica) {
    SCOPED_TRACE(turn);
    ASSERT_TRUE(primary.count(turn));
    EXPECT_EQ(seen, primary.at(turn));
  }
}
