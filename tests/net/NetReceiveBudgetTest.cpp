#include "net/transport/detail/ReceiveBudget.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// A receive pass as the socket drain runs it: `waiting` datagrams on the socket, each read
// taking `each` microseconds of the clock `now`; the datagrams it read.
int Pass(ReceiveBudget& budget, uint64_t& now, int waiting, uint64_t each) {
  budget.BeginPass(now);
  int read = 0;
  while (read < waiting && budget.MayRead(now)) {
    now += each;
    budget.Counted();
    ++read;
  }
  budget.EndPass(now);
  return read;
}

constexpr int kFloor = ReceiveBudget::kFloor;
constexpr uint64_t kFrame = ReceiveBudget::kFrameMicros;

// One frame's first pass: what it reads of what waits.
TEST(NetReceiveBudget, APassReadsEverythingWaitingUnlessAFloodSpendsTheFrame) {
  struct Case {
    const char* what;
    int waiting;
    uint64_t each;  // microseconds a read takes
    int read;
  } cases[] = {
      // A backlog (a starved copy's, a second of a full session's moves) is read at once.
      {"a backlog read quickly", 2000, 2, 2000},
      {"a few", 3, 2, 3},
      // Slow reads (a busy machine takes the processor mid-pass) still reach the floor.
      {"slow reads", 1000, 1000, kFloor},
      // A flood: past the floor, reading goes on until the frame's time is spent.
      {"a flood", 100000, 10, int(kFrame / 10)},
  };
  for (const Case& c : cases) {
    ReceiveBudget budget;
    uint64_t now = 5000000;
    budget.StartFrame(now);
    EXPECT_EQ(Pass(budget, now, c.waiting, c.each), c.read) << c.what;
  }
}

// Once a flood has spent a frame's budget its later passes read nothing; the next frame reads
// again, so the rest of the backlog is read a frame later rather than dropped or left for good.
TEST(NetReceiveBudget, TheFramesPassesShareOneBudgetAndTheNextFrameReadsTheRest) {
  ReceiveBudget budget;
  uint64_t now = 1000000;
  budget.StartFrame(now);
  int waiting = 3000;
  waiting -= Pass(budget, now, waiting, 10);
  EXPECT_EQ(waiting, 3000 - int(kFrame / 10));
  now += 100;
  EXPECT_EQ(Pass(budget, now, waiting, 10), 0) << "a second pass of the same frame";
  budget.StartFrame(now);
  waiting -= Pass(budget, now, waiting, 10);
  EXPECT_EQ(waiting, 3000 - 2 * int(kFrame / 10));
  budget.StartFrame(now);
  EXPECT_EQ(Pass(budget, now, waiting, 2), waiting) << "the rest, read quickly";

  // Passes of one frame add their times: after a pass of 6 ms past the floor, 4 ms are left.
  budget.StartFrame(now);
  EXPECT_EQ(Pass(budget, now, kFloor, 0), kFloor);
  EXPECT_EQ(Pass(budget, now, 60, 100), 60);
  EXPECT_EQ(Pass(budget, now, 100000, 100), 40);
}

// Loops that run no frame step (the launch and leave-taking loops) start a frame by themselves
// once a thirtieth of a second has gone by since the last one started.
TEST(NetReceiveBudget, WithoutAFrameStepAFrameStartsEveryThirtiethOfASecond) {
  ReceiveBudget budget;
  uint64_t now = 2000000;
  budget.StartFrame(now);
  const uint64_t start = now;
  Pass(budget, now, 100000, 10);
  ASSERT_FALSE(budget.MayRead(now));
  now = start + ReceiveBudget::kFrameFallbackMicros - 1;
  EXPECT_EQ(Pass(budget, now, 10, 1), 0);
  now = start + ReceiveBudget::kFrameFallbackMicros;
  EXPECT_EQ(Pass(budget, now, 10, 1), 10);
  EXPECT_EQ(budget.ReadThisFrame(), 10);
}

}  // namespace
