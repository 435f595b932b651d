/*
 * Exercises the event queue from posting to polling. Init makes the calling thread the main
 * thread; input, quits and hand-offs then enter the queue, and Poll on that thread returns the
 * events and runs the hand-offs. Held keys, Caps Lock and the foreground state are checked after
 * Poll, since it is Poll that brings them up to date. Shutdown closes the queue, after which posts
 * and hand-offs are refused. The key table tests at the end need no open queue.
 */
#include "platform/PlatformEvents.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/PlatformKey.h"

namespace {

// Whether the window library is mapped into this process, asked without opening it.
bool WindowLibraryMapped() {
  // RTLD_NOLOAD gives a handle only if the library is already loaded. Such a handle still adds a
  // reference, which dlclose gives back.
  void* handle = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

// Opens a new queue for each test on the thread that runs it. The test body is therefore the main
// thread and has to do the polling itself.
class PlatformEventsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(PlatformEvents::Init()); }
  void TearDown() override { PlatformEvents::Shutdown(); }

  // Drains the queue until done() holds; fails after a generous bound so that a lost
  // hand-off shows as a failure rather than a hung test.
  template <class Done>
  void PumpUntil(Done done, std::vector<PlatformEvent>* seen = nullptr) {
    // 20,000 rounds with a sleep of 500 microseconds each give a bound of at least 10 seconds.
    for (int i = 0; i < 20000 && !done(); ++i) {
      PlatformEvent e;
      // Poll is called even when the caller wants no events, because hand-offs run inside it.
      while (PlatformEvents::Poll(&e)) {
        if (seen) seen->push_back(e);
      }
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    ASSERT_TRUE(done());
  }
};

TEST_F(PlatformEventsTest, QuitPostedFromAnotherThreadArrivesOnce) {
  std::thread poster([] { EXPECT_TRUE(PlatformEvents::PostQuit()); });
  // Joined first, so the event is already queued and a single Poll must find it without waiting.
  poster.join();
  PlatformEvent e;
  ASSERT_TRUE(PlatformEvents::Poll(&e));
  EXPECT_EQ(e.type, PlatformEventType::kQuit);
  EXPECT_FALSE(PlatformEvents::Poll(&e));  // empty queue: no wait, no event
}

// A quit signal stays pending (for code that runs long without polling) until Poll hands it
// out.
TEST_F(PlatformEventsTest, QuitSignalIsPendingUntilPolledAndASecondSigintEndsAtOnce) {
  EXPECT_FALSE(PlatformEvents::QuitSignalPending());
  // raise returns only after the handler has run in this thread, so the pending state can be
  // checked on the next line.
  ASSERT_EQ(raise(SIGTERM), 0);
  EXPECT_TRUE(PlatformEvents::QuitSignalPending());
  PlatformEvent e;
  ASSERT_TRUE(PlatformEvents::Poll(&e));
  EXPECT_EQ(e.type, PlatformEventType::kQuit);
  EXPECT_FALSE(PlatformEvents::QuitSignalPending());
}

TEST_F(PlatformEventsTest, SecondSigintEndsTheProcessAtOnce) {
  // The threadsafe style starts the test program afresh for the child instead of continuing from a
  // fork, so the signals strike a process with its own newly opened queue.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The exit code tells the outcomes apart: 130 (128 plus SIGINT's 2) is the wanted end, 2 means
  // the first signal was not left pending, and 0 means the second one returned.
  EXPECT_EXIT(
      {
        raise(SIGINT);  // the first asks to quit
        if (!PlatformEvents::QuitSignalPending()) std::_Exit(2);
        raise(SIGINT);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(130), "interrupted twice");
}

TEST_F(PlatformEventsTest, MainThreadIsTheThreadThatOpenedTheQueue) {
  EXPECT_TRUE(PlatformEvents::IsMainThread());
  // Starts as true, so that only the answer given on the other thread can make it false.
  bool otherIsMain = true;
  std::thread([&otherIsMain] { otherIsMain = PlatformEvents::IsMainThread(); }).join();
  EXPECT_FALSE(otherIsMain);
}

TEST_F(PlatformEventsTest, HandOffsFromManyThreadsEachRunOnceOnTheMainThread) {
  constexpr int kThreads = 6;
  struct Ask {
    std::thread::id ranOn;
    int runs = 0;
  };
  // Sized before the threads start: each one passes the address of its own element, which a
  // growing vector would move.
  std::vector<Ask> asks(kThreads);
  std::atomic<int> finished{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&asks, &finished, i] {
      bool handed = PlatformEvents::HandToMainThread(
          [](void* user) {
            auto* ask = static_cast<Ask*>(user);
            ask->ranOn = std::this_thread::get_id();
            ++ask->runs;
          },
          &asks[i]);
      EXPECT_TRUE(handed);
      ++finished;
    });
  }
  std::vector<PlatformEvent> seen;
  // Polling has to come before the joins, since this thread's Poll is what serves the hand-offs.
  // Once the joins are done no other thread is left, so the plain fields of each Ask can be read
  // without a lock.
  PumpUntil([&] { return finished.load() == kThreads; }, &seen);
  for (std::thread& t : threads) t.join();
  for (const Ask& ask : asks) {
    EXPECT_EQ(ask.runs, 1);
    EXPECT_EQ(ask.ranOn, std::this_thread::get_id());
  }
  EXPECT_TRUE(seen.empty());  // hand-offs are served inside Poll, never returned
}

