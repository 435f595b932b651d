// Voice chat messages and the participant-less front: the wire bytes of headers, configuration
// words and voice flags (read back by the test's own offsets), the refusal of short packets and
// of slots and teams outside the tables, the player sets' bounds, the resend schedule of the
// configuration transport, and the drain of received chat packets when no participant exists.

#include <gtest/gtest.h>

#include <vector>

#include "core/VekClock.h"
#include "net/transport/NetComm.h"
#include "net/transport/NetPacket.h"
#include "sound/ChatMessages.h"
#include "sound/GameChat.h"
#include "sound/GameSound.h"
#include "support/LogCapture.h"
#include "tests/net/NetFixture.h"
#include "tests/net/WireImage.h"

namespace {

// The packet's bytes from its write start, by the test's own count.
std::vector<uint8_t> ChatBytes(const NetPacket& p) {
  return std::vector<uint8_t>(p.data + NetPacket::kPayloadStart, p.data + p.pos);
}

NetPacket* ChatPacket() {
  NetPacket* p = NetPacket::Alloc();
  NetPacket::BeginWrite(p);
  return p;
}

class ChatMessagesTest : public NetFixture {};

}  // namespace

TEST_F(ChatMessagesTest, ChatWireBytesFollowTheLayout) {
  Chat::PlayerArray targets;
  targets.Add(3);
  targets.Add(10);
  uint8_t sequences[Chat::kPlayers] = {};
  sequences[3] = 5;
  sequences[10] = 12;
  struct Case {
    const char* what;
    int size;                                          // bytes written
    std::vector<std::pair<int, uint8_t>> bytes;        // offset, value
  };
  NetPacket* header = ChatPacket();
  ASSERT_TRUE(Chat::NetPacketHeader(7, targets, sequences).Write(*header));
  NetPacket* config = ChatPacket();
  ASSERT_TRUE(Chat::Config(7, 4, 9, Chat::Config::kTeam, true, 1).Write(*config));
  NetPacket* voice = ChatPacket();
  ASSERT_TRUE(Chat::NetStreamPacketHeader(7, targets, sequences, 0x01020304u, false, false).Write(*voice));
  NetPacket* last = ChatPacket();
  ASSERT_TRUE(Chat::NetStreamPacketHeader(7, targets, sequences, 0, true, true).Write(*last));
  const struct {
    const char* what;
    NetPacket* packet;
    Case c;
  } cases[] = {
      // targets {3, 10}: bit 3 of byte 0, bit 2 of byte 1; players 2 and 3 share sequence byte
      // 1, 10 and 11 byte 5.
      {"header", header, {"", 32, {{0, 0x08}, {1, 0x04}, {6, 7}, {7 + 1, 0x50}, {7 + 5, 0x0C}}}},
      {"configuration", config, {"", 34, {{0, 0x10}, {6, 7}, {7 + 2, 0x09}, {32, 0x02}, {33, 0x13}}}},
      {"voice", voice, {"", 37, {{32, 1}, {33, 2}, {34, 3}, {35, 4}, {36, 4}}}},
      {"last voice at a segment end", last, {"", 37, {{36, 7}}}},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> bytes = ChatBytes(*c.packet);
    ASSERT_EQ(int(bytes.size()), c.c.size) << c.what;
    for (const auto& [offset, value] : c.c.bytes) EXPECT_EQ(bytes[offset], value) << c.what << " byte " << offset;
  }
  EXPECT_EQ(Chat::Config(7, 4, 9, Chat::Config::kTeam, true, 1).GetWord(), 0x0213);
  // Read back, the same values.
  config->end = config->pos;
  NetPacket::BeginRead(config);
  Chat::Config read;
  ASSERT_TRUE(read.Read(*config));
  EXPECT_EQ(read.GetMessageType(), Chat::Config::kTeam);
  EXPECT_TRUE(read.GetHeadsetConnected());
  EXPECT_EQ(read.GetSourceTeamID(), 1);
  EXPECT_EQ(read.GetSequenceNumber(-1), 9);
  for (NetPacket* p : {header, config, voice, last}) NetPacket::Free(p);
}

