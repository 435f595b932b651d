// The replica feed: the primary host writes every player's moves from the turn the replica
// reported up to the newest that has arrived (including turns it has not simulated yet), the
// replica files them and marks the turns it still has to simulate; a list longer than 32 moves
// is refused, and a replica 32 turns behind is given up.

#include <gtest/gtest.h>

#include <vector>

#include "net/game/NetGame.h"
#include "net/transport/NetComm.h"
#include "net/transport/NetPktGroup.h"
#include "support/LogCapture.h"
#include "support/NetSession.h"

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
  // One frame of the primary; whether the replica's machine is heard from.
  void Frame(bool replicaHeard) {
    const uint32_t turn = NetTurns().hostTurnNumber;
    netsession::MovePacket packet;
    packet.newest = turn;
    packet.moves = {ProcessedInputs{}};
    SendFrom(4, kPktMoves, packet.Bytes());
    if (replicaHeard) {
      packet.ownHostTurn = turn >= 2 ? turn - 2 : 0;
      SendFrom(3, kPktMoves, packet.Bytes());
    }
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
  StartHost({3, 4});
  netCurMaxHosts = 2;
  Connect(kReplicaDest);
  NetGameP::GetHostMode(1) = 2;
  NetGame::GetPlayer(3)->mOwnHost = 1;
  NetGame::GetPlayer(3)->mClientOf = 1;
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
    if (givenUpAt >= 0 && frame > givenUpAt) EXPECT_EQ(messages, 0u) << frame;
  }
  ASSERT_GE(givenUpAt, 0);
  // Reported two behind at the last report: 32 behind 30 turns later.
  EXPECT_GE(givenUpAt, 28);
  EXPECT_LE(givenUpAt, 32);
  EXPECT_TRUE(log.Contains("replica host 1"));
  // The primary played on (after the three turns it waits for a silent player's moves).
  EXPECT_GE(NetTurns().hostTurnNumber, lastHeard + 36);
}
