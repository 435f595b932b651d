#include "net/transport/NetComm.h"

#include <gtest/gtest.h>

#include <vector>

#include "NetFixture.h"
#include "WireImage.h"
#include "core/VekJournal.h"
#include "core/VekStateFolder.h"
#include "core/VekValues.h"
#include "net/transport/NetPacket.h"
#include "support/RecordFile.h"
#include "support/TempFolder.h"

namespace {

class NetCommLayer : public NetFixture {
 protected:
  // Dest 3 is a connected player at this address.
  const sockaddr_in kPlayer = NetMakeAddr(kLocalHost, 5003);
  const sockaddr_in kStranger = NetMakeAddr(0x7F000002u, 5003);
  void SetUp() override {
    NetFixture::SetUp();
    NetCommP::Connect(3, kPlayer);
  }
  // A group packet of kind 19 (a group kind that is not scrambled) from the player.
  void GroupPacket(uint16_t id, uint8_t index, uint8_t count, int from = 3) {
    const sockaddr_in& a = from == 3 ? kPlayer : *NetCommP::GetAddr(from);
    Receive(wire::Plain(19, id, index, count, {uint8_t(index), uint8_t(id)}), a);
  }
};

using Bytes = std::vector<uint8_t>;

// Groups sent to a player slot carry that slot's counter; each group takes the next id.
TEST_F(NetCommLayer, GroupsCarryTheDestinationsCounter) {
  PeerSocket peer;
  ASSERT_GT(NetSocket::OpenDirectSocket(true), 0);
  NetCommP::Connect(7, peer.Addr());
  for (uint16_t expectedId = 0; expectedId < 2; ++expectedId) {
    NetPktGroup g;
    g.WriteBytes(Bytes(2500, 0x33).data(), 2500);
    g.EndWrite();
    ASSERT_EQ(g.GetCount(), 3);
    NetComm::Send(7, 19, &g);
    EXPECT_EQ(g.GetCount(), 0);
    const auto got = peer.Drain();
    ASSERT_EQ(got.size(), 3u);
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(Bytes(got[i].begin(), got[i].begin() + 5), wire::Plain(19, expectedId, uint8_t(i), 3));
    }
  }
}

TEST_F(NetCommLayer, GroupsToTheBroadcastCarryIdZero) {
  const uint16_t port = FreePortPair();
  NetSocket::GetSettings().broadcastPort = port;
  NetSocket::GetSettings().broadcastAddr = 0x7FFFFFFFu;  // 127.255.255.255
  PeerSocket listener(port, INADDR_ANY, true);
  ASSERT_TRUE(NetSocket::OpenBroadcastSockets());
  NetPktGroup g;
  g.WriteBits(1, 1);
  g.EndWrite();
  NetComm::Send(NetComm::kBroadcast, 1, &g);
  const auto got = listener.Drain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(Bytes(got[0].begin(), got[0].begin() + 5), wire::Plain(1, 0, 0, 1));
}

TEST_F(NetCommLayer, GroupsReassembleInIndexOrder) {
  struct Case {
    const char* what;
    std::vector<int> order;  // index of each arriving packet
    int completesAt;         // arrival that completes the group (0-based)
  } cases[] = {
      {"2, 0, 1", {2, 0, 1}, 2},
      {"0, 0 again, 1, 2", {0, 0, 1, 2}, 3},
      {"a lone one-packet group", {0}, 0},
  };
  uint16_t id = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint8_t count = uint8_t(c.order.size() == 4 ? 3 : c.order.size());
    NetPktGroup out;
    for (size_t i = 0; i < c.order.size(); ++i) {
      GroupPacket(id, uint8_t(c.order[i]), count);
      EXPECT_EQ(NetComm::Recv(out, 19), int(i) == c.completesAt);
    }
    ASSERT_EQ(out.GetCount(), count);
    int index = 0;
    for (NetPacket* p = out.GetFront(); p; p = p == out.GetBack() ? nullptr : NetPacket::Get(p->next)) {
      EXPECT_EQ(p->GetIndex(), index++);
      EXPECT_EQ(p->GetPeer(), 3);
    }
    EXPECT_EQ(NetCommP::GetPendingCount(), 0);
    ++id;
  }
  // A duplicate replaces the earlier copy: the pool gets the first one back.
  const int before = NetPacket::GetFreeCount();
  GroupPacket(50, 0, 2);
  GroupPacket(50, 0, 2);
  NetPktGroup none;
  EXPECT_FALSE(NetComm::Recv(none, 19));
  EXPECT_EQ(NetPacket::GetFreeCount(), before - 1);
}

