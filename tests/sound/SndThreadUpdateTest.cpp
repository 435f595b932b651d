// The sound update thread: passes, pauses, skipped objects, the thread's end and restart.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "sound/snd/SndThread.h"

namespace {

struct Counter : Snd::ThreadUpdate::Object {
  void UpdateObject() override { ++passes; }
  std::atomic<int> passes{0};
};

// Counts passes and asks its thread for a deferred pause during the pass numbered pauseOnPass.
struct PausingCounter : Counter {
  void UpdateObject() override {
    Counter::UpdateObject();
    if (passes == pauseOnPass) GetThreadUpdate()->Pause(true);
  }
  int pauseOnPass = 0;
};

// Waits (bounded) until the condition holds; a synchronisation, not a timing check.
template <typename Fn>
bool WaitFor(Fn condition) {
  for (int i = 0; i < 5000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return condition();
}

void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(30)); }

TEST(SndThreadUpdate, RemovingTheOnlyObjectEndsTheThreadAndAddingStartsANewOne) {
  Snd::ThreadUpdate thread(0, 8192);
  thread.SetSleepTimeMs(1);
  Counter a;
  thread.AddObject(a);
  EXPECT_EQ(a.GetThreadUpdate(), &thread);
  EXPECT_TRUE(thread.IsStarted());
  ASSERT_TRUE(WaitFor([&] { return a.passes > 0; }));
  thread.RemoveObject(a);  // returns once the thread has ended and been joined
  EXPECT_FALSE(thread.IsStarted());
  EXPECT_FALSE(thread.HasLock());
  EXPECT_EQ(a.GetThreadUpdate(), nullptr);
  const int after = a.passes;
  Counter b;
  thread.AddObject(b);
  EXPECT_TRUE(thread.IsStarted());
  ASSERT_TRUE(WaitFor([&] { return b.passes > 0; }));
  EXPECT_EQ(a.passes, after);
  thread.Exit();
  EXPECT_FALSE(thread.IsStarted());
  EXPECT_EQ(thread.GetObjectCount(), 0u);
}

TEST(SndThreadUpdate, APlainPauseHoldsEveryPassUntilResume) {
  Snd::ThreadUpdate thread(0, 8192);
  thread.SetSleepTimeMs(1);
  Counter a;
  thread.AddObject(a);
  ASSERT_TRUE(WaitFor([&] { return a.passes > 0; }));
  thread.Pause(false);
  const int paused = a.passes;
  Settle();
  EXPECT_EQ(a.passes, paused);
  thread.Resume();
  ASSERT_TRUE(WaitFor([&] { return a.passes > paused; }));
  thread.Exit();
}

// A deferred pause is seen after the pass it was asked in or, asked between two passes, after
// the next one. Both places are made by the test, not by timing: the object asks during its
// own pass, and the plain pause holds the thread between two passes while the test asks.
TEST(SndThreadUpdate, ADeferredPauseLetsAtMostOneMorePassRun) {
  Snd::ThreadUpdate thread(0, 8192);
  thread.SetSleepTimeMs(1);
  PausingCounter a;
  a.pauseOnPass = 3;
  thread.AddObject(a);
  ASSERT_TRUE(WaitFor([&] { return a.passes >= 3; }));
  Settle();
  EXPECT_EQ(a.passes, 3) << "asked during a pass: that pass is the last";
  thread.Resume();
  ASSERT_TRUE(WaitFor([&] { return a.passes > 3; }));

  thread.Pause(false);
  const int held = a.passes;
  thread.Pause(true);
  thread.Resume();
  ASSERT_TRUE(WaitFor([&] { return a.passes > held; }));
  Settle();
  EXPECT_EQ(a.passes, held + 1) << "asked between two passes: one more pass runs";
  thread.Resume();
  ASSERT_TRUE(WaitFor([&] { return a.passes > held + 1; }));
  thread.Exit();
}

TEST(SndThreadUpdate, ASkippedObjectIsNeverCalledButKeepsTheThreadAlive) {
  Snd::ThreadUpdate thread(0, 8192);
  thread.SetSleepTimeMs(1);
  Counter skipped;
  skipped.SetSkip(true);
  thread.AddObject(skipped);
  Settle();
  EXPECT_TRUE(thread.HasLock());
  EXPECT_TRUE(thread.IsStarted());
  Counter later;
  thread.AddObject(later);
  ASSERT_TRUE(WaitFor([&] { return later.passes > 2; }));
  EXPECT_EQ(skipped.passes, 0);
  thread.Exit();
}

TEST(SndThreadUpdate, AnObjectThatDiesLeavesItsThread) {
  // On the caller's thread: a derived object is gone before its base leaves the list, so a
  // running thread must not see it die (its owner removes it first).
  Snd::ThreadUpdate thread(0, 8192);
  thread.UseCallerThreadForTest();
  Counter keep;
  thread.AddObject(keep);
  {
    Counter gone;
    thread.AddObject(gone);
    EXPECT_EQ(thread.GetObjectCount(), 2u);
  }
  EXPECT_EQ(thread.GetObjectCount(), 1u);
  thread.RunPassForTest();
  EXPECT_EQ(keep.passes, 1);
  thread.Exit();
}

TEST(SndThreadUpdate, TheTestHookRunsOnePassOnTheCallersThread) {
  Snd::ThreadUpdate thread(0, 8192);
  thread.UseCallerThreadForTest();
  Counter a, b;
  b.SetSkip(true);
  thread.AddObject(a);
  thread.AddObject(b);
  EXPECT_FALSE(thread.IsStarted());
  thread.RunPassForTest();
  EXPECT_EQ(a.passes, 1);
  EXPECT_EQ(b.passes, 0);
  thread.RemoveObject(a);
  thread.RemoveObject(b);
  EXPECT_FALSE(thread.IsStarted());
}

}  // namespace
