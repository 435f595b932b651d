// Voice-chat participants: voice from a peer taken in turn by its sequence numbers (packets out
// of turn dropped, forged ones silencing no talker), malformed voice packets dropped, a silent talker's input broken once,
// two participants exchanging voice over the wire (the first one's machine sends through the
// transport to a test socket, whose datagrams then arrive at the second one's machine) with a
// stub encoder filling the first one's encoder output, speech captured by one participant and
// heard by another with its pitch, the headset watch, malformed configuration packets, and a
// recorded run of voice chat played back from its journal.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/VekJournal.h"
#include "core/VekStateFolder.h"
#include "core/VekValues.h"
#include "net/transport/NetComm.h"
#include "net/transport/NetPacket.h"
#include "sound/ChatMessages.h"
#include "sound/GameChat.h"
#include "sound/GameSound.h"
#include "tests/net/NetFixture.h"
#include "tests/net/WireImage.h"
#include "tests/sound/VoiceSignals.h"
#include "support/LogCapture.h"
#include "tests/support/TempFolder.h"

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

// The markers of the packets waiting in a talker's ring, taken out. Each one's position is its
// marker, except where a test forged it (forgedPositions).
std::vector<int> Heard(PlayerChat& chat, int talker, bool forgedPositions = false) {
  std::vector<int> out;
  while (Snd::StreamPacket* p = chat.GetTalkerOutput(talker).GetPacket(0)) {
    out.push_back(p->data[0]);
    EXPECT_EQ(p->size, kVoiceGroup);
    if (!forgedPositions) {
      EXPECT_EQ(p->position, p->data[0]);
    }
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

// Packets in turn are taken at once. One out of turn is dropped and breaks the talker's input:
// 3 when 1 is expected moves the expectation to 4, and 4 is then taken; a late one or one 8 or
// more ahead moves nothing; after 0.25 s of waiting the next is taken whatever its number. A
// player this one does not listen to is not heard. Nothing is ever held.
TEST_F(GameChatTest, ChatVoiceFromAPeerIsTakenInTurnByItsNumbers) {
  constexpr float kFrame = 0.0625f;  // four frames of waiting make 0.25 s
  const sockaddr_in peer = NetMakeAddr(kLocalHost, 5011);
  NetCommP::Connect(3, peer);
  auto* listener = new PlayerChat();
  listener->SetID(0);
  listener->ReceivePlayerAdd(3);
  struct Step {
    int sequence;  // -1: nothing arrives this frame
    std::vector<int> heard;  // markers, 10 + sequence
    int expectedAfter;
    uint32_t breaks;
  };
  const Step steps[] = {
      {0, {10}, 1, 0},
      {3, {}, 4, 1},    // early: dropped, and 4 is expected
      {4, {14}, 5, 1},  // taken
      {2, {}, 5, 2},    // late: dropped, nothing moved
      {13, {}, 5, 2},   // 8 ahead: dropped, nothing moved
      {-1, {}, 5, 2},
      {-1, {}, 5, 2},   // 0.25 s waited since the late one
      {9, {19}, 10, 2},  // taken whatever its number
      {10, {20}, 11, 2},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.sequence);
    if (s.sequence >= 0) {
      Receive(wire::Plain(kPktVoice, 0xFFFF, 0, 0, VoicePayload(3, 0, s.sequence, uint8_t(10 + s.sequence))), peer);
    }
    GameChat::Update(kFrame);
    EXPECT_EQ(Heard(*listener, 3), s.heard);
    EXPECT_EQ(PlayerChat::GetClientStatus(3).expected, s.expectedAfter);
    EXPECT_EQ(PlayerChat::GetHeldCount(), 0);
    EXPECT_EQ(listener->GetBreakCount(3), s.breaks);
  }
  // Silence of 0.375 s breaks the input once more.
  for (int i = 0; i < 6; ++i) GameChat::Update(kFrame);
  EXPECT_EQ(listener->GetBreakCount(3), 3u);
  // A player this one does not listen to is not heard, and his numbers are not followed.
  Receive(wire::Plain(kPktVoice, 0xFFFF, 0, 0, VoicePayload(3, 5, 0, 99)), peer);
  GameChat::Update(0.05f);
  EXPECT_EQ(PlayerChat::GetClientStatus(3).expected, 11);
}

// Sixteen voice packets forged from a talker's address, in one frame, with numbers and stream
// positions far from his: none keeps him from being heard. His own packets, which follow one a
// frame, are heard again within two packets and from then on every one.
TEST_F(GameChatTest, ChatForgedNumbersAndPositionsSilenceNoTalker) {
  constexpr float kFrame = 0.0625f;
  const sockaddr_in peer = NetMakeAddr(kLocalHost, 5014);
  struct Case {
    const char* what;
    std::vector<int> ahead;  // each forged packet's number, ahead of the one expected then
  };
  const Case cases[] = {
      {"sixteen eight ahead", std::vector<int>(16, 8)},
      {"sixteen that run ahead", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"one in turn", {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NetCommP::Connect(3, peer);
    auto* listener = new PlayerChat();
    listener->SetID(0);
    listener->ReceivePlayerAdd(3);
    const auto real = [&peer](int i) {
      Receive(wire::Plain(kPktVoice, 0xFFFF, 0, 0, VoicePayload(3, 0, i % 16, uint8_t(10 + i))), peer);
    };
    for (int i = 0; i < 10; ++i) {
      real(i);
      GameChat::Update(kFrame);
      ASSERT_EQ(Heard(*listener, 3), std::vector<int>{10 + i});
    }
    int expected = PlayerChat::GetClientStatus(3).expected;
    for (size_t f = 0; f < c.ahead.size(); ++f) {
      const int number = (expected + c.ahead[f]) % 16;
      std::vector<uint8_t> forged = VoicePayload(3, 0, number, 99);
      forged[32] = 0x7F;  // the position's highest byte: far ahead of his
      forged[35] = uint8_t(f);
      Receive(wire::Plain(kPktVoice, 0xFFFF, 0, 0, forged), peer);
      expected = c.ahead[f] <= 7 ? (number + 1) % 16 : expected;
    }
    std::vector<int> heard;
    for (int i = 10; i < 30; ++i) {
      real(i);
      GameChat::Update(kFrame);
      for (int m : Heard(*listener, 3, true)) {
        if (m != 99) heard.push_back(m);
      }
    }
    std::vector<int> want;
    for (int i = 12; i < 30; ++i) want.push_back(10 + i);
    ASSERT_GE(heard.size(), want.size());
    EXPECT_EQ(std::vector<int>(heard.end() - long(want.size()), heard.end()), want);
    GameChat::Destroy();
    NetComm::Disconnect(3);
    GameChat::Update(0.0f);
  }
}

// Voice packets from a peer that are too short, name a slot outside the table, carry flags the
// format never sets or more voice than one delivery holds are dropped as if they never came:
// nothing is heard, nothing is held, the numbers expected are not moved, nothing is read past
// the packet (the address checks would catch it).
TEST_F(GameChatTest, ChatMalformedVoicePacketsAreDropped) {
  const sockaddr_in peer = NetMakeAddr(kLocalHost, 5012);
  NetCommP::Connect(3, peer);
  auto* listener = new PlayerChat();
  listener->SetID(0);
  listener->ReceivePlayerAdd(3);
  struct Case {
    const char* what;
    std::vector<uint8_t> payload;
    bool refused;  // by its header
  };
  std::vector<uint8_t> big = VoicePayload(3, 0, 0, 1);
  big.resize(37 + 82, 1);
  std::vector<uint8_t> badSource = VoicePayload(3, 0, 0, 1);
  badSource[6] = 60;
  std::vector<uint8_t> empty = VoicePayload(3, 0, 0, 1);  // in turn: nothing before it was taken
  empty.resize(37);
  std::vector<uint8_t> cut = VoicePayload(3, 0, 0, 1);
  cut.resize(34);
  std::vector<uint8_t> noAlways = VoicePayload(3, 0, 0, 1);
  noAlways[36] = 1;  // last, without bit 2
  std::vector<uint8_t> highFlag = VoicePayload(3, 0, 0, 1);
  highFlag[36] = 4 | 8;
  const Case cases[] = {
      {"no header", {1, 2, 3}, true},
      {"a header without the position and flags", cut, true},
      {"a source outside the table", badSource, true},
      {"82 bytes of voice", big, true},
      {"flags without bit 2", noAlways, true},
      {"flags with a bit above bit 2", highFlag, true},
      {"no voice bytes", empty, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t refused = PlayerChat::GetRefusedCount();
    Receive(wire::Plain(kPktVoice, 0xFFFF, 0, 0, c.payload), peer);
    GameChat::Update(0.05f);
    EXPECT_EQ(PlayerChat::GetRefusedCount() - refused, c.refused ? 1u : 0u);
    EXPECT_EQ(PlayerChat::GetFrameCounts().refused, c.refused ? 1u : 0u);
    EXPECT_EQ(Heard(*listener, 3), std::vector<int>{});
    EXPECT_EQ(PlayerChat::GetHeldCount(), 0);
    if (c.refused) {
      EXPECT_EQ(PlayerChat::GetClientStatus(3).expected, 0);
    }
  }
}

// A captured voice packet replayed many times is heard once: neither a flood of copies in one
// frame nor copies after the talker fell silent play it again, and no copy ages the wait of a
// packet held for its turn (which waits its frames' time, then the gap is skipped). A talker's
// slot taken by another player starts afresh: his voice from position 0 is heard.
TEST_F(GameChatTest, ChatAReplayedVoicePacketIsHeardOnceAndNeverAgesTheWait) {
  constexpr float kFrame = 0.0625f;
  const sockaddr_in peer = NetMakeAddr(kLocalHost, 5013);
  NetCommP::Connect(3, peer);
  auto* listener = new PlayerChat();
  listener->SetID(0);
  listener->ReceivePlayerAdd(3);
  const auto voice = [&peer](int sequence, uint8_t position) {
    Receive(wire::Plain(kPktVoice, 0xFFFF, 0, 0, VoicePayload(3, 0, sequence, position)), peer);
  };
  voice(0, 10);
  GameChat::Update(kFrame);
  ASSERT_EQ(Heard(*listener, 3), std::vector<int>{10});
  struct Step {
    const char* what;
    int copies;      // of packet 0 (position 10), this frame
    int sequence;    // another packet this frame (-1: none), at position 10 + sequence
    std::vector<int> heard;
    float wait;      // the reorder wait after the frame
  };
  const Step steps[] = {
      {"sixty copies in one frame", 60, -1, {}, 0.0f},
      {"one copy a frame", 1, -1, {}, 0.0f},
      {"packet 2 comes early: dropped, it waits a frame", 60, 2, {}, kFrame},
      {"copies meanwhile add nothing to its wait", 60, -1, {}, 2 * kFrame},
      {"packet 3, now expected, is taken", 60, 3, {13}, 0.0f},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    for (int i = 0; i < s.copies; ++i) voice(0, 10);
    if (s.sequence >= 0) voice(s.sequence, uint8_t(10 + s.sequence));
    GameChat::Update(kFrame);
    EXPECT_EQ(Heard(*listener, 3), s.heard);
    EXPECT_EQ(PlayerChat::GetClientStatus(3).reorderTimer, s.wait);
  }
  // Silent for a second, then the copies again: any number is taken after 0.25 s, but not a
  // packet heard before.
  for (int i = 0; i < 16; ++i) GameChat::Update(kFrame);
  for (int i = 0; i < 60; ++i) {
    voice(0, 10);
    voice(3, 13);
    GameChat::Update(kFrame);
  }
  EXPECT_EQ(Heard(*listener, 3), std::vector<int>{});
  EXPECT_EQ(PlayerChat::GetClientStatus(3).expected, 4);
  EXPECT_EQ(listener->GetBreakCount(3), 2u);  // packet 2 out of turn, then the silence, once
  // The player leaves; the next one in his slot numbers his voice from the start.
  NetComm::Disconnect(3);
  GameChat::Update(kFrame);
  NetCommP::Connect(3, peer);
  GameChat::Update(kFrame);
  listener->ReceivePlayerAdd(3);
  voice(0, 1);
  GameChat::Update(kFrame);
  EXPECT_EQ(Heard(*listener, 3), std::vector<int>{1});
}

// A copy of any of the talker's last 32 packets is refused, however far back it was taken and
// even when it carries the number expected next; the talker's next packet is heard.
TEST_F(GameChatTest, ChatACopyOfAnyOfTheLast32PacketsIsRefusedInTurn) {
  constexpr float kFrame = 0.0625f;
  const sockaddr_in peer = NetMakeAddr(kLocalHost, 5015);
  NetCommP::Connect(3, peer);
  auto* listener = new PlayerChat();
  listener->SetID(0);
  listener->ReceivePlayerAdd(3);
  const auto voice = [&peer](int sequence, uint8_t position) {
    Receive(wire::Plain(kPktVoice, 0xFFFF, 0, 0, VoicePayload(3, 0, sequence, position)), peer);
  };
  for (int i = 0; i < 32; ++i) {
    voice(i % 16, uint8_t(10 + i));
    GameChat::Update(kFrame);
    ASSERT_EQ(Heard(*listener, 3), std::vector<int>{10 + i});
  }
  for (int back : {1, 2, 3, 8, 16, 31, 32}) {
    SCOPED_TRACE(back);
    voice(PlayerChat::GetClientStatus(3).expected, uint8_t(10 + 32 - back));
    GameChat::Update(kFrame);
    EXPECT_EQ(Heard(*listener, 3), std::vector<int>{});
  }
  voice(PlayerChat::GetClientStatus(3).expected, 42);
  GameChat::Update(kFrame);
  EXPECT_EQ(Heard(*listener, 3), std::vector<int>{42});
}

// A flood of malformed voice and configuration packets, with no participant (a host without
// sound) or with one, writes at most four lines a second; the first line of each new second says
// how many were left out.
TEST_F(GameChatTest, ChatAFloodOfMalformedPacketsWritesAFewLinesASecond) {
  const sockaddr_in peer = NetMakeAddr(kLocalHost, 5014);
  NetCommP::Connect(3, peer);
  std::vector<uint8_t> big = VoicePayload(3, 0, 0, 1);
  big.resize(37 + 82, 1);
  const std::vector<uint8_t> shortConfig(20, 0);
  for (bool participant : {false, true}) {
    SCOPED_TRACE(participant);
    if (participant) (new PlayerChat())->SetID(0);
    LogCapture log;
    const uint32_t refused = PlayerChat::GetRefusedCount();
    for (int frame = 0; frame < 16; ++frame) {  // two seconds
      for (int i = 0; i < 50; ++i) {
        Receive(wire::Plain(kPktVoice, 0xFFFF, 0, 0, big), peer);
        Receive(wire::Plain(kPktVoiceConfig, 0xFFFF, 0, 0, shortConfig), peer);
      }
      GameChat::Update(0.125f);
    }
    EXPECT_EQ(PlayerChat::GetRefusedCount() - refused, 1600u);
    EXPECT_EQ(log.CountOf("voice chat: "), 8);
    EXPECT_EQ(log.CountOf("voice chat lines not logged)"), 1);
    GameChat::Destroy();
  }
}

// Configuration packets from a peer that are too short, name a team outside the three sets or a
// message type outside the table are dropped: the peer's team and headset are not taken, and
// nothing is answered. A good one after them is taken.
TEST_F(GameChatTest, ChatMalformedConfigurationPacketsAreDropped) {
  PeerSocket machine;
  ASSERT_TRUE(machine.Bound());
  ASSERT_GT(NetSocket::OpenDirectSocket(true), 0);
  NetCommP::Connect(3, machine.Addr());
  auto* listener = new PlayerChat();
  listener->SetID(0);
  // From 3 to 0 numbered 0: 32 header bytes by the test's own offsets, then the word (most
  // significant byte first): team + 1, then headset (bit 4) and type (bits 0 to 3).
  auto config = [](uint8_t teamByte, uint8_t typeByte) {
    std::vector<uint8_t> b(34, 0);
    b[0] = 1;  // player 0
    b[6] = 3;
    b[32] = teamByte;
    b[33] = typeByte;
    return b;
  };
  std::vector<uint8_t> shortWord = config(2, 0x13);
  shortWord.resize(33);
  struct Case {
    const char* what;
    std::vector<uint8_t> payload;
    bool refused;
  };
  const Case cases[] = {
      {"no word", shortWord, true},
      {"team 3", config(4, 0x13), true},
      {"type 0", config(2, 0x10), true},
      {"type 4", config(2, 0x14), true},
      {"type 15", config(2, 0x1F), true},
      {"team 1, headset, type 3", config(2, 0x13), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t refused = PlayerChat::GetRefusedCount();
    Receive(wire::Plain(kPktVoiceConfig, 0xFFFF, 0, 0, c.payload), machine.Addr());
    GameChat::Update(0.05f);
    NetComm::Update();  // what was answered goes out
    EXPECT_EQ(PlayerChat::GetRefusedCount() - refused, c.refused ? 1u : 0u);
    EXPECT_EQ(PlayerChat::GetTeamSet(1).Exists(3), !c.refused);
    EXPECT_EQ(PlayerChat::GetHasHeadset().Exists(3), !c.refused);
    EXPECT_EQ(machine.Drain(c.refused ? 0 : 50).size(), c.refused ? 0u : 1u);  // the team's answer
  }
}

// A chat packet speaks only for a talker its sending machine holds: from player 3's address,
// packets that name player 4 (at another address) are dropped, so 3 can neither move 4 to a
// team, nor stop 4 hearing this player, nor speak as 4, nor have this machine answer 4. Player
// 7, a second local player at 3's address, may speak from there; 4 from his own address is
// heard.
TEST_F(GameChatTest, ChatAPacketSpeaksOnlyForATalkerOfItsSendingMachine) {
  PeerSocket peer3, peer4;
  ASSERT_TRUE(peer3.Bound());
  ASSERT_TRUE(peer4.Bound());
  ASSERT_GT(NetSocket::OpenDirectSocket(true), 0);
  const sockaddr_in machine3 = peer3.Addr();
  const sockaddr_in machine4 = peer4.Addr();
  NetCommP::Connect(3, machine3);
  NetCommP::Connect(7, machine3);
  NetCommP::Connect(4, machine4);
  auto* listener = new PlayerChat();
  listener->SetID(0);
  listener->SetTeam(1, -1, true);
  for (int talker : {3, 4, 7}) listener->ReceivePlayerAdd(talker);
  // Player 4 listens to this one (he asked, and was told yes) and is known in team 1.
  listener->ReceiveConfigMsg(Chat::Config(4, 0, 0, Chat::Config::kTeam, true, 1));
  listener->ReceiveConfigMsg(Chat::Config(4, 0, 0, Chat::Config::kListen, true, 1));
  ASSERT_TRUE(listener->GetAcceptedListeners().Exists(4));
  NetComm::Update();
  EXPECT_EQ(peer4.Drain(50).size(), 2u);  // the answers to his team and his wish to listen
  // To player 0 from `source`: 32 header bytes, then team + 1 and headset (bit 4) with the type.
  auto config = [](int source, uint8_t teamByte, uint8_t typeByte) {
    std::vector<uint8_t> b(34, 0);
    b[0] = 1;
    b[6] = uint8_t(source);
    b[32] = teamByte;
    b[33] = typeByte;
    return b;
  };
  struct Case {
    const char* what;
    int kind;
    std::vector<uint8_t> payload;
    sockaddr_in from;
    bool refused;
  };
  const Case cases[] = {
      {"4 moved to team 2, from 3", kPktVoiceConfig, config(4, 3, 0x13), machine3, true},
      {"4 stops listening, from 3", kPktVoiceConfig, config(4, 0, 0x18), machine3, true},
      {"4 speaks, from 3", kPktVoice, VoicePayload(4, 0, 0, 40), machine3, true},
      {"3 speaks", kPktVoice, VoicePayload(3, 0, 0, 30), machine3, false},
      {"7 speaks, from 3's address", kPktVoice, VoicePayload(7, 0, 0, 70), machine3, false},
      {"4 speaks", kPktVoice, VoicePayload(4, 0, 0, 41), machine4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t refused = PlayerChat::GetRefusedCount();
    Receive(wire::Plain(uint8_t(c.kind), 0xFFFF, 0, 0, c.payload), c.from);
    GameChat::Update(0.05f);
    NetComm::Update();  // what was answered goes out
    EXPECT_EQ(PlayerChat::GetRefusedCount() - refused, c.refused ? 1u : 0u);
    EXPECT_TRUE(peer4.Drain(0).empty());
    EXPECT_TRUE(PlayerChat::GetTeamSet(1).Exists(4));
    EXPECT_FALSE(PlayerChat::GetTeamSet(2).Exists(4));
    EXPECT_TRUE(listener->GetAcceptedListeners().Exists(4));
    const int talker = c.payload[6];
    EXPECT_EQ(Heard(*listener, talker), c.refused || c.kind != kPktVoice ? std::vector<int>{}
                                                                         : std::vector<int>{c.payload[35]});
  }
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
  EXPECT_FALSE(PlayerChat::GetTeamSet(1).Exists(9)) << "the next session is told the teams afresh";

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

namespace {

// The microphone of the capture test: a budget of samples grows with the frames' time, as a
// device's would; -1 while "unplugged".
struct Microphone {
  static inline std::vector<int16_t> speech;
  static inline size_t read = 0;
  static inline double budget = 0.0;
  static inline bool plugged = true;
  static inline int opens = 0;
  static inline int reads = 0;
  static void Reset(std::vector<int16_t> s) {
    speech = std::move(s);
    read = 0;
    budget = 0.0;
    plugged = true;
    opens = 0;
    reads = 0;
  }
  static bool Open(bool on) {
    if (on) ++opens;
    return on && plugged;
  }
  static int32_t Read(int16_t* out, uint32_t max) {
    ++reads;
    if (!plugged) return -1;
    uint32_t n = 0;
    while (n < max && budget >= 1.0) {
      out[n++] = read < speech.size() ? speech[read] : 0;
      ++read;
      budget -= 1.0;
    }
    return int32_t(n);
  }
};

struct Speaker {
  static inline std::vector<float> left;
  static void Play(const float* interleaved, uint32_t frames) {
    for (uint32_t i = 0; i < frames; ++i) left.push_back(interleaved[2 * i]);
  }
};

class GameChatCaptureTest : public GameChatTest {
 protected:
  void SetUp() override {
    GameChatTest::SetUp();
    PlayerChat::captureOpen = Microphone::Open;
    PlayerChat::captureRead = Microphone::Read;
    PlayerChat::playVoice = Speaker::Play;
    Speaker::left.clear();
  }
  void TearDown() override {
    GameChat::Destroy();
    PlayerChat::captureOpen = nullptr;
    PlayerChat::captureRead = nullptr;
    PlayerChat::playVoice = nullptr;
    GameChatTest::TearDown();
  }
  static void Frames(int n, float dt) {
    for (int i = 0; i < n; ++i) {
      Microphone::budget += 8000.0 * dt;
      GameChat::Update(dt);
    }
  }
};

}  // namespace

// Participant A captures one second of a 125 Hz voice and B, listening, hears it: the capture
// chain (gain, activity, LPC-10), the delivery, B's decoder and mixer, and the output's rate.
// What B plays lasts about as long as the speech, keeps its pitch and ends with the talk spurt.
TEST_F(GameChatCaptureTest, ChatSpeechCapturedByOneIsHeardByTheOtherWithItsPitch) {
  std::vector<int16_t> speech = voice_test::Buzz(8000, 125.0, 6000.0);
  speech.resize(8000 + 8000, 0);  // then a second of silence
  Microphone::Reset(speech);
  auto* a = new PlayerChat();
  auto* b = new PlayerChat();
  a->SetID(1);
  b->SetID(2);
  b->ReceivePlayerAdd(1);
  a->ReceiveConfigMsg(Chat::Config(2, 1, 0, Chat::Config::kTeam, true, 0));
  ASSERT_TRUE(a->GetSendTargets().Exists(2));
  ASSERT_TRUE(a->GetAcceptedListeners().Exists(2));
  ASSERT_TRUE(a->StartCapture());
  Frames(150, 0.02f);  // 3 s
  const double seconds = double(Speaker::left.size()) / PlayerChat::kOutputRate;
  // One second of speech, the detector's 0.3 s of hangover, and the frames' padding.
  EXPECT_GT(seconds, 1.0);
  EXPECT_LT(seconds, 1.6);
  ASSERT_GT(Speaker::left.size(), size_t(PlayerChat::kOutputRate));
  const std::vector<float> middle(Speaker::left.begin() + PlayerChat::kOutputRate / 4,
                                  Speaker::left.begin() + PlayerChat::kOutputRate * 3 / 4);
  EXPECT_NEAR(voice_test::PitchHz(middle, PlayerChat::kOutputRate), 125.0, 12.5);
  EXPECT_GT(voice_test::Rms(middle), 0.02);
  EXPECT_EQ(b->GetPlayedSamples(), Speaker::left.size());  // the spurt ended: counted
  EXPECT_TRUE(b->GetEndedTalkers().Exists(1));
  EXPECT_EQ(a->GetPlayedSamples(), 0u);  // no local echo
}

// The capture device goes away: for 1.6 s nothing changes, then listening is suspended (nobody
// in the receive set, the receive preset "nobody"); the microphone is tried again once a second,
// and when it is back, listening resumes with the same players, who are asked again.
TEST_F(GameChatCaptureTest, ChatTheHeadsetWatchSuspendsAndResumesListening) {
  Microphone::Reset({});
  auto* chat = new PlayerChat();
  chat->SetID(1);
  chat->ReceivePlayerAdd(4);
  chat->ReceivePlayerAdd(7);
  ASSERT_TRUE(chat->StartCapture());
  Frames(2, 0.1f);
  EXPECT_TRUE(chat->IsHeadsetConnected());
  Microphone::plugged = false;
  // Its read fails at the next frame and the node stops there; then the missing time grows by
  // 0.25 s a frame up to 1.75 s (the first step beyond 1.6 s).
  Frames(8, 0.25f);
  EXPECT_FALSE(chat->IsHeadsetConnected());
  EXPECT_TRUE(chat->IsListening());
  EXPECT_TRUE(chat->ReceivePlayerEnabled(4));
  Frames(1, 0.25f);
  EXPECT_FALSE(chat->IsListening());
  EXPECT_FALSE(chat->ReceivePlayerEnabled(4));
  EXPECT_EQ(chat->GetReceivePreset(), PlayerChat::kNobody);
  const int opens = Microphone::opens;
  EXPECT_GE(opens, 3);  // at the start, then tried again once a second
  Microphone::plugged = true;
  Frames(5, 0.25f);  // the next try finds it; the frame after, it captures again
  EXPECT_GT(Microphone::opens, opens);
  EXPECT_TRUE(chat->IsHeadsetConnected());
  EXPECT_TRUE(chat->IsListening());
  EXPECT_TRUE(chat->ReceivePlayerEnabled(4));
  EXPECT_TRUE(chat->ReceivePlayerEnabled(7));
  EXPECT_EQ(chat->GetReceivePreset(), PlayerChat::kEveryone);
}

// A run of voice chat is recorded: participant A (slot 1) captures a second of speech and talks
// to B (slot 2) on this machine, and player 3 across the network talks to B too. Played back
// from its journal, the microphone is never touched (it is unplugged now) and nothing arrives
// from the network, yet B plays exactly what it played in the recorded run and every value
// check equals its recording. A replay in which B does not listen to player 3 parts from its
// recording, and the value checks say so.
TEST_F(GameChatCaptureTest, ChatARecordedRunPlaysBackTheSameVoice) {
  TempFolder folder;
  ASSERT_TRUE(folder.Valid());
  VekStateFolder::Set(folder.Path().c_str());
  const sockaddr_in peer = NetMakeAddr(kLocalHost, 5014);
  std::vector<int16_t> speech = voice_test::Buzz(8000, 125.0, 6000.0);
  speech.resize(16000, 0);  // then a second of silence
  struct Run {
    const char* what;
    VekJournalMode journal;
    VekValuesMode values;
    bool listensToPeer;
  };
  const Run runs[] = {
      {"recorded", kJournalRecord, kValuesWrite, true},
      {"played back", kJournalPlayback, kValuesCompare, true},
      {"played back, not listening to player 3", kJournalPlayback, kValuesCompare, false},
  };
  std::vector<float> played[3];
  int mismatches[3] = {};
  int checks[3] = {};
  for (int r = 0; r < 3; ++r) {
    const Run& run = runs[r];
    SCOPED_TRACE(run.what);
    const bool recording = run.journal == kJournalRecord;
    VekJournal::Reset();
    VekValues::Reset();
    VekJournal::Begin(run.journal, kJournalOff);
    VekValues::Begin(run.values, kValuesOff, kValuesOff);
    ASSERT_EQ(VekJournal::Get(kJournalFrame)->Mode(), run.journal);
    Microphone::Reset(speech);
    Microphone::plugged = recording;
    Speaker::left.clear();
    NetCommP::Connect(3, peer);
    auto* a = new PlayerChat();
    auto* b = new PlayerChat();
    a->SetID(1);
    b->SetID(2);
    b->ReceivePlayerAdd(1);
    if (run.listensToPeer) b->ReceivePlayerAdd(3);
    a->ReceiveConfigMsg(Chat::Config(2, 1, 0, Chat::Config::kTeam, true, 0));
    EXPECT_TRUE(a->StartCapture());
    uint32_t delivered = 0;
    for (int frame = 0; frame < 150; ++frame) {  // 3 s
      if (recording && frame % 10 == 5 && frame < 100) {
        Receive(wire::Plain(kPktVoice, 0xFFFF, 0, 0, VoicePayload(3, 2, frame / 10, uint8_t(0x35 + frame))), peer);
      }
      NetComm::Update();  // the receive pass: recorded, or taken from the recording
      Microphone::budget += 8000.0 * 0.02;
      GameChat::Update(0.02f);
      delivered += PlayerChat::GetFrameCounts().delivered;
    }
    EXPECT_GT(delivered, run.listensToPeer ? 12u : 3u);  // A's packets, and player 3's ten
    GameChat::Destroy();
    played[r] = Speaker::left;
    mismatches[r] = VekValues::Get(kValuesFull)->MismatchCount();
    checks[r] = VekValues::Get(kValuesFull)->RecordCount();
    VekValues::End();
    VekJournal::End();
    if (!recording) {
      EXPECT_EQ(Microphone::opens, 0);
      EXPECT_EQ(Microphone::reads, 0);
    }
    NetComm::Disconnect(3);
  }
  VekJournal::Reset();
  VekValues::Reset();
  VekStateFolder::Set(nullptr);
  // A's second of speech and player 3's voice, over the detector's hangover and the padding.
  EXPECT_GT(played[0].size(), size_t(PlayerChat::kOutputRate));
  EXPECT_EQ(played[1], played[0]);
  EXPECT_EQ(mismatches[0], 0);
  EXPECT_EQ(mismatches[1], 0);
  EXPECT_GT(checks[1], 150);
  EXPECT_EQ(mismatches[2], 1);
  EXPECT_NE(played[2], played[0]);
}