// Another kind is never handed out by a group receive, and a lone-packet receive by kind
// takes only its kinds.
TEST_F(NetCommLayer, ReceivesTakeOnlyTheirKinds) {
  Receive(wire::Plain(16, 0xFFFF, 0, 0, {1}), kPlayer);
  Receive(wire::Plain(17, 0xFFFF, 0, 0, {2}), kPlayer);
  GroupPacket(5, 0, 2);
  NetPktGroup g;
  EXPECT_FALSE(NetComm::Recv(g, 19));  // incomplete
  EXPECT_EQ(NetComm::Recv(12, 28), nullptr);
  NetPacket* p = NetComm::Recv(18, 17);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->GetKind(), 17);
  NetPacket::Free(p);
  p = NetComm::RecvRange(10, 16);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Payload(p), Bytes{1});
  NetPacket::Free(p);
}

// A pending group is freed once its peer's ids are 255 to 510 ahead (modulo 65536).
TEST_F(NetCommLayer, StaleGroupsAreFreed) {
  struct Case {
    uint16_t pending, incoming;
    bool freed;
  } cases[] = {{100, 400, true}, {100, 300, false}, {100, 355, true}, {100, 611, false},
               {65500, 220, true}, {65500, 100, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pending << " then " << c.incoming);
    NetComm::Disconnect(3);
    NetCommP::Connect(3, kPlayer);
    GroupPacket(c.pending, 0, 2);
    NetPktGroup g;
    EXPECT_FALSE(NetComm::Recv(g, 19));
    GroupPacket(c.incoming, 0, 2);
    EXPECT_FALSE(NetComm::Recv(g, 19));
    EXPECT_EQ(NetCommP::GetPendingCount(), c.freed ? 1 : 2);
    GroupPacket(c.pending, 1, 2);  // completes only when the pending group survived
    EXPECT_EQ(NetComm::Recv(g, 19), !c.freed);
  }
}

// One peer holds at most 16 pending groups: the 17th frees its oldest.
TEST_F(NetCommLayer, APeerHoldsAtMostSixteenPendingGroups) {
  NetPktGroup g;
  for (uint16_t id = 0; id < 17; ++id) {
    GroupPacket(id, 0, 2);
    EXPECT_FALSE(NetComm::Recv(g, 19));
  }
  EXPECT_EQ(NetCommP::GetPendingCount(), 16);
  GroupPacket(0, 1, 2);  // the oldest is gone: this starts a new group
  EXPECT_FALSE(NetComm::Recv(g, 19));
  GroupPacket(16, 1, 2);
  EXPECT_TRUE(NetComm::Recv(g, 19));
}

// A peer that sends many large groups and never completes one holds at most 128 packets in
// them (his oldest groups go first): the pool is never driven to reclaim, so another peer's
// unfinished group survives and completes, and the flooding peer's newest group still can.
TEST_F(NetCommLayer, APeersUnfinishedGroupsHoldAtMostHalfThePool) {
  NetCommP::Connect(4, NetMakeAddr(kLocalHost, 5004));
  NetPktGroup g;
  GroupPacket(7, 0, 2, 4);
  EXPECT_FALSE(NetComm::Recv(g, 19));
  const int pool = NetPacket::GetPoolSize();
  uint16_t id = 100;
  for (int group = 0; group < 5; ++group, ++id) {
    for (uint8_t index = 0; index < 100; ++index) {
      GroupPacket(id, index, 126);
      EXPECT_FALSE(NetComm::Recv(g, 19));
      ASSERT_GE(NetPacket::GetFreeCount(), pool - 1 - NetComm::kPendingPacketsPerPeer);
    }
  }
  EXPECT_EQ(NetPacket::GetPoolSize(), pool);
  GroupPacket(7, 1, 2, 4);
  ASSERT_TRUE(NetComm::Recv(g, 19));
  EXPECT_EQ(g.GetFront()->GetPeer(), 4);
  g.Free();
  --id;
  for (uint8_t index = 100; index < 126; ++index) GroupPacket(id, index, 126);
  bool complete = false;
  for (int i = 0; i < 26 && !complete; ++i) complete = NetComm::Recv(g, 19);
  EXPECT_TRUE(complete);
  EXPECT_EQ(g.GetCount(), 126);
}

