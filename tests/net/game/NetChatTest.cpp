// Chat: the block's byte image, the host queue's head rule (a line waits at the head until every
// playing player has had it), the host taking the sender and the sent mask into its own hands,
// a flooding player held to his share of the host queue, team chat shown only to the sender's
// side, and malformed blocks refused without reading past the data.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "net/game/NetGame.h"
#include "net/transport/NetComm.h"
#include "net/transport/NetPktGroup.h"
#include "support/LogCapture.h"
#include "support/NetSession.h"
#include "tests/rules/BattleFixture.h"

namespace netchat_test {

struct Shown {
  std::u16string text;
  VuvColor colour;
};
std::vector<Shown> gShown;

const uint16_t* Units(const char16_t* text) { return reinterpret_cast<const uint16_t*>(text); }

std::vector<uint8_t> LE32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

// The block's bytes as the layout gives them.
std::vector<uint8_t> Record(uint32_t sender, uint32_t kind, uint64_t mask, const std::u16string& text) {
  return netsession::ChatRecord(sender, kind, mask, text);
}

std::vector<uint8_t> Prefix(const std::vector<uint8_t>& bytes, size_t n) {
  return std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(std::min(n, bytes.size())));
}

}  // namespace netchat_test

using namespace netchat_test;

class NetChat : public BattleFixture {
 protected:
  void SetUp() override {
    BattleFixture::SetUp();
    NetGame::Reset();
    NetCommP::GetLocalIndex(0) = -1;
    NetCommP::GetLocalIndex(1) = -1;
    netCurMaxPlayers = 3;
    hostPlayingMask = hostNextPlayingMask = 0b111;
    gShown.clear();
    NetGame::sChatLineHook = [](const uint16_t* text, VuvColor colour) {
      gShown.push_back({std::u16string(reinterpret_cast<const char16_t*>(text)), colour});
    };
  }
  void TearDown() override {
    NetGame::sChatLineHook = nullptr;
    NetCommP::GetLocalIndex(0) = -1;
    // A session's reset keeps its players' guests: the next fixture starts without any.
    for (int slot = 0; slot < 3; ++slot) {
      NetGameP::SetGuestOf(slot, -1);
      NetGameP::SetGuestOf(-1, slot);
    }
    NetGame::Reset();
    BattleFixture::TearDown();
  }
  BattleUnitClass trooper{"trooper"};
  static std::vector<uint8_t> ToServer() {
    NetPktGroup g;
    g.BeginWrite();
    NetGame::SendChatMessageToServer(g);
    return g.Bytes();
  }
  static std::vector<uint8_t> ToClient(int d) {
    NetPktGroup g;
    g.BeginWrite();
    NetGame::SendChatMessageToClient(g, d);
    return g.Bytes();
  }
};

// The empty block is 00 00 FF FF; "hi" is a record of 22 bytes; 63 characters make 144, the
// largest; a longer text is cut to 63.
TEST_F(NetChat, TheBlocksByteImages) {
  EXPECT_EQ(Prefix(ToServer(), 4), (std::vector<uint8_t>{0x00, 0x00, 0xFF, 0xFF}));
  NetGame::AddChatMessageToQue(false, 1, 0, Units(u"hi"), 1);
  const std::vector<uint8_t> hi = ToServer();
  EXPECT_EQ(Prefix(hi, 26), Record(1, 1, 0, u"hi"));
  EXPECT_EQ(hi[0] | hi[1] << 8, 22);
  EXPECT_TRUE(NetGame::GetQueuedChat().empty());

  const std::u16string longest(63, u'x');
  NetGame::AddChatMessageToQue(false, 1, 0, Units((longest + u"yz").c_str()), 0);
  const std::vector<uint8_t> full = ToServer();
  EXPECT_EQ(full[0] | full[1] << 8, 144);
  EXPECT_EQ(Prefix(full, 148), Record(1, 0, 0, longest));
}

// With three playing players, a line written to players 0 and 2 stays at the head (and the next
// line waits behind it) until player 1 has had it.
TEST_F(NetChat, ALineWaitsAtTheHeadUntilEveryPlayingPlayerHasHadIt) {
  NetGame::AddChatMessageToQue(true, 0, 0, Units(u"first"), 0);
  NetGame::AddChatMessageToQue(true, 0, 0, Units(u"second"), 0);
  EXPECT_EQ(Prefix(ToClient(0), 32), Prefix(Record(0, 0, 0, u"first"), 32));
  EXPECT_EQ(Prefix(ToClient(0), 4), (std::vector<uint8_t>{0x00, 0x00, 0xFF, 0xFF}));
  ToClient(2);
  ASSERT_EQ(NetGame::GetQueuedChat().size(), 2u);
  EXPECT_EQ(NetGame::GetQueuedChat()[0].sentMask, 0b101u);
  // The record carries the host's mask as it was before this destination's bit.
  EXPECT_EQ(Prefix(ToClient(1), 32), Prefix(Record(0, 0, 0b101, u"first"), 32));
  ASSERT_EQ(NetGame::GetQueuedChat().size(), 1u);
  EXPECT_EQ(NetGame::GetQueuedChat()[0].text, u"second");
}

// The host takes the sender from the packet's source (or its guest) and starts the sent mask
// itself, whatever the client wrote.
TEST_F(NetChat, TheHostReplacesAForgedSenderAndMask) {
  NetGameP::SetGuestOf(2, 1);
  struct Case {
    uint32_t written;
    int expected;
  };
  const Case cases[] = {{7, 1}, {2, 2}, {1, 1}};
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = Record(c.written, 0, 0b110, u"hello");
    NetPktGroup g(bytes);
    g.BeginRead();
    ASSERT_TRUE(NetGame::ReadChatMessageFromClient(g, 1));
    ASSERT_FALSE(NetGame::GetQueuedChat().empty());
    const NetGame::QueuedChat& line = NetGame::GetQueuedChat().back();
    EXPECT_EQ(line.sender, c.expected) << c.written;
    EXPECT_EQ(line.sentMask, 0u);
    EXPECT_TRUE(line.hostQueue);
    EXPECT_EQ(line.text, u"hello");
  }
}

