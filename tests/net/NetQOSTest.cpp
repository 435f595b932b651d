// The connection-quality test's state machine on a host and a client, its probes answered by
// the test's own socket and its quality tags read by the receive path.

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "NetFixture.h"
#include "core/VekJournal.h"
#include "core/VekStateFolder.h"
#include "net/transport/NetQOS.h"
#include "support/TempFolder.h"
#include "tests/net/WireImage.h"

namespace {

class NetQOSTest : public NetFixture {
 protected:
  void SetUp() override {
    NetFixture::SetUp();
    NetQOS::Init();
    NetQOS::Create(false);
    NetQOS::netThrottle = 0;
    NetQOS::netMaxPlayersSupported = 0;
  }
  void TearDown() override {
    NetQOS::netThrottle = 0;
    NetQOS::netMaxPlayersSupported = 0;
    NetQOS::Create(true);
    NetQOS::Reset();
    NetFixture::TearDown();
  }
  void StartHost() {
    netIsHost = true;
    netHostIndex = 0;
    NetCommP::Connect(NetComm::kHostBase, NetMakeAddr(0, 0));
    NetQOS::BeginShell();
    NetQOS::Update(true);  // the host link is there: PingEach
  }
  static int HostUp() {
    int up = 0, down = 0;
    NetComm::GetBandwidth(NetComm::kHostBase, up, down);
    return up;
  }
};

TEST_F(NetQOSTest, AHostWithoutPlayersIsDoneInThreeSteps) {
  StartHost();
  std::vector<int> states = {NetQOS::GetState()};
  for (int i = 0; i < 3; ++i) {
    NetQOS::Update(true);
    states.push_back(NetQOS::GetState());
  }
  EXPECT_EQ(states, (std::vector<int>{3, 4, 5, 6}));
  EXPECT_TRUE(NetQOS::IsDone());
}

// The overrides come from the command line or a replayed journal: one that is no positive count
// overrides nothing, and one whose rate passes 32 bits is held there (the sanitizer stops an
// overflow), so that the host's upstream, pipe 1's rate, stays a positive rate.
TEST_F(NetQOSTest, TheOverridesReplaceTheMeasuredUpstream) {
  struct Case {
    int throttle;
    int players;
    int up;
  };
  const int kMax = std::numeric_limits<int32_t>::max();
  for (const Case& c : {Case{256, 0, 262144}, Case{0, 8, 327680}, Case{256, 8, 262144}, Case{-256, 8, 327680},
                        Case{-1, -8, 65536}, Case{3000000, 0, kMax}, Case{0, 100000, kMax},
                        Case{kMax, kMax, kMax}}) {
    SCOPED_TRACE(testing::Message() << c.throttle << " " << c.players);
    NetQOS::netThrottle = c.throttle;
    NetQOS::netMaxPlayersSupported = c.players;
    NetComm::SetBandwidth(NetComm::kHostBase, 65536, 65536);  // as a record starts
    StartHost();
    while (NetQOS::GetState() != NetQOS::kDone) NetQOS::Update(true);
    EXPECT_EQ(HostUp(), c.up);
    EXPECT_EQ(NetComm::GetPipeRate(1), c.up);
  }
}

TEST_F(NetQOSTest, AChangeFoundOutsideTheLobbyIsReportedAgainByTheNextLobbyStep) {
  StartHost();
  bool changed = false;
  while (NetQOS::GetState() != NetQOS::kDone) changed = NetQOS::Update(false) || changed;
  EXPECT_TRUE(changed);
  EXPECT_TRUE(NetQOS::Update(true));
  EXPECT_FALSE(NetQOS::Update(true));
}

// Eight answers each 0.125 s after their probe: a ping of 125 ms.
TEST_F(NetQOSTest, EightAnswersAnEighthOfASecondLateGiveAPingOf125) {
  PeerSocket player;
  ASSERT_GT(NetSocket::OpenDirectSocket(false), 0);
  NetCommP::Connect(1, player.Addr());
  StartHost();
  uint16_t id = 0;
  int answered = 0;
  for (int step = 0; step < 40 && answered < 8; ++step) {
    NetQOS::Update(true);
    for (const auto& image : player.Drain(5)) {
      if (image.size() < 7 || image[0] != kPktQosProbe || image[5] != NetQOS::kPingEach) continue;
      Advance(0.125);
      Receive(wire::Plain(kPktQosAnswer, id++, 0, 1, {image[5], image[6]}), player.Addr());
      ++answered;
    }
  }
  NetQOS::Update(true);
  EXPECT_EQ(answered, 8);
  EXPECT_EQ(NetComm::GetPing(1), 125);
}

// A listening client strips the two tag bytes and parses the tagged packet; an idle machine
// leaves a tagged packet as it came.
TEST_F(NetQOSTest, AListeningClientStripsQualityTags) {
  PeerSocket host;
  NetCommP::Connect(NetComm::kHostBase, host.Addr());
  std::vector<uint8_t> tagged = {kPktQosTag, 0x42};
  const std::vector<uint8_t> inner = wire::Plain(kPktHostControl, 3, 0, 1, {0xAB, 0xCD, 0, 0});
  tagged.insert(tagged.end(), inner.begin(), inner.end());

  Receive(tagged, host.Addr());
  NetComm::Update();
  EXPECT_EQ(NetComm::Recv(kPktHostControl), nullptr);
  NetPacket* raw = NetComm::Recv(kPktQosTag);
  EXPECT_NE(raw, nullptr);
  NetPacket::Free(raw);

  NetQOS::BeginShell();
  NetQOS::Update(true);
  ASSERT_EQ(NetQOS::GetState(), NetQOS::kListen);
  Receive(tagged, host.Addr());
  NetPktGroup g;
  ASSERT_TRUE(NetComm::Recv(g, kPktHostControl));
  EXPECT_EQ(g.ReadBits(16), 0xCDABu);
  g.Free();
  EXPECT_TRUE(NetQOS::IsDone());
}

// A tag carries its packet past the scramble's check. A client listens from its lobby through the
// mission, so a kind that travels scrambled (7 to 15: lobby moves, launch and load, updates,
// relay and replica traffic) found inside a tag from the host's address is dropped unread, bare
// or scrambled, under the host's key or none: no machine sends one.
TEST_F(NetQOSTest, AListeningClientDropsAScrambledKindInsideATag) {
  PeerSocket host;
  NetCommP::Connect(NetComm::kHostBase, host.Addr());
  NetQOS::BeginShell();
  NetQOS::Update(true);
  NetQOS::Create(true);  // the mission begins: the client goes on listening
  ASSERT_EQ(NetQOS::GetState(), NetQOS::kListen);
  static uint32_t key = 0;
  NetComm::sSessionHooks.getKey = [](int) { return key; };
  struct Case {
    uint8_t kind;
    uint32_t key;
    bool scrambled;
  };
  const Case cases[] = {{kPktShellMove, 0, false}, {kPktLaunch, 0, true},   {kPktWaitAnswer, 0x5A17u, false},
                        {kPktUpdate, 0x5A17u, false}, {kPktUpdate, 0x5A17u, true}, {kPktReplica, 0, false}};
  uint16_t id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.kind));
    key = c.key;
    const bool lone = c.kind == kPktShellMove || c.kind == kPktLaunch;
    std::vector<uint8_t> inner = wire::Plain(c.kind, lone ? 0xFFFF : id++, 0, lone ? 0 : 1, {0xAB, 0xCD, 0, 0});
    if (c.scrambled) inner = wire::Scramble(inner, c.key);
    std::vector<uint8_t> tagged = {kPktQosTag, 0x42};
    tagged.insert(tagged.end(), inner.begin(), inner.end());
    Receive(tagged, host.Addr());
    EXPECT_EQ(NetCommP::GetQueuedCount(), 0);
    NetPktGroup g;
    EXPECT_FALSE(NetComm::Recv(g, c.kind));
    // The same packet as its host sends it, scrambled and untagged, is taken.
    Receive(wire::Scramble(wire::Plain(c.kind, lone ? 0xFFFF : id++, 0, lone ? 0 : 1, {0xAB, 0xCD, 0, 0}), c.key),
            host.Addr());
    NetPacket* p = NetComm::Recv(c.kind);
    ASSERT_NE(p, nullptr);
    NetPacket::Free(p);
  }
}