// Joins and queries come from anybody, each address on a join slot of its own. Eight strangers
// sending "first packets" of larger joins and queries, sixteen each, read by the lobby as it
// reads its joins and queries, would hold every pending slot for good: a player's group could
// then never be reassembled. A kind that travels as one packet starts no group.
TEST_F(NetCommLayer, LoneKindsClaimingAGroupHoldNoPendingSlot) {
  NetPktGroup g;
  for (const int kind : {kPktJoin, kPktQuery}) {
    SCOPED_TRACE(kind);
    const int before = NetPacket::GetFreeCount();
    for (uint32_t stranger = 0; stranger < 8; ++stranger) {
      const sockaddr_in from = NetMakeAddr(0x7F000100u + stranger, 6000);
      for (uint16_t id = 0; id < 16; ++id) Receive(wire::Plain(uint8_t(kind), id, 0, 2, {1}), from);
      while (NetComm::Recv(g, kind)) g.Free();
    }
    EXPECT_EQ(NetCommP::GetPendingCount(), 0);
    EXPECT_EQ(NetPacket::GetFreeCount(), before);
    GroupPacket(40, 1, 2);
    EXPECT_FALSE(NetComm::Recv(g, 19));
    GroupPacket(40, 0, 2);
    ASSERT_TRUE(NetComm::Recv(g, 19));
    EXPECT_EQ(g.GetCount(), 2);
    g.Free();
  }
  // One packet of its own is still taken, as every lone packet is sent.
  Receive(wire::Plain(kPktJoin, 0xFFFF, 0, 1, {5}), kStranger);
  ASSERT_TRUE(NetComm::Recv(g, kPktJoin));
  EXPECT_GE(g.GetFront()->GetPeer(), NetComm::kJoinBase);
}

TEST_F(NetCommLayer, HostKindsComeOnlyFromHostRecords) {
  NetCommP::Connect(52, NetMakeAddr(kLocalHost, 5052));
  NetCommP::Connect(9, NetMakeAddr(kLocalHost, 5009));
  NetCommP::GetConnected(9) = false;  // a record left from before, its address still set
  struct Case {
    const char* what;
    uint8_t kind;
    sockaddr_in from;
    int peer;  // -1: dropped
  } cases[] = {
      {"kind 12 from a player's address", 12, kPlayer, -1},
      {"kind 11 from host record 52", 11, NetMakeAddr(kLocalHost, 5052), 52},
      {"kind 12 from host record 52", 12, NetMakeAddr(kLocalHost, 5052), 52},
      {"kind 16 from the player", 16, kPlayer, 3},
      {"kind 16 from a stranger", 16, kStranger, -1},
      {"kind 16 from a record no longer connected", 16, NetMakeAddr(kLocalHost, 5009), -1},
      {"kind 4 from a stranger gets a join slot", 4, kStranger, NetComm::kJoinBase},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> image = wire::Plain(c.kind, c.kind >= 10 && c.kind <= 12 ? 0 : 0xFFFF, 0,
                                             c.kind >= 10 && c.kind <= 12 ? 1 : 0, {9});
    if (c.kind >= 7 && c.kind <= 15) image = wire::Scramble(image, 0);
    Receive(image, c.from);
    NetPacket* p = NetComm::RecvRange(0, 27);
    if (c.peer < 0) {
      EXPECT_EQ(p, nullptr);
      continue;
    }
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetPeer(), c.peer);
    EXPECT_EQ(p->GetKind(), c.kind);
    EXPECT_EQ(Payload(p), Bytes{9});
    NetPacket::Free(p);
  }
}