TEST_F(ChatMessagesTest, ChatBadPacketsAndSlotsAreRefused) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool config;
  };
  std::vector<uint8_t> good(34, 0);
  good[6] = 3;  // source
  std::vector<uint8_t> badSource = good;
  badSource[6] = 50;
  std::vector<uint8_t> badTeam = good;
  badTeam[32] = 4;  // team 3: a fourth set
  const Case cases[] = {
      {"shorter than the header", std::vector<uint8_t>(20, 0), true},
      {"a header without its word", std::vector<uint8_t>(32, 0), true},
      {"source 50", badSource, true},
      {"team 3", badTeam, true},
      {"voice header cut", std::vector<uint8_t>(35, 0), false},
  };
  for (const Case& c : cases) {
    NetPacket* p = ChatPacket();
    p->Write(reinterpret_cast<const char*>(c.bytes.data()), int(c.bytes.size()));
    p->end = p->pos;
    p->pos = NetPacket::kPayloadStart;
    const bool ok = c.config ? Chat::Config().Read(*p) : Chat::NetStreamPacketHeader().Read(*p);
    EXPECT_FALSE(ok) << c.what;
    EXPECT_LE(p->pos, p->end) << c.what;
    NetPacket::Free(p);
  }
  Chat::PlayerArray set;
  EXPECT_FALSE(set.Add(50));
  EXPECT_FALSE(set.Add(-1));
  EXPECT_FALSE(set.Add(255));
  EXPECT_FALSE(set.Remove(-3));
  EXPECT_TRUE(set.Add(49));
  EXPECT_FALSE(set.Add(49));
  EXPECT_EQ(set.GetNumPlayers(), 1);
  // Slots 48 and 49 do not travel: a warning, and the target set on the wire leaves them out.
  LogCapture log;
  NetPacket* p = ChatPacket();
  ASSERT_TRUE(Chat::NetPacketHeader(1, 49, 3).Write(*p));
  EXPECT_EQ(ChatBytes(*p)[5], 0);
  NetPacket::Free(p);
}

TEST_F(ChatMessagesTest, ChatGetPlayerIDTakesTheLowestSlot) {
  Chat::PlayerArray seven;
  seven.Add(7);
  EXPECT_EQ(seven.GetPlayerID(true), 7);
  EXPECT_EQ(seven.GetNumPlayers(), 0);
  Chat::PlayerArray none;
  EXPECT_EQ(none.GetPlayerID(true), -1);
  Chat::PlayerArray two;
  two.Add(30);
  two.Add(2);
  EXPECT_EQ(two.GetPlayerID(false), 2);
  EXPECT_EQ(two.GetNumPlayers(), 2);
}