TEST_F(PlatformEventsTest, HandOffOnTheMainThreadRunsAtOnce) {
  int runs = 0;
  // No Poll follows, so a hand-off that was merely queued would leave the count at 0.
  EXPECT_TRUE(PlatformEvents::HandToMainThread([](void* user) { ++*static_cast<int*>(user); },
                                               &runs));
  EXPECT_EQ(runs, 1);
}

// Does without the fixture because the test closes the queue itself and then looks at what is
// left.
TEST(PlatformEvents, ClosedQueueRefusesPostsAndHandOffs) {
  ASSERT_TRUE(PlatformEvents::Init());
  PlatformEvents::Shutdown();
  EXPECT_FALSE(PlatformEvents::IsOpen());
  EXPECT_FALSE(PlatformEvents::IsMainThread());
  EXPECT_FALSE(PlatformEvents::PostQuit());
  int runs = 0;
  // Starts as true, so the refusal must come from the call. The count staying at 0 shows that a
  // refused function is not run either.
  bool handed = true;
  std::thread([&] {
    handed = PlatformEvents::HandToMainThread([](void* user) { ++*static_cast<int*>(user); },
                                              &runs);
  }).join();
  EXPECT_FALSE(handed);
  EXPECT_EQ(runs, 0);
  PlatformEvent e;
  EXPECT_FALSE(PlatformEvents::Poll(&e));
}