// Join slots: the same address keeps its slot; a slot frees after a second of silence.
TEST_F(NetCommLayer, JoinSlotsAreKeptWhileTheSenderTalks) {
  const sockaddr_in x = NetMakeAddr(0x7F000005u, 6000);
  const sockaddr_in y = NetMakeAddr(0x7F000006u, 6000);
  const sockaddr_in z = NetMakeAddr(0x7F000007u, 6000);
  struct Case {
    double advance;
    sockaddr_in from;
    int slot;
  } cases[] = {
      {0.0, x, 61}, {0.5, x, 61}, {0.0, y, 62},
      {0.9, z, 63},  // x and y heard 0.9 s ago: their slots are kept
      {0.2, z, 63}, {0.0, y, 62},
  };
  for (const Case& c : cases) {
    if (c.advance > 0) Advance(c.advance);
    EXPECT_EQ(NetCommP::FindJoinSource(c.from), c.slot) << NetComm::GetTime();
  }
  Advance(0.5);
  EXPECT_EQ(NetCommP::FindJoinSource(NetMakeAddr(0x7F000008u, 6000)), 61);  // x's slot, reused
}

// A slot that changes hands after its sender's second of silence takes nothing of his with it:
// a Join of his still unread would be read as the new sender's and answered at his address.
TEST_F(NetCommLayer, AJoinSlotChangesHandsWithoutTheLastSendersPackets) {
  const sockaddr_in x = NetMakeAddr(0x7F000005u, 6000);
  const sockaddr_in y = NetMakeAddr(0x7F000006u, 6000);
  Receive(wire::Plain(kPktJoin, 0xFFFF, 0, 1, {0xAA}), x);
  Receive(wire::Plain(kPktQuery, 0xFFFF, 0, 1, {0xAB}), x);
  Advance(1.5);
  Receive(wire::Plain(kPktJoin, 0xFFFF, 0, 1, {0xBB}), y);
  std::vector<Bytes> read;
  while (NetPacket* p = NetComm::RecvRange(kPktQuery, kPktJoin)) {
    EXPECT_EQ(p->GetPeer(), NetComm::kJoinBase);
    const sockaddr_in* a = NetCommP::GetAddr(p->GetPeer());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(NetAddrIp(*a), NetAddrIp(y));
    read.push_back(Payload(p));
    NetPacket::Free(p);
  }
  EXPECT_EQ(read, (std::vector<Bytes>{{0xBB}}));
}