// Nor does a tag pass what the receive pass itself refuses or no machine tags: a kind beyond the
// last, another tag, a LAN find or find answer (those are broadcast, never sent to a player).
// Each is dropped with its packet back in the pool; a kind a tag does carry is still taken.
TEST_F(NetQOSTest, AListeningClientDropsAKindNoTagCarries) {
  PeerSocket host;
  NetCommP::Connect(NetComm::kHostBase, host.Addr());
  NetQOS::BeginShell();
  NetQOS::Update(true);
  ASSERT_EQ(NetQOS::GetState(), NetQOS::kListen);
  auto tagged = [](uint8_t kind) {
    std::vector<uint8_t> image = {kPktQosTag, 0x42};
    const std::vector<uint8_t> inner = wire::Plain(kind, 0xFFFF, 0, 1, {0xAB, 0xCD, 0, 0});
    image.insert(image.end(), inner.begin(), inner.end());
    return image;
  };
  const int before = NetPacket::GetFreeCount();
  for (const uint8_t kind : {uint8_t(kPktKindCount), uint8_t(200), uint8_t(0xFE), uint8_t(kPktQosTag),
                             uint8_t(kPktFind), uint8_t(kPktFindAnswer)}) {
    Receive(tagged(kind), host.Addr());
    EXPECT_EQ(NetCommP::GetQueuedCount(), 0) << int(kind);
    EXPECT_EQ(NetPacket::GetFreeCount(), before) << int(kind);
  }
  Receive(tagged(kPktHostControl), host.Addr());
  EXPECT_EQ(NetCommP::GetQueuedCount(), 1);
}

