// The net event rings: reliable events in numbered batches repeated until the destination
// confirms a map at least as new as the batch, the ring's tail held by the slowest player, a
// full ring dropping the stalled player; shots sent once to the players near their path, nearest
// first, within the byte budget. The blocks are parsed here bit by bit from their layout.

#include "net/game/NetEvents.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/VekHash.h"
#include "net/game/NetGame.h"
#include "net/game/NetUpdate.h"
#include "net/transport/NetComm.h"
#include "net/transport/NetPktGroup.h"
#include "support/LogCapture.h"
#include "tests/rules/BattleFixture.h"
#include "weapon/OrdnanceClass.h"
#include "weapon/OrdnanceDesc.h"

namespace netevents_test {

// A reliable block as the layout gives it: presence, batch number, and the events (all of kind
// 2 here, whose 32 team bits the tests use as an event's name).
struct Block {
  bool present = false;
  uint32_t number = 0;
  std::vector<uint32_t> ids;
};

Block ParseReliable(const std::vector<uint8_t>& bytes) {
  NetPktGroup g(bytes);
  g.BeginRead();
  Block b;
  b.present = g.ReadBits(1) == 1;
  if (!b.present) return b;
  b.number = g.ReadBits(6);
  while (g.ReadBits(1) == 1 && !g.Failed()) {
    EXPECT_EQ(g.ReadBits(3), uint32_t(NetEvents::kChangeCommandPostTeams));
    b.ids.push_back(g.ReadBits(32));
    g.ReadBits(16);
  }
  EXPECT_FALSE(g.Failed());
  return b;
}

// Ordnance of a fixed range that records what a client builds.
class RangedShot : public OrdnanceClass {
 public:
  RangedShot() : OrdnanceClass("OrdnanceBulletClass", VekHash("net_event_shot").Get()) {}
  float GetRange() const override { return 500.0f; }
  Ordnance* Build(const OrdnanceDesc& desc) override {
    built.push_back(desc);
    return nullptr;
  }
  std::vector<OrdnanceDesc> built;
};

}  // namespace netevents_test

using namespace netevents_test;

class NetEventRings : public BattleFixture {
 protected:
  void SetUp() override {
    BattleFixture::SetUp();
    NetGame::Reset();
    NetCommP::GetLocalIndex(0) = -1;
    NetCommP::GetLocalIndex(1) = -1;
    netCurMaxPlayers = 8;
    hostPlayingMask = hostNextPlayingMask = 0b10110;  // players 1, 2 and 4
    NetTurns().hostTurnNumber = 10;
  }
  void TearDown() override {
    NetGame::Reset();
    BattleFixture::TearDown();
  }

  static void Queue(uint32_t id, uint64_t mask = UINT64_MAX) {
    NetEvents::ReliableEvent* e = NetEvents::QueueReliable(NetEvents::kChangeCommandPostTeams, mask);
    ASSERT_NE(e, nullptr);
    e->teamBits = id;
  }
  static Block SendTo(int d) {
    NetPktGroup g;
    g.BeginWrite();
    NetEvents::SendReliable(g, d);
    return ParseReliable(g.Bytes());
  }
  static std::vector<uint8_t> SendBytes(int d) {
    NetPktGroup g;
    g.BeginWrite();
    NetEvents::SendReliable(g, d);
    return g.Bytes();
  }
  // The destination's machine saved the map of an update of this turn.
  static void Confirm(int d, uint32_t turn) { NetUpdate::GetAckedMap(d)->mTurn = turn; }
};

// No event: the single bit 0. Three events form batch 1, repeated in every update until a map
// of the batch's turn or later is confirmed; an event queued meanwhile waits for batch 2.
TEST_F(NetEventRings, ABatchIsRepeatedUntilAMapOfItsTurnIsConfirmed) {
  EXPECT_FALSE(SendTo(2).present);
  Queue(11);
  Queue(12);
  Queue(13);
  const Block first = SendTo(2);
  EXPECT_TRUE(first.present);
  EXPECT_EQ(first.number, 1u);
  EXPECT_EQ(first.ids, (std::vector<uint32_t>{11, 12, 13}));
  Queue(14);
  NetTurns().hostTurnNumber = 11;
  Confirm(2, 9);  // older than the batch: proves nothing
  for (int i = 0; i < 2; ++i) {
    const Block again = SendTo(2);
    EXPECT_EQ(again.number, 1u);
    EXPECT_EQ(again.ids, first.ids);
  }
  Confirm(2, 10);
  NetTurns().hostTurnNumber = 12;
  const Block second = SendTo(2);
  EXPECT_EQ(second.number, 2u);
  EXPECT_EQ(second.ids, (std::vector<uint32_t>{14}));
  Confirm(2, 12);
  EXPECT_FALSE(SendTo(2).present);
  // Player 1 never had an update: everything is still pending for him, in one batch.
  EXPECT_EQ(SendTo(1).ids, (std::vector<uint32_t>{11, 12, 13, 14}));
}