// Senders from more addresses than there are join slots (a flood of Joins from forged
// addresses) cannot keep a new sender from being heard: with every slot held, the busiest
// sender's (of equals, the one heard from least recently) is taken over, and what it had queued
// is dropped, never read as the newcomer's. A sender that asks now and then keeps its slot.
TEST_F(NetCommLayer, ANewSenderTakesTheJoinSlotOfTheBusiestSender) {
  const auto join = [](uint32_t n) { return NetMakeAddr(0x7F000100u + n, uint16_t(4000 + n)); };
  struct Case {
    const char* what;
    int busy;   // this sender sends three times (-1: everybody once)
    int taken;  // the sender whose slot the newcomer takes
  };
  const Case cases[] = {
      {"everybody once: the one heard from least recently", -1, 0},
      {"one of them floods", 7, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (uint32_t n = 0; n < uint32_t(NetComm::kJoinSlots); ++n) {
      if (n == 1) Advance(0.1);  // sender 0 heard before all the others
      for (int i = 0; i < (int(n) == c.busy ? 3 : 1); ++i) Receive(wire::Plain(4, 0xFFFF, 0, 0, {uint8_t(n)}), join(n));
    }
    Advance(0.1);
    const sockaddr_in newcomer = join(1000);
    Receive(wire::Plain(4, 0xFFFF, 0, 0, {0xEE}), newcomer);
    int read = 0;
    int newcomers = 0;
    while (NetPacket* p = NetComm::RecvRange(4, 4)) {
      ++read;
      const sockaddr_in* a = NetCommP::GetAddr(p->GetPeer());
      ASSERT_NE(a, nullptr);
      if (NetAddrPort(*a) == NetAddrPort(newcomer)) {
        EXPECT_EQ(Payload(p), Bytes{0xEE});  // not what the slot's sender had queued
        ++newcomers;
      }
      EXPECT_NE(NetAddrPort(*a), NetAddrPort(join(uint32_t(c.taken))));
      NetPacket::Free(p);
    }
    EXPECT_EQ(newcomers, 1);
    EXPECT_EQ(read, NetComm::kJoinSlots);  // the taken sender's Joins went with its slot
    for (int d = NetComm::kJoinBase; d < NetComm::kJoinBase + NetComm::kJoinSlots; ++d) NetCommP::FreeJoinSlot(d);
  }
}

TEST_F(NetCommLayer, PipesFillAgainstTheirRate) {
  struct Case {
    int pipe;
    float bits;
    int bytes;
    bool full;
  } cases[] = {{0, 1000.0f, 1000, false},  // under 1024 bits booked: never full
               {0, 520000.0f, 1000, true},  // 6000 > 524288 - 520000
               {0, 520000.0f, 700, false},  // 4200 < 4288
               {1, 10000.0f, 1000, true},   // 6000 > 15360 - 10000
               {1, 5000.0f, 1000, false}};
  for (const Case& c : cases) {
    NetComm::SetSendBits(c.pipe, c.bits);
    EXPECT_EQ(NetComm::IsPipeFull(c.pipe, c.bytes), c.full) << c.pipe << " " << c.bits;
  }
  NetComm::SetSendBits(0, 524288.0f);  // drains at 10485760 bits per second of netTime
  Advance(0.05);
  EXPECT_LT(NetComm::GetSendBits(0), 1024.0f * 4);
  Advance(0.05);
  EXPECT_EQ(NetComm::GetSendBits(0), 0.0f);
}

TEST_F(NetCommLayer, TicketsQueueThreeHoldersAtMost) {
  NetComm::GetTicket(0, 1);
  NetComm::GetTicket(1, 1);
  NetComm::GetTicket(2, 1);
  NetComm::GetTicket(3, 1);  // refused: the queue holds 3
  EXPECT_TRUE(NetComm::IsTicketReady(0, 1));
  EXPECT_FALSE(NetComm::IsTicketReady(1, 1));
  EXPECT_FALSE(NetComm::IsTicketReady(0, 0));
  NetComm::UseTicket(0, 1);
  NetComm::GetTicket(0, 1);  // to the back
  EXPECT_TRUE(NetComm::IsTicketReady(1, 1));
  NetComm::UseTicket(1, 1);
  NetComm::UseTicket(2, 1);
  EXPECT_TRUE(NetComm::IsTicketReady(0, 1));
  NetComm::UseTicket(0, 1);
  EXPECT_FALSE(NetComm::IsTicketReady(3, 1));
}

TEST_F(NetCommLayer, TheClockStepsAtLeastTenMillisecondsAndClampsStalls) {
  struct Case {
    const char* what;
    std::vector<double> waits;
    bool clamp;
    float advanced;
  } cases[] = {
      {"5 ms: no step", {0.005}, false, 0.0f},
      {"6 then 6 ms: one step of 12", {0.006, 0.006}, false, 0.012f},
      {"a 3 s stall with clamp", {3.0}, true, 0.05f},
      {"a 3 s stall without", {3.0}, false, 3.0f},
      {"1 s with clamp is kept", {1.0}, true, 1.0f},
  };
  for (const Case& c : cases) {
    Advance(0.5);  // nothing left over from the case before
    const float start = NetComm::GetTime();
    for (double w : c.waits) Advance(w, c.clamp);
    EXPECT_NEAR(NetComm::GetTime() - start, c.advanced, 0.0005f) << c.what;
  }
}

TEST_F(NetCommLayer, DisconnectResetsTheRecordAndFreesItsPackets) {
  NetCommP::Connect(5, NetMakeAddr(kLocalHost, 5005));
  NetComm::SetPing(5, 80);
  NetComm::SetPLKills(5, 4);
  NetComm::SetBandwidth(5, 1000, 2000);
  NetCommP::GetPipe(5) = 0;
  const int before = NetPacket::GetFreeCount();
  Receive(wire::Plain(16, 0xFFFF, 0, 0, {1}), NetMakeAddr(kLocalHost, 5005));
  Receive(wire::Plain(19, 1, 0, 2, {1}), NetMakeAddr(kLocalHost, 5005));
  NetPktGroup g;
  EXPECT_FALSE(NetComm::Recv(g, 19));  // pending
  NetComm::Disconnect(5);
  NetComm::Send(5, 16, Lone({1, 2}));  // queued for a slot nobody holds
  NetCommP::Connect(5, NetMakeAddr(kLocalHost, 5005));
  NetComm::Disconnect(5);

  struct Case {
    const char* what;
    int value, expected;
  } cases[] = {
      {"ping", NetComm::GetPing(5), 250},
      {"pipe", NetComm::GetPipe(5), 1},
      {"kills", NetComm::GetPLKills(5), 0},
      {"connected", NetComm::IsConnected(5), 0},
      {"port", NetAddrPort(*NetCommP::GetAddr(5)), 0},
      {"free packets", NetPacket::GetFreeCount(), before},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value, c.expected) << c.what;
  int up = 0, down = 0;
  NetComm::GetBandwidth(5, up, down);
  EXPECT_EQ(up, 65536);
  EXPECT_EQ(down, 65536);
}

// A state entered outside a network session makes this machine the host of its own game, with
// local players in the first slots of its views; a copy the matchmaking client started to join a
// game hosted elsewhere stays a client.
TEST_F(NetCommLayer, AStateOutsideASessionMakesTheMachineItsHostUnlessLaunchedToJoin) {
  static bool launchedToJoin = false;
  NetComm::sSessionHooks.viewCount = [] { return 2; };
  NetComm::sSessionHooks.launchedToJoin = [] { return launchedToJoin; };
  netEnabled = false;
  for (bool joiner : {false, true}) {
    SCOPED_TRACE(joiner);
    launchedToJoin = joiner;
    netIsHost = false;
    NetComm::Create(false);
    EXPECT_EQ(netIsHost, !joiner);
    EXPECT_EQ(NetComm::GetLocalIndex(0), 0);
    EXPECT_EQ(NetComm::GetLocalIndex(1), 1);
  }
  netEnabled = true;
}

// Whether anyone among the first n destinations is connected: every destination counts, the
// first, the last asked, one in the middle of the words read, none past n, however
// connected (a connect, the record's flag set directly, cleared by a disconnect).
TEST_F(NetCommLayer, AnyConnectedSeesEachDestinationUpToTheCountAsked) {
  NetComm::Disconnect(3);
  EXPECT_FALSE(NetComm::AnyConnected(NetComm::kDestCount));
  struct Case {
    int dest;
    int count;
    bool expected;
  };
  const Case cases[] = {
      {0, 1, true},   {0, 0, false},  {7, 8, true},   {7, 7, false},  {8, 9, true},
      {12, 50, true}, {49, 50, true}, {50, 50, false}, {58, 59, true}, {58, 100, true},
      {20, -1, false},
  };
  for (const Case& c : cases) {
    for (bool direct : {false, true}) {
      if (direct) {
        NetCommP::GetConnected(c.dest) = true;
      } else {
        NetCommP::Connect(c.dest, NetMakeAddr(kLocalHost, uint16_t(6000 + c.dest)));
      }
      EXPECT_EQ(NetComm::AnyConnected(c.count), c.expected) << c.dest << " of " << c.count;
      NetComm::Disconnect(c.dest);
      EXPECT_FALSE(NetComm::AnyConnected(NetComm::kDestCount)) << c.dest;
    }
  }
}

// Bad datagrams are each dropped: nothing queued, nothing pending, every packet back in the
// pool; the sanitizers watch that nothing outside the datagram is read.
TEST_F(NetCommLayer, BadDatagramsAreDropped) {
  auto scrambled = [](std::vector<uint8_t> plain) { return wire::Scramble(plain, 0); };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    sockaddr_in from;
  } cases[] = {
      {"truncated header", {16, 0xFF, 0xFF}, kPlayer},
      {"kind 28", wire::Plain(28, 0xFFFF, 0, 0, {1, 2}), kPlayer},
      {"kind 255", wire::Plain(255, 0xFFFF, 0, 0), kPlayer},
      {"index not below count", wire::Plain(19, 3, 2, 2, {1}), kPlayer},
      {"count 0", wire::Plain(19, 3, 0, 0, {1}), kPlayer},
      {"scrambled group kind with count 0", scrambled(wire::Plain(11, 3, 0, 0, {1})), kPlayer},
      {"oversize", std::vector<uint8_t>(1010, 16), kPlayer},
      {"short scrambled", {11, 0, 0, 0, 1, 7, 7, 7}, kPlayer},
      {"bad checksum", [&] {
         auto image = scrambled(wire::Plain(11, 3, 0, 1, {1, 2, 3}));
         image[6] ^= 0x40;
         return image;
       }(), kPlayer},
      {"unknown source", wire::Plain(16, 0xFFFF, 0, 0, {1}), kStranger},
      {"host kind from a player", scrambled(wire::Plain(12, 3, 0, 1, {1})), kPlayer},
      {"service byte", {0xFE, 1, 2, 3, 4, 5}, kPlayer},
      {"LAN find (taken by the lobby)", wire::Plain(0, 0xFFFF, 0, 0), kStranger},
  };
  const int before = NetPacket::GetFreeCount();
  for (const Case& c : cases) {
    Receive(c.bytes, c.from);
    EXPECT_EQ(NetCommP::GetQueuedCount(), 0) << c.what;
    EXPECT_EQ(NetCommP::GetPendingCount(), 0) << c.what;
    EXPECT_EQ(NetPacket::GetFreeCount(), before) << c.what;
  }
  Receive(wire::Plain(16, 0xFFFF, 0, 0, {1}), kPlayer);  // the same path takes a good one
  EXPECT_EQ(NetCommP::GetQueuedCount(), 1);
}

