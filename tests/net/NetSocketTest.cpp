#include "net/transport/NetSocket.h"

#include <gtest/gtest.h>

#include <vector>

#include "NetFixture.h"
#include "WireImage.h"
#include "net/transport/detail/ReceiveBudget.h"
#include "support/LogCapture.h"

namespace {

class NetSocketUdp : public NetFixture {};

TEST_F(NetSocketUdp, ATakenPortMovesToTheNext) {
  const uint16_t port = FreePortPair();
  ASSERT_NE(port, 0);
  PeerSocket taken(port, INADDR_ANY);
  ASSERT_TRUE(taken.Bound());
  NetSocket::GetSettings().directPort = port;
  EXPECT_EQ(NetSocket::OpenDirectSocket(true), port + 1);
  EXPECT_EQ(NetComm::GetDirectPort(), port + 1);
}

TEST_F(NetSocketUdp, ASearchUsesTheBasePlusTheLastOctet) {
  const uint16_t port = FreePortPair();
  ASSERT_GT(port, 17);
  NetSocket::GetSettings().directPort = uint16_t(port - 17);
  NetSocket::GetSettings().ownAddr = 0x7F000011u;  // 127.0.0.17
  EXPECT_EQ(NetSocket::OpenDirectSocket(false), port);
}

TEST_F(NetSocketUdp, NoPortUpTo65535IsRefused) {
  LogCapture log;
  PeerSocket taken(65535, INADDR_ANY);
  if (!taken.Bound()) GTEST_SKIP() << "port 65535 is in use here";
  NetSocket::GetSettings().directPort = 65535;
  EXPECT_EQ(NetSocket::OpenDirectSocket(true), 0);
  EXPECT_TRUE(log.Contains("no free UDP port"));
}

TEST_F(NetSocketUdp, DatagramsOver1009BytesAreDropped) {
  const int port = NetSocket::OpenDirectSocket(false);
  ASSERT_GT(port, 0);
  PeerSocket peer;
  NetCommP::Connect(4, peer.Addr());
  const int before = NetPacket::GetFreeCount();
  struct Case {
    size_t size;
    bool arrives;
  } cases[] = {{1009, true}, {1010, false}, {1500, false}, {5, true}};
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes(c.size, 0x21);
    const std::vector<uint8_t> header = wire::Plain(16, 0xFFFF, 0, 0);
    std::copy(header.begin(), header.end(), bytes.begin());
    peer.SendTo(uint16_t(port), bytes);
    usleep(20000);  // a moment for loopback delivery
    NetComm::Update();
    NetPacket* p = NetComm::Recv(16);
    EXPECT_EQ(p != nullptr, c.arrives) << c.size;
    if (p != nullptr) {
      EXPECT_EQ(p->end, int(3 + c.size));
      EXPECT_EQ(p->GetPeer(), 4);
      NetPacket::Free(p);
    }
    EXPECT_EQ(NetPacket::GetFreeCount(), before) << c.size;
  }
}

TEST_F(NetSocketUdp, ABroadcastReachesEveryListener) {
  const uint16_t port = FreePortPair();
  NetSocket::GetSettings().broadcastPort = port;
  NetSocket::GetSettings().broadcastAddr = 0x7FFFFFFFu;  // 127.255.255.255
  PeerSocket first(port, INADDR_ANY, true);
  PeerSocket second(port, INADDR_ANY, true);
  ASSERT_TRUE(first.Bound() && second.Bound());
  ASSERT_TRUE(NetSocket::OpenBroadcastSockets());
  const std::vector<uint8_t> image = wire::Plain(0, 0xFFFF, 0, 0, {1, 2, 3});
  EXPECT_EQ(NetSocket::SendSocket(NetComm::kBroadcast, image.data(), int(image.size())), 8);
  EXPECT_EQ(first.Drain(), std::vector<std::vector<uint8_t>>{image});
  EXPECT_EQ(second.Drain(), std::vector<std::vector<uint8_t>>{image});
  NetComm::Update();  // this machine's own listener hears it too
  uint32_t in = 0, out = 0;
  NetComm::GetBytes(in, out);
  EXPECT_EQ(in, 8u);
}