// A player who floods the host with lines holds at most his share of its queue, so another
// player's line still goes out; his refused lines are warned of once, and once a line of his has
// gone out the next is taken again.
TEST_F(NetChat, AFloodingPlayerKeepsNoOtherPlayersLineOut) {
  LogCapture log;
  const auto fromClient = [](int source, const std::u16string& text) {
    const std::vector<uint8_t> bytes = Record(uint32_t(source), 0, 0, text);
    NetPktGroup g(bytes);
    g.BeginRead();
    return NetGame::ReadChatMessageFromClient(g, source);
  };
  const auto linesOf = [](int sender) {
    const auto& queue = NetGame::GetQueuedChat();
    return std::count_if(queue.begin(), queue.end(), [&](const NetGame::QueuedChat& c) { return c.sender == sender; });
  };
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(fromClient(1, u"spam"));
  ASSERT_TRUE(fromClient(2, u"hello"));
  EXPECT_EQ(linesOf(1), std::ptrdiff_t(NetGame::kMaxChatPerSender));
  ASSERT_EQ(linesOf(2), 1);
  EXPECT_EQ(NetGame::GetQueuedChat().back().text, u"hello");
  EXPECT_EQ(log.Count(), 1u);
  // The head line has gone to all three players: the flooder's next line is taken.
  for (int d = 0; d < 3; ++d) ToClient(d);
  ASSERT_TRUE(fromClient(1, u"again"));
  EXPECT_EQ(NetGame::GetQueuedChat().back().text, u"again");
  EXPECT_EQ(log.Count(), 1u);
}

// Team chat reaches every client but shows only to the sender's side, in green; chat to all
// shows everywhere in yellow, after the sender's name.
TEST_F(NetChat, TeamChatShowsOnlyToTheSendersSide) {
  SpawnManager::sSession.localPlayers = 1;
  Side(1).AddClass(&trooper, 2);
  Side(1).SetUnitCount(2);
  Side(2).AddClass(&trooper, 2);
  Side(2).SetUnitCount(2);
  SpawnManager::InitialUpdate();
  Manager().AddPlayer(1);
  Manager().AddPlayer(2);
  NetCommP::GetLocalIndex(0) = 0;
  const Character* me = Manager().FindPlayer(0);
  ASSERT_NE(me, nullptr);
  int friendSlot = -1;
  int foeSlot = -1;
  for (int slot : {1, 2}) {
    const Character* c = Manager().FindPlayer(slot);
    ASSERT_NE(c, nullptr);
    (c->GetTeamIndex() == me->GetTeamIndex() ? friendSlot : foeSlot) = slot;
  }
  if (friendSlot < 0 || foeSlot < 0) GTEST_SKIP() << "the sides were not split";
  const auto name = [&](int slot) {
    const std::string n = Manager().FindPlayer(slot)->GetName();
    return std::u16string(n.begin(), n.end());
  };
  struct Case {
    int sender;
    uint32_t kind;
    bool shown;
    VuvColor colour;
  };
  const Case cases[] = {
      {friendSlot, 1, true, VuvColor::GREEN},
      {foeSlot, 1, false, VuvColor::WHITE},
      {foeSlot, 0, true, VuvColor::YELLOW},
  };
  for (const Case& c : cases) {
    gShown.clear();
    const std::vector<uint8_t> bytes = Record(uint32_t(c.sender), c.kind, 0, u"go");
    NetPktGroup g(bytes);
    g.BeginRead();
    ASSERT_TRUE(NetGame::ReadChatMessageFromServer(g));
    if (!c.shown) {
      EXPECT_TRUE(gShown.empty());
      continue;
    }
    ASSERT_EQ(gShown.size(), 1u);
    EXPECT_EQ(gShown[0].text, name(c.sender) + u": go");
    EXPECT_EQ(gShown[0].colour, c.colour);
  }
}

// A record longer than 144 bytes is consumed whole and dropped (what follows is read in step); a
// length that is odd, too short or beyond the data is malformed; a header without the marker
// reads as no line.
TEST_F(NetChat, BadBlocksAreConsumedOrRefused) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool ok;
  };
  std::vector<uint8_t> longer = Record(1, 0, 0, std::u16string(64, u'x'));  // 146 bytes
  longer.push_back(0xAB);
  const Case cases[] = {
      {"146 bytes", longer, true},
      {"length 65535", LE32(0xFFFFFFFFu), false},
      {"length 200 without the data", LE32(0xFFFF0000u | 200u), false},
      {"length 10", Prefix(Record(1, 0, 0, u"a"), 4 + 10), false},
      {"no marker", LE32(0x00000016u), true},
  };
  for (const Case& c : cases) {
    // The length 10 record, relabelled.
    std::vector<uint8_t> bytes = c.bytes;
    if (std::string(c.what) == "length 10") bytes[0] = 10;
    NetPktGroup g(bytes);
    g.BeginRead();
    EXPECT_EQ(NetGame::ReadChatMessageFromClient(g, 1), c.ok) << c.what;
    if (std::string(c.what) == "146 bytes") {
      uint8_t next = 0;
      g.ReadBytes(&next, 1);
      EXPECT_EQ(next, 0xAB);
    }
    EXPECT_TRUE(NetGame::GetQueuedChat().empty()) << c.what;
  }
}