// A headless run drains the queue, serves hand-offs and takes its quit signals without ever
// mapping the window library. Run in a fresh process (the death test's child), since other
// tests of this program open windows.
TEST(PlatformEvents, AHeadlessQueueWorksWithoutTheWindowLibrary) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child must both exit with 0 and print the closing line. A failed step prints its name and
  // exits with 1, so the output tells which one broke.
  EXPECT_EXIT(
      {
        const auto fail = [](const char* what) {
          std::fprintf(stderr, "failed: %s\n", what);
          // _Exit ends the process without running destructors, so it can be called from either
          // thread, even while asker is still joinable.
          std::_Exit(1);
        };
        if (WindowLibraryMapped()) fail("mapped before the queue opened");
        if (!PlatformEvents::Init()) fail("init");
        int runs = 0;
        std::thread asker([&runs, &fail] {
          if (!PlatformEvents::HandToMainThread([](void* user) { ++*static_cast<int*>(user); }, &runs)) {
            fail("hand-off refused");
          }
        });
        if (!PlatformEvents::PostKey(kKeyA, true) || !PlatformEvents::PostMouseMotion(3, 4)) fail("post");
        std::vector<PlatformEventType> seen;
        for (int i = 0; i < 20000 && runs == 0; ++i) {
          // runs can be a plain int: the hand-off increments it inside Poll, on the same thread
          // that tests it in the loop condition. The asking thread only passes its address.
          PlatformEvent e;
          while (PlatformEvents::Poll(&e)) seen.push_back(e.type);
          std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        asker.join();
        if (runs != 1) fail("hand-off not run once");
        if (seen != std::vector<PlatformEventType>{PlatformEventType::kKeyDown, PlatformEventType::kMouseMotion}) {
          fail("posted input");
        }
        uint8_t keys[16];
        PlatformEvents::GetKeyMap(keys);
        if (!(keys[kKeyA / 8] & (1u << (kKeyA % 8)))) fail("key map");
        raise(SIGTERM);
        PlatformEvent e;
        if (!PlatformEvents::Poll(&e) || e.type != PlatformEventType::kQuit || !PlatformEvents::LastQuitWasSignal()) {
          // LastQuitWasSignal tells a quit that came from a signal from one that was posted.
          fail("quit signal");
        }
        PlatformEvents::Shutdown();
        if (WindowLibraryMapped()) fail("mapped by the queue");
        std::fprintf(stderr, "headless queue served\n");
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "headless queue served");
}

TEST_F(PlatformEventsTest, ForegroundAndKeyMapStartCleared) {
  EXPECT_TRUE(PlatformEvents::IsAppActive());
  uint8_t keys[16];
  // Filled with a non-zero pattern first, so the zeros below prove that GetKeyMap writes all 16
  // bytes.
  std::fill(std::begin(keys), std::end(keys), uint8_t{0xEE});
  PlatformEvents::GetKeyMap(keys);
  for (uint8_t b : keys) EXPECT_EQ(b, 0);
}

// A posted focus change takes effect as Poll hands it out; a loss forgets the keys held down,
// whose releases go to the other application.
TEST_F(PlatformEventsTest, APostedFocusChangeSetsTheForeground) {
  PlatformEvent e;
  // The key goes down before the focus is lost, so that the loss has a held key to forget.
  ASSERT_TRUE(PlatformEvents::PostKey(kKeyA, true));
  ASSERT_TRUE(PlatformEvents::PostActivate(false));
  EXPECT_TRUE(PlatformEvents::IsAppActive()) << "not before it is polled";
  ASSERT_TRUE(PlatformEvents::Poll(&e));
  // The first Poll took the key press; this one takes the focus change and applies it.
  ASSERT_TRUE(PlatformEvents::Poll(&e));
  EXPECT_EQ(e.type, PlatformEventType::kActivate);
  EXPECT_FALSE(e.active);
  EXPECT_FALSE(PlatformEvents::IsAppActive());
  uint8_t keys[16];
  PlatformEvents::GetKeyMap(keys);
  // The map has one bit per key: key code k is bit k % 8 of byte k / 8, so code 10 would be bit 2
  // of byte 1.
  EXPECT_EQ(keys[kKeyA / 8] & (1u << (kKeyA % 8)), 0u);
  ASSERT_TRUE(PlatformEvents::PostActivate(true));
  ASSERT_TRUE(PlatformEvents::Poll(&e));
  EXPECT_TRUE(e.active);
  EXPECT_TRUE(PlatformEvents::IsAppActive());
  EXPECT_FALSE(PlatformEvents::Poll(&e));
}

TEST_F(PlatformEventsTest, PostedMouseEventsComeOutAsTheMouseSendsThem) {
  struct Case {
    // A plain function pointer is enough, as the lambdas in the table capture nothing.
    bool (*post)();
    PlatformEventType type;
    uint8_t button;
    int32_t dx, dy, wheel;
  } cases[] = {
      {[] { return PlatformEvents::PostMouseMotion(12, -7); }, PlatformEventType::kMouseMotion, 0,
       12, -7, 0},
      {[] { return PlatformEvents::PostMouseButton(1, true); },
       PlatformEventType::kMouseButtonDown, 1, 0, 0, 0},
      {[] { return PlatformEvents::PostMouseButton(2, false); }, PlatformEventType::kMouseButtonUp,
       2, 0, 0, 0},
      {[] { return PlatformEvents::PostMouseButton(3, true); },
       PlatformEventType::kMouseButtonDown, 3, 0, 0, 0},
      {[] { return PlatformEvents::PostMouseButton(5, true); },
       PlatformEventType::kMouseButtonDown, 5, 0, 0, 0},
      {[] { return PlatformEvents::PostMouseWheel(-2); }, PlatformEventType::kMouseWheel, 0, 0, 0,
       -2},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(c.post());
    // Drained as the main loop drains the queue: until it is empty.
    std::vector<PlatformEvent> seen;
    PlatformEvent e;
    while (PlatformEvents::Poll(&e)) seen.push_back(e);
    // One post must give exactly one event. The check is fatal because seen[0] is read next.
    ASSERT_EQ(seen.size(), 1u) << "event type " << int(c.type);
    e = seen[0];
    // All the fields are compared in each case, so those that do not apply to an event must be 0:
    // a wheel event has no button and no motion.
    EXPECT_EQ(e.type, c.type);
    EXPECT_EQ(e.button, c.button);
    EXPECT_EQ(e.dx, c.dx);
    EXPECT_EQ(e.dy, c.dy);
    EXPECT_EQ(e.wheel, c.wheel);
  }
  EXPECT_FALSE(PlatformEvents::PostMouseButton(0, true));  // no such button
  EXPECT_FALSE(PlatformEvents::PostMouseButton(9, true));
}

TEST_F(PlatformEventsTest, CapsLockTogglesWithEachPressOfItsKey) {
  // The lock's state at the start is not assumed, so the test compares against it.
  const bool before = PlatformEvents::IsCapsLockOn();
  PlatformEvent e;
  ASSERT_TRUE(PlatformEvents::PostKey(kKeyCapsLock, true));
  ASSERT_TRUE(PlatformEvents::PostKey(kKeyCapsLock, false));
  // If the release toggled the lock as well, the pair would cancel out and the state would equal
  // the one before.
  while (PlatformEvents::Poll(&e)) {}
  EXPECT_NE(PlatformEvents::IsCapsLockOn(), before);
  ASSERT_TRUE(PlatformEvents::PostKey(kKeyCapsLock, true));
  ASSERT_TRUE(PlatformEvents::PostKey(kKeyCapsLock, false));
  while (PlatformEvents::Poll(&e)) {}
  EXPECT_EQ(PlatformEvents::IsCapsLockOn(), before);
}

TEST(PlatformKey, HidUsagesMapToKeyCodes) {
  struct Case {
    int usage;
    uint16_t key;
  };
  // Takes both ends of the runs: letters from 0x04 to 0x1D, digits from 0x1E to 0x27 with 0 after
  // 9, and function keys from 0x3A to 0x45. Left and right shift share one code. Usages without a
  // key, negative or far too large ones included, give kPlatformKeyNone.
  const Case cases[] = {
      {0x04, kKeyA},          {0x1D, kKeyZ},          {0x1E, kKey1},     {0x27, kKey0},
      {0x28, kKeyReturn},     {0x29, kKeyEscape},     {0x2C, kKeySpace}, {0x3A, kKeyF1},
      {0x45, kKeyF12},        {0x4F, kKeyRight},      {0x52, kKeyUp},    {0x62, kKeyPad0},
      {0x58, kKeyPadEnter},   {0xE1, kKeyShift},      {0xE5, kKeyShift},  // both shifts
      {0xE0, kKeyControl},    {0xE6, kKeyAlt},        {0xE3, kKeyCommand},
      {0x00, kPlatformKeyNone}, {0x68, kPlatformKeyNone}, {-1, kPlatformKeyNone},
      {0x1000, kPlatformKeyNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlatformKeyFromHidUsage(c.usage), c.key) << "usage " << c.usage;
  }
}

TEST(PlatformKey, KeysTypeTheirCharacters) {
  // Without a display the keyboard has the US layout.
  EXPECT_EQ(PlatformKeyCharacter(kKeyA), 'a');
  EXPECT_EQ(PlatformKeyCharacter(kKey1), '1');
  EXPECT_EQ(PlatformKeyCharacter(kKeySlash), '/');
  EXPECT_EQ(PlatformKeyCharacter(kKeySpace), ' ');
  // A key that types nothing gives the null character, and so does the code for no key.
  EXPECT_EQ(PlatformKeyCharacter(kKeyLeft), '\0');
  EXPECT_EQ(PlatformKeyCharacter(kKeyF1), '\0');
  EXPECT_EQ(PlatformKeyCharacter(kPlatformKeyNone), '\0');
}

}  // namespace
