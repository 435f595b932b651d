// Voice-chat participants: voice from a peer taken in turn by its sequence numbers, a silent
// talker's input broken once, and two participants exchanging voice over the wire (the first
// one's machine sends through the transport to a test socket, whose datagrams then arrive at the
// second one's machine), with a stub encoder filling the first one's encoder output.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "net/transport/NetComm.h"
#include "net/transport/NetPacket.h"
#include "sound/ChatMessages.h"
#include "sound/GameChat.h"
#include "sound/GameSound.h"
#include "tests/net/NetFixture.h"
#include "tests/net/WireImage.h"

namespace {

constexpr uint8_t kVoiceGroup = 27;  // one LPC-10 group: four frames

// The payload of a voice packet from `source` to `target` numbered `sequence`, by the test's own
// offsets: targets (6 bytes), source, 25 bytes of numbers, position (most significant byte
// first), flags 4, then the voice bytes, each `marker`.
std::vector<uint8_t> VoicePayload(int source, int target, int sequence, uint8_t marker) {
  std::vector<uint8_t> b(37 + kVoiceGroup, marker);
  std::fill(b.begin(), b.begin() + 37, 0);
  b[target / 8] = uint8_t(1u << (target % 8));
  b[6] = uint8_t(source);
  b[7 + target / 2] = uint8_t(target % 2 == 0 ? sequence : sequence << 4);
  b[35] = marker;  // the position's lowest byte
  b[36] = 4;
  return b;
}

// The stub encoder: one packet of a group of `marker` bytes into the encoder's output.
bool Encode(PlayerChat& chat, uint8_t marker) {
  Snd::StreamSourceProducer& out = chat.GetEncoderOutput();
  Snd::StreamPacket* p = out.GetReadPacket();
  if (!p) return false;
  std::memset(p->data, marker, kVoiceGroup);
  out.PacketComplete(p, kVoiceGroup, 720, false, false, marker);
  return true;
}

// The markers of the packets waiting in a talker's ring, taken out.
std::vector<int> Heard(PlayerChat& chat, int talker) {
  std::vector<int> out;
  while (Snd::StreamPacket* p = chat.GetTalkerOutput(talker).GetPacket(0)) {
    out.push_back(p->data[0]);
    EXPECT_EQ(p->size, kVoiceGroup);
    EXPECT_EQ(p->position, p->data[0]);
    p->Release();
  }
  return out;
}

class GameChatTest : public NetFixture {
 protected:
  void SetUp() override {
    NetFixture::SetUp();
    GameSoundHooks::networkEnabled = [] { return true; };
    // The connections of an earlier test's transport are forgotten before any participant.
    GameChat::Update(0.0f);
  }
  void TearDown() override {
    GameChat::Destroy();
    GameSoundHooks::Reset();
    NetFixture::TearDown();
  }
};

}  // namespace

// Expecting 1, a packet numbered 3 is dropped and moves the expectation to 4; 4 is taken; older
// numbers are dropped until 0.25 s of refused voice have passed, then any number is taken.
TEST_F(GameChatTest, ChatVoiceFromAPeerIsTakenInTurnByItsNumbers) {
  const sockaddr_in peer = NetMakeAddr(kLocalHost, 5011);
  NetCommP::Connect(3, peer);
  auto* listener = new PlayerChat();
  listener->SetID(0);
  listener->ReceivePlayerAdd(3);
  struct Step {
    int sequence;
    bool taken;
    int expectedAfter;
  } steps[] = {{0, true, 1}, {3, false, 4}, {4, true, 5}, {2, false, 5},
               {2, false, 5}, {2, false, 5}, {2, true, 3}};
  uint8_t marker = 1;
  for (const Step& s : steps) {
    Receive(wire::Plain(kPktVoice, 0xFFFF, 0, 0, VoicePayload(3, 0, s.sequence, marker)), peer);
    GameChat::Update(0.1f);
    const std::vector<int> heard = Heard(*listener, 3);
    EXPECT_EQ(heard, s.taken ? std::vector<int>{marker} : std::vector<int>{}) << "number " << s.sequence;
    EXPECT_EQ(PlayerChat::GetClientStatus(3).expected, s.expectedAfter) << "number " << s.sequence;
    // Voice arrived for a local listener: the talker is not silent.
    EXPECT_FLOAT_EQ(PlayerChat::GetTimeSinceLastVoicePacket(3), 0.0f);
    ++marker;
  }
  // Each refusal after voice had flowed broke the talker's input (the first 3, the first 2);
  // silence of 0.3 s breaks it once more.
  const uint32_t breaks = listener->GetBreakCount(3);
  EXPECT_EQ(breaks, 2u);
  for (int i = 0; i < 6; ++i) GameChat::Update(0.1f);
  EXPECT_EQ(listener->GetBreakCount(3), breaks + 1);
  // A player this one does not listen to is not heard, and his numbers are not followed.
  Receive(wire::Plain(kPktVoice, 0xFFFF, 0, 0, VoicePayload(3, 5, 0, 99)), peer);
  GameChat::Update(0.1f);
  EXPECT_EQ(PlayerChat::GetClientStatus(3).expected, 3);
}