// The client widens the 6-bit number against the last batch it handled.
TEST_F(NetEventRings, BatchNumbersAreWidenedAgainstTheLastHandled) {
  struct Case {
    uint32_t last, bits, widened;
  };
  const Case cases[] = {
      {0, 1, 1}, {1, 1, 1}, {63, 0, 64}, {64, 63, 63}, {100, 37, 101}, {129, 63, 127}, {130, 2, 130},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NetEvents::WidenBatchNumber(c.bits, c.last), c.widened) << c.last << " " << c.bits;
  }
}

// Seventy batches through the writer and the reader: each is new exactly once, the numbers run
// on past 63, and a repeated batch is read and dropped.
TEST_F(NetEventRings, SeventyBatchesAreEachHandledOnce) {
  for (uint32_t n = 1; n <= 70; ++n) {
    Queue(n);
    const std::vector<uint8_t> bytes = SendBytes(2);
    for (int copy = 0; copy < 2; ++copy) {
      NetPktGroup g(bytes);
      g.BeginRead();
      ASSERT_TRUE(NetEvents::ReceiveReliable(g));
      EXPECT_EQ(NetEvents::GetClientBatchNumber(), n);
    }
    Confirm(2, NetTurns().hostTurnNumber);
    NetTurns().hostTurnNumber += 1;
  }
}

// The tail waits on an entry still pending for a slow player although the entries after it
// are spent; once he confirms it jumps past all of them. A leaver's bits are released at once.
TEST_F(NetEventRings, TheSlowestPlayerHoldsTheTailUntilHeConfirmsOrLeaves) {
  Queue(1, 0b110);  // players 1 and 2
  Queue(2, 0b010);  // player 1 alone
  Queue(3, 0b010);
  SendTo(1);
  SendTo(2);
  Confirm(1, 10);
  Confirm(2, 10);
  NetTurns().hostTurnNumber = 11;
  EXPECT_FALSE(SendTo(1).present);
  EXPECT_EQ(NetEvents::GetReliableTail(), 0);  // entry 0 still waits for player 2
  EXPECT_EQ(NetEvents::GetReliable(1).destMask, 0u);
  EXPECT_FALSE(SendTo(2).present);
  EXPECT_EQ(NetEvents::GetReliableTail(), 3);
  EXPECT_EQ(NetEvents::GetReliableHead(), 3);

  // Two more for players 1 and 2; player 1 confirms, player 2 leaves mid-ring.
  Queue(4, 0b110);
  Queue(5, 0b110);
  SendTo(1);
  Confirm(1, 11);
  NetTurns().hostTurnNumber = 12;
  SendTo(1);
  EXPECT_EQ(NetEvents::GetReliableTail(), 3);
  NetGame::RemovePlayer(2);
  EXPECT_EQ(NetEvents::GetReliableTail(), 5);
}

// 63 entries wait for player 1, who confirms nothing: the 64th event would overwrite them, so
// player 1 is dropped as a silent player is, with a warning, and his entries are released;
// player 2, who confirmed every batch, loses nothing.
TEST_F(NetEventRings, AFullRingDropsThePlayerWhoStalledIt) {
  hostPlayingMask = hostNextPlayingMask = 0b110;
  for (uint32_t n = 1; n <= 63; ++n) {
    Queue(n);
    ASSERT_EQ(SendTo(2).ids, (std::vector<uint32_t>{n}));
    Confirm(2, NetTurns().hostTurnNumber);
    NetTurns().hostTurnNumber += 1;
  }
  EXPECT_EQ(NetEvents::GetReliableTail(), 0);
  EXPECT_EQ(NetEvents::GetReliableHead(), 63);
  LogCapture log;
  Queue(64);
  EXPECT_TRUE(log.Contains("player 1"));
  EXPECT_EQ(hostNextPlayingMask & 0b010, 0u);
  EXPECT_EQ(NetEvents::GetReliableTail(), 62);  // player 2's batch in flight
  EXPECT_EQ(NetEvents::GetReliableHead(), 0);
  EXPECT_EQ(SendTo(2).ids, (std::vector<uint32_t>{64}));
  EXPECT_EQ(NetEvents::GetReliableTail(), 63);
}

// The players of this machine are left out of every event: nobody would confirm for them.
TEST_F(NetEventRings, ThisMachinesPlayersAreLeftOut) {
  NetCommP::GetLocalIndex(0) = 4;
  Queue(1);
  EXPECT_EQ(NetEvents::GetReliable(0).destMask, 0b00110u);
  hostPlayingMask = 1u << 4;
  EXPECT_EQ(NetEvents::QueueReliable(NetEvents::kMessage, UINT64_MAX), nullptr);
}

// ---- shots ----

