#include "net/transport/NetPacket.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "NetFixture.h"
#include "WireImage.h"
#include "support/LogCapture.h"

namespace {

class NetPacketPool : public NetFixture {};

// A packet holding a plain wire image as a sender has it: header at 9, payload at 14.
NetPacket* Outgoing(const std::vector<uint8_t>& plain) {
  NetPacket* p = NetPacket::Alloc();
  NetPacket::BeginWrite(p);
  p->wireStart = 9;
  std::memcpy(p->data + 9, plain.data(), plain.size());
  p->end = int16_t(9 + int(plain.size()));
  return p;
}

// A received datagram: wire start 3.
NetPacket* Incoming(const std::vector<uint8_t>& image) {
  NetPacket* p = NetPacket::Alloc();
  p->wireStart = NetPacket::kRecvStart;
  std::memcpy(p->data + 3, image.data(), image.size());
  p->end = int16_t(3 + int(image.size()));
  return p;
}

std::vector<uint8_t> Image(const NetPacket* p) { return {p->WireImage(), p->WireImage() + p->WireLength()}; }

TEST_F(NetPacketPool, LastFreedIsFirstReused) {
  NetPacket* a = NetPacket::Get(3);
  NetPacket* b = NetPacket::Get(7);
  // Take every packet so that 3 and 7 are held, then give them back in that order.
  std::vector<NetPacket*> held;
  while (NetPacket::GetFreeCount() > 0) held.push_back(NetPacket::Alloc());
  NetPacket::Free(a);
  NetPacket::Free(b);
  EXPECT_EQ(NetPacket::Alloc(), b);
  EXPECT_EQ(NetPacket::Alloc(), a);
  EXPECT_EQ(b->next, -1);
  EXPECT_EQ(b->prev, -1);
  EXPECT_EQ(NetPacket::Get(-1), nullptr);
  EXPECT_EQ(NetPacket::Get(NetPacket::GetPoolSize()), nullptr);
}

TEST_F(NetPacketPool, TypedWritesStopAtTheEnd) {
  NetPacket* p = NetPacket::Alloc();
  NetPacket::BeginWrite(p);
  EXPECT_EQ(p->GetGroupId(), NetPacket::kNoGroup);
  p->pos = 1010;
  EXPECT_FALSE(p->Write(uint32_t{0x01020304}));
  EXPECT_EQ(p->pos, 1010);
  EXPECT_TRUE(p->Write(uint16_t{0x0102}));  // most significant byte first
  EXPECT_EQ(p->data[1010], 0x01);
  EXPECT_EQ(p->data[1011], 0x02);
  char block[8] = "abcdefg";
  p->pos = 1008;
  EXPECT_EQ(p->Write(block, 8), 4);  // the block forms move what fits
  EXPECT_EQ(p->pos, 1012);
  p->pos = 1008;
  uint32_t v = 0;
  EXPECT_TRUE(p->Read(v));
  EXPECT_EQ(v, 0x61626364u);
  NetPacket::Free(p);
}

// Reclaim frees the 50 oldest received packets first and leaves the newest waiting.
TEST_F(NetPacketPool, ReclaimFreesTheOldestReceivedFirst) {
  NetCommP::Connect(3, NetMakeAddr(kLocalHost, 4000));
  for (int i = 0; i < 60; ++i)
    Receive(wire::Plain(16, 0xFFFF, 0, 0, {uint8_t(i)}), NetMakeAddr(kLocalHost, 4000));
  ASSERT_EQ(NetCommP::GetQueuedCount(), 60);
  std::vector<NetPacket*> held;
  while (NetPacket::GetFreeCount() > 0) held.push_back(NetPacket::Alloc());
  const int size = NetPacket::GetPoolSize();
  held.push_back(NetPacket::Alloc());
  EXPECT_EQ(NetPacket::GetPoolSize(), size);  // no growth
  EXPECT_EQ(NetCommP::GetQueuedCount(), 10);
  NetPacket* oldest = NetComm::Recv(16);
  ASSERT_NE(oldest, nullptr);
  EXPECT_EQ(Payload(oldest), std::vector<uint8_t>{50});
  NetPacket::Free(oldest);
  for (NetPacket* p : held) NetPacket::Free(p);
}

// With every packet held by callers, the pool grows (with a warning) instead of handing out
// a held packet.
TEST_F(NetPacketPool, GrowsWhenEveryPacketIsHeld) {
  LogCapture log;
  std::vector<NetPacket*> held;
  while (NetPacket::GetFreeCount() > 0) held.push_back(NetPacket::Alloc());
  const int size = NetPacket::GetPoolSize();
  NetPacket* extra = NetPacket::Alloc();
  EXPECT_EQ(NetPacket::GetPoolSize(), size + NetPacket::kPoolBlock);
  EXPECT_GE(extra->self, size);
  EXPECT_TRUE(log.Contains("grown"));
  for (NetPacket* p : held) EXPECT_NE(p, extra);
}

TEST_F(NetPacketPool, ScrambleRoundTripsEveryLength) {
  std::vector<uint8_t> plain;
  for (int n = 5; n <= 1003; ++n) {
    plain.assign(size_t(n), 0);
    plain[0] = uint8_t(7 + n % 9);
    for (int i = 1; i < n; ++i) plain[size_t(i)] = uint8_t(i * 31 + n);
    NetPacket* p = Outgoing(plain);
    NetPacket::Encrypt(p, 0x89ABCDEFu);
    ASSERT_EQ(p->WireLength(), n + 4) << n;
    ASSERT_EQ(Image(p), wire::Scramble(plain, 0x89ABCDEFu)) << n;
    ASSERT_EQ(NetPacket::Decrypt(p, 0x89ABCDEFu), p) << n;
    ASSERT_EQ(p->wireStart, 9) << n;
    ASSERT_EQ(Image(p), plain) << n;
    NetPacket::Free(p);
  }
}

// Kind 7, group 0x0102, index 0, count 1, payload "AB", key 0x11223344. Adler-32 over
// 01 02 00 01 41 42: a = 0x88, b = 0xDD, so 88 00 DD 00. The image: kind, the last four plain
// bytes (00 01 41 42), plain bytes 1..2 (01 02), the sum; bytes 5 on XORed with 44 33 22 11.
TEST_F(NetPacketPool, ScrambleMatchesTheGoldenImage) {
  NetPacket* p = Outgoing({0x07, 0x01, 0x02, 0x00, 0x01, 0x41, 0x42});
  NetPacket::Encrypt(p, 0x11223344u);
  const std::vector<uint8_t> golden = {0x07, 0x00, 0x01, 0x41, 0x42, 0x45,
                                       0x31, 0xAA, 0x11, 0x99, 0x33};
  EXPECT_EQ(Image(p), golden);
  NetPacket::Free(p);
}

TEST_F(NetPacketPool, OnlyKindsSevenToFifteenAreScrambled) {
  struct Case {
    uint8_t kind;
    int length;  // plain image
    int scrambled;
  } cases[] = {{6, 12, 12}, {7, 5, 9}, {15, 12, 16}, {16, 12, 12}, {23, 12, 12}};
  for (const Case& c : cases) {
    std::vector<uint8_t> plain(size_t(c.length), 0x5A);
    plain[0] = c.kind;
    NetPacket* p = Outgoing(plain);
    NetPacket::Encrypt(p, 0x01020304u);
    EXPECT_EQ(p->WireLength(), c.scrambled) << int(c.kind);
    if (c.kind == 7) {
      // The moved four bytes of a header-only packet are its group id, index and count.
      EXPECT_EQ(std::vector<uint8_t>(p->WireImage() + 1, p->WireImage() + 5),
                std::vector<uint8_t>(plain.begin() + 1, plain.end()));
    }
    NetPacket* back = NetPacket::Decrypt(p, 0x01020304u);
    ASSERT_EQ(back, p);
    EXPECT_EQ(Image(p), plain) << int(c.kind);
    NetPacket::Free(p);
  }
}

// A scrambled datagram that cannot be undone goes back to the pool: the free count is what it
// was before the receive took a packet.
TEST_F(NetPacketPool, RefusedImagesGoBackToThePool) {
  const std::vector<uint8_t> plain = wire::Plain(11, 4, 0, 1, {1, 2, 3, 4, 5, 6});
  struct Case {
    const char* what;
    std::vector<uint8_t> image;
    uint32_t key;
  } cases[] = {
      {"wrong key", wire::Scramble(plain, 0x01020304u), 0x01020305u},
      {"short image", {11, 0, 0, 0, 1, 0, 0, 0}, 0},
      {"unscrambled kind 11 under key 0", plain, 0},
      {"flipped checksum", [&] {
         auto image = wire::Scramble(plain, 7);
         image.back() ^= 1;
         return image;
       }(), 7},
  };
  for (const Case& c : cases) {
    const int before = NetPacket::GetFreeCount();
    EXPECT_EQ(NetPacket::Decrypt(Incoming(c.image), c.key), nullptr) << c.what;
    EXPECT_EQ(NetPacket::GetFreeCount(), before) << c.what;
  }
  // Key 0 still moves the bytes and appends the sum: a peer without a key reads it back.
  NetPacket* p = Incoming(wire::Scramble(plain, 0));
  ASSERT_EQ(NetPacket::Decrypt(p, 0), p);
  EXPECT_EQ(Image(p), plain);
  NetPacket::Free(p);
}

}  // namespace
