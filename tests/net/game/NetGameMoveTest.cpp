// The move and turn-number coding of the network game, checked bit by bit against the wire
// format: the 11-bit turn code with its escape, the one-bit unchanged move, the move list's end
// marker and the 50-bit destination mask.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "net/game/NetGame.h"
#include "net/transport/NetPacket.h"
#include "net/transport/NetPktGroup.h"

namespace {

class NetGameMove : public ::testing::Test {
 protected:
  void SetUp() override {
    NetPacket::Init();
    NetPacket::Create();
    NetGame::Reset();
  }
  void TearDown() override { NetGame::Reset(); }

  // The stream's bits, least significant first, as the group packs them.
  static std::vector<int> Bits(NetPktGroup& group, int count) {
    const std::vector<uint8_t> bytes = group.Bytes();
    std::vector<int> bits;
    for (int i = 0; i < count; ++i) bits.push_back((bytes[size_t(i / 8)] >> (i % 8)) & 1);
    return bits;
  }
};

TEST_F(NetGameMove, TurnCodesEscapeTheTwoHighestLowBitsAndRoundTrip) {
  struct Case {
    uint32_t turn;
    int bits;  // written length
  };
  const Case cases[] = {{0, 11}, {5, 11}, {2045, 11}, {2046, 12}, {2047, 12}, {4094, 12},
                        {4095, 12}, {UINT32_MAX, 11}};
  for (const Case& c : cases) {
    // The reference turn is the turn itself (1 for 0 and none: a reference of 0 is ignored).
    NetGameP::SetClientTurnNumber(c.turn == UINT32_MAX || c.turn == 0 ? 1 : c.turn);
    NetPktGroup group;
    group.BeginWrite();
    NetGame::WriteTurnLowBits(group, c.turn);
    EXPECT_EQ(group.GetBitCount(), c.bits) << c.turn;
    group.EndWrite();
    group.BeginRead();
    uint32_t back = 0;
    NetGame::ReadTurnLowBits(group, back);
    EXPECT_EQ(back, c.turn) << c.turn;
  }
  // None is the code 2047 by itself.
  NetPktGroup none;
  none.BeginWrite();
  NetGame::WriteTurnLowBits(none, UINT32_MAX);
  const std::vector<int> bits = Bits(none, 11);
  EXPECT_EQ(bits, std::vector<int>(11, 1));
}

TEST_F(NetGameMove, TurnLowBitsDecodeWithinHalfARangeOfTheReference) {
  struct Case {
    uint32_t reference;
    uint32_t low;
    uint32_t turn;
  };
  const Case cases[] = {
      {3000, 2040, 2040},  // reference low bits 952: 2040 lies behind it, not at 4088
      {4000, 10, 4106},    // reference low bits 1952: 10 lies ahead, in the next range
      {4000, 1952, 4000},
      {100, 50, 50},
  };
  for (const Case& c : cases) {
    NetGameP::SetClientTurnNumber(c.reference);
    NetPktGroup group;
    group.BeginWrite();
    group.WriteBits(c.low, 11);
    group.EndWrite();
    group.BeginRead();
    uint32_t turn = 0;
    NetGame::ReadTurnLowBits(group, turn);
    EXPECT_EQ(turn, c.turn) << c.reference << " " << c.low;
  }
}

TEST_F(NetGameMove, AnUnchangedMoveIsOneBitAndTheListEndsWithTwo) {
  ProcessedInputs move;
  move.axes[0] = 0.5f;
  move.SetPressed(ProcessedInputs::kJump, true);
  NetPktGroup group;
  group.BeginWrite();
  NetGame::WriteMove(group, move, &move);
  NetGame::WriteMove(group, move, nullptr);
  EXPECT_EQ(group.GetBitCount(), 3);
  EXPECT_EQ(Bits(group, 3), (std::vector<int>{1, 0, 1}));

  // A changed move: 0, 0, the four axes (7, 7, 11, 11 bits), 30 actions, 2 mode bits.
  NetPktGroup full;
  full.BeginWrite();
  NetGame::WriteMove(full, ProcessedInputs{}, &move);
  EXPECT_EQ(full.GetBitCount(), 2 + 7 + 7 + 11 + 11 + 30 + 2);
  full.EndWrite();
  full.BeginRead();
  ProcessedInputs back;
  back.noMouse = 7;
  ASSERT_TRUE(NetGame::ReadMove(full, ProcessedInputs{}, back));
  EXPECT_EQ(back.word, move.word);
  EXPECT_NEAR(back.axes[0], 0.5f, 1.0f / 64);
  EXPECT_EQ(back.noMouse, 7);  // the extra byte is not sent

  // The end marker leaves the record untouched.
  NetPktGroup end;
  end.BeginWrite();
  NetGame::WriteMove(end, ProcessedInputs{}, nullptr);
  end.EndWrite();
  end.BeginRead();
  ProcessedInputs untouched = move;
  EXPECT_FALSE(NetGame::ReadMove(end, ProcessedInputs{}, untouched));
  EXPECT_EQ(untouched.word, move.word);
}

TEST_F(NetGameMove, DestinationMasksCarryFiftyBitsLowWordFirst) {
  const uint64_t mask = (uint64_t{1} << 49) | (uint64_t{1} << 32) | 0x80000001u;
  NetPktGroup group;
  group.BeginWrite();
  NetGame::WriteDestMask(group, mask | (uint64_t{1} << 55));  // slots past 49 are not sent
  EXPECT_EQ(group.GetBitCount(), 50);
  group.EndWrite();
  group.BeginRead();
  EXPECT_EQ(group.ReadBits(32), 0x80000001u);
  group.Rewind();
  uint64_t back = 0;
  NetGame::ReadDestMask(group, back);
  EXPECT_EQ(back, mask);
}

}  // namespace
