// The replica feed: the primary host writes every player's moves from the turn the replica
// reported up to the newest that has arrived (including turns it has not simulated yet), the
// replica files them and marks the turns it still has to simulate; a list longer than 32 moves
// is refused, and a replica 32 turns behind is given up.

#include <gtest/gtest.h>

#include <vector>

#include "net/game/NetGame.h"
#include "net/game/NetPlayer.h"
#include "net/game/detail/NetGameState.h"
#include "net/transport/NetComm.h"
#include "net/transport/NetPktGroup.h"
#include "support/LogCapture.h"
#include "support/NetSession.h"
#include "support/TempFolder.h"
#include "core/VekStateFolder.h"
#include "core/VekValues.h"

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
  NetPktGroup g;
  g.BeginWrite();
  NetGame::WriteReplicaMessage(g, 1);
  const std::vector<uint8_t> bytes = g.Bytes();

  // The replica's side, at turn 9.
  NetGame::Reset();
  netEnabled = true;
  netCurMaxPlayers = 1;
  NetGameP::GetHostIndex() = 1;
  NetGameP::GetHostMode(1) = 2;
  NetTurns().hostTurnNumber = 9;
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
  put.mSpawnPut = 3;
  put.mSpawnPutTurn = 12;
  put.mSpawnPutTeamOne = 1;
  put.mSpawnPutClass = 5;
  put.mSpawnPutPost = -1;  // a random post of his side
  NetGameP::ReportHostTurn(1, 10);
  NetPktGroup g;
  g.BeginWrite();
  NetGame::WriteReplicaMessage(g, 1);
  const std::vector<uint8_t> bytes = g.Bytes();

  NetGame::Reset();
  netEnabled = true;
  netCurMaxPlayers = 1;
  NetGameP::GetHostIndex() = 1;
  NetGameP::GetHostMode(1) = 2;
  NetPlayer& p = *NetGame::GetPlayer(1);
  p.mStartTeamOne = 0;
  for (uint32_t turn = 10; turn <= 13; ++turn) {
    SCOPED_TRACE(turn);
    NetTurns().hostTurnNumber = turn;
    NetPktGroup r(bytes);
    r.BeginRead();
    ASSERT_TRUE(NetGame::ReadReplicaMessage(r));
    p.mSpawnPending = 0;
    netgame::PutFedSpawns();
    EXPECT_EQ(p.mSpawnPending, turn == 12 ? 1 : 0);  // no character here: it stays asked for
    EXPECT_EQ(p.mSpawnShown, turn >= 12 ? 3 : 0);
  }
  EXPECT_EQ(p.mStartTeamOne, 1);
  EXPECT_EQ(p.mSpawnClass, 5);
  EXPECT_EQ(p.mSpawnPost, -1);
  NetPktGroup cut(std::vector<uint8_t>(bytes.begin(), bytes.end() - 1));
  cut.BeginRead();
  EXPECT_FALSE(NetGame::ReadReplicaMessage(cut));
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
  // One frame of the primary; whether the replica's machine is heard from.
  void Frame(bool replicaHeard) {
    const uint32_t turn = NetTurns().hostTurnNumber;
    netsession::MovePacket packet;
    packet.newest = turn;
    packet.moves = {ScriptedMove(4, turn)};
    SendFrom(4, kPktMoves, packet.Bytes());
    if (replicaHeard) {
      packet.moves = {ScriptedMove(3, turn)};
      packet.ownHostTurn = turn >= 2 ? turn - 2 : 0;
      SendFrom(3, kPktMoves, packet.Bytes());
    }
    Turns();
  }
  // The machine's clock moves a turn on; it plays the turns that are ready and sends.
  void Turns() {
    Advance(0.05);
    NetGame::SubmitMove(1);
    NetGame::ReceiveHost();
    for (int turns = 0; turns < NetGame::GetMaxSimTurns() && NetGame::IsTurnReady(); ++turns) {
      NetGame::FinishTurn();
      NetGame::ReceiveHost();
    }
    NetGame::SendHost();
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

// The replica simulates its host turns from the primary's feed alone: its host-turn value
// checks (the low stream: each turn's playing mask and every playing slot's move) compare
// equal, record for record, with those the primary wrote.
TEST_F(NetReplicaHost, AReplicasHostTurnValueChecksEqualThePrimarys) {
  TempFolder folder;
  ASSERT_TRUE(folder.Valid());
  VekStateFolder::Set(folder.Path().c_str());
  VekValues::Reset();
  StartPrimary();
  const uint64_t playing = hostPlayingMask;
  const uint64_t nextPlaying = hostNextPlayingMask;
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

  // This machine is the replica: the primary host is a peer whose link carries the replica's key.
  const uint32_t key = KeyOf(kReplicaDest);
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
  VekValues::Reset();
  VekValues::Begin(kValuesOff, kValuesCompare, kValuesOff);
  for (const auto& messages : feed) {
    for (const auto& image : messages) NetCommP::RecvBytes(image, PeerOf(NetComm::kHostBase).Addr());
    Turns();
  }
  for (int frame = 0; frame < 3; ++frame) Turns();
  const VekValues* low = VekValues::Get(kValuesLow);
  ASSERT_NE(low, nullptr);
  EXPECT_EQ(low->MismatchCount(), 0);
  EXPECT_GE(NetTurns().hostTurnNumber + 3, primaryTurn);  // it kept up
  EXPECT_GE(low->RecordCount() + 3 * 5, written);
  VekValues::End();
  VekValues::Reset();
  VekStateFolder::Set(nullptr);
}