// A recorded receive pass plays back without a socket: the port the recorded run opened comes
// back from the journal, and the same datagrams from the same source reach the queue again.
TEST_F(NetCommLayer, ReceivedDatagramsReplayFromTheJournal) {
  TempFolder folder;
  VekStateFolder::Set(folder.Path().c_str());
  PeerSocket peer;
  std::vector<std::vector<uint8_t>> payloads[2];
  int ports[2] = {};
  for (VekJournalMode mode : {kJournalRecord, kJournalPlayback}) {
    VekJournal::Reset();
    VekJournal::Begin(mode, kJournalOff);
    ASSERT_TRUE(VekJournal::Get(kJournalFrame)->IsActive());
    NetComm::Create(false);
    NetCommP::Connect(3, peer.Addr());
    const int port = NetSocket::OpenDirectSocket(false);
    ports[mode == kJournalRecord ? 0 : 1] = port;
    if (mode == kJournalRecord) {
      ASSERT_GT(port, 0);
      peer.SendTo(uint16_t(port), wire::Plain(16, 0xFFFF, 0, 0, {1, 2}));
      peer.SendTo(uint16_t(port), wire::Plain(16, 0xFFFF, 0, 0, {3}));
      usleep(20000);
    }
    NetComm::Update();
    NetSocket::CloseDirectSocket();
    while (NetPacket* p = NetComm::Recv(16)) {
      EXPECT_EQ(p->GetPeer(), 3);
      payloads[mode == kJournalRecord ? 0 : 1].push_back(Payload(p));
      NetPacket::Free(p);
    }
    VekJournal::End();
  }
  VekJournal::Reset();
  VekStateFolder::Set(nullptr);
  EXPECT_EQ(payloads[0], (std::vector<std::vector<uint8_t>>{{1, 2}, {3}}));
  EXPECT_EQ(payloads[1], payloads[0]);
  EXPECT_EQ(ports[1], ports[0]);
}