class NetEventShots : public NetEventRings {
 protected:
  void SetUp() override {
    NetEventRings::SetUp();
    SpawnManager::sSession.localPlayers = 1;
    Side(1).AddClass(&trooper, 4);
    Side(1).SetUnitCount(4);
    Side(2).AddClass(&trooper, 4);
    Side(2).SetUnitCount(4);
    Post(1, 0.0f);
    Post(2, 50.0f);
    SpawnManager::InitialUpdate();
    Manager().AddPlayer(4);
    shooter = Manager().FindPlayer(4);
    ASSERT_NE(shooter, nullptr);
  }

  // A shot along +x from (x, 0, z).
  void Shoot(float x, float z, Character* by = nullptr) {
    OrdnanceDesc desc;
    desc.position = VekVector3{x, 0.0f, z};
    desc.direction = VekVector3{1.0f, 0.0f, 0.0f};
    desc.character = by;
    desc.charge = 0.5f;
    // Shots are queued only in a network session.
    netEnabled = netEnabledNext = true;
    NetGame::CreateEvent_CreateOrdnance(&shot, desc);
    netEnabled = netEnabledNext = false;
  }
  // The shots sent to d around the centre, as start positions, after the budget's bytes.
  std::vector<float> SendShots(int d, const VekVector3& centre, int prefill = 0, bool fullState = false) {
    NetPktGroup g;
    g.BeginWrite();
    for (int i = 0; i < prefill; ++i) g.WriteBits(0, 8);
    NetEvents::SendUnreliable(g, d, centre, fullState);
    const std::vector<uint8_t> bytes = g.Bytes();
    NetPktGroup r(bytes);
    r.BeginRead();
    for (int i = 0; i < prefill; ++i) r.ReadBits(8);
    shot.built.clear();
    EXPECT_TRUE(NetEvents::ReceiveUnreliable(r));
    std::vector<float> xs;
    for (const OrdnanceDesc& built : shot.built) xs.push_back(std::round(built.position.z));
    return xs;
  }

  BattleUnitClass trooper{"trooper"};
  RangedShot shot;
  Character* shooter = nullptr;
};

// A shot is measured from the nearest point of its path (t clamped to 0 behind the start):
// within 150 units it is sent, nearest first; never to the shooter's own machine.
TEST_F(NetEventShots, ShotsGoNearestFirstWithinTheCorridorAndNeverToTheShooter) {
  Shoot(0.0f, 100.0f);    // path 100 units beside the centre
  Shoot(0.0f, 20.0f);     // 20 units
  Shoot(0.0f, 160.0f);    // 160 units: out
  Shoot(200.0f, 120.0f);  // starts 100 past the centre: 156 from its start, out
  Shoot(200.0f, 60.0f);   // 117 from its start
  Shoot(0.0f, 10.0f, shooter);
  const VekVector3 centre{100.0f, 0.0f, 0.0f};
  EXPECT_EQ(SendShots(2, centre), (std::vector<float>{10, 20, 100, 60}));
  // Everything queued counts as done for player 2; player 4 never gets his own shot.
  EXPECT_TRUE(SendShots(2, centre).empty());
  EXPECT_EQ(SendShots(4, centre), (std::vector<float>{20, 100, 60}));
}

// Only the first 64 qualifying shots scanned compete; the byte budget stops the rest; a lap of
// 128 shots since the last update leaves nothing to scan.
TEST_F(NetEventShots, SixtyFourCandidatesABudgetAndALapOfTheRing) {
  EXPECT_EQ(NetEvents::UnreliableBudget(false, false), 1016);
  EXPECT_EQ(NetEvents::UnreliableBudget(true, false), 2040);
  EXPECT_EQ(NetEvents::UnreliableBudget(true, true), 0);
  const VekVector3 centre{0.0f, 0.0f, 0.0f};
  for (int i = 0; i < 70; ++i) Shoot(0.0f, float(70 - i));  // later shots nearer
  const std::vector<float> sent = SendShots(1, centre, 0, true);  // a relay section: no budget
  ASSERT_EQ(sent.size(), 64u);
  EXPECT_EQ(sent.front(), 7.0f);  // the 64th queued is the nearest among the first 64
  EXPECT_EQ(sent.back(), 70.0f);

  EXPECT_LT(SendShots(2, centre).size(), 64u);  // a normal update: cut by the 1016 bytes
  for (int i = 0; i < 10; ++i) Shoot(0.0f, float(i));
  EXPECT_EQ(SendShots(2, centre, 1000).size(), 1u);  // one shot passes the budget
  for (int i = 0; i < 10; ++i) Shoot(0.0f, float(i));
  EXPECT_EQ(SendShots(2, centre, 1016).size(), 0u);  // the message already holds the budget
  EXPECT_TRUE(SendShots(2, centre).empty());         // and the cursor moved on regardless

  SendShots(1, centre);
  for (int i = 0; i < 128; ++i) Shoot(0.0f, 5.0f);
  EXPECT_TRUE(SendShots(1, centre).empty());  // exactly a lap since player 1's last update
  for (int i = 0; i < 3; ++i) Shoot(0.0f, 5.0f);
  EXPECT_EQ(SendShots(1, centre).size(), 3u);
}
