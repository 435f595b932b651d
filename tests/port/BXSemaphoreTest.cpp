/*
 * Checks a counting semaphore whose count stays between zero and a maximum fixed at construction.
 * One test walks the count through both limits on a single thread, one uses the semaphore as a
 * lock between four threads, and one lets a signal release a wait without a time limit.
 */
#include "port/BXSemaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(BXSemaphore, CountsBetweenZeroAndItsMaximum) {
  BXSemaphore semaphore(2, 1);
  EXPECT_EQ(semaphore.Count(), 1);
  EXPECT_EQ(semaphore.Wait(0), BXSemaphore::kOK);
  EXPECT_EQ(semaphore.Wait(0), BXSemaphore::kTimedOut);  // empty: no wait with time-out 0
  EXPECT_EQ(semaphore.Wait(-50), BXSemaphore::kTimedOut);  // 50 microseconds
  EXPECT_EQ(semaphore.Signal(), BXSemaphore::kOK);
  EXPECT_EQ(semaphore.Signal(), BXSemaphore::kOK);
  EXPECT_EQ(semaphore.Signal(), BXSemaphore::kAlreadyFull);
  EXPECT_EQ(semaphore.Count(), 2);

  // A start count above the maximum is lowered to it; below, a maximum of 0 becomes 1 and a count
  // of -3 becomes 0.
  BXSemaphore clamped(1, 5);
  EXPECT_EQ(clamped.Count(), 1);
  BXSemaphore atLeastOne(0, -3);
  EXPECT_EQ(atLeastOne.Count(), 0);
  EXPECT_EQ(atLeastOne.Signal(), BXSemaphore::kOK);
  EXPECT_EQ(atLeastOne.Signal(), BXSemaphore::kAlreadyFull);
}

TEST(BXSemaphore, WaitAndSignalGuardsAScopeAcrossThreads) {
  BXSemaphore lock(1, 1);
  int shared = 0;  // only touched under the guard
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        BXWaitAndSignal guard(lock);
        ++shared;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(shared, 4000);
  EXPECT_EQ(lock.Count(), 1);
}

TEST(BXSemaphore, ForeverWaitIsWokenBySignal) {
  BXSemaphore semaphore(1, 0);
  std::atomic<bool> taken{false};
  std::thread waiter([&] {
    EXPECT_EQ(semaphore.Wait(kBXWaitForever), BXSemaphore::kOK);
    taken = true;
  });
  // The signal may come before the thread waits: the count then stays 1 until the wait takes it,
  // so either order passes.
  EXPECT_EQ(semaphore.Signal(), BXSemaphore::kOK);
  waiter.join();
  EXPECT_TRUE(taken);
  EXPECT_EQ(semaphore.Count(), 0);
}

}  // namespace