// A damaged journal's datagram record that says its image starts elsewhere than every received
// datagram does (offset 3) is refused, and the replay of packets ends there: a start near the end
// of the one-byte offsets would put the payload's start before the packet. The records before it
// are taken as recorded.
TEST_F(NetCommLayer, AJournalRecordWithAnotherWireStartIsRefused) {
  TempFolder folder;
  VekStateFolder::Set(folder.Path().c_str());
  auto record = [](VekJournal* j, int wireStart, const std::vector<uint8_t>& image) {
    auto write = [j](std::vector<uint8_t> bytes) { j->RecordLow(bytes.data(), int(bytes.size())); };
    const int end = wireStart + int(image.size());
    write({0x93, 0x03, 0, 0});  // 915: a datagram
    write({uint8_t(end), uint8_t(end >> 8), uint8_t(wireStart)});
    write(image);
    write({uint8_t(AF_INET), 0, 0x8B, 0x13, 0x01, 0, 0, 0x7F, 0, 0, 0, 0, 0, 0, 0, 0});  // 127.0.0.1:5003
  };
  for (VekJournalMode mode : {kJournalRecord, kJournalPlayback}) {
    VekJournal::Reset();
    VekJournal::Begin(mode, kJournalOff);
    NetComm::Create(false);
    NetCommP::Connect(3, kPlayer);
    if (mode == kJournalRecord) {
      VekJournal* j = VekJournal::Get(kJournalFrame);
      record(j, 3, wire::Plain(16, 0xFFFF, 0, 0, {1}));
      record(j, 125, wire::Plain(16, 0xFFFF, 0, 0, {2}));
      std::vector<uint8_t> passEnd = {0x92, 0x03, 0, 0};  // 914
      j->RecordLow(passEnd.data(), 4);
    } else {
      NetComm::Update();
    }
    VekJournal::End();
  }
  VekJournal::Reset();
  VekStateFolder::Set(nullptr);
  EXPECT_EQ(NetCommP::GetQueuedCount(), 1);
  NetPacket* p = NetComm::Recv(16);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Payload(p), (std::vector<uint8_t>{1}));
  NetPacket::Free(p);
}

