/*
 * Checks how a two-sided reinforcement record is packed into bits and when it counts as changed.
 * The first test writes both sides to a packet group, reads the raw fields, then rewinds and lets
 * Read rebuild the sides from the same bits. The second applies a run of Set calls to one record
 * and compares its turn stamp, which comes from the counter the fixture hooks in.
 */
#include "rules/AloReinforcements.h"

#include <gtest/gtest.h>

#include "entity/GameHooks.h"
#include "net/transport/NetPktGroup.h"

namespace {

int gTurn = 0;
int Turn() { return gTurn; }

class RulesAloReinforcements : public ::testing::Test {
 protected:
  void SetUp() override { GameHooks::turnNumber = Turn; }
  void TearDown() override { GameHooks::Reset(); }
};

}  // namespace

// The record's bits, read back field by field: 21 bits a side, 29 while the countdown runs;
// counts beyond their widths go saturated.
TEST_F(RulesAloReinforcements, WritesEachSideInItsWidths) {
  AloReinforcements record;
  record.Set(0, 1500, 70, 20.0f, 1, false);
  record.Set(1, 12, 3, 5.0f, -1, true);
  NetPktGroup group;
  record.Write(group);
  EXPECT_EQ(group.GetBitCount(), 21 + 29);

  EXPECT_EQ(group.ReadBits(10), 1023u);  // 1500 saturated
  EXPECT_EQ(group.ReadBits(6), 63u);     // 70 saturated
  EXPECT_EQ(group.ReadBits(1), 0u);      // countdown not running: no 8 bits
  EXPECT_EQ(group.ReadBits(3), 2u);      // bleed index 1 + 1
  EXPECT_EQ(group.ReadBits(1), 0u);
  EXPECT_EQ(group.ReadBits(10), 12u);
  EXPECT_EQ(group.ReadBits(6), 3u);
  EXPECT_EQ(group.ReadBits(1), 1u);
  EXPECT_EQ(group.ReadBits(8), 64u);     // floor(0.5 + 5 / 20 x 254)
  EXPECT_EQ(group.ReadBits(3), 0u);      // no bleeding
  EXPECT_EQ(group.ReadBits(1), 1u);
  EXPECT_FALSE(group.Failed());

  group.Rewind();
  AloReinforcements::Side sides[2];
  ASSERT_TRUE(AloReinforcements::Read(group, sides));
  EXPECT_EQ(sides[0].count, 1023);
  EXPECT_FLOAT_EQ(sides[0].countdown, 20.0f);
  EXPECT_EQ(sides[0].bleedIndex, 1);
  // The 64 sent stands for 64 / 254 x 20, about 5.04 s, so the value is good to one step only.
  EXPECT_NEAR(sides[1].countdown, 5.0f, 20.0f / 254.0f);
  EXPECT_EQ(sides[1].bleedIndex, -1);
  EXPECT_TRUE(sides[1].cull);

  NetPktGroup shortGroup;
  // Ten bits hold just one side's count, so Read runs out of data and must return false.
  shortGroup.WriteBits(5, 10);
  EXPECT_FALSE(AloReinforcements::Read(shortGroup, sides));
}

// A change stamps the host's turn; a rising live count alone is not a change.
TEST_F(RulesAloReinforcements, OnlyChangesStampTheTurn) {
  struct Case {
    const char* what;
    int count, live;
    float countdown;
    int bleed;
    bool cull;
    bool changed;
  };
  // The rows build on one another, each compared with what the earlier ones left. The row with -3
  // stores 0, which is why the 0 after it is no change.
  const Case cases[] = {
      {"first values", 10, 2, 20.0f, -1, false, true},
      {"the same", 10, 2, 20.0f, -1, false, false},
      {"more live units only", 10, 4, 20.0f, -1, false, false},
      {"fewer live units", 10, 1, 20.0f, -1, false, true},
      {"count", 9, 1, 20.0f, -1, false, true},
      {"a negative count is 0", -3, 1, 20.0f, -1, false, true},
      {"still 0", 0, 1, 20.0f, -1, false, false},
      {"countdown", 0, 1, 19.5f, -1, false, true},
      {"bleed index", 0, 1, 19.5f, 0, false, true},
      {"cull flag", 0, 1, 19.5f, 0, true, true},
  };
  AloReinforcements record;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The turn advances before each Set, otherwise a wrong stamp could equal the old one and pass
    // unnoticed.
    ++gTurn;
    const int before = record.GetChangeTurn();
    EXPECT_EQ(record.Set(1, c.count, c.live, c.countdown, c.bleed, c.cull), c.changed);
    EXPECT_EQ(record.GetChangeTurn(), c.changed ? gTurn : before);
  }
  EXPECT_EQ(record.GetSide(1).count, 0);
  EXPECT_EQ(record.GetSide(0).count, 0);  // the other side untouched
}