TEST_F(NetSocketUdp, SendsOutsideLoopbackAreRefused) {
  ASSERT_GT(NetSocket::OpenDirectSocket(false), 0);
  LogCapture log;
  NetCommP::Connect(6, NetMakeAddr(0x0A000001u, 3658));  // 10.0.0.1
  const std::vector<uint8_t> image = wire::Plain(16, 0xFFFF, 0, 0);
  EXPECT_EQ(NetSocket::SendSocket(6, image.data(), int(image.size())), -1);
  EXPECT_TRUE(log.Contains("10.0.0.1 refused"));
  NetSocket::GetSettings().broadcastAddr = 0xFFFFFFFFu;
  NetSocket::GetSettings().broadcastPort = FreePortPair();
  ASSERT_TRUE(NetSocket::OpenBroadcastSockets());
  EXPECT_EQ(NetSocket::SendSocket(NetComm::kBroadcast, image.data(), int(image.size())), -1);
  EXPECT_TRUE(log.Contains("255.255.255.255 refused"));
}

TEST_F(NetSocketUdp, TheEnvironmentOverridesPortsAndAddresses) {
  LogCapture log;
  setenv("KORVALEN_NET_DIRECT_PORT", "4100", 1);
  setenv("KORVALEN_NET_BROADCAST_PORT", "4099", 1);
  setenv("KORVALEN_NET_BROADCAST_ADDR", "127.255.255.255", 1);
  setenv("KORVALEN_NET_OWN_ADDR", "not an address", 1);
  NetSocket::ReadEnvironment();
  const NetSocket::Settings& s = NetSocket::GetSettings();
  EXPECT_EQ(s.directPort, 4100);
  EXPECT_EQ(s.broadcastPort, 4099);
  EXPECT_EQ(s.broadcastAddr, 0x7FFFFFFFu);
  EXPECT_EQ(s.ownAddr, kLocalHost);  // the malformed value is ignored
  EXPECT_TRUE(log.Contains("KORVALEN_NET_OWN_ADDR"));
  for (const char* name : {"KORVALEN_NET_DIRECT_PORT", "KORVALEN_NET_BROADCAST_PORT",
                           "KORVALEN_NET_BROADCAST_ADDR", "KORVALEN_NET_OWN_ADDR"})
    unsetenv(name);
}

// A clock that moves on by a step at every reading: each datagram the drain reads takes time.
class SteppingClock final : public VekClock {
 public:
  explicit SteppingClock(uint64_t step) : mStep(step) {}
  uint64_t Microseconds() override { return mNow += mStep; }

 private:
  uint64_t mNow = 1000000;
  uint64_t mStep;
};

// Datagrams of kind 16 from the peer, `count` of them, waiting on the direct socket.
void SendBacklog(const PeerSocket& peer, uint16_t port, int count) {
  const std::vector<uint8_t> image = wire::Plain(16, 0xFFFF, 0, 0, {7});
  for (int i = 0; i < count; ++i) peer.SendTo(port, image);
  usleep(20000);  // a moment for loopback delivery
}

int TakeKind16() {
  int n = 0;
  while (NetPacket* p = NetComm::Recv(16)) {
    NetPacket::Free(p);
    ++n;
  }
  return n;
}

// A copy starved of the processor finds a backlog on its socket: one receive pass reads all of
// it, so the copy is current again; nothing is left to be read later while newer datagrams
// queue up behind.
TEST_F(NetSocketUdp, OnePassReadsTheWholeBacklog) {
  const int port = NetSocket::OpenDirectSocket(false);
  ASSERT_GT(port, 0);
  PeerSocket peer;
  NetCommP::Connect(4, peer.Addr());
  LogCapture log;
  SendBacklog(peer, uint16_t(port), 200);
  NetComm::Update();
  EXPECT_EQ(TakeKind16(), 200);
  EXPECT_FALSE(log.Contains("a flood"));
}

// A flood is cut short: a frame's passes stop once they have read the floor's datagrams and
// spent the frame's time (each read here takes a tenth of a millisecond), warn once that more
// wait, and the next frame reads the rest.
TEST_F(NetSocketUdp, AFloodWaitsForTheNextFrame) {
  const int port = NetSocket::OpenDirectSocket(false);
  ASSERT_GT(port, 0);
  PeerSocket peer;
  NetCommP::Connect(4, peer.Addr());
  SteppingClock clock(100);
  VekClock::Install(&clock);
  LogCapture log;
  SendBacklog(peer, uint16_t(port), 200);
  NetSocket::UpdateSockets(false, true);
  NetComm::Update();
  const int first = TakeKind16();
  EXPECT_GE(first, ReceiveBudget::kFloor);
  EXPECT_LT(first, 200);
  EXPECT_TRUE(log.Contains("network: a flood"));
  NetComm::Update();
  EXPECT_EQ(TakeKind16(), 0) << "a second pass of the same frame";
  NetSocket::UpdateSockets(false, true);
  NetComm::Update();
  EXPECT_EQ(first + TakeKind16(), 200);
  VekClock::Install(&mClock);
}

}  // namespace