TEST_F(ChatMessagesTest, ChatConfigurationMessagesAreResentThenDroppedAfter30Seconds) {
  Chat::ConfigTransport::canSchedule = [](int) { return true; };
  static std::vector<uint8_t> sent;
  sent.clear();
  Chat::ConfigTransport t;
  t.MsgSchedule(Chat::Config::kTeam, 9);
  const float first = t.GetTimeToSend();
  EXPECT_GE(first, 1.0f);
  EXPECT_LT(first, 6.0f);
  auto send = [](NetPacket* p, int kind) {
    EXPECT_EQ(kind, int(kPktVoiceConfig));
    sent.push_back(uint8_t(ChatBytes(*p)[32 + 1] & 0xF));
    NetPacket::Free(p);
  };
  // Frames of 0.1 s: the sends come after the first delay, then 3, 6 and 12 s later; the
  // message, never acknowledged, is given up at the next expiry, 24 s after the last send.
  std::vector<float> times;
  float now = 0.0f, givenUp = 0.0f;
  for (int frame = 0; frame < 900; ++frame) {
    now += 0.1f;
    const size_t before = sent.size();
    t.Update(0.1f, 2, 1, false, send);
    if (sent.size() > before) times.push_back(now);
    if (givenUp == 0.0f && !t.GetPending(Chat::Config::kTeam).Exists(9)) givenUp = now;
  }
  ASSERT_EQ(times.size(), 4u);
  const float gaps[] = {3.0f, 6.0f, 12.0f};
  EXPECT_NEAR(times[0], first, 0.11f);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(times[i + 1] - times[i], gaps[i], 0.11f) << i;
  EXPECT_NEAR(givenUp - times[3], 24.0f, 0.11f);
  EXPECT_EQ(sent[0], Chat::Config::kTeam);
  // An acknowledgement with the number last sent ends the resends; a stale one does not.
  t.MsgSchedule(Chat::Config::kTalk, 4);
  const size_t sends = sent.size();
  for (int frame = 0; frame < 100 && sent.size() == sends; ++frame) t.Update(0.1f, 2, 1, false, send);
  ASSERT_EQ(sent.size(), sends + 1);
  const int sentNumber = (t.GetSequence() + 15) % 16;
  t.MsgAck(Chat::Config::kTalk, 4, (sentNumber + 1) % 16, false);
  EXPECT_TRUE(t.GetPending(Chat::Config::kTalk).Exists(4));
  t.MsgAck(Chat::Config::kTalk, 4, sentNumber, false);
  EXPECT_FALSE(t.GetPending(Chat::Config::kTalk).Exists(4));
  Chat::ConfigTransport::canSchedule = nullptr;
}

TEST_F(ChatMessagesTest, ChatWithoutAParticipantReceivedChatPacketsAreDrainedAndFreed) {
  const sockaddr_in peer = NetMakeAddr(kLocalHost, 5003);
  NetCommP::Connect(3, peer);
  GameSoundHooks::networkEnabled = [] { return true; };
  std::vector<uint8_t> voice(37 + 27, 0);
  voice[0] = 1;  // target 0
  voice[6] = 3;  // from player 3
  voice[36] = 4;
  std::vector<uint8_t> config(34, 0);
  config[0] = 1;
  config[6] = 3;
  config[33] = 3;
  Receive(wire::Plain(kPktVoice, 0xFFFF, 0, 0, voice), peer);
  Receive(wire::Plain(kPktVoiceConfig, 0xFFFF, 0, 0, config), peer);
  Receive(wire::Plain(kPktVoice, 0xFFFF, 0, 0, std::vector<uint8_t>(10, 0)), peer);  // short
  Receive(wire::Plain(16, 0xFFFF, 0, 0, {1}), peer);  // not chat: stays
  ASSERT_EQ(NetCommP::GetQueuedCount(), 4);
  const int freeBefore = NetPacket::GetFreeCount();
  const uint32_t drained = PlayerChat::GetDrainedCount(), refused = PlayerChat::GetRefusedCount();
  const float silentBefore = PlayerChat::GetTimeSinceLastVoicePacket(3);
  LogCapture log;
  GameChat::Update(0.05f);
  EXPECT_EQ(NetCommP::GetQueuedCount(), 1);
  EXPECT_EQ(NetPacket::GetFreeCount(), freeBefore + 3);
  EXPECT_EQ(PlayerChat::GetDrainedCount() - drained, 3u);
  EXPECT_EQ(PlayerChat::GetRefusedCount() - refused, 1u);
  EXPECT_TRUE(log.Contains("dropped"));
  // No local target: the talker's silence goes on.
  EXPECT_FLOAT_EQ(PlayerChat::GetTimeSinceLastVoicePacket(3), silentBefore + 0.05f);
  EXPECT_TRUE(PlayerChat::GetConnected().Exists(3));
  EXPECT_EQ(GameChat::GetCount(), 0u);
  EXPECT_EQ(PlayerChat::FindByID(3), nullptr);
  NetPacket* other = NetComm::Recv(16);
  NetPacket::Free(other);
  GameSoundHooks::Reset();
}
