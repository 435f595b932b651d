#include "net/transport/NetDrag.h"

#include <gtest/gtest.h>

#include <vector>

#include "NetFixture.h"
#include "WireImage.h"
#include "core/VekJournal.h"
#include "core/VekStateFolder.h"
#include "support/TempFolder.h"

namespace {

class NetDragQueues : public NetFixture {
 protected:
  void SetUp() override {
    NetFixture::SetUp();
    ASSERT_GT(NetSocket::OpenDirectSocket(false), 0);
    NetCommP::Connect(7, mPeer.Addr());
    NetCommP::Connect(8, mPeer.Addr());
  }
  void TearDown() override {
    NetDrag::SetSettings(false, 3000, 0, 0);
    NetFixture::TearDown();
  }
  // A lone kind-16 packet whose wire image is length bytes, first payload byte tag.
  static NetPacket* Image(int length, uint8_t tag) {
    std::vector<uint8_t> payload(size_t(length - 5), 0);
    payload[0] = tag;
    return Lone(payload);
  }
  PeerSocket mPeer;
};

TEST_F(NetDragQueues, DragOffDeliversAtOnce) {
  NetComm::Send(7, 16, Image(20, 1));
  EXPECT_EQ(NetDrag::GetHeldCount(), 0);
  EXPECT_EQ(mPeer.Drain().size(), 1u);
}

// 512-byte images at 4 kilobits per second: 4096 bits each, due 1 s apart.
TEST_F(NetDragQueues, BandwidthSpacesTheImages) {
  NetDrag::SetSettings(true, 4, 0, 0);
  NetComm::Send(7, 16, Image(512, 1));
  NetComm::Send(7, 16, Image(512, 2));
  struct Case {
    double at;  // seconds since the sends
    size_t arrived;
  } cases[] = {{0.98, 0}, {1.02, 1}, {1.98, 1}, {2.02, 2}};
  double now = 0;
  size_t total = 0;
  for (const Case& c : cases) {
    Advance(c.at - now);
    now = c.at;
    total += mPeer.Drain(c.arrived > total ? 50 : 5).size();
    EXPECT_EQ(total, c.arrived) << c.at;
  }
}

// Latency holds each packet 0.2 s past its bandwidth due time; the order stays.
TEST_F(NetDragQueues, LatencyKeepsTheOrder) {
  NetDrag::SetSettings(true, 1 << 20, 200, 0);
  for (uint8_t tag = 0; tag < 6; ++tag) NetComm::Send(tag % 2 ? 8 : 7, 16, Image(40, tag));
  Advance(0.19);
  EXPECT_TRUE(mPeer.Drain(5).empty());
  Advance(0.02);
  const auto got = mPeer.Drain();
  ASSERT_EQ(got.size(), 6u);
  for (uint8_t tag = 0; tag < 6; ++tag) EXPECT_EQ(got[tag][5], tag);
}

// The settings a replayed journal gives are held as the command line's are: a damaged journal's
// bandwidth of 0 would hold every packet for ever, its negative latency be taken as none.
TEST_F(NetDragQueues, AReplayedJournalsSettingsAreHeld) {
  TempFolder folder;
  VekStateFolder::Set(folder.Path().c_str());
  VekJournal::Reset();
  VekJournal::Begin(kJournalRecord, kJournalOff);
  VekJournal* j = VekJournal::Get(kJournalFrame);
  uint8_t on = 1;
  int32_t settings[3] = {0, -500, 0};  // bandwidth, latency, loss
  j->RecordLow(&on, 1);
  j->RecordLow(settings, int(sizeof settings));
  VekJournal::End();
  VekJournal::Reset();
  VekJournal::Begin(kJournalPlayback, kJournalOff);
  NetDrag::Create(false);
  VekJournal::End();
  VekJournal::Reset();
  VekStateFolder::Set(nullptr);
  int latency = 0, bandwidth = 0, loss = 0;
  ASSERT_TRUE(NetDrag::GetSettings(latency, bandwidth, loss));
  EXPECT_EQ(bandwidth, 1);
  EXPECT_EQ(latency, 0);
  // 20 bytes at one kilobit a second: due 160/1024 s after the send.
  NetComm::Send(7, 16, Image(20, 1));
  Advance(0.15);
  EXPECT_TRUE(mPeer.Drain(5).empty());
  Advance(0.02);
  EXPECT_EQ(mPeer.Drain().size(), 1u);
}

TEST_F(NetDragQueues, LossDropsItsShare) {
  struct Case {
    int loss;
    size_t arrived;
  } cases[] = {{0, 10}, {100, 0}};
  for (const Case& c : cases) {
    NetDrag::SetSettings(true, 1 << 20, 0, c.loss);
    const int before = NetPacket::GetFreeCount();
    for (uint8_t tag = 0; tag < 10; ++tag) NetComm::Send(7, 16, Image(30, tag));
    Advance(0.05);
    EXPECT_EQ(mPeer.Drain(c.arrived ? 50 : 5).size(), c.arrived) << c.loss;
    EXPECT_EQ(NetDrag::GetHeldCount(), 0);
    EXPECT_EQ(NetPacket::GetFreeCount(), before) << c.loss;
  }
}

// On the primary host, traffic to its own host slot and its first local player loops back
// through the receive pass; nothing reaches a socket.
TEST_F(NetDragQueues, HostLoopbackNeverReachesASocket) {
  netIsHost = true;
  netHostIndex = 0;
  NetCommP::GetLocalIndex(0) = 2;
  NetCommP::Connect(2, mPeer.Addr());
  NetCommP::Connect(50, mPeer.Addr());
  for (bool drag : {false, true}) {
    NetDrag::SetSettings(drag, 3000, 100, 0);
    NetPktGroup out;
    out.WriteBits(1, 8);
    out.EndWrite();
    NetComm::Send(50, 11, &out);  // moves to the host
    out.WriteBits(2, 8);
    out.EndWrite();
    NetComm::Send(2, 12, &out);  // an update to the host's own player
    Advance(0.05);
    NetComm::Update();
    EXPECT_TRUE(mPeer.Drain(5).empty());
    NetPktGroup moves;
    ASSERT_TRUE(NetComm::Recv(moves, 11)) << drag;
    EXPECT_EQ(moves.GetFront()->GetPeer(), 2);  // from the host's own player
    NetPktGroup update;
    ASSERT_TRUE(NetComm::Recv(update, 12)) << drag;
    EXPECT_EQ(update.GetFront()->GetPeer(), 50);  // from the host
  }
}

// A relay host's traffic to its own host slot loops back too, but with the drag's latency: only
// the primary's loopback is exempt.
TEST_F(NetDragQueues, ARelaysTrafficToItsOwnHostSlotIsDragged) {
  netIsHost = false;
  netHostIndex = 2;
  NetCommP::Connect(52, mPeer.Addr());
  NetDrag::SetSettings(true, 3000, 200, 0);
  NetPktGroup out;
  out.WriteBits(1, 8);
  out.EndWrite();
  NetComm::Send(52, 11, &out);
  NetPktGroup got;
  Advance(0.1);
  NetComm::Update();
  EXPECT_FALSE(NetComm::Recv(got, 11));
  Advance(0.15);
  NetComm::Update();
  ASSERT_TRUE(NetComm::Recv(got, 11));
  EXPECT_TRUE(mPeer.Drain(5).empty());
  netHostIndex = 0;
}

// Kind 11 leaves scrambled with the peer's key; kind 24 (voice) never is.
TEST_F(NetDragQueues, OnlyScrambledKindsAreScrambled) {
  NetComm::sSessionHooks.getKey = [](int dest) { return dest == 7 ? 0x0BADF00Du : 0u; };
  NetPktGroup moves;
  moves.WriteBits(0x1234, 16);
  moves.EndWrite();
  NetComm::Send(7, 11, &moves);
  NetComm::Send(7, 24, Image(12, 9));
  const auto got = mPeer.Drain();
  ASSERT_EQ(got.size(), 2u);
  const std::vector<uint8_t> plain = wire::Plain(11, 0, 0, 1, {0x34, 0x12, 0, 0});
  EXPECT_EQ(got[0].size(), plain.size() + 4);
  EXPECT_EQ(wire::Unscramble(got[0], 0x0BADF00Du), plain);
  EXPECT_EQ(got[1].size(), 12u);
  EXPECT_EQ(got[1][0], 24);
  EXPECT_EQ(got[1][5], 9);
}

}  // namespace
