/*
 * Checks which button an alert reports when nobody can press one and, for worker threads, that its
 * text reaches stderr. With the event loop open, workers are answered while the main thread polls
 * events, so those tests start the workers, pump until a shared counter shows they are done, and
 * only then join. The remaining cases ask on the main thread, or from a worker with no event loop
 * open.
 */
#include "port/BXMessageBox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/PlatformEvents.h"
#include "tests/platform/ScopedEnvironment.h"

namespace {

// Alerts with the event loop open and no display: SDL's dummy video driver.
class BXMessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mEnv.Set("SDL_VIDEODRIVER", "dummy");
    ASSERT_TRUE(PlatformEvents::Init());
  }
  void TearDown() override { PlatformEvents::Shutdown(); }

  // The main loop's part: pump until every asking thread has its answer.
  void PumpUntil(const std::atomic<int>& finished, int expected) {
    // The round limit turns a lost answer into a failed check instead of endless pumping: 20000
    // rounds of at least 500 microseconds are 10 seconds or more.
    for (int i = 0; i < 20000 && finished.load() < expected; ++i) {
      PlatformEvent e;
      while (PlatformEvents::Poll(&e)) {
      }
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    ASSERT_EQ(finished.load(), expected);
  }

  ScopedEnvironment mEnv;
};

TEST_F(BXMessageBoxTest, AlertFromAWorkerIsAnsweredByTheMainLoopWithTheDefault) {
  std::atomic<int> finished{0};
  uint32_t result = 0;
  testing::internal::CaptureStderr();
  std::thread worker([&] {
    result = bxMessageBox("Sound", "Stream thread stopped.", kBXMsgBoxDefault | kBXMsgBoxCancel,
                          "Go on", nullptr, nullptr);
    ++finished;
  });
  PumpUntil(finished, 1);
  // The join orders the worker's write to result, a plain variable, before the read below.
  worker.join();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, kBXMsgBoxDefault);
  EXPECT_NE(err.find("[Sound] Stream thread stopped."), std::string::npos) << err;
}

TEST_F(BXMessageBoxTest, TwoThreadsAskingAtOnceBothGetTheirOwnAnswer) {
  std::atomic<int> finished{0};
  std::atomic<int> ready{0};
  uint32_t first = 0, second = 0;
  testing::internal::CaptureStderr();
  // Both threads post before the main loop pumps once: the second request must not
  // replace the first.
  std::thread a([&] {
    ++ready;
    first = bxMessageBox("First", "alpha text", kBXMsgBoxDefault, nullptr, nullptr, nullptr);
    ++finished;
  });
  std::thread b([&] {
    ++ready;
    second = bxMessageBox("Second", "beta text", kBXMsgBoxCancel | kBXMsgBoxThird, nullptr,
                          nullptr, "More");
    ++finished;
  });
  while (ready.load() < 2) std::this_thread::yield();
  // ready is raised before the call to bxMessageBox, so the pause gives both threads time to get
  // from there to posting.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  PumpUntil(finished, 2);
  a.join();
  b.join();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(first, kBXMsgBoxDefault);
  EXPECT_EQ(second, kBXMsgBoxCancel);  // no default button shown: the first shown one
  EXPECT_NE(err.find("[First] alpha text"), std::string::npos) << err;
  EXPECT_NE(err.find("[Second] beta text"), std::string::npos) << err;
}

TEST_F(BXMessageBoxTest, MainThreadAlertRunsTheHooksAroundIt) {
  // Static, so that the hook's lambda can reach it without a capture; it outlives one run of the
  // test and is therefore zeroed each time.
  static int sCalls[2];
  sCalls[0] = sCalls[1] = 0;
  bxSetAlertHook([](bool starting) { ++sCalls[starting ? 0 : 1]; });
  testing::internal::CaptureStderr();
  uint32_t result = bxMessageBox("Main", "on the main thread", 0, nullptr, nullptr, nullptr);
  testing::internal::GetCapturedStderr();
  bxSetAlertHook(nullptr);
  EXPECT_EQ(result, kBXMsgBoxDefault);  // no button asked for: the one "OK"
  EXPECT_EQ(sCalls[0], 1);
  EXPECT_EQ(sCalls[1], 1);
}

TEST(BXMessageBox, WithoutAnEventLoopAWorkerIsAnsweredAtOnce) {
  ScopedEnvironment env;
  env.Set("SDL_VIDEODRIVER", "dummy");
  // Needs the loop closed, so this test stays off the fixture, whose SetUp opens it. The join
  // below comes without any pumping: an alert that waited for the main thread would hang there.
  ASSERT_FALSE(PlatformEvents::IsOpen());
  uint32_t result = 0;
  testing::internal::CaptureStderr();
  std::thread([&] {
    result = bxMessageBox("Late", "after shut-down", kBXMsgBoxThird, nullptr, nullptr, "X");
  }).join();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, kBXMsgBoxThird);
  EXPECT_NE(err.find("[Late] after shut-down"), std::string::npos) << err;
}

}  // namespace
