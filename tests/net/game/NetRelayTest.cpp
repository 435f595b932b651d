// The relay feed over loopback: the primary host sends its full state to the lowest relay
// host, stamped with its host turn, once the relays reported the last one or at the latest a
// third of a second of turns after it; the relay forwards what came from the primary to the
// other relay and both reassemble and read the same group. This machine plays each machine in
// turn; the others are the test's sockets, and every image is decoded by the test's own
// reader of the wire format.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "net/game/NetGame.h"
#include "net/transport/NetComm.h"
#include "support/LogCapture.h"
#include "support/NetSession.h"
#include "tests/net/WireImage.h"

namespace {

constexpr int kRelayA = 1;  // host slots of the two relays
constexpr int kRelayB = 2;
constexpr int kDestA = NetComm::kHostBase + kRelayA;
constexpr int kDestB = NetComm::kHostBase + kRelayB;

// One received wire image: its header and payload (kind 0 when the checksum failed).
struct Image {
  uint8_t kind = 0;
  uint16_t group = 0;
  uint8_t index = 0;
  uint8_t count = 0;
  std::vector<uint8_t> payload;
};

Image Decode(const std::vector<uint8_t>& image, uint32_t key) {
  const std::vector<uint8_t> plain = wire::Unscramble(image, key);
  Image d;
  if (plain.size() < 5) return d;
  d.kind = plain[0];
  d.group = uint16_t(plain[1] << 8 | plain[2]);
  d.index = plain[3];
  d.count = plain[4] & 0x7F;
  d.payload.assign(plain.begin() + 5, plain.end());
  return d;
}

class NetRelayFeed : public NetSession {
 protected:
  void SetUp() override {
    NetSession::SetUp();
    mPeers.resize(NetComm::kHostBase + NetGame::kMaxHosts);
  }
  void TearDown() override {
    NetGameP::GetHostMode(kRelayA) = NetGameP::GetHostMode(kRelayB) = 3;
    NetSession::TearDown();
  }

  // A relay machine's own key: every link that serves it is scrambled with it.
  static uint32_t RelayKey(int hostSlot) { return kKeySeed + uint32_t(NetComm::kHostBase + hostSlot); }

  // This machine as the primary host of players 3 and 4 with the two relays connected.
  void StartPrimary() {
    StartHost({3, 4});
    netCurMaxHosts = 3;
    for (int h : {kRelayA, kRelayB}) {
      Connect(NetComm::kHostBase + h);  // stored under the relay's slot: its own key
      NetGameP::GetHostMode(h) = 1;
    }
  }

  // This machine as relay host `own`, the primary host and the other relay its peers. The
  // lower relay forwards to the higher one, on the higher one's key.
  void StartRelay(int own, int other) {
    NetGame::Reset();
    for (int d = 0; d < NetComm::kDestCount; ++d) NetComm::Disconnect(d);
    Lobby();
    netIsHost = false;
    netIsDedicated = true;
    netHostIndex = own;
    netCurMaxHosts = 3;
    NetGameP::GetHostMode(0) = 0;
    NetGameP::GetHostMode(kRelayA) = NetGameP::GetHostMode(kRelayB) = 1;
    Connect(NetComm::kHostBase);
    NetGameP::SetKey(NetComm::kHostBase, RelayKey(own));
    Connect(NetComm::kHostBase + other);
    NetGameP::SetKey(NetComm::kHostBase + other, RelayKey(std::max(own, other)));
    EnterMission();
    NetSocket::OpenDirectSocket(true);
  }

  // The images this machine sent to a host slot's peer, decoded with the link's key as this
  // machine stores it.
  std::vector<Image> SentTo(int dest) {
    std::vector<Image> out;
    for (const auto& image : PeerOf(dest).Drain(5)) out.push_back(Decode(image, KeyOf(dest)));
    return out;
  }
  // The raw images, for replaying them into another machine.
  std::vector<std::vector<uint8_t>> RawTo(int dest) { return PeerOf(dest).Drain(5); }

  // The primary at a host turn: its send step to the relays.
  static void PrimaryTurn(uint32_t turn) {
    NetTurns().hostTurnNumber = turn;
    NetGame::SendToRelays();
  }
};

// Every packet of a full state goes to the lower relay, kind 13, stamped with the host turn,
// its index and the packet count; the higher relay gets nothing from the primary. The next one
// waits for the relays' reports, or goes out regardless as soon as the host turn is more than
// 20 / 3 = 6 turns past the last one.
TEST_F(NetRelayFeed, FullStatesGoToTheLowerRelayOnReportsOrAtTheLatestSixTurnsLater) {
  StartPrimary();
  ASSERT_EQ(netTurnsPerSecond, 20);
  PrimaryTurn(40);
  const std::vector<Image> first = SentTo(kDestA);
  ASSERT_FALSE(first.empty());
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_EQ(first[i].kind, kPktRelay);
    EXPECT_EQ(first[i].group, 40);
    EXPECT_EQ(first[i].index, i);
    EXPECT_EQ(first[i].count, first.size());
  }
  EXPECT_TRUE(PeerOf(kDestB).Drain(5).empty());
  EXPECT_EQ(NetGame::GetRelayTurnNumber(), 40u);