// Two runs part where their connections, receive passes or clock readings differ: each of
// these leaves its checkpoint in the full value stream.
TEST_F(NetCommLayer, ConnectionsReceivePassesAndClockReadingsAreValueChecked) {
  TempFolder folder;
  VekStateFolder::Set(folder.Path().c_str());
  VekValues::Reset();
  VekValues::Begin(kValuesWrite, kValuesOff, kValuesOff);
  NetCommP::Connect(7, kPlayer);
  NetComm::Update();
  mClock.Advance(20000);
  NetComm::AdvanceTime(false);
  NetComm::Disconnect(7);
  VekValues::End();
  const uint64_t ticks = VekClock::Now();
  std::string expected;
  auto add = [&](const auto& v) { expected.append(reinterpret_cast<const char*>(&v), sizeof v); };
  add(int32_t{7});    // the connected destination
  add(int32_t{912});  // the receive pass begins...
  add(int32_t{913});  // ...and has read every socket
  add(uint8_t{'x'});  // the clock's marker and its reading
  add(ticks);
  add(uint8_t{'#'});  // the drag moved on with the clock
  add(int32_t{7});    // the disconnected destination
  EXPECT_EQ(ReadRecordFile(folder.File("values_f_0.dat")), expected);
  VekValues::Reset();
  VekStateFolder::Set(nullptr);
}

// Every datagram's sender passes the full value stream, checked by the next receive pass
// before its closing checkpoint (where a replay takes in its recorded datagrams): a run that
// hears the same bytes from another address parts from the recording there, one that hears
// them from the same does not.
TEST_F(NetCommLayer, ADatagramsSenderIsValueChecked) {
  TempFolder folder;
  VekStateFolder::Set(folder.Path().c_str());
  const std::vector<uint8_t> datagram = wire::Plain(16, 0xFFFF, 0, 0, {1});
  VekValues::Reset();
  VekValues::Begin(kValuesWrite, kValuesOff, kValuesOff);
  Receive(datagram, kPlayer);
  NetComm::Update();
  VekValues::End();
  std::string expected;
  auto add = [&](const auto& v) { expected.append(reinterpret_cast<const char*>(&v), sizeof v); };
  add(int32_t{912});
  add(NetAddrIp(kPlayer));
  add(NetAddrPort(kPlayer));
  add(int32_t{913});
  EXPECT_EQ(ReadRecordFile(folder.File("values_f_0.dat")), expected);
  struct Case {
    const char* what;
    sockaddr_in from;
    int mismatches;
  } cases[] = {
      {"the recorded sender", kPlayer, 0},
      {"another sender", kStranger, 1},
      {"the recorded address at another port", NetMakeAddr(kLocalHost, 5004), 1},
  };
  for (const Case& c : cases) {
    VekValues::Reset();
    VekValues::Begin(kValuesCompare, kValuesOff, kValuesOff);
    Receive(datagram, c.from);
    NetComm::Update();
    EXPECT_EQ(VekValues::Get(kValuesFull)->MismatchCount(), c.mismatches) << c.what;
    VekValues::End();
    while (NetPacket* p = NetComm::Recv(16)) NetPacket::Free(p);
  }
  VekValues::Reset();
  VekStateFolder::Set(nullptr);
}

}  // namespace