// The host measuring a player's bandwidth tags what it sends him, except the kinds that travel
// scrambled: those go scrambled and untagged, as ever.
TEST_F(NetQOSTest, AMeasuringHostTagsNoScrambledKind) {
  PeerSocket player;
  ASSERT_GT(NetSocket::OpenDirectSocket(false), 0);
  NetCommP::Connect(1, player.Addr());
  StartHost();
  uint16_t id = 0;
  for (int step = 0; step < 80 && NetQOS::GetState() != NetQOS::kSendEach; ++step) {
    NetQOS::Update(true);
    for (const auto& image : player.Drain(5)) {
      if (image.size() < 7 || image[0] != kPktQosProbe) continue;
      Receive(wire::Plain(kPktQosAnswer, id++, 0, 1, {image[5], image[6]}), player.Addr());
    }
  }
  ASSERT_EQ(NetQOS::GetState(), NetQOS::kSendEach);
  NetQOS::Update(true);  // the measurement of player 1 begins: its first probes go
  player.Drain(5);
  NetComm::Send(1, kPktHostControl, Lone({1, 2, 3, 4}));
  NetComm::Send(1, kPktUpdate, Lone({5, 6, 7, 8}));
  int taggedControl = 0, bareUpdate = 0, taggedOther = 0;
  for (const auto& image : player.Drain(20)) {
    if (image.size() >= 3 && image[0] == kPktQosTag) {
      (image[2] == kPktHostControl ? taggedControl : taggedOther) += 1;
    } else if (!image.empty() && image[0] == kPktUpdate) {
      bareUpdate += wire::Unscramble(image, 0).empty() ? 0 : 1;
    }
  }
  EXPECT_EQ(taggedControl, 1);
  EXPECT_EQ(bareUpdate, 1);
  EXPECT_EQ(taggedOther, 0);
}

// A replayed lobby takes the throttle of the recorded run, whatever its own command line said,
// and settles on the same upstream.
TEST_F(NetQOSTest, AReplayedLobbyTakesTheRecordedThrottle) {
  TempFolder folder;
  VekStateFolder::Set(folder.Path().c_str());
  int ups[2] = {};
  for (VekJournalMode mode : {kJournalRecord, kJournalPlayback}) {
    VekJournal::Reset();
    VekJournal::Begin(mode, kJournalOff);
    ASSERT_TRUE(VekJournal::Get(kJournalFrame)->IsActive());
    NetQOS::netThrottle = mode == kJournalRecord ? 256 : 0;
    NetQOS::Create(false);
    StartHost();
    while (NetQOS::GetState() != NetQOS::kDone) NetQOS::Update(true);
    ups[mode == kJournalRecord ? 0 : 1] = HostUp();
    VekJournal::End();
  }
  VekJournal::Reset();
  VekStateFolder::Set(nullptr);
  EXPECT_EQ(ups[0], 262144);
  EXPECT_EQ(ups[1], 262144);
  EXPECT_EQ(NetQOS::netThrottle, 256);
}

}  // namespace