  // No report: nothing until turn 47, more than six turns past 40.
  for (uint32_t turn = 41; turn <= 46; ++turn) {
    PrimaryTurn(turn);
    EXPECT_TRUE(SentTo(kDestA).empty()) << turn;
  }
  PrimaryTurn(47);
  const std::vector<Image> late = SentTo(kDestA);
  ASSERT_FALSE(late.empty());
  EXPECT_EQ(late[0].group, 47);

  // One relay's report is not enough; both reports send the next turn at once.
  NetGameP::ReportHostTurn(kRelayA, 47);
  PrimaryTurn(48);
  EXPECT_TRUE(SentTo(kDestA).empty());
  NetGameP::ReportHostTurn(kRelayB, 47);
  PrimaryTurn(49);
  const std::vector<Image> reported = SentTo(kDestA);
  ASSERT_FALSE(reported.empty());
  EXPECT_EQ(reported[0].group, 49);
  EXPECT_EQ(NetGame::GetRelayTurnNumber(), 49u);
}

// The lower relay forwards every packet that came from the primary to the other relay and
// reads the full state; the other relay reads the same group from the copies and forwards
// nothing. Both take the primary's host turn and playing mask.
TEST_F(NetRelayFeed, BothRelaysReassembleTheSameFullState) {
  StartPrimary();
  const uint64_t playing = hostPlayingMask;
  ASSERT_NE(playing, 0u);
  PrimaryTurn(300);
  const std::vector<std::vector<uint8_t>> fromPrimary = RawTo(kDestA);
  ASSERT_FALSE(fromPrimary.empty());
  std::vector<Image> sent;
  for (const auto& image : fromPrimary) sent.push_back(Decode(image, KeyOf(kDestA)));

  StartRelay(kRelayA, kRelayB);
  ASSERT_NE(NetTurns().hostTurnNumber, 300u);
  // The packets arrive last first: the group is put together by its header.
  for (auto it = fromPrimary.rbegin(); it != fromPrimary.rend(); ++it) {
    NetCommP::RecvBytes(*it, PeerOf(NetComm::kHostBase).Addr());
  }
  NetGame::ReceiveRelay();
  EXPECT_EQ(NetTurns().hostTurnNumber, 300u);
  EXPECT_EQ(hostPlayingMask, playing);
  const std::vector<std::vector<uint8_t>> forwarded = RawTo(kDestB);
  ASSERT_EQ(forwarded.size(), fromPrimary.size());
  for (size_t i = 0; i < forwarded.size(); ++i) {
    const Image copy = Decode(forwarded[i], KeyOf(kDestB));
    const Image& original = sent[sent.size() - 1 - i];
    EXPECT_EQ(copy.kind, kPktRelay);
    EXPECT_EQ(copy.group, original.group);
    EXPECT_EQ(copy.index, original.index);
    EXPECT_EQ(copy.count, original.count);
    EXPECT_EQ(copy.payload, original.payload);
  }

  StartRelay(kRelayB, kRelayA);
  for (const auto& image : forwarded) NetCommP::RecvBytes(image, PeerOf(kDestA).Addr());
  LogCapture log;
  NetGame::ReceiveRelay();
  EXPECT_EQ(log.Count(), 0u);
  EXPECT_EQ(NetTurns().hostTurnNumber, 300u);
  EXPECT_EQ(hostPlayingMask, playing);
  EXPECT_TRUE(PeerOf(kDestA).Drain(5).empty());  // copies are not forwarded again
  EXPECT_TRUE(PeerOf(NetComm::kHostBase).Drain(5).empty());
}

// A group that never completes is never read; a malformed one is refused with a warning and the
// relay waits for the next.
TEST_F(NetRelayFeed, AnIncompleteOrMalformedFullStateIsNotApplied) {
  StartPrimary();
  PrimaryTurn(500);
  std::vector<std::vector<uint8_t>> fromPrimary = RawTo(kDestA);
  ASSERT_FALSE(fromPrimary.empty());

  StartRelay(kRelayA, kRelayB);
  const uint32_t before = NetTurns().hostTurnNumber;
  if (fromPrimary.size() > 1) {
    for (size_t i = 1; i < fromPrimary.size(); ++i) {
      NetCommP::RecvBytes(fromPrimary[i], PeerOf(NetComm::kHostBase).Addr());
    }
    NetGame::ReceiveRelay();
    EXPECT_EQ(NetTurns().hostTurnNumber, before);
  }
  // A group of one packet whose payload stops inside the shared section.
  NetPktGroup g;
  g.BeginWrite();
  g.WriteBits(777, 32);
  const std::vector<uint8_t> cut = netsession::Payload(g);
  const std::vector<uint8_t> plain = wire::Plain(kPktRelay, 777, 0, 1, cut);
  LogCapture log;
  NetCommP::RecvBytes(wire::Scramble(plain, KeyOf(NetComm::kHostBase)), PeerOf(NetComm::kHostBase).Addr());
  NetGame::ReceiveRelay();
  EXPECT_TRUE(log.Contains("malformed full state"));
}

}  // namespace