// Participant A (slot 1) learns that player 9 is in a team and wants to listen: it talks to him.
// Its encoded voice leaves through the transport to player 9's address, each packet numbered for
// him; at player 9's machine participant B (slot 9), listening to player 1, takes the same
// datagrams and hears A's voice in order.
TEST_F(GameChatTest, ChatTwoParticipantsExchangeVoiceInOrderOverTheWire) {
  PeerSocket machineB;
  ASSERT_TRUE(machineB.Bound());
  ASSERT_GT(NetSocket::OpenDirectSocket(true), 0);
  NetCommP::Connect(9, machineB.Addr());
  auto* a = new PlayerChat();
  a->SetID(1);
  a->SetTeam(1, -1, true);
  a->SetSendPreset(PlayerChat::kEveryone);
  a->ReceiveConfigMsg(Chat::Config(9, 1, 0, Chat::Config::kTeam, true, 1));
  a->ReceiveConfigMsg(Chat::Config(9, 1, 0, Chat::Config::kListen, true, 1));
  EXPECT_TRUE(a->GetSendTargets().Exists(9));
  EXPECT_TRUE(a->GetAcceptedListeners().Exists(9));
  EXPECT_TRUE(PlayerChat::GetHasHeadset().Exists(9));
  EXPECT_TRUE(PlayerChat::GetTeamSet(1).Exists(9));

  std::vector<std::vector<uint8_t>> voice, answers;
  for (uint8_t marker = 1; marker <= 6; marker += 3) {
    for (uint8_t m = marker; m < marker + 3; ++m) ASSERT_TRUE(Encode(*a, m));
    GameChat::Update(0.05f);
    EXPECT_EQ(a->GetEncoderQueuedPackets(), 0u);
    for (std::vector<uint8_t>& d : machineB.Drain()) (d[0] == kPktVoice ? voice : answers).push_back(d);
  }
  ASSERT_EQ(voice.size(), 6u);
  for (size_t i = 0; i < voice.size(); ++i) {
    // Behind the transport's five bytes: addressed to 9 alone, from 1, numbered 0, 1, 2, ...
    const std::vector<uint8_t>& d = voice[i];
    ASSERT_EQ(d.size(), 5u + 37u + kVoiceGroup);
    EXPECT_EQ(d[5 + 1], 1u << 1) << i;  // player 9: bit 1 of byte 1
    EXPECT_EQ(d[5 + 6], 1u);
    EXPECT_EQ(d[5 + 7 + 4] >> 4, int(i)) << i;  // player 9: the high nibble of byte 4
    EXPECT_EQ(d[5 + 36], 4u);
    EXPECT_EQ(d[5 + 37], i + 1);
  }
  // The answers to the team and listen messages (types 9 and 7) went to player 9 too.
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0][5 + 33] & 0xF, Chat::Config::kTeamAck);
  EXPECT_EQ(answers[1][5 + 33] & 0xF, Chat::Config::kListenAck);
  GameChat::Destroy();

  // Player 9's machine: A's machine is player 1 there.
  PeerSocket machineA;
  NetComm::Disconnect(9);
  NetCommP::Connect(1, machineA.Addr());
  auto* b = new PlayerChat();
  b->SetID(9);
  b->ReceivePlayerAdd(1);
  for (size_t first = 0; first < voice.size(); first += 3) {
    for (size_t i = first; i < first + 3; ++i) Receive(voice[i], machineA.Addr());
    GameChat::Update(0.05f);
    EXPECT_EQ(Heard(*b, 1), (std::vector<int>{int(first) + 1, int(first) + 2, int(first) + 3}));
  }
  EXPECT_EQ(PlayerChat::GetClientStatus(1).expected, 6);
  EXPECT_EQ(b->GetBreakCount(1), 0u);
}

// Two participants of one machine (two local players) hear each other directly, in order, and
// never through the transport.
TEST_F(GameChatTest, ChatTwoLocalParticipantsHearEachOtherDirectly) {
  auto* a = new PlayerChat();
  auto* b = new PlayerChat();
  a->SetID(1);
  b->SetID(2);
  ASSERT_EQ(GameChat::GetCount(), 2u);
  EXPECT_EQ(GameChat::GetByIndex(1), b);
  EXPECT_EQ(PlayerChat::FindByID(2), b);
  b->ReceivePlayerAdd(1);
  a->ReceivePlayerAdd(2);
  a->ReceiveConfigMsg(Chat::Config(2, 1, 0, Chat::Config::kTeam, false, 0));
  b->ReceiveConfigMsg(Chat::Config(1, 2, 0, Chat::Config::kTeam, false, 0));
  for (uint8_t m = 1; m <= 3; ++m) {
    ASSERT_TRUE(Encode(*a, m));
    ASSERT_TRUE(Encode(*b, uint8_t(10 + m)));
  }
  GameChat::Update(0.05f);
  EXPECT_EQ(Heard(*b, 1), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(Heard(*a, 2), (std::vector<int>{11, 12, 13}));
  EXPECT_EQ(Heard(*a, 1), (std::vector<int>{}));  // no local echo
  EXPECT_EQ(PlayerChat::GetClientStatus(2).nextSend, 0);
}
